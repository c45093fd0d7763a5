// Quoted-printable encoding of a text's UTF-8 bytes: printable ASCII stays, everything else
// becomes "=" and two hexadecimal digits, and lines break softly ("=" CR LF) at 65 columns.
#include <cstdint>
#include <memory>
#include <new>

#include "pim/jpl_pim_text.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";


}  // namespace

int32_t jpl_pim_qpEncodeChar(const uint8_t* bytes, int32_t count, char* out, int32_t* capacity) {
  if (bytes == nullptr || out == nullptr || capacity == nullptr || count < 0) return 0;
  const int64_t room = *capacity;
  if (room < 3 * static_cast<int64_t>(count) + 3) return 0;
  int64_t length = 0;
  int column = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int b = static_cast<int8_t>(bytes[i]);  // bytes 128-255 are below 0
    const bool plain = (b >= 33 && b <= 60) || (b >= 62 && b <= 126) || ((b == ' ' || b == '\t') && column < 64);
    const int width = plain ? 1 : 3;
    // Every write is bounded: this byte's form and the soft line break that may follow it.
    if (length + width + (column + width >= 65 ? 3 : 0) > room) return 0;
    if (plain) {
      out[length++] = static_cast<char>(b);
      column += 1;
    } else {
      out[length++] = '=';
      out[length++] = kHexDigits[bytes[i] >> 4];
      out[length++] = kHexDigits[bytes[i] & 15];
      column += 3;
    }
    if (column >= 65) {
      out[length++] = '=';
      out[length++] = '\r';
      out[length++] = '\n';
      column = 0;
    }
  }
  *capacity = static_cast<int32_t>(length);
  return 1;
}

BSTR jpl_pim_quotedPrintable(BSTR text) {
  vorn::pim::OwnedBstr owned(text);
  if (text == nullptr) return nullptr;
  const UINT units = SysStringLen(text);
  if (units > INT32_MAX) return nullptr;
  // 1. UTF-8.
  const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return nullptr;
  std::unique_ptr<char[]> utf8(new (std::nothrow) char[static_cast<size_t>(utf8Length)]);
  if (!utf8 || WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), utf8.get(), utf8Length, nullptr,
                                   nullptr) != utf8Length) {
    return nullptr;
  }
  // 2. Three characters a byte at most, and a soft line break at most every 22 bytes (a line
  // breaks once it reaches 65 columns).
  const int64_t room = 3 * static_cast<int64_t>(utf8Length) + 3 * (utf8Length / 22 + 1);
  if (room > INT32_MAX) return nullptr;
  std::unique_ptr<char[]> encoded(new (std::nothrow) char[static_cast<size_t>(room)]);
  int32_t encodedLength = static_cast<int32_t>(room);
  if (!encoded || !jpl_pim_qpEncodeChar(reinterpret_cast<const uint8_t*>(utf8.get()), utf8Length, encoded.get(),
                                        &encodedLength)) {
    return nullptr;
  }
  // 3. Back to UTF-16: every byte is ASCII now, one unit each.
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, encoded.get(), encodedLength, nullptr, 0);
  if (wideLength <= 0) return nullptr;
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(wideLength));
  if (result == nullptr || MultiByteToWideChar(CP_UTF8, 0, encoded.get(), encodedLength, result, wideLength) !=
                               wideLength) {
    SysFreeString(result);
    return owned.release();
  }
  return result;
}
