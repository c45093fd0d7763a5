#include "kernel/identity_hash.h"

namespace vorn {

namespace {
uint32_t g_hashGenerator = kIdentityHashSeed;
}

void resetIdentityHashSeed() { g_hashGenerator = kIdentityHashSeed; }

int32_t identityHash(ObjectHeader* object) {
  const int32_t h = static_cast<int32_t>(object->hashWord) >> kHashShift;
  if (h != 0) return h;
  // s = (s << 1) | (bit 13 XOR bit 22)
  const uint32_t s = g_hashGenerator;
  g_hashGenerator = (s << 1) | (((s >> 13) ^ (s >> 22)) & 1);
  if ((object->hashWord >> kHashShift) == 0) object->hashWord |= g_hashGenerator << kHashShift;
  return static_cast<int32_t>(object->hashWord) >> kHashShift;
}

}  // namespace vorn
