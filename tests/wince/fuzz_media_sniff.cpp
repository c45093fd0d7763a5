// Fuzz target: the media graph's format recognition over any bytes. It must stay within the
// bytes, and what it reports must make sense: a duration from 0 up, a picture size only for video,
// and the same answer for the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wince/wince_media_sniff.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past its end is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  wince::MediaInfo info;
  const bool known = wince::sniffMedia(bytes.data(), bytes.size(), &info);
  if (!known) return 0;
  check(info.duration >= 0);
  check(info.audio || info.video);
  check(info.video || (info.videoWidth == 0 && info.videoHeight == 0));
  check(info.videoWidth >= 0 && info.videoHeight >= 0);
  wince::MediaInfo again;
  check(wince::sniffMedia(bytes.data(), bytes.size(), &again));
  check(again.format == info.format && again.duration == info.duration && again.video == info.video);
  return 0;
}
