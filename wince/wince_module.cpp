// Libraries loaded at run time over the table of modules built into the stand-in.
#include <windows.h>

#include <iterator>
#include <mutex>
#include <string_view>

#include "wince/wince_builtin_modules.h"
#include "wince_messaging_testing.h"

namespace wince {
namespace {

struct Export {
  const char16_t* name;
  FARPROC address;
};

struct Module {
  const char16_t* fileName;
  const Export* exports;
  size_t exportCount;
};

// Entry points travel as FARPROC; the caller casts them back to their real type. (A detour through
// void (*)() is the cast that is meant to carry any function type.)
template <class F>
FARPROC entry(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const Export kWapExports[] = {
    {u"WapOpen", entry(&wapOpen)},
    {u"WapSend", entry(&wapSend)},
    {u"WapRead", entry(&wapRead)},
    {u"WapGetNextPrimitiveSize", entry(&wapGetNextPrimitiveSize)},
    {u"WapClose", entry(&wapClose)},
};

const Module kModules[] = {
    {u"wap.dll", kWapExports, std::size(kWapExports)},
};
constexpr size_t kModuleCount = std::size(kModules);

// The handle of a module is the address of its state.
struct ModuleState {
  bool absent = false;
  int loads = 0;
};

struct ModuleTable {
  std::mutex lock;
  ModuleState states[kModuleCount];
};

ModuleTable& table() {
  static ModuleTable t;
  return t;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string_view baseName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The module of a file name, or -1.
int moduleIndex(std::u16string_view fileName) {
  const std::u16string_view name = baseName(fileName);
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (sameName(name, kModules[i].fileName)) return static_cast<int>(i);
  }
  return -1;
}

// The module of a handle, or -1. Lock held.
int handleIndex(ModuleTable& t, HMODULE module) {
  for (size_t i = 0; i < kModuleCount; ++i) {
    if (reinterpret_cast<HMODULE>(&t.states[i]) == module) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void moduleSetAbsent(std::u16string_view fileName, bool absent) {
  const int i = moduleIndex(fileName);
  if (i < 0) return;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.states[i].absent = absent;
}

int moduleLoadCount(std::u16string_view fileName) {
  const int i = moduleIndex(fileName);
  if (i < 0) return 0;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.states[i].loads;
}

}  // namespace wince

HMODULE LoadLibraryW(LPCWSTR fileName) {
  const int i = fileName == nullptr ? -1 : wince::moduleIndex(fileName);
  wince::ModuleTable& t = wince::table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (i < 0 || t.states[i].absent) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++t.states[i].loads;
  return reinterpret_cast<HMODULE>(&t.states[i]);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  wince::ModuleTable& t = wince::table();
  int i;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    i = wince::handleIndex(t, module);
    if (i >= 0 && t.states[i].loads == 0) i = -1;  // freed
  }
  if (i < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (procName != nullptr) {
    const wince::Module& m = wince::kModules[i];
    for (size_t e = 0; e < m.exportCount; ++e) {
      if (std::u16string_view(procName) == m.exports[e].name) return m.exports[e].address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  wince::ModuleTable& t = wince::table();
  std::lock_guard<std::mutex> guard(t.lock);
  const int i = wince::handleIndex(t, module);
  if (i < 0 || t.states[i].loads == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --t.states[i].loads;
  return TRUE;
}
