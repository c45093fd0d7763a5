// The shipped test clips (tests/support/clips): red for the first second, blue for the second.
// The test programs that use them are built with VORN_TEST_CLIPS, the clips' folder.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorn::test {

// One clip of each codec: H.263 in 3GP, MPEG-4 Visual and H.264 in MP4; and the H.263 clip with
// a sound track.
inline constexpr const char* kVideoClips[] = {"red_blue_h263.3gp", "red_blue_mpeg4.mp4", "red_blue_h264.mp4",
                                              "red_blue_h263_aac.3gp"};
inline constexpr int kClipWidth = 176;
inline constexpr int kClipHeight = 144;

// The bytes of a clip, empty when it cannot be read.
inline std::vector<uint8_t> readClip(const std::string& name) {
  std::ifstream in(std::string(VORN_TEST_CLIPS) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a colour (0xRRGGBB) is the clips' red or blue after the codec's and the screen's
// losses: the one channel high, the others low.
inline bool isClipRed(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) >= 200 && ((rgb >> 8) & 0xFF) <= 48 && (rgb & 0xFF) <= 48;
}
inline bool isClipBlue(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) <= 48 && ((rgb >> 8) & 0xFF) <= 48 && (rgb & 0xFF) >= 200;
}

}  // namespace vorn::test
