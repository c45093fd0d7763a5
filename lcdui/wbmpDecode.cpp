// The WBMP decoder: type 0, one bit per pixel, rows starting at byte boundaries, a set bit white.
#include <cstdint>
#include <memory>
#include <new>

#include "lcdui/image_decode.h"

namespace vorn {

namespace {

// A WBMP multi-byte integer: 7 value bits a byte, most significant group first, bit 7 set while
// another byte follows; reading stops at the end of the data. The value is 32-bit: higher bits
// shift out.
uint32_t readMultiByte(DecodeInput& in) {
  uint32_t value = 0;
  while (in.remaining > 0) {
    const uint8_t b = in.byte();
    value = value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

}  // namespace

DecodeResult wbmpDecode(const uint8_t** data, int32_t length, ImageSink* sink) {
  static constexpr uint32_t kBlackAndWhite[2] = {0x000000, 0xFFFFFF};
  DecodeInput in{data, length};
  DecodeResult r = lcdui_setPalette(sink, kBlackAndWhite, 2);
  if (r != DecodeResult::ok) return r;
  if (readMultiByte(in) != 0 || in.remaining < 1 || in.byte() != 0) return DecodeResult::malformed;
  const auto width = static_cast<int32_t>(readMultiByte(in));
  const auto height = static_cast<int32_t>(readMultiByte(in));
  // Negative as 32-bit ints, empty, or wider than an image holds.
  if (!decodableSize(width, height)) return DecodeResult::malformed;
  const int64_t rowBytes = (int64_t{width} + 7) >> 3;
  if (in.remaining < rowBytes * height) return DecodeResult::malformed;
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
  if (row == nullptr) return DecodeResult::outOfMemory;
  r = lcdui_beginImage(sink, width, height, false);
  if (r != DecodeResult::ok) return r;
  for (int32_t y = 0; y < height; ++y) {
    // Read through the data pointer again for every row: init above may have moved the array.
    const uint8_t* bits = in.at();
    for (int32_t x = 0; x < width; ++x) row[static_cast<size_t>(x)] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
    sink->setRowIndexed(sink, y, row.get());
    in.skip(rowBytes);
  }
  sink->finishAlpha(sink);
  return DecodeResult::ok;
}

}  // namespace vorn
