// PNG and JPEG encoders and reference decoders for the reader tests, straight over libpng and
// libjpeg (the outside references the engine's readers are compared with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::m3g::testing {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  Bytes samples;  // rows as PNG packs them (low depths packed, 16-bit big-endian), no filter bytes
  Bytes palette;  // R, G, B per entry
  Bytes transAlpha;              // palette tRNS
  int transGray = -1;            // gray tRNS key
  int transRgb[3] = {-1, -1, -1};  // RGB tRNS key
};
Bytes encodePng(const PngSpec& spec);
// libpng's own decode into 8-bit RGBA (its simplified API); empty when libpng refuses the data.
Bytes referencePngRgba(const Bytes& png, int* width, int* height);

struct JpegSpec {
  int width = 1;
  int height = 1;
  int components = 3;  // 1 gray, 3 RGB, 4 CMYK
  bool progressive = false;
  Bytes samples;
};
Bytes encodeJpeg(const JpegSpec& spec);
// libjpeg's own decode with default parameters and unlimited memory; empty when it fails.
Bytes referenceJpeg(const Bytes& jpeg, int* width, int* height, int* components);

// A PNG chunk rewritten with a correct CRC: the chunk starting at offset gets new data bytes.
void patchPngChunk(Bytes* png, size_t chunkOffset, size_t dataOffset, const Bytes& data);

// Noise that compresses poorly, so streams are long.
Bytes noise(size_t n, uint32_t seed);

}  // namespace vorn::m3g::testing
