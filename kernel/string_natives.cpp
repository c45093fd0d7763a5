// The native methods of java/lang/String (they read the characters at value + offset, which Java
// code cannot do for the image's literals) and the kernel's String routines.
#include "kernel/string_natives.h"

#include <cstring>

#include "kernel/heap.h"
#include "kernel/image_format.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/runtime_types.h"
#include "kernel/strings.h"
#include "kernel/suite_image.h"

using namespace vorn;

namespace {

[[noreturn]] void throwStringIndex() { VornKNI_ThrowByCode(kKniStringIndexOutOfBounds); }

StringObject* requireString(StringObject* s) {
  if (s == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  return s;
}

// Counts the bytes putModifiedUtf8 writes for each unit: 1 for 1 to 0x7f, 2 for 0 and up to 0x7ff,
// 3 otherwise. For example, 'A', 0, 0xE9 and 0x20AC give 1+2+2+3 = 8. The two must agree, or
// stringToUtf8's byte[] has the wrong length.
int32_t utf8Length(const char16_t* chars, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += (chars[i] >= 1 && chars[i] <= 0x7f) ? 1 : chars[i] <= 0x7ff ? 2 : 3;
  return n;
}

// With ignoreCase, units match when their Latin-1 upper cases are equal, so 'a' matches 'A' and
// 0xE9 matches 0xC9. Units above 0xFF match only when equal.
bool unitsMatch(char16_t a, char16_t b, bool ignoreCase) {
  return a == b || (ignoreCase && toUpperCaseLatin1(a) == toUpperCaseLatin1(b));
}

}  // namespace

namespace vorn {

ArrayObject* stringToUtf8(StringObject* string) {
  const int32_t length = utf8Length(string->chars(), string->count);
  // The local's address is registered so that, if the allocation below moves the String, the
  // collector updates `string`. The length above is taken first because it does not change with a
  // move.
  NativeRootScope roots;
  roots.push(&string);
  ArrayObject* bytes = VornKNI_NewByteArray(length);
  if (bytes == nullptr) VornKNI_ThrowByCode(kKniOutOfMemory);
  // The allocation may have moved the String: its characters are read afterwards.
  uint8_t* p = bytes->elements<uint8_t>();
  const char16_t* chars = string->chars();
  for (int32_t i = 0; i < string->count; ++i) p = putModifiedUtf8(chars[i], p);
  return bytes;
}

// Decoding stops at a NUL lead byte, or at a NUL inside a two- or three-byte form. Characters past
// that point are not written here. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
StringObject* newStringFromByteString(const char* text, int32_t count) {
  if (text == nullptr) return nullptr;
  if (count <= 0) return newStringFromUtf8(text);
  StringObject* s = newStringOfLength(count);
  char16_t* out = const_cast<char16_t*>(s->chars());
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  for (int32_t i = 0; i < count && *p != 0; ++i) {
    const uint8_t b0 = *p;
    if (b0 < 0x80) {
      out[i] = b0;
      p += 1;
    } else if (b0 < 0xe0) {
      if (p[1] == 0) break;
      out[i] = static_cast<char16_t>((b0 & 0x1f) << 6 | (p[1] & 0x3f));
      p += 2;
    } else {
      if (p[1] == 0 || p[2] == 0) break;
      out[i] = static_cast<char16_t>((b0 & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f));
      p += 3;
    }
  }
  return s;
}

ArrayObject* newStringArrayFromByteStrings(const char* const* texts, int32_t count) {
  ClassObject* stringArray = findClassBySlashName("[Ljava/lang/String;");
  // When the String[] class is not found, a plain object array is made instead.
  ArrayObject* array = stringArray != nullptr ? heap::tryNewArray(count, stringArray) : VornKNI_NewObjectArray(count);
  if (array == nullptr) VornKNI_ThrowByCode(kKniOutOfMemory);
  NativeRootScope roots;
  // Rooted because each newStringFromUtf8 below allocates and may move the array; the store goes
  // through the updated pointer.
  roots.push(&array);
  for (int32_t i = 0; i < count; ++i) {
    StringObject* s = newStringFromUtf8(texts[i]);
    array->elements<ObjectRef>()[i] = reinterpret_cast<ObjectHeader*>(s);
  }
  return array;
}

uint16_t nameTableLookup(NameTable& table, const ArrayObject* bytes, int32_t offset, int32_t length, bool add) {
  if (bytes == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  // The sum is widened so that a large offset plus length, such as 0x7fffffff + 1, cannot wrap
  // past the check.
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > bytes->length) {
    VornKNI_ThrowByCode(kKniIndexOutOfBounds);
  }
  // A copy: adding a name allocates, which may move the array.
  const std::string name(reinterpret_cast<const char*>(bytes->elements<uint8_t>() + offset), static_cast<size_t>(length));
  const auto* p = reinterpret_cast<const uint8_t*>(name.data());
  const uint16_t id = table.lookupImage(p, static_cast<uint32_t>(name.size()));
  // The run-time types are asked only when the image table gives 0, the table has no second table
  // and run-time types exist; otherwise lookupImage's id is returned as it is.
  if (id != 0 || table.second != nullptr || runtimeTypes() == nullptr) return id;
  return runtimeTypes()->findOrAddName(table, p, static_cast<uint32_t>(name.size()), add);
}

uint16_t nameTableLookup(NameTable& table, const StringObject* name, bool add) {
  // The name is encoded into native memory, so nothing on the Java heap is read after
  // findOrAddName may allocate.
  if (name == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  std::string bytes;
  appendModifiedUtf8(name, &bytes);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint16_t id = table.lookupImage(p, static_cast<uint32_t>(bytes.size()));
  if (id != 0 || table.second != nullptr || runtimeTypes() == nullptr) return id;
  return runtimeTypes()->findOrAddName(table, p, static_cast<uint32_t>(bytes.size()), add);
}

}  // namespace vorn

extern "C" {

int32_t String_charAt(StringObject* self, int32_t index) {
  // The unsigned compare also rejects a negative index: -1 becomes 0xffffffff, which is never
  // below count.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->count)) throwStringIndex();
  return self->chars()[index];
}

void String_getChars(StringObject* self, int32_t srcBegin, int32_t srcEnd, ArrayObject* dst, int32_t dstBegin) {
  if (dst == nullptr) VornKNI_ThrowByCode(kKniNullPointer);
  if (srcBegin < 0 || srcBegin > srcEnd || srcEnd > self->count) throwStringIndex();
  const int32_t n = srcEnd - srcBegin;
  // Written as a subtraction so that dstBegin + n cannot overflow. n is not negative here, since
  // srcBegin <= srcEnd; a destination of length 10 with n = 4 allows dstBegin up to 6.
  if (dstBegin < 0 || dstBegin > dst->length - n) throwStringIndex();
  std::memmove(dst->elements<char16_t>() + dstBegin, self->chars() + srcBegin, static_cast<size_t>(n) * 2);
}

int32_t String_equals(StringObject* self, ObjectHeader* other) {
  if (other == reinterpret_cast<ObjectHeader*>(self)) return 1;
  // Any object whose class differs from self's is unequal, even one of a related class.
  if (other == nullptr || other->descriptor->classObject != self->header.descriptor->classObject) return 0;
  const auto* s = reinterpret_cast<const StringObject*>(other);
  return s->count == self->count && std::memcmp(s->chars(), self->chars(), static_cast<size_t>(self->count) * 2) == 0;
}

// Gives the difference of the first differing units, else of the lengths: "b" against "a" gives 1,
// and "ab" against "abc" gives -1.
int32_t String_compareTo(StringObject* self, StringObject* other) {
  requireString(other);
  const int32_t n = std::min(self->count, other->count);
  const char16_t* a = self->chars();
  const char16_t* b = other->chars();
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  }
  return self->count - other->count;
}

int32_t String_regionMatches(StringObject* self, int32_t ignoreCase, int32_t toffset, StringObject* other,
                             int32_t ooffset, int32_t len) {
  requireString(other);
  // An out-of-range region gives 0 rather than throwing; the sums are widened against overflow.
  if (toffset < 0 || ooffset < 0 || static_cast<int64_t>(toffset) + len > self->count ||
      static_cast<int64_t>(ooffset) + len > other->count) {
    return 0;
  }
  const char16_t* a = self->chars() + toffset;
  const char16_t* b = other->chars() + ooffset;
  for (int32_t i = 0; i < len; ++i) {
    if (!unitsMatch(a[i], b[i], ignoreCase != 0)) return 0;
  }
  return 1;
}

int32_t String_hashCode(StringObject* self) {
  uint32_t h = 0;
  const char16_t* chars = self->chars();
  // The unsigned product wraps without undefined behaviour; "ab" gives 97 * 31 + 98 = 3105.
  for (int32_t i = 0; i < self->count; ++i) h = 31 * h + chars[i];
  return static_cast<int32_t>(h);
}

int32_t String_indexOfChar(StringObject* self, int32_t ch, int32_t fromIndex) {
  const char16_t* chars = self->chars();
  // A negative fromIndex starts at 0, and a ch above 0xFFFF never matches a unit.
  for (int32_t i = fromIndex < 0 ? 0 : fromIndex; i < self->count; ++i) {
    if (chars[i] == ch) return i;
  }
  return -1;
}

int32_t String_lastIndexOf(StringObject* self, int32_t ch, int32_t fromIndex) {
  const char16_t* chars = self->chars();
  // The search starts at the last character when fromIndex is past it; a negative fromIndex gives
  // -1.
  for (int32_t i = std::min(fromIndex, self->count - 1); i >= 0; --i) {
    if (chars[i] == ch) return i;
  }
  return -1;
}

int32_t String_indexOfString(StringObject* self, StringObject* str, int32_t fromIndex) {
  requireString(str);
  if (fromIndex < 0) fromIndex = 0;
  // Past the end, only an empty str is found, at count. Before the end, an empty str is found at
  // fromIndex, since a zero-byte memcmp is equal.
  if (fromIndex >= self->count) return str->count == 0 ? self->count : -1;
  const char16_t* a = self->chars();
  const char16_t* b = str->chars();
  // Negative when str is longer than self, and then the loop does not run.
  const int32_t last = self->count - str->count;
  for (int32_t i = fromIndex; i <= last; ++i) {
    if (std::memcmp(a + i, b, static_cast<size_t>(str->count) * 2) == 0) return i;
  }
  return -1;
}

ArrayObject* String_imageInternTable(ClassObject*) { return pointerFromWord<ArrayObject>(vorn_image.internTable.word()); }

ArrayObject* String_suiteInternTable(ClassObject*) {
  const SuiteImageHeader* suite = suiteImage();
  // Null when no suite image is loaded.
  return suite != nullptr ? suite->internTable.get() : nullptr;
}

}  // extern "C"
