// Sprite3D: a Node showing a rectangle of an Image2D facing the viewer. A scaled sprite is a unit
// square in its own coordinates; an unscaled one keeps the crop's pixel size on screen. The crop
// rectangle selects the part of the image shown; a negative width or height mirrors it.
#pragma once

#include <cstdint>

#include "m3g/node.h"

namespace vorn::m3g {

class Appearance;
class Image2D;

// A rectangle of image pixels.
struct PixelRect {
  int32_t x, y, width, height;
  bool empty() const { return width <= 0 || height <= 0; }
};

class Sprite3D : public Node {
 public:
  Sprite3D(bool scaled, Image2D* image, Appearance* appearance);
  // The loader's empty sprite: no image and no appearance, so neither drawn nor picked until
  // initialze gives it its image.
  Sprite3D() : image(nullptr), appearance(nullptr), scaled(1) {}
  // Duplication: the Node part, the image, appearance and scaling; the default crop of the image
  // and no texture.
  Sprite3D(const Sprite3D& source);
  ~Sprite3D() override;  // gives the GL texture name back

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  int32_t getType() const override { return O3D_SPRITE3D; }
  // Viewport picks only: the sprite's screen rectangle, then the image alpha at the pick point.
  int32_t pick(PickRecord* work, const Transform* pickTransform) override;

  // The image is never null (the Java side refuses null), except in the loader's empty sprite.
  static Sprite3D* create(bool scaled, Image2D* image, Appearance* appearance);
  // A copy of the source, or the loader's empty sprite without one.
  static Sprite3D* duplicate(const Sprite3D* source) {
    return source == nullptr ? m3g_new<Sprite3D>() : m3g_new<Sprite3D>(*source);
  }
  static void finalize(Sprite3D* sprite);

  // The loader's second initialisation: image, appearance, scaling and the default crop.
  void initialze(bool scaled, Image2D* image, Appearance* appearance);
  void setImage(Image2D* image);
  void setAppearance(Appearance* appearance);
  // IllegalArgumentException (nothing changes) when |width| or |height| exceeds the largest crop.
  void setCrop(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t getCropX() const { return cropX; }
  int32_t getCropY() const { return cropY; }
  int32_t getCropWidth() const { return cropWidth; }
  int32_t getCropHeight() const { return cropHeight; }
  bool isScaled() const { return scaled != 0; }

  // The visible part of the image: the crop rectangle (its size taken as positive) intersected
  // with the image; computed in 64 bits, as the crop's corner is not limited.
  PixelRect visibleRect() const;

  uint32_t textureName = 0;  // the renderer texture made from the image (0: none yet)
  Image2D* image;
  Appearance* appearance;  // null: neither drawn nor picked
  int32_t cropX = 0;
  int32_t cropY = 0;
  int32_t cropWidth = 0;
  int32_t cropHeight = 0;
  uint8_t scaled;
  uint8_t textureStale = 1;  // the image changed since the texture was made
  uint8_t textureContext = 0;  // the GL context the texture name belongs to (0 RGB, 1 RGBA)
  uint32_t textureGeneration = 0;  // and the set of contexts it was made in

 private:
  void setDefaultCrop();
};

}  // namespace vorn::m3g
