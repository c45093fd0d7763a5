// Light: its parameters, their animation, its finalization beside the light table, and the
// natives of Java Light.
#include "m3g/light.h"

#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/scene.h"
#include "m3g/values.h"

namespace vorn::m3g {

namespace {
void lightsChanged() { globals().lightsChanged = 1; }
}  // namespace

Light::Light(const Light& source)
    : Node(source),
      constantAttenuation(source.constantAttenuation),
      linearAttenuation(source.linearAttenuation),
      quadraticAttenuation(source.quadraticAttenuation),
      intensity(source.intensity),
      spotAngle(source.spotAngle),
      spotExponent(source.spotExponent),
      mode(source.mode) {
  for (int i = 0; i < 4; ++i) color[i] = source.color[i];
}

Light::~Light() { lightsChanged(); }

void Light::finalize(Light* light) {
  if (light == nullptr) return;
  const RenderContext* context = m3g_currentContext();
  if (context != nullptr && context->holdsLight(light)) {
    light->finalizePending = 1;
    return;
  }
  destroy(light);
}

int32_t Light::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == COLOR || p == INTENSITY || p == SPOT_ANGLE || p == SPOT_EXPONENT || Node::acceptsTrack(track);
}

void Light::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  *ok = 1;
  switch (property) {
    case COLOR:
      for (int32_t i = 0; i < count && i < 3; ++i) color[i] = m3g_floatToInt(m3g_clampf(values[i], 0.0f, 1.0f) * 65536.0f);
      break;
    case INTENSITY:
      intensity = values[0];
      break;
    case SPOT_ANGLE:
      spotAngle = m3g_floatToInt(m3g_clampf(values[0], 0.0f, 90.0f) * 65536.0f);
      break;
    case SPOT_EXPONENT:
      spotExponent = m3g_floatToInt(m3g_clampf(values[0], 0.0f, 128.0f) * 65536.0f);
      break;
    default:
      return Node::updateProperty(property, values, count, ok);
  }
  lightsChanged();
}

void Light::setMode(int32_t value) {
  if (value < AMBIENT || value > SPOT) return m3g_setPendingException(JavaException::IllegalArgument);
  mode = static_cast<uint8_t>(value);
  lightsChanged();
}

void Light::setColor(int32_t rgb) {
  // An 8-bit channel c becomes c x 257, so 255 is 0xFFFF.
  color[0] = (rgb >> 16 & 0xFF) * 257;
  color[1] = (rgb >> 8 & 0xFF) * 257;
  color[2] = (rgb & 0xFF) * 257;
  color[3] = 0;
  lightsChanged();
}

int32_t Light::getColor() const { return static_cast<int32_t>(m3g_packColor(color, 4)); }

void Light::setIntensity(float value) {
  intensity = value;
  lightsChanged();
}

void Light::setAttenuation(float constant, float linear, float quadratic) {
  if (!(constant >= 0.0f && linear >= 0.0f && quadratic >= 0.0f) ||
      (constant == 0.0f && linear == 0.0f && quadratic == 0.0f))
    return m3g_setPendingException(JavaException::IllegalArgument);
  constantAttenuation = m3g_floatToFixed(constant);
  linearAttenuation = m3g_floatToFixed(linear);
  quadraticAttenuation = m3g_floatToFixed(quadratic);
  lightsChanged();
}

float Light::getConstantAttenuation() const { return m3g_fixedToFloat(constantAttenuation); }
float Light::getLinearAttenuation() const { return m3g_fixedToFloat(linearAttenuation); }
float Light::getQuadraticAttenuation() const { return m3g_fixedToFloat(quadraticAttenuation); }

void Light::setSpotAngle(float angle) {
  if (!(angle >= 0.0f && angle <= 90.0f)) return m3g_setPendingException(JavaException::IllegalArgument);
  spotAngle = m3g_floatToFixed(angle);
  lightsChanged();
}

float Light::getSpotAngle() const { return m3g_fixedToFloat(spotAngle); }

void Light::setSpotExponent(float exponent) {
  if (!(exponent >= 0.0f && exponent <= 128.0f)) return m3g_setPendingException(JavaException::IllegalArgument);
  spotExponent = m3g_floatToFixed(exponent);
  lightsChanged();
}

float Light::getSpotExponent() const { return m3g_fixedToFloat(spotExponent); }

}  // namespace vorn::m3g

// ---- Natives of Light -------------------------------------------------------------------------------

namespace {
using vorn::m3g::Light;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Light>;
using glue::Float;
}  // namespace

extern "C" {

int32_t m3g_Light_create() { return glue::staticNative<&Light::create>(); }
int32_t m3g_Light_duplicate() { return glue::staticNative<&Light::duplicate, glue::Handle<Light>>(); }
void m3g_Light_finalize() { glue::instanceNative<&Light::finalize, glue::Finalizing<Light>>(); }
void m3g_Light_setMode() { glue::instanceNative<&Light::setMode, Self, glue::Int>(); }
int32_t m3g_Light_getMode() { return glue::instanceNative<&Light::getMode, Self>(); }
void m3g_Light_setColor() { glue::instanceNative<&Light::setColor, Self, glue::Int>(); }
int32_t m3g_Light_getColor() { return glue::instanceNative<&Light::getColor, Self>(); }
void m3g_Light_setIntensity() { glue::instanceNative<&Light::setIntensity, Self, Float>(); }
float m3g_Light_getIntensity() { return glue::instanceNative<&Light::getIntensity, Self>(); }
void m3g_Light_setAttenuation() { glue::instanceNative<&Light::setAttenuation, Self, Float, Float, Float>(); }
float m3g_Light_getConstantAttenuation() { return glue::instanceNative<&Light::getConstantAttenuation, Self>(); }
float m3g_Light_getLinearAttenuation() { return glue::instanceNative<&Light::getLinearAttenuation, Self>(); }
float m3g_Light_getQuadraticAttenuation() { return glue::instanceNative<&Light::getQuadraticAttenuation, Self>(); }
void m3g_Light_setSpotAngle() { glue::instanceNative<&Light::setSpotAngle, Self, Float>(); }
float m3g_Light_getSpotAngle() { return glue::instanceNative<&Light::getSpotAngle, Self>(); }
void m3g_Light_setSpotExponent() { glue::instanceNative<&Light::setSpotExponent, Self, Float>(); }
float m3g_Light_getSpotExponent() { return glue::instanceNative<&Light::getSpotExponent, Self>(); }

}  // extern "C"
