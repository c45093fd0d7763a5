// Modules: the program's module, the built-in code modules and the resource modules read from the
// device's files, in one table of loaded modules (the kinds are described in wince_module.h).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wince/wince_builtin_modules.h"
#include "wince_module_testing.h"
#include "wince_utf.h"

namespace {

// ---- The built-in code modules ----

struct Export {
  const char16_t* name;
  FARPROC address;
};

struct BuiltinModule {
  const char16_t* fileName;  // in the program's folder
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
    {u"WapOpen", entry(&wince::wapOpen)},
    {u"WapSend", entry(&wince::wapSend)},
    {u"WapRead", entry(&wince::wapRead)},
    {u"WapGetNextPrimitiveSize", entry(&wince::wapGetNextPrimitiveSize)},
    {u"WapClose", entry(&wince::wapClose)},
};

const BuiltinModule kBuiltins[] = {
    {u"wap.dll", kWapExports, std::size(kWapExports)},
};
constexpr size_t kBuiltinCount = std::size(kBuiltins);

// Module handles are numbers that stand for the module, never dereferenced: the program's is the
// platform's usual image base; each built-in module has a fixed one from kFirstBuiltin, as a
// library in ROM keeps its address; resource modules count up from kFirstModule and their handles
// are never reused.
const auto kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));
constexpr uintptr_t kFirstBuiltin = 0x00800000;
constexpr uintptr_t kFirstModule = 0x00A00000;
constexpr uintptr_t kModuleStep = 0x10000;
static_assert(kFirstBuiltin + kBuiltinCount * kModuleStep <= kFirstModule, "built-in handles stay below the others");

constexpr std::u16string_view kProgramPath = u"\\Windows\\vorn.exe";
constexpr std::u16string_view kProgramFolder = u"\\Windows";
constexpr std::string_view kSignature = "VORN RESOURCE MODULE 1";
constexpr size_t kMaxModuleBytes = 4u << 20;
constexpr uint32_t kMaxStringUnits = 65535;

struct Module {
  std::u16string path;                  // device path, "\" and the names joined by "\"
  const BuiltinModule* code = nullptr;  // a built-in module's entry points; null for a resource module
  std::map<uint16_t, std::u16string> strings;  // a resource module's
  int references = 0;
};

struct ModuleTable {
  std::mutex lock;
  std::map<uintptr_t, Module> loaded;  // every kind but the program's, until its last reference goes
  uintptr_t next = kFirstModule;
  std::map<uint16_t, std::u16string> programStrings;
  bool absent[kBuiltinCount] = {};     // built-in modules a test has taken away
};

ModuleTable& table() {
  static auto* t = new ModuleTable;
  return *t;
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The names of a device path, empty names (doubled separators) left out.
std::vector<std::u16string> namesOf(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) names.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

// Reads a file of the device through the file family (names found without regard to case, no
// link followed, nothing outside the device root). 1 read; 0 when there is no such file; -1 when
// it cannot be read as a module (a folder, too large, a read error).
int readDeviceFile(LPCWSTR path, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ? 0 : -1;
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  int result = -1;
  if (low != INVALID_FILE_SIZE && high == 0 && low <= kMaxModuleBytes) {
    bytes->resize(low);
    DWORD done = 0;
    if (ReadFile(file, bytes->data(), low, &done, nullptr) && done == low) result = 1;
  }
  CloseHandle(file);
  return result;
}

// ---- The resource-module text ----

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number of at most five digits at the start of s, no larger than `limit`.
bool readNumber(std::string_view* s, uint32_t limit, uint32_t* value) {
  size_t digits = 0;
  uint32_t v = 0;
  while (digits < s->size() && (*s)[digits] >= '0' && (*s)[digits] <= '9') {
    if (digits == 5) return false;
    v = v * 10 + static_cast<uint32_t>((*s)[digits] - '0');
    ++digits;
  }
  if (digits == 0 || v > limit) return false;
  s->remove_prefix(digits);
  *value = v;
  return true;
}

bool skipBlanks(std::string_view* s) {
  size_t n = 0;
  while (n < s->size() && ((*s)[n] == ' ' || (*s)[n] == '\t')) ++n;
  s->remove_prefix(n);
  return n > 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends strict UTF-8 text as UTF-16.
bool appendText(std::string_view text, std::u16string* out) {
  std::u16string units;
  if (!wince::utf8ToUtf16(text, &units)) return false;
  *out += units;
  return true;
}

// The quoted text at the start of s, its escapes decoded; s is left after the closing quote.
bool readQuotedUnits(std::string_view* s, std::u16string* out) {
  if (s->empty() || s->front() != '"') return false;
  s->remove_prefix(1);
  while (!s->empty()) {
    // The text up to the next quote or escape is plain UTF-8; control characters are escaped.
    size_t run = 0;
    while (run < s->size() && (*s)[run] != '"' && (*s)[run] != '\\') {
      const auto c = static_cast<unsigned char>((*s)[run]);
      if (c < 0x20 || c == 0x7F) return false;
      ++run;
    }
    if (!appendText(s->substr(0, run), out)) return false;
    s->remove_prefix(run);
    if (s->empty()) return false;
    if (s->front() == '"') {
      s->remove_prefix(1);
      return true;
    }
    if (s->size() < 2) return false;
    const char e = (*s)[1];
    s->remove_prefix(2);
    switch (e) {
      case '\\': out->push_back(u'\\'); break;
      case '"': out->push_back(u'"'); break;
      case '0': out->push_back(0); break;
      case 'n': out->push_back(u'\n'); break;
      case 'r': out->push_back(u'\r'); break;
      case 't': out->push_back(u'\t'); break;
      case 'u': {
        if (s->size() < 4) return false;
        uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int h = hexValue((*s)[k]);
          if (h < 0) return false;
          unit = unit << 4 | static_cast<uint32_t>(h);
        }
        s->remove_prefix(4);
        out->push_back(static_cast<char16_t>(unit));
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// One string line: id, count, quoted text and nothing after it; the count must match the text.
bool readStringLine(std::string_view line, uint16_t* id, std::u16string* units) {
  uint32_t idValue = 0;
  uint32_t count = 0;
  if (!readNumber(&line, 0xFFFF, &idValue) || !skipBlanks(&line) || !readNumber(&line, kMaxStringUnits, &count) ||
      count == 0 || !skipBlanks(&line) || !readQuotedUnits(&line, units)) {
    return false;
  }
  skipBlanks(&line);
  if (!line.empty() || units->size() != count) return false;
  *id = static_cast<uint16_t>(idValue);
  return true;
}

Module* findModule(ModuleTable& t, HMODULE module) {
  const auto found = t.loaded.find(reinterpret_cast<uintptr_t>(module));
  return found == t.loaded.end() ? nullptr : &found->second;
}

// The strings of a module handle (null and the program's handle: the program's table), or null.
const std::map<uint16_t, std::u16string>* stringsOf(ModuleTable& t, HMODULE module) {
  if (module == nullptr || module == kProgramModule) return &t.programStrings;
  Module* m = findModule(t, module);
  return m == nullptr ? nullptr : &m->strings;
}

std::u16string joinPath(const std::vector<std::u16string>& names) {
  std::u16string path;
  for (const std::u16string& name : names) path += u"\\" + name;
  return path;
}

size_t lengthOf(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

std::u16string_view fileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string builtinPath(size_t index) {
  return std::u16string(kProgramFolder) + u"\\" + kBuiltins[index].fileName;
}

HMODULE builtinHandle(size_t index) { return reinterpret_cast<HMODULE>(kFirstBuiltin + index * kModuleStep); }

// The built-in module at a device path, or -1.
int builtinAtPath(std::u16string_view path) {
  for (size_t i = 0; i < kBuiltinCount; ++i) {
    if (wince::sameTextIgnoringCase(path, builtinPath(i))) return static_cast<int>(i);
  }
  return -1;
}

// The built-in module of a file name (a path's last name), or -1.
int builtinNamed(std::u16string_view name) {
  for (size_t i = 0; i < kBuiltinCount; ++i) {
    if (wince::sameTextIgnoringCase(fileNameOf(name), kBuiltins[i].fileName)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

namespace wince {

ResourceModuleContent parseResourceModule(std::string_view text, std::string_view origin) {
  ResourceModuleContent content;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNumber = 0;
  bool first = true;
  while (!text.empty() || first) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const std::string_view line = trimBlanks(raw);
    if (first) {
      first = false;
      if (line != kSignature) return content;
      content.isModule = true;
      continue;
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    uint16_t id = 0;
    std::u16string units;
    if (readStringLine(line, &id, &units)) {
      content.strings[id] = std::move(units);
    } else {
      ++content.skipped;
      std::fprintf(stderr, "%.*s:%d: resource line skipped\n", static_cast<int>(origin.size()), origin.data(),
                   lineNumber);
    }
  }
  return content;
}

int moduleReferences(HMODULE module) {
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  if (module == kProgramModule) return 1;
  const Module* m = findModule(t, module);
  return m == nullptr ? 0 : m->references;
}

void moduleSetAbsent(std::u16string_view fileName, bool absent) {
  const int i = builtinNamed(fileName);
  if (i < 0) return;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  t.absent[i] = absent;
}

int moduleLoadCount(std::u16string_view fileName) {
  const int i = builtinNamed(fileName);
  return i < 0 ? 0 : moduleReferences(builtinHandle(static_cast<size_t>(i)));
}

}  // namespace wince

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string_view name(fileName, lengthOf(fileName));
  // A bare name is looked for in the program's folder.
  const bool bare = name.find_first_of(u"\\/") == std::u16string_view::npos;
  const std::vector<std::u16string> names =
      namesOf(bare ? std::u16string(kProgramFolder) + u"\\" + std::u16string(name) : std::u16string(name));
  if (names.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::u16string path = joinPath(names);
  if (wince::sameTextIgnoringCase(path, kProgramPath)) return kProgramModule;

  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  // A built-in module stands for its file: it is found first, and not at all while it is absent.
  const int builtin = builtinAtPath(path);
  if (builtin >= 0) {
    if (t.absent[builtin]) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    const HMODULE handle = builtinHandle(static_cast<size_t>(builtin));
    Module& module = t.loaded[reinterpret_cast<uintptr_t>(handle)];
    if (module.references++ == 0) {
      module.path = builtinPath(static_cast<size_t>(builtin));
      module.code = &kBuiltins[builtin];
    }
    return handle;
  }
  for (auto& [handle, module] : t.loaded) {
    if (wince::sameTextIgnoringCase(module.path, path)) {
      ++module.references;
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  std::string bytes;
  const int read = readDeviceFile(path.c_str(), &bytes);
  if (read <= 0) {
    SetLastError(read == 0 ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::string origin;
  wince::utf16ToUtf8(path, &origin);
  wince::ResourceModuleContent content = wince::parseResourceModule(bytes, origin);
  if (!content.isModule) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  const uintptr_t handle = t.next;
  t.next += kModuleStep;
  Module& module = t.loaded[handle];
  module.path = path;
  module.strings = std::move(content.strings);
  module.references = 1;
  return reinterpret_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == kProgramModule) return TRUE;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  Module* m = findModule(t, module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--m->references == 0) t.loaded.erase(reinterpret_cast<uintptr_t>(module));
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  if (module == kProgramModule) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  const Module* m = findModule(t, module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (m->code != nullptr && procName != nullptr) {
    const std::u16string_view name(procName, lengthOf(procName));
    for (size_t e = 0; e < m->code->exportCount; ++e) {
      if (name == m->code->exports[e].name) return m->code->exports[e].address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return kProgramModule;
  const std::u16string_view name(moduleName, lengthOf(moduleName));
  if (wince::sameTextIgnoringCase(name, kProgramPath) || wince::sameTextIgnoringCase(name, fileNameOf(kProgramPath))) return kProgramModule;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  for (const auto& [handle, module] : t.loaded) {
    if (wince::sameTextIgnoringCase(name, module.path) || wince::sameTextIgnoringCase(name, fileNameOf(module.path))) {
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::u16string path;
  if (module == nullptr || module == kProgramModule) {
    path = kProgramPath;
  } else {
    ModuleTable& t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    const Module* m = findModule(t, module);
    if (m == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = m->path;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(fileName, path.data(), copied * sizeof(WCHAR));
  fileName[copied] = 0;
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return static_cast<DWORD>(copied);
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  const std::map<uint16_t, std::u16string>* strings = stringsOf(t, module);
  if (strings == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto found = id > 0xFFFF ? strings->end() : strings->find(static_cast<uint16_t>(id));
  if (found == strings->end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const std::u16string& units = found->second;
  if (capacity == 0) {
    // The stored units themselves; they stay as long as the module is loaded.
    const LPCWSTR stored = units.data();
    std::memcpy(buffer, &stored, sizeof stored);
    return static_cast<int>(units.size());
  }
  const size_t copied = std::min<size_t>(units.size(), static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, units.data(), copied * sizeof(WCHAR));
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

void WinceRes_SetProgramStrings(const WinceRes_String* strings, size_t count) {
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  t.programStrings.clear();
  for (size_t i = 0; i < count; ++i) {
    if (strings[i].id > 0xFFFF || strings[i].text == nullptr || strings[i].length == 0) continue;
    t.programStrings[static_cast<uint16_t>(strings[i].id)] = std::u16string(strings[i].text, strings[i].length);
  }
}
