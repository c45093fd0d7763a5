// Fuzz target: the media graph's FFmpeg path (demuxer, decoder, resampler) for one format, named
// by FUZZ_FORMAT at build time: any bytes are opened as that format, as if the recognition had
// taken them for it, and decoded, from the start, the middle, the end and far beyond; a decoder
// that cannot open says why, and after a seek to the end there is nothing more.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/wince/fuzz_decoder_checks.h"
#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

using fuzzcheck::check;
using fuzzcheck::renderSome;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  wince::MediaInfo info;
  if (!wince::sniffMedia(bytes.data(), bytes.size(), &info) || info.format != wince::MediaFormat::FUZZ_FORMAT) {
    info = wince::MediaInfo{};
    info.format = wince::MediaFormat::FUZZ_FORMAT;
    info.audio = true;
  }
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, bytes, &why);
  if (decoder == nullptr) {
    check(!why.empty());
    return 0;
  }
  // Ten seconds at the most from the start (the seeds are shorter), then a fifth of a second from
  // the middle, the end and far beyond.
  const uint64_t length = renderSome(*decoder, 441000);
  for (uint64_t at : {length / 2, length, length + 1, UINT64_MAX / 4}) {
    decoder->seek(at);
    const uint64_t got = renderSome(*decoder, 8820);
    if (at >= length && length < 441000) check(got == 0);
  }
  return 0;
}
