// The user's UI language and the runtime's UTF-16 to code-page conversion.
#include <windows.h>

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
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == unit) return 0x80 + i;
  }
  return -1;
}

}  // namespace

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
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value == 0 || value > 0xFFFF) {
    return kEnglishUnitedStates;
  }
  return static_cast<LANGID>(value);
}

size_t wcstombs(char* destination, const WCHAR* source, size_t count) {
  size_t written = 0;
  for (;; ++source) {
    if (*source == 0) {
      if (destination != nullptr && written < count) destination[written] = '\0';
      return written;
    }
    if (destination != nullptr && written == count) return written;
    const int byte = cp1252Byte(*source);
    if (byte < 0) return static_cast<size_t>(-1);
    if (destination != nullptr) destination[written] = static_cast<char>(byte);
    ++written;
  }
}
