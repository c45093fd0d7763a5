// Background: how a render target is cleared before a World or an immediate-mode frame: a colour,
// an optional RGB or RGBA image with a crop rectangle and image modes, and the colour and depth
// clear enables. A CROP animation overrides the crop (position, and size when the track has four
// components) until setCrop is called. The image is not owned (the Java field keeps its peer).
#pragma once

#include <cstdint>

#include "m3g/object3d.h"

namespace vorn::m3g {

class Image2D;

class Background : public Object3D {
 public:
  enum ImageMode : int32_t { BORDER = 32, REPEAT = 33 };
  static constexpr uint8_t kBorderX = 1;
  static constexpr uint8_t kBorderY = 2;
  static constexpr uint8_t kColorClear = 4;
  static constexpr uint8_t kDepthClear = 8;
  static constexpr uint8_t kAnimatedPosition = 16;
  static constexpr uint8_t kAnimatedSize = 32;

  Background() = default;
  // Duplication: flags, crop, colour and image; the animated crop starts as the integer crop.
  Background(const Background& source);

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;

  static Background* create() { return m3g_new<Background>(); }
  static Background* duplicate(const Background* source) { return m3g_new<Background>(*source); }

  void setColor(int32_t argb);
  int32_t getColor() const;
  // IllegalArgumentException for an image that is not RGB or RGBA; the crop becomes the whole image.
  void setImage(Image2D* image);
  void setImageMode(int32_t modeX, int32_t modeY);
  int32_t getImageModeX() const { return (backgroundFlags & kBorderX) != 0 ? BORDER : REPEAT; }
  int32_t getImageModeY() const { return (backgroundFlags & kBorderY) != 0 ? BORDER : REPEAT; }
  void setCrop(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t getCropX() const;
  int32_t getCropY() const;
  int32_t getCropWidth() const;
  int32_t getCropHeight() const;
  void setColorClearEnable(bool e) { setFlag(kColorClear, e); }
  void setDepthClearEnable(bool e) { setFlag(kDepthClear, e); }
  bool isColorClearEnabled() const { return (backgroundFlags & kColorClear) != 0; }
  bool isDepthClearEnabled() const { return (backgroundFlags & kDepthClear) != 0; }

  int32_t backgroundColor[4] = {0, 0, 0, 0};
  uint8_t backgroundFlags = kBorderX | kBorderY | kColorClear | kDepthClear;
  int32_t cropX = 0;
  int32_t cropY = 0;
  int32_t cropWidth = 0;
  int32_t cropHeight = 0;
  float animCropX = 0.0f;
  float animCropY = 0.0f;
  float animCropWidth = 0.0f;
  float animCropHeight = 0.0f;
  Image2D* image = nullptr;

 private:
  void setFlag(uint8_t bit, bool on) { backgroundFlags = static_cast<uint8_t>(on ? backgroundFlags | bit : backgroundFlags & ~bit); }
};

}  // namespace vorn::m3g
