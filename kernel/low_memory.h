// The low-memory region: where everything a Java word may point at is allocated, apart from the
// class image.
//
// One reservation below the Java world's limit (kernel/ref.h), made on first use. It holds the Java
// heap chunks (and in them the Java thread stacks and the native-call contexts), the type
// descriptors of classes made at run time, and every native record whose address enters a Java
// word: peers, handles, image-buffer pixels and bitmaps, engine objects, z_streams, wait records.
// malloc, new and the stacks are never assumed to be low.
//
// The size is the setting VORN_LOW_MEMORY (megabytes, 8 to 1024; default 32: the 4 MB Java heap,
// a 4 MB budget of image buffers, the native records and room for fragmentation and the address
// sanitizer's red zones). Only pages that are touched take memory.
//
// The allocator keeps boundary tags and size-class free lists and merges neighbouring free blocks.
// Every block is 16-byte aligned. Any thread may allocate and free. Under AddressSanitizer free
// space, the block headers and a red zone after each block are poisoned, and freed blocks wait in
// a quarantine before they are reused, so a stray or late access to a record is reported. Running
// out of room is reported as null, the allocation failure every caller handles already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// A block of at least size bytes, 16-byte aligned; null when the region is exhausted (or was not
// reserved). Size 0 gives a block of its own.
void* Vorn_lowAlloc(size_t size);
// The same, cleared.
void* Vorn_lowAllocZeroed(size_t size);
// A block whose address is a multiple of alignment (a power of two); null when exhausted or when
// alignment is not a power of two.
void* Vorn_lowAllocAligned(size_t size, size_t alignment);
// Gives a block back; null is allowed. A pointer that no allocation returned, or one given back
// twice, stops the process with the assertion report.
void Vorn_lowFree(void* p);
// The block at p (size bytes, of the allocations above) is about to be written whole: the host may
// back the part of it that covers whole large pages with large pages, so that writing it takes a
// page fault per large page, not per page. Only advice: the contents and the size are as before.
void Vorn_lowAdviseWhole(void* p, size_t size);
// The bytes [p, p + size) of a block in use (of the allocations above) are not read again: the
// whole pages among them go back to the host, and read as zeros if they are. The block stays in
// use, of its size.
void Vorn_lowGiveBack(void* p, size_t size);
// Whether p lies in the low-memory region.
bool Vorn_isLowAddress(const void* p);

// The region as reserved (null and 0 when the reservation failed), and the bytes of the blocks in
// use (headers and red zones included).
struct LowMemoryInfo {
  void* base;
  size_t size;
  size_t bytesInUse;
};
LowMemoryInfo Vorn_lowMemoryInfo();

namespace vorn {

inline constexpr size_t kLowMemoryDefaultMegabytes = 32;
inline constexpr size_t kLowMemoryMaxMegabytes = 1024;
// The least that holds the 4 MB Java heap beside the class library's records, the screen's image
// buffers and a MIDlet's first objects.
inline constexpr size_t kLowMemoryMinMegabytes = 8;
inline constexpr size_t kLowMemoryAlignment = 16;

// The region size a VORN_LOW_MEMORY value asks for: the default for null, an empty text, or one
// that is not a whole number of megabytes from kLowMemoryMinMegabytes to 1024 (*accepted, when
// given, says whether the text was taken).
size_t lowMemorySizeFromSetting(const char* text, bool* accepted = nullptr);

// A T built in the low region; null when it is exhausted.
template <class T, class... A>
T* lowNew(A&&... args) {
  void* p = Vorn_lowAllocAligned(sizeof(T), alignof(T) > kLowMemoryAlignment ? alignof(T) : kLowMemoryAlignment);
  if (p == nullptr) return nullptr;
  try {
    return new (p) T(std::forward<A>(args)...);
  } catch (...) {
    Vorn_lowFree(p);
    throw;
  }
}

template <class T>
void lowDelete(T* object) {
  if (object == nullptr) return;
  object->~T();
  Vorn_lowFree(object);
}

// An allocator for containers whose storage a Java word may point into.
template <class T>
struct LowAllocator {
  using value_type = T;
  LowAllocator() = default;
  template <class U>
  LowAllocator(const LowAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = Vorn_lowAllocAligned(n * sizeof(T), alignof(T) > kLowMemoryAlignment ? alignof(T) : kLowMemoryAlignment);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { Vorn_lowFree(p); }
  template <class U>
  bool operator==(const LowAllocator<U>&) const { return true; }
};

}  // namespace vorn
