// Appearance and its components: the rendering attributes of a submesh or sprite. CompositingMode
// (blending, alpha test, depth and colour writes, depth offset), PolygonMode (culling, winding,
// shading, lighting switches), Material (colours, shininess, vertex colour tracking), Fog, up to
// two Texture2Ds and a layer.
//
// The records are small and fixed; the render pipeline compares component pointers and the sort
// key instead of field values. An Appearance does not own its components: the Java Appearance's
// fields keep their peers alive, and a duplicate shares them.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"

namespace vorn::m3g {

class Texture2D;

class CompositingMode : public Object3D {
 public:
  // The Java blending constants and their codes in bits 0-2.
  enum Blending : int32_t { ALPHA = 64, ALPHA_ADD = 65, MODULATE = 66, MODULATE_X2 = 67, REPLACE = 68 };
  static constexpr int32_t kAlphaTestBit = 8;
  static constexpr int32_t kAlphaWriteOff = 16;
  static constexpr int32_t kColorWriteOff = 32;
  static constexpr int32_t kDepthWriteOff = 64;
  static constexpr int32_t kDepthTestOff = 128;
  static constexpr int32_t kDepthOffsetBit = 0x100;

  CompositingMode() = default;
  CompositingMode(const CompositingMode& source) = default;

  static CompositingMode* create() { return m3g_new<CompositingMode>(); }
  static CompositingMode* duplicate(const CompositingMode* source) { return m3g_new<CompositingMode>(*source); }

  void setBlending(int32_t mode);
  int32_t getBlending() const;
  int32_t blendingCode() const { return compositingFlags & 7; }
  void setAlphaThreshold(float threshold);
  float getAlphaThreshold() const;
  void setDepthOffset(float factor, float units);
  float getDepthOffsetFactor() const { return depthOffsetFactor; }
  float getDepthOffsetUnits() const { return depthOffsetUnits; }
  void setAlphaWriteEnable(bool enable) { setDisabled(kAlphaWriteOff, !enable); }
  void setColorWriteEnable(bool enable) { setDisabled(kColorWriteOff, !enable); }
  void setDepthWriteEnable(bool enable) { setDisabled(kDepthWriteOff, !enable); }
  void setDepthTestEnable(bool enable) { setDisabled(kDepthTestOff, !enable); }
  bool isAlphaWriteEnabled() const { return (compositingFlags & kAlphaWriteOff) == 0; }
  bool isColorWriteEnabled() const { return (compositingFlags & kColorWriteOff) == 0; }
  bool isDepthWriteEnabled() const { return (compositingFlags & kDepthWriteOff) == 0; }
  bool isDepthTestEnabled() const { return (compositingFlags & kDepthTestOff) == 0; }

  int32_t alphaThreshold = 0;  // 16.16
  float depthOffsetFactor = 0.0f;
  float depthOffsetUnits = 0.0f;
  int32_t compositingFlags = 0;

 private:
  void setDisabled(int32_t bit, bool disabled) { compositingFlags = disabled ? compositingFlags | bit : compositingFlags & ~bit; }
};

class PolygonMode : public Object3D {
 public:
  enum Constant : int32_t {
    CULL_BACK = 160,
    CULL_FRONT = 161,
    CULL_NONE = 162,
    SHADE_FLAT = 164,
    SHADE_SMOOTH = 165,
    WINDING_CCW = 168,
    WINDING_CW = 169,
  };
  static constexpr uint8_t kFlatBit = 4;
  static constexpr uint8_t kClockwiseBit = 8;
  static constexpr uint8_t kLocalCameraBit = 16;
  static constexpr uint8_t kPerspectiveBit = 32;
  static constexpr uint8_t kTwoSidedBit = 64;

  PolygonMode() = default;
  PolygonMode(const PolygonMode& source) = default;

  // A copy of source, or the defaults for null.
  static PolygonMode* create(const PolygonMode* source);

  void setCulling(int32_t mode) { polygonFlags = static_cast<uint8_t>((polygonFlags & ~3) | ((mode + 96) & 0xFF & 3)); }
  int32_t getCulling() const { return CULL_BACK + (polygonFlags & 3); }
  void setShading(int32_t mode) { setBit(kFlatBit, mode == SHADE_FLAT); }
  int32_t getShading() const { return (polygonFlags & kFlatBit) != 0 ? SHADE_FLAT : SHADE_SMOOTH; }
  void setWinding(int32_t mode) { setBit(kClockwiseBit, mode == WINDING_CW); }
  int32_t getWinding() const { return (polygonFlags & kClockwiseBit) != 0 ? WINDING_CW : WINDING_CCW; }
  void setLocalCameraLightingEnable(bool e) { setBit(kLocalCameraBit, e); }
  void setPerspectiveCorrectionEnable(bool e) { setBit(kPerspectiveBit, e); }
  void setTwoSidedLightingEnable(bool e) { setBit(kTwoSidedBit, e); }
  bool isLocalCameraLightingEnabled() const { return (polygonFlags & kLocalCameraBit) != 0; }
  bool isPerspectiveCorrectionEnabled() const { return (polygonFlags & kPerspectiveBit) != 0; }
  bool isTwoSidedLightingEnabled() const { return (polygonFlags & kTwoSidedBit) != 0; }

  uint8_t polygonFlags = 0;

 private:
  void setBit(uint8_t bit, bool on) { polygonFlags = static_cast<uint8_t>(on ? polygonFlags | bit : polygonFlags & ~bit); }
};

class Material : public Object3D {
 public:
  enum Target : int32_t { AMBIENT = 0x400, DIFFUSE = 0x800, EMISSIVE = 0x1000, SPECULAR = 0x2000 };

  Material() = default;
  Material(const Material& source) = default;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;

  // A copy of source, or the defaults for null.
  static Material* create(const Material* source);

  void setColor(int32_t targets, int32_t argb);
  // IllegalArgumentException (0) for anything but one of the four targets.
  int32_t getColor(int32_t target) const;
  void setShininess(float shininess);
  float getShininess() const;
  void setVertexColorTrackingEnable(bool enable) { vertexColorTracking = enable ? 1 : 0; }
  bool isVertexColorTrackingEnabled() const { return vertexColorTracking != 0; }

  int32_t ambientColor[4] = {13107, 13107, 13107, 0};
  int32_t diffuseColor[4] = {52428, 52428, 52428, 0x10000};
  int32_t emissiveColor[4] = {0, 0, 0, 0};
  int32_t specularColor[4] = {0, 0, 0, 0};
  int32_t shininess = 0;  // 16.16
  uint8_t vertexColorTracking = 0;
};

class Fog : public Object3D {
 public:
  enum Mode : int32_t { EXPONENTIAL = 80, LINEAR = 81 };

  Fog() = default;
  Fog(const Fog& source) = default;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;

  static Fog* create() { return m3g_new<Fog>(); }
  static Fog* duplicate(const Fog* source) { return m3g_new<Fog>(*source); }

  void setMode(int32_t m) { mode = m; }
  int32_t getMode() const { return mode; }
  void setDensity(float d) { density = d; }
  float getDensity() const { return density; }
  void setLinear(float nearD, float farD) {
    nearDistance = nearD;
    farDistance = farD;
  }
  float getNearDistance() const { return nearDistance; }
  float getFarDistance() const { return farDistance; }
  void setColor(int32_t rgb);
  int32_t getColor() const;

  int32_t fogColor[4] = {0, 0, 0, 0};
  float density = 1.0f;
  float nearDistance = 0.0f;
  float farDistance = 1.0f;
  int32_t mode = LINEAR;
};

class Appearance : public Object3D {
 public:
  static constexpr int32_t kTexture0Bit = 0x100;
  static constexpr int32_t kFogBit = 0x400;

  Appearance() = default;
  Appearance(const Appearance& source) = default;

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;

  static Appearance* create() { return m3g_new<Appearance>(); }
  static Appearance* duplicate(const Appearance* source) { return m3g_new<Appearance>(*source); }

  // A new CompositingMode can move the appearance between the opaque and the blended passes, and a
  // new texture changes the sort key: both mark every World's queue stale.
  void setCompositingMode(CompositingMode* c);
  void setPolygonMode(PolygonMode* p) { polygonMode = p; }
  void setMaterial(Material* m) { material = m; }
  void setFog(Fog* f);
  // IndexOutOfBoundsException for a unit outside 0..1.
  void setTexture(int32_t unit, Texture2D* texture);
  // IndexOutOfBoundsException (nothing changes) outside -63..63; marks every World's queue stale.
  void setLayer(int32_t layer);
  int32_t getLayer() const { return static_cast<int8_t>(appearanceFlags & 0xFF); }
  // The render queue's sort key: texture addresses, layer and whether the blending is not REPLACE.
  uint32_t getSortKey() const;

  CompositingMode* compositingMode = nullptr;
  Fog* fog = nullptr;
  PolygonMode* polygonMode = nullptr;
  Material* material = nullptr;
  Texture2D* textures[2] = {nullptr, nullptr};
  int32_t appearanceFlags = 0;
};

}  // namespace vorn::m3g
