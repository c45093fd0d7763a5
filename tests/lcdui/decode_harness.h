// The image decoders without the VM: a sink whose descriptor and alpha arrays are blocks of low
// memory shaped like Java byte arrays, a root stack of its own, no image budget. The decoders'
// tests and fuzz targets run through it; the image natives' tests run the same data through the
// VM and compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

enum class Decoder { sniffer, png, gif, wbmp, jpeg };

struct Decoded {
  // 1 decoded; 17 refused as malformed; 18 out of memory (from the decoder or the sink).
  int32_t result = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t flags = 0;
  uint16_t key = 0;
  bool alphaPlane = false;      // an alpha plane was given and not dropped
  bool pixelsRead = false;      // argb and pixels hold the image
  std::vector<uint32_t> argb;   // every pixel as getRGB reads it back
  std::vector<uint16_t> pixels; // every RGB565 pixel
};

Decoded decodeOutsideVm(const uint8_t* data, size_t size, Decoder decoder = Decoder::sniffer);
inline Decoded decodeOutsideVm(const std::vector<uint8_t>& data, Decoder decoder = Decoder::sniffer) {
  return decodeOutsideVm(data.data(), data.size(), decoder);
}

// The same decode without reading the image back (the benchmark's measure): the result only.
int32_t decodeWithoutReadBack(const uint8_t* data, size_t size, Decoder decoder = Decoder::sniffer);

// What must hold of every decoded image (an empty text when it does): its size within what a
// descriptor holds, transparency flags that fit together and with the alpha plane, and every
// pixel read back (when they were).
std::string decodedImageFaults(const Decoded& image);

// The body of the decoders' fuzz targets: decodes the bytes and stops the process when the
// image breaks decodedImageFaults (the sanitizers watch memory and leaks meanwhile).
int fuzzDecode(const uint8_t* data, size_t size, Decoder decoder);

}  // namespace vorn::test
