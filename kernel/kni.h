// The kernel routines made for native callers.
//
// All run on the VM thread. Routines that allocate may collect and compact: a native holds the
// Java references it keeps across them in root entries (NativeRootScope). The throwing routines
// leave the native by a JavaThrow (kernel/java_throw.h).
#pragma once

#include "kernel/object_model.h"

#include <cstdint>

namespace vorn {

// Exception codes of VornKNI_ThrowByCode.
enum KniExceptionCode : int32_t {
  kKniNullPointer = 0,
  kKniArrayIndexOutOfBounds = 1,
  kKniStringIndexOutOfBounds = 16,
  kKniIllegalArgument = 17,
  kKniOutOfMemory = 18,  // the preallocated OutOfMemoryError, the same object every time
  kKniIO = 19,
  kKniIndexOutOfBounds = 20,
};

// The pending-exception word of the innermost stub-native frame while a stub native runs (the
// execution engine sets and clears it); null when none runs.
extern ObjectHeader** Vorn_pendingExceptionSlot;
void VornRT_setPendingException(ObjectHeader* exception);

// The current Java thread's NativeEvent, made on first use, as the thread machinery provides it
// (null until it does, or when memory is exhausted).
extern void* (*Vorn_currentNativeEventHook)();

// Field lookup as the class dictionary provides it: the byte offset, address or constant address
// of the field (an address as its 32-bit word, pointerFromWord turns it back), or 0 when absent
// (see VornKNI_FindField).
extern uint32_t (*Vorn_findFieldHook)(ClassObject* cls, const char* name, const char* descriptor,
                                      int32_t kind);

ClassObject* VornKNI_FindClass(const char* name);
uint32_t VornKNI_FindField(ClassObject* cls, const char* name, const char* descriptor, int32_t kind);

ArrayObject* VornKNI_NewByteArray(int32_t length);
ArrayObject* VornKNI_NewIntArray(int32_t length);
ArrayObject* VornKNI_NewObjectArray(int32_t length);

StringObject* VornKNI_NewStringFromChars(const char16_t* chars, int32_t count);
StringObject* VornKNI_NewStringOfLength(int32_t count);
StringObject* VornKNI_NewStringFromUtf8(const char* text);
StringObject* VornKNI_NewStringFromUtf8OrNull(const char* text);
StringObject* VornKNI_NewStringUtf8Len(const uint8_t* bytes, int32_t byteCount);
StringObject* VornKNI_NewStringUtf8(const char* text, int32_t dotFlag);

int32_t VornKNI_StringToAscii(const StringObject* string, char* buffer, int32_t capacity);
int32_t VornKNI_StringToUtf8(const StringObject* string, char* buffer, int32_t capacity);

[[noreturn]] void VornKNI_ThrowByCode(int32_t code);
int32_t VornKNI_ThrowNamed(const char* name);
int32_t VornKNI_ThrowNamedWithMessage(const char* name, const char* message);
int32_t VornKNI_SetPendingException(const char* name, StringObject* message);

int32_t VornKNI_CollectGarbage(int32_t mode);
void VornKNI_Memmove(const void* source, void* destination, int32_t count);
// The current Java thread's NativeEvent, made when the thread has none yet (it may allocate: the
// caller's Java references are roots meanwhile); null when memory is exhausted.
void* VornKNI_CurrentNativeState();

}  // namespace vorn
