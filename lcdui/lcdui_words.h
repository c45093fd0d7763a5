// Java-visible 32-bit words that hold native addresses (pixel memory, bitmap handles).
// Until the kernel's reference words are in, the two conversions live here; they check that an
// address fits below 2 GB, where the low region lies.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vorn {

inline uint32_t wordFromPointer(const void* pointer) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  if (address > 0x7fffffffu) std::abort();
  return static_cast<uint32_t>(address);
}

template <class T>
T* pointerFromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

}  // namespace vorn
