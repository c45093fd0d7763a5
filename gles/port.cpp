// The renderer's port layer over the platform heap and memory functions.
#include "gles/sgl_port.h"

#include <cstdlib>
#include <cstring>

#include "gles/sgl_context.h"

namespace {

void* platformAllocate(size_t size, void*) { return std::malloc(size); }
void platformRelease(void* p, void*) { std::free(p); }

}  // namespace

void sgl_setAllocator(const SglAllocator* allocator) {
  if (allocator != nullptr) {
    sgl_globals.allocator = *allocator;
  } else {
    sgl_globals.allocator = SglAllocator{platformAllocate, platformRelease, nullptr};
  }
}

void* sgl_malloc(size_t size) {
  const SglAllocator& a = sgl_globals.allocator;
  if (a.allocate == nullptr) return std::malloc(size);
  return a.allocate(size, a.user);
}

int sgl_free(void* p) {
  const SglAllocator& a = sgl_globals.allocator;
  if (p != nullptr) {
    if (a.release == nullptr) {
      std::free(p);
    } else {
      a.release(p, a.user);
    }
  }
  return 1;
}

void sgl_memset32(void* p, int value, size_t words) { std::memset(p, value, words * 4); }
void sgl_memset16(void* p, int value, size_t halfWords) { std::memset(p, value, halfWords * 2); }
void sgl_memset(void* p, int value, size_t bytes) { std::memset(p, value, bytes); }
void sgl_memcpy(const void* src, void* dst, size_t bytes) { std::memcpy(dst, src, bytes); }

void sgl_portInit() {}
void sgl_portTerm(void*) {}
