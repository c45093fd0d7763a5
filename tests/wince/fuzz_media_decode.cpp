// Fuzz target: the media graph's decoders over any bytes the format recognition takes for MIDI or
// a tone sequence. They must stay within the bytes, give no more frames than asked, end (a render
// of fewer frames than asked is followed by none) and seek anywhere, the end and beyond included.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Renders at most `limit` frames in pieces of odd sizes: the frames given.
uint64_t renderSome(wince::AudioDecoder& d, uint64_t limit) {
  std::vector<int16_t> out(2 * 1500 + 2, 0x5A5A);
  uint64_t total = 0;
  for (size_t piece = 1; total < limit; piece = piece * 7 % 1499 + 1) {
    out[2 * piece] = out[2 * piece + 1] = 0x5A5A;
    const size_t got = d.render(out.data(), piece);
    check(got <= piece);
    check(out[2 * piece] == 0x5A5A && out[2 * piece + 1] == 0x5A5A);  // nothing past the piece
    total += got;
    if (got < piece) {
      check(d.render(out.data(), piece) == 0);
      break;
    }
  }
  return total;
}

}  // namespace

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
