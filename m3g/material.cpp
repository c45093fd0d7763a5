// Material: colours, shininess, tracking and their animation, and the natives of Java Material.
#include "m3g/animation_track.h"
#include "m3g/appearance.h"
#include "m3g/glue.h"
#include "m3g/values.h"

namespace vorn::m3g {


Material* Material::create(const Material* source) {
  return source != nullptr ? m3g_new<Material>(*source) : m3g_new<Material>();
}

void Material::setColor(int32_t targets, int32_t argb) {
  const auto c = static_cast<uint32_t>(argb);
  if (targets & AMBIENT) m3g_unpackColor(c, false, ambientColor);
  if (targets & DIFFUSE) m3g_unpackColor(c, true, diffuseColor);
  if (targets & EMISSIVE) m3g_unpackColor(c, false, emissiveColor);
  if (targets & SPECULAR) m3g_unpackColor(c, false, specularColor);
}

int32_t Material::getColor(int32_t target) const {
  switch (target) {
    case AMBIENT:
      return static_cast<int32_t>(m3g_packColor(ambientColor, 3) & 0xFFFFFF);
    case DIFFUSE:
      return static_cast<int32_t>(m3g_packColor(diffuseColor, 4));
    case EMISSIVE:
      return static_cast<int32_t>(m3g_packColor(emissiveColor, 3) & 0xFFFFFF);
    case SPECULAR:
      return static_cast<int32_t>(m3g_packColor(specularColor, 3) & 0xFFFFFF);
    default:
      m3g_setPendingException(JavaException::IllegalArgument);
      return 0;
  }
}

void Material::setShininess(float s) { shininess = m3g_floatToInt(s * 65536.0f); }

float Material::getShininess() const { return static_cast<float>(shininess) * 1.52587890625e-05f; }

int32_t Material::acceptsTrack(const AnimationTrack& track) const {
  switch (track.getTargetProperty()) {
    case ALPHA:
    case AMBIENT_COLOR:
    case DIFFUSE_COLOR:
    case EMISSIVE_COLOR:
    case SHININESS:
    case SPECULAR_COLOR:
      return 1;
    default:
      return 0;
  }
}

void Material::updateProperty(int32_t property, const float* values, int32_t, uint8_t* ok) {
  int32_t* rgb = nullptr;
  switch (property) {
    case ALPHA:
      diffuseColor[3] = m3g_clampedFixed(values[0], 1.0f);
      return;
    case SHININESS:
      shininess = m3g_clampedFixed(values[0], 128.0f);
      return;
    case AMBIENT_COLOR:
      rgb = ambientColor;
      break;
    case DIFFUSE_COLOR:
      rgb = diffuseColor;
      break;
    case EMISSIVE_COLOR:
      rgb = emissiveColor;
      break;
    case SPECULAR_COLOR:
      rgb = specularColor;
      break;
    default:
      *ok = 0;
      return;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = m3g_clampedFixed(values[i], 1.0f);
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Material>;
}  // namespace

extern "C" {

int32_t m3g_Material_create() { return glue::staticNative<&Material::create, glue::HandleWord<Material>>(); }
void m3g_Material_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Material>>(); }
void m3g_Material_setColor() { glue::instanceNative<&Material::setColor, Self, glue::Int, glue::Int>(); }
int32_t m3g_Material_getColor() { return glue::instanceNative<&Material::getColor, Self, glue::Int>(); }
void m3g_Material_setShininess() { glue::instanceNative<&Material::setShininess, Self, glue::Float>(); }
float m3g_Material_getShininess() { return glue::instanceNative<&Material::getShininess, Self>(); }
void m3g_Material_setVertexColorTrackingEnable() {
  glue::instanceNative<&Material::setVertexColorTrackingEnable, Self, glue::Bool>();
}
int32_t m3g_Material_isVertexColorTrackingEnabled() {
  return glue::instanceNative<&Material::isVertexColorTrackingEnabled, Self>();
}

}  // extern "C"
