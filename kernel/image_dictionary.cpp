#include "kernel/image_dictionary.h"

#include <cstring>

#include "kernel/low_memory.h"
#include "kernel/suite_image.h"
#include "kernel/vorn_assert.h"

namespace vorn {

ImageNames& imageNames() {
  static ImageNames names = [] {
    ImageNames n;
    n.packages.init(&vorn_image_package_names);
    n.classes.init(&vorn_image_class_names);
    n.signatures.init(&vorn_image_signature_names);
    n.methods.init(&vorn_image_method_names);
    n.fields.init(&vorn_image_field_names);
    return n;
  }();
  return names;
}

ClassDictionary& imageDictionary() {
  // Classes made at run time name their dictionary in a word, so it lives in low memory (for the
  // life of the process).
  static ClassDictionary* const dictionary = [] {
    auto* d = lowNew<ClassDictionary>();
    VORN_ASSERT(d != nullptr);
    ImageNames& n = imageNames();
    d->init(&vorn_image_components, &n.packages, &n.classes, &vorn_image_unnamed_classes);
    return d;
  }();
  return *dictionary;
}

int32_t javaNameOf(const ClassDictionary& dictionary, const ClassObject* cls, char* buffer, uint32_t capacity) {
  const TypeDescription d = dictionary.describe(cls->typeId);
  const uint8_t* pkg = nullptr;
  const uint8_t* name = nullptr;
  uint32_t pkgLength = 0, nameLength = 0;
  uint32_t at = 0;
  auto put = [&](const uint8_t* bytes, uint32_t n, bool dots) {
    if (at + n > capacity) return false;
    for (uint32_t i = 0; i < n; ++i) buffer[at + i] = (dots && bytes[i] == '/') ? '.' : static_cast<char>(bytes[i]);
    at += n;
    return true;
  };
  auto putc = [&](char c) { return put(reinterpret_cast<const uint8_t*>(&c), 1, false); };
  const uint16_t classId = d.classNameId();
  if (classId == 0) return -1;
  for (uint32_t i = 0; i < d.dimensions; ++i)
    if (!putc('[')) return -1;
  if (d.packageId() == 0 && classId >= kTypeBoolean && classId <= kTypeLong) {
    if (d.dimensions == 0) {
      static const char* const kNames[] = {"boolean", "char", "float", "double", "byte", "short", "int", "long"};
      const char* n = kNames[classId - kTypeBoolean];
      return put(reinterpret_cast<const uint8_t*>(n), static_cast<uint32_t>(std::strlen(n)), false)
                 ? static_cast<int32_t>(at) : -1;
    }
    return putc("ZCFDBSIJ"[classId - kTypeBoolean]) ? static_cast<int32_t>(at) : -1;
  }
  if (!dictionary.classes()->imageName(classId, &name, &nameLength)) return -1;
  if (d.packageId() != 0 && !dictionary.packages()->imageName(d.packageId(), &pkg, &pkgLength)) return -1;
  if (d.dimensions > 0 && !putc('L')) return -1;
  if (pkg != nullptr && (!put(pkg, pkgLength, true) || !putc('.'))) return -1;
  if (!put(name, nameLength, false)) return -1;
  if (d.dimensions > 0 && !putc(';')) return -1;
  return static_cast<int32_t>(at);
}

StringObject* findInternedString(const ArrayObject* table, const char16_t* units, uint32_t count) {
  if (table == nullptr) return nullptr;
  uint32_t h = 0;
  for (uint32_t i = 0; i < count; ++i) h = 31 * h + units[i];
  StringObject* s = table->elements<Ref<StringObject>>()[h & (static_cast<uint32_t>(table->length) - 1)];
  for (; s != nullptr; s = s->next)
    if (static_cast<uint32_t>(s->count) == count && std::memcmp(s->chars(), units, 2 * count) == 0) return s;
  return nullptr;
}

StringObject* findImageLiteral(const char16_t* units, uint32_t count) {
  if (StringObject* s = findInternedString(vorn_image.internTable, units, count)) return s;
  const SuiteImageHeader* suite = suiteImage();
  return suite != nullptr ? findInternedString(suite->internTable, units, count) : nullptr;
}

}  // namespace vorn
