// The registry: an in-memory tree of keys and typed values under four roots, seeded at first use
// from <device root>/registry.txt. One lock guards the tree and the table of open keys.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "wince/wince_utf.h"
#include "wince_device.h"
#include "wince_testing.h"

namespace wince {
namespace {

// The platform's limits on names, in UTF-16 units.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::map<std::u16string, std::shared_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;                               // in the order first set
};

constexpr int kRootCount = 4;  // HKEY_CLASSES_ROOT .. HKEY_USERS

struct Registry {
  std::mutex lock;
  std::shared_ptr<Key> roots[kRootCount];
  std::unordered_map<uintptr_t, std::shared_ptr<Key>> open;  // handles of open keys
  uintptr_t nextHandle = 0x1000;
  bool seeded = false;
};

// ---- Names ----

std::u16string fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = foldCase(c);
  return folded;
}

std::u16string_view viewOf(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Splits a key path at backslashes, dropping empty components. False when a component is too long.
bool splitPath(std::u16string_view path, std::vector<std::u16string_view>* parts) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (part.size() > kMaxKeyNameLength) return false;
    if (!part.empty()) parts->push_back(part);
    start = end + 1;
  }
  return true;
}

// ---- The tree ----

Registry& registry() {
  static Registry* r = [] {
    auto* fresh = new Registry();  // never destroyed: other threads may use it during exit
    for (auto& root : fresh->roots) root = std::make_shared<Key>();
    return fresh;
  }();
  return *r;
}

int rootIndex(HKEY key) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
  const uintptr_t value = reinterpret_cast<uintptr_t>(key);
  if (value - first < static_cast<uintptr_t>(kRootCount)) return static_cast<int>(value - first);
  return -1;
}

std::shared_ptr<Key> resolve(Registry& r, HKEY key) {
  int root = rootIndex(key);
  if (root >= 0) return r.roots[root];
  auto found = r.open.find(reinterpret_cast<uintptr_t>(key));
  return found == r.open.end() ? nullptr : found->second;
}

HKEY openHandle(Registry& r, std::shared_ptr<Key> key) {
  uintptr_t handle = r.nextHandle;
  r.open.emplace(handle, std::move(key));
  r.nextHandle += 4;
  return reinterpret_cast<HKEY>(handle);
}

Value* findValue(Key& key, std::u16string_view name) {
  for (Value& value : key.values) {
    if (sameTextIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

void setValue(Key& key, std::u16string_view name, DWORD type, std::vector<BYTE> data) {
  if (Value* existing = findValue(key, name)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  key.values.push_back(Value{std::u16string(name), type, std::move(data)});
}

// Walks (and with `create`, makes) the path below `from`. *created tells whether the last key
// was made.
LONG walk(std::shared_ptr<Key> from, std::u16string_view path, bool create,
          std::shared_ptr<Key>* result, bool* created) {
  std::vector<std::u16string_view> parts;
  if (!splitPath(path, &parts)) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> key = std::move(from);
  bool made = false;
  for (std::u16string_view part : parts) {
    std::u16string folded = fold(part);
    auto found = key->subkeys.find(folded);
    if (found != key->subkeys.end()) {
      key = found->second;
      made = false;
      continue;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    auto child = std::make_shared<Key>();
    key->subkeys.emplace(std::move(folded), child);
    key = std::move(child);
    made = true;
  }
  *result = std::move(key);
  if (created != nullptr) *created = made;
  return ERROR_SUCCESS;
}

// ---- Seed files ----

void appendUnits(std::vector<BYTE>* data, std::u16string_view text) {
  for (char16_t c : text) {
    data->push_back(static_cast<BYTE>(c & 0xFF));
    data->push_back(static_cast<BYTE>(c >> 8));
  }
  data->push_back(0);
  data->push_back(0);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != prefix[i]) return false;
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at the start of `s` (\\ and \" escapes), leaving `s` after the closing
// quote. False when there is no complete quoted string, or it holds a NUL or text that is not
// UTF-8.
bool readQuoted(std::string_view* s, std::u16string* out) {
  if (s->empty() || s->front() != '"') return false;
  std::string text;
  size_t i = 1;
  for (;; ++i) {
    if (i >= s->size()) return false;
    char c = (*s)[i];
    if (c == '"') break;
    if (c == '\0') return false;  // names and texts end at a NUL on the platform
    if (c == '\\') {
      if (i + 1 >= s->size() || ((*s)[i + 1] != '\\' && (*s)[i + 1] != '"')) return false;
      c = (*s)[++i];
    }
    text.push_back(c);
  }
  s->remove_prefix(i + 1);
  return utf8ToUtf16(text, out);
}

// Reads "hh,hh,..." (one or two hex digits per byte, blanks around them, an optional final
// comma). False on anything else.
bool readHexBytes(std::string_view s, std::vector<BYTE>* out) {
  s = trim(s);
  while (!s.empty()) {
    int value = 0;
    size_t digits = 0;
    while (digits < s.size() && hexDigit(s[digits]) >= 0) {
      value = value * 16 + hexDigit(s[digits]);
      ++digits;
    }
    if (digits == 0 || digits > 2) return false;
    out->push_back(static_cast<BYTE>(value));
    s = trim(s.substr(digits));
    if (s.empty()) break;
    if (s.front() != ',') return false;
    s = trim(s.substr(1));
  }
  return true;
}

class SeedParser {
 public:
  SeedParser(Registry& r, std::string_view text, std::string_view origin)
      : r_(r), text_(text), origin_(origin) {}

  SeedResult run() {
    SeedResult result;
    result.found = true;
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    bool first = true;
    std::string_view line;
    while (nextLine(&line)) {
      line = trim(line);
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (first && (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00")) {
        first = false;
        continue;
      }
      first = false;
      int startLine = lineNumber_;
      bool ok;
      try {
        ok = line.front() == '[' ? section(line) : valueLine(line, &result);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      if (!ok) {
        ++result.skipped;
        std::fprintf(stderr, "%.*s:%d: registry line skipped\n", static_cast<int>(origin_.size()),
                     origin_.data(), startLine);
      }
    }
    return result;
  }

 private:
  bool nextLine(std::string_view* line) {
    if (pos_ > text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++lineNumber_;
    return true;
  }

  bool section(std::string_view line) {
    key_ = nullptr;
    if (line.back() != ']') return false;
    std::string_view inner = trim(line.substr(1, line.size() - 2));
    size_t slash = inner.find('\\');
    std::string_view root = inner.substr(0, slash);
    static const struct {
      const char* longName;
      const char* shortName;
      HKEY key;
    } kRoots[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", "HKU", HKEY_USERS},
    };
    HKEY rootKey = nullptr;
    for (const auto& entry : kRoots) {
      if (root == entry.longName || root == entry.shortName) rootKey = entry.key;
    }
    if (rootKey == nullptr) return false;
    std::u16string path;
    if (slash != std::string_view::npos && !utf8ToUtf16(inner.substr(slash + 1), &path)) {
      return false;
    }
    std::shared_ptr<Key> key;
    if (walk(r_.roots[rootIndex(rootKey)], path, true, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    key_ = std::move(key);
    return true;
  }

  bool valueLine(std::string_view line, SeedResult* result) {
    // A hex value may continue over lines ending with a backslash; gather them first so that the
    // whole value counts as one skipped entry when it does not parse.
    std::string joined;
    std::string_view rest = line;
    size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      std::string_view data = trim(line.substr(equals + 1));
      if (startsWithNoCase(data, "hex") && !data.empty() && data.back() == '\\') {
        joined.assign(line.substr(0, line.size() - 1));
        std::string_view next;
        while (nextLine(&next)) {
          next = trim(next);
          if (!next.empty() && next.back() == '\\') {
            joined.append(next.substr(0, next.size() - 1));
            continue;
          }
          joined.append(next);
          break;
        }
        rest = joined;
      }
    }
    if (!key_) return false;

    std::u16string name;
    if (!rest.empty() && rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!readQuoted(&rest, &name)) {
      return false;
    }
    if (name.size() > kMaxValueNameLength) return false;
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=') return false;
    rest = trim(rest.substr(1));

    DWORD type;
    std::vector<BYTE> data;
    if (!rest.empty() && rest.front() == '"') {
      std::u16string text;
      if (!readQuoted(&rest, &text) || !trim(rest).empty()) return false;
      type = REG_SZ;
      appendUnits(&data, text);
    } else if (startsWithNoCase(rest, "dword:")) {
      std::string_view digits = trim(rest.substr(6));
      if (digits.empty() || digits.size() > 8) return false;
      uint32_t value = 0;
      for (char c : digits) {
        if (hexDigit(c) < 0) return false;
        value = value * 16 + static_cast<uint32_t>(hexDigit(c));
      }
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(value >> (8 * i)));
    } else if (startsWithNoCase(rest, "hex:")) {
      type = REG_BINARY;
      if (!readHexBytes(rest.substr(4), &data)) return false;
    } else if (startsWithNoCase(rest, "hex(")) {
      size_t close = rest.find("):");
      if (close == std::string_view::npos || close == 4 || close > 12) return false;
      uint32_t value = 0;
      for (char c : rest.substr(4, close - 4)) {
        if (hexDigit(c) < 0) return false;
        value = value * 16 + static_cast<uint32_t>(hexDigit(c));
      }
      type = value;
      if (!readHexBytes(rest.substr(close + 2), &data)) return false;
    } else if (startsWithNoCase(rest, "multi_sz:")) {
      type = REG_MULTI_SZ;
      rest = trim(rest.substr(9));
      while (!rest.empty()) {
        std::u16string item;
        if (!readQuoted(&rest, &item)) return false;
        appendUnits(&data, item);
        rest = trim(rest);
        if (rest.empty()) break;
        if (rest.front() != ',') return false;
        rest = trim(rest.substr(1));
      }
      data.push_back(0);
      data.push_back(0);
    } else {
      return false;
    }
    setValue(*key_, name, type, std::move(data));
    ++result->values;
    return true;
  }

  Registry& r_;
  std::string_view text_;
  std::string_view origin_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  std::shared_ptr<Key> key_;  // the current section's key; null before one or after a bad one
};

bool readWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

SeedResult loadSeedLocked(Registry& r, const std::string& path) {
  std::string text;
  if (!readWholeFile(path, &text)) return SeedResult{};
  return SeedParser(r, text, path).run();
}

// Takes the registry's lock and seeds the tree from the device's file on first use.
std::unique_lock<std::mutex> lockSeeded() {
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.lock);
  if (!r.seeded) {
    r.seeded = true;
    loadSeedLocked(r, deviceRoot() + "/registry.txt");
  }
  return lock;
}

// Copies `size` bytes to `data` under the platform's rules for data buffers.
LONG copyData(const std::vector<BYTE>& value, LPBYTE data, LPDWORD dataSize) {
  DWORD size = static_cast<DWORD>(value.size());
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size != 0) std::memcpy(data, value.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

}  // namespace

void registryReset(bool reseed) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto& root : r.roots) root = std::make_shared<Key>();
  r.open.clear();
  r.seeded = !reseed;
}

SeedResult registryLoadSeedText(std::string_view text, std::string_view origin) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.seeded = true;
  return SeedParser(r, text, origin).run();
}

SeedResult registryLoadSeedFile(const std::string& path) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.seeded = true;
  return loadSeedLocked(r, path);
}

}  // namespace wince

using namespace wince;

namespace {

// RegCreateKeyExW and RegOpenKeyExW: a new handle of the key at `subKey` below `key`.
LONG openKey(HKEY key, LPCWSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  try {
    auto lock = lockSeeded();
    Registry& r = registry();
    std::shared_ptr<Key> from = resolve(r, key);
    if (!from) return ERROR_INVALID_HANDLE;
    std::shared_ptr<Key> target;
    bool created = false;
    LONG status = walk(from, viewOf(subKey), create, &target, &created);
    if (status != ERROR_SUCCESS) return status;
    *result = openHandle(r, std::move(target));
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  return openKey(key, subKey, true, result, disposition);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  return openKey(key, subKey, false, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
  if (rootIndex(key) >= 0) return ERROR_SUCCESS;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.open.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  auto lock = lockSeeded();
  std::shared_ptr<Key> k = resolve(registry(), key);
  if (!k) return ERROR_INVALID_HANDLE;
  const Value* value = findValue(*k, viewOf(valueName));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  LONG status = copyData(value->data, data, dataSize);
  if (status != ERROR_INVALID_PARAMETER && type != nullptr) *type = value->type;
  return status;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD nameLength, LPDWORD,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (valueName == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  auto lock = lockSeeded();
  std::shared_ptr<Key> k = resolve(registry(), key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = k->values[index];
  if (static_cast<uint64_t>(value.name.size()) + 1 > *nameLength) return ERROR_MORE_DATA;
  std::memcpy(valueName, value.name.data(), value.name.size() * sizeof(WCHAR));
  valueName[value.name.size()] = 0;
  *nameLength = static_cast<DWORD>(value.name.size());
  if (type != nullptr) *type = value.type;
  return copyData(value.data, data, dataSize);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  std::u16string_view name = viewOf(valueName);
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  try {
    std::vector<BYTE> bytes(data, data + dataSize);
    auto lock = lockSeeded();
    std::shared_ptr<Key> k = resolve(registry(), key);
    if (!k) return ERROR_INVALID_HANDLE;
    setValue(*k, name, type, std::move(bytes));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  auto lock = lockSeeded();
  std::shared_ptr<Key> k = resolve(registry(), key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::u16string_view name = viewOf(valueName);
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (sameTextIgnoringCase(it->name, name)) {
      k->values.erase(it);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

HRESULT RegistryGetString(HKEY key, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data,
                          UINT capacity) {
  if (key == nullptr || data == nullptr) return E_INVALIDARG;
  HKEY opened = key;
  if (subKey != nullptr && *subKey != 0) {
    LONG status = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  }
  HRESULT result = S_OK;
  {
    auto lock = lockSeeded();
    std::shared_ptr<Key> k = resolve(registry(), opened);
    const Value* value = k ? findValue(*k, viewOf(valueName)) : nullptr;
    if (!k) {
      result = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    } else if (value == nullptr) {
      result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else if (value->type != REG_SZ) {
      result = HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH);
    } else {
      // The text runs to its first NUL or the end of the data, whichever comes first.
      size_t units = value->data.size() / 2;
      size_t length = 0;
      while (length < units &&
             (value->data[2 * length] != 0 || value->data[2 * length + 1] != 0)) {
        ++length;
      }
      if (static_cast<uint64_t>(length) + 1 > capacity) {
        result = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
      } else {
        for (size_t i = 0; i < length; ++i) {
          data[i] = static_cast<WCHAR>(value->data[2 * i] | (value->data[2 * i + 1] << 8));
        }
        data[length] = 0;
      }
    }
  }
  if (opened != key) RegCloseKey(opened);
  return result;
}
