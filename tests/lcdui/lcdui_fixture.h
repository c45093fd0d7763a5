// Test images for the rasteriser: an ImageBuffer over low pixel memory with guard rows above and
// below and the row padding checked, so a write outside the pixels fails the test that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lcdui/image_buffer.h"
#include "lcdui/raster.h"

namespace vorn::test {

class TestImage {
 public:
  TestImage(int32_t width, int32_t height, uint16_t fill = 0);
  ~TestImage();
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  ImageBuffer& buffer() { return buffer_; }
  const ImageBuffer& buffer() const { return buffer_; }
  int32_t width() const { return static_cast<int32_t>(buffer_.width); }
  int32_t height() const { return static_cast<int32_t>(buffer_.height); }
  uint16_t at(int32_t x, int32_t y) const { return imageRow(buffer_, y)[x]; }
  void set(int32_t x, int32_t y, uint16_t v) { imageRow(buffer_, y)[x] = v; }
  void fill(uint16_t v);
  std::vector<uint16_t> pixels() const;

  // A Graphics-shaped record that draws into this image: clip the whole image.
  GraphicsRecord graphics(uint16_t pixel = 0xFFFF, int32_t stroke = kStrokeSolid);
  // One text row per pixel row: '.' where the pixel equals background, else '#'.
  std::string ascii(uint16_t background = 0) const;
  // The image's rows [y1, y2) and columns [x1, x2) as above.
  std::string ascii(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t background = 0) const;
  // Whether the guard rows and the row padding still hold their pattern.
  bool guardsIntact() const;

 private:
  ImageBuffer buffer_{};
  uint8_t* memory_ = nullptr;
  size_t bytes_ = 0;
};

// The positions of the pixels that differ from background, row by row, as "x,y" pairs.
std::vector<std::pair<int32_t, int32_t>> drawnPixels(const TestImage& image, uint16_t background = 0);

}  // namespace vorn::test
