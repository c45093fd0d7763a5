// Natives of the test image's classes.
#include "tests/kernel/test_natives.h"

#include <cstring>

extern "C" {

int32_t vorn_test_peer_finalized[64];

void Peer_finalize(vorn::ObjectHeader* self) {
  int32_t handle;
  std::memcpy(&handle, reinterpret_cast<const uint8_t*>(self) + 12, 4);
  if (handle >= 0 && handle < 64) ++vorn_test_peer_finalized[handle];
}

int32_t Natives_twice(vorn::ClassObject* /*cls*/, int32_t n) { return 2 * n; }

int64_t vorn_test_named_native(vorn::ObjectHeader* self, int64_t a, vorn::ObjectHeader* b) {
  return a + (self == b ? 1 : 0);
}

}  // extern "C"
