// The scene demo suite through vorn (the program built over the suite, scene_suite/): the MIDlet
// loads its scene with Loader.load from a resource of its suite (its texture's image an external
// reference to a PNG beside it), animates it with the file's own tracks and draws it full-screen.
// The tests read the screens the program writes: the textured quad left of the middle, grown
// taller by its morph target, and the bar of vertex colours right of it, its upper bone turned.
// A second MIDlet loads the suite's other files: external references by relative names, in a
// loop, and to a resource the suite lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scripted_run.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

using testsupport::linesWith;
using testsupport::readScreen;
using testsupport::Screen;
using testsupport::ScreenWatcher;

// Colour classes of the scene's surfaces: the two texels of the checker texture on the lit quad,
// and the red bottom and blue top of the bar of vertex colours.
struct Surface {
  const char* name;
  bool (*is)(uint32_t rgb);
};

int red(uint32_t p) { return static_cast<int>(p >> 16); }
int green(uint32_t p) { return static_cast<int>(p >> 8 & 0xff); }
int blue(uint32_t p) { return static_cast<int>(p & 0xff); }

const Surface kTexelA = {"checker texel (F0, 0F, 80)",
                         [](uint32_t p) { return red(p) > 0xc0 && green(p) < 0x40 && blue(p) > 0x60 && blue(p) < 0xa0; }};
const Surface kTexelB = {"checker texel (30, CF, 80)",
                         [](uint32_t p) { return red(p) < 0x50 && green(p) > 0xb0 && blue(p) > 0x60 && blue(p) < 0xa0; }};
const Surface kBarRed = {"the bar's red end",
                         [](uint32_t p) { return red(p) > 0xc0 && green(p) < 0x40 && blue(p) < 0x30; }};
const Surface kBarBlue = {"the bar's blue end",
                          [](uint32_t p) { return blue(p) > 0xc0 && red(p) < 0x40 && green(p) < 0x40; }};

// Where a surface shows in columns [left, right): its pixel count, bounds and mean column.
struct Extent {
  int pixels = 0;
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  long columns = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  int meanX() const { return pixels == 0 ? -1 : static_cast<int>(columns / pixels); }
};

Extent extent(const Screen& s, const Surface& surface, int left, int right) {
  Extent e;
  for (int y = 0; y < s.height; ++y) {
    for (int x = left; x < right; ++x) {
      if (!surface.is(s.at(x, y))) continue;
      ++e.pixels;
      e.columns += x;
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
    }
  }
  return e;
}

// The quad's texels (both colours) as one extent.
Extent quad(const Screen& s, int left, int right) {
  const Surface both = {"the quad", [](uint32_t p) { return kTexelA.is(p) || kTexelB.is(p); }};
  return extent(s, both, left, right);
}

// The end pose of the file's tracks: the quad morphed to half again its height (the square quad
// of the rest pose is as tall as wide), the bar's blue top turned towards the quad, left of its
// red foot.
bool showsEndPose(const Screen& s) {
  if (s.width != 240 || s.height != 320) return false;
  const int middle = s.width / 2;
  const Extent q = quad(s, 0, middle);
  const Extent top = extent(s, kBarBlue, middle, s.width);
  const Extent foot = extent(s, kBarRed, middle, s.width);
  return q.pixels > 1000 && q.height() * 10 > q.width() * 13 && top.pixels > 20 && foot.pixels > 20 &&
         top.meanX() + 8 < foot.meanX();
}

// Every surface on its side of the screen's middle and none on the other.
void expectSurfacesInPlace(const Screen& s) {
  const int middle = s.width / 2;
  for (const Surface* surface : {&kTexelA, &kTexelB}) {
    EXPECT_GT(extent(s, *surface, 0, middle).pixels, 100) << surface->name;
    EXPECT_EQ(extent(s, *surface, middle, s.width).pixels, 0) << surface->name;
  }
  for (const Surface* surface : {&kBarRed, &kBarBlue}) {
    EXPECT_GT(extent(s, *surface, middle, s.width).pixels, 20) << surface->name;
    EXPECT_EQ(extent(s, *surface, 0, middle).pixels, 0) << surface->name;
  }
}

std::string describe(const Screen& s) {
  const int middle = s.width / 2;
  const Extent q = quad(s, 0, middle);
  return "quad " + std::to_string(q.width()) + "x" + std::to_string(q.height()) + ", bar top at x " +
         std::to_string(extent(s, kBarBlue, middle, s.width).meanX()) + ", foot at x " +
         std::to_string(extent(s, kBarRed, middle, s.width).meanX());
}

// Runs vorn over the scene demo's suite (installed by the run), its screens going to a file of its
// own, with a key script when one is given.
class SceneDemo : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  int run(const std::vector<std::string>& args, std::string* output, const std::string& keys = "") {
    std::vector<std::string> all = {VORN_SCENE_SUITE};
    all.insert(all.end(), args.begin(), args.end());
    return runScripted(VORN_PROGRAM, all, keys, output);
  }

  const std::string go_ = root_.host("go-end-pose");
};

// Played as a user plays it: the scene loads, animates to its end pose and stays there until '#'
// ends the MIDlet. The script presses '#' once the test has seen the end pose on the screen.
TEST_F(SceneDemo, TheSceneLoadedFromTheSuitesResourceAnimatesOnTheScreenUntilHashEndsIt) {
  const std::string keys = "await printed scenedemo: a World of 4 nodes\n"
                           "await file " + go_ + "\n"
                           "key #\n";
  ScreenWatcher watcher(png_, {{showsEndPose, go_}});
  std::string output;
  // The MIDlet would end itself after 600 frames (a minute): the key ends it long before.
  const int status = run({"-Dvorn.demo.frames=600", "Scene"}, &output, keys);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {"scenedemo: loaded 1 root object", "scenedemo: a World of 4 nodes",
                                             "scenedemo: destroyed"};
  EXPECT_EQ(linesWith(output, "scenedemo: "), expected) << output;
  const Screen seen = watcher.seen(0);
  ASSERT_EQ(seen.width, 240) << "the end pose never showed\n" << output;
  expectSurfacesInPlace(seen);
  // The pose holds: the last screen the program wrote shows it too.
  Screen last;
  ASSERT_TRUE(readScreen(png_, &last));
  EXPECT_TRUE(showsEndPose(last)) << describe(last);
}

// Left alone, the MIDlet draws its frames and ends itself; its last screen is the end pose.
TEST_F(SceneDemo, TheSceneLoadedFromTheSuitesResourceIsOnTheScreen) {
  std::string output;
  const int status = run({"-Dvorn.demo.frames=15", "Scene"}, &output);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {"scenedemo: loaded 1 root object", "scenedemo: a World of 4 nodes",
                                             "scenedemo: 15 frames drawn", "scenedemo: destroyed"};
  EXPECT_EQ(linesWith(output, "scenedemo: "), expected) << output;

  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  ASSERT_EQ(screen.width, 240);
  ASSERT_EQ(screen.height, 320);
  expectSurfacesInPlace(screen);
  EXPECT_TRUE(showsEndPose(screen)) << describe(screen);
}

TEST_F(SceneDemo, ExternalReferencesOfTheSuitesFilesResolveAgainstTheirNames) {
  std::string output;
  const int status = run({"LoaderChecks"}, &output);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "loaderchecks: /vorn/scene/scene.m3g -> World",
      "loaderchecks: /vorn/scene/images/checker.png -> Image2D 4x4",
      // "../scene/images/checker.png" of /vorn/scene/up.m3g; the image no other object refers to
      // is a root-level object beside the material.
      "loaderchecks: /vorn/scene/up.m3g -> Image2D 4x4 Material",
      "loaderchecks: /vorn/scene/loopA.m3g -> java.io.IOException: External references loop through "
      "/vorn/scene/loopA.m3g",
      "loaderchecks: /vorn/scene/broken.m3g -> java.io.IOException: No resource /vorn/scene/images/none.png",
      "loaderchecks: /vorn/scene/none.m3g -> java.io.IOException: No resource /vorn/scene/none.m3g",
  };
  EXPECT_EQ(linesWith(output, "loaderchecks: "), expected) << output;
}

}  // namespace
