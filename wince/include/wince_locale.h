// Included through <windows.h>.
//
// The user's UI language and the runtime's conversion of UTF-16 text to the device's code page.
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
