// Natives of the test image's classes.
#include <cstdint>

extern "C" {

int32_t Natives_twice(void* /*unusedClass*/, int32_t n) { return 2 * n; }

int64_t vorn_test_named_native(void* self, int64_t a, void* b) {
  return a + static_cast<int64_t>(reinterpret_cast<uintptr_t>(self) == reinterpret_cast<uintptr_t>(b));
}

}  // extern "C"
