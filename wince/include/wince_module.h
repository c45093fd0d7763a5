// Included through <windows.h>.
//
// Libraries loaded at run time. The stand-in's modules are built into the program: LoadLibraryW
// finds a module of its table by file name (the part after the last '\' or '/', without case), and
// GetProcAddressW an entry point of it by name. A module can be made absent for tests
// (wince_messaging_testing.h), as on a phone without it.
#pragma once

typedef INT_PTR(WINAPI* FARPROC)();

// A handle of the module, counted per load; null with ERROR_MOD_NOT_FOUND when there is none.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The entry point, or null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
// Gives back one load; FALSE with ERROR_INVALID_HANDLE for a handle no load returned.
BOOL FreeLibrary(HMODULE module);

#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
