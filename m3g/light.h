// Light: a Node holding a light source's mode, colour, intensity, attenuation and spot cone. The
// Graphics3D light table and the render pipeline turn it into renderer lights; every change of a
// parameter sets the engine-wide lights-changed flag.
#pragma once

#include <cstdint>

#include "m3g/node.h"

namespace vorn::m3g {

class Light : public Node {
 public:
  // The Java light modes.
  enum Mode : uint8_t { AMBIENT = 128, DIRECTIONAL = 129, OMNI = 130, SPOT = 131 };

  Light() = default;
  // Duplication: every Light field but finalizePending.
  Light(const Light& source);
  ~Light() override;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  int32_t getType() const override { return O3D_LIGHT; }

  static Light* create() { return m3g_new<Light>(); }
  static Light* duplicate(const Light* source) { return m3g_new<Light>(*source); }
  // The peer's finalizer: a light that the Graphics3D light table still holds is left to the table
  // (finalizePending), which deletes it when it drops it; any other light is deleted.
  static void finalize(Light* light);

  // The setters raise IllegalArgumentException (nothing changes) for a value outside their range.
  void setMode(int32_t mode);
  int32_t getMode() const { return mode; }
  // 0xAARRGGBB; the alpha byte is ignored.
  void setColor(int32_t rgb);
  // 0x00RRGGBB.
  int32_t getColor() const;
  void setIntensity(float value);
  float getIntensity() const { return intensity; }
  // Each >= 0 and not all three 0.
  void setAttenuation(float constant, float linear, float quadratic);
  float getConstantAttenuation() const;
  float getLinearAttenuation() const;
  float getQuadraticAttenuation() const;
  // Degrees, 0..90.
  void setSpotAngle(float angle);
  float getSpotAngle() const;
  // 0..128.
  void setSpotExponent(float exponent);
  float getSpotExponent() const;

  int32_t color[4] = {0x10000, 0x10000, 0x10000, 0};  // 16.16 red, green, blue, alpha
  int32_t constantAttenuation = 0x10000;             // 16.16
  int32_t linearAttenuation = 0;
  int32_t quadraticAttenuation = 0;
  float intensity = 1.0f;
  int32_t spotAngle = 0x2D0000;  // 16.16 degrees
  int32_t spotExponent = 0;      // 16.16
  uint8_t mode = DIRECTIONAL;
  // 1 when the peer was finalized while the light table still held the light.
  uint8_t finalizePending = 0;
};

}  // namespace vorn::m3g
