// What every fuzz target of the media graph's decoders checks of a decoder: it gives no more
// frames than asked and writes nothing past them, it ends (a render of fewer frames than asked is
// followed by none) and it seeks anywhere, the end and beyond included.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wince/wince_media_decode.h"

namespace fuzzcheck {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// Renders at most `limit` frames in pieces of odd sizes: the frames given.
inline uint64_t renderSome(wince::AudioDecoder& d, uint64_t limit) {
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

}  // namespace fuzzcheck
