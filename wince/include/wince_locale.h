// Included through <windows.h>.
//
// The user's UI language and the conversions between UTF-16 text and 8-bit text: the runtime's
// (the device's code page) and WideCharToMultiByte's (the device's code page or UTF-8).
#pragma once

typedef WORD LANGID;

// The user's UI language: the REG_DWORD "CurLang" under HKEY_CURRENT_USER\MUI when it holds a
// language id (1 to 0xFFFF), else 0x0409 (English, United States).
LANGID GetUserDefaultUILanguage();

// The runtime's wcstombs for platform text. The device's code page is Windows-1252: every UTF-16
// unit that has a byte there becomes that byte. Converts up to the terminator (written when it
// fits) or until `count` bytes are written; returns the number of bytes without the terminator,
// or (size_t)-1 at the first unit without a byte. A null destination counts the bytes needed.
size_t wcstombs(char* destination, const WCHAR* source, size_t count);

// The runtime's mbstowcs for platform text: widens Windows-1252 bytes to UTF-16 (the five bytes
// the code page leaves undefined become the code points of the same number, as the platform's
// conversion does). Converts up to the terminator (written when it fits) or until `count` units
// are written; returns the number of units without the terminator. A null destination counts the
// units needed; a null source gives (size_t)-1.
size_t mbstowcs(WCHAR* destination, const char* source, size_t count);

#define CP_ACP 0
#define CP_UTF8 65001
#define WC_ERR_INVALID_CHARS 0x00000080
#define ERROR_NO_UNICODE_TRANSLATION 1113

// UTF-16 to 8-bit text. `wideCount` -1 converts up to and with the terminator; otherwise exactly
// that many units. CP_UTF8 (flags 0 or WC_ERR_INVALID_CHARS; default-character arguments must be
// null) turns an unpaired surrogate into U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under
// WC_ERR_INVALID_CHARS. CP_ACP is Windows-1252, characters without a byte becoming the default
// character ('?' unless given), noted in *usedDefault. Returns the bytes written (needed, when
// `byteCount` is 0). When the result does not fit, 0 with ERROR_INSUFFICIENT_BUFFER and nothing is
// written. Other code pages, flags or counts: 0 with ERROR_INVALID_PARAMETER.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                        int byteCount, LPCSTR defaultChar, BOOL* usedDefault);

#define MB_ERR_INVALID_CHARS 0x00000008

// 8-bit text to UTF-16. `byteCount` -1 converts up to and with the terminator; otherwise exactly
// that many bytes. CP_UTF8 (flags 0 or MB_ERR_INVALID_CHARS) decodes strict UTF-8: an overlong
// form, an encoded surrogate, a code point beyond U+10FFFF or a sequence cut short becomes one
// U+FFFD per maximal ill-formed part, or fails with ERROR_NO_UNICODE_TRANSLATION under
// MB_ERR_INVALID_CHARS. CP_ACP is Windows-1252 (flags 0), as mbstowcs. Returns the units written
// (needed, when `wideCount` is 0). When the result does not fit, 0 with ERROR_INSUFFICIENT_BUFFER
// and nothing is written. Other code pages, flags or counts: 0 with ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount);
