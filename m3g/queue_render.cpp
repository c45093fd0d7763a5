// Drawing a render queue: projection and view, lights, the opaque pass in queue order and the
// blended pass farthest first, per layer; frustum culling of large queues; the two precision paths
// that keep the 16.16 renderer in range.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gles/GLES/gl.h"
#include "m3g/appearance.h"
#include "m3g/camera.h"
#include "m3g/engine.h"
#include "m3g/fixed_matrix.h"
#include "m3g/gl_dispatch.h"
#include "m3g/graphics3d.h"
#include "m3g/light.h"
#include "m3g/mesh.h"
#include "m3g/morphing_mesh.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_queue.h"
#include "m3g/render_target.h"
#include "m3g/skinned_mesh.h"
#include "m3g/sprite3d.h"
#include "m3g/values.h"
#include "m3g/vertex_buffer.h"

namespace vorn::m3g {

namespace {

constexpr GLfixed kBlack[4] = {0, 0, 0, 0};
constexpr GLfixed kPointPosition[4] = {0, 0, 0, 0x10000};
constexpr GLfixed kDirectionalPosition[4] = {0, 0, 0x10000, 0};
constexpr GLfixed kSpotDirection[4] = {0, 0, -0x10000, 0};

// The 16.16 column-major copy of a float matrix (row order in, column order out).
void toFixedColumnMajor(const Transform& t, int32_t* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m3g_floatToFixed(t.m[4 * r + c]);
}

// Modelview := V x model (the view itself when the model is the identity).
void loadModelview(Transform& V, const int32_t* Vx, Transform& model) {
  const GLDispatchTable& gl = m3g_glTable();
  if (model.isIdentityCached()) {
    gl.glLoadMatrixx(Vx);
  } else {
    gl.glLoadMatrixf(Transform::multiplyToColumnMajor(V, model));
  }
}

bool sharesScope(int32_t a, int32_t b) { return (a & b) != 0; }

// The working values of one queue render.
struct Frame {
  Graphics3D& context;
  Camera& camera;
  Node* root;
  Transform V;
  int32_t Vx[16];
  Transform P;
  bool culling = false;
  bool farPrecision = false;
  float planes[3][4] = {};
  VertexBuffer* lastVertexBuffer = nullptr;
  float lastFactor = 1.0f;
  int32_t lastScope = 0;
  QueueLight* lights = nullptr;
  uint32_t lightSet = 0;
  // Per mesh:
  Transform T;       // the composite, possibly post-scaled for precision
  Transform box;     // the composite the bounds are transformed by
  float factor = 1.0f;
  bool pushed = false;

  Frame(Graphics3D& c, Camera& cam, Node* r) : context(c), camera(cam), root(r) {}
};

// The frustum planes w - x, w - y, w - z of P x V, normalised.
void computeFrustumPlanes(float planes[3][4], const Transform& P, const Transform& V) {
  Transform M = P;
  M.multiply(V);
  for (int k = 0; k < 3; ++k) {
    float* p = planes[k];
    for (int c = 0; c < 4; ++c) p[c] = M.m[12 + c] - M.m[4 * k + c];
    const double length = std::sqrt(double{p[0]} * p[0] + double{p[1]} * p[1] + double{p[2]} * p[2]);
    const float inverse = length > 0.0 ? static_cast<float>(1.0 / length) : 0.0f;
    for (int c = 0; c < 4; ++c) p[c] *= inverse;
  }
}

}  // namespace

// 1 when some corner of the box (16.16) lies strictly inside every plane.
int32_t m3g_isBoxVisible(const float planes[3][4], const int32_t* boxMin, const int32_t* boxMax) {
  for (int k = 0; k < 3; ++k) {
    const float* p = planes[k];
    bool inside = false;
    for (int n = 0; n < 8 && !inside; ++n) {
      const float x = m3g_fixedToFloat((n & 1) ? boxMin[0] : boxMax[0]);
      const float y = m3g_fixedToFloat((n & 2) ? boxMin[1] : boxMax[1]);
      const float z = m3g_fixedToFloat((n & 4) ? boxMin[2] : boxMax[2]);
      inside = p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f;
    }
    if (!inside) return 0;
  }
  return 1;
}

namespace {

// The box of the vertex buffer's bounds under the composite, in 16.16; false for empty bounds.
bool transformedBox(const VertexBuffer& vb, const Transform& t, int32_t* boxMin, int32_t* boxMax) {
  if (vb.boundsMin[0] > vb.boundsMax[0]) return false;
  FixedMatrix f;
  f.fromTransform(t);
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = 32000 << 16;
    boxMax[a] = -(32000 << 16);
  }
  for (int n = 0; n < 8; ++n) {
    int32_t p[3] = {(n & 1) ? vb.boundsMin[0] : vb.boundsMax[0], (n & 2) ? vb.boundsMin[1] : vb.boundsMax[1],
                    (n & 4) ? vb.boundsMin[2] : vb.boundsMax[2]};
    f.transformPoint(p);
    for (int a = 0; a < 3; ++a) {
      boxMin[a] = std::min(boxMin[a], p[a]);
      boxMax[a] = std::max(boxMax[a], p[a]);
    }
  }
  return true;
}

// Mesh steps 2 to 5: deformation, composite, precision paths.
bool prepareNode(Frame& f, Node& node, VertexBuffer* vb) {
  const int32_t type = node.getType();
  if (type == O3D_SKINNEDMESH) {
    if (!static_cast<SkinnedMesh&>(node).updateSkin(f.root) || m3g_getPendingException() != nullptr) return false;
  } else if (type == O3D_MORPHINGMESH) {
    if (!static_cast<MorphingMesh&>(node).updateMorph() || m3g_getPendingException() != nullptr) return false;
  }
  f.T = *node.getCompositeTransform(f.root);
  f.box = f.T;
  f.factor = 1.0f;
  f.pushed = false;
  if (!f.T.isIdentityCached()) {
    // A tiny model scale goes into the positions instead of the 16.16 matrix.
    for (int c = 0; c < 3; ++c) {
      const float largest = std::max({std::fabs(f.T.m[c]), std::fabs(f.T.m[4 + c]), std::fabs(f.T.m[8 + c])});
      if (largest < 0.01f) {
        f.T.multiplyScale(100.0f, 100.0f, 100.0f);
        f.factor = 0.01f;
        break;
      }
    }
  }
  if (f.farPrecision && vb != nullptr) {
    const float s = vb->positionScale;
    if (s != 0.0f && std::isfinite(1.0f / s)) {
      // One float matrix P x V x T x scale, normalised so its last column sums to 512; the
      // positions come without the scale (their bias scaled alike).
      f.factor = 1.0f / s;
      Transform M = f.P;
      M.multiply(f.V);
      M.multiply(*node.getCompositeTransform(f.root));
      M.multiplyScale(s, s, s);
      const float sum = M.m[3] + M.m[7] + M.m[11] + M.m[15];
      const float k = sum != 0.0f && std::isfinite(512.0f / sum) ? 512.0f / sum : 1.0f;
      for (float& v : M.m) v *= k;
      const GLDispatchTable& gl = m3g_glTable();
      gl.glMatrixMode(GL_PROJECTION);
      gl.glPushMatrix();
      gl.glLoadMatrixf(M.toColumnMajor());
      gl.glMatrixMode(GL_MODELVIEW);
      gl.glPushMatrix();
      gl.glLoadIdentity();
      f.pushed = true;
    }
  }
  return true;
}

void popPrecision(Frame& f) {
  if (!f.pushed) return;
  const GLDispatchTable& gl = m3g_glTable();
  gl.glMatrixMode(GL_PROJECTION);
  gl.glPopMatrix();
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glPopMatrix();
  f.pushed = false;
}

// Mesh steps 6 to 12 for one list of index buffers; false ends the render.
bool drawMeshParts(Frame& f, Mesh& mesh, VertexBuffer& vb, const Appearance& app, QueueIndexBuffer* ibs,
                   int32_t alpha, bool blendedPass) {
  const GLDispatchTable& gl = m3g_glTable();
  // Arrays are bound again for another buffer, and for the same one at another position factor.
  if (&vb != f.lastVertexBuffer || f.factor != f.lastFactor) {
    f.lastVertexBuffer = &vb;
    f.lastFactor = f.factor;
    if (!m3g_bindVertexArrays(vb, f.factor)) {
      f.lastVertexBuffer = nullptr;
      m3g_setPendingException(JavaException::IllegalState);
      return false;
    }
  }
  if (f.culling) {
    int32_t boxMin[3], boxMax[3];
    if (transformedBox(vb, f.box, boxMin, boxMax)) {
      const bool test = blendedPass || int64_t{boxMax[0]} - boxMin[0] < (int64_t{500} << 16);
      if (test && m3g_isBoxVisible(f.planes, boxMin, boxMax) == 0) return true;
    }
  }
  if (f.context.renderMode_ == 1) {
    m3g_setupContextLights(f.context, mesh.getScope(), f.Vx, f.V);
  } else if (mesh.getScope() != f.lastScope) {
    // The queue's lights in list order, numbered as the set-up numbered them.
    GLenum name = GL_LIGHT0;
    for (QueueLight* l = f.lights; l != nullptr && name <= GL_LIGHT7; l = l->next, ++name) {
      const bool on = sharesScope(l->light->getScope(), mesh.getScope()) && l->light->isRenderingEnabled();
      (on ? gl.glEnable : gl.glDisable)(name);
    }
    f.lastScope = mesh.getScope();
  }
  if (!m3g_bindColors(vb, alpha)) return false;
  m3g_applyMaterialDiffuse(app, alpha);
  if (!f.pushed) loadModelview(f.V, f.Vx, f.T);
  for (QueueIndexBuffer* ib = ibs; ib != nullptr; ib = ib->next) {
    if (ib->indexBuffer->getMaxIndex() >= vb.vertexCount) {
      m3g_setPendingException(JavaException::IllegalState);
      return false;
    }
    ib->indexBuffer->draw();
  }
  return true;
}

// The modelview of a light: V x its composite relative to the root.
void loadLightModelview(Frame& f, Light& light) {
  Transform composite = *light.getCompositeTransform(f.root);
  loadModelview(f.V, f.Vx, composite);
}

void setupQueueLights(Frame& f) {
  const GLDispatchTable& gl = m3g_glTable();
  // Light parameters are sent again after any light change, and whenever GL holds another
  // scene's lights (another World, or the lights of a render(Node) or an immediate render).
  EngineGlobals& g = globals();
  const bool changed = g.lightsChanged != 0 || g.lightsInGL != f.lightSet;
  GLenum name = GL_LIGHT0;
  // The renderer has eight lights: the ninth and later ones of the list light nothing.
  for (QueueLight* l = f.lights; l != nullptr && name <= GL_LIGHT7; l = l->next, ++name) {
    Light& light = *l->light;
    if (light.mode != Light::AMBIENT) loadLightModelview(f, light);
    if (!changed) {
      if (light.mode == Light::AMBIENT) continue;
      gl.glLightxv(name, GL_POSITION, light.mode == Light::DIRECTIONAL ? kDirectionalPosition : kPointPosition);
      gl.glLightxv(name, GL_SPOT_DIRECTION, kSpotDirection);
    } else {
      m3g_applyLight(light, name);
      m3g_setLightFlag(name, light.mode == Light::AMBIENT);
    }
  }
  if (changed) {
    for (; name <= GL_LIGHT7; ++name) gl.glDisable(name);
    g.lightsInGL = f.lightSet;
  }
}

// The opaque geometry of one layer; false ends the render.
bool opaquePass(Frame& f, QueueLayer& layer) {
  for (QueueStateKey* key = layer.opaque; key != nullptr; key = key->next) {
    for (QueueAppearance* qa = key->appearances; qa != nullptr; qa = qa->next) {
      const Appearance& app = *qa->appearance;
      m3g_applyCompositing(app);
      for (QueueSprite* s = qa->sprites; s != nullptr; s = s->next) {
        if (!sharesScope(s->sprite->getScope(), f.camera.getScope())) continue;
        m3g_drawSprite(f.context, *s->sprite, f.root);
        f.lastVertexBuffer = nullptr;
        if (m3g_getPendingException() != nullptr) return false;
      }
      m3g_applyAppearance(app, 0x10000);
      if (m3g_getPendingException() != nullptr) return false;
      m3g_selectRasterizerQuality(f.context, app);
      for (QueueVertexBuffer* qv = qa->vertexBuffers; qv != nullptr; qv = qv->next) {
        for (QueueMesh* qm = qv->meshes; qm != nullptr; qm = qm->next) {
          Mesh& mesh = *qm->mesh;
          if (!sharesScope(mesh.getScope(), f.camera.getScope())) continue;
          if (!prepareNode(f, mesh, qv->vertexBuffer)) return false;
          const bool ok = drawMeshParts(f, mesh, *qv->vertexBuffer, app, qm->indexBuffers, mesh.effectiveAlpha, false);
          popPrecision(f);
          if (!ok) return false;
        }
      }
    }
  }
  return true;
}

// The distance from the camera to an item's reference point, in 16.16.
int32_t itemDistance(Frame& f, const QueueBlendedItem& item, const int32_t* cam) {
  int32_t p[3];
  const Transform& composite = *item.node->getCompositeTransform(f.root);
  if (item.vertexBuffer == nullptr) {
    for (int a = 0; a < 3; ++a) p[a] = m3g_floatToFixed(composite.m[4 * a + 3]);
  } else if (item.vertexBuffer->positionCache.values == nullptr) {
    std::copy(cam, cam + 3, p);
  } else {
    const VertexBuffer& vb = *item.vertexBuffer;
    for (int a = 0; a < 3; ++a) {
      p[a] = m3g_wrapAdd(vb.boundsMin[a], m3g_fixedMul(m3g_wrapSub(vb.boundsMax[a], vb.boundsMin[a]), 0x8000));
    }
    FixedMatrix m;
    m.fromTransform(composite);
    m.transformPoint(p);
  }
  const float dx = static_cast<float>(p[0] - int64_t{cam[0]}) * 1.5258789e-5f;
  const float dy = static_cast<float>(p[1] - int64_t{cam[1]}) * 1.5258789e-5f;
  const float dz = static_cast<float>(p[2] - int64_t{cam[2]}) * 1.5258789e-5f;
  return m3g_doubleToInt(65536.0 * std::sqrt(double{dx} * dx + double{dy} * dy + double{dz} * dz));
}

// Re-sorts the layer's blended items farthest first; false when a node could not be had.
bool sortBlended(Frame& f, QueueLayer& layer) {
  QueueDepth* old = layer.blended;
  layer.blended = nullptr;
  int32_t cam[3];
  const Transform& camera = *f.camera.getCompositeTransform(f.root);
  for (int a = 0; a < 3; ++a) cam[a] = m3g_floatToFixed(camera.m[4 * a + 3]);
  bool ok = true;
  for (QueueDepth* d = old; d != nullptr && ok; d = d->next) {
    for (QueueBlendedItem* item = d->items; item != nullptr; item = item->next) {
      QueueDepth* depth = m3g_findOrInsertDepthDescending(&layer.blended, itemDistance(f, *item, cam));
      QueueBlendedItem* moved = depth == nullptr ? nullptr : m3g_pushBlendedItem(&depth->items);
      if (moved == nullptr) {
        ok = false;
        break;
      }
      moved->node = item->node;
      moved->vertexBuffer = item->vertexBuffer;
      moved->parts = item->parts;
      item->parts = nullptr;
    }
  }
  m3g_releaseBlendedList(old);
  m3g_resetRenderQualityHint();
  return ok;
}

bool blendedPass(Frame& f, QueueLayer& layer) {
  if (layer.blended == nullptr) return true;
  if (!sortBlended(f, layer)) return false;
  for (QueueDepth* d = layer.blended; d != nullptr; d = d->next) {
    for (QueueBlendedItem* item = d->items; item != nullptr; item = item->next) {
      Node& node = *item->node;
      if (!sharesScope(node.getScope(), f.camera.getScope())) continue;
      if (!prepareNode(f, node, item->vertexBuffer)) return false;
      bool ok = true;
      for (QueuePart* part = item->parts; part != nullptr && ok; part = part->next) {
        const Appearance& app = *part->appearance;
        m3g_applyCompositing(app);
        if (item->vertexBuffer == nullptr) {
          m3g_drawSprite(f.context, static_cast<Sprite3D&>(node), f.root);
          f.lastVertexBuffer = nullptr;
          ok = m3g_getPendingException() == nullptr;
          continue;
        }
        m3g_applyAppearance(app, node.effectiveAlpha);
        ok = m3g_getPendingException() == nullptr &&
             drawMeshParts(f, static_cast<Mesh&>(node), *item->vertexBuffer, app, part->indexBuffers,
                           node.effectiveAlpha, true);
      }
      popPrecision(f);
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

void RenderQueue::render(Graphics3D& context, Camera& camera) {
  const GLDispatchTable& gl = m3g_glTable();
  Frame f(context, camera, root);
  gl.glDepthRangex(context.depthNear, context.depthFar);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(camera.projection);
  gl.glMatrixMode(GL_MODELVIEW);
  f.V = context.cameraInverse;
  toFixedColumnMajor(f.V, f.Vx);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) f.P.m[4 * r + c] = camera.projection[4 * c + r];
  f.P.identityKnown = 0;
  f.culling = camera.projectionType != Camera::GENERIC && itemCount > 5;
  f.farPrecision = camera.nearDistance >= 2000.0f || camera.farDistance <= 0.005f;
  if (f.culling) computeFrustumPlanes(f.planes, f.P, f.V);
  f.lights = lights;
  f.lightSet = lightSet;
  if (context.renderMode_ == 0) setupQueueLights(f);
  for (QueueLayer* layer = layers; layer != nullptr; layer = layer->next) {
    if (!opaquePass(f, *layer) || !blendedPass(f, *layer)) return;
  }
  globals().lightsChanged = 0;
}

void m3g_applyLight(const Light& light, uint32_t name) {
  const GLDispatchTable& gl = m3g_glTable();
  const int32_t intensity = m3g_floatToFixed(std::min(light.intensity, 16.0f));
  GLfixed c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<GLfixed>((int64_t{light.color[i]} * intensity) >> 16);
  gl.glEnable(name);
  if (light.mode == Light::AMBIENT) {
    gl.glLightxv(name, GL_AMBIENT, c);
    gl.glLightxv(name, GL_DIFFUSE, kBlack);
    gl.glLightxv(name, GL_SPECULAR, kBlack);
  } else {
    gl.glLightxv(name, GL_AMBIENT, kBlack);
    gl.glLightxv(name, GL_DIFFUSE, c);
    gl.glLightxv(name, GL_SPECULAR, c);
  }
  gl.glLightxv(name, GL_POSITION, light.mode == Light::DIRECTIONAL ? kDirectionalPosition : kPointPosition);
  gl.glLightxv(name, GL_SPOT_DIRECTION, kSpotDirection);
  auto attenuation = [&](GLfixed constant, GLfixed linear, GLfixed quadratic) {
    gl.glLightx(name, GL_CONSTANT_ATTENUATION, constant);
    gl.glLightx(name, GL_LINEAR_ATTENUATION, linear);
    gl.glLightx(name, GL_QUADRATIC_ATTENUATION, quadratic);
  };
  if (light.mode == Light::SPOT) {
    gl.glLightx(name, GL_SPOT_EXPONENT, light.spotExponent);
    gl.glLightx(name, GL_SPOT_CUTOFF, light.spotAngle);
  } else {
    gl.glLightx(name, GL_SPOT_CUTOFF, 180 << 16);
  }
  if (light.mode == Light::SPOT || light.mode == Light::OMNI) {
    attenuation(light.constantAttenuation, light.linearAttenuation, light.quadraticAttenuation);
  } else if (light.mode == Light::AMBIENT) {
    attenuation(0x10000, 0, 0);
  }
}

void m3g_setupContextLights(Graphics3D& context, int32_t scope, const int32_t* Vx, Transform& V) {
  const GLDispatchTable& gl = m3g_glTable();
  globals().lightsInGL = 0;
  GLenum name = GL_LIGHT0;
  for (int32_t i = context.lightCount - 1; i >= 0 && name <= GL_LIGHT7; --i) {
    Light* light = context.lights[i];
    if (light == nullptr || !sharesScope(light->getScope(), scope) || !light->isRenderingEnabled()) continue;
    loadModelview(V, Vx, context.lightTransforms[i]);
    m3g_applyLight(*light, name);
    m3g_setLightFlag(name, light->mode == Light::AMBIENT);
    ++name;
  }
  for (; name <= GL_LIGHT7; ++name) gl.glDisable(name);
}

}  // namespace vorn::m3g
