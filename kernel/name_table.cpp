#include "kernel/name_table.h"

#include <cstring>

namespace vorn {

void NameTable::init(const NameTableHeader* header) {
  imageTable = header;
  const uint32_t word = header->word;
  const uint32_t b = word & 0xf, s = (word >> 4) & 0xf;
  const bool base = ((word >> 16) & 0xff) != 0;
  imageShift = base ? s + 1 : s;
  imageBucketMask = (1u << b) - 1;
  imagePositionLimit = (1u << s) - 1;
  imageBase = base ? 1u << s : 0;
  runtimeBucketBits = (word >> 8) & 0xf;
  runtimePositionBits = (word >> 12) & 0xf;
  runtimeShift = runtimePositionBits;
  runtimeBucketMask = (1u << runtimeBucketBits) - 1;
  runtimePositionLimit = (1u << runtimePositionBits) - 1;
}

uint16_t NameTable::findImage(uint32_t hash, uint32_t length, const uint8_t* bytes) const {
  const uint32_t bucket = hash & imageBucketMask;
  const uint8_t* p = imageTable->buckets()[bucket];
  if (p == nullptr) return 0;
  // The builder keeps every name in its home chain, so a miss there means the name is absent.
  for (uint32_t position = 1; *p != 0; ++position) {
    const uint32_t n = readNameLength(p);
    if (n == length && std::memcmp(p, bytes, n) == 0)
      return static_cast<uint16_t>((bucket << imageShift) + position + imageBase);
    p += n;
  }
  return 0;
}

uint16_t NameTable::lookupImage(const uint8_t* bytes, uint32_t length) const {
  const uint32_t hash = nameHash(bytes, length);
  uint16_t id = findImage(hash, length, bytes);
  if (id == 0 && second != nullptr) {
    id = second->findImage(hash, length, bytes);
    if (id != 0) id |= kRuntimeNameBit;
  }
  return id;
}

uint16_t NameTable::lookupCString(const char* name) const {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name);
  return findImage(nameHash(bytes, length), length, bytes);
}

bool NameTable::imageName(uint16_t id, const uint8_t** bytes, uint32_t* length) const {
  // With a second table (a suite image's), ids with the run-time bit are its names.
  if (id != 0 && (id & kRuntimeNameBit) != 0 && second != nullptr)
    return second->imageName(static_cast<uint16_t>(id & ~kRuntimeNameBit), bytes, length);
  if (id == 0 || (id & kRuntimeNameBit) != 0) return false;
  const uint32_t rest = id - imageBase;
  const uint32_t bucket = rest >> imageShift;
  const uint32_t position = id & imagePositionLimit;
  if (bucket > imageBucketMask || position == 0) return false;
  if (imageBase != 0 && (id & imageBase) == 0) return false;
  const uint8_t* p = imageTable->buckets()[bucket];
  if (p == nullptr) return false;
  for (uint32_t at = 1; *p != 0; ++at) {
    const uint32_t n = readNameLength(p);
    if (at == position) {
      *bytes = p;
      *length = n;
      return true;
    }
    p += n;
  }
  return false;
}

}  // namespace vorn
