// Kernel routines over java/lang/String besides the Java methods: the modified UTF-8 form that
// name lookups use, Strings and String[]s from the byte strings of native callers, and the name
// tables' lookups by String and by byte[].
#pragma once

#include <cstdint>
#include <string>

#include "kernel/name_table.h"
#include "kernel/object_model.h"

namespace vorn {

// Latin-1 case rules of java/lang/Character.
inline bool isUpperCaseLatin1(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
inline char16_t toUpperCaseLatin1(char16_t c) {
  return ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) ? static_cast<char16_t>(c - 32) : c;
}

// One UTF-16 unit in modified UTF-8 (0 as C0 80) at p; the byte after it.
inline uint8_t* putModifiedUtf8(char16_t c, uint8_t* p) {
  if (c >= 1 && c <= 0x7f) {
    *p++ = static_cast<uint8_t>(c);
  } else if (c <= 0x7ff) {
    *p++ = static_cast<uint8_t>(0xc0 | c >> 6);
    *p++ = static_cast<uint8_t>(0x80 | (c & 0x3f));
  } else {
    *p++ = static_cast<uint8_t>(0xe0 | c >> 12);
    *p++ = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3f));
    *p++ = static_cast<uint8_t>(0x80 | (c & 0x3f));
  }
  return p;
}

// `String.toUtf8`: the String in modified UTF-8 (0 as C0 80, no four-byte forms) as a byte[] of
// exactly that length. OutOfMemoryError when it cannot be allocated.
ArrayObject* stringToUtf8(StringObject* string);
// The same bytes appended to out (no allocation on the Java heap). Inline, as the kernel's own
// code uses it in programs that do not link the class image the String natives need.
inline void appendModifiedUtf8(const StringObject* string, std::string* out) {
  const char16_t* chars = string->chars();
  for (int32_t i = 0; i < string->count; ++i) {
    uint8_t bytes[3];
    const uint8_t* end = putModifiedUtf8(chars[i], bytes);
    out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
  }
}

// A String of count characters decoded from the modified UTF-8 byte string; count 0 counts the
// characters up to the terminating NUL. Null for a null text.
StringObject* newStringFromByteString(const char* text, int32_t count);
// A String[] of the NUL-terminated byte strings (the command line); OutOfMemoryError when it cannot
// be made.
ArrayObject* newStringArrayFromByteStrings(const char* const* texts, int32_t count);

// `NameTable.lookup`: the name's image id, else (with a second table) its id there | 0x8000, else
// its run-time id (added when add is set); 0 when absent. The byte[] form takes length bytes from
// offset (IndexOutOfBoundsException for a bad range); the String form its modified UTF-8.
uint16_t nameTableLookup(NameTable& table, const ArrayObject* bytes, int32_t offset, int32_t length, bool add);
uint16_t nameTableLookup(NameTable& table, const StringObject* name, bool add);

}  // namespace vorn
