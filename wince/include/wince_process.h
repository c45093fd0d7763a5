// Included through <windows.h>.
//
// Starting other programs: CreateProcessW and the shell's ShellExecuteEx. The stand-in never runs a
// host program: it records every start (wince_hardware_testing.h reads the record) and answers as
// if the program had started and ended at once. A start fails only for a program that a test has
// marked missing.
#pragma once

#define CREATE_NEW_CONSOLE 0x00000010

typedef struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The platform takes no start-up record: the argument must be null.
typedef struct STARTUPINFOW STARTUPINFOW, *LPSTARTUPINFOW;

// Starts `application` (a device path or a bare program name) with `commandLine` (the arguments,
// without the program's name, as the platform passes them; may be null). Security attributes,
// handle inheritance, environment, folder and start-up record are not supported and must be null
// or FALSE. The handles in *information are waitable, signalled (the process has ended) and closed
// with CloseHandle. FALSE with ERROR_FILE_NOT_FOUND for a program marked missing,
// ERROR_INVALID_PARAMETER for a null or empty application or an unsupported argument.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION information);

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

typedef struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

// Opens lpFile with lpVerb (null: "open") and lpParameters. With SEE_MASK_NOCLOSEPROCESS hProcess
// receives a process handle as CreateProcessW gives it, else null. hInstApp is set to a value above
// 32 on success. FALSE with ERROR_INVALID_PARAMETER for a null record, a wrong cbSize or a null or
// empty lpFile, and with ERROR_FILE_NOT_FOUND (hInstApp 2) for a program marked missing.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info);
