#include "kernel/exceptions.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/class_dictionary.h"
#include "kernel/engine.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

FatalHandler g_fatalHandler = nullptr;

ClassObject* classOf(const ObjectHeader* object) { return object->descriptor->classObject; }

bool isObjectClass(const ClassObject* cls) {
  return cls->superclass == nullptr && (cls->flags & (kAccInterface | kClassArray | kClassPrimitive)) == 0;
}

bool isInterface(const ClassObject* cls) { return (cls->flags & kAccInterface) != 0; }
bool isArrayClass(const ClassObject* cls) { return (cls->flags & kClassArray) != 0; }

// Whether cls or one of its superinterfaces is iface.
bool extendsInterface(const ClassObject* cls, const ClassObject* iface) {
  if (cls == iface) return true;
  const ArrayObject* list = cls->interfaces;
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->length; ++i) {
    if (extendsInterface(list->elements<Ref<ClassObject>>()[i], iface)) return true;
  }
  return false;
}

ClassObject* runtimeClass(int32_t code) {
  const KernelClasses& k = kernelClasses();
  switch (code) {
    case kRuntimeNullPointer: return k.nullPointerException;
    case kRuntimeArithmetic: return findClassBySlashName("java/lang/ArithmeticException");
    case kRuntimeIndexOutOfBounds: return k.arrayIndexOutOfBoundsException;
    case kRuntimeError3:
    case kRuntimeMissingInterface: return k.error;
    case kRuntimeClassCast: return findClassBySlashName("java/lang/ClassCastException");
    case kRuntimeNoClassDef: return k.noClassDefFoundError;
    case kRuntimeAbstractMethod: return findClassBySlashName("java/lang/AbstractMethodError");
    default: return nullptr;
  }
}

// Runs the scheduler's throw hook and leaves C++ with the exception.
[[noreturn]] void throwCommon(ObjectHeader* exception) { raiseJava(exception); }

[[noreturn]] void throwNewOf(ClassObject* cls) {
  VORN_ASSERT(cls != nullptr);
  ObjectHeader* exception = newThrowable(cls, nullptr);
  throwCommon(exception != nullptr ? exception : heap::state().outOfMemoryError);
}

}  // namespace

FatalHandler setFatalHandler(FatalHandler handler) {
  FatalHandler old = g_fatalHandler;
  g_fatalHandler = handler;
  return old;
}

void VornRT_fatalError(const char* text, ObjectHeader* detail) {
  if (g_fatalHandler != nullptr) g_fatalHandler(text, detail);
  // No stack check fires any more, and the reserve counts as taken: nothing runs on.
  engine::EngineState& g = engine::state();
  g.stackBase = nullptr;
  g.javaLimit = nullptr;
  g.limitInEffect = nullptr;
  g.reserveUseCount = 1;
  std::fprintf(stderr, "VM halted: %s\n", text);
  std::fflush(stderr);
  std::abort();
}

void VornRT_throw(ObjectHeader* exception) {
  if (exception == nullptr) VornRT_throwByCode(kRuntimeNullPointer);
  // Throwing the stack-overflow error again (a handler that rethrows it) takes the reserve again,
  // as its handler gives it back.
  if (exception == engine::state().stackOverflowError) engine::useReservedStack();
  throwCommon(exception);
}

void VornRT_throwByCode(int32_t code) {
  ClassObject* cls = runtimeClass(code);
  if (cls == nullptr) VornRT_fatalError("unknown exception type");
  throwNewOf(cls);
}

void VornRT_throwNullPointer() { VornRT_throwByCode(kRuntimeNullPointer); }
void VornRT_throwIndexOutOfBounds() { VornRT_throwByCode(kRuntimeIndexOutOfBounds); }
void VornRT_throwDivideByZero() { VornRT_throwByCode(kRuntimeArithmetic); }

const InterfaceTableEntry* VornRT_interfaceDispatch(ObjectHeader* receiver, ClassObject* interface) {
  if (receiver == nullptr) VornRT_throwByCode(kRuntimeNullPointer);
  for (const InterfaceTableEntry* e = receiver->descriptor->interfaces; e != nullptr; e = e->next) {
    if (e->interface == interface) return e;
  }
  VornRT_throwByCode(kRuntimeMissingInterface);
}

bool isAssignable(const ClassObject* from, const ClassObject* to) {
  if (from == to) return true;
  if ((from->flags & kClassPrimitive) || (to->flags & kClassPrimitive)) return false;
  if (isObjectClass(to)) return true;
  if (isArrayClass(to)) {
    if (!isArrayClass(from)) return false;
    const ClassObject* fromElement = from->superclass;
    const ClassObject* toElement = to->superclass;
    if ((fromElement->flags & kClassPrimitive) || (toElement->flags & kClassPrimitive)) return fromElement == toElement;
    return isAssignable(fromElement, toElement);
  }
  if (isArrayClass(from)) return false;
  if (isInterface(to)) {
    for (const ClassObject* c = from; c != nullptr; c = c->superclass) {
      if (extendsInterface(c, to)) return true;
    }
    return false;
  }
  if (isInterface(from)) return false;
  for (const ClassObject* c = from->superclass; c != nullptr; c = c->superclass) {
    if (c == to) return true;
  }
  return false;
}

int32_t VornRT_instanceOf(ObjectHeader* object, ClassObject* cls) {
  if (object == nullptr) return 0;
  const TypeDescriptor* d = object->descriptor;
  if (d == cls->descriptor) return 1;
  if (cls->depth > kDisplayLevels) return isAssignable(classOf(object), cls) ? 1 : 0;
  if (isObjectClass(cls)) return 1;
  if (cls->depth > 0 && d->ancestor(cls->depth) == cls) return 1;
  if (isInterface(cls)) {
    for (const InterfaceTableEntry* e = d->interfaces; e != nullptr; e = e->next) {
      if (e->interface == cls) return 1;
    }
    return 0;
  }
  if (d->isArray()) return isAssignable(classOf(object), cls) ? 1 : 0;
  return 0;
}

ObjectHeader* VornRT_checkCast(ObjectHeader* object, ClassObject* cls) {
  if (object == nullptr || VornRT_instanceOf(object, cls)) return object;
  throwNewOf(runtimeClass(kRuntimeClassCast));
}

void VornRT_arrayStoreCheck(ArrayObject* array, int32_t index, ObjectHeader* value) {
  if (array == nullptr) VornRT_throwByCode(kRuntimeNullPointer);
  if (value != nullptr && !VornRT_instanceOf(value, classOf(&array->header)->superclass)) {
    throwNewOf(findClassBySlashName("java/lang/ArrayStoreException"));
  }
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(array->length)) {
    throwNewOf(kernelClasses().arrayIndexOutOfBoundsException);
  }
  array->elements<ObjectRef>()[index] = value;
}

const HandlerEntry* findHandler(const HandlerEntry* table, const void* address, const ObjectHeader* exception) {
  const auto* a = static_cast<const uint32_t*>(address);
  for (const HandlerEntry* h = table; h->start.word() > 1; ++h) {
    if (a < h->start || a >= h->end) continue;
    if (h->catchClass == nullptr || isSubclassOf(exception->descriptor, h->catchClass)) return h;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Backtraces.

void recordBacktrace(ObjectHeader* throwable) {
  ClassObject* recordClass = engine::state().backtraceClass;
  if (recordClass == nullptr || Vorn_nativeFrameRecord == nullptr) return;
  NativeRootScope roots;
  BacktraceRecord* last = nullptr;
  roots.push(&throwable);
  roots.push(&last);
  uint32_t used = 4;
  bool full = false;
  engine::forEachFrameOfContext(Vorn_nativeCallStateAdr, Vorn_nativeFrameRecord, Vorn_nativeCallStateBase,
                        [&](uint32_t*, uint32_t ret) {
                          if (full || ret == 0) return;
                          if (used == 4) {
                            auto* r = reinterpret_cast<BacktraceRecord*>(heap::allocateRaw(recordClass));
                            if (r == nullptr) {
                              full = true;
                              return;
                            }
                            if (last == nullptr) {
                              referenceAt(throwable, heap::kThrowableBacktraceOffset) = &r->header;
                            } else {
                              last->next = r;
                            }
                            last = r;
                            used = 0;
                          }
                          last->addresses[used++] = ret - 4;
                        });
}

uint32_t backtraceOf(const ObjectHeader* throwable, uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  const auto* r = reinterpret_cast<const BacktraceRecord*>(
      referenceAt(throwable, heap::kThrowableBacktraceOffset).get());
  for (; r != nullptr; r = r->next) {
    for (uint32_t a : r->addresses) {
      if (a == 0) return n;
      if (n < capacity) out[n] = a;
      ++n;
    }
  }
  return n;
}

}  // namespace vorn
