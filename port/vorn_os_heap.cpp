#include "port/vorn_os_heap.h"

#include "kernel/low_memory.h"

namespace {

void* g_heapBase = nullptr;
uint32_t g_heapSize = 0;

}  // namespace

void Vorn_setJavaHeapRegion(void* base, uint32_t size) {
  g_heapBase = base;
  g_heapSize = size;
}

void OPL_os_nextHeapChunk(void** base, uint32_t* size) {
  if (*size != 0) {
    *base = nullptr;
    *size = 0;
    return;
  }
  if (g_heapBase == nullptr) {
    // Kept for the life of the process, like the VM thread's stack on the phone; in low memory,
    // as everything a Java word points at.
    static void* const region = Vorn_lowAllocAligned(kJavaHeapSize, 32);
    g_heapBase = region;
    g_heapSize = region != nullptr ? kJavaHeapSize : 0;
  }
  *base = g_heapBase;
  *size = g_heapSize;
}

void OPL_os_freeHeapChunk(void*) {}

uint32_t OPL_os_pageSize() { return 4096; }

void Vorn_allocHeapBlock(void** base, uint32_t* size) { OPL_os_nextHeapChunk(base, size); }

void Vorn_freeHeapBlock(void* base) { OPL_os_freeHeapChunk(base); }
