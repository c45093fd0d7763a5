// Fuzz target: the media graph's decoders over any bytes the format recognition takes for MIDI or
// a tone sequence. They must stay within the bytes, give no more frames than asked, end (a render
// of fewer frames than asked is followed by none) and seek anywhere, the end and beyond included.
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
  if (!wince::sniffMedia(bytes.data(), bytes.size(), &info)) return 0;
  if (info.format != wince::MediaFormat::Midi && info.format != wince::MediaFormat::ToneSequence) return 0;
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, bytes, &why);
  if (decoder == nullptr) return 0;
  // A fifth of a second from the start, from the middle, from the end and from far beyond it.
  const uint64_t length = static_cast<uint64_t>(static_cast<unsigned __int128>(info.duration) * wince::kDecodedRate / 10000000);
  renderSome(*decoder, 8820);
  for (uint64_t at : {length / 2, length, length + 1, UINT64_MAX / 4}) {
    decoder->seek(at);
    const uint64_t got = renderSome(*decoder, 8820);
    // The duration and the decoder's end may round to frames apart by one.
    if (at >= length) check(got <= 1);
  }
  return 0;
}
