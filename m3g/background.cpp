// Background: colour, image, modes, crop and their animation, and the natives of Java Background.
#include "m3g/background.h"

#include "m3g/animation_track.h"
#include "m3g/gl_binding.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/values.h"

namespace vorn::m3g {

Background::Background(const Background& source)
    : Object3D(source),
      backgroundFlags(source.backgroundFlags),
      cropX(source.cropX),
      cropY(source.cropY),
      cropWidth(source.cropWidth),
      cropHeight(source.cropHeight),
      animCropX(static_cast<float>(source.cropX)),
      animCropY(static_cast<float>(source.cropY)),
      animCropWidth(static_cast<float>(source.cropWidth)),
      animCropHeight(static_cast<float>(source.cropHeight)),
      image(source.image) {
  for (int i = 0; i < 4; ++i) backgroundColor[i] = source.backgroundColor[i];
}

void Background::setColor(int32_t argb) { m3g_unpackColor(static_cast<uint32_t>(argb), true, backgroundColor); }

int32_t Background::getColor() const { return static_cast<int32_t>(m3g_packColor(backgroundColor, 4)); }

void Background::setImage(Image2D* img) {
  if (img != nullptr) {
    const int32_t f = img->getFormat();
    if (f != ImageFormat::RGB && f != ImageFormat::RGBA) return m3g_setPendingException(JavaException::IllegalArgument);
    cropX = 0;
    cropY = 0;
    cropWidth = img->getWidth();
    cropHeight = img->getHeight();
  }
  image = img;
}

void Background::setImageMode(int32_t modeX, int32_t modeY) {
  auto valid = [](int32_t m) { return m == BORDER || m == REPEAT; };
  if (!valid(modeX) || !valid(modeY)) return m3g_setPendingException(JavaException::IllegalArgument);
  setFlag(kBorderX, modeX == BORDER);
  setFlag(kBorderY, modeY == BORDER);
}

void Background::setCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return m3g_setPendingException(JavaException::IllegalArgument);
  cropX = x;
  cropY = y;
  cropWidth = width;
  cropHeight = height;
  backgroundFlags = static_cast<uint8_t>(backgroundFlags & ~(kAnimatedPosition | kAnimatedSize));
}

int32_t Background::getCropX() const {
  return (backgroundFlags & kAnimatedPosition) != 0 ? m3g_roundToInt(animCropX) : cropX;
}
int32_t Background::getCropY() const {
  return (backgroundFlags & kAnimatedPosition) != 0 ? m3g_roundToInt(animCropY) : cropY;
}
int32_t Background::getCropWidth() const {
  return (backgroundFlags & kAnimatedSize) != 0 ? m3g_roundToInt(animCropWidth) : cropWidth;
}
int32_t Background::getCropHeight() const {
  return (backgroundFlags & kAnimatedSize) != 0 ? m3g_roundToInt(animCropHeight) : cropHeight;
}

int32_t Background::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == ALPHA || p == COLOR || p == CROP;
}

void Background::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  switch (property) {
    case ALPHA:
      backgroundColor[3] = m3g_clampedFixed(values[0], 1.0f);
      break;
    case COLOR:
      for (int i = 0; i < 3; ++i) backgroundColor[i] = m3g_clampedFixed(values[i], 1.0f);
      break;
    case CROP:
      animCropX = values[0];
      animCropY = values[1];
      backgroundFlags |= kAnimatedPosition;
      if (count > 2) {
        // A size that is not positive (NaN included) is none.
        animCropWidth = values[2] > 0.0f ? values[2] : 0.0f;
        animCropHeight = values[3] > 0.0f ? values[3] : 0.0f;
        backgroundFlags |= kAnimatedSize;
      }
      break;
    default:
      *ok = 0;
  }
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Background>;
using glue::Bool;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_Background_create() { return glue::staticNative<&Background::create>(); }
int32_t m3g_Background_duplicate() { return glue::staticNative<&Background::duplicate, glue::Handle<Background>>(); }
void m3g_Background_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Background>>(); }
void m3g_Background_setColor() { glue::instanceNative<&Background::setColor, Self, Int>(); }
int32_t m3g_Background_getColor() { return glue::instanceNative<&Background::getColor, Self>(); }
void m3g_Background_setImage() { glue::instanceNative<&Background::setImage, Self, glue::HandleWord<Image2D>>(); }
void m3g_Background_setImageMode() { glue::instanceNative<&Background::setImageMode, Self, Int, Int>(); }
int32_t m3g_Background_getImageModeX() { return glue::instanceNative<&Background::getImageModeX, Self>(); }
int32_t m3g_Background_getImageModeY() { return glue::instanceNative<&Background::getImageModeY, Self>(); }
void m3g_Background_setCrop() { glue::instanceNative<&Background::setCrop, Self, Int, Int, Int, Int>(); }
int32_t m3g_Background_getCropX() { return glue::instanceNative<&Background::getCropX, Self>(); }
int32_t m3g_Background_getCropY() { return glue::instanceNative<&Background::getCropY, Self>(); }
int32_t m3g_Background_getCropWidth() { return glue::instanceNative<&Background::getCropWidth, Self>(); }
int32_t m3g_Background_getCropHeight() { return glue::instanceNative<&Background::getCropHeight, Self>(); }
void m3g_Background_setColorClearEnable() { glue::instanceNative<&Background::setColorClearEnable, Self, Bool>(); }
int32_t m3g_Background_isColorClearEnabled() {
  return glue::instanceNative<&Background::isColorClearEnabled, Self>();
}
void m3g_Background_setDepthClearEnable() { glue::instanceNative<&Background::setDepthClearEnable, Self, Bool>(); }
int32_t m3g_Background_isDepthClearEnabled() {
  return glue::instanceNative<&Background::isDepthClearEnabled, Self>();
}

}  // extern "C"
