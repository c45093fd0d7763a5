// Modules and their string resources: the program's module and resource modules read from the
// device's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wince_device.h"
#include "wince_module_testing.h"

namespace {

// Module handles are numbers that stand for the module, never dereferenced: the program's is the
// platform's usual image base, loaded modules count up from kFirstModule and are never reused.
const auto kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));
constexpr uintptr_t kFirstModule = 0x00A00000;
constexpr uintptr_t kModuleStep = 0x10000;

constexpr std::u16string_view kProgramPath = u"\\Windows\\vorn.exe";
constexpr std::u16string_view kProgramFolder = u"\\Windows";
constexpr std::string_view kSignature = "VORN RESOURCE MODULE 1";
constexpr size_t kMaxModuleBytes = 4u << 20;
constexpr uint32_t kMaxStringUnits = 65535;

struct Module {
  std::u16string path;  // device path, "\" and the names joined by "\"
  std::map<uint16_t, std::u16string> strings;
  int references = 0;
};

struct ModuleTable {
  std::mutex lock;
  std::map<uintptr_t, Module> loaded;
  uintptr_t next = kFirstModule;
  std::map<uint16_t, std::u16string> programStrings;
};

ModuleTable& table() {
  static auto* t = new ModuleTable;
  return *t;
}

char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A name of a device path: not "." or "..", no control character and none of < > : " | * ?.
bool validName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || std::u16string_view(u"<>:\"|*?").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

// The names of a device path (empty names ignored); false when one is not a valid name.
bool namesOf(std::u16string_view path, std::vector<std::u16string>* names) {
  names->clear();
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) {
        const std::u16string_view name = path.substr(start, i - start);
        if (!validName(name)) return false;
        names->emplace_back(name);
      }
      start = i + 1;
    }
  }
  return !names->empty();
}

bool appendUtf8(std::u16string_view units, std::string* out) {
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | cp >> 6));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | cp >> 12));
      out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | cp >> 18));
      out->push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

// Reads a plain file of the device under the device root, name by name, following no symbolic
// link. 1 read, 0 missing, -1 present but not readable as a module (too large, not a plain file).
int readDeviceFile(const std::vector<std::u16string>& names, std::string* bytes) {
  int dir = open(wince::deviceRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name;
    if (!appendUtf8(names[i], &name)) {
      close(dir);
      return 0;
    }
    const bool last = i + 1 == names.size();
    const int next = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY));
    close(dir);
    if (next < 0) return 0;
    dir = next;
  }
  struct stat info {};
  int result = -1;
  if (fstat(dir, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kMaxModuleBytes) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = read(dir, bytes->data() + done, bytes->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes->resize(done);
    result = 1;
  }
  close(dir);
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

// One code point of strict UTF-8 at the start of s (no overlong form, surrogate or code point past
// U+10FFFF), appended as UTF-16.
bool takeUtf8(std::string_view* s, std::u16string* out) {
  const auto lead = static_cast<unsigned char>(s->front());
  size_t extra;
  uint32_t cp;
  uint32_t least;
  if (lead < 0x80) {
    extra = 0, cp = lead, least = 0;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (s->size() <= extra) return false;
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>((*s)[k]);
    if ((next & 0xC0) != 0x80) return false;
    cp = cp << 6 | (next & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp >= 0x10000) {
    out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(cp));
  }
  s->remove_prefix(extra + 1);
  return true;
}

// The quoted text at the start of s, its escapes decoded; s is left after the closing quote.
bool readQuotedUnits(std::string_view* s, std::u16string* out) {
  if (s->empty() || s->front() != '"') return false;
  s->remove_prefix(1);
  while (!s->empty()) {
    const char c = s->front();
    if (c == '"') {
      s->remove_prefix(1);
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;  // control characters are escaped
    if (c != '\\') {
      if (!takeUtf8(s, out)) return false;
      continue;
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

}  // namespace wince

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string_view name(fileName, lengthOf(fileName));
  // A bare name is looked for in the program's folder.
  const bool bare = name.find_first_of(u"\\/") == std::u16string_view::npos;
  std::vector<std::u16string> names;
  if (!namesOf(bare ? std::u16string(kProgramFolder) + u"\\" + std::u16string(name) : std::u16string(name), &names)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::u16string path = joinPath(names);
  if (sameIgnoringCase(path, kProgramPath)) return kProgramModule;

  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  for (auto& [handle, module] : t.loaded) {
    if (sameIgnoringCase(module.path, path)) {
      ++module.references;
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  std::string bytes;
  const int read = readDeviceFile(names, &bytes);
  if (read <= 0) {
    SetLastError(read == 0 ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::string origin;
  appendUtf8(path, &origin);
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

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return kProgramModule;
  const std::u16string_view name(moduleName, lengthOf(moduleName));
  const auto fileNameOf = [](std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  };
  if (sameIgnoringCase(name, kProgramPath) || sameIgnoringCase(name, fileNameOf(kProgramPath))) return kProgramModule;
  ModuleTable& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  for (const auto& [handle, module] : t.loaded) {
    if (sameIgnoringCase(name, module.path) || sameIgnoringCase(name, fileNameOf(module.path))) {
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
