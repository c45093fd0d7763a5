// The snapshot's scaling and PNG encoding. zlib deflates the image data and gives the chunks'
// CRCs.
#include "media/media_snapshot.h"

#include <zlib.h>

#include <cstring>

namespace vorn::media {
namespace {

// Sides arrive as int64_t so width * height cannot overflow. Both sides must be positive and at
// most kMaxSnapshotSide, and the area at most kMaxSnapshotPixels: 4096 x 2304 passes, while 4096 x
// 4096 fails on area although each side is allowed.
bool sizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSnapshotSide && height <= kMaxSnapshotSide &&
         width * height <= kMaxSnapshotPixels;
}

// Writes v most significant byte first, the order PNG uses for lengths, sizes and CRCs: 320
// (0x140) becomes 00 00 01 40.
void putBe32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  out->insert(out->end(), b, b + 4);
}

// A chunk: its length, type, data and the CRC of type and data.
void chunk(std::vector<uint8_t>* out, const char type[5], const uint8_t* data, size_t length) {
  putBe32(out, static_cast<uint32_t>(length));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (length > 0) out->insert(out->end(), data, data + length);
  // start was taken after the length was written, so the CRC covers the 4 type bytes and the data
  // but not the length field; crc32(0, Z_NULL, 0) yields zlib's initial CRC value.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out->data() + start, static_cast<uInt>(4 + length));
  putBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool scalePicture(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t toWidth,
                  int32_t toHeight, std::vector<uint32_t>* out) {
  if (!sizeAllowed(width, height) || !sizeAllowed(toWidth, toHeight) ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  out->resize(static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight));
  for (int64_t y = 0; y < toHeight; ++y) {
    // Samples at the centre of each target row: fromY = floor((y + 0.5) * height / toHeight).
    // Shrinking 3 rows to 2 gives y=0 → 1*3/4 = 0 and y=1 → 3*3/4 = 2; since 2y+1 < 2*toHeight,
    // fromY stays below height. Columns are chosen the same way.
    const int64_t fromY = (2 * y + 1) * height / (2 * int64_t{toHeight});
    for (int64_t x = 0; x < toWidth; ++x) {
      const int64_t fromX = (2 * x + 1) * width / (2 * int64_t{toWidth});
      (*out)[static_cast<size_t>(y * toWidth + x)] = pixels[static_cast<size_t>(fromY * width + fromX)];
    }
  }
  return true;
}

bool encodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>* png) {
  if (!sizeAllowed(width, height) || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  // Each row: filter type 0 (none), then R, G, B.
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height));
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    uint8_t* row = raw.data() + y * rowBytes;
    row[0] = 0;
    const uint32_t* from = pixels.data() + y * static_cast<size_t>(width);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      // Bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue; the top byte is dropped.
      row[1 + 3 * x] = static_cast<uint8_t>(from[x] >> 16);
      row[2 + 3 * x] = static_cast<uint8_t>(from[x] >> 8);
      row[3 + 3 * x] = static_cast<uint8_t>(from[x]);
    }
  }
  // compressBound gives deflate's worst-case output size for raw; compress2 then lowers packedSize
  // to the bytes actually produced, and that becomes the IDAT length.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  png->clear();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png->insert(png->end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  putBe32(&header, static_cast<uint32_t>(width));
  putBe32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, not interlaced
  chunk(png, "IHDR", header.data(), header.size());
  chunk(png, "IDAT", packed.data(), packedSize);
  // chunk skips the data insert for a zero length, so the null pointer is never read.
  chunk(png, "IEND", nullptr, 0);
  return true;
}

}  // namespace vorn::media
