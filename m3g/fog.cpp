// Fog: the colour, its animation with density and distances, and the natives of Java Fog.
#include "m3g/animation_track.h"
#include "m3g/appearance.h"
#include "m3g/glue.h"
#include "m3g/values.h"

namespace vorn::m3g {

void Fog::setColor(int32_t rgb) { m3g_unpackColor(static_cast<uint32_t>(rgb), false, fogColor); }

int32_t Fog::getColor() const { return static_cast<int32_t>(m3g_packColor(fogColor, 4)); }

int32_t Fog::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == COLOR || p == DENSITY || p == FAR_DISTANCE || p == NEAR_DISTANCE;
}

void Fog::updateProperty(int32_t property, const float* values, int32_t, uint8_t* ok) {
  switch (property) {
    case COLOR:
      for (int i = 0; i < 3; ++i) fogColor[i] = m3g_clampedFixed(values[i], 1.0f);
      break;
    case DENSITY:
      density = values[0] >= 0.0f ? values[0] : 0.0f;
      break;
    case FAR_DISTANCE:
      farDistance = values[0];
      break;
    case NEAR_DISTANCE:
      nearDistance = values[0];
      break;
    default:
      *ok = 0;
  }
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Fog>;
using glue::Float;
}  // namespace

extern "C" {

int32_t m3g_Fog_create() { return glue::staticNative<&Fog::create>(); }
int32_t m3g_Fog_duplicate() { return glue::staticNative<&Fog::duplicate, glue::Handle<Fog>>(); }
void m3g_Fog_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Fog>>(); }
void m3g_Fog_setMode() { glue::instanceNative<&Fog::setMode, Self, glue::Int>(); }
int32_t m3g_Fog_getMode() { return glue::instanceNative<&Fog::getMode, Self>(); }
void m3g_Fog_setDensity() { glue::instanceNative<&Fog::setDensity, Self, Float>(); }
float m3g_Fog_getDensity() { return glue::instanceNative<&Fog::getDensity, Self>(); }
void m3g_Fog_setLinear() { glue::instanceNative<&Fog::setLinear, Self, Float, Float>(); }
float m3g_Fog_getNearDistance() { return glue::instanceNative<&Fog::getNearDistance, Self>(); }
float m3g_Fog_getFarDistance() { return glue::instanceNative<&Fog::getFarDistance, Self>(); }
// The colour arrives as its low 24 bits.
void m3g_Fog_setColor() {
  glue::instanceNative<[](Fog* f, int32_t rgb) { f->setColor(rgb & 0xFFFFFF); }, Self, glue::Int>();
}
int32_t m3g_Fog_getColor() { return glue::instanceNative<&Fog::getColor, Self>(); }

}  // extern "C"
