// Golden scenes drawn by this renderer and by Mesa's OpenGL ES 1.1 (the reference helper), compared
// pixel by pixel.
//
// Tolerance: both draw into RGB565. This renderer truncates 8-bit channels to 5 and 6 bits, Mesa
// rounds, and its Gouraud colour starts a span at the edge rather than at the first pixel centre:
// a channel may differ by one step everywhere (two where lighting is evaluated in fixed point
// against Mesa's floats). Beyond that only pixels whose centre lies within rounding distance of an
// edge, or whose texture coordinate lies within rounding distance of a texel boundary (this
// renderer corrects perspective every 16 pixels), may differ; each scene allows a few per 10,000.
// Every comparison writes the two pictures and a difference picture into the build folder.
#include <sys/wait.h>

#include <cstdio>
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

// The scene drawn by the reference helper; empty when the helper fails.
std::vector<uint16_t> referencePixels(const std::string& scene, int width, int height) {
  const std::string command = std::string(VORN_MESA_REFERENCE) + " " + scene + " " +
                              std::to_string(width) + " " + std::to_string(height);
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {};
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  const size_t got = std::fread(pixels.data(), 2, pixels.size(), p);
  const int status = pclose(p);
  if (got != pixels.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return pixels;
}

// Largest channel difference of two RGB565 pixels in 5-bit steps (green counted in halves).
int channelDifference(uint16_t a, uint16_t b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  const int r = d(a >> 11, b >> 11);
  const int g = (d((a >> 5) & 63, (b >> 5) & 63) + 1) / 2;
  const int bl = d(a & 31, b & 31);
  return r > g ? (r > bl ? r : bl) : (g > bl ? g : bl);
}

class SceneCompare : public GlesTest,
                     public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SceneCompare, MatchesMesa) {
  const int index = std::get<0>(GetParam());
  const Size size = kSizes[std::get<1>(GetParam())];
  const SceneInfo& info = sceneList()[static_cast<size_t>(index)];
  ASSERT_NE(makeCurrent565(size.width, size.height), nullptr);
  ASSERT_EQ(drawScene(index, size.width, size.height), 1);
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  const std::vector<uint16_t> ours = pixels16_;
  const std::vector<uint16_t> mesa = referencePixels(info.name, size.width, size.height);
  ASSERT_EQ(mesa.size(), ours.size()) << "the Mesa reference helper failed";

  int differing = 0, largest = 0;
  std::vector<uint16_t> diff(ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    const int d = channelDifference(ours[i], mesa[i]);
    largest = d > largest ? d : largest;
    // The difference picture: this renderer's pixel dimmed, differing pixels in red.
    const uint16_t p = ours[i];
    diff[i] = d > info.tolerance ? 0xF800 : static_cast<uint16_t>((p >> 1) & 0x7BEF);
    if (d > info.tolerance) ++differing;
  }
  const std::string base = pictureFolder() + "/" + info.name + "_" + std::to_string(size.width) +
                           "x" + std::to_string(size.height);
  EXPECT_TRUE(writePng565(base + "_vorn.png", ours.data(), size.width, size.height));
  EXPECT_TRUE(writePng565(base + "_mesa.png", mesa.data(), size.width, size.height));
  EXPECT_TRUE(writePng565(base + "_diff.png", diff.data(), size.width, size.height));
  std::printf("[ compare  ] %s %dx%d: %d of %zu pixels beyond %d step(s), largest difference %d\n",
              info.name.c_str(), size.width, size.height, differing, ours.size(), info.tolerance,
              largest);
  RecordProperty("differing", differing);
  RecordProperty("largest", largest);
  EXPECT_LE(static_cast<int64_t>(differing) * 10000,
            static_cast<int64_t>(info.allowedPerTenThousand) * static_cast<int64_t>(ours.size()))
      << info.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneCompare,
    ::testing::Combine(::testing::Range(0, static_cast<int>(sceneList().size())),
                       ::testing::Range(0, 2)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
      const Size s = kSizes[std::get<1>(p.param)];
      return sceneList()[static_cast<size_t>(std::get<0>(p.param))].name + "_" +
             std::to_string(s.width) + "x" + std::to_string(s.height);
    });

}  // namespace
