// GUIDs and their text form, as COM declares them (the part the system uses).
#pragma once

#include <windows.h>

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16 && alignof(GUID) == 4, "a GUID is 16 bytes");
typedef GUID CLSID;
typedef GUID IID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const CLSID& REFCLSID;
typedef WCHAR OLECHAR;
typedef const OLECHAR* LPCOLESTR;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

#define NOERROR 0
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits of either case, exactly
// that shape and nothing after it) into *clsid: NOERROR. Any other text gives CO_E_CLASSSTRING
// with *clsid cleared (program ids are not looked up: no registry of classes here); a null text or
// result E_INVALIDARG.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
