// Texture2D: an Image2D bound to a texture unit of an Appearance, with its filtering, wrapping,
// blending function, blend colour and a texture transform (it is a Transformable).
//
// The render pipeline gives it a GL texture name at its first use and uploads the image when
// needsUpload is set; the name belongs to the Texture2D and goes back to GL when it is deleted.
// The image is not owned (the Java Texture2D's field keeps its peer alive).
#pragma once

#include <cstdint>

#include "m3g/transformable.h"

namespace vorn::m3g {

class Image2D;

class Texture2D : public Transformable {
 public:
  enum Constant : int32_t {
    FILTER_BASE_LEVEL = 208,
    FILTER_LINEAR = 209,
    FILTER_NEAREST = 210,
    FUNC_ADD = 224,
    FUNC_BLEND = 225,
    FUNC_DECAL = 226,
    FUNC_MODULATE = 227,
    FUNC_REPLACE = 228,
    WRAP_CLAMP = 240,
    WRAP_REPEAT = 241,
  };

  // Every field at its default (also when made without an image, until initialize).
  Texture2D() = default;
  // Duplication: the Transformable part, image, filters, wrapping, blending and blend colour; no
  // GL texture yet, and an upload pending.
  Texture2D(const Texture2D& source);
  ~Texture2D() override;  // gives the GL texture name back

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;

  static Texture2D* create(Image2D* image);
  static Texture2D* duplicate(const Texture2D* source) { return m3g_new<Texture2D>(*source); }
  // 1 when both sides are powers of two from 1 to the largest texture dimension (512).
  static bool isValidImageSize(const Image2D* image);

  // Resets every field to its default and takes the image.
  void initialize(Image2D* image);
  void setImage(Image2D* image);
  void setFiltering(int32_t level, int32_t image);
  void setWrapping(int32_t s, int32_t t);
  void setBlending(int32_t function) { blending = static_cast<uint8_t>(function); }
  void setBlendColor(int32_t argb);
  int32_t getBlendColor() const;
  int32_t getLevelFilter() const { return levelFilter; }
  int32_t getImageFilter() const { return imageFilter; }
  int32_t getWrappingS() const { return wrapS; }
  int32_t getWrappingT() const { return wrapT; }
  int32_t getBlending() const { return blending; }

  int32_t blendColor[4] = {0, 0, 0, 0};
  uint32_t glTextureName = 0;
  Image2D* image = nullptr;
  uint8_t levelFilter = FILTER_BASE_LEVEL;
  uint8_t imageFilter = FILTER_NEAREST;
  uint8_t wrapS = WRAP_REPEAT;
  uint8_t wrapT = WRAP_REPEAT;
  uint8_t blending = FUNC_MODULATE;
  uint8_t needsUpload = 1;
  // The GL context the name belongs to (0 RGB, 1 RGBA) and the image generation uploaded last.
  uint8_t glTextureContext = 0;
  uint32_t glTextureGeneration = 0;
  uint32_t uploadedGeneration = 0;
};

}  // namespace vorn::m3g
