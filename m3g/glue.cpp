// The glue services: handles of Java peers, the Graphics3D handle and the finalized flag, and the
// raising of the engine's pending exception in Java.
#include "m3g/glue.h"

#include <cstring>

#include "kernel/kni.h"

using namespace vorn;
using namespace vorn::m3g;

namespace {

// Field kinds of VornKNI_FindField.
constexpr int32_t kInstanceField = 0;
constexpr int32_t kStaticField = 8;

// The byte offset of the `handle` field that the peers of one class family share, found once. A
// class that is not (yet) in the image gives 0, which reads as "no handle".
struct HandleField {
  const char* className;
  uint32_t offset = 0;

  uint32_t get() {
    if (offset == 0) offset = VornKNI_FindField(VornKNI_FindClass(className), "handle", "I", kInstanceField);
    return offset;
  }
};

HandleField object3DHandle{"javax/microedition/m3g/Object3D"};
HandleField transformHandle{"javax/microedition/m3g/Transform"};
HandleField rayIntersectionHandle{"javax/microedition/m3g/RayIntersection"};

int32_t handleThrough(HandleField& field, const ObjectHeader* object) {
  if (object == nullptr) return 0;
  const uint32_t offset = field.get();
  if (offset == 0) return 0;
  int32_t handle;
  std::memcpy(&handle, reinterpret_cast<const uint8_t*>(object) + offset, sizeof handle);
  return handle;
}

const ObjectHeader* argObject(int32_t i) { return pointerFromWord<ObjectHeader>(Vorn_stubArgumentArea[i]); }

// The storage of a static field, or null when the class or field is missing.
template <class T>
T* staticField(const char* className, const char* name, const char* descriptor) {
  const uint32_t address = VornKNI_FindField(VornKNI_FindClass(className), name, descriptor, kStaticField);
  return pointerFromWord<T>(address);
}

}  // namespace

int32_t m3g_getArgHandle(int32_t i) { return handleThrough(object3DHandle, argObject(i)); }
int32_t m3g_getTransformArgHandle(int32_t i) { return handleThrough(transformHandle, argObject(i)); }
int32_t m3g_getRayIntersectionArgHandle(int32_t i) { return handleThrough(rayIntersectionHandle, argObject(i)); }
int32_t m3g_getObjectHandle(const ObjectHeader* object) { return handleThrough(object3DHandle, object); }

int32_t m3g_getGraphics3DHandle() {
  const int32_t* handle = staticField<int32_t>("javax/microedition/m3g/Graphics3D", "handle", "I");
  return handle == nullptr ? 0 : *handle;
}

void m3g_setGraphics3DHandle(int32_t value) {
  if (int32_t* handle = staticField<int32_t>("javax/microedition/m3g/Graphics3D", "handle", "I")) *handle = value;
}

void m3g_setFinalized() {
  if (uint8_t* finalized = staticField<uint8_t>("javax/microedition/m3g/Object3D", "finalized", "Z")) *finalized = 1;
}

void m3g_throwPendingException() {
  const char* name = m3g_takePendingException();
  if (name == nullptr) return;
  // The message string is made first: making it may collect, and nothing of the native's is held
  // any more.
  StringObject* message = VornKNI_NewStringUtf8("", 0);
  VornKNI_SetPendingException(name, message);
}
