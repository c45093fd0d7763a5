// The class dictionary over the class image: names to type ids, type ids to Class objects, member
// records, the subclass test, type letters, the signature walk and the byte-string routines.
//
// Type ids: 4..11 are the primitive types; (component << 16) | (bucket << 7) | 0x40 | position
// names row `position` of bucket `bucket` in an image component's class table (component 0 has
// upper half 0); an id of at least 0x80 with bit 6 clear is an image class without a row (see
// UnnamedClassTable); 0xFFFE0000 | (bucket << 8) | slot is a type made at run time.
//
// This file holds the image side. Names and types that the image lacks (run-time names, array
// classes made on demand, classes loaded later) need the heap: they come in through the
// RuntimeTypes interface, which the heap installs.
#pragma once

#include <cstdint>

#include "kernel/image_format.h"
#include "kernel/name_table.h"
#include "kernel/object_model.h"

namespace vorn {

inline constexpr uint32_t kRuntimeTypeTag = 0xFFFE0000;
inline bool isRuntimeTypeId(uint32_t typeId) { return (typeId & 0xFFFF0000) == kRuntimeTypeTag; }

// A parsed class name: (0, 0, 0) when the name does not parse or a part is missing.
struct ParsedName {
  uint16_t packageId = 0;
  uint16_t classNameId = 0;
  uint32_t dimensions = 0;
  bool valid() const { return classNameId != 0; }
};

// The answer of describe: package id | class id << 16, and the dimensions.
struct TypeDescription {
  uint32_t names = 0;
  uint32_t dimensions = 0;
  uint16_t packageId() const { return static_cast<uint16_t>(names); }
  uint16_t classNameId() const { return static_cast<uint16_t>(names >> 16); }
};

// One image component's class table, decoded from its header like a name table.
struct ImageClassTable {
  const ClassTableHeader* table = nullptr;
  uint32_t shift = 0;          // 7: S + 1 because of the base
  uint32_t bucketMask = 0;     // 7
  uint32_t positionLimit = 0;  // 63
};

class ClassDictionary {
 public:
  // What the heap adds: names and types the image does not hold.
  class RuntimeTypes {
   public:
    virtual ~RuntimeTypes() = default;
    // `NameTable.findOrAdd` for a name the image lacks: a run-time id or 0.
    virtual uint16_t findOrAddName(NameTable& table, const uint8_t* bytes, uint32_t length,
                                   bool add) = 0;
    // Steps 3 and 4 of typeIdOf: the run-time type id of a type the image lacks, or 0.
    virtual uint32_t runtimeTypeIdOf(uint16_t packageId, uint16_t classNameId, uint32_t dimensions) = 0;
    virtual ClassObject* runtimeClassOf(uint32_t typeId) = 0;
    virtual TypeDescription describeRuntime(uint32_t typeId) = 0;
  };

  static constexpr int kMaxComponents = 4;

  // Made over the image's components and name tables before the boot initialisers run; the
  // image's unnamed classes (those without a row) are described and found by type id through
  // their table.
  void init(const ImageComponents* components, NameTable* packages, NameTable* classes,
            const UnnamedClassTable* unnamed = nullptr);
  // `ClassDictionary.addImageComponent`.
  void addImageComponent(uint32_t k);
  // Makes component k the class table of an image placed at run time (a suite image), or takes
  // the component away (null).
  void setComponent(uint32_t k, const ClassTableHeader* table);
  void setRuntimeTypes(RuntimeTypes* runtime) { runtime_ = runtime; }

  NameTable* packages() const { return packages_; }
  NameTable* classes() const { return classes_; }

  // `ClassDictionary.parseName`: '/'-separated name, arrays as descriptors ("[I",
  // "[Ljava/lang/String;"). With add, names the image lacks are added at run time.
  ParsedName parseName(const uint8_t* name, uint32_t length, bool add = false) const;
  ParsedName parseName(const char* name, bool add = false) const;

  // `ClassDictionary.typeIdOf`: the type id, or 0 when neither the image nor the run-time
  // types have it.
  uint32_t typeIdOf(uint16_t packageId, uint16_t classNameId, uint32_t dimensions) const;
  uint32_t typeIdByName(const char* name) const;

  // `ClassDictionary.classOf`: the Class of a type id, or null.
  ClassObject* classOf(uint32_t typeId) const;

  // `ClassDictionary.describe`.
  TypeDescription describe(uint32_t typeId) const;

  // The byte-string form of `ClassDictionary.findClassByName`: '.' or '/' separators; the Class
  // when it is not erroneous (instance size not negative) and is initialised, else null. Never
  // throws (the String form, which throws NoClassDefFoundError for an erroneous class, needs the
  // heap).
  ClassObject* findClassByName(const char* name) const;

  // The image's class of a '/'-separated name (arrays as descriptors), or null.
  ClassObject* findImageClass(const char* name) const;

  // The row that holds a Class (for tests and diagnostics): null when none does.
  const ClassTableRow* rowOf(uint32_t typeId) const;

  static bool isInitialised(const ClassObject* cls) { return (cls->flags & kClassInitialised) != 0; }
  // `ClassDictionary.isDescribed`: arrays answer for their element class.
  static bool isDescribed(const ClassObject* cls);

  // `ClassDictionary.findFieldRecord`: searches cls's own field records for (name, type, kind)
  // with kind 8 (static) or 0 (instance). Returns the static's address or the instance offset, for
  // a constant the address of the record's value word; kNoField when absent.
  static constexpr uint32_t kNoField = 0xffffffff;
  static uint32_t findFieldRecord(const ClassObject* cls, uint16_t nameId, uint16_t type, uint32_t kind);

  // The method record of (name, signature) among cls's own records, or null.
  static const MethodRecord* findMethodRecord(const ClassObject* cls, uint16_t nameId, uint16_t signatureId);

  // Type ids that signature codes 0, 1, 2, 3 and 12 stand for.
  uint32_t objectTypeId() const { return wellKnown_[0]; }
  uint32_t stringTypeId() const { return wellKnown_[1]; }
  uint32_t intArrayTypeId() const { return wellKnown_[2]; }
  uint32_t byteArrayTypeId() const { return wellKnown_[3]; }
  uint32_t charArrayTypeId() const { return wellKnown_[4]; }

 private:
  uint16_t lookupName(NameTable& table, const uint8_t* bytes, uint32_t length, bool add) const;

  ImageClassTable tables_[kMaxComponents];
  const ClassTableRow* unnamedRow(uint32_t typeId) const;

  const ImageComponents* components_ = nullptr;
  const UnnamedClassTable* unnamed_ = nullptr;
  NameTable* packages_ = nullptr;
  NameTable* classes_ = nullptr;
  RuntimeTypes* runtime_ = nullptr;
  uint32_t lookupCache_ = 0;
  uint32_t wellKnown_[5] = {};
};

// True when objects of the descriptor are instances of cls (a class, not an interface): cls is
// null, the descriptor's own class, or one of its ancestors. Ancestors at depth 1 to 4 are read from
// the descriptor's display; deeper ones are found by walking the superclass chain.
bool isSubclassOf(const TypeDescriptor* descriptor, const ClassObject* cls);

// Type letters: 'B' 8, 'C' 5, 'D' 7, 'F' 6, 'I' 10, 'J' 11, 'S' 9, 'Z' 4; 'L' and '[' are
// references (kTypeLetterReference); any other letter is no type (0).
inline constexpr uint32_t kTypeLetterReference = 1;
uint32_t typeOfLetter(char letter);

// The signature walk: one resolved type per step. Codes 0, 1, 2, 3 and 12 resolve through the
// dictionary, class types by their type id.
class SignatureWalker {
 public:
  enum Kind { kParameter, kReturn, kVoidReturn, kEnd, kMalformed };
  struct Step {
    Kind kind;
    uint32_t type;  // primitive code or type id (kParameter, kReturn)
  };
  SignatureWalker(const ClassDictionary& dictionary, const NameTable& signatures, uint16_t signatureId);
  Step next();

 private:
  uint32_t nibble(uint32_t index) const;
  bool code(uint32_t* type);  // reads one type at position_, false for 13, 14 or malformed

  const ClassDictionary& dictionary_;
  uint16_t id_;
  const uint8_t* bytes_ = nullptr;
  uint32_t nibbles_ = 0;
  uint32_t position_ = 0;
  bool done_ = false;
};

// Byte-string routines over modified UTF-8 NUL-terminated strings: the number of characters (a
// lead byte 0x80..0xDF takes 2 bytes, 0xE0 and above 3, others 1), and the decoding into UTF-16.
uint32_t modifiedUtf8Chars(const char* s);
// Decodes the first `count` characters of s into out; returns the number decoded.
uint32_t decodeModifiedUtf8(const char* s, char16_t* out, uint32_t count);

}  // namespace vorn
