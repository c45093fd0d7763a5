// Reference words: how the Java world's 32-bit addresses meet the 64-bit program.
//
// Everything Java code or the class image can see (objects, type descriptors, pre-linked code, heap
// chunks, native records whose address a Java int holds) lies below kLowAddressLimit: the image is
// linked at 0x10000000 and the rest comes from the kernel's low-memory region (kernel/low_memory.h).
// A field or element of such a structure that points somewhere is a 32-bit word, and words and
// pointers convert only through the two helpers below: wordFromPointer checks that the address
// fits, pointerFromWord widens. Ref<T> is such a word with its pointee type: four bytes, trivially
// copyable and trivially constructed, so structures of the Java world keep their layouts and stay
// plain aggregates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/vorn_assert.h"

namespace vorn {

// The first address above the Java world: the lowest address AddressSanitizer's shadow leaves
// free. Every word below it is also a non-negative Java int.
inline constexpr uintptr_t kLowAddressLimit = 0x7fff8000;

// The word of an address of the Java world; null is 0. An address at or above kLowAddressLimit
// cannot be stored in a word: the process stops with the assertion report.
inline uint32_t wordFromPointer(const void* pointer) {
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  VORN_ASSERT(address < kLowAddressLimit);
  return static_cast<uint32_t>(address);
}

// The address a word holds (0 gives null).
template <class T>
inline T* pointerFromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// A 32-bit reference word to a T of the Java world. The words of Java objects are read and written
// both as Refs and as plain words (the engine's field access), so a Ref may alias any word.
template <class T>
class __attribute__((may_alias)) Ref {
 public:
  // Trivial: a Ref inside a struct is left as the struct's memory has it, like any word.
  Ref() = default;
  constexpr Ref(std::nullptr_t) : word_(0) {}
  // Checked: the pointer must lie in the Java world.
  Ref(T* pointer) : word_(wordFromPointer(pointer)) {}
  // A word to T converts to a word to const T.
  template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
  constexpr Ref(Ref<U> other) : word_(other.word()) {}

  // The Ref of a word read from the Java world as it stands (no check: a word always fits).
  static constexpr Ref fromWord(uint32_t word) {
    Ref r;
    r.word_ = word;
    return r;
  }

  constexpr uint32_t word() const { return word_; }
  T* get() const { return pointerFromWord<T>(word_); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }

 private:
  uint32_t word_;
};

static_assert(sizeof(Ref<int>) == 4 && alignof(Ref<int>) == 4);
static_assert(std::is_trivially_copyable_v<Ref<int>> && std::is_trivially_default_constructible_v<Ref<int>>);
static_assert(std::is_standard_layout_v<Ref<int>>);

}  // namespace vorn
