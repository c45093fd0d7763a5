// The kernel's exception machinery: throwing, runtime exceptions by code, the runtime reserved
// stack space taken by stack overflows, the handler search, backtraces, and the type checks
// instanceof, checkcast and the reference-array store check.
//
// A throw leaves C++ as JavaThrow (kernel/java_throw.h). The engine loop that runs the faulting
// frame catches it and unwinds its frames (kernel/interpreter.cpp); an engine loop whose frames
// have no handler lets it go on to the native that called it, up to the Java code that called
// that native.
#pragma once

#include <cstdint>

#include "kernel/image_code.h"
#include "kernel/object_model.h"

namespace vorn {

// Runtime codes of the check routines.
enum RuntimeCode : int32_t {
  kRuntimeNullPointer = 0,
  kRuntimeArithmetic = 1,
  kRuntimeIndexOutOfBounds = 2,
  kRuntimeError3 = 3,
  kRuntimeMissingInterface = 5,
  kRuntimeClassCast = 6,
  kRuntimeNoClassDef = 7,
  kRuntimeAbstractMethod = 8,  // a vtable or interface table slot without code
};

// Backtrace record: a kernel object of 32 bytes holding up to four code addresses (each a return
// address minus 4, innermost first, as words) and the next record.
struct BacktraceRecord {
  ObjectHeader header;
  Ref<BacktraceRecord> next;
  uint32_t addresses[4];
};
static_assert(sizeof(BacktraceRecord) == 32);

// Halts the VM with a message and an optional exception (Part of the run glue's halt). Tests may
// replace the halt (the replacement must not return).
[[noreturn]] void VornRT_fatalError(const char* text, ObjectHeader* detail = nullptr);
using FatalHandler = void (*)(const char* text, ObjectHeader* detail);
FatalHandler setFatalHandler(FatalHandler handler);

// Throws the object; null throws NullPointerException instead.
[[noreturn]] void VornRT_throw(ObjectHeader* exception);
// Makes the exception of a runtime code (without running its constructor, backtrace recorded) and
// throws it; codes 4 and above 7 halt with "unknown exception type".
[[noreturn]] void VornRT_throwByCode(int32_t code);
[[noreturn]] void VornRT_throwNullPointer();
[[noreturn]] void VornRT_throwIndexOutOfBounds();
[[noreturn]] void VornRT_throwDivideByZero();

// The receiver's interface-table entry for the interface; runtime code 5 when it has none.
const InterfaceTableEntry* VornRT_interfaceDispatch(ObjectHeader* receiver, ClassObject* interface);

int32_t VornRT_instanceOf(ObjectHeader* object, ClassObject* cls);
ObjectHeader* VornRT_checkCast(ObjectHeader* object, ClassObject* cls);
void VornRT_arrayStoreCheck(ArrayObject* array, int32_t index, ObjectHeader* value);
// Class.isAssignableFrom over classes, interfaces and arrays.
bool isAssignable(const ClassObject* from, const ClassObject* to);

// The first handler of the method's table whose range holds address (end exclusive) and whose
// class catches the exception; null when none.
const HandlerEntry* findHandler(const HandlerEntry* table, const void* address, const ObjectHeader* exception);

// Records the backtrace of a new Throwable from the innermost Java frame outward (the heap's hook).
void recordBacktrace(ObjectHeader* throwable);
// The addresses of a Throwable's backtrace, innermost first; returns how many were written.
uint32_t backtraceOf(const ObjectHeader* throwable, uint32_t* out, uint32_t capacity);

// The throw hook of the thread scheduler: runs for every exception thrown (null: none). It may run
// Java code (the trace of "-Xexcept"), which may move the exception: what it returns is thrown.
extern ObjectHeader* (*throwHook)(ObjectHeader* exception);

}  // namespace vorn
