// Reading the code maps of the image's code segments: the reference mask of a call site, found by
// the return address of the call.
#pragma once

#include <cstdint>

#include "kernel/image_format.h"

namespace vorn {

// A decoded site mask: bit 6 + k set when frame slot k holds a reference at the site.
struct SiteMask {
  static constexpr int kMaxWords = 16;  // 31 x 16 mask bits: frames of up to 490 slots
  uint32_t words[kMaxWords];
  bool test(int bit) const { return (words[bit / kMaskBitsPerWord] >> (bit % kMaskBitsPerWord)) & 1; }
  void flip(int bit) { words[bit / kMaskBitsPerWord] ^= 1u << (bit % kMaskBitsPerWord); }
};

// Registers the code-map records of every segment of the table (each segment's records start at
// its code end and are chained by their distance words). Replaces earlier registrations.
void registerCodeMaps(const CodeSegmentTable* segments);
// Registers one record chain (tests build their own).
void addCodeMap(const CodeMapRecord* first);
void clearCodeMaps();

// The mask of the site whose return address is returnAddress; false when no site has it.
bool siteMaskAt(const void* returnAddress, SiteMask* out);

// The mask of site entry i of a record (short, long and delta forms).
void decodeSiteMask(const CodeMapRecord* map, uint32_t i, SiteMask* out);

}  // namespace vorn
