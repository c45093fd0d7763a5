// Natives of the class library's java.lang classes and of the kernel's own Java classes that only
// the kernel can do: copying arrays, class tests and instances, bits of floating-point values, the
// digits of their decimal text, memory figures, and the deep copies of upcall arguments.
#include "kernel/library_natives.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/identity_hash.h"
#include "kernel/image_dictionary.h"
#include "kernel/image_format.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/number_text.h"
#include "kernel/runtime_types.h"
#include "kernel/string_natives.h"
#include "kernel/strings.h"
#include "kernel/suite_image.h"

using namespace vorn;

namespace vorn {

ObjectHeader* (*Vorn_currentMainTaskHook)() = nullptr;
void (*Vorn_eventsQueuedHook)() = nullptr;

bool isAssignableFrom(const ClassObject* target, const ClassObject* source) {
  for (;;) {
    if (target == source) return true;
    if (((target->flags | source->flags) & kClassPrimitive) != 0) return false;
    if (target->superclass == nullptr) return true;  // java/lang/Object
    if ((target->flags & kClassArray) == 0) break;
    if ((source->flags & kClassArray) == 0) return false;
    // Arrays: the answer for the element classes.
    target = target->superclass;
    source = source->superclass;
  }
  if (source->depth > 1 && isAssignableFrom(target, source->superclass)) return true;
  if ((target->flags & kAccInterface) == 0) return false;
  const ArrayObject* interfaces = source->interfaces;
  for (int32_t i = 0; interfaces != nullptr && i < interfaces->length; ++i) {
    const ClassObject* i_class = pointerFromWord<ClassObject>(interfaces->elements<ObjectRef>()[i].word());
    if (isAssignableFrom(target, i_class)) return true;
  }
  return false;
}

}  // namespace vorn

namespace {

ClassObject* classOf(const ObjectHeader* object) { return object->descriptor->classObject; }

[[noreturn]] void throwNamed(const char* name, const char* message = nullptr) {
  if (message != nullptr) {
    VornKNI_ThrowNamedWithMessage(name, message);
  } else {
    VornKNI_ThrowNamed(name);
  }
  // The class library always holds these classes.
  VornKNI_ThrowByCode(kKniIllegalArgument);
}

uint32_t elementBytes(const ArrayObject* array) { return 1u << array->header.descriptor->elementShift(); }

// The reference slots of an object: its reference fields, or the elements of a reference array.
int32_t referenceSlots(const ObjectHeader* object) {
  const TypeDescriptor* d = object->descriptor;
  if (d->isArray()) return d->hasReferenceElements() ? reinterpret_cast<const ArrayObject*>(object)->length : 0;
  return d->referenceCount();
}

ObjectRef& referenceSlot(ObjectHeader* object, int32_t index) {
  const TypeDescriptor* d = object->descriptor;
  if (d->isArray()) return reinterpret_cast<ArrayObject*>(object)->elements<ObjectRef>()[index];
  return referenceAt(object, d->referenceOffset(index));
}

void checkSlot(const ObjectHeader* object, int32_t index) {
  if (object == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  if (index < 0 || index >= referenceSlots(object)) VornKNI_ThrowByCode(kKniArrayIndexOutOfBounds);
}

}  // namespace

extern "C" {

// System.arraycopy: see the rules of the Java API; reference elements that the destination cannot
// hold are copied one by one with the store check, the ones before a failing element staying copied.
void System_arraycopy(ClassObject*, ObjectHeader* src, int32_t srcPos, ObjectHeader* dst, int32_t dstPos, int32_t length) {
  if (src == nullptr || dst == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  if (!src->descriptor->isArray() || !dst->descriptor->isArray()) throwNamed("java/lang/ArrayStoreException");
  auto* from = reinterpret_cast<ArrayObject*>(src);
  auto* to = reinterpret_cast<ArrayObject*>(dst);
  const ClassObject* fromElement = classOf(src)->superclass;
  const ClassObject* toElement = classOf(dst)->superclass;
  if (fromElement != toElement &&
      (((fromElement->flags | toElement->flags) & kClassPrimitive) != 0)) {
    throwNamed("java/lang/ArrayStoreException");
  }
  if (srcPos < 0 || dstPos < 0 || length < 0 || srcPos > from->length - length || dstPos > to->length - length) {
    VornKNI_ThrowByCode(kKniArrayIndexOutOfBounds);
  }
  if (length == 0) return;
  if (fromElement != toElement && !isAssignableFrom(toElement, fromElement)) {
    for (int32_t i = 0; i < length; ++i) {
      ObjectHeader* value = from->elements<ObjectRef>()[srcPos + i];
      VornRT_arrayStoreCheck(to, dstPos + i, value);
      to->elements<ObjectRef>()[dstPos + i] = value;
    }
    return;
  }
  const uint32_t size = elementBytes(from);
  // memmove copies overlapping ranges of one array in the right direction.
  std::memmove(to->elements<uint8_t>() + static_cast<size_t>(dstPos) * size,
               from->elements<uint8_t>() + static_cast<size_t>(srcPos) * size, static_cast<size_t>(length) * size);
}

int32_t System_identityHashCode(ClassObject*, ObjectHeader* object) {
  return object == nullptr ? 0 : identityHash(object);
}

ArrayObject* System_defaultPropertyTable(ClassObject*) { return vorn_image.propertyTable; }

int64_t Runtime_freeMemory(ObjectHeader*) { return heap::freeBytes(); }

int64_t Runtime_totalMemory(ObjectHeader*) { return heap::heapSize(); }

void Runtime_gc(ObjectHeader*) { VornKNI_CollectGarbage(1); }

int32_t Float_floatToIntBits(ClassObject*, float value) {
  return std::isnan(value) ? 0x7fc00000 : std::bit_cast<int32_t>(value);
}

float Float_intBitsToFloat(ClassObject*, int32_t bits) { return std::bit_cast<float>(bits); }

int64_t Double_doubleToLongBits(ClassObject*, double value) {
  return std::isnan(value) ? 0x7ff8000000000000LL : std::bit_cast<int64_t>(value);
}

double Double_longBitsToDouble(ClassObject*, int64_t bits) { return std::bit_cast<double>(bits); }

double Math_sin(ClassObject*, double a) { return std::sin(a); }
double Math_cos(ClassObject*, double a) { return std::cos(a); }
double Math_tan(ClassObject*, double a) { return std::tan(a); }
double Math_sqrt(ClassObject*, double a) { return std::sqrt(a); }
double Math_ceil(ClassObject*, double a) { return std::ceil(a); }
double Math_floor(ClassObject*, double a) { return std::floor(a); }

int32_t NumberText_shortestDigits(ClassObject*, double value, int32_t isFloat, ArrayObject* digits) {
  char text[24];
  int32_t exponent = 0;
  const int n = shortestDecimal(value, isFloat != 0, text, &exponent);
  if (digits == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  if (digits->length < n) VornKNI_ThrowByCode(kKniArrayIndexOutOfBounds);
  for (int i = 0; i < n; ++i) digits->elements<char16_t>()[i] = static_cast<char16_t>(text[i]);
  return static_cast<int32_t>(static_cast<uint32_t>(exponent) << 5) | n;
}

double NumberText_parseDecimal(ClassObject*, ArrayObject* text, int32_t length, int32_t isFloat) {
  if (text == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  if (length < 0 || length > text->length) VornKNI_ThrowByCode(kKniArrayIndexOutOfBounds);
  double value = 0;
  if (!parseDecimal(reinterpret_cast<const char*>(text->elements<uint8_t>()), static_cast<size_t>(length), isFloat != 0, &value)) {
    throwNamed("java/lang/NumberFormatException");
  }
  return value;
}

int32_t Class_isAssignableFrom(ClassObject* self, ClassObject* cls) {
  if (cls == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  return isAssignableFrom(self, cls);
}

ClassObject* Class_lookUp(ClassObject*, StringObject* name) {
  if (name == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  ClassObject* cls = runtimeTypes() != nullptr ? runtimeTypes()->findClassByName(name) : nullptr;
  if (cls == nullptr) {
    std::string text;
    appendModifiedUtf8(name, &text);
    throwNamed("java/lang/ClassNotFoundException", text.c_str());
  }
  return cls;
}

// Whether the Java method that called the method calling this native belongs to a suite's image.
int32_t Class_callerIsSuite(ClassObject*) {
  int index = 0;
  bool suite = false;
  engine::forEachFrameOfContext(Vorn_nativeCallStateAdr, Vorn_nativeFrameRecord, Vorn_nativeCallStateBase,
                                [&](uint32_t* fp, uint32_t) {
                                  if (index++ != 1) return;
                                  const auto* m = pointerFromWord<const MethodCode>(fp[engine::kFrameMethod]);
                                  suite = m != nullptr && (m->owner->typeId >> 16) == kSuiteComponent;
                                });
  return suite ? 1 : 0;
}

// Class.newInstance in two calls: the checks (check set: throws or returns null), then, once the
// class is ready, a new instance made by the public no-argument constructor.
ObjectHeader* Class_instantiate(ClassObject* self, int32_t check) {
  if ((self->flags & (kAccInterface | kAccAbstract | kClassArray | kClassPrimitive)) != 0 ||
      self->constructor == nullptr || self->descriptor == nullptr) {
    throwNamed("java/lang/InstantiationException");
  }
  bool publicConstructor = false;
  for (uint32_t i = 0; (self->flags & kClassHasRecords) != 0 && i < self->methodCount; ++i) {
    const MethodRecord& m = self->methods()[i];
    if (m.code.word() == self->constructor.word()) publicConstructor = (m.flags & kAccPublic) != 0;
  }
  if ((self->flags & kAccPublic) == 0 || !publicConstructor) throwNamed("java/lang/IllegalAccessException");
  if (check != 0) return nullptr;
  ObjectHeader* object = heap::VornRT_newObject(self);
  NativeRootScope roots;
  roots.push(&object);
  const uint32_t receiver = wordFromPointer(object);
  engine::callJava(self->constructor, &receiver);
  return object;
}

// The state of a suite's class (its one-byte class static); a class without one is ready.
int32_t Class_initState(ClassObject*, ClassObject* cls) {
  return cls->classStatic != nullptr ? *cls->classStatic : kClassStateReady;
}

void Class_setInitState(ClassObject*, ClassObject* cls, int32_t state) {
  if (cls->classStatic != nullptr) *cls->classStatic = static_cast<uint8_t>(state);
}

// The engine turns calls of this intrinsic into Java calls of the class's static initialiser;
// called from native code, it calls on a nested loop.
void Class_runStaticInitialiser(ClassObject*, ClassObject* cls) {
  if (cls->staticInitialiser != nullptr) engine::callJava(cls->staticInitialiser, nullptr);
}

// The suites of this run: the running suite's image's table, else the suites built into the image
// (com/vorn/ams/Suite reads it).
ObjectHeader* Suite_table(ClassObject*) {
  if (const SuiteImageHeader* suite = suiteImage()) return suite->suites.get();
  return const_cast<ObjectHeader*>(&vorn_image_suites);
}

void Reference_register(ObjectHeader* self) { heap::registerWeakReference(self); }

ObjectHeader* Linkage_cloneArray(ClassObject*, ObjectHeader* array) {
  if (array == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  const TypeDescriptor* d = array->descriptor;
  VORN_ASSERT(d->isArray());
  NativeRootScope scope;
  scope.push(&array);
  const int32_t length = reinterpret_cast<ArrayObject*>(array)->length;
  ArrayObject* copy = heap::VornRT_newArray(length, d->classObject);
  std::memcpy(reinterpret_cast<uint8_t*>(copy) + ArrayObject::kElementsOffset,
              reinterpret_cast<const uint8_t*>(array) + ArrayObject::kElementsOffset,
              static_cast<size_t>(length) << d->elementShift());
  return reinterpret_cast<ObjectHeader*>(copy);
}

// "class.method" of the image method whose instructions hold the address, or null. The classes
// of the class table and those without a row are searched.
StringObject* Backtrace_methodAt(ClassObject*, int32_t address) {
  const void* at = pointerFromWord<const void>(static_cast<uint32_t>(address));
  auto search = [&](const ClassObject* cls) -> StringObject* {
    for (uint32_t i = 0; cls != nullptr && (cls->flags & kClassHasRecords) != 0 && i < cls->methodCount; ++i) {
      const MethodCode* code = cls->methods()[i].code;
      if (code == nullptr || !engine::codeContains(code, at)) continue;
      char name[512];
      const int32_t length = javaNameOf(imageDictionary(), cls, name, sizeof name - 2);
      const uint8_t* method = nullptr;
      uint32_t methodLength = 0;
      if (length < 0 || !imageNames().methods.imageName(code->nameId, &method, &methodLength)) return nullptr;
      std::string text(name, static_cast<size_t>(length));
      text += '.';
      text.append(reinterpret_cast<const char*>(method), methodLength);
      return newStringFromUtf8(text.c_str());
    }
    return nullptr;
  };
  const SuiteImageHeader* suite = suiteImage();
  for (const ClassTableHeader* table : {vorn_image_components.components[0].classTable.get(),
                                        suite != nullptr ? suite->classTable.get() : nullptr}) {
    for (uint32_t b = 0; table != nullptr && b < table->bucketCount(); ++b) {
      const ClassTableBucket* bucket = table->bucket(b);
      for (uint32_t r = 0; bucket != nullptr && r < bucket->rowCount; ++r)
        if (StringObject* found = search(bucket->rows()[r].classObject)) return found;
    }
  }
  for (uint32_t r = 0; r < vorn_image_unnamed_classes.count; ++r)
    if (StringObject* found = search(vorn_image_unnamed_classes.rows()[r].classObject)) return found;
  return nullptr;
}

}  // extern "C"

// The deep copies of upcall arguments (com/vorn/kernel/DeepCopy) and the dispatcher's hooks.
extern "C" {

int32_t DeepCopy_inImage(ClassObject*, ObjectHeader* object) { return object != nullptr && isImageObject(object); }

// A new object of the same class with the same fields (a new array of the same class and length
// with the same elements). The copy is made by the allocator, so a finalizable class's copy joins
// the finalisation list; its own list link is kept, not copied.
ObjectHeader* DeepCopy_shallowCopy(ClassObject*, ObjectHeader* object) {
  if (object == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  NativeRootScope roots;
  roots.push(&object);
  ClassObject* cls = classOf(object);
  if (object->descriptor->isArray()) {
    const int32_t length = reinterpret_cast<ArrayObject*>(object)->length;
    ArrayObject* copy = heap::VornRT_newArray(length, cls);
    const auto* original = reinterpret_cast<ArrayObject*>(object);
    std::memcpy(copy->elements<uint8_t>(), original->elements<uint8_t>(),
                static_cast<size_t>(length) << original->header.descriptor->elementShift());
    return reinterpret_cast<ObjectHeader*>(copy);
  }
  ObjectHeader* copy = heap::VornRT_newObject(cls);
  const uint32_t size = static_cast<uint32_t>(object->descriptor->instanceSize());
  const uint32_t link = (cls->flags & kClassFinalizable) != 0 ? heap::finalisationLinkOffset(copy) : 0;
  uint32_t keptLink = 0;
  if (link != 0) std::memcpy(&keptLink, reinterpret_cast<uint8_t*>(copy) + link, 4);
  std::memcpy(reinterpret_cast<uint8_t*>(copy) + sizeof(ObjectHeader),
              reinterpret_cast<const uint8_t*>(object) + sizeof(ObjectHeader), size - sizeof(ObjectHeader));
  if (link != 0) std::memcpy(reinterpret_cast<uint8_t*>(copy) + link, &keptLink, 4);
  return copy;
}

int32_t DeepCopy_referenceCount(ClassObject*, ObjectHeader* object) {
  if (object == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  return referenceSlots(object);
}

ObjectHeader* DeepCopy_getReference(ClassObject*, ObjectHeader* object, int32_t index) {
  checkSlot(object, index);
  return referenceSlot(object, index);
}

void DeepCopy_setReference(ClassObject*, ObjectHeader* object, int32_t index, ObjectHeader* value) {
  checkSlot(object, index);
  referenceSlot(object, index) = value;
}

ObjectHeader* EventDispatcher_currentMainTask(ClassObject*) {
  return Vorn_currentMainTaskHook != nullptr ? Vorn_currentMainTaskHook() : nullptr;
}

void EventDispatcher_eventsQueued(ClassObject*) {
  if (Vorn_eventsQueuedHook != nullptr) Vorn_eventsQueuedHook();
}

}  // extern "C"
