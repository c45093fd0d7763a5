// The COM core: per-thread initialisation, the class table behind CoCreateInstance, task memory
// and BSTRs.
#include <dshow.h>
#include <pimstore.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "wince/wince_com_internal.h"
#include "wince_com_testing.h"

namespace wince {
namespace {

// ---- Initialisation ----

struct ThreadCom {
  int count = 0;
  DWORD model = 0;
};
thread_local ThreadCom t_com;

// ---- Class table ----

struct ComClass {
  CLSID clsid;
  ComClassFactory create;
  bool builtIn;
};

// The stand-in's own classes.
struct BuiltInClass {
  CLSID clsid;
  ComClassFactory create;
};
const std::vector<BuiltInClass>& builtInClasses() {
  static const std::vector<BuiltInClass>* rows =
      new std::vector<BuiltInClass>{{CLSID_FilterGraph, &createFilterGraph},
                                     {CLSID_Application, &createPoomApplication}};
  return *rows;
}

struct ClassTable {
  ClassTable() {
    for (const BuiltInClass& c : builtInClasses()) rows.push_back({c.clsid, c.create, true});
  }
  std::mutex lock;
  std::vector<ComClass> rows;
};

ClassTable& classTable() {
  static ClassTable* table = new ClassTable();  // never destroyed: threads may outlive exit
  return *table;
}

ComClass* findLocked(ClassTable& table, REFCLSID clsid) {
  for (ComClass& row : table.rows) {
    if (IsEqualCLSID(row.clsid, clsid)) return &row;
  }
  return nullptr;
}

// The built-in factory of a class, for putting it back after a test replaced it.
ComClassFactory builtInFactory(REFCLSID clsid) {
  for (const BuiltInClass& c : builtInClasses()) {
    if (IsEqualCLSID(c.clsid, clsid)) return c.create;
  }
  return nullptr;
}

// ---- BSTRs ----

std::atomic<long> g_liveBstrs{0};

// A BSTR's block: the byte count in the four bytes before the text. The block starts eight bytes
// before the text so the text keeps the block's alignment apart from the count.
constexpr size_t kBstrHeader = 8;

uint32_t* bstrCount(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - 4); }
void* bstrBlock(BSTR text) { return reinterpret_cast<char*>(text) - kBstrHeader; }

}  // namespace

void registerComClass(REFCLSID clsid, ComClassFactory create) {
  ClassTable& table = classTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (ComClass* row = findLocked(table, clsid)) {
    row->create = create;
    return;
  }
  table.rows.push_back({clsid, create, false});
}

void unregisterComClass(REFCLSID clsid) {
  ClassTable& table = classTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto it = table.rows.begin(); it != table.rows.end(); ++it) {
    if (!IsEqualCLSID(it->clsid, clsid)) continue;
    if (it->builtIn) {
      it->create = builtInFactory(clsid);
    } else {
      table.rows.erase(it);
    }
    return;
  }
}

int comInitCount() { return t_com.count; }

long liveBstrCount() { return g_liveBstrs.load(); }

}  // namespace wince

using namespace wince;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved != nullptr || (coInit & ~static_cast<DWORD>(COINIT_APARTMENTTHREADED | 0xC)) != 0) {
    return E_INVALIDARG;
  }
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (t_com.count > 0) {
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.count = 1;
  t_com.model = model;
  return S_OK;
}

void CoUninitialize() {
  if (t_com.count > 0) --t_com.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  ComClassFactory create = nullptr;
  {
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (ComClass* row = findLocked(table, clsid)) create = row->create;
  }
  if (create == nullptr) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = create(iid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(LPVOID block) { std::free(block); }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte count is 32 bits wide.
  if (length > (UINT32_MAX - kBstrHeader - sizeof(OLECHAR)) / sizeof(OLECHAR) / 2) return nullptr;
  const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
  void* block = std::malloc(kBstrHeader + bytes + sizeof(OLECHAR));
  if (block == nullptr) return nullptr;
  BSTR result = reinterpret_cast<BSTR>(static_cast<char*>(block) + kBstrHeader);
  *bstrCount(result) = static_cast<uint32_t>(bytes);
  if (text != nullptr) {
    std::memcpy(result, text, bytes);
  } else {
    std::memset(result, 0, bytes);
  }
  result[length] = 0;
  ++g_liveBstrs;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  if (length > UINT32_MAX) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  --g_liveBstrs;
  std::free(bstrBlock(text));
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : *bstrCount(text); }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
