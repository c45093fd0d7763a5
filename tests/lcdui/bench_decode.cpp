// Decoding speed of the PNG and GIF decoders beside libpng and giflib in the same run: each
// decodes the same 240 x 320 images to RGB565 (with an 8-bit alpha plane where the image has
// alpha). Ours is the whole decode through the image sink, DIB section included; the references
// decode row by row and convert every row with the same RGB565 conversion. Figures are Mpixels
// per second of this process's CPU time (the best of five attempts of at least 0.1 s each, the two
// taking turns) and the ratio ours / reference.
//
// Usage: bench_decode [text] (from an optimised build; with a text, only the images whose names
// hold it)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "port/vorn_display.h"
#include "tests/lcdui/decode_harness.h"
#include "tests/lcdui/image_writers.h"

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr double kPixels = double{kWidth} * kHeight;

// What both sides produce: RGB565 pixels and, for images with alpha, an alpha plane.
struct Surface565 {
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> alpha;
  void resize(uint32_t w, uint32_t h, bool withAlpha) {
    pixels.resize(size_t{w} * h);
    alpha.resize(withAlpha ? size_t{w} * h : 0);
  }
};

uint16_t to565(const uint8_t* rgb) { return Vorn_rgb888To565(uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]); }

// The references: libpng expands every image to 8-bit RGB or RGBA, giflib gives the frame's
// indices; both convert each row as it comes into an RGB565 surface (and alpha plane) kept from
// one decode to the next, which favours them.
struct LibpngTo565 : LibpngRows {
  Surface565 out;
  uint32_t width = 0;
  int channels = 0;
  void begin(uint32_t w, uint32_t h, int c) override {
    width = w;
    channels = c;
    out.resize(w, h, c == 4);
  }
  void row(uint32_t y, const uint8_t* p) override {
    uint16_t* pixels = out.pixels.data() + size_t{y} * width;
    const size_t step = static_cast<size_t>(channels);
    for (uint32_t x = 0; x < width; ++x) pixels[x] = to565(p + x * step);
    if (channels == 4) {
      uint8_t* a = out.alpha.data() + size_t{y} * width;
      for (uint32_t x = 0; x < width; ++x) a[x] = p[x * 4 + 3];
    }
  }
};

struct GiflibTo565 : GiflibLines {
  Surface565 out;
  uint16_t colours[256] = {};
  int screenWidth = 0, left = 0, top = 0, width = 0;
  void begin(int sw, int sh, int l, int t, int w, int, const std::vector<uint32_t>& palette) override {
    screenWidth = sw;
    left = l;
    top = t;
    width = w;
    for (size_t i = 0; i < palette.size() && i < 256; ++i) colours[i] = Vorn_rgb888To565(palette[i]);
    out.resize(static_cast<uint32_t>(sw), static_cast<uint32_t>(sh), false);
  }
  void row(int y, const uint8_t* indices) override {
    uint16_t* pixels = out.pixels.data() + static_cast<size_t>(top + y) * static_cast<size_t>(screenWidth) + left;
    for (int x = 0; x < width; ++x) pixels[x] = colours[indices[x]];
  }
};

// ---- Images ---------------------------------------------------------------------------------------

// A photograph's worth of detail: smooth gradients, a few soft shapes and some noise, so that
// neither compressor finds it trivially.
uint32_t photoColour(int x, int y, std::mt19937& rng) {
  std::uniform_int_distribution<int> noise(-6, 6);
  const double r = 128 + 100 * std::sin(x * 0.031 + y * 0.011);
  const double g = 128 + 90 * std::cos(y * 0.027 - x * 0.007);
  const double b = 128 + 80 * std::sin((x + y) * 0.019);
  const auto clamp = [&](double v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(v) + noise(rng), 0, 255)); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

PngImage photoPng(int colourType, bool interlace) {
  std::mt19937 rng(7);
  PngImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.colourType = colourType;
  image.interlace = interlace;
  if (colourType == 3) {
    for (uint32_t i = 0; i < 256; ++i) image.palette.push_back((i * 0x9E3779B1u) >> 8 & 0xFFFFFF);
  }
  for (int y = 0; y < kHeight; ++y) {
    Bytes row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = photoColour(x, y, rng);
      switch (colourType) {
        case 0: row.push_back(static_cast<uint8_t>(c >> 8)); break;
        case 3: row.push_back(static_cast<uint8_t>((c >> 16 & 0xF0) | (c >> 4 & 0x0F))); break;
        default:
          row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
          if (colourType == 6) row.push_back(static_cast<uint8_t>(x + y));
      }
    }
    image.rows.push_back(row);
  }
  return image;
}

// 256 colours of noisy gradients (photo-like, short LZW strings), or 16 colours in flat bands
// (what icons and screens of a MIDlet look like: long strings).
GifImage gif(bool photo, bool interlace) {
  std::mt19937 rng(11);
  GifImage image;
  image.screenWidth = kWidth;
  image.screenHeight = kHeight;
  const int colours = photo ? 256 : 16;
  for (int i = 0; i < colours; ++i) image.globalPalette.push_back((static_cast<uint32_t>(i) * 0x9E3779B1u) >> 8 & 0xFFFFFF);
  image.frame.width = kWidth;
  image.frame.height = kHeight;
  image.frame.interlace = interlace;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = photoColour(x, y, rng);
      image.frame.pixels.push_back(photo ? static_cast<uint8_t>((c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 0x03))
                                         : static_cast<uint8_t>((x / 24 + y / 40) % 16));
    }
  }
  return image;
}

// ---- Timing ---------------------------------------------------------------------------------------

template <class Round>
double attempt(Round&& round) {
  const std::clock_t start = std::clock();
  int64_t rounds = 0;
  double seconds = 0;
  do {
    if (!round()) {
      std::fprintf(stderr, "a decode failed\n");
      std::exit(1);
    }
    ++rounds;
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  } while (seconds < 0.1);
  return kPixels * static_cast<double>(rounds) / seconds / 1e6;
}

template <class Ours, class Reference>
void measure(const char* name, const Bytes& data, Ours&& ours, Reference&& reference) {
  double best = 0, bestReference = 0;
  for (int i = 0; i < 5; ++i) {
    best = std::max(best, attempt(ours));
    bestReference = std::max(bestReference, attempt(reference));
  }
  std::printf("%-30s %8zu %10.1f %10.1f %8.2f\n", name, data.size(), best, bestReference, best / bestReference);
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : "";
  std::printf("%-30s %8s %10s %10s %8s\n", "image (240x320)", "bytes", "ours", "reference", "ratio");
  std::printf("%-30s %8s %10s %10s %8s\n", "", "", "Mpx/s", "Mpx/s", "");
  const struct {
    const char* name;
    int colourType;
    bool interlace;
  } pngs[] = {{"PNG RGB", 2, false},         {"PNG RGBA", 6, false},    {"PNG palette", 3, false},
              {"PNG grey", 0, false},        {"PNG RGB interlaced", 2, true}, {"PNG RGBA interlaced", 6, true}};
  LibpngTo565 libpng;
  for (const auto& p : pngs) {
    if (std::strstr(p.name, only) == nullptr) continue;
    const Bytes data = writePng(photoPng(p.colourType, p.interlace));
    measure(p.name, data, [&] { return decodeWithoutReadBack(data.data(), data.size(), Decoder::png) == 1; },
            [&] { return libpngRows(data, false, libpng); });
  }
  const struct {
    const char* name;
    bool photo;
    bool interlace;
  } gifs[] = {{"GIF 256 colours", true, false}, {"GIF 16 colours, flat", false, false},
              {"GIF 256 colours interlaced", true, true}};
  GiflibTo565 giflib;
  for (const auto& g : gifs) {
    if (std::strstr(g.name, only) == nullptr) continue;
    const Bytes data = writeGif(gif(g.photo, g.interlace));
    measure(g.name, data, [&] { return decodeWithoutReadBack(data.data(), data.size(), Decoder::gif) == 1; },
            [&] { return giflibFirstFrame(data, giflib); });
  }
  return 0;
}
