// Name tables: the five tables of names the class image carries (packages, classes, signatures,
// methods, fields) and the run-time names added to them.
//
// An image table is a header word and 2^B bucket pointers; a bucket is a chain of names
// {length in 7-bit groups, most significant first, only the last group with bit 7 set; bytes},
// ended by a 0 byte. A name lives in bucket hash & (2^B - 1) (hash h = 31 h + byte from 0) at a
// 1-based position, and its id is (bucket << S) + position, or with the table's base
// (bucket << (S + 1)) + 2^S + position. Ids with bit 15 set are run-time names.
#pragma once

#include <cstdint>

#include "kernel/image_format.h"
#include "kernel/object_model.h"

namespace vorn {

inline constexpr uint16_t kRuntimeNameBit = 0x8000;

// Reads one length of a name chain: 7-bit groups, the last with bit 7 set. Returns the length and
// advances p past the groups.
inline uint32_t readNameLength(const uint8_t*& p) {
  uint32_t length = 0;
  for (;;) {
    const uint8_t b = *p++;
    length = length << 7 | (b & 0x7f);
    if (b & 0x80) return length;
  }
}

struct NameTable {
  // Image part, decoded from the header word.
  const NameTableHeader* imageTable = nullptr;
  uint32_t imageShift = 0;          // S, or S + 1 with a base
  uint32_t imageBucketMask = 0;     // 2^B - 1
  uint32_t imagePositionLimit = 0;  // 2^S - 1
  // Run-time part (the heap adds names there).
  uint32_t runtimeBucketBits = 0;
  uint32_t runtimePositionBits = 0;
  uint32_t runtimeShift = 0;
  uint32_t runtimeBucketMask = 0;
  uint32_t runtimePositionLimit = 0;
  uint32_t imageBase = 0;  // 2^S with a base, else 0
  ArrayObject* runtimeBuckets = nullptr;
  uint32_t runtimeNameBytes = 0;
  uint32_t runtimeNameCount = 0;
  NameTable* second = nullptr;

  // `NameTable.init`: decodes the header word of an image table.
  void init(const NameTableHeader* header);

  // `NameTable.findImage`: the image id of the name, or 0 when the image does not hold it.
  uint16_t findImage(uint32_t hash, uint32_t length, const uint8_t* bytes) const;

  // `NameTable.lookupCString`: a NUL-terminated name, searched in the image chains only.
  uint16_t lookupCString(const char* name) const;

  // The image chain search, then the second table (its id with bit 15). 0 when absent; names
  // the image lacks are the run-time tables' business (ClassDictionary::RuntimeTypes).
  uint16_t lookupImage(const uint8_t* bytes, uint32_t length) const;

  // The bytes of an image name id; false when the id names nothing in the image.
  bool imageName(uint16_t id, const uint8_t** bytes, uint32_t* length) const;
};

}  // namespace vorn
