// The Java heap's memory as the platform port hands it out.
//
// The heap is one block: on the phone the VM thread takes it from its own stack. The iterator
// OPL_os_nextHeapChunk returns that block for a size word of 0 and nothing for any other size, and
// freeing does nothing.
#pragma once

#include <cstdint>

// The size of the Java heap: 4 MB.
inline constexpr uint32_t kJavaHeapSize = 4194304;

// size 0 in: the heap's base and size out; any other size: base 0 and size 0 (no more chunks).
void OPL_os_nextHeapChunk(void** base, uint32_t* size);
void OPL_os_freeHeapChunk(void* base);
uint32_t OPL_os_pageSize();

// The same entries as the kernel names them.
void Vorn_allocHeapBlock(void** base, uint32_t* size);
void Vorn_freeHeapBlock(void* base);

// The VM thread hands over the region it reserved for the heap before the VM starts (in the
// low-memory region, kernel/low_memory.h). Without one, the first request gets a 4 MB block of the
// low-memory region, kept for the life of the process.
void Vorn_setJavaHeapRegion(void* base, uint32_t size);
