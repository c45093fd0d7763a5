// Natives of the test image's classes.
#include <cstdint>
#include <cstring>

extern "C" {

// How often vorn/test/Peer's finalizer ran for each handle (0..63); tests clear it.
int32_t vorn_test_peer_finalized[64];

void Peer_finalize(void* self) {
  int32_t handle;
  std::memcpy(&handle, static_cast<const uint8_t*>(self) + 12, 4);
  if (handle >= 0 && handle < 64) ++vorn_test_peer_finalized[handle];
}

int32_t Natives_twice(void* /*unusedClass*/, int32_t n) { return 2 * n; }

int64_t vorn_test_named_native(void* self, int64_t a, void* b) {
  return a + static_cast<int64_t>(reinterpret_cast<uintptr_t>(self) == reinterpret_cast<uintptr_t>(b));
}

}  // extern "C"
