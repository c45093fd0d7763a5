// The user's UI language and the conversions between UTF-16 and 8-bit text.
#include <windows.h>

#include <cstring>

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a unit, or -1.
int cp1252Byte(WCHAR unit) {
  // Units below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252. Every other unit,
  // including 0x80-0x9F themselves, has to be found in the table.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    // Table index i stands for byte 0x80 + i, so 0x20AC at index 0 gives 0x80. The zero entries
    // are holes and match no unit.
    if (kCp1252High[i] != 0 && kCp1252High[i] == unit) return 0x80 + i;
  }
  return -1;
}

}  // namespace

// Falls back to 0x0409 when the MUI key cannot be opened or its CurLang value is unusable.
LANGID GetUserDefaultUILanguage() {
  constexpr LANGID kEnglishUnitedStates = 0x0409;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"MUI", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return kEnglishUnitedStates;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = RegQueryValueExW(key, u"CurLang", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // The value must be a REG_DWORD of exactly four bytes, nonzero and small enough for a LANGID;
  // anything else gives the default.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value == 0 || value > 0xFFFF) {
    return kEnglishUnitedStates;
  }
  return static_cast<LANGID>(value);
}

// Converts to Windows-1252 only. With a null destination, count is ignored and the result is the
// length needed, terminator excluded. Any unit without a byte returns (size_t)-1, after any bytes
// before it have been written.
size_t wcstombs(char* destination, const WCHAR* source, size_t count) {
  size_t written = 0;
  for (;; ++source) {
    if (*source == 0) {
      if (destination != nullptr && written < count) destination[written] = '\0';
      return written;
    }
    // Checked after the terminator test, so a string of exactly count bytes fills the buffer and
    // is returned unterminated.
    if (destination != nullptr && written == count) return written;
    const int byte = cp1252Byte(*source);
    if (byte < 0) return static_cast<size_t>(-1);
    if (destination != nullptr) destination[written] = static_cast<char>(byte);
    ++written;
  }
}

// After the null check it cannot fail. Every byte gives one unit, and 0x80-0x9F bytes without a
// table entry keep their own value.
size_t mbstowcs(WCHAR* destination, const char* source, size_t count) {
  if (source == nullptr) return static_cast<size_t>(-1);
  size_t written = 0;
  for (;; ++source) {
    const auto byte = static_cast<unsigned char>(*source);
    if (byte == 0) {
      if (destination != nullptr && written < count) destination[written] = 0;
      return written;
    }
    if (destination != nullptr && written == count) return written;
    WCHAR unit = byte;
    if (byte >= 0x80 && byte < 0xA0 && kCp1252High[byte - 0x80] != 0) unit = kCp1252High[byte - 0x80];
    if (destination != nullptr) destination[written] = unit;
    ++written;
  }
}

namespace {

// Appends the UTF-8 form of one code point when `out` has room (counting it in any case).
void putUtf8(uint32_t cp, char* out, size_t room, size_t* at) {
  // For example, U+20AC takes the three-byte form: 0x20AC >> 12 = 2 gives E2, (0x20AC >> 6) & 0x3F
  // = 2 gives 82, and 0x20AC & 0x3F = 0x2C gives AC.
  char encoded[4];
  size_t n;
  if (cp < 0x80) {
    encoded[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    encoded[0] = static_cast<char>(0xC0 | (cp >> 6));
    encoded[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    encoded[0] = static_cast<char>(0xE0 | (cp >> 12));
    encoded[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    encoded[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    encoded[0] = static_cast<char>(0xF0 | (cp >> 18));
    encoded[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    encoded[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    encoded[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  // A sequence that does not fit whole is not written at all, but *at still advances, so the
  // counting pass gets the full length.
  if (out != nullptr && *at + n <= room) std::memcpy(out + *at, encoded, n);
  *at += n;
}

// One pass of the conversion: counts the bytes, and writes them when `out` is given. False when an
// unpaired surrogate is refused.
bool convertWide(UINT codePage, DWORD flags, const WCHAR* wide, size_t count, char* out,
                 size_t room, char defaultChar, bool* usedDefault, size_t* length) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const WCHAR unit = wide[i];
    if (codePage == CP_UTF8) {
      uint32_t cp = unit;
      // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D
      // << 10) + 0x200 = 0x1F600.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        ++i;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        if (flags & WC_ERR_INVALID_CHARS) return false;
        cp = 0xFFFD;
      }
      putUtf8(cp, out, room, &at);
    } else {
      int byte = cp1252Byte(unit);
      if (byte < 0) {
        // An unmappable unit takes the fallback byte and is reported through *usedDefault.
        byte = static_cast<unsigned char>(defaultChar);
        *usedDefault = true;
      }
      if (out != nullptr && at < room) out[at] = static_cast<char>(byte);
      ++at;
    }
  }
  *length = at;
  return true;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                        int byteCount, LPCSTR defaultChar, BOOL* usedDefault) {
  const bool utf8 = codePage == CP_UTF8;
  // UTF-8 accepts only WC_ERR_INVALID_CHARS, and the other code pages accept no flags. CP_ACP and
  // 1252 both take the Windows-1252 path.
  const bool validFlags = utf8 ? (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) == 0 : flags == 0;
  // A default character and its flag are refused for UTF-8, which replaces with U+FFFD instead.
  if ((!utf8 && codePage != CP_ACP && codePage != 1252) || !validFlags || wide == nullptr ||
      wideCount == 0 || wideCount < -1 || byteCount < 0 || (byteCount > 0 && bytes == nullptr) ||
      (utf8 && (defaultChar != nullptr || usedDefault != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t count = static_cast<size_t>(wideCount);
  if (wideCount == -1) {
    count = 0;
    while (wide[count] != 0) ++count;
    // The count then includes the terminator, so the result does too.
    ++count;  // the terminator is converted too
  }
  const char fallback = defaultChar != nullptr ? *defaultChar : '?';
  bool used = false;
  size_t length = 0;
  // The first pass writes nothing. It only sizes the output and finds refused surrogates before
  // any byte lands in the caller's buffer.
  if (!convertWide(codePage, flags, wide, count, nullptr, 0, fallback, &used, &length)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The length must fit the int result.
  if (length > 0x7FFFFFFF) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Reported even when the buffer then proves too small, and on a size query.
  if (usedDefault != nullptr) *usedDefault = used ? TRUE : FALSE;
  // A byteCount of 0 is a size query.
  if (byteCount == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(byteCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Same input as the checked pass, so this pass cannot fail. With room equal to length, every
  // sequence fits.
  convertWide(codePage, flags, wide, count, bytes, length, fallback, &used, &length);
  return static_cast<int>(length);
}

namespace {

// The length of the UTF-8 sequence that `lead` starts and the smallest code point it may encode
// (0 for a byte that cannot start one).
struct Utf8Lead {
  int length;
  uint32_t minimum;
};
Utf8Lead utf8Lead(unsigned char lead) {
  // A lead of 0xC0 or 0xC1 could only start overlong forms. Bytes above 0xF4 would exceed
  // U+10FFFF, and 0x80-0xBF are continuations; all of these give length 0.
  if (lead < 0x80) return {1, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

// Decodes one code point at bytes[*at]; an ill-formed part (the lead and every continuation byte
// that could still have belonged to a valid sequence) gives 0xFFFFFFFF. Advances *at past it.
uint32_t decodeUtf8(const unsigned char* bytes, size_t count, size_t* at) {
  const unsigned char lead = bytes[*at];
  const Utf8Lead form = utf8Lead(lead);
  ++*at;
  if (form.length == 1) return lead;
  if (form.length == 0) return 0xFFFFFFFF;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  uint32_t cp = lead & (0x7F >> form.length);
  for (int k = 1; k < form.length; ++k) {
    if (*at >= count) return 0xFFFFFFFF;
    const unsigned char next = bytes[*at];
    // *at is not advanced past a non-continuation byte, so the next call decodes it as a lead of
    // its own.
    if ((next & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (next & 0x3F);
    // The second byte already tells an overlong form, a surrogate or a code point past U+10FFFF.
    if (k == 1) {
      // least and most bound every code point the remaining bytes could complete. E0 9F gives cp
      // 0x1F, so least 0x7C0 and most 0x7FF, below 0x800: an overlong form. ED A0 gives least
      // 0xD800 and most 0xDFFF: a surrogate. F4 90 gives least 0x110000: past the range.
      const uint32_t least = cp << (6 * (form.length - 2));
      const uint32_t most = least | ((1u << (6 * (form.length - 2))) - 1);
      if (most < form.minimum || least > 0x10FFFF || (least >= 0xD800 && most <= 0xDFFF)) return 0xFFFFFFFF;
    }
    ++*at;
  }
  return cp;
}

// One pass of the conversion: counts the units, and writes them when `out` is given. False when
// ill-formed input is refused.
bool convertBytes(UINT codePage, DWORD flags, const unsigned char* bytes, size_t count, WCHAR* out,
                  size_t room, size_t* length) {
  size_t at = 0;
  size_t units = 0;
  auto put = [&](WCHAR unit) {
    if (out != nullptr && units < room) out[units] = unit;
    ++units;
  };
  while (at < count) {
    if (codePage != CP_UTF8) {
      const unsigned char byte = bytes[at++];
      WCHAR unit = byte;
      // Windows-1252 decoding never fails, and each byte is one unit.
      if (byte >= 0x80 && byte < 0xA0 && kCp1252High[byte - 0x80] != 0) unit = kCp1252High[byte - 0x80];
      put(unit);
      continue;
    }
    const uint32_t cp = decodeUtf8(bytes, count, &at);
    if (cp == 0xFFFFFFFF) {
      if (flags & MB_ERR_INVALID_CHARS) return false;
      // Each ill-formed part becomes one U+FFFD unless MB_ERR_INVALID_CHARS refuses the input.
      put(0xFFFD);
    } else if (cp >= 0x10000) {
      // Above U+FFFF two units are written: 0x1F600 gives D83D then DE00.
      put(static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<WCHAR>(cp));
    }
  }
  *length = units;
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount) {
  const bool utf8 = codePage == CP_UTF8;
  const bool validFlags = utf8 ? (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) == 0 : flags == 0;
  if ((!utf8 && codePage != CP_ACP && codePage != 1252) || !validFlags || bytes == nullptr ||
      byteCount == 0 || byteCount < -1 || wideCount < 0 || (wideCount > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t count = static_cast<size_t>(byteCount);
  // With -1 the terminator is converted too, so the result counts it.
  if (byteCount == -1) count = std::strlen(bytes) + 1;  // the terminator is converted too
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t length = 0;
  // The counting pass, which rejects ill-formed UTF-8 before the caller's buffer is touched.
  if (!convertBytes(codePage, flags, in, count, nullptr, 0, &length)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (length > 0x7FFFFFFF) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A wideCount of 0 returns the size needed.
  if (wideCount == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(wideCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Repeats the checked pass over the same bytes into a buffer of exactly the counted length, so
  // it cannot fail.
  convertBytes(codePage, flags, in, count, wide, length, &length);
  return static_cast<int>(length);
}
