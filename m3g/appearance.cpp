// Appearance: its components, layer, sort key and animation, and the natives of Java Appearance.
#include "m3g/appearance.h"

#include <algorithm>

#include "m3g/glue.h"
#include "m3g/scene.h"
#include "m3g/texture2d.h"

namespace vorn::m3g {

void Appearance::setCompositingMode(CompositingMode* c) {
  if (c == compositingMode) return;
  compositingMode = c;
  m3g_markSceneChanged();
}

void Appearance::setFog(Fog* f) {
  fog = f;
  appearanceFlags = f != nullptr ? appearanceFlags | kFogBit : appearanceFlags & ~kFogBit;
}

void Appearance::setTexture(int32_t unit, Texture2D* texture) {
  if (unit < 0 || unit > 1) return m3g_setPendingException(JavaException::IndexOutOfBounds);
  if (textures[unit] == texture) return;
  textures[unit] = texture;
  const int32_t bit = kTexture0Bit << unit;
  appearanceFlags = texture != nullptr ? appearanceFlags | bit : appearanceFlags & ~bit;
  m3g_markSceneChanged();
}

void Appearance::setLayer(int32_t layer) {
  if (layer < -63 || layer > 63) return m3g_setPendingException(JavaException::IndexOutOfBounds);
  appearanceFlags = (appearanceFlags & 0xFF00) | (layer & 0xFF);
  // The layer orders the render queues: they are collected again.
  m3g_markSceneChanged();
}

uint32_t Appearance::getSortKey() const {
  // The texture term depends on addresses: only bit 0 and bits 29-31 of their 32-bit sum count.
  uint32_t sum = 0;
  for (const Texture2D* t : textures) {
    if (t != nullptr) sum += wordFromPointer(t);
  }
  uint32_t key = (sum & 0xE0000001u) | static_cast<uint32_t>(appearanceFlags) << 25;
  if (compositingMode != nullptr && compositingMode->blendingCode() != 0) key |= 1;
  return key;
}

int32_t Appearance::applyAnimation(int32_t worldTime, uint8_t* ok) {
  int32_t validity = kValidForever;
  Object3D* parts[] = {compositingMode, fog, material, textures[1], textures[0]};
  for (Object3D* part : parts) {
    if (part == nullptr) continue;
    const int32_t w = part->applyAnimation(worldTime, ok);
    if (*ok == 0) return kValidForever;
    validity = std::min(validity, w);
  }
  return validity;
}

}  // namespace vorn::m3g

// ---- Natives of Appearance --------------------------------------------------------------------------

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Appearance>;
}  // namespace

extern "C" {

int32_t m3g_Appearance_create() { return glue::staticNative<&Appearance::create>(); }
int32_t m3g_Appearance_duplicate() { return glue::staticNative<&Appearance::duplicate, glue::Handle<Appearance>>(); }
void m3g_Appearance_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Appearance>>(); }
void m3g_Appearance_setCompositingMode() {
  glue::instanceNative<&Appearance::setCompositingMode, Self, glue::HandleWord<CompositingMode>>();
}
void m3g_Appearance_setFog() { glue::instanceNative<&Appearance::setFog, Self, glue::HandleWord<Fog>>(); }
void m3g_Appearance_setPolygonMode() {
  glue::instanceNative<&Appearance::setPolygonMode, Self, glue::HandleWord<PolygonMode>>();
}
void m3g_Appearance_setMaterial() { glue::instanceNative<&Appearance::setMaterial, Self, glue::HandleWord<Material>>(); }
void m3g_Appearance_setTexture() {
  glue::instanceNative<&Appearance::setTexture, Self, glue::Int, glue::HandleWord<Texture2D>>();
}
void m3g_Appearance_setLayer() { glue::instanceNative<&Appearance::setLayer, Self, glue::Int>(); }
int32_t m3g_Appearance_getLayer() { return glue::instanceNative<&Appearance::getLayer, Self>(); }

}  // extern "C"
