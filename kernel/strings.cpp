/*
 * Builds java/lang/String objects from UTF-16 units or from modified UTF-8. Each routine allocates
 * a char[] through newStringOfLength, wraps it in a new String whose value starts at the array's
 * first element, then fills in the characters. The UTF-8 routines decode one form at a time and
 * take each form's length from its lead byte alone, so continuation bytes are not checked.
 */
#include "kernel/strings.h"

#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/native_call_state.h"

#include <cstring>

namespace vorn {

namespace {

// Bytes of the form a lead byte starts: below 0x80 one, 0x80 to 0xDF two, 0xE0 and above three.
int formLength(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3; }

// Keeps the payload bits of each byte: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9, and 0xE2 0x82
// 0xAC gives (0x2 << 12) | (0x2 << 6) | 0x2C = 0x20AC.
char16_t decodeForm(const uint8_t* p, int length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    default:
      return static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  }
}

// Whether the form at p has all its bytes before the terminator.
bool formComplete(const uint8_t* p, int length) {
  // Starts at 1 because the caller has already seen that the lead byte is nonzero.
  for (int k = 1; k < length; ++k) {
    if (p[k] == 0) return false;
  }
  return true;
}

StringObject* wrapChars(ArrayObject* chars, int32_t count) {
  // The array stays a root while the String is allocated, because that allocation may move it.
  NativeRootScope roots;
  roots.push(&chars);
  auto* string = reinterpret_cast<StringObject*>(heap::VornRT_newObject(kernelClasses().string));
  string->value = chars;
  string->offset = ArrayObject::kElementsOffset;
  string->count = count;
  return string;
}

}  // namespace

StringObject* newStringOfLength(int32_t count) {
  ArrayObject* chars = heap::VornRT_newArray(count, kernelClasses().charArray);
  return wrapChars(chars, count);
}

StringObject* newStringFromChars(const char16_t* chars, int32_t count) {
  if (chars == nullptr) throwNew(kernelClasses().nullPointerException, nullptr);
  StringObject* string = newStringOfLength(count);
  // Each UTF-16 unit is two bytes; a zero count copies nothing.
  if (count > 0) std::memcpy(string->value->elements<char16_t>(), chars, size_t(count) * 2);
  return string;
}

int32_t modifiedUtf8Length(const char* text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t count = 0;
  while (*p != 0) {
    const int length = formLength(*p);
    // Stopping here means newStringFromUtf8 later decodes exactly count forms and never reads past
    // the terminator.
    if (!formComplete(p, length)) break;
    p += length;
    ++count;
  }
  return count;
}

StringObject* newStringFromUtf8(const char* text, bool slashesToDots) {
  if (text == nullptr) return nullptr;
  const int32_t count = modifiedUtf8Length(text);
  StringObject* string = newStringOfLength(count);
  char16_t* out = string->value->elements<char16_t>();
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // Every one of these count forms was found complete by modifiedUtf8Length, so no terminator
  // check is needed.
  for (int32_t i = 0; i < count; ++i) {
    const int length = formLength(*p);
    char16_t c = decodeForm(p, length);
    if (slashesToDots && c == u'/') c = u'.';
    out[i] = c;
    p += length;
  }
  return string;
}

StringObject* newStringFromUtf8Len(const uint8_t* bytes, int32_t byteCount) {
  if (bytes == nullptr && byteCount > 0) throwNew(kernelClasses().nullPointerException, nullptr);
  // byteCount characters is an upper bound, since each form takes at least one byte.
  StringObject* string = newStringOfLength(byteCount);
  char16_t* out = string->value->elements<char16_t>();
  int32_t count = 0;
  for (int32_t i = 0; i < byteCount;) {
    const int length = formLength(bytes[i]);
    // With byteCount 3 and the bytes 0x41 0xE2 0x82, the loop stops at i = 1, where length 3 > 2,
    // leaving count 1.
    if (length > byteCount - i) break;  // an incomplete form at the end
    out[count++] = decodeForm(bytes + i, length);
    i += length;
  }
  // The String reports only the decoded characters; the rest of the array stays unused.
  string->count = count;
  return string;
}

}  // namespace vorn
