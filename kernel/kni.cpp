#include "kernel/kni.h"

#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/native_call_state.h"
#include "kernel/native_text.h"
#include "kernel/strings.h"

#include <string>

namespace vorn {

ObjectHeader** Vorn_pendingExceptionSlot = nullptr;
void* (*Vorn_currentNativeEventHook)() = nullptr;
uint32_t (*Vorn_findFieldHook)(ClassObject*, const char*, const char*, int32_t) = nullptr;

namespace {

struct CodeRow {
  int32_t code;
  ClassObject* KernelClasses::*cls;
};

constexpr CodeRow kCodeRows[] = {
    {kKniNullPointer, &KernelClasses::nullPointerException},
    {kKniArrayIndexOutOfBounds, &KernelClasses::arrayIndexOutOfBoundsException},
    {kKniStringIndexOutOfBounds, &KernelClasses::stringIndexOutOfBoundsException},
    {kKniIllegalArgument, &KernelClasses::illegalArgumentException},
    {kKniIO, &KernelClasses::ioException},
    {kKniIndexOutOfBounds, &KernelClasses::indexOutOfBoundsException},
};

bool isOutOfMemory(const ObjectHeader* exception) {
  return exception == heap::state().outOfMemoryError ||
         exception->descriptor->classObject == kernelClasses().outOfMemoryError;
}

// The class a throw-by-name names, with '.' or '/' separators: null when no such class is loaded
// (or it is not initialised); an erroneous class raises NoClassDefFoundError.
ClassObject* throwableClass(const char* name) {
  if (name == nullptr) return nullptr;
  std::string slashName(name);
  for (char& c : slashName) {
    if (c == '.') c = '/';
  }
  ClassObject* cls = lookupClassBySlashName(slashName.c_str());
  if (cls == nullptr) return nullptr;
  if (isErroneous(cls)) throwErroneousClass(cls);
  if ((cls->flags & kClassInitialised) == 0) return nullptr;
  return cls;
}

}  // namespace

void VornRT_setPendingException(ObjectHeader* exception) {
  if (Vorn_pendingExceptionSlot != nullptr) *Vorn_pendingExceptionSlot = exception;
}

ClassObject* VornKNI_FindClass(const char* name) { return findClassBySlashName(name); }

uint32_t VornKNI_FindField(ClassObject* cls, const char* name, const char* descriptor, int32_t kind) {
  if (cls == nullptr || name == nullptr || descriptor == nullptr || Vorn_findFieldHook == nullptr) return 0;
  return Vorn_findFieldHook(cls, name, descriptor, kind);
}

ArrayObject* VornKNI_NewByteArray(int32_t length) {
  return heap::tryNewArray(length, kernelClasses().byteArray);
}

ArrayObject* VornKNI_NewIntArray(int32_t length) {
  return heap::tryNewArray(length, kernelClasses().intArray);
}

ArrayObject* VornKNI_NewObjectArray(int32_t length) {
  return heap::tryNewArray(length, kernelClasses().objectArray);
}

StringObject* VornKNI_NewStringFromChars(const char16_t* chars, int32_t count) {
  return newStringFromChars(chars, count);
}

StringObject* VornKNI_NewStringOfLength(int32_t count) { return newStringOfLength(count); }

StringObject* VornKNI_NewStringFromUtf8(const char* text) { return newStringFromUtf8(text); }

StringObject* VornKNI_NewStringFromUtf8OrNull(const char* text) {
  try {
    return newStringFromUtf8(text);
  } catch (const JavaThrow& t) {
    if (isOutOfMemory(t.exception)) return nullptr;
    throw;
  }
}

StringObject* VornKNI_NewStringUtf8Len(const uint8_t* bytes, int32_t byteCount) {
  return newStringFromUtf8Len(bytes, byteCount);
}

StringObject* VornKNI_NewStringUtf8(const char* text, int32_t dotFlag) {
  try {
    return newStringFromUtf8(text, dotFlag != 0);
  } catch (const JavaThrow& t) {
    VornRT_setPendingException(t.exception);
    return nullptr;
  }
}

int32_t VornKNI_StringToAscii(const StringObject* string, char* buffer, int32_t capacity) {
  if (string == nullptr) throwNew(kernelClasses().nullPointerException, nullptr);
  return Vorn_utf16ToAscii(string->chars(), string->count, buffer, capacity);
}

int32_t VornKNI_StringToUtf8(const StringObject* string, char* buffer, int32_t capacity) {
  if (string == nullptr) throwNew(kernelClasses().nullPointerException, nullptr);
  if (buffer == nullptr || capacity <= 0) {
    return Vorn_utf16ToUtf8(string->chars(), string->count, nullptr, 0);
  }
  return Vorn_utf16ToUtf8(string->chars(), string->count, buffer, capacity);
}

void VornKNI_ThrowByCode(int32_t code) {
  if (code == kKniOutOfMemory) raiseJava(heap::state().outOfMemoryError);
  for (const CodeRow& row : kCodeRows) {
    if (row.code == code) throwNew(kernelClasses().*row.cls, nullptr);
  }
  // The class image never passes another code: treat one as an internal error.
  throwNew(kernelClasses().error, nullptr);
}

int32_t VornKNI_ThrowNamed(const char* name) { return VornKNI_ThrowNamedWithMessage(name, nullptr); }

int32_t VornKNI_ThrowNamedWithMessage(const char* name, const char* message) {
  ClassObject* cls = throwableClass(name);
  if (cls == nullptr) return 0;
  throwNew(cls, message);
}

int32_t VornKNI_SetPendingException(const char* name, StringObject* message) {
  ClassObject* cls = findClassBySlashName(name);
  if (cls == nullptr) return -1;
  NativeRootScope roots;
  roots.push(&message);
  ObjectHeader* exception = newThrowable(cls, nullptr);
  if (exception == nullptr) {
    exception = heap::state().outOfMemoryError;
  } else {
    referenceAt(exception, heap::kThrowableMessageOffset) = reinterpret_cast<ObjectHeader*>(message);
  }
  VornRT_setPendingException(exception);
  return 0;
}

int32_t VornKNI_CollectGarbage(int32_t mode) {
  heap::HeapState& h = heap::state();
  if (h.finalizersRunning != 0) return h.finalizersRunning;
  switch (mode) {
    case 0:
      return heap::runCollector();
    case 1:
      return heap::collect(100);
    case 2:
      heap::compactAndRelease();
      return static_cast<int32_t>(heap::freeBytes());
    default:
      return mode - 2;
  }
}

void VornKNI_Memmove(const void* source, void* destination, int32_t count) {
  if (count <= 0) return;
  VornRT_memmoveOverlapping(source, destination, static_cast<uint32_t>(count));
}

}  // namespace vorn

bool Vorn_contextInit(NativeContext* context, uint32_t sizeBytes) {
  // The region must never move: the array is allocated locked.
  vorn::heap::lockNextAllocation();
  vorn::ArrayObject* bytes =
      vorn::heap::tryNewArray(static_cast<int32_t>(sizeBytes), vorn::kernelClasses().byteArray);
  if (bytes == nullptr) return false;
  Vorn_contextInitRegion(context, bytes->elements<uint8_t>(), sizeBytes & ~3u, bytes);
  return true;
}

namespace vorn {

void* VornKNI_CurrentNativeState() {
  return Vorn_currentNativeEventHook != nullptr ? Vorn_currentNativeEventHook() : nullptr;
}

}  // namespace vorn
