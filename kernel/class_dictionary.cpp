#include "kernel/class_dictionary.h"

#include <cstring>
#include <string>

namespace vorn {

void ClassDictionary::init(const ImageComponents* components, NameTable* packages, NameTable* classes,
                           const UnnamedClassTable* unnamed) {
  components_ = components;
  unnamed_ = unnamed;
  packages_ = packages;
  classes_ = classes;
  for (ImageClassTable& t : tables_) t = ImageClassTable{};
  for (uint32_t k = 0; k < components->count && k < kMaxComponents; ++k) addImageComponent(k);
  static const char* const kWellKnown[5] = {"java/lang/Object", "java/lang/String", "[I", "[B", "[C"};
  for (int i = 0; i < 5; ++i) wellKnown_[i] = typeIdByName(kWellKnown[i]);
}

void ClassDictionary::addImageComponent(uint32_t k) {
  if (components_ == nullptr || k >= components_->count || k >= kMaxComponents) return;
  if (tables_[k].table != nullptr) return;
  setComponent(k, components_->components[k].classTable);
}

void ClassDictionary::setComponent(uint32_t k, const ClassTableHeader* header) {
  if (k >= kMaxComponents) return;
  ImageClassTable& t = tables_[k];
  lookupCache_ = 0;
  if (header == nullptr) {
    t = ImageClassTable{};
    return;
  }
  const uint32_t word = header->word;
  const uint32_t b = word & 0xf, s = (word >> 4) & 0xf;
  t.shift = ((word >> 16) & 0xff) != 0 ? s + 1 : s;
  t.bucketMask = (1u << b) - 1;
  t.positionLimit = (1u << s) - 1;
  t.table = header;
}

uint16_t ClassDictionary::lookupName(NameTable& table, const uint8_t* bytes, uint32_t length, bool add) const {
  const uint16_t id = table.lookupImage(bytes, length);
  // A table with a second table (a suite image's) takes no run-time names: their ids would be
  // the second table's.
  if (id != 0 || runtime_ == nullptr || table.second != nullptr) return id;
  return runtime_->findOrAddName(table, bytes, length, add);
}

ParsedName ClassDictionary::parseName(const uint8_t* name, uint32_t length, bool add) const {
  uint32_t dims = 0;
  while (dims < length && name[dims] == '[') ++dims;
  if (dims == length) return {};  // "" or only '['
  const uint8_t* cls = name;
  uint32_t clsLength = length;
  if (dims > 0) {
    const char letter = static_cast<char>(name[dims]);
    const uint32_t type = typeOfLetter(letter);
    if (type > kTypeLetterReference && letter != 'L' && letter != '[') {
      if (dims + 1 != length) return {};  // a primitive letter must end the name
      return ParsedName{0, static_cast<uint16_t>(type), dims};
    }
    if (letter != 'L' || length < dims + 2) return {};
    // The class name runs to the character before the last (the ';').
    cls = name + dims + 1;
    clsLength = length - dims - 2;
  }
  uint32_t slash = clsLength;
  for (uint32_t i = 0; i < clsLength; ++i)
    if (cls[i] == '/') slash = i;
  ParsedName parsed;
  parsed.dimensions = dims;
  if (slash < clsLength) {
    parsed.packageId = lookupName(*packages_, cls, slash, add);
    if (parsed.packageId == 0) return {};
    cls += slash + 1;
    clsLength -= slash + 1;
  }
  parsed.classNameId = lookupName(*classes_, cls, clsLength, add);
  if (parsed.classNameId == 0) return {};
  return parsed;
}

ParsedName ClassDictionary::parseName(const char* name, bool add) const {
  return parseName(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name)), add);
}

uint32_t ClassDictionary::typeIdOf(uint16_t packageId, uint16_t classNameId, uint32_t dimensions) const {
  if (dimensions == 0 && packageId == 0 && classNameId >= kTypeBoolean && classNameId <= kTypeLong)
    return classNameId;
  const uint32_t hash = ((packageId >> 4) & 0xff0) | ((classNameId >> 8) & 0xff);
  for (uint32_t k = 0; k < kMaxComponents; ++k) {
    const ImageClassTable& t = tables_[k];
    if (t.table == nullptr) continue;
    const uint32_t home = hash & t.bucketMask;
    uint32_t bucket = home;
    do {
      const ClassTableBucket* b = t.table->bucket(bucket);
      if (b == nullptr) break;
      const ClassTableRow* rows = b->rows();
      for (uint32_t i = 0; i < b->rowCount; ++i) {
        const ClassTableRow& r = rows[i];
        if (r.packageId == packageId && r.classNameId == classNameId && r.dimensions == dimensions)
          return r.classObject->typeId;
      }
      // Only a bucket holding more rows than its ids can name spills into the next one.
      if (b->rowCount <= t.positionLimit) break;
      bucket = (bucket + 1) & t.bucketMask;
    } while (bucket != home);
  }
  return runtime_ != nullptr ? runtime_->runtimeTypeIdOf(packageId, classNameId, dimensions) : 0;
}

uint32_t ClassDictionary::typeIdByName(const char* name) const {
  const ParsedName p = parseName(name);
  return p.valid() ? typeIdOf(p.packageId, p.classNameId, p.dimensions) : 0;
}

const ClassTableRow* ClassDictionary::rowOf(uint32_t typeId) const {
  if (isRuntimeTypeId(typeId)) return nullptr;
  const uint32_t k = typeId >> 16, x = typeId & 0xffff;
  // Primitive codes and other values without the 0x40 mark name no row.
  if (k >= kMaxComponents || (x & kFirstClassTypeId) == 0) return nullptr;
  const ImageClassTable& t = tables_[k];
  if (t.table == nullptr) return nullptr;
  const uint32_t bucket = (x >> t.shift) & t.bucketMask;
  const uint32_t position = x & t.positionLimit;
  const ClassTableBucket* b = t.table->bucket(bucket);
  if (b == nullptr || position == 0 || position > b->rowCount) return nullptr;
  return &b->rows()[position - 1];
}

const ClassTableRow* ClassDictionary::unnamedRow(uint32_t typeId) const {
  if (unnamed_ == nullptr || !isUnnamedTypeId(typeId)) return nullptr;
  const uint32_t n = unnamedIndex(typeId);
  if (n >= unnamed_->count) return nullptr;
  const ClassTableRow* row = &unnamed_->rows()[n];
  return row->classObject->typeId == typeId ? row : nullptr;
}

ClassObject* ClassDictionary::classOf(uint32_t typeId) const {
  if (isRuntimeTypeId(typeId)) return runtime_ != nullptr ? runtime_->runtimeClassOf(typeId) : nullptr;
  if (const ClassTableRow* unnamed = unnamedRow(typeId)) return unnamed->classObject;
  const ClassTableRow* row = rowOf(typeId);
  return row != nullptr ? row->classObject : nullptr;
}

TypeDescription ClassDictionary::describe(uint32_t typeId) const {
  if (typeId >= kTypeBoolean && typeId <= kTypeLong) return TypeDescription{typeId << 16, 0};
  if (isRuntimeTypeId(typeId)) return runtime_ != nullptr ? runtime_->describeRuntime(typeId) : TypeDescription{};
  const ClassTableRow* row = unnamedRow(typeId);
  if (row == nullptr) row = rowOf(typeId);
  if (row == nullptr) return {};
  return TypeDescription{static_cast<uint32_t>(row->packageId) | static_cast<uint32_t>(row->classNameId) << 16,
                         row->dimensions};
}

ClassObject* ClassDictionary::findImageClass(const char* name) const {
  const uint32_t id = typeIdByName(name);
  return id != 0 ? classOf(id) : nullptr;
}

ClassObject* ClassDictionary::findClassByName(const char* name) const {
  std::string slashed(name);
  for (char& c : slashed)
    if (c == '.') c = '/';
  const ParsedName p = parseName(reinterpret_cast<const uint8_t*>(slashed.data()), static_cast<uint32_t>(slashed.size()));
  if (!p.valid()) return nullptr;
  const uint32_t id = typeIdOf(p.packageId, p.classNameId, p.dimensions);
  ClassObject* cls = id != 0 ? classOf(id) : nullptr;
  if (cls == nullptr || cls->instanceSize < 0 || !isInitialised(cls)) return nullptr;
  return cls;
}

bool ClassDictionary::isDescribed(const ClassObject* cls) {
  while (cls != nullptr && (cls->flags & kClassArray) != 0) cls = cls->superclass;
  return cls != nullptr && (cls->flags & (kClassRuntime | kClassHasRecords)) != 0;
}

uint32_t ClassDictionary::findFieldRecord(const ClassObject* cls, uint16_t nameId, uint16_t type, uint32_t kind) {
  if ((cls->flags & kClassHasRecords) == 0) return kNoField;
  const FieldRecord* f = cls->fields();
  for (uint32_t i = 0; i < cls->fieldCount; ++i) {
    if (f[i].nameId != nameId || f[i].type != type || (f[i].flags & kFieldStatic) != kind) continue;
    if (f[i].flags & kFieldConstant) return wordFromPointer(&f[i].value);
    return f[i].value;
  }
  return kNoField;
}

const MethodRecord* ClassDictionary::findMethodRecord(const ClassObject* cls, uint16_t nameId, uint16_t signatureId) {
  if ((cls->flags & kClassHasRecords) == 0) return nullptr;
  const MethodRecord* m = cls->methods();
  for (uint32_t i = 0; i < cls->methodCount; ++i)
    if (m[i].nameId == nameId && m[i].signatureId == signatureId) return &m[i];
  return nullptr;
}

bool isSubclassOf(const TypeDescriptor* descriptor, const ClassObject* cls) {
  if (cls == nullptr) return true;
  const ClassObject* own = descriptor->classObject;
  if (own == cls) return true;
  const int depth = cls->depth;
  if (depth == 0) return true;
  if (depth <= kDisplayLevels) return descriptor->ancestor(depth) == cls;
  // Beyond the display: walk up from the descriptor's class to the depth of cls.
  const ClassObject* c = own;
  while (c != nullptr && c->depth > depth) c = c->superclass;
  return c == cls;
}

uint32_t typeOfLetter(char letter) {
  switch (letter) {
    case 'B': return kTypeByte;
    case 'C': return kTypeChar;
    case 'D': return kTypeDouble;
    case 'F': return kTypeFloat;
    case 'I': return kTypeInt;
    case 'J': return kTypeLong;
    case 'S': return kTypeShort;
    case 'Z': return kTypeBoolean;
    case 'L': case '[': return kTypeLetterReference;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Signature walk

namespace {
constexpr uint32_t kShortFormTag = 0xF000;
constexpr uint32_t kNoNibble = 16;
}  // namespace

SignatureWalker::SignatureWalker(const ClassDictionary& dictionary, const NameTable& signatures,
                                 uint16_t signatureId)
    : dictionary_(dictionary), id_(signatureId) {
  if ((signatureId & kShortFormTag) == kShortFormTag) return;
  uint32_t length = 0;
  if (signatures.imageName(signatureId, &bytes_, &length)) nibbles_ = 2 * length;
  else done_ = true, bytes_ = nullptr, position_ = kNoNibble;
}

uint32_t SignatureWalker::nibble(uint32_t index) const {
  if ((id_ & kShortFormTag) == kShortFormTag) {
    // Three codes, then an end code.
    if (index < 3) return (id_ >> (4 * index)) & 15;
    return index == 3 ? 14 : kNoNibble;
  }
  if (index >= nibbles_) return kNoNibble;
  return (bytes_[index / 2] >> (index % 2 ? 4 : 0)) & 15;
}

bool SignatureWalker::code(uint32_t* type) {
  const uint32_t c = nibble(position_++);
  switch (c) {
    case 0: *type = dictionary_.objectTypeId(); return true;
    case 1: *type = dictionary_.stringTypeId(); return true;
    case 2: *type = dictionary_.intArrayTypeId(); return true;
    case 3: *type = dictionary_.byteArrayTypeId(); return true;
    case 12: *type = dictionary_.charArrayTypeId(); return true;
    case 15: {
      // x < 8: a 12-bit id, x its bits 8-11, two digits follow; x >= 8: (x & 7) + 1 digits.
      const uint32_t x = nibble(position_++);
      if (x == kNoNibble) return false;
      uint32_t value = x < 8 ? x : 0;
      uint32_t digits = x < 8 ? 2 : (x & 7) + 1;
      // A digit in a high nibble comes first; then whole bytes, high nibble first; an odd last
      // digit is the low nibble of the next byte.
      if (position_ % 2 == 1) {
        const uint32_t d = nibble(position_++);
        if (d == kNoNibble) return false;
        value = value << 4 | d;
        --digits;
      }
      while (digits >= 2) {
        const uint32_t hi = nibble(position_ + 1), lo = nibble(position_);
        if (hi == kNoNibble || lo == kNoNibble) return false;
        value = (value << 8) | hi << 4 | lo;
        position_ += 2;
        digits -= 2;
      }
      if (digits == 1) {
        const uint32_t d = nibble(position_++);
        if (d == kNoNibble) return false;
        value = value << 4 | d;
      }
      *type = value;
      return true;
    }
    default:
      if (c >= 4 && c <= 11) {
        *type = c;
        return true;
      }
      return false;  // 13, 14 or past the end
  }
}

SignatureWalker::Step SignatureWalker::next() {
  if (done_) return Step{position_ == kNoNibble ? kMalformed : kEnd, 0};
  if (nibble(position_) == 13) {
    done_ = true;
    ++position_;
    return Step{kVoidReturn, 0};
  }
  uint32_t type = 0;
  if (!code(&type)) {
    done_ = true;
    position_ = kNoNibble;
    return Step{kMalformed, 0};
  }
  if (nibble(position_) == 14) {
    done_ = true;
    ++position_;
    return Step{kReturn, type};
  }
  return Step{kParameter, type};
}

// ---------------------------------------------------------------------------------------------
// Byte strings

namespace {
uint32_t sequenceLength(uint8_t lead) { return lead < 0x80 ? 1 : lead <= 0xDF ? 2 : 3; }
}  // namespace

uint32_t modifiedUtf8Chars(const char* s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  uint32_t count = 0;
  while (*p != 0) {
    const uint32_t n = sequenceLength(*p);
    // A sequence cut short by the terminator ends the string there (no reading past it).
    for (uint32_t i = 1; i < n; ++i)
      if (p[i] == 0) return count;
    p += n;
    ++count;
  }
  return count;
}

uint32_t decodeModifiedUtf8(const char* s, char16_t* out, uint32_t count) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  uint32_t done = 0;
  while (done < count && *p != 0) {
    const uint32_t n = sequenceLength(*p);
    for (uint32_t i = 1; i < n; ++i)
      if (p[i] == 0) return done;
    if (n == 1) out[done] = p[0];
    else if (n == 2) out[done] = static_cast<char16_t>((p[0] & 0x1f) << 6 | (p[1] & 0x3f));
    else out[done] = static_cast<char16_t>((p[0] & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f));
    p += n;
    ++done;
  }
  return done;
}

}  // namespace vorn
