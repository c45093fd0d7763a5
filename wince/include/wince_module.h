// Included through <windows.h>.
//
// Modules: the program's own module and the modules that LoadLibraryW loads. A module is of one of
// two kinds, and the same calls (LoadLibraryW, FreeLibrary, GetModuleHandleW, GetModuleFileNameW,
// GetProcAddressW, LoadStringW) serve both:
//
// - Built-in code modules ("wap.dll"): libraries whose code is part of the stand-in. Each stands
//   for a file of the program's folder ("\Windows\wap.dll"); LoadLibraryW finds it by that path or
//   by its bare file name (case ignored) before it looks at the device's files, and GetProcAddressW
//   gives its entry points by name (case kept). A built-in module keeps one handle for good, as a
//   library in the phone's ROM keeps its address; it can be made absent for tests, as on a phone
//   without it (wince_module_testing.h), and loads made before then stay valid.
// - Resource modules (the language modules "vorn.exe.0409.mui" and the like): files of the device
//   that hold string resources only. GetProcAddressW finds nothing in them (ERROR_PROC_NOT_FOUND).
//   Every load of one file gives the same handle; once its last reference is freed the handle is
//   never given out again.
//
// The program is the file "\Windows\vorn.exe" of the device (GetModuleFileNameW of the null
// module); its folder "\Windows\" is where LoadLibraryW looks for a module given by a bare file
// name. A name with a separator is a device path. The program's own string table is compiled into
// the program and handed to the stand-in with WinceRes_SetProgramStrings, as the platform's loader
// maps the program file's resources. The program exports no entry points.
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

typedef INT_PTR(WINAPI* FARPROC)();

#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

// Loads a built-in module, else a resource module, or finds it loaded; each load counts one
// reference. "vorn.exe" (the program) gives the program's module. Null with ERROR_MOD_NOT_FOUND
// when there is no such module (or the built-in one is absent), with ERROR_BAD_EXE_FORMAT when the
// file is not a module, ERROR_INVALID_PARAMETER for a null or empty name.
HMODULE LoadLibraryW(LPCWSTR fileName);
// Drops one reference of a loaded module; the last one unloads it. The program's module stays.
// FALSE with ERROR_INVALID_HANDLE for a handle that no load returned or whose loads are all freed.
BOOL FreeLibrary(HMODULE module);
// The entry point `procName` of a loaded built-in module, or null: ERROR_PROC_NOT_FOUND when the
// module has no such entry (resource modules and the program have none), ERROR_INVALID_HANDLE for
// a handle that is not a loaded module.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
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
// holds no string `id` (built-in modules hold none), ERROR_INVALID_HANDLE for an unknown module,
// ERROR_INVALID_PARAMETER for a null buffer or a negative capacity.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity);

// The program's own string table, as the program's resources hold it (each text as stored, its
// length in units). Replaces the table given before; the strings are copied.
struct WinceRes_String {
  UINT id;
  const WCHAR* text;
  UINT length;
};
void WinceRes_SetProgramStrings(const WinceRes_String* strings, size_t count);
