// Included through <windows.h>.
//
// COM and OLE automation as the system uses them: GUIDs, IUnknown, the per-thread initialisation,
// CoCreateInstance over the stand-in's class table, task memory, BSTRs and OLE automation dates.
//
// Interfaces are C++ classes with pure virtual methods, laid out as COM lays out a vtable; the
// stand-in's objects count their references as COM objects do and free themselves at 0.
#pragma once

// ---- GUIDs ----
#include "wince_guid.h"
typedef const IID& REFIID;
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// ---- HRESULTs of COM ----
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void** object) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

 protected:
  // An object is freed by its last Release, never through an interface pointer.
  ~IUnknown() = default;
};

// ---- Initialisation ----
// Each thread initialises COM for itself. The first CoInitializeEx of a thread gives S_OK, each
// further one with the same concurrency model S_FALSE, one with the other model
// RPC_E_CHANGED_MODE (not counted); every successful call is matched by a CoUninitialize. Threads
// that have not initialised COM cannot create objects (CO_E_NOTINITIALIZED). The models are
// recorded, not enforced: any thread may call any object.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// ---- Objects ----
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
// Makes an object of a class of the stand-in's class table (the media graph's filter graph, and
// the classes tests register) and asks it for `iid`. REGDB_E_CLASSNOTREG for an unknown class or a
// context without CLSCTX_INPROC_SERVER, CLASS_E_NOAGGREGATION for an outer object, E_POINTER for a
// null result pointer; *object is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);

LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID block);

// ---- BSTRs ----
// A BSTR points at UTF-16 text that follows a 32-bit byte count and ends with a terminator; null
// is the empty text.
typedef OLECHAR* BSTR;
// A copy of the terminated text (null for null).
BSTR SysAllocString(const OLECHAR* text);
// A text of `length` units copied from `text`, or cleared when `text` is null; null when memory is
// missing.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // units (0 for null)
UINT SysStringByteLen(BSTR text);  // bytes (0 for null)

// ---- OLE automation dates ----
// A DATE counts days from 1899-12-30 00:00, the fraction the time of day. Before that day the
// integer part counts days backwards and the fraction still counts the time of day forwards:
// -1.25 is 1899-12-29 06:00. Years 100 to 9999.
typedef double DATE;
// The calendar time of a date, to the nearest second (milliseconds 0); FALSE outside the range.
INT VariantTimeToSystemTime(DATE date, LPSYSTEMTIME time);
// The date of a calendar time (its milliseconds and day of the week ignored); FALSE for an
// impossible or out-of-range time.
INT SystemTimeToVariantTime(LPSYSTEMTIME time, DATE* date);
