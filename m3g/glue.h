// The native glue of javax.microedition.m3g: how a Java native call reaches the engine.
//
// Every native of the package is a stub native (its function takes no parameters and reads its
// arguments from the engine's argument area: word 0 the receiver, or the class of a static native,
// then one 32-bit word per Java argument) named m3g_<Class>_<method>. Each is one line that names
// the engine operation and the kind of each argument word; glue::instanceNative and
// glue::staticNative do the rest, in this order: root the Java arrays, turn receivers and object
// arguments into engine objects through their int field `handle`, copy arrays into PinnedArrays,
// call the operation unless an exception is pending already, release the arrays (copying back
// those the operation fills), restore the root stack, raise the pending exception in Java, and
// return the operation's result (an engine object as its handle).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kernel/engine.h"
#include "kernel/native_call_state.h"
#include "kernel/object_model.h"
#include "kernel/ref.h"
#include "m3g/engine.h"
#include "m3g/pinned_array.h"

// ---- Glue services --------------------------------------------------------------------------------

// The handle of the object in argument word i (0 = the receiver), read through the `handle` field
// of Object3D, Transform or RayIntersection; 0 for null (or when the class has no such field).
int32_t m3g_getArgHandle(int32_t i);
int32_t m3g_getTransformArgHandle(int32_t i);
int32_t m3g_getRayIntersectionArgHandle(int32_t i);
// The handle of an Object3D the caller holds (an element of an Object3D[]); 0 for null.
int32_t m3g_getObjectHandle(const vorn::ObjectHeader* object);
// The static `handle` of Graphics3D (0 while that class is not initialised), and its setter.
int32_t m3g_getGraphics3DHandle();
void m3g_setGraphics3DHandle(int32_t handle);
// Object3D.finalized := true.
void m3g_setFinalized();
// Raises the pending exception (if any) in Java: a new instance of the named class with the empty
// string as detail message, thrown by the native's stub when the native returns.
void m3g_throwPendingException();

namespace vorn::m3g {

// A copy of the Java array a root slot holds (null for a null array; null with OutOfMemoryError
// pending when the copy cannot be made).
template <class E>
PinnedArray<E>* m3g_pinArray(ArrayObject* const* slot) {
  const ArrayObject* a = *slot;
  if (a == nullptr) return nullptr;
  return PinnedArray<E>::copyOf(a->elements<E>(), a->length, slot);
}

// Frees the copy; with writeBack, first copies its elements back into the Java array (found again
// through the root slot, wherever the collector moved it).
template <class E>
void m3g_releaseArray(PinnedArray<E>* pinned, bool writeBack) {
  if (pinned == nullptr) return;
  if (writeBack && pinned->count() > 0) {
    ArrayObject* a = *static_cast<ArrayObject* const*>(pinned->rootSlot());
    std::copy_n(pinned->data(), pinned->count(), a->elements<E>());
  }
  PinnedArray<E>::release(pinned);
}

namespace glue {

// The engine object of a handle, and the handle of an engine object (engine memory is low, so
// its address fits a Java int).
template <class T>
T* objectOf(int32_t handle) {
  return pointerFromWord<T>(static_cast<uint32_t>(handle));
}
inline int32_t handleOf(const void* object) { return static_cast<int32_t>(wordFromPointer(object)); }

inline uint32_t word(int at) { return Vorn_stubArgumentArea[at]; }

// Which class's `handle` field a peer keeps its engine object in.
enum class Peer { Object3D, Transform, RayIntersection };

template <Peer P>
int32_t argHandle(int at) {
  if constexpr (P == Peer::Transform) return m3g_getTransformArgHandle(at);
  if constexpr (P == Peer::RayIntersection) return m3g_getRayIntersectionArgHandle(at);
  return m3g_getArgHandle(at);
}

// ---- Argument kinds: each reads one argument word ------------------------------------------------
// acquire(word index, roots) converts the word (recording an exception when it cannot), get() gives
// the value the operation takes, release() undoes what acquire did.

// The receiver's engine object; NullPointerException when it has none.
template <class T, Peer P = Peer::Object3D>
struct Receiver {
  T* value = nullptr;
  void acquire(int at, NativeRootScope&) {
    value = objectOf<T>(argHandle<P>(at));
    if (value == nullptr) m3g_setPendingException(JavaException::NullPointer);
  }
  T* get() const { return value; }
  void release() {}
};

// An object argument's engine object (null for null).
template <class T, Peer P = Peer::Object3D>
struct Object {
  T* value = nullptr;
  void acquire(int at, NativeRootScope&) { value = objectOf<T>(argHandle<P>(at)); }
  T* get() const { return value; }
  void release() {}
};

// The receiver of a finalizer: its engine object, or null when it never got one.
template <class T, Peer P = Peer::Object3D>
using Finalizing = Object<T, P>;

// An int argument that the Java side filled with another object's handle (0 for none).
template <class T>
struct HandleWord {
  T* value = nullptr;
  void acquire(int at, NativeRootScope&) { value = objectOf<T>(static_cast<int32_t>(word(at))); }
  T* get() const { return value; }
  void release() {}
};

// The same for a handle the operation needs: NullPointerException for 0.
template <class T>
struct Handle : HandleWord<T> {
  void acquire(int at, NativeRootScope& roots) {
    HandleWord<T>::acquire(at, roots);
    if (this->value == nullptr) m3g_setPendingException(JavaException::NullPointer);
  }
};

// A Java object argument itself (for operations that read another package's objects).
struct JavaObject {
  ObjectHeader* value = nullptr;
  void acquire(int at, NativeRootScope&) { value = pointerFromWord<ObjectHeader>(word(at)); }
  ObjectHeader* get() const { return value; }
  void release() {}
};

// An object array as the engine objects of its elements, in a list of exactly the array's length
// (a null element gives null; the operation decides whether that is allowed). A null array gives
// a list whose `present` is false.
template <class T>
struct ObjectList {
  using List = ObjectSpan<T>;
  ArrayObject* array = nullptr;  // the root slot
  PinnedArray<uint32_t>* pinned = nullptr;
  T** items = nullptr;
  int32_t count = 0;

  void acquire(int at, NativeRootScope& roots) {
    array = pointerFromWord<ArrayObject>(word(at));
    roots.push(&array);
    if (array == nullptr) return;
    pinned = m3g_pinArray<uint32_t>(&array);
    if (pinned == nullptr) return;
    count = pinned->count();
    items = static_cast<T**>(m3g_alloc(static_cast<size_t>(count) * sizeof(T*)));
    for (int32_t i = 0; i < count && items != nullptr; ++i)
      items[i] = objectOf<T>(m3g_getObjectHandle(pointerFromWord<ObjectHeader>((*pinned)[i])));
  }
  List get() const { return {items, count, array != nullptr}; }
  void release() {
    m3g_free(items);
    m3g_releaseArray(pinned, false);
  }
};

struct Int {
  int32_t value = 0;
  void acquire(int at, NativeRootScope&) { value = static_cast<int32_t>(word(at)); }
  int32_t get() const { return value; }
  void release() {}
};

struct Float {
  float value = 0.0f;
  void acquire(int at, NativeRootScope&) { value = std::bit_cast<float>(word(at)); }
  float get() const { return value; }
  void release() {}
};

// A boolean is 0 or 1 in the word's low byte.
struct Bool {
  bool value = false;
  void acquire(int at, NativeRootScope&) { value = (word(at) & 0xFF) != 0; }
  bool get() const { return value; }
  void release() {}
};

// A Java array copied for the operation; with WriteBack the operation's changes go back into it.
template <class E, bool WriteBack>
struct Array {
  ArrayObject* array = nullptr;  // the root slot
  PinnedArray<E>* pinned = nullptr;
  void acquire(int at, NativeRootScope& roots) {
    array = pointerFromWord<ArrayObject>(word(at));
    roots.push(&array);
    pinned = m3g_pinArray<E>(&array);
  }
  PinnedArray<E>* get() const { return pinned; }
  void release() { m3g_releaseArray(pinned, WriteBack); }
};
template <class E>
using In = Array<E, false>;
template <class E>
using Out = Array<E, true>;

// A Java array the operation reads or writes where it lies, without a copy: only for operations
// that allocate nothing on the Java heap (so that the array cannot move while they run) and that
// check the view themselves (null data for a null array).
template <class E>
struct InPlace {
  ArrayView<E> view;
  void acquire(int at, NativeRootScope&) {
    if (auto* a = pointerFromWord<ArrayObject>(word(at))) view = {a->elements<std::remove_const_t<E>>(), a->length};
  }
  ArrayView<E> get() const { return view; }
  void release() {}
};

// ---- The runner -----------------------------------------------------------------------------------

// What a native returns for an operation's result: booleans as 0 or 1, engine objects as handles.
template <class R>
auto toNative(R r) {
  if constexpr (std::is_same_v<R, bool>) {
    return static_cast<int32_t>(r ? 1 : 0);
  } else if constexpr (std::is_pointer_v<R>) {
    return r == nullptr ? int32_t{0} : handleOf(r);
  } else {
    static_assert(std::is_same_v<R, int32_t> || std::is_same_v<R, float>);
    return r;
  }
}

template <class R>
struct NativeResultOf {
  using type = decltype(toNative(std::declval<R>()));
};
template <>
struct NativeResultOf<void> {
  using type = int32_t;  // unused
};

template <class K>
using ValueOf = decltype(std::declval<const K&>().get());

template <auto Op, int First, class... K, size_t... I>
auto runWith(std::index_sequence<I...>) {
  using R = std::invoke_result_t<decltype(Op), ValueOf<K>...>;
  typename NativeResultOf<R>::type result{};
  {
    NativeRootScope roots;
    std::tuple<K...> kinds;
    (std::get<I>(kinds).acquire(First + static_cast<int>(I), roots), ...);
    if (m3g_getPendingException() == nullptr) {
      if constexpr (std::is_void_v<R>) {
        std::invoke(Op, std::get<I>(kinds).get()...);
      } else {
        result = toNative(std::invoke(Op, std::get<I>(kinds).get()...));
      }
    }
    (std::get<I>(kinds).release(), ...);
  }
  m3g_throwPendingException();
  if constexpr (std::is_void_v<R>) {
    return;
  } else {
    return result;
  }
}

// A native of an instance method: the kinds describe words 0 (the receiver), 1, 2, ...
template <auto Op, class... K>
auto instanceNative() {
  return runWith<Op, 0, K...>(std::index_sequence_for<K...>{});
}

// A native of a static method: word 0 is the class; the kinds describe words 1, 2, ...
template <auto Op, class... K>
auto staticNative() {
  return runWith<Op, 1, K...>(std::index_sequence_for<K...>{});
}

}  // namespace glue
}  // namespace vorn::m3g
