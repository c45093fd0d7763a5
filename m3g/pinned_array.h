// PinnedArray: the engine's copy of a Java array argument.
//
// The glue copies each array argument into one engine block before it calls the engine, and
// copies it back afterwards when the operation filled it; the engine never works on the Java heap.
// The block records where the glue keeps the Java array (a root slot, so the array is found again
// wherever the collector moved it), the element count and the elements. A null Java array is a
// null PinnedArray: the engine operation reports NullPointerException itself where it needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "m3g/engine.h"

namespace vorn::m3g {

template <class T>
class PinnedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // A block for count elements (count >= 0), or null with OutOfMemoryError pending.
  static PinnedArray* create(int32_t count, const void* rootSlot) {
    const size_t bytes = kElementsOffset + static_cast<size_t>(count < 0 ? 0 : count) * sizeof(T);
    void* p = m3g_alloc(bytes);
    if (p == nullptr) return nullptr;
    auto* a = static_cast<PinnedArray*>(p);
    a->rootSlot_ = rootSlot;
    a->count_ = count < 0 ? 0 : count;
    return a;
  }
  // A block holding a copy of count elements.
  static PinnedArray* copyOf(const T* elements, int32_t count, const void* rootSlot) {
    PinnedArray* a = create(count, rootSlot);
    if (a != nullptr && a->count_ > 0) std::memcpy(a->data(), elements, a->count_ * sizeof(T));
    return a;
  }
  static void release(PinnedArray* a) { m3g_free(a); }

  const void* rootSlot() const { return rootSlot_; }
  int32_t count() const { return count_; }
  T* data() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kElementsOffset); }
  const T* data() const { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kElementsOffset); }
  T& operator[](int32_t i) { return data()[i]; }
  const T& operator[](int32_t i) const { return data()[i]; }

 private:
  static constexpr size_t kElementsOffset = 16;
  PinnedArray() = delete;

  const void* rootSlot_;
  int32_t count_;
};

// A Java array's elements where they lie, for the few operations that read or write them without a
// copy (the loader's work on a file's bytes); data null for a null array. Valid only while nothing
// allocates on the Java heap, which could move the array.
template <class T>
struct ArrayView {
  T* data = nullptr;
  int32_t count = 0;

  ArrayView() = default;
  ArrayView(T* elements, int32_t n) : data(elements), count(n) {}
  // The elements of an engine copy (none for null), for callers of the same operations in C++.
  ArrayView(PinnedArray<std::remove_const_t<T>>* a) : data(a ? a->data() : nullptr), count(a ? a->count() : 0) {}
};

// The check of an array argument that must hold at least `needed` elements: false with
// NullPointerException pending for null, IllegalArgumentException for a shorter array.
template <class T>
inline bool requireElements(const PinnedArray<T>* a, int64_t needed) {
  if (a == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return false;
  }
  if (a->count() < needed) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return false;
  }
  return true;
}

// An object-array argument as engine objects, one per element (null for a null element).
template <class T>
struct ObjectSpan {
  T* const* items;
  int32_t count;
  bool present;  // false for a null Java array
};

// The element count of an array that may be null (null counts as no elements).
template <class T>
inline int32_t countOf(const PinnedArray<T>* a) {
  return a == nullptr ? 0 : a->count();
}

}  // namespace vorn::m3g
