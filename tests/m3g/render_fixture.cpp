// The drawing tests' comparisons with Mesa: the replay program run over a saved log, and the
// frames' pixels compared with a tolerance.
#include "tests/m3g/render_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vorn::m3g::testing {

namespace {

// Whether two pixels differ in red, green (halved) or blue by more than the tolerance in RGB565
// steps, or in alpha by more than the tolerance in steps of 8.
bool differs(uint32_t ours, uint32_t theirs, int tolerance, bool alpha) {
  const int dr = std::abs(int(ours >> 11 & 31) - int(theirs >> 11 & 31));
  const int dg = std::abs(int(ours >> 5 & 63) - int(theirs >> 5 & 63)) / 2;
  const int db = std::abs(int(ours & 31) - int(theirs & 31));
  const int da = alpha ? std::abs(int(ours >> 16 & 255) - int(theirs >> 16 & 255)) / 8 : 0;
  return std::max({dr, dg, db, da}) > tolerance;
}

}  // namespace

std::vector<uint32_t> mesaFrame(const GLLog& log, const std::string& name, int w, int h, bool alpha) {
  const std::string folder = VORN_M3G_PICTURES;
  std::system(("mkdir -p '" + folder + "'").c_str());
  const std::string path = folder + "/" + name + ".gllog";
  if (!log.save(path, w, h, alpha)) return {};
  std::FILE* p = popen((std::string(VORN_M3G_MESA_REPLAY) + " '" + path + "'").c_str(), "r");
  if (p == nullptr) return {};
  std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
  bool ok = true;
  for (uint32_t& v : frame) {
    uint8_t b[4] = {0, 0, 0, 0};
    ok = ok && std::fread(b, alpha ? 4 : 2, 1, p) == 1;
    v = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
  }
  return pclose(p) == 0 && ok ? frame : std::vector<uint32_t>{};
}

void writePpm(const std::string& path, const std::vector<uint32_t>& frame, int w, int h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (uint32_t p : frame) {
    const uint8_t rgb[3] = {static_cast<uint8_t>((p >> 11 & 31) << 3), static_cast<uint8_t>((p >> 5 & 63) << 2),
                            static_cast<uint8_t>((p & 31) << 3)};
    std::fwrite(rgb, 3, 1, f);
  }
  std::fclose(f);
}

std::vector<uint32_t> framePixels(const Image2D& image) {
  const int bpp = image.format == ImageFormat::RGBA ? 4 : 2;
  std::vector<uint32_t> out(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = image.pixels + i * bpp;
    out[i] = static_cast<uint32_t>(p[0] | p[1] << 8) | (bpp == 4 ? static_cast<uint32_t>(p[2]) << 16 : 0u);
  }
  return out;
}

Differences differingPixels(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, int w, int h,
                            int tolerance, bool alpha) {
  Differences d;
  auto matchesNear = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        if (!differs(a[size_t(y) * w + x], b[size_t(ny) * w + nx], tolerance, alpha)) return true;
      }
    }
    return false;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (!differs(ours[i], theirs[i], tolerance, alpha)) continue;
      ++d.same;
      if (!matchesNear(ours, theirs, x, y) || !matchesNear(theirs, ours, x, y)) ++d.nearby;
    }
  }
  return d;
}

void compareWithMesa(const char* name, const GLLog& log, const Image2D& target, int tolerance, int allowedPerTenThousand) {
  const bool alpha = target.format == ImageFormat::RGBA;
  const std::vector<uint32_t> mesa = mesaFrame(log, name, target.width, target.height, alpha);
  ASSERT_FALSE(mesa.empty()) << "the Mesa replay failed";
  const std::string folder = VORN_M3G_PICTURES;
  writePpm(folder + "/" + name + "_ours.ppm", framePixels(target), target.width, target.height);
  writePpm(folder + "/" + name + "_mesa.ppm", mesa, target.width, target.height);
  const Differences d = differingPixels(framePixels(target), mesa, target.width, target.height, tolerance, alpha);
  const int pixels = target.width * target.height;
  EXPECT_LE(d.nearby, pixels * allowedPerTenThousand / 10000)
      << name << ": " << d.nearby << " of " << pixels << " pixels match no pixel nearby";
  std::printf("[ MESA     ] %s: %d of %d pixels differ by more than %d step(s) in place, %d from every "
              "neighbour\n", name, d.same, pixels, tolerance, d.nearby);
}

}  // namespace vorn::m3g::testing
