// The run-time side of the class dictionary: names the image lacks (run-time name ids, bit 15
// set), run-time type rows, array Classes made on demand, and the lookups by name that natives and
// kernel code reach.
//
// All tables live on the Java heap as the dictionary's kernel objects: a NameTable's run-time
// chains are byte[]s in an Object[]; the run-time type rows are char[] buckets in an Object[] of
// 256; the Classes made at run time sit in an Object[] and are allocated locked, so they never move.
// The heap keeps all of them as kernel roots.
#pragma once

#include "kernel/class_dictionary.h"
#include "kernel/name_table.h"
#include "kernel/object_model.h"

#include <cstdint>

namespace vorn {

class RuntimeTypes final : public ClassDictionary::RuntimeTypes {
 public:
  static constexpr uint32_t kTypeBuckets = 256;
  static constexpr uint32_t kMaxRowsPerBucket = 255;
  static constexpr int32_t kFirstClassesLength = 32;

  RuntimeTypes(ClassDictionary& dictionary, NameTable* fields);
  ~RuntimeTypes() override;

  // `NameTable.findOrAdd`: the run-time id of the name, adding it when add is set; 0 when absent
  // (or when its bucket and every following one are full).
  uint16_t findOrAddName(NameTable& table, const uint8_t* bytes, uint32_t length, bool add) override;
  // Steps 3 and 4 of `ClassDictionary.typeIdOf`: the run-time row of (package, class, dimensions),
  // appended when absent; 0 when its bucket holds 255 rows already.
  uint32_t runtimeTypeIdOf(uint16_t packageId, uint16_t classNameId, uint32_t dimensions) override;
  // `ClassDictionary.classOf` for run-time ids: builds array Classes on demand.
  ClassObject* runtimeClassOf(uint32_t typeId) override;
  TypeDescription describeRuntime(uint32_t typeId) override;

  // `ClassDictionary.findClassByName` (String, '.' or '/' separators): the Class when it is
  // initialised and sound; NoClassDefFoundError for an erroneous one or an array of one; else null.
  ClassObject* findClassByName(const StringObject* name);
  // The same for a '/'-separated byte string, never throwing: the class lookup of native callers.
  ClassObject* lookupByName(const char* slashName);
  // `VornKNI_FindField` over the dictionary.
  uint32_t findField(ClassObject* cls, const char* name, const char* descriptor, int32_t kind);

  ClassDictionary& dictionary() { return dictionary_; }
  uint32_t runtimeClassCount() const { return classCount_; }
  uint32_t runtimeTypeCount() const { return typeCount_; }

 private:
  uint16_t* row(uint32_t typeId);
  ClassObject* makeArrayClass(ClassObject* element, uint16_t packageId, uint16_t classNameId,
                              uint32_t dimensions, uint32_t typeId);
  void rootTable(NameTable& table);

  ClassDictionary& dictionary_;
  NameTable* fields_;
  ArrayObject* typeBuckets_ = nullptr;  // Object[256] of char[]
  ArrayObject* classes_ = nullptr;      // Object[] of the Classes made at run time
  uint32_t classCount_ = 0;
  uint32_t typeCount_ = 0;
  NameTable* rootedTables_[8] = {};
  // Type descriptors of the array Classes made here (native memory, freed with this object).
  struct DescriptorBlock;
  DescriptorBlock* descriptors_ = nullptr;
};

// Installs run-time types over the image dictionary: the dictionary's run-time hook, the kernel
// class lookup and the field lookup of native callers; loads the kernel classes. Call after the
// heap has started. Uninstall before the heap stops.
RuntimeTypes& installRuntimeTypes(ClassDictionary& dictionary, NameTable* fields);
void uninstallRuntimeTypes();
RuntimeTypes* runtimeTypes();

}  // namespace vorn
