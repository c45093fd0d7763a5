#include "lcdui/pixel_memory.h"

#include <sys/mman.h>

namespace vorn {

// Until the kernel's low allocator is in, whole pages below 2 GB.
void* lcdui_allocPixelMemory(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void lcdui_freePixelMemory(void* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, bytes == 0 ? 1 : bytes);
}

}  // namespace vorn
