// Included through <windows.h>.
//
// Modules and their string resources: the program's own module and the resource modules (the
// language modules) that LoadLibraryW loads from files of the device.
//
// The program is the file "\Windows\vorn.exe" of the device (GetModuleFileNameW of the null
// module); its folder "\Windows\" is where LoadLibraryW looks for a module given by a bare file
// name. A name with a separator is a device path. The program's own string table is compiled into
// the program and handed to the stand-in with WinceRes_SetProgramStrings, as the platform's loader
// maps the program file's resources.
//
// A resource module is a UTF-8 text file of the device (the platform's modules are PE files; only
// their string resources matter here):
//
//   VORN RESOURCE MODULE 1
//   ; comment: a line whose first non-blank character is ';' or '#'
//   4065 5 "Open\0"
//   2001 8 "Install\0"
//
// The first line (after an optional UTF-8 byte-order mark) is exactly "VORN RESOURCE MODULE 1";
// a file without it is not a module. Every other non-blank line is one string resource: its id
// (decimal, 0 to 65535), the number of UTF-16 units stored for it (decimal, 1 to 65535), and the
// units as a quoted text. As in the modules of the platform that this system loads, each string
// is stored with a terminating NUL that the count includes, so "Open" is stored as "Open\0" with
// the count 5. Inside the quotes: UTF-8 text, and the escapes \\ \" \0 \n \r \t and \uXXXX (four
// hexadecimal digits, one UTF-16 unit). A line whose count differs from the units of its text, or
// that does not parse, is skipped with a message on standard error; the rest of the file still
// loads. An id given twice keeps the last line. Files above 4 MB are not loaded.
#pragma once

#define ERROR_MOD_NOT_FOUND 126
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

// Loads a resource module (or finds it loaded: every load of one file gives the same handle and
// counts one reference). Null with ERROR_MOD_NOT_FOUND when no such file exists, with
// ERROR_BAD_EXE_FORMAT when the file is not a module, ERROR_INVALID_PARAMETER for a null or
// empty name. "vorn.exe" (the program) gives the program's module.
HMODULE LoadLibraryW(LPCWSTR fileName);
// Drops one reference of a loaded module; the last one unloads it (its handle is never given out
// again). The program's module stays. FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL FreeLibrary(HMODULE module);
// The program's module for null; else the loaded module whose file name or device path is
// `moduleName` (case ignored), without adding a reference; null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The device path of the module (null: the program). Copies at most size - 1 units and a
// terminator; returns the units copied without the terminator (size when the path was cut, with
// ERROR_INSUFFICIENT_BUFFER). 0 with ERROR_INVALID_HANDLE for an unknown module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// Copies the string resource `id` of the module (null: the program) into `buffer`: at most
// capacity - 1 units as stored (a stored NUL included) and a terminator; returns the units copied.
// With capacity 0, `buffer` receives the address of the stored units (not terminated) as an
// LPCWSTR, and the result is their count. 0 with ERROR_RESOURCE_NAME_NOT_FOUND when the module
// holds no string `id`, ERROR_INVALID_HANDLE for an unknown module, ERROR_INVALID_PARAMETER for a
// null buffer or a negative capacity.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity);

// The program's own string table, as the program's resources hold it (each text as stored, its
// length in units). Replaces the table given before; the strings are copied.
struct WinceRes_String {
  UINT id;
  const WCHAR* text;
  UINT length;
};
void WinceRes_SetProgramStrings(const WinceRes_String* strings, size_t count);
