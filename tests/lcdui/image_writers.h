// Encoded test images written by the reference libraries (libpng, giflib, libjpeg) or by hand,
// and the references' own decodes of them, for the decoders' differential tests, their benchmark
// and the fuzz targets' seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

// ---- PNG ------------------------------------------------------------------------------------------

struct PngImage {
  uint32_t width = 1;
  uint32_t height = 1;
  int colourType = 0;
  int depth = 8;
  bool interlace = false;
  std::vector<uint32_t> palette;        // 0xRRGGBB
  std::vector<uint8_t> paletteAlphas;   // tRNS of an indexed image
  bool keyed = false;                   // tRNS of a grey or RGB image: keyRed/Green/Blue (grey: keyGrey)
  uint16_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
  std::vector<Bytes> rows;              // packed samples in PNG byte order
  int filters = -1;                     // libpng's filter mask; -1 its default
  size_t idatBytes = 0;                 // libpng's compression buffer (0: default): small splits IDAT
};

Bytes writePng(const PngImage& image);

// What libpngRows hands its rows to. The buffers belong to the receiver, so that nothing in the
// frame libpng longjmps to has a destructor.
struct LibpngRows {
  std::vector<uint8_t> samples;
  std::vector<uint8_t*> rowPointers;
  virtual ~LibpngRows() = default;
  virtual void begin(uint32_t width, uint32_t height, int channels) = 0;
  virtual void row(uint32_t y, const uint8_t* samples) = 0;
};
// libpng's decode of a PNG expanded to 8-bit RGB, or RGBA when the image has alpha or addAlpha
// (palettes and key colours expanded, grey to RGB, 16-bit samples stripped to their high byte),
// row by row from the top (interlaced images once the whole image is read); false when libpng
// refuses the data.
bool libpngRows(const Bytes& png, bool addAlpha, LibpngRows& out);
// libpng's decode of a PNG as 0xAARRGGBB (expanded, 16-bit samples stripped to their high byte);
// empty when libpng refuses the data.
std::vector<uint32_t> libpngArgb(const Bytes& png, uint32_t* width = nullptr, uint32_t* height = nullptr);

// Bytes per row of a PNG image's packed samples.
size_t pngRowBytes(const PngImage& image);

// A PNG assembled chunk by chunk: signature, then chunks with their CRC.
struct PngBuilder {
  Bytes bytes;
  PngBuilder();
  PngBuilder& chunk(const char* type, const Bytes& data);
  // IHDR of the given fields.
  PngBuilder& header(uint32_t width, uint32_t height, int depth, int colourType, int interlace = 0);
  // One IDAT of the rows (each with its filter byte already), zlib-compressed.
  PngBuilder& imageData(const Bytes& filteredRows);
  PngBuilder& end();
};

// The chunks of a PNG (type and data length), in order.
std::vector<std::pair<std::string, uint32_t>> pngChunks(const Bytes& png);

// ---- GIF ------------------------------------------------------------------------------------------

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlace = false;
  std::vector<uint32_t> localPalette;  // empty: none
  std::vector<uint8_t> pixels;         // width x height indices, top row first
};

struct GifImage {
  int screenWidth = 1, screenHeight = 1;
  int background = 0;
  std::vector<uint32_t> globalPalette;  // empty: none; else a power of two from 2 to 256
  int transparentIndex = -1;            // a graphic control extension when >= 0
  bool netscapeLoop = false;            // an application extension before the frame
  GifFrame frame;
};

// Written by giflib (which starts every LZW stream with a clear code).
Bytes writeGif(const GifImage& image);
// What giflibFirstFrame hands the first frame's lines to.
struct GiflibLines {
  std::vector<uint8_t> line;
  virtual ~GiflibLines() = default;
  // The logical screen, the frame's place and the colour table in use (0xRRGGBB; empty: none).
  virtual void begin(int screenWidth, int screenHeight, int left, int top, int width, int height,
                     const std::vector<uint32_t>& colours) = 0;
  // Row y of the frame (0 at its top), in the order the stream holds them.
  virtual void row(int y, const uint8_t* indices) = 0;
};
// giflib's decode of the first frame, line by line (DGifGetLine); false when giflib refuses it.
bool giflibFirstFrame(const Bytes& gif, GiflibLines& out);
// giflib's decode of the first frame's indices (de-interlaced); empty when giflib refuses it.
std::vector<uint8_t> giflibIndices(const Bytes& gif);

// ---- JPEG -----------------------------------------------------------------------------------------

struct JpegImage {
  int width = 1, height = 1;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK
  int quality = 90;
  bool progressive = false;
  bool fullChroma = false;     // 4:4:4 instead of 4:2:0
  int restartInterval = 0;     // in MCU rows
  Bytes samples;               // width x height x components
};

Bytes writeJpeg(const JpegImage& image);
// libjpeg's decode to RGB (3 bytes a pixel); empty when libjpeg refuses the data.
Bytes libjpegRgb(const Bytes& jpeg, int* width = nullptr, int* height = nullptr);

// ---- Expectations ---------------------------------------------------------------------------------

// What getRGB reads back for a 0xAARRGGBB colour stored in RGB565 with the alpha kept.
inline uint32_t through565(uint32_t argb) {
  const uint32_t rgb = argb & 0xFFFFFF;
  const uint32_t r = (rgb >> 16) & 0xF8, g = (rgb >> 8) & 0xFC, b = rgb & 0xF8;
  return (argb & 0xFF000000u) | r << 16 | g << 8 | b;
}

}  // namespace vorn::test
