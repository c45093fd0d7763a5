// Golden scenes drawn by this renderer and by Mesa's OpenGL ES 1.1 (the reference helper), compared
// pixel by pixel.
//
// Tolerance: both draw into RGB565. This renderer truncates 8-bit channels to 5 and 6 bits, Mesa
// rounds, and its Gouraud colour starts a span at the edge rather than at the first pixel centre:
// a channel may differ by one step everywhere (two where lighting is evaluated in fixed point
// against Mesa's floats). Beyond that only pixels whose centre lies within rounding distance of an
// edge, or whose texture coordinate lies within rounding distance of a texel boundary (this
// renderer corrects perspective every 16 pixels), may differ; each scene allows a few per 10,000.
// Every comparison writes the two pictures and a difference picture into the build folder (and
// the two alpha channels for surfaces with alpha). One test draws a group of scenes, with one run
// of the reference helper for the whole group.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "tests/gles/gles_fixture.h"
#include "tests/gles/picture.h"
#include "tests/gles/scenes.h"

namespace {

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{176, 208}, {240, 320}};

// The scenes drawn by the reference helper in one run, each as 32-bit words: RGB565 in bits 0-15
// and, on surfaces with alpha, the alpha in bits 16-23. Empty when the helper fails.
std::vector<std::vector<uint32_t>> referenceFrames(const std::vector<int>& scenes, int width,
                                                   int height) {
  std::string command = std::string(VORN_MESA_REFERENCE) + " " + std::to_string(width) + " " +
                        std::to_string(height);
  for (int i : scenes) command += " " + sceneList()[static_cast<size_t>(i)].name;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {};
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<std::vector<uint32_t>> frames;
  bool complete = true;
  for (int i : scenes) {
    std::vector<uint32_t> frame(pixels);
    if (sceneList()[static_cast<size_t>(i)].alphaSurface) {
      complete = complete && std::fread(frame.data(), 4, pixels, p) == pixels;
    } else {
      std::vector<uint16_t> words(pixels);
      complete = complete && std::fread(words.data(), 2, pixels, p) == pixels;
      frame.assign(words.begin(), words.end());
    }
    frames.push_back(std::move(frame));
  }
  const int status = pclose(p);
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return frames;
}

// Largest channel difference of two RGB565 pixels in 5-bit steps (green counted in halves); the
// alpha bytes in steps of 8.
int channelDifference(uint32_t a, uint32_t b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  const int r = d(a >> 11 & 31, b >> 11 & 31);
  const int g = (d((a >> 5) & 63, (b >> 5) & 63) + 1) / 2;
  const int bl = d(a & 31, b & 31);
  const int alpha = (d(a >> 16 & 255, b >> 16 & 255) + 7) / 8;
  return std::max({r, g, bl, alpha});
}

std::vector<uint16_t> rgbPart(const std::vector<uint32_t>& frame) {
  return std::vector<uint16_t>(frame.begin(), frame.end());
}

std::vector<uint16_t> alphaPart(const std::vector<uint32_t>& frame) {
  std::vector<uint16_t> grey(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) {
    const uint32_t a = frame[i] >> 16 & 255;
    grey[i] = static_cast<uint16_t>((a >> 3) << 11 | (a >> 2) << 5 | (a >> 3));
  }
  return grey;
}

class SceneCompare : public GlesTest,
                     public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  // Draws a scene in a fresh context on a fresh surface of its kind; its pixels as 32-bit words.
  std::vector<uint32_t> drawOurs(int index, const Size& size) {
    const SceneInfo& info = sceneList()[static_cast<size_t>(index)];
    const size_t n = static_cast<size_t>(size.width) * size.height;
    buffers_.emplace_back(n, 0u);
    std::vector<uint32_t>& buffer = buffers_.back();
    // RGB565 surfaces use the first half of the buffer as 16-bit pixels.
    const int config = info.alphaSurface ? 2 : 1;
    EGLSurface s = surface(config, buffer.data(), size.width, size.height);
    EGLContext c = context(config);
    EXPECT_EQ(eglMakeCurrent(dpy_, s, s, c), EGL_TRUE);
    EXPECT_EQ(drawScene(index, size.width, size.height), 1);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    if (info.alphaSurface) return buffer;
    const auto* p16 = reinterpret_cast<const uint16_t*>(buffer.data());
    return std::vector<uint32_t>(p16, p16 + n);
  }

  std::deque<std::vector<uint32_t>> buffers_;
};

TEST_P(SceneCompare, MatchesMesa) {
  const std::string group = sceneGroups()[static_cast<size_t>(std::get<0>(GetParam()))];
  const Size size = kSizes[std::get<1>(GetParam())];
  std::vector<int> scenes;
  for (size_t i = 0; i < sceneList().size(); ++i) {
    if (sceneList()[i].group == group) scenes.push_back(static_cast<int>(i));
  }
  const std::vector<std::vector<uint32_t>> mesa = referenceFrames(scenes, size.width, size.height);
  ASSERT_EQ(mesa.size(), scenes.size()) << "the Mesa reference helper failed";

  for (size_t k = 0; k < scenes.size(); ++k) {
    const SceneInfo& info = sceneList()[static_cast<size_t>(scenes[k])];
    SCOPED_TRACE(info.name);
    const std::vector<uint32_t> ours = drawOurs(scenes[k], size);
    const std::vector<uint32_t>& theirs = mesa[k];
    // Whether pixel (x, y) of a has a match in b at (x, y) or, for nearby matching, around it.
    auto matches = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x,
                       int y) {
      const uint32_t p = a[static_cast<size_t>(y) * size.width + x];
      const int reach = info.nearbyMatch ? 1 : 0;
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= size.width || v >= size.height) continue;
          if (channelDifference(p, b[static_cast<size_t>(v) * size.width + u]) <= info.tolerance) {
            return true;
          }
        }
      }
      return false;
    };
    int differing = 0, largest = 0;
    std::vector<uint16_t> diff(ours.size());
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const size_t i = static_cast<size_t>(y) * size.width + x;
        largest = std::max(largest, channelDifference(ours[i], theirs[i]));
        const bool differs = !matches(ours, theirs, x, y) || !matches(theirs, ours, x, y);
        // The difference picture: this renderer's pixel dimmed, differing pixels in red.
        diff[i] = differs ? 0xF800 : static_cast<uint16_t>((ours[i] >> 1) & 0x7BEF);
        if (differs) ++differing;
      }
    }
    const std::string base = pictureFolder() + "/" + info.name + "_" +
                             std::to_string(size.width) + "x" + std::to_string(size.height);
    EXPECT_TRUE(writePng565(base + "_vorn.png", rgbPart(ours).data(), size.width, size.height));
    EXPECT_TRUE(writePng565(base + "_mesa.png", rgbPart(theirs).data(), size.width, size.height));
    EXPECT_TRUE(writePng565(base + "_diff.png", diff.data(), size.width, size.height));
    if (info.alphaSurface) {
      EXPECT_TRUE(writePng565(base + "_vorn_alpha.png", alphaPart(ours).data(), size.width,
                              size.height));
      EXPECT_TRUE(writePng565(base + "_mesa_alpha.png", alphaPart(theirs).data(), size.width,
                              size.height));
    }
    std::printf("[ compare  ] %s %dx%d: %d of %zu pixels beyond %d step(s), largest difference %d\n",
                info.name.c_str(), size.width, size.height, differing, ours.size(), info.tolerance,
                largest);
    EXPECT_LE(static_cast<int64_t>(differing) * 10000,
              static_cast<int64_t>(info.allowedPerTenThousand) * static_cast<int64_t>(ours.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneCompare,
    ::testing::Combine(::testing::Range(0, static_cast<int>(sceneGroups().size())),
                       ::testing::Range(0, 2)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
      const Size s = kSizes[std::get<1>(p.param)];
      return sceneGroups()[static_cast<size_t>(std::get<0>(p.param))] + "_" +
             std::to_string(s.width) + "x" + std::to_string(s.height);
    });

}  // namespace
