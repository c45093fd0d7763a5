// The media graph's video decoder over the shipped clips (red for a second, then blue): the frame
// shown at each time, seeks back and forth, the end, scaling and parts of the picture, and what
// broken files give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/video_clips.h"
#include "wince/wince_media_video.h"

namespace {

using vorn::test::isClipBlue;
using vorn::test::isClipRed;
using vorn::test::kClipHeight;
using vorn::test::kClipWidth;
using vorn::test::kVideoClips;
using vorn::test::readClip;
using wince::VideoDecoder;

constexpr int64_t kMs = 10000;

std::unique_ptr<VideoDecoder> open(std::vector<uint8_t> bytes, std::string* why) {
  return VideoDecoder::open(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), why);
}

std::unique_ptr<VideoDecoder> openClip(const char* name) {
  std::vector<uint8_t> bytes = readClip(name);
  EXPECT_GT(bytes.size(), 1000u) << name;
  std::string why;
  auto d = open(std::move(bytes), &why);
  EXPECT_NE(d, nullptr) << name << ": " << why;
  return d;
}

// The colour of the whole current frame drawn at w x h: 'r', 'b', or '?' when its pixels are
// not all one of the two.
char colourAt(VideoDecoder& d, int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0x123456);
  if (!d.draw(0, 0, kClipWidth, kClipHeight, w, h, pixels.data(), static_cast<size_t>(w))) return '-';
  bool red = true, blue = true;
  for (uint32_t p : pixels) {
    red = red && isClipRed(p);
    blue = blue && isClipBlue(p);
  }
  return red ? 'r' : blue ? 'b' : '?';
}

TEST(MediaVideo, ShowsTheFrameOfEachTimeForwardBackAndPastTheEnd) {
  for (const char* name : kVideoClips) {
    SCOPED_TRACE(name);
    auto d = openClip(name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), kClipWidth);
    EXPECT_EQ(d->height(), kClipHeight);
    EXPECT_FALSE(d->hasFrame());
    EXPECT_EQ(colourAt(*d, 8, 8), '-') << "nothing to draw before the first frame";
    // Time in ms, the colour then, whether the frame changes.
    const struct {
      int64_t ms;
      char colour;
      bool changed;
    } steps[] = {
        {0, 'r', true},      {100, 'r', false},   {200, 'r', true},    {999, 'r', true},
        {1000, 'b', true},   {1100, 'b', false},  {400, 'r', true},    // back: from the key frame on
        {1500, 'b', true},   {5000, 'b', true},   {9000, 'b', false},  // the last frame holds
        {0, 'r', true},      {1999, 'b', true},   {-5, 'r', true},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.ms);
      EXPECT_EQ(d->showAt(s.ms * kMs), s.changed);
      EXPECT_EQ(colourAt(*d, kClipWidth, kClipHeight), s.colour);
    }
    d->showAt(0);
    EXPECT_EQ(d->nextFrameTime(), 200 * kMs) << "five frames a second";
    d->showAt(1800 * kMs);
    EXPECT_EQ(d->nextFrameTime(), -1) << "the last frame";
  }
}

TEST(MediaVideo, DrawsAnySizeAndPartsOfThePicture) {
  auto d = openClip("red_blue_mpeg4.mp4");
  ASSERT_NE(d, nullptr);
  d->showAt(0);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {88, 72}, {240, 320}, {352, 17}}) {
    EXPECT_EQ(colourAt(*d, w, h), 'r') << w << "x" << h;
  }
  // A part, rows further apart than the width: the pixels past each row stay as they were.
  std::vector<uint32_t> out(20 * 10, 0x123456);
  ASSERT_TRUE(d->draw(88, 72, 88, 72, 15, 10, out.data(), 20));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const uint32_t p = out[static_cast<size_t>(y) * 20 + x];
      EXPECT_TRUE(x < 15 ? isClipRed(p) : p == 0x123456) << x << "," << y;
    }
  }
  // A source partly outside is clipped to the frame; one wholly outside, and sizes out of bounds,
  // draw nothing.
  EXPECT_TRUE(d->draw(150, 100, 1000, 1000, 4, 4, out.data(), 4));
  EXPECT_FALSE(d->draw(176, 0, 10, 10, 4, 4, out.data(), 4));
  EXPECT_FALSE(d->draw(-20, -20, 10, 10, 4, 4, out.data(), 4));
  EXPECT_FALSE(d->draw(0, 0, 176, 144, 0, 4, out.data(), 4));
  EXPECT_FALSE(d->draw(0, 0, 176, 144, wince::kMaxVideoSide + 1, 1, out.data(), wince::kMaxVideoSide + 1));
  EXPECT_FALSE(d->draw(0, 0, 176, 144, 8, 1, out.data(), 4)) << "rows narrower than the width";
}

// Broken files: either no decoder, or a decoder that plays what it can and ends; never a crash
// or a hang.
TEST(MediaVideo, BrokenFilesOpenNotOrEndEarly) {
  const std::vector<uint8_t> good = readClip("red_blue_h264.mp4");
  ASSERT_GT(good.size(), 1000u);
  std::string why;
  EXPECT_EQ(open({}, &why), nullptr);
  EXPECT_EQ(open(std::vector<uint8_t>(good.begin(), good.begin() + 40), &why), nullptr);
  // Sample entries that lie about the picture's size, out of bounds: the size is the one the
  // pictures themselves carry.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{5000, 144}, {176, 4097}, {4096, 4096}}) {
    std::vector<uint8_t> lying = good;
    bool patched = false;
    const std::string text(good.begin(), good.end());
    ASSERT_NE(text.find("stsd"), std::string::npos);
    for (size_t i = text.find("stsd"); i + 34 < lying.size(); ++i) {
      if (lying[i] == 'a' && lying[i + 1] == 'v' && lying[i + 2] == 'c' && lying[i + 3] == '1') {
        lying[i + 28] = static_cast<uint8_t>(w >> 8);
        lying[i + 29] = static_cast<uint8_t>(w);
        lying[i + 30] = static_cast<uint8_t>(h >> 8);
        lying[i + 31] = static_cast<uint8_t>(h);
        patched = true;
        break;
      }
    }
    ASSERT_TRUE(patched);
    auto d = open(lying, &why);
    ASSERT_NE(d, nullptr) << w << "x" << h << ": " << why;
    EXPECT_EQ(d->width(), kClipWidth);
    EXPECT_EQ(d->height(), kClipHeight);
    d->showAt(0);
    EXPECT_EQ(colourAt(*d, 16, 16), 'r');
  }
  // Every cut of the file, and every byte flipped in its frames: each either refuses to open or
  // gives frames until it ends.
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(cut));
    auto d = open(bytes, &why);
    if (d == nullptr) continue;
    for (int64_t ms : {0, 1500, 100000, 300}) d->showAt(ms * kMs);
  }
  for (size_t at = 0; at < good.size(); at += 29) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0xA5;
    auto d = open(bytes, &why);
    if (d == nullptr) continue;
    std::vector<uint32_t> out(32 * 32);
    for (int64_t ms : {0, 1500, 100000, 300}) {
      d->showAt(ms * kMs);
      d->draw(0, 0, d->width(), d->height(), 32, 32, out.data(), 32);
    }
  }
}

}  // namespace
