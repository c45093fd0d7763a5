// The object model shared by the class image, the heap and every native.
//
// Every Java object, whether it lies in the read-only class image or in the heap, starts with an
// ObjectHeader of three words. Arrays add a length word; java/lang/String and java/lang/Class have
// fixed layouts that natives and kernel code read directly. The class image is laid out exactly as
// objects look at run time, so these structs describe the image bytes as well as heap objects.
//
// A type descriptor is the word every object starts with. It points into a block of words that
// extends on both sides of that address (T):
//
//   ... reference-offset list (u16 offsets, descending, the last one at T - 22;
//       the halfword before the largest offset holds -(2 x count); padded in front to a word)
//   T - 20 .. T - 8   ancestor display: ancestor at depth 4, 3, 2, 1 (0 beyond the class's depth)
//   T - 4             instance size in bytes, or the array word (kArrayWord...)
//   T + 0             the Class object
//   T + 4             first InterfaceTableEntry or 0
//   T + 8             vtable: one code address per virtual slot (0 hashCode, 1 equals, 2 toString)
//
// Descriptors are packed back to back in the image: the words before a descriptor's list belong to
// the previous descriptor's vtable.
//
// Every pointer of these structures is a 32-bit reference word (kernel/ref.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/ref.h"

namespace vorn {

struct ClassObject;
struct ObjectHeader;
struct TypeDescriptor;
struct MethodCode;  // pre-linked method code, see kernel/image_code.h
class ClassDictionary;

// A code address: where a method's pre-linked code starts (kernel/image_code.h).
using CodeAddress = Ref<const MethodCode>;
// A reference slot: a field, an array element, a frame slot or a static holding an object or 0.
using ObjectRef = Ref<ObjectHeader>;

// ---------------------------------------------------------------------------------------------
// Object header

// Hash word: identity hash in bits 8-31, the collector's bits in bits 0-7.
inline constexpr uint32_t kHashMarkBit = 0x1;           // the collector's mark bit
inline constexpr uint32_t kHashLockCountShift = 4;      // bits 4-7: object lock count (pins it)
inline constexpr uint32_t kHashLockCountMask = 0xf0;
inline constexpr uint32_t kHashShift = 8;               // identity hash in bits 8-31
inline constexpr uint32_t kImageObjectLowBits = 3;      // image objects: hash word & 7 == 3
inline constexpr uint32_t kImageObjectMask = 7;

struct ObjectHeader {
  Ref<const TypeDescriptor> descriptor;  // 0x00
  uint32_t hashWord;                 // 0x04
  uint32_t lockWord;                 // 0x08: 0, owning thread, monitor, or 2n + 1 (image objects)
};
static_assert(sizeof(ObjectHeader) == 12);
static_assert(offsetof(ObjectHeader, descriptor) == 0);
static_assert(offsetof(ObjectHeader, hashWord) == 4);
static_assert(offsetof(ObjectHeader, lockWord) == 8);

inline bool isImageObject(const ObjectHeader* object) {
  return (object->hashWord & kImageObjectMask) == kImageObjectLowBits;
}

// The reference word at a byte offset of an object (a field the class layout or the kernel fixes).
inline ObjectRef& referenceAt(ObjectHeader* object, uint32_t offset) {
  return *reinterpret_cast<ObjectRef*>(reinterpret_cast<uint8_t*>(object) + offset);
}
inline const ObjectRef& referenceAt(const ObjectHeader* object, uint32_t offset) {
  return *reinterpret_cast<const ObjectRef*>(reinterpret_cast<const uint8_t*>(object) + offset);
}

// ---------------------------------------------------------------------------------------------
// Arrays: the header, a 32-bit element count at byte 12, the elements from byte 16 (references
// are 32-bit, long and double 64-bit).

struct ArrayObject {
  ObjectHeader header;  // 0x00
  int32_t length;       // 0x0c

  // Elements of a reference array are words: read them as Ref<T>, never as pointers.
  template <typename T>
  T* elements() {
    static_assert(!std::is_pointer_v<T>, "reference elements are Ref words");
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + kElementsOffset);
  }
  template <typename T>
  const T* elements() const {
    static_assert(!std::is_pointer_v<T>, "reference elements are Ref words");
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(this) + kElementsOffset);
  }
  static constexpr uint32_t kElementsOffset = 16;
};
static_assert(offsetof(ArrayObject, length) == 12);
static_assert(sizeof(ArrayObject) == 16);

// ---------------------------------------------------------------------------------------------
// java/lang/String (instance size 30).
//
// offset: with value set, the byte offset of the first character from value (16 + 2 x first
// index); with value null, the absolute address of the first character (the image's literals
// point into the UTF-16 pool). In both cases the characters are at value + offset.

struct StringObject {
  ObjectHeader header;  // 0x00
  Ref<ArrayObject> value;  // 0x0c: char[] or null
  uint32_t offset;      // 0x10
  int32_t count;        // 0x14: UTF-16 units
  Ref<StringObject> next;  // 0x18: next String in its intern bucket
  uint8_t interned;     // 0x1c
  uint8_t flag;         // 0x1d: one further flag byte

  // The sum is taken in 32 bits, as the words are.
  const char16_t* chars() const { return pointerFromWord<const char16_t>(value.word() + offset); }
};
inline constexpr int32_t kStringInstanceSize = 30;
static_assert(offsetof(StringObject, value) == 0x0c);
static_assert(offsetof(StringObject, offset) == 0x10);
static_assert(offsetof(StringObject, count) == 0x14);
static_assert(offsetof(StringObject, next) == 0x18);
static_assert(offsetof(StringObject, interned) == 0x1c);
static_assert(offsetof(StringObject, flag) == 0x1d);

// ---------------------------------------------------------------------------------------------
// Member records (16 bytes each), stored after the Class object when class flag bit 31 is set:
// first every method record, then every field record.

inline constexpr uint32_t kMethodConstructor = 1u << 26;
inline constexpr uint32_t kMethodPublicApi = 1u << 31;
inline constexpr uint16_t kNotVirtual = 0xffff;

struct MethodRecord {
  uint32_t flags;        // 0x00: Java access flags in bits 0-15
  uint16_t nameId;       // 0x04: methods name table
  uint16_t signatureId;  // 0x06: signatures name table or short form
  CodeAddress code;      // 0x08
  uint16_t vtableSlot;   // 0x0c: kNotVirtual when not virtual
  uint16_t codeSize;     // 0x0e: bytes
};
static_assert(sizeof(MethodRecord) == 16);
static_assert(offsetof(MethodRecord, nameId) == 4);
static_assert(offsetof(MethodRecord, signatureId) == 6);
static_assert(offsetof(MethodRecord, code) == 8);
static_assert(offsetof(MethodRecord, vtableSlot) == 12);
static_assert(offsetof(MethodRecord, codeSize) == 14);

inline constexpr uint32_t kFieldStatic = 0x0008;
inline constexpr uint32_t kFieldConstant = 1u << 24;
inline constexpr uint32_t kFieldPublicApi = 1u << 31;

struct FieldRecord {
  uint32_t flags;    // 0x00: Java access flags in bits 0-15 (bit 3 static)
  uint16_t nameId;   // 0x04: fields name table
  uint16_t type;     // 0x06: primitive type code 4-11 or the type id of the field's class
  uint32_t value;    // 0x08: static address, instance offset, or the constant itself
  uint32_t reserved; // 0x0c: 0
};
static_assert(sizeof(FieldRecord) == 16);
static_assert(offsetof(FieldRecord, nameId) == 4);
static_assert(offsetof(FieldRecord, type) == 6);
static_assert(offsetof(FieldRecord, value) == 8);
static_assert(offsetof(FieldRecord, reserved) == 12);

// ---------------------------------------------------------------------------------------------
// java/lang/Class

// Class flags: Java access flags in bits 0-15, then the kernel's bits.
inline constexpr uint32_t kAccPublic = 0x0001;
inline constexpr uint32_t kAccStatic = 0x0008;
inline constexpr uint32_t kAccFinal = 0x0010;
inline constexpr uint32_t kAccSuper = 0x0020;
inline constexpr uint32_t kAccInterface = 0x0200;
inline constexpr uint32_t kAccAbstract = 0x0400;
inline constexpr uint32_t kClassInitialised = 1u << 19;
inline constexpr uint32_t kClassRuntime = 1u << 23;
inline constexpr uint32_t kClassPrimitive = 1u << 24;
inline constexpr uint32_t kClassArray = 1u << 25;
inline constexpr uint32_t kClassThrowable = 1u << 27;
inline constexpr uint32_t kClassFinalizable = 1u << 28;
// An erroneous class of a suite image: the word after its (zero) member counts is the String
// naming the class whose absence made it erroneous, which every use of it reports.
inline constexpr uint32_t kClassMissingName = 1u << 29;
inline constexpr uint32_t kClassHasRecords = 1u << 31;
// Bits 16, 18, 19 and 30 are set in every image class.
inline constexpr uint32_t kImageClassBits = (1u << 16) | (1u << 18) | (1u << 19) | (1u << 30);
// Flags of an array class made at run time (final, abstract, initialised, array, made at run
// time), plus the element's public bit.
inline constexpr uint32_t kRuntimeArrayClassFlags = 0x02C80410;

struct ClassObject {
  ObjectHeader header;                 // 0x00: descriptor of java/lang/Class, hash, lock
  uint32_t flags;                      // 0x0c
  uint32_t typeId;                     // 0x10
  Ref<ClassObject> superclass;           // 0x14: element class for an array class
  Ref<ArrayObject> interfaces;           // 0x18: Class[] or null
  int32_t instanceSize;                  // 0x1c: negative = erroneous
  uint16_t depth;                        // 0x20: java/lang/Object 0
  uint16_t vtableSlots;                  // 0x22
  Ref<const TypeDescriptor> descriptor;  // 0x24: instances' descriptor (0: interface, abstract)
  CodeAddress constructor;               // 0x28: no-argument constructor or 0
  CodeAddress staticInitialiser;         // 0x2c
  Ref<uint8_t> classStatic;              // 0x30: one-byte static of the class or 0
  uint16_t methodCount;                // 0x34
  uint16_t fieldCount;                 // 0x36
  // 0x38: member records when flags bit 31 is set.

  const MethodRecord* methods() const {
    return reinterpret_cast<const MethodRecord*>(reinterpret_cast<const uint8_t*>(this) +
                                                 kRecordsOffset);
  }
  const FieldRecord* fields() const {
    return reinterpret_cast<const FieldRecord*>(methods() + methodCount);
  }
  static constexpr uint32_t kRecordsOffset = 0x38;
};
static_assert(offsetof(ClassObject, flags) == 0x0c);
static_assert(offsetof(ClassObject, typeId) == 0x10);
static_assert(offsetof(ClassObject, superclass) == 0x14);
static_assert(offsetof(ClassObject, interfaces) == 0x18);
static_assert(offsetof(ClassObject, instanceSize) == 0x1c);
static_assert(offsetof(ClassObject, depth) == 0x20);
static_assert(offsetof(ClassObject, vtableSlots) == 0x22);
static_assert(offsetof(ClassObject, descriptor) == 0x24);
static_assert(offsetof(ClassObject, constructor) == 0x28);
static_assert(offsetof(ClassObject, staticInitialiser) == 0x2c);
static_assert(offsetof(ClassObject, classStatic) == 0x30);
static_assert(offsetof(ClassObject, methodCount) == 0x34);
static_assert(offsetof(ClassObject, fieldCount) == 0x36);
static_assert(sizeof(ClassObject) == 0x38);

// A Class made at run time: the image layout up to 0x34 (without records), then the kernel's
// fields. Allocated as 96 bytes.
struct RuntimeClassObject {
  ObjectHeader header;
  uint32_t flags;
  uint32_t typeId;
  Ref<ClassObject> superclass;
  Ref<ArrayObject> interfaces;
  int32_t instanceSize;
  uint16_t depth;
  uint16_t vtableSlots;
  Ref<const TypeDescriptor> descriptor;
  CodeAddress constructor;
  CodeAddress staticInitialiser;
  Ref<uint8_t> classStatic;
  Ref<ClassDictionary> dictionary;  // 0x34: the ClassDictionary that made it (in low memory)
  uint16_t packageId;     // 0x38
  uint16_t classNameId;   // 0x3a
  uint16_t dimensions;    // 0x3c
};
inline constexpr int32_t kRuntimeClassSize = 96;
static_assert(offsetof(RuntimeClassObject, classStatic) == offsetof(ClassObject, classStatic));
static_assert(offsetof(RuntimeClassObject, dictionary) == 0x34);
static_assert(offsetof(RuntimeClassObject, packageId) == 0x38);
static_assert(offsetof(RuntimeClassObject, classNameId) == 0x3a);
static_assert(offsetof(RuntimeClassObject, dimensions) == 0x3c);
static_assert(sizeof(RuntimeClassObject) <= kRuntimeClassSize);

// ---------------------------------------------------------------------------------------------
// Type descriptors

// Array word (at T - 4 of an array class's descriptor).
inline constexpr uint32_t kArrayWord = 0x80000000;
inline constexpr uint32_t kArrayWordReferences = 0x100;
inline constexpr uint32_t kArrayWordShiftMask = 0x3;   // log2 of the element size
inline constexpr int kDisplayLevels = 4;

// An interface's entry in a descriptor's chain: the interface, the next entry, then the code
// addresses of the interface's methods in the interface's slot order.
struct InterfaceTableEntry {
  Ref<ClassObject> interface;
  Ref<const InterfaceTableEntry> next;
  // followed by CodeAddress methods[]
  const CodeAddress* methods() const {
    return reinterpret_cast<const CodeAddress*>(this + 1);
  }
};
static_assert(sizeof(InterfaceTableEntry) == 8);

struct TypeDescriptor {
  Ref<ClassObject> classObject;                // T + 0
  Ref<const InterfaceTableEntry> interfaces;   // T + 4
  // T + 8: vtable

  const CodeAddress* vtable() const {
    return reinterpret_cast<const CodeAddress*>(reinterpret_cast<const uint8_t*>(this) + 8);
  }
  // T - 4: instance size, or the array word.
  uint32_t sizeWord() const { return word(-4); }
  bool isArray() const { return (sizeWord() & kArrayWord) != 0; }
  bool hasReferenceElements() const { return (sizeWord() & kArrayWordReferences) != 0; }
  uint32_t elementShift() const { return sizeWord() & kArrayWordShiftMask; }
  int32_t instanceSize() const { return static_cast<int32_t>(sizeWord()); }
  // The ancestor at depth 1..4 (T - 8 .. T - 20); 0 beyond the class's depth.
  ClassObject* ancestor(int depth) const { return pointerFromWord<ClassObject>(word(-4 - 4 * depth)); }
  // Reference-offset list: the i-th offset counted from T - 22 downward (the smallest first).
  int referenceCount() const { return listLength(); }
  uint16_t referenceOffset(int i) const { return halfword(-22 - 2 * i); }

 private:
  uint32_t word(int offset) const {
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + offset);
  }
  uint16_t halfword(int offset) const {
    return *reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(this) + offset);
  }
  // Offsets are positive and below 0x8000; the count halfword is 0 or negative.
  int listLength() const {
    int n = 0;
    while (static_cast<int16_t>(halfword(-22 - 2 * n)) > 0) ++n;
    return n;
  }
};
static_assert(offsetof(TypeDescriptor, classObject) == 0);
static_assert(offsetof(TypeDescriptor, interfaces) == 4);

// ---------------------------------------------------------------------------------------------
// Primitive type codes and signature codes.

enum TypeCode : uint16_t {
  kTypeBoolean = 4,
  kTypeChar = 5,
  kTypeFloat = 6,
  kTypeDouble = 7,
  kTypeByte = 8,
  kTypeShort = 9,
  kTypeInt = 10,
  kTypeLong = 11,
};
// Type ids of image classes are at least 0x40, so they never collide with a primitive code.
inline constexpr uint32_t kFirstClassTypeId = 0x40;

}  // namespace vorn
