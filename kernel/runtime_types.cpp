/*
 * Adds to the class dictionary what the image lacks (run-time names, type rows and array Classes),
 * keeping every table in heap arrays that are registered as kernel roots. Names go into byte
 * chains, one per bucket, and probe on to the next bucket when a chain holds its position limit.
 * Type rows are four 16-bit units in 256 char[] buckets, and their ids carry the bucket and a
 * 1-based slot. runtimeClassOf builds array Classes one dimension at a time over the deepest level
 * that has a Class. installRuntimeTypes wires one global instance into the dictionary, the class
 * lookup and the field hook, and uninstallRuntimeTypes unwires it.
 */
#include "kernel/runtime_types.h"

#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/native_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vorn {

namespace {

// kRowUnits is the units of one type row: key (package + 1), class name id, dimensions, and the
// Class index + 1 (0 while no Class exists). The growth limits switch the buckets and classes_
// from doubling to adding that many elements.
constexpr uint32_t kRowUnits = 4;
constexpr int32_t kFirstBucketUnits = 16;
constexpr int32_t kBucketGrowthLimit = 400;
constexpr int32_t kClassesGrowthLimit = 1024;
constexpr uint32_t kFirstChainBytes = 16;

RuntimeTypes* g_runtimeTypes = nullptr;

// Multiplies by 31 with uint32 wrap-around: the bytes {1, 2} give 31 * 1 + 2 = 33.
uint32_t hashOf(const uint8_t* bytes, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = 31 * h + bytes[i];
  return h;
}

// Registers the address of the field itself, so the heap works with whatever array the field holds
// at the time.
ObjectHeader** rootSlot(ArrayObject** array) { return reinterpret_cast<ObjectHeader**>(array); }

Ref<ArrayObject>& objectElement(ArrayObject* array, uint32_t index) {
  return array->elements<Ref<ArrayObject>>()[index];
}

// Element shift of an array of the primitive type code (boolean and byte 0, char and short 1,
// int and float 2, long and double 3).
uint32_t primitiveShift(uint16_t code) {
  switch (code) {
    case kTypeBoolean:
    case kTypeByte:
      return 0;
    case kTypeChar:
    case kTypeShort:
      return 1;
    case kTypeInt:
    case kTypeFloat:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// One array type descriptor in low memory (every object of the class points at it): the
// reference-offset count word, the display, the array word, then the descriptor proper (Class,
// interface table, vtable).
struct RuntimeTypes::DescriptorBlock {
  DescriptorBlock* next;
  uint32_t words[1];  // [count word][display x4][array word] T:[class][itable][vtable...]
  static constexpr uint32_t kWordsBefore = 6;
};

// Both tables are rooted while still null; they are allocated on first use.
RuntimeTypes::RuntimeTypes(ClassDictionary& dictionary, NameTable* fields)
    : dictionary_(dictionary), fields_(fields) {
  heap::addKernelRoot(rootSlot(&typeBuckets_));
  heap::addKernelRoot(rootSlot(&classes_));
}

// Unroots each table that rootTable registered and resets its run-time counts, then frees every
// descriptor block, so no array Class made here may outlive this object.
RuntimeTypes::~RuntimeTypes() {
  heap::removeKernelRoot(rootSlot(&typeBuckets_));
  heap::removeKernelRoot(rootSlot(&classes_));
  for (NameTable* table : rootedTables_) {
    if (table == nullptr) continue;
    heap::removeKernelRoot(rootSlot(&table->runtimeBuckets));
    table->runtimeBuckets = nullptr;
    table->runtimeNameBytes = 0;
    table->runtimeNameCount = 0;
  }
  while (descriptors_ != nullptr) {
    DescriptorBlock* next = descriptors_->next;
    Vorn_lowFree(descriptors_);
    descriptors_ = next;
  }
}

// Registers each table at most once; a table already in a slot returns at once, and a new one
// takes the first empty slot.
void RuntimeTypes::rootTable(NameTable& table) {
  for (NameTable*& slot : rootedTables_) {
    if (slot == &table) return;
    if (slot == nullptr) {
      slot = &table;
      heap::addKernelRoot(rootSlot(&table.runtimeBuckets));
      return;
    }
  }
}

uint16_t RuntimeTypes::findOrAddName(NameTable& table, const uint8_t* bytes, uint32_t length, bool add) {
  // A table without run-time buckets (mask or position limit 0) has no run-time names, so nothing
  // is found or added.
  if (length == 0 || table.runtimeBucketMask == 0 || table.runtimePositionLimit == 0) return 0;
  const uint32_t home = hashOf(bytes, length) & table.runtimeBucketMask;
  uint32_t bucket = home;
  uint32_t position = 1;
  uint32_t used = 0;
  // Linear probing: a bucket whose chain already holds runtimePositionLimit names sends the search
  // on to the next bucket, wrapping at the mask, until it reaches a bucket with room or comes back
  // to home.
  for (;;) {
    position = 1;
    used = 0;
    ArrayObject* chain = table.runtimeBuckets != nullptr ? objectElement(table.runtimeBuckets, bucket) : nullptr;
    if (chain != nullptr) {
      const uint8_t* const start = chain->elements<uint8_t>();
      const uint8_t* p = start;
      while (*p != 0) {
        const uint32_t n = readNameLength(p);
        if (n == length && std::memcmp(p, bytes, n) == 0) {
          // The id packs the bucket above runtimeShift, the run-time bit, and the name's 1-based
          // position in its chain.
          return static_cast<uint16_t>((bucket << table.runtimeShift) | kRuntimeNameBit | position);
        }
        p += n;
        ++position;
      }
      used = static_cast<uint32_t>(p - start);
    }
    // A chain with room means the name was never added anywhere further on.
    if (position <= table.runtimePositionLimit) break;
    // Position ends as the name count + 1: with a limit of 3, a chain holding 3 names leaves
    // position 4 and moves the search on.
    bucket = (bucket + 1) & table.runtimeBucketMask;
    if (bucket == home) break;
  }
  // Having come back to home means every bucket is full, so even an add gives 0.
  if (!add || position > table.runtimePositionLimit) return 0;

  rootTable(table);
  if (table.runtimeBuckets == nullptr) {
    table.runtimeBuckets = heap::VornRT_newArray(static_cast<int32_t>(table.runtimeBucketMask + 1),
                                                 kernelClasses().objectArray);
  }
  // The chain's byte[] must hold the used bytes, the length groups, the name and the end byte.
  ArrayObject* chain = objectElement(table.runtimeBuckets, bucket);
  // The extra 6 bytes are up to 5 length groups and the end byte. Example: used 10 and length 8
  // need 24, so a 16-byte chain grows to 32.
  const uint64_t needed = uint64_t{used} + length + 6;
  if (chain == nullptr || chain->length < static_cast<int64_t>(needed)) {
    uint64_t size = chain == nullptr ? kFirstChainBytes : 2 * uint64_t(chain->length);
    while (size < needed) size *= 2;
    // The array length is an int32, so a chain that would need more gives 0 rather than a
    // truncated size.
    if (size > INT32_MAX) return 0;
    // (The name's bytes lie outside the heap: callers pass byte strings, never Java arrays.)
    ArrayObject* bigger = heap::VornRT_newArray(static_cast<int32_t>(size), kernelClasses().byteArray);
    // The chain is read again from the bucket array because the allocation before it may have run
    // the collector.
    chain = objectElement(table.runtimeBuckets, bucket);
    if (chain != nullptr) std::memcpy(bigger->elements<uint8_t>(), chain->elements<uint8_t>(), used);
    objectElement(table.runtimeBuckets, bucket) = bigger;
    chain = bigger;
  }
  uint8_t* out = chain->elements<uint8_t>() + used;
  uint32_t written = 0;
  // Length in 7-bit groups, most significant first; only the last group carries bit 7.
  int groups = 1;
  while (groups < 5 && (length >> (7 * groups)) != 0) ++groups;
  // Example: length 200 gives two groups, 0x01 and then 0x80 | 72 = 0xC8.
  for (int g = groups - 1; g >= 0; --g) {
    const auto group = static_cast<uint8_t>((length >> (7 * g)) & 0x7f);
    out[written++] = g == 0 ? static_cast<uint8_t>(0x80 | group) : group;
  }
  std::memcpy(out + written, bytes, length);
  written += length;
  out[written] = 0;
  // The count of bytes leaves out the end byte, which the next name overwrites.
  table.runtimeNameBytes += written;
  ++table.runtimeNameCount;
  return static_cast<uint16_t>((bucket << table.runtimeShift) | kRuntimeNameBit | position);
}

uint32_t RuntimeTypes::runtimeTypeIdOf(uint16_t packageId, uint16_t classNameId, uint32_t dimensions) {
  // Dimensions must fit the row's 16-bit unit.
  if (dimensions > 0xffff) return 0;
  // The bucket takes bits 8 to 11 of the package id and the high byte of the class name id, cut to
  // 8 bits. Example: 0x0300 and 0x0105 give 0x30 | 0x01 = bucket 49.
  const uint32_t bucket = (((packageId >> 4) & 0xff0) | ((classNameId >> 8) & 0xff)) & (kTypeBuckets - 1);
  // A stored package id is one more than the real one, so a first unit of 0 marks the end of a
  // bucket's rows.
  const uint16_t key0 = static_cast<uint16_t>(packageId + 1);
  ArrayObject* rows = typeBuckets_ != nullptr ? objectElement(typeBuckets_, bucket) : nullptr;
  uint32_t count = 0;
  if (rows != nullptr) {
    const uint16_t* units = rows->elements<uint16_t>();
    const auto capacity = static_cast<uint32_t>(rows->length) / kRowUnits;
    // Rows are scanned up to the first empty one; count ends as the number of rows used, and a
    // matching row at index count gets slot count + 1.
    for (; count < capacity && units[count * kRowUnits] != 0; ++count) {
      const uint16_t* r = units + count * kRowUnits;
      if (r[0] == key0 && r[1] == classNameId && r[2] == dimensions) {
        return kRuntimeTypeTag | (bucket << 8) | (count + 1);
      }
    }
  }
  // Slots are 1-based and take 8 bits of the id, so a bucket holds at most 255 rows.
  if (count >= kMaxRowsPerBucket) return 0;
  if (typeBuckets_ == nullptr) {
    typeBuckets_ = heap::VornRT_newArray(kTypeBuckets, kernelClasses().objectArray);
  }
  rows = objectElement(typeBuckets_, bucket);
  if (rows == nullptr || (count + 1) * kRowUnits > static_cast<uint32_t>(rows->length)) {
    // The first array holds 4 rows (16 units), then doubles below 400 units, then grows by 400:
    // 16, 32, … 256, 512, 912.
    const int32_t length = rows == nullptr ? kFirstBucketUnits
                           : rows->length < kBucketGrowthLimit ? 2 * rows->length
                                                               : rows->length + kBucketGrowthLimit;
    ArrayObject* bigger = heap::VornRT_newArray(length, kernelClasses().charArray);
    // The bucket is read again after the allocation, because the collector may have run.
    rows = objectElement(typeBuckets_, bucket);
    if (rows != nullptr) {
      std::memcpy(bigger->elements<uint16_t>(), rows->elements<uint16_t>(), size_t(rows->length) * 2);
    }
    objectElement(typeBuckets_, bucket) = bigger;
    rows = bigger;
  }
  uint16_t* r = rows->elements<uint16_t>() + count * kRowUnits;
  r[0] = key0;
  r[1] = classNameId;
  r[2] = static_cast<uint16_t>(dimensions);
  r[3] = 0;
  ++typeCount_;
  return kRuntimeTypeTag | (bucket << 8) | (count + 1);
}

uint16_t* RuntimeTypes::row(uint32_t typeId) {
  if (!isRuntimeTypeId(typeId) || typeBuckets_ == nullptr) return nullptr;
  const uint32_t bucket = (typeId >> 8) & 0xff;
  const uint32_t slot = typeId & 0xff;
  ArrayObject* rows = objectElement(typeBuckets_, bucket);
  // Slot 0 and slots past the bucket's length name no row.
  if (rows == nullptr || slot == 0 || slot * kRowUnits > static_cast<uint32_t>(rows->length)) return nullptr;
  uint16_t* r = rows->elements<uint16_t>() + (slot - 1) * kRowUnits;
  return r[0] != 0 ? r : nullptr;
}

TypeDescription RuntimeTypes::describeRuntime(uint32_t typeId) {
  const uint16_t* r = row(typeId);
  if (r == nullptr) return {};
  // Packs the real package id in the low 16 bits and the class name id in the high 16 bits, with
  // the dimensions beside them.
  return TypeDescription{static_cast<uint32_t>(r[0] - 1) | static_cast<uint32_t>(r[1]) << 16, r[2]};
}

ClassObject* RuntimeTypes::runtimeClassOf(uint32_t typeId) {
  const uint16_t* r = row(typeId);
  if (r == nullptr) return nullptr;
  // The fourth unit is the Class's 1-based index in classes_.
  if (r[3] != 0) return reinterpret_cast<ClassObject*>(objectElement(classes_, r[3] - 1u).get());
  const uint16_t packageId = static_cast<uint16_t>(r[0] - 1);
  const uint16_t classNameId = r[1];
  const uint32_t dimensions = r[2];
  // The deepest level that has a Class already (in the image or made before).
  ClassObject* element = nullptr;
  // Searches from dimensions - 1 down to 0; with 0 dimensions the search is empty and the result
  // null.
  int32_t level = static_cast<int32_t>(dimensions) - 1;
  for (; level >= 0; --level) {
    // typeIdOf may append rows for these levels, so any row pointer taken earlier is not used
    // again.
    const uint32_t id = dictionary_.typeIdOf(packageId, classNameId, static_cast<uint32_t>(level));
    if (id == 0) continue;
    if (isRuntimeTypeId(id)) {
      const uint16_t* lr = row(id);
      if (lr != nullptr && lr[3] != 0) {
        element = reinterpret_cast<ClassObject*>(objectElement(classes_, lr[3] - 1u).get());
      }
    } else {
      element = dictionary_.classOf(id);
    }
    if (element != nullptr) break;
  }
  // Example: for three dimensions where only the element class exists, level ends at 0, and levels
  // 1, 2 and 3 are built in turn.
  if (element == nullptr) return nullptr;
  // Array Classes upward, one per dimension, each over the previous. They are locked objects, so
  // the raw pointer stays valid across the allocations of the next level.
  for (uint32_t d = static_cast<uint32_t>(level) + 1; d <= dimensions; ++d) {
    const uint32_t id = dictionary_.typeIdOf(packageId, classNameId, d);
    // Every level built here must be a run-time row, since its Class index is recorded there.
    if (row(id) == nullptr) return nullptr;
    element = makeArrayClass(element, packageId, classNameId, d, id);
    if (element == nullptr) return nullptr;
  }
  return element;
}

ClassObject* RuntimeTypes::makeArrayClass(ClassObject* element, uint16_t packageId, uint16_t classNameId,
                                          uint32_t dimensions, uint32_t typeId) {
  const KernelClasses& k = kernelClasses();
  // An array Class cannot be made before Class and Object are loaded.
  if (k.classClass == nullptr || k.object == nullptr) return nullptr;
  if (classes_ == nullptr) classes_ = heap::VornRT_newArray(kFirstClassesLength, k.objectArray);
  // classes_ starts at 32 elements, doubles below 1024, then grows by 1024.
  if (classCount_ == static_cast<uint32_t>(classes_->length)) {
    const int32_t length = classes_->length < kClassesGrowthLimit ? 2 * classes_->length
                                                                   : classes_->length + kClassesGrowthLimit;
    ArrayObject* bigger = heap::VornRT_newArray(length, k.objectArray);
    std::memcpy(bigger->elements<ObjectRef>(), classes_->elements<ObjectRef>(), size_t(classCount_) * sizeof(ObjectRef));
    classes_ = bigger;
  }

  // The instances' descriptor: no reference fields of its own, no display, the array word, and
  // java/lang/Object's virtual methods in as many slots as the element class has.
  const uint32_t slots = element->vtableSlots;
  const uint32_t objectSlots = k.object->vtableSlots;
  // The block holds the 6 words before the descriptor, then class, itable and one word for each
  // vtable slot.
  const size_t bytes = sizeof(DescriptorBlock) + (DescriptorBlock::kWordsBefore + 2 + slots) * 4;
  auto* block = static_cast<DescriptorBlock*>(Vorn_lowAllocZeroed(bytes));
  if (block == nullptr) return nullptr;
  // The block is linked before the Class is allocated, so the destructor frees it even if that
  // allocation raises.
  block->next = descriptors_;
  descriptors_ = block;
  uint32_t* t = block->words + DescriptorBlock::kWordsBefore;
  // A one-dimensional array whose element is a primitive type, named by package 0 and a class name
  // id in the type-code range, gets that type's element shift; every other array is an array of
  // references with shift 2.
  const bool primitiveElement = dimensions == 1 && packageId == 0 && classNameId >= kTypeBoolean &&
                                classNameId <= kTypeLong;
  t[-1] = primitiveElement ? kArrayWord | primitiveShift(classNameId) : kArrayWord | kArrayWordReferences | 2;
  const CodeAddress* objectVtable = k.object->descriptor->vtable();
  // Object's methods fill the first slots; any slots beyond Object's stay zero from the zeroed
  // allocation.
  for (uint32_t s = 0; s < slots && s < objectSlots; ++s) {
    t[2 + s] = objectVtable[s].word();
  }
  auto* descriptor = reinterpret_cast<TypeDescriptor*>(t);

  // The Class itself, locked: Classes never move.
  heap::lockNextAllocation();
  // Locked so that it never moves: classes_ and the descriptor both hold its raw address.
  auto* cls = reinterpret_cast<RuntimeClassObject*>(heap::allocateRaw(k.classClass));
  if (cls == nullptr) raiseJava(heap::state().outOfMemoryError);
  cls->flags = kRuntimeArrayClassFlags | (element->flags & kAccPublic);
  cls->typeId = typeId;
  // The element Class stands as the superclass; findClassByName and findField walk down through
  // it.
  cls->superclass = element;
  cls->instanceSize = 16;
  cls->depth = 1;
  cls->vtableSlots = static_cast<uint16_t>(slots);
  cls->descriptor = descriptor;
  cls->dictionary = &dictionary_;
  cls->packageId = packageId;
  cls->classNameId = classNameId;
  cls->dimensions = static_cast<uint16_t>(dimensions);
  descriptor->classObject = reinterpret_cast<ClassObject*>(cls);
  objectElement(classes_, classCount_) = reinterpret_cast<ArrayObject*>(cls);
  ++classCount_;
  // The row may have moved with a bigger bucket: find it again by id.
  if (uint16_t* r = row(typeId)) r[3] = static_cast<uint16_t>(classCount_);
  return reinterpret_cast<ClassObject*>(cls);
}

ClassObject* RuntimeTypes::lookupByName(const char* slashName) {
  if (slashName == nullptr) return nullptr;
  const uint32_t id = dictionary_.typeIdByName(slashName);
  return id != 0 ? dictionary_.classOf(id) : nullptr;
}

ClassObject* RuntimeTypes::findClassByName(const StringObject* name) {
  if (name == nullptr) return nullptr;
  // The first call only measures; the size includes an end byte, which resize drops after the
  // second call has filled the text.
  const int32_t size = Vorn_utf16ToUtf8(name->chars(), name->count, nullptr, 0);
  if (size <= 0) return nullptr;
  std::string text(static_cast<size_t>(size), '\0');
  Vorn_utf16ToUtf8(name->chars(), name->count, text.data(), size);
  text.resize(static_cast<size_t>(size - 1));
  // Dotted names become slash names, as lookupByName expects.
  for (char& c : text) {
    if (c == '.') c = '/';
  }
  ClassObject* cls = lookupByName(text.c_str());
  if (cls == nullptr) return nullptr;
  // An array of an erroneous class fails as its element does, as anewarray of it fails.
  const ClassObject* element = cls;
  while ((element->flags & kClassArray) != 0 && element->superclass != nullptr) element = element->superclass;
  if (isErroneous(element)) throwErroneousClass(element);
  // A sound class that is not yet initialised gives null, the same as an unknown name.
  return (cls->flags & kClassInitialised) != 0 ? cls : nullptr;
}

uint32_t RuntimeTypes::findField(ClassObject* cls, const char* name, const char* descriptor, int32_t kind) {
  if (fields_ == nullptr) return 0;
  const uint16_t nameId = fields_->lookupCString(name);
  if (nameId == 0) return 0;
  // One primitive letter names that type; "L" name ";" or a bare name a class.
  uint32_t type = 0;
  const size_t length = std::strlen(descriptor);
  // Only a letter whose type is above kTypeLetterReference counts as primitive; any other single
  // letter is tried as a class name.
  if (length == 1 && typeOfLetter(descriptor[0]) > kTypeLetterReference) {
    type = typeOfLetter(descriptor[0]);
  } else if (length > 2 && descriptor[0] == 'L' && descriptor[length - 1] == ';') {
    type = dictionary_.typeIdByName(std::string(descriptor + 1, length - 2).c_str());
  } else {
    type = dictionary_.typeIdByName(descriptor);
  }
  // A type id above 16 bits cannot match any field record, so the search stops there.
  if (type == 0 || type > 0xffff) return 0;  // field records hold 16-bit types
  // Static fields are searched in cls alone, not in its superclasses.
  if (kind == static_cast<int32_t>(kFieldStatic)) {
    const uint32_t v = ClassDictionary::findFieldRecord(cls, nameId, static_cast<uint16_t>(type), kFieldStatic);
    return v == ClassDictionary::kNoField ? 0 : v;
  }
  // Instance fields: classes made at run time are skipped to their nearest image ancestor.
  const ClassObject* c = cls;
  while (c != nullptr && (c->flags & kClassRuntime) != 0) c = c->superclass;
  // Searches from the nearest image class up through its superclasses, returning the first record
  // that matches.
  for (; c != nullptr; c = c->superclass) {
    const uint32_t v = ClassDictionary::findFieldRecord(c, nameId, static_cast<uint16_t>(type), 0);
    if (v != ClassDictionary::kNoField) return v;
  }
  return 0;
}

RuntimeTypes& installRuntimeTypes(ClassDictionary& dictionary, NameTable* fields) {
  // Only one instance exists at a time; installing again first tears the previous one down.
  uninstallRuntimeTypes();
  g_runtimeTypes = new RuntimeTypes(dictionary, fields);
  dictionary.setRuntimeTypes(g_runtimeTypes);
  // The lambdas capture nothing and read g_runtimeTypes when called, so they follow whichever
  // instance is installed.
  setClassLookup([](const char* name) { return g_runtimeTypes->lookupByName(name); });
  Vorn_findFieldHook = [](ClassObject* cls, const char* name, const char* descriptor, int32_t kind) {
    return g_runtimeTypes->findField(cls, name, descriptor, kind);
  };
  // The kernel classes are loaded last, once the lookup hooks are in place.
  loadKernelClasses();
  return *g_runtimeTypes;
}

void uninstallRuntimeTypes() {
  if (g_runtimeTypes == nullptr) return;
  // The dictionary's hook is cleared before the object is deleted, then the field and class
  // lookups are cleared.
  g_runtimeTypes->dictionary().setRuntimeTypes(nullptr);
  delete g_runtimeTypes;
  g_runtimeTypes = nullptr;
  Vorn_findFieldHook = nullptr;
  setClassLookup(nullptr);
}

RuntimeTypes* runtimeTypes() { return g_runtimeTypes; }

}  // namespace vorn
