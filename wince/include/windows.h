// The stand-in for the Windows CE platform headers: the types, constants and functions of the
// platform that the system calls, declared by this project for a 32-bit Linux host.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types. Every one of them is 32 bits wide or smaller, as on the phone. ----
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef char16_t WCHAR;  // platform text is UTF-16; the host's wchar_t is never used for it
typedef WCHAR TCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int INT_PTR;
typedef unsigned int UINT_PTR;
typedef long LONG_PTR;
typedef unsigned long ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef LONG HRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(HANDLE) == 4 && sizeof(WCHAR) == 2,
              "the platform types are those of a 32-bit program");

#define TRUE 1
#define FALSE 0
#define WINAPI
#define CALLBACK
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// ---- Debug output ----
void OutputDebugStringW(LPCWSTR text);

// The families of the stand-in, each in a header of its own.
#include "wince_kernel.h"  // threads, synchronisation, time, timers, memory status
#include "wince_registry.h"  // the registry
#include "wince_locale.h"  // the UI language, the runtime's code-page conversion
#include "wince_user.h"    // windows, messages, timers of windows
#include "wince_gdi.h"     // device contexts, bitmaps, brushes, pens, fonts and text
