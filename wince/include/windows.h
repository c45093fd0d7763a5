// The stand-in for the Windows CE platform headers: the types, constants and functions of the
// platform that the system calls, declared by this project for a 64-bit Linux host.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types, on the model of 64-bit Windows: the integer types keep the widths they have
// on the phone (LONG and DWORD are 32 bits, unlike the host's long), while message parameters,
// results, the *_PTR integers and every handle are as wide as a pointer. ----
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef char16_t WCHAR;  // platform text is UTF-16; the host's wchar_t is never used for it
typedef WCHAR TCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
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

static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 &&
                  sizeof(UINT) == 4 && sizeof(INT) == 4 && sizeof(HRESULT) == 4,
              "the integer types are 32 bits wide, as on 64-bit Windows");
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*) &&
                  sizeof(LRESULT) == sizeof(void*) && sizeof(UINT_PTR) == sizeof(void*) &&
                  sizeof(INT_PTR) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*) &&
                  sizeof(DWORD_PTR) == sizeof(void*) && sizeof(SIZE_T) == sizeof(void*) &&
                  sizeof(HANDLE) == sizeof(void*),
              "message parameters, the *_PTR integers and handles are as wide as a pointer");
static_assert(sizeof(void*) == 8, "the stand-in follows the 64-bit Windows model");
static_assert(sizeof(WCHAR) == 2, "platform text is UTF-16");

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
#include "wince_menu.h"    // menus and the modal pop-up menu
#include "wince_gdi.h"     // device contexts, bitmaps, brushes, pens, fonts and text
#include "wince_file.h"    // files, folders, searches, storage cards and their notification
#include "wince_module.h"  // modules: built-in code modules and resource modules with their strings
#include "wince_com.h"     // COM, BSTRs and OLE automation dates
#include "wince_wave.h"    // waveform audio output
#include "wince_hardware.h"  // notification LEDs, power, display settings, phone calls
#include "wince_process.h"  // starting other programs (recorded, never run)
