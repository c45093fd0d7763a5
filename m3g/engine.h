// The 3D engine's process-wide state: its allocator, its one pending exception and the scratch
// buffers that all objects share.
//
// Only the VM thread enters the engine (every native runs on it), so none of this is locked.
// Engine objects are Java peers: their addresses are kept in Java int fields, so every engine
// allocation comes from the low region that Java words can address (m3g_alloc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace vorn::m3g {

// The Java exceptions the engine raises, by their entry in the class-name table.
enum class JavaException : uint8_t {
  IllegalArgument = 0,
  OutOfMemory = 1,
  Arithmetic = 2,
  IllegalState = 3,
  IndexOutOfBounds = 4,
  NullPointer = 5,
  IO = 6,
};

inline constexpr const char* kExceptionClassNames[] = {
    "java/lang/IllegalArgumentException",  "java/lang/OutOfMemoryError",
    "java/lang/ArithmeticException",       "java/lang/IllegalStateException",
    "java/lang/IndexOutOfBoundsException", "java/lang/NullPointerException",
    "java/io/IOException",
};
static_assert(std::size(kExceptionClassNames) == static_cast<size_t>(JavaException::IO) + 1);

// A keyframe's component count is a byte, so blends and samples never need more room than this.
inline constexpr int kMaxAnimationComponents = 255;

class TriangleStripArray;
class World;

struct EngineGlobals {
  // The class name of the exception the current native raises when it returns; null for none.
  const char* pendingException = nullptr;
  // Where applyAnimation sums the weighted samples of one property, and where a track's sequence
  // writes one sample.
  float animationAccumulator[kMaxAnimationComponents];
  float animSample[kMaxAnimationComponents];
  // The last column-major matrix handed out (valid until the next such call).
  float columnMajorBuffer[16];
  int32_t fixedColumnMajorBuffer[16];
  // Every World, newest first (linked through World::nextWorld): a change of any scene marks the
  // render queue of each of them stale.
  World* worldList = nullptr;
  // 1 when a light changed, or a light joined or left a scene, since the last queue render.
  uint8_t lightsChanged = 0;
  // The light set whose lights GL holds: a queue's lightSet after a World render sent all its
  // lights, 0 when they are unknown (a render(Node), an immediate render or new GL state came
  // since). A World render sends every light parameter again unless it finds its own set there.
  uint32_t lightsInGL = 0;
  // The last light set number handed to a collected queue.
  uint32_t lastLightSet = 0;
  // Users of the render-queue node pools: every RenderQueue and the Graphics3D context.
  int32_t queuePoolUsers = 0;
  // Every TriangleStripArray, newest first (linked through TriangleStripArray::next): identical
  // implicit arrays are found here and shared.
  TriangleStripArray* indexBufferList = nullptr;
};

EngineGlobals& globals();

}  // namespace vorn::m3g

// Records an exception for the current native; the first one recorded stays.
void m3g_setPendingException(vorn::m3g::JavaException exception);
// The class name of the pending exception, or null. Engine code tests it after every call that can
// fail and stops changing state when it is set.
const char* m3g_getPendingException();
// Empties the slot and returns what it held (the glue throws it).
const char* m3g_takePendingException();

// Engine memory: size 0 gives null without an exception; a failure makes OutOfMemoryError pending
// and gives null. Blocks are 16-byte aligned; their contents are undefined.
void* m3g_alloc(size_t size);
void m3g_free(void* block);

// An engine object built in engine memory, or null with OutOfMemoryError pending. Constructors of
// engine classes do not throw.
template <class T, class... A>
T* m3g_new(A&&... args) {
  void* p = m3g_alloc(sizeof(T));
  return p == nullptr ? nullptr : new (p) T(std::forward<A>(args)...);
}

// Destroys and frees an object made by m3g_new (through its virtual destructor where it has one).
template <class T>
void m3g_delete(T* object) {
  if (object == nullptr) return;
  object->~T();
  m3g_free(object);
}
