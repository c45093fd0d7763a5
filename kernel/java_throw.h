// How a Java exception leaves kernel and native C++ code.
//
// The routines that "never return" to a native (VornKNI_ThrowByCode, VornKNI_ThrowNamed, the
// allocator's exceptions) throw a JavaThrow. The execution engine catches it at the native's call
// site and raises the exception in the calling Java code, so natives release what they hold through
// RAII (NativeRootScope restores the root stack). No JavaThrow may cross a C library frame.
#pragma once

#include "kernel/object_model.h"

namespace vorn {

struct JavaThrow {
  ObjectHeader* exception;
};

[[noreturn]] void throwJava(ObjectHeader* exception);

// A new throw: the scheduler's throw hook runs (the trace of "-Xexcept", the cancellation of an
// abandoned blocking native), then the exception leaves C++. throwJava alone only carries an
// exception on (out of an engine loop that has no handler for it).
[[noreturn]] void raiseJava(ObjectHeader* exception);

// Makes a new instance of cls without running a constructor (its backtrace recorded), sets the
// detail message (modified UTF-8, or null for none) and throws it. When the instance cannot be
// allocated the preallocated OutOfMemoryError is thrown instead.
[[noreturn]] void throwNew(ClassObject* cls, const char* message);

// The new exception object throwNew would throw, or null when it cannot be allocated.
ObjectHeader* newThrowable(ClassObject* cls, const char* message);

}  // namespace vorn
