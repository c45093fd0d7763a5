#include "kernel/java_throw.h"

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/native_call_state.h"
#include "kernel/strings.h"
#include "kernel/vorn_assert.h"

namespace vorn {

ObjectHeader* (*throwHook)(ObjectHeader* exception) = nullptr;

void throwJava(ObjectHeader* exception) { throw JavaThrow{exception}; }

void raiseJava(ObjectHeader* exception) {
  if (throwHook != nullptr) exception = throwHook(exception);
  throwJava(exception);
}

ObjectHeader* newThrowable(ClassObject* cls, const char* message) {
  VORN_ASSERT(cls != nullptr);
  ObjectHeader* exception = heap::allocateRaw(cls);
  if (exception == nullptr) return nullptr;
  NativeRootScope roots;
  roots.push(&exception);
  if (heap::state().recordBacktrace != nullptr) heap::state().recordBacktrace(exception);
  if (message != nullptr) {
    StringObject* text = newStringFromUtf8(message);
    referenceAt(exception, heap::kThrowableMessageOffset) = reinterpret_cast<ObjectHeader*>(text);
  }
  return exception;
}

void throwNew(ClassObject* cls, const char* message) {
  ObjectHeader* exception = newThrowable(cls, message);
  raiseJava(exception != nullptr ? exception : heap::state().outOfMemoryError);
}

}  // namespace vorn
