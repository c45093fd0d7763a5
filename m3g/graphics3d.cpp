// Graphics3D: binding and releasing targets, viewport, depth range, camera, the light table, clear
// and the three renders, and the natives of the Java class.
#include "m3g/graphics3d.h"

#include <algorithm>
#include <cstring>

#include "gles/GLES/gl.h"
#include "kernel/kni.h"
#include "kernel/object_model.h"
#include "lcdui/lcdui_services.h"
#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/camera.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/light.h"
#include "m3g/node.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_queue.h"
#include "m3g/skinned_mesh.h"
#include "m3g/triangle_strip_array.h"
#include "m3g/values.h"
#include "m3g/vertex_buffer.h"
#include "m3g/world.h"

namespace vorn::m3g {

const void*& m3g_textureSent() {
  static const void* sent = nullptr;
  return sent;
}

namespace {

// The buffer a Java LCDUI Graphics draws into: its target Image's, or the screen's.
struct GraphicsTarget {
  ImageBuffer* buffer = nullptr;
  bool screen = false;
};

GraphicsTarget graphicsTarget(ObjectHeader* graphics) {
  static const uint32_t targetField = [] {
    ClassObject* cls = VornKNI_FindClass("javax/microedition/lcdui/Graphics");
    return cls == nullptr ? 0u : VornKNI_FindField(cls, "target", "Ljavax/microedition/lcdui/Image;", 0);
  }();
  GraphicsTarget t;
  if (graphics == nullptr || targetField == 0) return t;
  ObjectHeader* image = pointerFromWord<ObjectHeader>(referenceAt(graphics, targetField).word());
  if (image != nullptr) {
    t.buffer = Vorn_getImageBuffer(image);
  } else {
    t.buffer = Vorn_screenImageBuffer();
    t.screen = true;
  }
  return t;
}

bool isDescendant(const Node* node, const Node* ancestor) {
  for (; node != nullptr; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

}  // namespace

Graphics3D::Graphics3D() = default;
Graphics3D::~Graphics3D() = default;

Graphics3D* Graphics3D::create() {
  void* block = m3g_alloc(sizeof(Graphics3D));
  if (block == nullptr) return nullptr;
  auto* context = new (block) Graphics3D();
  m3g_createRenderTarget(context->key());
  if (m3g_getPendingException() != nullptr) {
    m3g_destroyRenderTarget(context->key());
    context->~Graphics3D();
    m3g_free(context);
    return nullptr;
  }
  m3g_addQueuePoolUser();
  // The skinning matrix records outlive single meshes while the context lives.
  m3g_addSkinRecordUser();
  // Scene changes are not recorded while no context exists: every World collects again.
  for (World* w = globals().worldList; w != nullptr; w = w->nextWorld) w->queueStale = 1;
  return context;
}

void Graphics3D::destroy(Graphics3D* context) {
  if (context == nullptr) return;
  m3g_freeSpriteScratch();
  context->clearLights();
  m3g_destroyRenderTarget(context->key());
  context->~Graphics3D();
  m3g_free(context);
  m3g_setGraphics3DHandle(0);
  m3g_removeQueuePoolUser();
  m3g_removeSkinRecordUser();
}

Graphics3D* Graphics3D::instance() { return static_cast<Graphics3D*>(m3g_currentContext()); }

bool Graphics3D::holdsLight(const Light* light) const {
  for (int32_t i = 0; i < lightCount; ++i)
    if (lights[i] == light) return true;
  return false;
}

void Graphics3D::setRenderMode(int32_t mode) {
  if (mode == renderMode_) return;
  renderMode_ = mode;
  m3g_renderModeChanged();
}

// ---- Targets --------------------------------------------------------------------------------------

int32_t Graphics3D::applyViewport(const TargetDescriptor& d, int32_t flags) {
  if (d.width > m3g_getMaxViewportWidth() || d.height > m3g_getMaxViewportHeight() || d.width < 1 || d.height < 1) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  if (m3g_bindRenderTarget(key(), d, flags & 0xFFFF) == 0) {
    m3g_setPendingException(JavaException::OutOfMemory);
    return 0;
  }
  target = d;
  targetBound = 1;
  hints = flags;
  targetFormat = d.format;
  targetFlags = (targetFlags & ~kDepthBufferFlag) | ((flags & 0x100) != 0 ? kDepthBufferFlag : 0);
  viewport[0] = d.clipX;
  viewport[1] = d.clipY;
  viewport[2] = d.clipWidth;
  viewport[3] = d.clipHeight;
  const GLDispatchTable& gl = m3g_glTable();
  const int32_t y = d.height - d.clipY - d.clipHeight;
  gl.glViewport(d.clipX, y, d.clipWidth, d.clipHeight);
  gl.glScissor(d.clipX, y, d.clipWidth, d.clipHeight);
  int32_t x0, y0, w, h;
  viewportValid = clippedTargetRect(d, &x0, &y0, &w, &h) ? 1 : 0;
  rendered = 0;
  return 1;
}

int32_t Graphics3D::bindTargetGraphics(ObjectHeader* graphics, int32_t flags, int32_t translateX, int32_t translateY,
                                       int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight) {
  const GraphicsTarget g = graphicsTarget(graphics);
  if (g.buffer == nullptr || g.buffer->pixels == 0) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  TargetDescriptor d;
  d.width = static_cast<int32_t>(std::min<uint32_t>(g.buffer->width, 0x7FFF));
  d.height = static_cast<int32_t>(std::min<uint32_t>(g.buffer->height, 0x7FFF));
  d.pixels = reinterpret_cast<uint8_t*>(imagePixels(*g.buffer));
  d.stride = static_cast<int32_t>(g.buffer->stride);
  if (bindTargetBuffer(d, flags, translateX, translateY, clipX, clipY, clipWidth, clipHeight) == 0) return 0;
  targetIsScreen = g.screen ? 1 : 0;
  return 1;
}

int32_t Graphics3D::bindTargetBuffer(TargetDescriptor d, int32_t flags, int32_t translateX, int32_t translateY,
                                     int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight) {
  d.format = ImageFormat::RGB;
  d.translateX = translateX;
  d.translateY = translateY;
  // The clip is cut to the buffer here, so the viewport, the scissor and every copy stay inside it.
  const int64_t x0 = std::max<int64_t>(clipX, 0), y0 = std::max<int64_t>(clipY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{clipX} + std::max(clipWidth, 0), d.width);
  const int64_t y1 = std::min<int64_t>(int64_t{clipY} + std::max(clipHeight, 0), d.height);
  d.clipX = static_cast<int32_t>(std::min<int64_t>(x0, d.width));
  d.clipY = static_cast<int32_t>(std::min<int64_t>(y0, d.height));
  d.clipWidth = static_cast<int32_t>(std::max<int64_t>(x1 - x0, 0));
  d.clipHeight = static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0));
  if (applyViewport(d, flags) == 0) return 0;
  targetImage = nullptr;
  targetIsImage = 0;
  targetIsScreen = 0;
  return 1;
}

int32_t Graphics3D::bindTargetImage2D(Image2D* image, int32_t flags) {
  if (image == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return 0;
  }
  if (image->isMutable == 0 || (image->format != ImageFormat::RGB && image->format != ImageFormat::RGBA) ||
      image->pixels == nullptr) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  TargetDescriptor d;
  d.format = image->format;
  d.width = image->width;
  d.height = image->height;
  d.clipWidth = d.width;
  d.clipHeight = d.height;
  d.pixels = image->pixels;
  d.stride = d.width * targetBytesPerPixel(d.format);
  if (applyViewport(d, flags) == 0) return 0;
  targetImage = image;
  targetIsImage = 1;
  targetIsScreen = 0;
  return 1;
}

void Graphics3D::loadTargetPixels() {
  if (targetBound == 0) return;
  if (m3g_copyIntoColorBuffer(key(), target) == 0) m3g_setPendingException(JavaException::OutOfMemory);
}

void Graphics3D::releaseTargetGraphics() {
  if (targetBound == 0) return;
  // The pixels go back to where they came from: the buffer and clip saved at the bind.
  if (rendered != 0) m3g_copyOutOfColorBuffer(key(), target);
  if (targetIsScreen != 0 && rendered != 0) Vorn_addDirtyRect(0, 0, target.width - 1, target.height - 1);
  targetBound = 0;
  targetFormat = 0;
}

void Graphics3D::releaseTargetImage2D() {
  if (targetBound == 0) return;
  if (rendered != 0 && m3g_copyOutOfColorBuffer(key(), target) != 0 && targetImage != nullptr)
    targetImage->markChanged();
  targetBound = 0;
  targetFormat = 0;
  targetImage = nullptr;
}

// ---- Viewport, depth range, camera, lights ------------------------------------------------------

int32_t Graphics3D::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > m3g_getMaxViewportWidth() || height > m3g_getMaxViewportHeight()) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  m3g_makeTargetCurrent(key());
  return setViewportRect(x, y, width, height);
}

int32_t Graphics3D::setViewportRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (targetBound == 0) {
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    return 0;
  }
  const int64_t X64 = int64_t{target.translateX} + x, Y64 = int64_t{target.translateY} + y;
  const auto X = static_cast<int32_t>(std::clamp<int64_t>(X64, INT32_MIN / 2, INT32_MAX / 2));
  const auto Y = static_cast<int32_t>(std::clamp<int64_t>(Y64, INT32_MIN / 2, INT32_MAX / 2));
  if (viewport[0] == X && viewport[1] == Y && viewport[2] == width && viewport[3] == height) {
    return X != target.clipX || Y != target.clipY || width != target.clipWidth || height != target.clipHeight ? 1 : 0;
  }
  viewport[0] = X;
  viewport[1] = Y;
  viewport[2] = width;
  viewport[3] = height;
  const int32_t H = target.height;
  const GLDispatchTable& gl = m3g_glTable();
  gl.glViewport(X, static_cast<GLint>(std::clamp<int64_t>(int64_t{H} - Y - height, INT32_MIN, INT32_MAX)), width, height);
  int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
  int64_t x1 = std::min<int64_t>(int64_t{X} + width, target.width), y1 = std::min<int64_t>(int64_t{Y} + height, H);
  if (x1 - x0 <= 0 || y1 - y0 <= 0) {
    viewportValid = 0;
    return 0;
  }
  x0 = std::max<int64_t>(x0, target.clipX);
  y0 = std::max<int64_t>(y0, target.clipY);
  x1 = std::min<int64_t>(x1, int64_t{target.clipX} + target.clipWidth);
  y1 = std::min<int64_t>(y1, int64_t{target.clipY} + target.clipHeight);
  if (x1 - x0 <= 0 || y1 - y0 <= 0) {
    viewportValid = 0;
    return 0;
  }
  viewportValid = 1;
  gl.glScissor(static_cast<GLint>(x0), static_cast<GLint>(H - y1), static_cast<GLsizei>(x1 - x0),
               static_cast<GLsizei>(y1 - y0));
  gl.glEnable(GL_SCISSOR_TEST);
  targetFlags |= kScissorUsedFlag;
  return 1;
}

int32_t Graphics3D::getViewportX() const { return targetFormat != 0 ? viewport[0] - target.translateX : viewport[0]; }
int32_t Graphics3D::getViewportY() const { return targetFormat != 0 ? viewport[1] - target.translateY : viewport[1]; }

void Graphics3D::setDepthRange(float nearValue, float farValue) {
  if (!(nearValue >= 0.0f) || nearValue > 1.0f || !(farValue >= 0.0f) || farValue > 1.0f) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  depthNear = m3g_floatToFixed(nearValue);
  depthFar = m3g_floatToFixed(farValue);
}

void Graphics3D::setCamera(Camera* newCamera, const Transform* transform) {
  if (transform != nullptr) {
    Transform inverse = *transform;
    // A singular transform keeps the previous camera and view.
    if (inverse.computeInverse() == 0) {
      m3g_setPendingException(JavaException::Arithmetic);
      return;
    }
    cameraInverse = inverse;
  } else {
    cameraInverse.setIdentity();
  }
  camera = newCamera;
}

int32_t Graphics3D::addLight(Light* light, const Transform* transform) {
  if (lightCount >= kMaxLights) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0;
  }
  const int32_t index = lightCount++;
  setLightAt(index, light, transform);
  return index;
}

void Graphics3D::setLight(int32_t index, Light* light, const Transform* transform) {
  if (index < 0 || index >= lightCount) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return;
  }
  setLightAt(index, light, transform);
}

void Graphics3D::setLightAt(int32_t index, Light* light, const Transform* transform) {
  Light* old = lights[index];
  if (old != nullptr && old->finalizePending != 0 && old != light) {
    for (int32_t i = 0; i < lightCount; ++i)
      if (lights[i] == old) lights[i] = nullptr;
    Object3D::destroy(old);
  }
  lights[index] = light;
  if (light != nullptr && transform != nullptr) {
    lightTransforms[index] = *transform;
  } else {
    lightTransforms[index].setIdentity();
  }
  globals().lightsChanged = 1;
}

void Graphics3D::resetLights() { clearLights(); }

void Graphics3D::clearLights() {
  for (int32_t index = lightCount - 1; index >= 0; --index) {
    Light* light = lights[index];
    if (light == nullptr) continue;
    if (light->finalizePending != 0) {
      for (int32_t i = 0; i < lightCount; ++i)
        if (lights[i] == light) lights[i] = nullptr;
      Object3D::destroy(light);
    } else {
      lights[index] = nullptr;
    }
  }
  lightCount = 0;
  globals().lightsChanged = 1;
}

// ---- Drawing --------------------------------------------------------------------------------------

void Graphics3D::finishRender() {
  rendered = 1;
  m3g_textureSent() = nullptr;
}

void Graphics3D::clear(Background* background) {
  if (targetBound == 0) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  if (background != nullptr && background->image != nullptr && background->image->format != targetFormat) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  m3g_makeTargetCurrent(key());
  if (viewportValid == 0) return;
  clearBackground(background);
  rendered = 1;
}

void Graphics3D::clearBackground(Background* background) {
  if (background == nullptr) {
    const GLDispatchTable& gl = m3g_glTable();
    gl.glClearColorx(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  if (background->image != nullptr && background->image->format != targetFormat) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  m3g_clearWithBackground(*this, *background);
}

void Graphics3D::renderWorld(World* world) {
  if (targetBound == 0) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  Camera* active = world->activeCamera;
  if (active == nullptr || !isDescendant(active, world) ||
      (world->background != nullptr && world->background->image != nullptr &&
       world->background->image->format != targetFormat)) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  if (viewportValid == 0 || active->nearDistance == active->farDistance) return;
  m3g_makeTargetCurrent(key());
  setRenderMode(0);
  Transform inverse = *active->getCompositeTransform(nullptr);
  if (inverse.computeInverse() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return;
  }
  cameraInverse = inverse;
  camera = active;
  if (world->queueStale != 0) {
    world->renderQueue.rebuild(world);
    world->queueStale = 0;
  }
  if (m3g_getPendingException() == nullptr) clearBackground(world->background);
  if (m3g_getPendingException() == nullptr) world->renderQueue.render(*this, *active);
  cameraInverse.setIdentity();
  camera = nullptr;
  finishRender();
}

void Graphics3D::renderNode(Node* node, const Transform* transform) {
  if (targetBound == 0 || camera == nullptr) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  const int32_t type = node->getType();
  if (type != O3D_MESH && type != O3D_SKINNEDMESH && type != O3D_MORPHINGMESH && type != O3D_SPRITE3D &&
      (type & O3D_GROUP) != O3D_GROUP) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  if (viewportValid == 0 || camera->nearDistance == camera->farDistance) return;
  m3g_makeTargetCurrent(key());
  setRenderMode(1);
  // The node is drawn as if its composite relative to itself were exactly the transform.
  Transform* savedGeneral = node->generalMatrix;
  float savedOrientation[4], savedScale[3], savedTranslation[3];
  std::memcpy(savedOrientation, node->orientation, sizeof savedOrientation);
  std::memcpy(savedScale, node->scaleFactors, sizeof savedScale);
  std::memcpy(savedTranslation, node->translation, sizeof savedTranslation);
  Transform given;
  if (transform != nullptr) given = *transform;
  node->generalMatrix = &given;
  const float identityOrientation[4] = {0, 0, 0, 1}, unit[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
  std::memcpy(node->orientation, identityOrientation, sizeof identityOrientation);
  std::memcpy(node->scaleFactors, unit, sizeof unit);
  std::memcpy(node->translation, zero, sizeof zero);
  node->invalidateTransform();
  {
    RenderQueue queue;
    queue.rebuild(node);
    if (m3g_getPendingException() == nullptr) queue.render(*this, *camera);
    queue.release();
  }
  node->generalMatrix = savedGeneral;
  std::memcpy(node->orientation, savedOrientation, sizeof savedOrientation);
  std::memcpy(node->scaleFactors, savedScale, sizeof savedScale);
  std::memcpy(node->translation, savedTranslation, sizeof savedTranslation);
  node->invalidateTransform();
  finishRender();
}

void Graphics3D::renderImmediate(VertexBuffer* vertexBuffer, TriangleStripArray* indexBuffer, Appearance* appearance,
                                 const Transform* transform, int32_t scope) {
  if (targetBound == 0 || camera == nullptr) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  if (vertexBuffer == nullptr || indexBuffer == nullptr || appearance == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return;
  }
  if (viewportValid == 0) return;
  if (indexBuffer->getMaxIndex() >= vertexBuffer->getVertexCount()) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  if (camera->nearDistance == camera->farDistance || (camera->getScope() & scope) == 0) return;
  m3g_makeTargetCurrent(key());
  drawImmediate(vertexBuffer, indexBuffer, appearance, transform, scope);
  finishRender();
}

void Graphics3D::drawImmediate(VertexBuffer* vb, TriangleStripArray* ib, Appearance* app, const Transform* transform,
                               int32_t scope) {
  const GLDispatchTable& gl = m3g_glTable();
  Transform V = cameraInverse;
  int32_t Vx[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) Vx[4 * c + r] = m3g_floatToFixed(V.m[4 * r + c]);
  setRenderMode(2);
  gl.glDepthRangex(depthNear, depthFar);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadMatrixf(camera->projection);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadMatrixx(Vx);
  m3g_setupContextLights(*this, scope, Vx, V);
  m3g_applyCompositing(*app);
  m3g_applyAppearance(*app, 0x10000);
  if (m3g_getPendingException() != nullptr) return;
  m3g_applyMaterialDiffuse(*app, 0x10000);
  if (!m3g_bindVertexArrays(*vb, 1.0f)) {
    m3g_setPendingException(JavaException::IllegalState);
    return;
  }
  if (!m3g_bindColors(*vb, 0x10000)) return;
  m3g_selectRasterizerQuality(*this, *app);
  if (transform != nullptr && !transform->isIdentity()) V.multiply(*transform);
  gl.glLoadMatrixf(V.toColumnMajor());
  ib->draw();
}

// ---- Capabilities ---------------------------------------------------------------------------------

void Graphics3D::getProperties(PinnedArray<int32_t>* values) {
  if (values == nullptr || values->count() < 14) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  const int32_t v[14] = {m3g_getSupportAntialiasing(),         m3g_getSupportTrueColor(),
                         m3g_getSupportDithering(),            m3g_getSupportMipmapping(),
                         m3g_getSupportPerspectiveCorrection(), m3g_getSupportLocalCameraLighting(),
                         m3g_getMaxLights(),                   m3g_getMaxViewportDimension(),
                         m3g_getMaxTextureDimension(),         m3g_getMaxSpriteCropDimension(),
                         m3g_getNumTextureUnits(),             m3g_getMaxTransformsPerVertex(),
                         m3g_getMaxViewportWidth(),            m3g_getMaxViewportHeight()};
  std::copy(v, v + 14, values->data());
}

void Graphics3D::getVersion(PinnedArray<int32_t>* values) {
  if (values == nullptr) return;
  for (int32_t i = 0; i < std::min<int32_t>(values->count(), 4); ++i) (*values)[i] = 0;
}

}  // namespace vorn::m3g

// ---- Natives of Graphics3D ------------------------------------------------------------------------

namespace {

using namespace vorn::m3g;
namespace glue = vorn::m3g::glue;

// Runs a member operation on the context of the static handle (IllegalStateException without one).
template <auto M>
struct OnContext;
template <class R, class... A, R (Graphics3D::*M)(A...)>
struct OnContext<M> {
  static R call(A... a) {
    Graphics3D* c = Graphics3D::instance();
    if (c == nullptr) {
      m3g_setPendingException(JavaException::IllegalState);
      return R();
    }
    return (c->*M)(a...);
  }
};
template <class R, class... A, R (Graphics3D::*M)(A...) const>
struct OnContext<M> {
  static R call(A... a) {
    const Graphics3D* c = Graphics3D::instance();
    if (c == nullptr) return R();
    return (c->*M)(a...);
  }
};
template <auto M>
constexpr auto onContext = &OnContext<M>::call;

int32_t createContext() { return glue::handleOf(Graphics3D::create()); }
void finalizeContext() { Graphics3D::destroy(Graphics3D::instance()); }
int32_t lightsChanged() { return globals().lightsChanged; }
void releaseGraphics(vorn::ObjectHeader*) { onContext<&Graphics3D::releaseTargetGraphics>(); }
void loadPixels(vorn::ObjectHeader*) { onContext<&Graphics3D::loadTargetPixels>(); }

using Int = glue::Int;
using Float = glue::Float;
template <class T>
using H = glue::HandleWord<T>;

}  // namespace

extern "C" {

int32_t m3g_Graphics3D_create() { return glue::staticNative<&createContext>(); }
void m3g_Graphics3D_finalize() { glue::staticNative<&finalizeContext>(); }
void m3g_Graphics3D_getProperties() { glue::staticNative<&Graphics3D::getProperties, glue::Out<int32_t>>(); }
void m3g_Graphics3D_getVersion() { glue::staticNative<&Graphics3D::getVersion, glue::Out<int32_t>>(); }
int32_t m3g_Graphics3D_bindTargetGraphics() {
  return glue::staticNative<onContext<&Graphics3D::bindTargetGraphics>, glue::JavaObject, Int, Int, Int, Int, Int, Int,
                            Int>();
}
int32_t m3g_Graphics3D_bindTargetImage2D() {
  return glue::staticNative<onContext<&Graphics3D::bindTargetImage2D>, H<Image2D>, Int>();
}
void m3g_Graphics3D_releaseTargetGraphics() { glue::staticNative<&releaseGraphics, glue::JavaObject>(); }
void m3g_Graphics3D_releaseTargetImage2D() { glue::staticNative<onContext<&Graphics3D::releaseTargetImage2D>>(); }
void m3g_Graphics3D_loadTargetPixels() { glue::staticNative<&loadPixels, glue::JavaObject>(); }
void m3g_Graphics3D_setCamera() {
  glue::staticNative<onContext<&Graphics3D::setCamera>, H<Camera>, H<const Transform>>();
}
int32_t m3g_Graphics3D_addLight() {
  return glue::staticNative<onContext<&Graphics3D::addLight>, H<Light>, H<const Transform>>();
}
void m3g_Graphics3D_setLight() {
  glue::staticNative<onContext<&Graphics3D::setLight>, Int, H<Light>, H<const Transform>>();
}
void m3g_Graphics3D_resetLights() { glue::staticNative<onContext<&Graphics3D::resetLights>>(); }
void m3g_Graphics3D_clear() { glue::staticNative<onContext<&Graphics3D::clear>, H<Background>>(); }
int32_t m3g_Graphics3D_setViewport() {
  return glue::staticNative<onContext<&Graphics3D::setViewport>, Int, Int, Int, Int>();
}
int32_t m3g_Graphics3D_getViewportX() { return glue::staticNative<onContext<&Graphics3D::getViewportX>>(); }
int32_t m3g_Graphics3D_getViewportY() { return glue::staticNative<onContext<&Graphics3D::getViewportY>>(); }
int32_t m3g_Graphics3D_getViewportWidth() { return glue::staticNative<onContext<&Graphics3D::getViewportWidth>>(); }
int32_t m3g_Graphics3D_getViewportHeight() { return glue::staticNative<onContext<&Graphics3D::getViewportHeight>>(); }
float m3g_Graphics3D_getDepthRangeNear() { return glue::staticNative<onContext<&Graphics3D::getDepthRangeNear>>(); }
float m3g_Graphics3D_getDepthRangeFar() { return glue::staticNative<onContext<&Graphics3D::getDepthRangeFar>>(); }
int32_t m3g_Graphics3D_getHints() { return glue::staticNative<onContext<&Graphics3D::getHints>>(); }
int32_t m3g_Graphics3D_isDepthBufferEnabled() {
  return glue::staticNative<onContext<&Graphics3D::isDepthBufferEnabled>>();
}
void m3g_Graphics3D_setDepthRange() { glue::staticNative<onContext<&Graphics3D::setDepthRange>, Float, Float>(); }
int32_t m3g_Graphics3D_getLightsChanged() { return glue::staticNative<&lightsChanged>(); }
void m3g_Graphics3D_renderWorld() { glue::staticNative<onContext<&Graphics3D::renderWorld>, glue::Handle<World>>(); }
void m3g_Graphics3D_renderNode() {
  glue::staticNative<onContext<&Graphics3D::renderNode>, glue::Handle<Node>, H<const Transform>>();
}
void m3g_Graphics3D_renderImmediate() {
  glue::staticNative<onContext<&Graphics3D::renderImmediate>, H<VertexBuffer>, H<TriangleStripArray>, H<Appearance>,
                     H<const Transform>, Int>();
}

}  // extern "C"
