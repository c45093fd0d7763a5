#include "tests/lcdui/lcdui_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/low_memory.h"

namespace vorn::test {

namespace {
constexpr uint8_t kGuard = 0xA5;
}

TestImage::TestImage(int32_t width, int32_t height, uint16_t fill) {
  const uint64_t stride = imageStride(static_cast<uint64_t>(width));
  // One guard row above and one below the pixels.
  bytes_ = static_cast<size_t>(stride * (static_cast<uint64_t>(height) + 2) + 16);
  memory_ = static_cast<uint8_t*>(Vorn_lowAllocZeroed(bytes_));
  std::memset(memory_, kGuard, bytes_);
  buffer_.pixels = wordFromPointer(memory_ + stride);
  buffer_.stride = static_cast<uint32_t>(stride);
  buffer_.width = static_cast<uint32_t>(width);
  buffer_.height = static_cast<uint32_t>(height);
  buffer_.bitmap = 0x1000;
  this->fill(fill);
}

TestImage::~TestImage() {
  EXPECT_TRUE(guardsIntact()) << "a drawing wrote outside the image";
  Vorn_lowFree(memory_);
}

void TestImage::fill(uint16_t v) {
  for (int32_t y = 0; y < height(); ++y) {
    for (int32_t x = 0; x < width(); ++x) set(x, y, v);
  }
}

std::vector<uint16_t> TestImage::pixels() const {
  std::vector<uint16_t> out;
  out.reserve(static_cast<size_t>(width()) * height());
  for (int32_t y = 0; y < height(); ++y) {
    for (int32_t x = 0; x < width(); ++x) out.push_back(at(x, y));
  }
  return out;
}

GraphicsRecord TestImage::graphics(uint16_t pixel, int32_t stroke) {
  return GraphicsRecord{0, 0, width(), height(), pixel, stroke, &buffer_};
}

std::string TestImage::ascii(uint16_t background) const { return ascii(0, 0, width(), height(), background); }

std::string TestImage::ascii(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t background) const {
  std::string out;
  for (int32_t y = y1; y < y2; ++y) {
    for (int32_t x = x1; x < x2; ++x) out += at(x, y) == background ? '.' : '#';
    out += '\n';
  }
  return out;
}

bool TestImage::guardsIntact() const {
  const size_t stride = buffer_.stride;
  const uint8_t* pixels = pointerFromWord<uint8_t>(buffer_.pixels);
  for (const uint8_t* p = memory_; p < pixels; ++p) {
    if (*p != kGuard) return false;
  }
  for (const uint8_t* p = pixels + stride * buffer_.height; p < memory_ + bytes_; ++p) {
    if (*p != kGuard) return false;
  }
  for (uint32_t y = 0; y < buffer_.height; ++y) {
    for (size_t b = size_t{buffer_.width} * 2; b < stride; ++b) {
      if (pixels[stride * y + b] != kGuard) return false;
    }
  }
  return true;
}

std::vector<std::pair<int32_t, int32_t>> drawnPixels(const TestImage& image, uint16_t background) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t y = 0; y < image.height(); ++y) {
    for (int32_t x = 0; x < image.width(); ++x) {
      if (image.at(x, y) != background) out.emplace_back(x, y);
    }
  }
  return out;
}

}  // namespace vorn::test
