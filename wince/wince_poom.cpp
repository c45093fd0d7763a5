// The contact, calendar and task store behind CLSID_Application: a table-driven model of items
// with named properties, kept in memory and written whole to "pim.vol" of the device root on every
// change.
//
// File format (text, one record per line, fields separated by one space):
//   POOM 1                   the header
//   next <n>                 the identifier the next new item gets (above every stored one)
//   item <oid> <kind>        an item: kind 1 appointment, 2 contact, 3 task
//   p <name> <value>         one of its properties
//   r <name> <value>         a property of its recurrence pattern (the appointment recurs)
//   pic <hex>                the contact's picture
// Values: strings with every unit outside printable ASCII, and '%', written as %XXXX (UTF-16,
// hexadecimal); numbers in decimal; dates as C hexadecimal floating point (exact). Items follow
// in identifier order, which is also the order they were first saved.
#include <pimstore.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "wince_com_internal.h"
#include "wince_replace.h"
#include "wince_device.h"
#include "wince_pim_testing.h"

namespace wince {
namespace {

constexpr double kEmptyDate = 949998.0;
constexpr size_t kMaxPicture = 16u << 20;    // what a stored picture may hold
constexpr size_t kMaxText = 1u << 20;        // units of one stored string
constexpr const char* kFileName = "/pim.vol";

enum Kind : int { kAppointment = 1, kContact = 2, kTask = 3, kPattern = 4 };
enum class Type { kString, kDate, kLong, kBool };

struct PropInfo {
  Type type;
  unsigned kinds;  // bit per Kind
};

// Every property of the tables, by name, with the kinds that have it.
const std::map<std::string, PropInfo>& propTable() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, PropInfo>;
    auto add = [t](const char* name, Type type, Kind kind) {
      PropInfo& info = (*t)[name];
      info.type = type;
      info.kinds |= 1u << kind;
    };
#define ADD_CONTACT_STRING(Name) add(#Name, Type::kString, kContact);
#define ADD_CONTACT_DATE(Name) add(#Name, Type::kDate, kContact);
#define ADD_APPOINTMENT_STRING(Name) add(#Name, Type::kString, kAppointment);
#define ADD_APPOINTMENT_DATE(Name) add(#Name, Type::kDate, kAppointment);
#define ADD_APPOINTMENT_LONG(Name) add(#Name, Type::kLong, kAppointment);
#define ADD_APPOINTMENT_BOOL(Name) add(#Name, Type::kBool, kAppointment);
#define ADD_TASK_STRING(Name) add(#Name, Type::kString, kTask);
#define ADD_TASK_DATE(Name) add(#Name, Type::kDate, kTask);
#define ADD_TASK_LONG(Name) add(#Name, Type::kLong, kTask);
#define ADD_TASK_BOOL(Name) add(#Name, Type::kBool, kTask);
#define ADD_PATTERN_LONG(Name) add(#Name, Type::kLong, kPattern);
#define ADD_PATTERN_DATE(Name) add(#Name, Type::kDate, kPattern);
#define ADD_PATTERN_BOOL(Name) add(#Name, Type::kBool, kPattern);
    POOM_CONTACT_STRINGS(ADD_CONTACT_STRING)
    POOM_CONTACT_DATES(ADD_CONTACT_DATE)
    POOM_APPOINTMENT_STRINGS(ADD_APPOINTMENT_STRING)
    POOM_APPOINTMENT_DATES(ADD_APPOINTMENT_DATE)
    POOM_APPOINTMENT_LONGS(ADD_APPOINTMENT_LONG)
    POOM_APPOINTMENT_BOOLS(ADD_APPOINTMENT_BOOL)
    POOM_TASK_STRINGS(ADD_TASK_STRING)
    POOM_TASK_DATES(ADD_TASK_DATE)
    POOM_TASK_LONGS(ADD_TASK_LONG)
    POOM_TASK_BOOLS(ADD_TASK_BOOL)
    POOM_RECURRENCE_LONGS(ADD_PATTERN_LONG)
    POOM_RECURRENCE_DATES(ADD_PATTERN_DATE)
    POOM_RECURRENCE_BOOLS(ADD_PATTERN_BOOL)
    for (Kind k : {kAppointment, kContact, kTask}) add("Body", Type::kString, k);
    return t;
  }();
  return *table;
}

const PropInfo* propOf(const std::string& name, Kind kind) {
  const auto& table = propTable();
  auto it = table.find(name);
  if (it == table.end() || (it->second.kinds & (1u << kind)) == 0) return nullptr;
  return &it->second;
}

struct Value {
  std::u16string text;
  double number = 0;
};

// A value a property holds until it is set.
Value defaultOf(const std::string& name, Type type) {
  Value v;
  if (type == Type::kDate) v.number = kEmptyDate;
  if (name == "Interval") v.number = 1;
  if (name == "RecurrenceType") v.number = olRecursWeekly;
  if (name == "NoEndDate") v.number = VARIANT_TRUE;
  if (name == "Importance") v.number = olImportanceNormal;
  return v;
}

struct Record {
  Kind kind = kContact;
  CEOID oid = 0;
  std::map<std::string, Value> props;
  bool recurring = false;
  std::map<std::string, Value> pattern;
  std::vector<uint8_t> picture;

  Value get(const std::string& name, Type type, bool ofPattern) const {
    const auto& m = ofPattern ? pattern : props;
    auto it = m.find(name);
    return it != m.end() ? it->second : defaultOf(name, type);
  }
};

// The store of the process: what the last Logon read from the device root, and every change since.
struct Store {
  std::mutex lock;
  bool loaded = false;
  std::string root;
  CEOID next = 1;
  std::map<CEOID, Record> records;
  int failSkip[3] = {-1, -1, -1};
  int logons = 0;
  int64_t limit = -1;     // pimSetStoreLimit
  size_t fileBytes = 0;   // what the file holds, as last read or written
};

Store& store() {
  static Store* s = new Store();  // never destroyed: objects may outlive exit
  return *s;
}

std::atomic<long> g_liveObjects{0};

// Whether an injected failure hits this call (the store's lock held).
bool failsNow(Store& s, PimFailure call) {
  int& skip = s.failSkip[static_cast<int>(call)];
  if (skip < 0) return false;
  if (skip-- == 0) return true;
  return false;
}

// ---- The file ----

void appendText(std::string& out, const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 0x20 && c < 0x7F && c != u'%') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%%%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
}

void appendValue(std::string& out, Type type, const Value& v) {
  char number[64];
  switch (type) {
    case Type::kString:
      appendText(out, v.text);
      return;
    case Type::kDate:
      std::snprintf(number, sizeof number, "%a", v.number);
      break;
    case Type::kLong:
    case Type::kBool:
      std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(v.number));
      break;
  }
  out += number;
}

std::string serialise(const Store& s) {
  std::string out = "POOM 1\nnext " + std::to_string(s.next) + "\n";
  for (const auto& [oid, r] : s.records) {
    out += "item " + std::to_string(oid) + " " + std::to_string(r.kind) + "\n";
    for (const auto& [name, v] : r.props) {
      out += "p " + name + " ";
      appendValue(out, propOf(name, r.kind)->type, v);
      out += "\n";
    }
    if (r.recurring) {
      out += "r RecurrenceType ";
      appendValue(out, Type::kLong, r.get("RecurrenceType", Type::kLong, true));
      out += "\n";
      for (const auto& [name, v] : r.pattern) {
        if (name == "RecurrenceType") continue;
        out += "r " + name + " ";
        appendValue(out, propOf(name, kPattern)->type, v);
        out += "\n";
      }
    }
    if (!r.picture.empty()) {
      out += "pic ";
      static const char kHex[] = "0123456789abcdef";
      for (uint8_t b : r.picture) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += "\n";
    }
  }
  return out;
}

// Whether the store as it is in memory may be written: it grows its file past no limit.
bool withinLimit(const Store& s, size_t* bytes) {
  *bytes = serialise(s).size();
  return s.limit < 0 || *bytes <= static_cast<uint64_t>(s.limit) || *bytes <= s.fileBytes;
}

// Writes the store whole in place of the old file (wince_replaceFile, the device root flushed
// after the rename), so that a power cut leaves the old store or the new one, and the new one
// once an item's commit has returned.
bool writeStore(const Store& s) {
  const int folder = ::open(s.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool replaced = wince_replaceFile(folder, kFileName + 1, "pim.vol.new", serialise(s), 0600, true);
  ::close(folder);
  return replaced;
}

bool parseDecimal(const std::string& token, int64_t low, int64_t high, int64_t* out) {
  if (token.empty() || token.size() > 20) return false;
  size_t i = token[0] == '-' ? 1 : 0;
  if (i == token.size()) return false;
  int64_t v = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    v = v * 10 + (token[i] - '0');
    if (v > (int64_t{1} << 40)) return false;
  }
  if (token[0] == '-') v = -v;
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool parseText(const std::string& token, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < token.size();) {
    if (out->size() >= kMaxText) return false;
    const char c = token[i];
    if (c != '%') {
      if (c <= 0x20 || c >= 0x7F) return false;
      out->push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    if (token.size() - i < 5) return false;
    unsigned unit = 0;
    for (size_t k = 1; k <= 4; ++k) {
      const char h = token[i + k];
      unit <<= 4;
      if (h >= '0' && h <= '9') {
        unit |= static_cast<unsigned>(h - '0');
      } else if (h >= 'A' && h <= 'F') {
        unit |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    out->push_back(static_cast<char16_t>(unit));
    i += 5;
  }
  return true;
}

bool parseValue(const std::string& token, Type type, Value* v) {
  switch (type) {
    case Type::kString:
      return parseText(token, &v->text);
    case Type::kDate: {
      if (token.empty() || token.size() > 40) return false;
      char* end = nullptr;
      v->number = std::strtod(token.c_str(), &end);
      return end == token.c_str() + token.size() && std::isfinite(v->number);
    }
    case Type::kLong:
    case Type::kBool: {
      int64_t n = 0;
      if (!parseDecimal(token, INT32_MIN, INT32_MAX, &n)) return false;
      v->number = static_cast<double>(n);
      return true;
    }
  }
  return false;
}

// Splits a line into its first two fields and the rest (which may hold no space for values).
bool splitLine(const std::string& line, std::vector<std::string>* fields, size_t count) {
  fields->clear();
  size_t start = 0;
  while (fields->size() + 1 < count) {
    const size_t space = line.find(' ', start);
    if (space == std::string::npos) break;
    fields->push_back(line.substr(start, space - start));
    start = space + 1;
  }
  fields->push_back(line.substr(start));
  return fields->size() == count;
}

// The loader: the whole text or nothing.
bool parseStore(const std::string& content, CEOID* next, std::map<CEOID, Record>* records) {
  records->clear();
  *next = 1;
  size_t at = 0;
  std::vector<std::string> lines;
  while (at < content.size()) {
    const size_t end = content.find('\n', at);
    if (end == std::string::npos) return false;  // every line ends in a line feed
    lines.push_back(content.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 2 || lines[0] != "POOM 1") return false;
  std::vector<std::string> f;
  int64_t number = 0;
  if (!splitLine(lines[1], &f, 2) || f[0] != "next" || !parseDecimal(f[1], 1, INT32_MAX, &number)) return false;
  *next = static_cast<CEOID>(number);
  Record* current = nullptr;
  CEOID last = 0;
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("item ", 0) == 0) {
      int64_t oid = 0;
      int64_t kind = 0;
      if (!splitLine(line, &f, 3) || !parseDecimal(f[1], 1, INT32_MAX, &oid) || !parseDecimal(f[2], 1, 3, &kind)) {
        return false;
      }
      if (static_cast<CEOID>(oid) <= last || static_cast<CEOID>(oid) >= *next) return false;
      last = static_cast<CEOID>(oid);
      current = &(*records)[last];
      current->oid = last;
      current->kind = static_cast<Kind>(kind);
      continue;
    }
    if (current == nullptr) return false;
    if (line.rfind("pic ", 0) == 0) {
      const std::string hex = line.substr(4);
      if (current->kind != kContact || !current->picture.empty() || hex.empty() || hex.size() % 2 != 0 ||
          hex.size() / 2 > kMaxPicture) {
        return false;
      }
      for (size_t k = 0; k < hex.size(); k += 2) {
        unsigned byte = 0;
        for (size_t j = 0; j < 2; ++j) {
          const char h = hex[k + j];
          byte <<= 4;
          if (h >= '0' && h <= '9') {
            byte |= static_cast<unsigned>(h - '0');
          } else if (h >= 'a' && h <= 'f') {
            byte |= static_cast<unsigned>(h - 'a' + 10);
          } else {
            return false;
          }
        }
        current->picture.push_back(static_cast<uint8_t>(byte));
      }
      continue;
    }
    if (!splitLine(line, &f, 3) || (f[0] != "p" && f[0] != "r")) return false;
    const bool ofPattern = f[0] == "r";
    if (ofPattern && current->kind != kAppointment) return false;
    const PropInfo* info = propOf(f[1], ofPattern ? kPattern : current->kind);
    auto& map = ofPattern ? current->pattern : current->props;
    if (info == nullptr || map.count(f[1]) != 0) return false;
    Value v;
    if (!parseValue(f[2], info->type, &v)) return false;
    map[f[1]] = v;
    if (ofPattern) current->recurring = true;
  }
  return true;
}

// Reads the device root's store when it is not the one in memory (the store's lock held); false
// when the file exists and cannot be read or is malformed, so nothing is written over it.
bool ensureLoaded(Store& s) {
  const std::string root = deviceRoot();
  if (s.loaded && s.root == root) return true;
  s.loaded = false;
  s.records.clear();
  s.next = 1;
  s.root = root;
  s.fileBytes = 0;
  FILE* file = std::fopen((root + kFileName).c_str(), "rb");
  if (file == nullptr) {
    s.loaded = true;
    return true;
  }
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || !parseStore(content, &s.next, &s.records)) {
    s.records.clear();
    s.next = 1;
    return false;
  }
  s.fileBytes = content.size();
  s.loaded = true;
  return true;
}

// ---- Objects ----

// Reference counting shared by every object of the store.
template <class Self>
class Counted {
 public:
  Counted() { ++g_liveObjects; }
  virtual ~Counted() { --g_liveObjects; }
  ULONG addRef() { return ++refs_; }
  ULONG release() {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

#define COUNTED_METHODS                                   \
  ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); } \
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

class PoomItem;

class PoomStream final : public IStream, public Counted<PoomStream> {
 public:
  PoomStream(PoomItem* item, DWORD mode, std::vector<uint8_t> data);
  ~PoomStream() override;
  COUNTED_METHODS
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream)) {
      addRef();
      *object = static_cast<IStream*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* done) override {
    if (done != nullptr) *done = 0;
    if ((mode_ & GENERIC_READ) == 0) return STG_E_INVALIDFUNCTION;
    if (buffer == nullptr && count != 0) return E_POINTER;
    const size_t available = position_ < data_.size() ? data_.size() - position_ : 0;
    const size_t n = std::min<size_t>(available, count);
    if (n != 0) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    if (done != nullptr) *done = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* done) override {
    if (done != nullptr) *done = 0;
    if ((mode_ & GENERIC_WRITE) == 0) return STG_E_INVALIDFUNCTION;
    if (buffer == nullptr && count != 0) return E_POINTER;
    if (position_ + count > kMaxPicture) return E_OUTOFMEMORY;
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    if (count != 0) std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    if (done != nullptr) *done = count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) {
      base = static_cast<int64_t>(position_);
    } else if (origin == STREAM_SEEK_END) {
      base = static_cast<int64_t>(data_.size());
    } else if (origin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + move.QuadPart;
    if (target < 0 || target > static_cast<int64_t>(kMaxPicture)) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<size_t>(target);
    if (position != nullptr) position->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    if ((mode_ & GENERIC_WRITE) == 0) return STG_E_INVALIDFUNCTION;
    if (size.QuadPart > kMaxPicture) return E_OUTOFMEMORY;
    data_.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }

 private:
  PoomItem* item_;
  DWORD mode_;
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

class PoomPattern;

// An item: a copy of a stored record (or a new one) that Save puts into the store. One class
// serves the three kinds; QueryInterface hands out only its own kind's interface.
class PoomItem final : public IContact, public IAppointment, public ITask, public IItem, public Counted<PoomItem> {
 public:
  explicit PoomItem(Record record) : record_(std::move(record)) {}
  COUNTED_METHODS

  IDispatch* dispatch() {
    switch (record_.kind) {
      case kAppointment:
        return static_cast<IAppointment*>(this);
      case kTask:
        return static_cast<ITask*>(this);
      default:
        return static_cast<IContact*>(this);
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *object = dispatch();
    } else if (IsEqualIID(iid, IID_IItem)) {
      *object = static_cast<IItem*>(this);
    } else if (IsEqualIID(iid, IID_IContact) && record_.kind == kContact) {
      *object = static_cast<IContact*>(this);
    } else if (IsEqualIID(iid, IID_IAppointment) && record_.kind == kAppointment) {
      *object = static_cast<IAppointment*>(this);
    } else if (IsEqualIID(iid, IID_ITask) && record_.kind == kTask) {
      *object = static_cast<ITask*>(this);
    } else {
      return E_NOINTERFACE;
    }
    addRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Oid(LONG* oid) override {
    if (oid == nullptr) return E_POINTER;
    *oid = static_cast<LONG>(record_.oid);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultItemType(int* type) override {
    if (type == nullptr) return E_POINTER;
    *type = record_.kind;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Save() override {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (deleted_ || failsNow(s, PimFailure::kSave) || !ensureLoaded(s)) return E_FAIL;
    if (record_.oid != 0 && s.records.count(record_.oid) == 0) return E_FAIL;  // deleted meanwhile
    const bool isNew = record_.oid == 0;
    if (isNew) {
      if (s.next >= static_cast<CEOID>(INT32_MAX)) return E_FAIL;
      record_.oid = s.next++;  // taken also when the write fails: identifiers are never given twice
    }
    const auto previous = s.records.find(record_.oid);
    const bool had = previous != s.records.end();
    Record old = had ? previous->second : Record{};
    s.records[record_.oid] = record_;
    size_t bytes = 0;
    const bool fits = withinLimit(s, &bytes);
    if (!fits || !writeStore(s)) {
      if (had) {
        s.records[record_.oid] = old;
      } else {
        s.records.erase(record_.oid);
        record_.oid = 0;
      }
      return fits ? E_FAIL : E_OUTOFMEMORY;
    }
    s.fileBytes = bytes;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Delete() override {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (record_.oid == 0 || deleted_ || !ensureLoaded(s)) return E_FAIL;
    auto it = s.records.find(record_.oid);
    if (it == s.records.end()) return E_FAIL;
    Record old = it->second;
    s.records.erase(it);
    if (!writeStore(s)) {
      s.records[old.oid] = old;
      return E_FAIL;
    }
    s.fileBytes = serialise(s).size();
    deleted_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenProperty(CEPROPID property, DWORD mode, IStream** stream) override {
    if (stream == nullptr) return E_POINTER;
    *stream = nullptr;
    if (property != PIMPR_PICTURE || record_.kind != kContact || mode == 0 ||
        (mode & ~(GENERIC_READ | GENERIC_WRITE)) != 0) {
      return E_INVALIDARG;
    }
    {
      Store& s = store();
      std::lock_guard<std::mutex> guard(s.lock);
      if (failsNow(s, PimFailure::kOpenProperty)) return E_FAIL;
    }
    if (record_.oid == 0) return E_FAIL;
    if (streamOpen_) return E_ACCESSDENIED;
    if (mode == GENERIC_READ && record_.picture.empty()) return E_ACCESSDENIED;
    auto* s = new (std::nothrow) PoomStream(this, mode, record_.picture);
    if (s == nullptr) return E_OUTOFMEMORY;
    streamOpen_ = true;
    *stream = s;
    return S_OK;
  }

  void streamClosed() { streamOpen_ = false; }
  void setPicture(std::vector<uint8_t> data) { record_.picture = std::move(data); }

  HRESULT STDMETHODCALLTYPE GetRecurrencePattern(IRecurrencePattern** pattern) override;
  HRESULT STDMETHODCALLTYPE ClearRecurrencePattern() override {
    record_.recurring = false;
    record_.pattern.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRecurring(VARIANT_BOOL* recurring) override {
    if (recurring == nullptr) return E_POINTER;
    *recurring = record_.recurring ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // The property routines every accessor goes through; `ofPattern` for the recurrence pattern.
  HRESULT getValue(const char* name, bool ofPattern, Type type, Value* out) {
    if (propOf(name, ofPattern ? kPattern : record_.kind) == nullptr) return E_NOTIMPL;
    *out = record_.get(name, type, ofPattern);
    return S_OK;
  }
  HRESULT setValue(const char* name, bool ofPattern, const Value& v) {
    const PropInfo* info = propOf(name, ofPattern ? kPattern : record_.kind);
    if (info == nullptr) return E_NOTIMPL;
    if (!valid(name, info->type, v)) return E_INVALIDARG;
    if (ofPattern) {
      record_.recurring = true;
      record_.pattern[name] = v;
      return S_OK;
    }
    if (std::strcmp(name, "Complete") == 0) return setComplete(v.number != 0);
    if (std::strcmp(name, "DateCompleted") == 0 && record_.get("Complete", Type::kBool, false).number == 0) {
      return E_INVALIDARG;
    }
    record_.props[name] = v;
    return S_OK;
  }

  HRESULT getString(const char* name, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    Value v;
    const HRESULT hr = getValue(name, false, Type::kString, &v);
    if (FAILED(hr)) return hr;
    *out = SysAllocStringLen(v.text.data(), static_cast<UINT>(v.text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT putString(const char* name, BSTR text) {
    Value v;
    if (text != nullptr) v.text.assign(text, SysStringLen(text));
    return setValue(name, false, v);
  }
  template <class T>
  HRESULT getNumber(const char* name, bool ofPattern, Type type, T* out) {
    if (out == nullptr) return E_POINTER;
    Value v;
    const HRESULT hr = getValue(name, ofPattern, type, &v);
    if (FAILED(hr)) return hr;
    *out = static_cast<T>(v.number);
    return S_OK;
  }
  HRESULT putNumber(const char* name, bool ofPattern, double number) {
    Value v;
    v.number = number;
    return setValue(name, ofPattern, v);
  }

#define ITEM_STRING(Name)                                                                    \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override { return getString(#Name, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) override { return putString(#Name, value); }
#define ITEM_DATE(Name)                                                                                       \
  HRESULT STDMETHODCALLTYPE get_##Name(DATE* value) override { return getNumber(#Name, false, Type::kDate, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(DATE value) override { return putNumber(#Name, false, value); }
#define ITEM_LONG(Name)                                                                                       \
  HRESULT STDMETHODCALLTYPE get_##Name(LONG* value) override { return getNumber(#Name, false, Type::kLong, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(LONG value) override { return putNumber(#Name, false, value); }
#define ITEM_BOOL(Name)                                                                      \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* value) override {                        \
    return getNumber(#Name, false, Type::kBool, value);                                       \
  }                                                                                           \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL value) override { return putNumber(#Name, false, value); }

  POOM_CONTACT_STRINGS(ITEM_STRING)
  POOM_CONTACT_DATES(ITEM_DATE)
  ITEM_STRING(Body)
  ITEM_STRING(Subject)
  ITEM_STRING(Location)
  ITEM_DATE(Start)
  ITEM_DATE(End)
  ITEM_DATE(DueDate)
  ITEM_DATE(StartDate)
  ITEM_DATE(DateCompleted)
  ITEM_LONG(Sensitivity)
  ITEM_LONG(ReminderMinutesBeforeStart)
  ITEM_LONG(BusyStatus)
  ITEM_LONG(Importance)
  ITEM_BOOL(ReminderSet)
  ITEM_BOOL(AllDayEvent)
  ITEM_BOOL(Complete)

 private:
  static bool valid(const char* name, Type type, const Value& v) {
    const double n = v.number;
    if (type == Type::kDate) return std::isfinite(n) && n > -657435.0 && n <= kEmptyDate;  // years 100 to 4501
    if (type == Type::kBool) return n == VARIANT_TRUE || n == VARIANT_FALSE;
    if (type == Type::kString) return v.text.size() <= kMaxText;
    const std::string p = name;
    if (p == "Sensitivity") return n >= 0 && n <= 3;  // olNormal to olConfidential
    if (p == "Importance") return n >= 0 && n <= 2;  // low to high
    if (p == "BusyStatus") return n >= 0 && n <= 3;
    if (p == "ReminderMinutesBeforeStart" || p == "Occurrences" || p == "Instance") return n >= 0;
    if (p == "Interval") return n >= 1;
    if (p == "DayOfMonth") return n >= 0 && n <= 31;
    if (p == "RecurrenceType") return n == 0 || n == 1 || n == 2 || n == 3 || n == 5 || n == 6;
    return true;  // the day and month masks are taken as given
  }

  // Completing stamps the date with the local time unless the task has one; reopening clears it.
  HRESULT setComplete(bool complete) {
    const bool was = record_.get("Complete", Type::kBool, false).number != 0;
    Value flag;
    flag.number = complete ? VARIANT_TRUE : VARIANT_FALSE;
    record_.props["Complete"] = flag;
    Value date;
    date.number = kEmptyDate;
    if (complete && !was) {
      SYSTEMTIME now;
      GetLocalTime(&now);
      now.wMilliseconds = 0;
      SystemTimeToVariantTime(&now, &date.number);
      record_.props["DateCompleted"] = date;
    } else if (!complete) {
      record_.props["DateCompleted"] = date;
    }
    return S_OK;
  }

  Record record_;
  bool deleted_ = false;
  bool streamOpen_ = false;
};

PoomStream::PoomStream(PoomItem* item, DWORD mode, std::vector<uint8_t> data)
    : item_(item), mode_(mode), data_(std::move(data)) {
  item_->addRef();
}

PoomStream::~PoomStream() {
  item_->streamClosed();
  item_->release();
}

HRESULT PoomStream::Commit(DWORD) {
  if ((mode_ & GENERIC_WRITE) == 0) return STG_E_INVALIDFUNCTION;
  item_->setPicture(data_);
  return S_OK;
}

class PoomPattern final : public IRecurrencePattern, public Counted<PoomPattern> {
 public:
  explicit PoomPattern(PoomItem* item) : item_(item) { item_->addRef(); }
  ~PoomPattern() override { item_->release(); }
  COUNTED_METHODS
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IRecurrencePattern)) {
      addRef();
      *object = static_cast<IRecurrencePattern*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

#define PATTERN_NUMBER(Name, Type_, CType)                                                  \
  HRESULT STDMETHODCALLTYPE get_##Name(CType* value) override {                             \
    return item_->getNumber(#Name, true, Type_, value);                                     \
  }                                                                                         \
  HRESULT STDMETHODCALLTYPE put_##Name(CType value) override { return item_->putNumber(#Name, true, value); }
#define PATTERN_LONG(Name) PATTERN_NUMBER(Name, Type::kLong, LONG)
#define PATTERN_DATE(Name) PATTERN_NUMBER(Name, Type::kDate, DATE)
#define PATTERN_BOOL(Name) PATTERN_NUMBER(Name, Type::kBool, VARIANT_BOOL)
  POOM_RECURRENCE_LONGS(PATTERN_LONG)
  POOM_RECURRENCE_DATES(PATTERN_DATE)
  POOM_RECURRENCE_BOOLS(PATTERN_BOOL)

 private:
  PoomItem* item_;
};

HRESULT PoomItem::GetRecurrencePattern(IRecurrencePattern** pattern) {
  if (pattern == nullptr) return E_POINTER;
  *pattern = nullptr;
  if (record_.kind != kAppointment) return E_NOTIMPL;
  auto* p = new (std::nothrow) PoomPattern(this);
  if (p == nullptr) return E_OUTOFMEMORY;
  *pattern = p;
  return S_OK;
}

// A new item object for a stored record, or null when memory runs out.
PoomItem* itemFor(Record record) { return new (std::nothrow) PoomItem(std::move(record)); }

Kind kindOfFolder(int folder) {
  switch (folder) {
    case olFolderCalendar:
      return kAppointment;
    case olFolderContacts:
      return kContact;
    case olFolderTasks:
      return kTask;
    default:
      return kPattern;
  }
}

// A folder's items as they are at each call: the stored records of its kind in identifier order.
class PoomCollection final : public IPOutlookItemCollection, public Counted<PoomCollection> {
 public:
  explicit PoomCollection(Kind kind) : kind_(kind) {}
  COUNTED_METHODS
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, IID_IPOutlookItemCollection)) {
      addRef();
      *object = static_cast<IPOutlookItemCollection*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Count(int* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<int>(oids().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(int index, IDispatch** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    Record record;
    {
      Store& s = store();
      std::lock_guard<std::mutex> guard(s.lock);
      const std::vector<CEOID> list = oidsLocked(s);
      if (index < 1 || static_cast<size_t>(index) > list.size()) return E_INVALIDARG;
      record = s.records[list[static_cast<size_t>(index) - 1]];
    }
    PoomItem* made = itemFor(std::move(record));
    if (made == nullptr) return E_OUTOFMEMORY;
    *item = made->dispatch();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Add(IDispatch** item) override {
    if (item == nullptr) return E_POINTER;
    Record r;
    r.kind = kind_;
    PoomItem* made = itemFor(std::move(r));
    *item = made != nullptr ? made->dispatch() : nullptr;
    return made != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  std::vector<CEOID> oids() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return oidsLocked(s);
  }

 private:
  std::vector<CEOID> oidsLocked(Store& s) const {
    std::vector<CEOID> list;
    for (const auto& [oid, r] : s.records) {
      if (r.kind == kind_) list.push_back(oid);
    }
    return list;
  }

  Kind kind_;
};

class PoomFolder final : public IFolder, public Counted<PoomFolder> {
 public:
  explicit PoomFolder(Kind kind) : kind_(kind) {}
  COUNTED_METHODS
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IFolder)) {
      addRef();
      *object = static_cast<IFolder*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Items(IPOutlookItemCollection** items) override {
    if (items == nullptr) return E_POINTER;
    *items = new (std::nothrow) PoomCollection(kind_);
    return *items != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultItemType(int* type) override {
    if (type == nullptr) return E_POINTER;
    *type = kind_;
    return S_OK;
  }

 private:
  Kind kind_;
};

class PoomApp final : public IPOutlookApp2, public Counted<PoomApp> {
 public:
  ~PoomApp() override {
    if (loggedOn_) logoff();
  }
  COUNTED_METHODS
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IPOutlookApp) ||
        IsEqualIID(iid, IID_IPOutlookApp2)) {
      addRef();
      *object = static_cast<IPOutlookApp2*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE Logon(LONG) override {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (failsNow(s, PimFailure::kLogon) || !ensureLoaded(s)) return E_FAIL;
    if (!loggedOn_) ++s.logons;
    loggedOn_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Logoff() override {
    if (!loggedOn_) return E_FAIL;
    logoff();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Version(BSTR* version) override {
    if (version == nullptr) return E_POINTER;
    *version = SysAllocString(u"5.2.1");
    return *version != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultFolder(int folder, IFolder** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!loggedOn_) return E_FAIL;
    const Kind kind = kindOfFolder(folder);
    if (kind == kPattern) return E_INVALIDARG;
    *result = new (std::nothrow) PoomFolder(kind);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE CreateItem(int itemType, IDispatch** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (!loggedOn_) return E_FAIL;
    if (itemType < kAppointment || itemType > kTask) return E_INVALIDARG;
    Record r;
    r.kind = static_cast<Kind>(itemType);
    PoomItem* made = itemFor(std::move(r));
    if (made == nullptr) return E_OUTOFMEMORY;
    *item = made->dispatch();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetItemFromOid(LONG oid, IDispatch** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    PoomItem* made = nullptr;
    const HRESULT hr = find(static_cast<CEOID>(oid), &made);
    if (SUCCEEDED(hr)) *item = made->dispatch();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetItemFromOidEx(ULONG oid, ULONG flags, IItem** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (flags != 0) return E_INVALIDARG;
    PoomItem* made = nullptr;
    const HRESULT hr = find(oid, &made);
    if (SUCCEEDED(hr)) *item = static_cast<IItem*>(made);
    return hr;
  }

 private:
  void logoff() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.logons > 0) --s.logons;
    loggedOn_ = false;
  }

  HRESULT find(CEOID oid, PoomItem** out) {
    if (!loggedOn_) return E_FAIL;
    Record record;
    {
      Store& s = store();
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.records.find(oid);
      if (oid == 0 || it == s.records.end()) return E_INVALIDARG;
      record = it->second;
    }
    *out = itemFor(std::move(record));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  bool loggedOn_ = false;
};

}  // namespace

HRESULT createPoomApplication(REFIID iid, void** object) {
  auto* app = new (std::nothrow) PoomApp();
  if (app == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = app->QueryInterface(iid, object);
  app->Release();
  return hr;
}

void pimFailCall(PimFailure call, int skip) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failSkip[static_cast<int>(call)] = skip < 0 ? 0 : skip;
}

void pimStoreReset() {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.loaded = false;
  s.records.clear();
  s.next = 1;
  s.limit = -1;
  for (int& skip : s.failSkip) skip = -1;
}

void pimSetStoreLimit(int64_t bytes) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.limit = bytes;
}

long pimLiveObjectCount() { return g_liveObjects.load(); }

int pimLogonCount() {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.logons;
}

std::string pimStoreFile() { return deviceRoot() + kFileName; }

std::vector<CEOID> pimFolderItems(int folder) {
  PoomCollection items(kindOfFolder(folder));
  return items.oids();
}

std::u16string pimProperty(CEOID oid, const char* name) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.records.find(oid);
  if (it == s.records.end()) return u"";
  const Record& r = it->second;
  const PropInfo* info = propOf(name, r.kind);
  const bool ofPattern = info == nullptr;
  if (ofPattern) info = propOf(name, kPattern);
  if (info == nullptr) return u"";
  const Value v = r.get(name, info->type, ofPattern);
  if (info->type == Type::kString) return v.text;
  char number[64];
  std::snprintf(number, sizeof number, "%.17g", v.number);
  return std::u16string(number, number + std::strlen(number));
}

std::vector<uint8_t> pimPicture(CEOID oid) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.records.find(oid);
  return it != s.records.end() ? it->second.picture : std::vector<uint8_t>{};
}

bool pimParseStore(const std::string& content) {
  CEOID next = 1;
  std::map<CEOID, Record> records;
  return parseStore(content, &next, &records);
}

}  // namespace wince

HRESULT PimStoreFindItemIndex(IPOutlookItemCollection* items, CEOID oid, int* index) {
  if (items == nullptr || index == nullptr) return E_INVALIDARG;
  *index = -1;
  auto* collection = dynamic_cast<wince::PoomCollection*>(items);
  if (collection == nullptr) return E_INVALIDARG;
  const std::vector<CEOID> list = collection->oids();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == oid) {
      *index = static_cast<int>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}
