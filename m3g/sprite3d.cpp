// Sprite3D: image, appearance and crop, their animation, and the natives of Java Sprite3D.
#include "m3g/sprite3d.h"

#include <algorithm>
#include <cstdlib>

#include "m3g/animation_track.h"
#include "m3g/appearance.h"
#include "m3g/gl_binding.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/scene.h"
#include "m3g/values.h"

namespace vorn::m3g {

Sprite3D::Sprite3D(bool isScaled, Image2D* img, Appearance* app)
    : image(img), appearance(app), scaled(isScaled ? 1 : 0) {
  setDefaultCrop();
}

Sprite3D::Sprite3D(const Sprite3D& source)
    : Node(source), image(source.image), appearance(source.appearance), scaled(source.scaled) {
  setDefaultCrop();
}

Sprite3D* Sprite3D::create(bool isScaled, Image2D* img, Appearance* app) {
  if (img == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  return m3g_new<Sprite3D>(isScaled, img, app);
}

void Sprite3D::finalize(Sprite3D* sprite) {
  destroy(sprite);
  m3g_setFinalized();
}

void Sprite3D::setDefaultCrop() {
  const int32_t max = m3g_getMaxSpriteCropDimension();
  cropX = 0;
  cropY = 0;
  cropWidth = std::min<int32_t>(image->getWidth(), max);
  cropHeight = std::min<int32_t>(image->getHeight(), max);
}

void Sprite3D::initialze(bool isScaled, Image2D* img, Appearance* app) {
  if (img == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  scaled = isScaled ? 1 : 0;
  appearance = app;
  image = img;
  setDefaultCrop();
  textureName = 0;
  textureStale = 1;
}

void Sprite3D::setImage(Image2D* img) {
  if (img == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  image = img;
  setDefaultCrop();
  textureStale = 1;
}

void Sprite3D::setAppearance(Appearance* app) {
  appearance = app;
  m3g_markSceneChanged();
}

void Sprite3D::setCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The magnitudes in 64 bits: the magnitude of INT_MIN has no int.
  const int64_t max = m3g_getMaxSpriteCropDimension();
  if (std::llabs(width) > max || std::llabs(height) > max)
    return m3g_setPendingException(JavaException::IllegalArgument);
  const bool wasEmpty = cropWidth == 0 && cropHeight == 0;
  const bool wasShown = cropWidth != 0 && cropHeight != 0;
  if ((wasEmpty && width != 0 && height != 0) || (wasShown && (width == 0 || height == 0))) m3g_markSceneChanged();
  cropX = x;
  cropY = y;
  cropWidth = width;
  cropHeight = height;
}

PixelRect Sprite3D::visibleRect() const {
  const int64_t x0 = std::max<int64_t>(cropX, 0);
  const int64_t y0 = std::max<int64_t>(cropY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{cropX} + std::llabs(cropWidth), image->getWidth());
  const int64_t y1 = std::min<int64_t>(int64_t{cropY} + std::llabs(cropHeight), image->getHeight());
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

int32_t Sprite3D::applyAnimation(int32_t worldTime, uint8_t* ok) {
  const int32_t validity = Object3D::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  if (appearance == nullptr || m3g_getPendingException() != nullptr) return validity;
  const int32_t w = appearance->applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  return std::min(validity, w);
}

int32_t Sprite3D::acceptsTrack(const AnimationTrack& track) const {
  return track.getTargetProperty() == CROP || Node::acceptsTrack(track);
}

void Sprite3D::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  if (property != CROP) return Node::updateProperty(property, values, count, ok);
  *ok = 1;
  // An animated crop marks no scene change.
  cropX = m3g_roundToInt(values[0]);
  cropY = m3g_roundToInt(values[1]);
  if (count >= 4) {
    const int32_t max = m3g_getMaxSpriteCropDimension();
    cropWidth = std::clamp(m3g_roundToInt(values[2]), -max, max);
    cropHeight = std::clamp(m3g_roundToInt(values[3]), -max, max);
  }
}

}  // namespace vorn::m3g

// ---- Natives of Sprite3D ----------------------------------------------------------------------------

namespace {
using vorn::m3g::Appearance;
using vorn::m3g::Image2D;
using vorn::m3g::Sprite3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Sprite3D>;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_Sprite3D_create() {
  return glue::staticNative<&Sprite3D::create, glue::Bool, glue::Object<Image2D>, glue::Object<Appearance>>();
}
int32_t m3g_Sprite3D_duplicate() { return glue::staticNative<&Sprite3D::duplicate, glue::Handle<Sprite3D>>(); }
void m3g_Sprite3D_finalize() { glue::instanceNative<&Sprite3D::finalize, glue::Finalizing<Sprite3D>>(); }
void m3g_Sprite3D_initialze() {
  glue::instanceNative<&Sprite3D::initialze, Self, glue::Bool, glue::Object<Image2D>, glue::Object<Appearance>>();
}
void m3g_Sprite3D_setImage() { glue::instanceNative<&Sprite3D::setImage, Self, glue::HandleWord<Image2D>>(); }
void m3g_Sprite3D_setAppearance() {
  glue::instanceNative<&Sprite3D::setAppearance, Self, glue::HandleWord<Appearance>>();
}
void m3g_Sprite3D_setCrop() { glue::instanceNative<&Sprite3D::setCrop, Self, Int, Int, Int, Int>(); }
int32_t m3g_Sprite3D_getCropX() { return glue::instanceNative<&Sprite3D::getCropX, Self>(); }
int32_t m3g_Sprite3D_getCropY() { return glue::instanceNative<&Sprite3D::getCropY, Self>(); }
int32_t m3g_Sprite3D_getCropWidth() { return glue::instanceNative<&Sprite3D::getCropWidth, Self>(); }
int32_t m3g_Sprite3D_getCropHeight() { return glue::instanceNative<&Sprite3D::getCropHeight, Self>(); }
int32_t m3g_Sprite3D_isScaled() { return glue::instanceNative<&Sprite3D::isScaled, Self>(); }

}  // extern "C"
