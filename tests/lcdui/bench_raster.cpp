// Throughput of the 2D rasteriser on a 240 x 320 RGB565 surface beside pixman's r5g6b5 doing the
// same work in the same run: fills, lines and blits, in Mpixels per second of this process's CPU
// time (the best of five attempts of at least 0.1 s each, the two taking turns), and the ratio
// ours / pixman.
//
// pixman has no Bresenham lines: horizontal and vertical lines are its 1-pixel fills, other lines
// a 1-pixel-wide polygon of two triangles through an a1 mask (its aliased way to draw them).
//
// Usage: bench_raster
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "kernel/low_memory.h"
#include "lcdui/raster.h"

using namespace vorn;

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

// A surface: an ImageBuffer over low memory and a pixman image over the same pixels.
struct Surface {
  ImageBuffer buffer{};
  void* memory = nullptr;
  size_t bytes = 0;
  pixman_image_t* image = nullptr;

  Surface(int32_t w, int32_t h) {
    const uint32_t stride = static_cast<uint32_t>(imageStride(static_cast<uint64_t>(w)));
    bytes = size_t{stride} * static_cast<size_t>(h);
    memory = Vorn_lowAllocZeroed(bytes);
    buffer.pixels = wordFromPointer(memory);
    buffer.stride = stride;
    buffer.width = static_cast<uint32_t>(w);
    buffer.height = static_cast<uint32_t>(h);
    buffer.bitmap = 1;
    image = pixman_image_create_bits(PIXMAN_r5g6b5, w, h, static_cast<uint32_t*>(memory), static_cast<int>(stride));
  }
  ~Surface() {
    pixman_image_unref(image);
    Vorn_lowFree(memory);
  }
  uint32_t* words() const { return static_cast<uint32_t*>(memory); }
  int strideWords() const { return static_cast<int>(buffer.stride / 4); }
  GraphicsRecord graphics(uint16_t pixel) {
    return GraphicsRecord{0, 0, static_cast<int32_t>(buffer.width), static_cast<int32_t>(buffer.height), pixel,
                          kStrokeSolid, &buffer};
  }
};

// Mpixels per second of one attempt: round() draws `pixelsPerRound` pixels; rounds repeat for at
// least 0.1 s.
template <class Round>
double attempt(double pixelsPerRound, Round&& round) {
  const std::clock_t start = std::clock();
  int64_t rounds = 0;
  double seconds = 0;
  do {
    round();
    ++rounds;
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  } while (seconds < 0.1);
  return pixelsPerRound * static_cast<double>(rounds) / seconds / 1e6;
}

struct Rates {
  double ours;
  double pixman;
};

// The best of five attempts each, ours and pixman's taking turns so that both see the same
// machine.
template <class Ours, class Pixman>
Rates measure(double pixelsPerRound, Ours&& ours, Pixman&& pixman) {
  Rates best{0, 0};
  for (int i = 0; i < 5; ++i) {
    best.ours = std::max(best.ours, attempt(pixelsPerRound, ours));
    best.pixman = std::max(best.pixman, attempt(pixelsPerRound, pixman));
  }
  return best;
}

void report(const char* name, Rates r) {
  std::printf("%-34s %10.1f %10.1f %8.2f\n", name, r.ours, r.pixman, r.ours / r.pixman);
}

struct Box {
  int32_t x, y, w, h;
};

std::vector<Box> boxes(int n, int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> x(0, kWidth - w), y(0, kHeight - h);
  std::vector<Box> out;
  for (int i = 0; i < n; ++i) out.push_back({x(rng), y(rng), w, h});
  return out;
}

void fills(Surface& s) {
  const uint16_t pixel = 0x7BEF;
  const uint32_t filler = pixel | uint32_t{pixel} << 16;
  const struct {
    const char* name;
    int32_t w, h;
    int n;
  } cases[] = {{"fill 240x320", kWidth, kHeight, 1}, {"fill 64x64", 64, 64, 64}, {"fill 9x7", 9, 7, 1024}};
  for (const auto& c : cases) {
    const std::vector<Box> at = boxes(c.n, c.w, c.h, 1);
    const double pixels = static_cast<double>(c.w) * c.h * c.n;
    GraphicsRecord g = s.graphics(pixel);
    report(c.name, measure(
                       pixels, [&] { for (const Box& b : at) gfx_fillRect(g, b.x, b.y, b.w, b.h); },
                       [&] { for (const Box& b : at) pixman_fill(s.words(), s.strideWords(), 16, b.x, b.y, b.w, b.h, filler); }));
  }
}

void lines(Surface& s) {
  const uint16_t pixel = 0xF800;
  const uint32_t filler = pixel | uint32_t{pixel} << 16;
  GraphicsRecord g = s.graphics(pixel);
  const std::vector<Box> at = boxes(512, 101, 101, 2);  // pixman_fill does not clip
  const double axisPixels = 101.0 * 512;
  report("horizontal lines 101 px",
         measure(axisPixels, [&] { for (const Box& b : at) gfx_drawLine(g, b.x, b.y, b.x + 100, b.y); },
         [&] { for (const Box& b : at) pixman_fill(s.words(), s.strideWords(), 16, b.x, b.y, 101, 1, filler); }));
  report("vertical lines 101 px",
         measure(axisPixels, [&] { for (const Box& b : at) gfx_drawLine(g, b.x, b.y, b.x, b.y + 100); },
         [&] { for (const Box& b : at) pixman_fill(s.words(), s.strideWords(), 16, b.x, b.y, 1, 101, filler); }));
  // Diagonal-ish lines 100 x 37: 101 pixels each.
  std::vector<pixman_triangle_t> tris;
  for (const Box& b : at) {
    const auto p = [](double x, double y) { return pixman_point_fixed_t{pixman_double_to_fixed(x), pixman_double_to_fixed(y)}; };
    const double x1 = b.x + 0.5, y1 = b.y, x2 = b.x + 100.5, y2 = b.y + 37;
    tris.push_back({p(x1 - 0.5, y1), p(x1 + 0.5, y1 + 1), p(x2 + 0.5, y2 + 1)});
    tris.push_back({p(x1 - 0.5, y1), p(x2 + 0.5, y2 + 1), p(x2 - 0.5, y2)});
  }
  pixman_color_t red{0xFFFF, 0, 0, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&red);
  report("lines 100x37 (101 px)",
         measure(axisPixels, [&] { for (const Box& b : at) gfx_drawLine(g, b.x, b.y, b.x + 100, b.y + 37); },
         [&] {
           pixman_composite_triangles(PIXMAN_OP_SRC, solid, s.image, PIXMAN_a1, 0, 0, 0, 0,
                                      static_cast<int>(tris.size()), tris.data());
         }));
  pixman_image_unref(solid);
}

void blits(Surface& s) {
  Surface sprite(64, 64);
  std::vector<uint8_t> alpha(64 * 64);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> v(0, 0xFFFF);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      imageRow(sprite.buffer, y)[x] = static_cast<uint16_t>(v(rng));
      // A soft round sprite: opaque inside, transparent outside, a ramp between.
      const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
      alpha[static_cast<size_t>(y * 64 + x)] = static_cast<uint8_t>(d2 < 500 ? 255 : d2 > 1000 ? 0 : (1000 - d2) / 2);
    }
  }
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, 64, 64, reinterpret_cast<uint32_t*>(alpha.data()), 64);
  const std::vector<Box> at = boxes(64, 64, 64, 4);
  const double pixels = 64.0 * 64 * 64;
  GraphicsRecord g = s.graphics(0);

  sprite.buffer.flags = 0;
  report("opaque blit 64x64 (composite SRC)",
         measure(pixels, [&] { for (const Box& b : at) gfx_drawImage(g, b.x, b.y, 0, sprite.buffer, nullptr); },
         [&] {
           for (const Box& b : at) pixman_image_composite32(PIXMAN_OP_SRC, sprite.image, nullptr, s.image, 0, 0, 0, 0, b.x, b.y, 64, 64);
         }));
  report("opaque blit 64x64 (pixman_blt)",
         measure(pixels, [&] { for (const Box& b : at) gfx_drawImage(g, b.x, b.y, 0, sprite.buffer, nullptr); },
         [&] {
           for (const Box& b : at) {
             pixman_blt(sprite.words(), s.words(), sprite.strideWords(), s.strideWords(), 16, 16, 0, 0, b.x, b.y, 64, 64);
           }
         }));
  {
    Surface screen(kWidth, kHeight);
    report("opaque blit 240x320",
           measure(double{kWidth} * kHeight, [&] { gfx_drawImage(g, 0, 0, 0, screen.buffer, nullptr); },
           [&] {
             pixman_image_composite32(PIXMAN_OP_SRC, screen.image, nullptr, s.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
           }));
  }
  sprite.buffer.flags = kImageTransparent | kImageAlphaBlend;
  report("alpha blit 64x64 (OVER, a8 mask)",
         measure(pixels, [&] { for (const Box& b : at) gfx_drawImage(g, b.x, b.y, 0, sprite.buffer, alpha.data()); },
         [&] {
           for (const Box& b : at) pixman_image_composite32(PIXMAN_OP_OVER, sprite.image, mask, s.image, 0, 0, 0, 0, b.x, b.y, 64, 64);
         }));
  sprite.buffer.flags = 0;
  pixman_transform_t rotate;
  pixman_transform_init_identity(&rotate);
  pixman_transform_rotate(&rotate, nullptr, 0, pixman_fixed_1);  // 90 degrees
  pixman_transform_translate(&rotate, nullptr, 0, pixman_int_to_fixed(64));
  pixman_transform_t inverse;
  pixman_transform_invert(&inverse, &rotate);
  pixman_image_set_transform(sprite.image, &inverse);
  pixman_image_set_filter(sprite.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  report("rotated blit 64x64 (90 degrees)",
         measure(pixels, [&] {
           for (const Box& b : at) gfx_drawRegion(g, sprite.buffer, b.x, b.y, 0, 0, 0, 64, 64, kTransRot90, true, false, nullptr, nullptr);
         },
         [&] {
           for (const Box& b : at) pixman_image_composite32(PIXMAN_OP_SRC, sprite.image, nullptr, s.image, 0, 0, 0, 0, b.x, b.y, 64, 64);
         }));
  pixman_image_unref(mask);
}

}  // namespace

int main() {
  Surface surface(kWidth, kHeight);
  std::printf("%-34s %10s %10s %8s\n", "Mpixel/s, RGB565 240x320", "vorn", "pixman", "ratio");
  fills(surface);
  lines(surface);
  blits(surface);
  return 0;
}
