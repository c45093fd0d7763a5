// Graphics3D: the one rendering context of the VM. It holds the bound render target, the viewport,
// the depth range, the hints, the current camera with its inverse and the light table of node and
// immediate rendering, and runs clear and the three renders.
//
// The record's address is the static Java int Graphics3D.handle while the context exists; it is
// also the key of its render target record.
#pragma once

#include <cstdint>

#include "m3g/render_target.h"
#include "m3g/scene.h"
#include "m3g/transform.h"

namespace vorn {
struct ObjectHeader;
}

namespace vorn::m3g {

class Appearance;
class Background;
class Camera;
class Image2D;
class Light;
class Node;
class TriangleStripArray;
class VertexBuffer;
class World;

inline constexpr int32_t kMaxLights = 8;

class Graphics3D final : public RenderContext {
 public:
  static Graphics3D* create();
  static void destroy(Graphics3D* context);
  // The context of the static handle (null while none exists).
  static Graphics3D* instance();

  int32_t renderMode() const override { return renderMode_; }
  bool holdsLight(const Light* light) const override;

  // ---- Target -------------------------------------------------------------------------------------
  // Binds the Graphics' image (or the screen): 1 bound, 0 with the exception pending.
  int32_t bindTargetGraphics(ObjectHeader* graphics, int32_t flags, int32_t translateX, int32_t translateY,
                             int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight);
  int32_t bindTargetImage2D(Image2D* image, int32_t flags);
  // Binds an RGB565 buffer as a Graphics target (width, height, pixels and stride of d), with the
  // Graphics' translation and clip (absolute); what bindTargetGraphics does once it found the buffer.
  int32_t bindTargetBuffer(TargetDescriptor d, int32_t flags, int32_t translateX, int32_t translateY, int32_t clipX,
                           int32_t clipY, int32_t clipWidth, int32_t clipHeight);
  // Copies the drawn pixels back (when something was drawn) and unbinds.
  void releaseTargetGraphics();
  void releaseTargetImage2D();
  // Loads the target's pixels under the clip into the colour buffer.
  void loadTargetPixels();

  // ---- Viewport, depth range, camera, lights ----------------------------------------------------
  int32_t setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t getViewportX() const;
  int32_t getViewportY() const;
  int32_t getViewportWidth() const { return viewport[2]; }
  int32_t getViewportHeight() const { return viewport[3]; }
  void setDepthRange(float nearValue, float farValue);
  float getDepthRangeNear() const { return static_cast<float>(depthNear) * 1.52587890625e-05f; }
  float getDepthRangeFar() const { return static_cast<float>(depthFar) * 1.52587890625e-05f; }
  int32_t getHints() const { return hints & ~0x100; }  // the Java hints, without the depth-buffer flag
  bool isDepthBufferEnabled() const { return (targetFlags & kDepthBufferFlag) != 0; }
  void setCamera(Camera* camera, const Transform* transform);
  int32_t addLight(Light* light, const Transform* transform);
  void setLight(int32_t index, Light* light, const Transform* transform);
  void resetLights();

  // ---- Drawing ------------------------------------------------------------------------------------
  void clear(Background* background);
  // Clears the viewport with a background (null: black, depth 1.0). Used by World rendering too.
  void clearBackground(Background* background);
  void renderWorld(World* world);
  void renderNode(Node* node, const Transform* transform);
  void renderImmediate(VertexBuffer* vertexBuffer, TriangleStripArray* indexBuffer, Appearance* appearance,
                       const Transform* transform, int32_t scope);

  static void getProperties(PinnedArray<int32_t>* values);
  static void getVersion(PinnedArray<int32_t>* values);

  static constexpr int32_t kDepthBufferFlag = 2;  // targetFlags: a depth buffer was asked for
  static constexpr int32_t kScissorUsedFlag = 4;  // targetFlags: setViewport scissored

  int32_t renderMode_ = 0;
  uint8_t targetBound = 0;
  uint8_t targetIsImage = 0;
  uint8_t targetIsScreen = 0;  // the bound Graphics draws to the screen
  int32_t targetFormat = 0;
  TargetDescriptor target;
  Image2D* targetImage = nullptr;  // the bound Image2D (its pixels), or null
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t depthNear = 0;
  int32_t depthFar = 0x10000;
  Camera* camera = nullptr;
  Transform cameraInverse;
  Light* lights[kMaxLights] = {};
  Transform lightTransforms[kMaxLights];
  int32_t lightCount = 0;
  uint8_t viewportValid = 1;
  int32_t hints = 0;
  int32_t targetFlags = 0;
  int32_t rendered = 0;

 private:
  Graphics3D();
  ~Graphics3D();
  void setRenderMode(int32_t mode);
  int32_t applyViewport(const TargetDescriptor& descriptor, int32_t flags);
  int32_t setViewportRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void setLightAt(int32_t index, Light* light, const Transform* transform);
  void clearLights();
  void drawImmediate(VertexBuffer* vertexBuffer, TriangleStripArray* indexBuffer, Appearance* appearance,
                     const Transform* transform, int32_t scope);
  void finishRender();
  const void* key() const { return this; }
};

// The texture whose state went to GL last within the current render (none: null).
const void*& m3g_textureSent();

}  // namespace vorn::m3g
