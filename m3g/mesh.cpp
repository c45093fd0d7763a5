// Mesh: the submesh block, animation, picking against triangles, and the natives of Java Mesh.
#include "m3g/mesh.h"

#include <algorithm>
#include <cstring>

#include "m3g/appearance.h"
#include "m3g/glue.h"
#include "m3g/ray_intersection.h"
#include "m3g/scene.h"
#include "m3g/texture2d.h"
#include "m3g/triangle_strip_array.h"
#include "m3g/values.h"
#include "m3g/vertex_buffer.h"

namespace vorn::m3g {

Mesh::Mesh(const Mesh& source) : Node(source), vertexBuffer(source.vertexBuffer) {
  if (source.submeshes == nullptr) return;
  const int32_t n = source.submeshCount;
  submeshes = static_cast<Object3D**>(m3g_alloc(2 * static_cast<size_t>(n) * sizeof(Object3D*)));
  if (submeshes == nullptr) return;
  std::memcpy(submeshes, source.submeshes, 2 * static_cast<size_t>(n) * sizeof(Object3D*));
  submeshCount = n;
  if (source.appearances != nullptr) appearances = submeshes + n;
}

Mesh::~Mesh() { m3g_free(submeshes); }

bool Mesh::checkParts(const VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap) {
  JavaException e;
  if (vb == nullptr || !ib.present) {
    e = JavaException::NullPointer;
  } else if (ib.count == 0 || ib.count > kMaxSubmeshes || (ap.present && ap.count < ib.count)) {
    // The submesh count is a byte: more than 255 are refused instead of wrapping.
    e = JavaException::IllegalArgument;
  } else if (std::find(ib.items, ib.items + ib.count, nullptr) != ib.items + ib.count) {
    e = JavaException::NullPointer;
  } else {
    return true;
  }
  m3g_setPendingException(e);
  return false;
}

bool Mesh::initialize(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap) {
  const int32_t n = ib.count;
  auto** block = static_cast<Object3D**>(m3g_alloc(2 * static_cast<size_t>(n) * sizeof(Object3D*)));
  if (block == nullptr) return false;
  m3g_free(submeshes);
  vertexBuffer = vb;
  submeshes = block;
  submeshCount = n;
  std::copy_n(ib.items, n, block);
  std::fill_n(block + n, n, nullptr);
  appearances = ap.present ? block + n : nullptr;
  if (ap.present) std::copy_n(ap.items, n, block + n);
  return true;
}

Mesh* Mesh::create(VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap) {
  if (!checkParts(vb, ib, ap)) return nullptr;
  auto* mesh = m3g_new<Mesh>();
  if (mesh == nullptr) return nullptr;
  if (!mesh->initialize(vb, ib, ap)) {
    m3g_delete(mesh);
    return nullptr;
  }
  return mesh;
}

Mesh* Mesh::duplicate(const Mesh* source) {
  if (source == nullptr) return m3g_new<Mesh>();
  auto* mesh = m3g_new<Mesh>(*source);
  if (mesh != nullptr && m3g_getPendingException() != nullptr) {
    m3g_delete(mesh);
    return nullptr;
  }
  return mesh;
}

void Mesh::finalize(Mesh* mesh) {
  destroy(mesh);
  m3g_setFinalized();
}

void Mesh::setAppearance(int32_t index, Appearance* a) {
  if (index < 0 || index >= submeshCount) return m3g_setPendingException(JavaException::IndexOutOfBounds);
  if (appearances == nullptr) appearances = submeshes + submeshCount;
  appearances[index] = a;
  m3g_markSceneChanged();
}

int32_t Mesh::applyAnimation(int32_t worldTime, uint8_t* ok) {
  int32_t v = Object3D::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  if (appearances != nullptr) {
    for (int32_t k = submeshCount - 1; k >= 0; --k) {
      if (appearances[k] == nullptr || m3g_getPendingException() != nullptr) continue;
      const int32_t w = appearances[k]->applyAnimation(worldTime, ok);
      if (*ok == 0) return kValidForever;
      v = std::min(v, w);
    }
  }
  if (vertexBuffer != nullptr && m3g_getPendingException() == nullptr) {
    const int32_t w = vertexBuffer->applyAnimation(worldTime, ok);
    if (*ok == 0) return kValidForever;
    v = std::min(v, w);
  }
  return v;
}

int32_t Mesh::pick(PickRecord* work, const Transform* pickTransform) {
  return pickBuffer(work, pickTransform, vertexBuffer);
}

namespace {

// The ray's point i (0 or 1) of the work record in float.
void rayPoint(const PickRecord& work, int i, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = m3g_fixedToFloat(work.ray[3 * i + c]);
  out[3] = 1.0f;
}

// a x w0 + b x w1 + c x w2 over three 16.16 values, as a 16.16 value.
int32_t interpolate(const int32_t* v, float w0, float w1, float w2) {
  return m3g_floatToInt(static_cast<float>(v[0]) * w0 + static_cast<float>(v[1]) * w1 + static_cast<float>(v[2]) * w2);
}

}  // namespace

int32_t Mesh::pickBuffer(PickRecord* work, const Transform* pickTransform, VertexBuffer* vb) {
  if (vb == nullptr || appearances == nullptr || submeshes == nullptr) return 0;
  Transform m = *pickTransform;
  m.multiply(*getCompositeTransform(nullptr));
  if (m.computeInverse() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return 0;
  }
  float a[4], b[4];
  rayPoint(*work, 0, a);
  rayPoint(*work, 1, b);
  m.transformVector4(a);
  m.transformVector4(b);
  if (a[3] == 0.0f || b[3] == 0.0f) return 0;
  float d[4];
  for (int i = 0; i < 3; ++i) {
    a[i] /= a[3];
    b[i] /= b[3];
    d[i] = b[i] - a[i];
  }
  a[3] = 1.0f;
  d[3] = 0.0f;

  // An index past the vertex data ends the whole test: the mesh's hits so far are taken back.
  const PickRecord before = *work;
  const int32_t vertexCount = vb->getVertexCount();
  int32_t hit = 0;
  for (int32_t k = submeshCount - 1; k >= 0; --k) {
    const Appearance* app = appearance(k);
    if (app == nullptr) continue;
    const uint8_t flags = app->polygonMode != nullptr ? app->polygonMode->polygonFlags : 0;
    const bool clockwise = (flags & PolygonMode::kClockwiseBit) != 0;
    const int32_t cull = flags & 3;
    const TriangleStripArray* strips = indexBuffer(k);
    int32_t tri[3];
    for (int32_t i = 0;; ++i) {
      const int32_t parity = strips->getTriangle(i, tri);
      if (parity == 0) break;
      if (std::any_of(tri, tri + 3, [&](int32_t x) { return x < 0 || x >= vertexCount; })) {
        *work = before;
        m3g_setPendingException(JavaException::IllegalState);
        return 0;
      }
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
      float p[3][4];
      for (int j = 0; j < 3; ++j) {
        int32_t fixed[3];
        vb->getPosition(tri[j], fixed);
        for (int c = 0; c < 3; ++c) p[j][c] = m3g_fixedToFloat(fixed[c]);
        p[j][3] = 1.0f;
      }
      float t, u, v;
      if (!m3g_intersectTriangle(a, d, p[0], p[1], p[2], parity, clockwise, cull, &t, &u, &v)) continue;
      const int32_t t16 = work->accept(t);
      if (t16 == 0) continue;
      const float w0 = 1.0f - u - v;
      int32_t normal[3];
      int32_t raw[3][3];
      bool hasNormal = true;
      for (int j = 0; j < 3 && hasNormal; ++j) hasNormal = vb->getRawNormal(tri[j], raw[j]) != 0;
      if (hasNormal) {
        for (int c = 0; c < 3; ++c) {
          const int32_t column[3] = {raw[0][c], raw[1][c], raw[2][c]};
          normal[c] = interpolate(column, w0, u, v);
        }
      }
      int32_t s[2] = {0, 0};
      int32_t tt[2] = {0, 0};
      for (int32_t unit = kTextureUnits - 1; unit >= 0; --unit) {
        int32_t tc[3][3];
        bool has = true;
        for (int j = 0; j < 3 && has; ++j) has = vb->getTexCoord(tri[j], unit, tc[j]) != 0;
        if (!has) continue;
        const int32_t sColumn[3] = {tc[0][0], tc[1][0], tc[2][0]};
        const int32_t tColumn[3] = {tc[0][1], tc[1][1], tc[2][1]};
        float st[4] = {m3g_fixedToFloat(interpolate(sColumn, w0, u, v)), m3g_fixedToFloat(interpolate(tColumn, w0, u, v)),
                       1.0f, 1.0f};
        if (const Texture2D* texture = app->textures[unit]) {
          Transform tm;
          texture->computeComposite(&tm);
          tm.transformVector4(st);
          if (st[3] != 0.0f) {
            st[0] /= st[3];
            st[1] /= st[3];
          }
        }
        s[unit] = m3g_floatToFixed(st[0]);
        tt[unit] = m3g_floatToFixed(st[1]);
      }
      work->record(t16, this, k, s, tt, hasNormal ? normal : nullptr);
      hit = 1;
    }
  }
  return hit;
}

}  // namespace vorn::m3g

// ---- Natives of Mesh -----------------------------------------------------------------------------

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Mesh>;
using IndexBuffers = glue::ObjectList<TriangleStripArray>;
using Appearances = glue::ObjectList<Appearance>;
}  // namespace

extern "C" {

int32_t m3g_Mesh_create() {
  return glue::staticNative<&Mesh::create, glue::Object<VertexBuffer>, IndexBuffers, Appearances>();
}
void m3g_Mesh_initialize() {
  glue::instanceNative<[](Mesh* m, VertexBuffer* vb, ObjectSpan<TriangleStripArray> ib, ObjectSpan<Appearance> ap) {
    if (Mesh::checkParts(vb, ib, ap)) m->initialize(vb, ib, ap);
  }, Self, glue::Object<VertexBuffer>, IndexBuffers, Appearances>();
}
int32_t m3g_Mesh_duplicate() { return glue::staticNative<&Mesh::duplicate, glue::HandleWord<Mesh>>(); }
void m3g_Mesh_setAppearance() {
  glue::instanceNative<&Mesh::setAppearance, Self, glue::Int, glue::HandleWord<Appearance>>();
}
int32_t m3g_Mesh_getSubmeshCount() { return glue::instanceNative<&Mesh::getSubmeshCount, Self>(); }
void m3g_Mesh_finalize() { glue::instanceNative<&Mesh::finalize, glue::Finalizing<Mesh>>(); }

}  // extern "C"
