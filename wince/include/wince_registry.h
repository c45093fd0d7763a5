// Included through <windows.h>.
//
// The registry: an in-memory tree of keys and typed values, seeded at first use from
// <device root>/registry.txt (format in wince_testing.h). Key and value names compare without
// regard to case, as on the platform. Changes live as long as the process; nothing is written back.
#pragma once

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// The predefined keys are the 32-bit numbers 0x80000000 to 0x80000003 sign-extended to a pointer,
// as on 64-bit Windows, so they never collide with the handles of opened keys.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Access rights and options are accepted and not checked.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_ALL_ACCESS 0x000F003F
#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001

// Dispositions of RegCreateKeyExW.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Value types. The registry stores any type's bytes as given; these are the ones it knows.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Key paths are relative to the given key, with components separated by backslashes; empty
// components (a trailing backslash) are ignored. Every function returns ERROR_SUCCESS or an error
// code: ERROR_INVALID_HANDLE for an unknown key, ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_INVALID_PARAMETER for missing out-parameters or names longer than the platform allows.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES attributes, PHKEY result,
                     LPDWORD disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCloseKey(HKEY key);

// A null or empty value name means the key's default value. With a null data pointer only the
// size (and type) is returned; a buffer smaller than the data gives ERROR_MORE_DATA with the needed
// size in *dataSize and the buffer left unchanged. String data is returned as stored (a REG_SZ
// value set with its terminator includes it).
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
// Values are enumerated in the order they were first set; an index past the last gives
// ERROR_NO_MORE_ITEMS. *nameLength is the name buffer's capacity in characters with the
// terminator on input and the name's length without it on output; a name or data buffer that is
// too small gives ERROR_MORE_DATA.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD nameLength, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);

// The shell's registry-string reader: reads the REG_SZ value `valueName` (null: the default value)
// of the key `subKey` (null: `key` itself) into `data`, whose capacity is `capacity` UTF-16 units
// including the terminator. Results: S_OK; E_INVALIDARG for a null key or buffer;
// HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH) for a value of another type;
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) (0x8007007A) when the text and its terminator do
// not fit; HRESULT_FROM_WIN32 of the registry error otherwise. On failure the buffer is unchanged.
HRESULT RegistryGetString(HKEY key, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data, UINT capacity);
