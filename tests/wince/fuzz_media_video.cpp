// Fuzz target: the media graph's video decoder over any bytes the format recognition takes for
// 3GP/MP4. It must stay within the bytes and its sizes, end, hold its last frame past the end,
// give the frame of any time asked for (back and forth, far beyond the end), and draw into exactly
// the pixels it is given, whatever the part of the picture asked for.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "wince/wince_media_sniff.h"
#include "wince/wince_media_video.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint32_t kGuard = 0x5A5A5A5A;

// Draws a part of the current frame at w x h into rows one pixel wider than w, with a guard row
// below: nothing outside the w x h pixels is written, and the high byte of those is 0.
void drawChecked(wince::VideoDecoder& d, int32_t left, int32_t top, int32_t sw, int32_t sh, int32_t w, int32_t h) {
  const size_t stride = static_cast<size_t>(w) + 1;
  std::vector<uint32_t> out(stride * (static_cast<size_t>(h) + 1), kGuard);
  const bool drawn = d.draw(left, top, sw, sh, w, h, out.data(), stride);
  check(!drawn || d.hasFrame());
  for (size_t y = 0; y <= static_cast<size_t>(h); ++y) {
    for (size_t x = 0; x < stride; ++x) {
      const uint32_t p = out[y * stride + x];
      if (y == static_cast<size_t>(h) || x == static_cast<size_t>(w) || !drawn) {
        check(p == kGuard);
      } else {
        check((p >> 24) == 0);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wince::MediaInfo info;
  if (!wince::sniffMedia(data, size, &info) || info.format != wince::MediaFormat::Mp4) return 0;
  std::string why;
  auto d = wince::VideoDecoder::open(std::make_shared<const std::vector<uint8_t>>(data, data + size), &why);
  if (d == nullptr) return 0;
  check(d->width() > 0 && d->height() > 0 && d->width() <= wince::kMaxVideoSide && d->height() <= wince::kMaxVideoSide);
  const int64_t duration = info.duration;
  for (int64_t at : {int64_t{0}, duration / 2, duration, int64_t{1} << 40, duration / 3, int64_t{-1}, INT64_MAX / 2}) {
    d->showAt(at);
    check(d->hasFrame());
    // A second look at the same time changes nothing.
    check(!d->showAt(at));
    const int64_t next = d->nextFrameTime();
    check(next == -1 || next >= 0);
    drawChecked(*d, 0, 0, d->width(), d->height(), 7, 5);
    drawChecked(*d, d->width() / 3, d->height() / 4, d->width() / 2 + 1, d->height() / 2 + 1, 9, 3);
    drawChecked(*d, -3, -3, 1 << 30, 1 << 30, 1, 1);
  }
  return 0;
}
