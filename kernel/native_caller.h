// Calling natives with the arguments of their Java descriptor.
//
// A direct native is an extern "C" function whose parameters are the receiver (for a static native
// its Class) and then the Java parameters, with these C++ types:
//   boolean, byte, char, short, int   int32_t
//   long                              int64_t
//   float, double                     float, double
//   a reference                       a pointer to an object of the object model (ObjectHeader*,
//                                     ArrayObject*, StringObject*, ClassObject*, ...); null for null
// and whose result has the type of the descriptor's return type by the same list (void for V). A
// stub native takes no parameters (it reads the engine's argument area) and returns the same way.
//
// The engine keeps arguments and results as the 32-bit words of the operand stack (a long or double
// in two, low word first). A caller turns the argument words into those C++ types, calls the
// function and gives the result back as the word (or the two words) the operand stack takes. The
// image builder writes, for each distinct shape among the image's natives, the caller
// callNative<R, P...> (direct) or callStubNative<R> (stub) into the table vorn_image_native_callers;
// each native's code header names its caller by index (MethodCode::nativeCallerShape).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernel/object_model.h"

namespace vorn {

// self: the receiver, or the Class of a static native; args: the argument words after it.
using NativeCaller = uint64_t (*)(const void* function, ObjectHeader* self, const uint32_t* args);

// How each C++ type of the list is read from argument words and given back as a result.
template <class T>
struct NativeValue;

template <>
struct NativeValue<int32_t> {
  static constexpr uint32_t kWords = 1;
  static int32_t read(const uint32_t* w) { return static_cast<int32_t>(w[0]); }
  static uint64_t result(int32_t v) { return static_cast<uint32_t>(v); }
};

template <>
struct NativeValue<float> {
  static constexpr uint32_t kWords = 1;
  static float read(const uint32_t* w) { return std::bit_cast<float>(w[0]); }
  static uint64_t result(float v) { return std::bit_cast<uint32_t>(v); }
};

// long and double: two words, low word first, as the operand stack holds them.
template <class T>
struct WideNativeValue {
  static constexpr uint32_t kWords = 2;
  static T read(const uint32_t* w) {
    T v;
    std::memcpy(&v, w, 8);
    return v;
  }
  static uint64_t result(T v) { return std::bit_cast<uint64_t>(v); }
};

template <>
struct NativeValue<int64_t> : WideNativeValue<int64_t> {};
template <>
struct NativeValue<double> : WideNativeValue<double> {};

template <>
struct NativeValue<ObjectHeader*> {
  static constexpr uint32_t kWords = 1;
  static ObjectHeader* read(const uint32_t* w) { return pointerFromWord<ObjectHeader>(w[0]); }
  static uint64_t result(ObjectHeader* v) { return wordFromPointer(v); }
};

// The word index of each parameter among the argument words.
template <class... P>
constexpr std::array<uint32_t, sizeof...(P)> nativeWordOffsets() {
  std::array<uint32_t, sizeof...(P)> at{};
  [[maybe_unused]] uint32_t next = 0;
  [[maybe_unused]] size_t i = 0;
  ((at[i++] = next, next += NativeValue<P>::kWords), ...);
  return at;
}

template <class R, class... P>
uint64_t callNative(const void* function, ObjectHeader* self, const uint32_t* args) {
  static constexpr auto kAt = nativeWordOffsets<P...>();
  auto* const f = reinterpret_cast<R (*)(ObjectHeader*, P...)>(const_cast<void*>(function));
  return [&]<size_t... I>(std::index_sequence<I...>) -> uint64_t {
    if constexpr (std::is_void_v<R>) {
      f(self, NativeValue<P>::read(args + kAt[I])...);
      return 0;
    } else {
      return NativeValue<R>::result(f(self, NativeValue<P>::read(args + kAt[I])...));
    }
  }(std::index_sequence_for<P...>{});
}

template <class R>
uint64_t callStubNative(const void* function, ObjectHeader*, const uint32_t*) {
  auto* const f = reinterpret_cast<R (*)()>(const_cast<void*>(function));
  if constexpr (std::is_void_v<R>) {
    f();
    return 0;
  } else {
    return NativeValue<R>::result(f());
  }
}

}  // namespace vorn

// The callers of the class image linked into the program, by shape; written by the image builder.
extern "C" const vorn::NativeCaller vorn_image_native_callers[];
extern "C" const uint32_t vorn_image_native_caller_count;
