// New java/lang/String objects from native text. Every routine may allocate (and so collect and
// compact): callers hold their references in root entries across it.
#pragma once

#include "kernel/object_model.h"

#include <cstdint>

namespace vorn {

// A String of count zero characters in a new char[] (value offset 16). NegativeArraySizeException
// for a negative count; OutOfMemoryError when memory is exhausted.
StringObject* newStringOfLength(int32_t count);
// A String holding a copy of count UTF-16 units. NullPointerException for null characters.
StringObject* newStringFromChars(const char16_t* chars, int32_t count);
// A String from NUL-terminated modified UTF-8; null for a null text. A form cut short by the
// terminator ends the text. With slashesToDots every '/' becomes '.'.
StringObject* newStringFromUtf8(const char* text, bool slashesToDots = false);
// A String decoded from exactly byteCount bytes: the char[] has byteCount characters, the String
// the decoded count; a two-byte lead as the last byte or a three-byte lead in the last two bytes
// is dropped.
StringObject* newStringFromUtf8Len(const uint8_t* bytes, int32_t byteCount);

// Number of characters of NUL-terminated modified UTF-8 (a form cut by the terminator ends it).
int32_t modifiedUtf8Length(const char* text);

}  // namespace vorn
