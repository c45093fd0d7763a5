// Video snapshots: the current picture of a player, at the size a MIDlet asks for, as a PNG file's
// bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn::media {

// The largest snapshot, each side and in all: larger sizes asked for are refused.
inline constexpr int32_t kMaxSnapshotSide = 4096;
inline constexpr int64_t kMaxSnapshotPixels = int64_t{4096} * 2304;

// Scales width x height pixels (0x00RRGGBB, rows from the top) to toWidth x toHeight by the
// nearest pixel. False when a size is out of bounds or the pixels do not fill the size.
bool scalePicture(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t toWidth,
                  int32_t toHeight, std::vector<uint32_t>* out);

// The pixels as a PNG file (8-bit RGB, not interlaced): false when a size is out of bounds or
// the pixels do not fill the size.
bool encodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>* png);

}  // namespace vorn::media
