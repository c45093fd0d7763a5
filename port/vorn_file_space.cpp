// The room Java code has on the device (port/vorn_file_space.h): the counts behind each suite's
// share and the shared volumes' capacities, and the owners of what suites make in the shared
// folders.
//
// Places. A Java path lies in a suite's storage folder under "File.basedir" (what its share counts:
// its record store files and what lies in its folder "private"; or its install's files and the
// folder "private" itself, which no limit counts), in a shared volume (below one of the shared
// roots' folders, or the folder itself), or elsewhere (nothing counts it here). Paths compare as
// the file system compares them, ASCII letters without case, and are kept as keys in lower case.
//
// Owners. An entry a suite makes in a shared volume is its own, and so is everything made in it
// by the same suite; a file that a suite grows and that no suite made becomes its own. A suite's
// own entries there are the topmost ones it made, listed in "shared.own" in its storage folder,
// and what it holds in a volume is the cost of each listed entry with all below it, counted from
// the disk when first needed in a run (a listed entry that is gone from a volume that is there is
// forgotten; one on a card that is out is kept for when the card comes back).
//
// "shared.own" is a log of records, each one byte '+' (the entry is the suite's) or '-' (no
// longer), the path's length in UTF-16 units (two bytes, little-endian, 1 to 259) and the units
// (little-endian): exact for every name the file system takes. Records are appended when an
// owner changes, without a flush: a kill keeps them, a power cut may lose the last ones, and then
// entries made just before it count for their volume but for no suite's share until they are made
// again. A record cut short at the end is dropped when the log is read. Once the log holds more
// than twice the records it lists and 64 more, it is written again whole by the file port's replace
// (jpl_file_replace: "shared.tmp", committed as "shared.new", then put in place of the old log),
// and a run that finds a committed "shared.new" settles it before it reads the log.
// The log is the suite's install's neighbour: a removed suite's goes with its folder, and its
// entries in the shared folders stay, counted for their volume only. An entry a suite makes inside
// another suite's listed folder is its own and is listed in its log; when the other suite counts
// its folder again in a later run, the entry counts for both (never for neither).
#include "port/vorn_file_space.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/jpl_fc_roots.h"
#include "port/jpl_text.h"
#include "port/vorn_properties.h"

namespace {

constexpr int64_t kDefaultSuiteShare = 4 << 20;
constexpr int64_t kDefaultSharedCapacity = 32 << 20;
constexpr int64_t kDefaultCardCapacity = 256 << 20;
// A suite may hold this part of a shared volume: one suite leaves three quarters to the others.
constexpr int64_t kVolumeParts = 4;

constexpr char16_t kOwnersName[] = u"shared.own";
constexpr char16_t kOwnersCommitted[] = u"shared.new";
constexpr char16_t kOwnersTemporary[] = u"shared.tmp";
constexpr char kOwned = '+';
constexpr char kNotOwned = '-';
constexpr int64_t kOwnersSlack = 64;
// An owners' log beyond this is damaged: a suite can hold far fewer entries.
constexpr int64_t kOwnersLogLimit = 64 << 20;

enum Volume : int { kMemory = 0, kCard = 1, kVolumes = 2 };

// ---- Paths and keys ----

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// A native path without its closing separators (the root "\" stays).
std::u16string_view trimmed(std::u16string_view path) {
  while (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  return path;
}

std::u16string keyOf(std::u16string_view path) {
  std::u16string key(trimmed(path));
  for (char16_t& c : key) c = lowerAscii(c);
  return key;
}

// Whether `key` lies below the folder `folder` (a key ending with '\').
bool below(const std::u16string& key, const std::u16string& folder) {
  return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0;
}

// A device path ("/a/b/") as a folder key ending with '\'; empty when it does not convert.
std::u16string folderKey(std::u16string_view devicePath) {
  char16_t units[kJplNativePathUnits];
  const int length = jpl_file_toNativePath(devicePath.data(), static_cast<int>(devicePath.size()), units);
  if (length < 1) return {};
  std::u16string key = keyOf(std::u16string_view(units, static_cast<size_t>(length)));
  if (key.back() != u'\\') key += u'\\';
  return key;
}

bool isStoreFileName(std::u16string_view name) {
  if (name.size() <= 4) return false;
  const std::u16string_view suffix = name.substr(name.size() - 4);
  for (std::u16string_view store : {u".rl0", u".rl1", u".rs0", u".rs1"}) {
    if (suffix == store) return true;
  }
  return false;
}

// ---- Settings ----

// A size setting: bytes, or a number and K/k (1,024) or M/m (1,048,576), at most 2^31 - 1 bytes;
// -1 (no limit) for a number below 1, another suffix or a product beyond that.
int parseSize(const char* value) {
  if (value == nullptr) return -1;
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  if (errno == ERANGE || number < 1) return -1;
  int64_t multiplier;
  switch (*end) {
    case '\0': multiplier = 1; break;
    case 'K':
    case 'k': multiplier = 1024; break;
    case 'M':
    case 'm': multiplier = 1048576; break;
    default: return -1;
  }
  if (number > INT32_MAX / multiplier) return -1;
  return static_cast<int>(number * multiplier);
}

// ---- Costs on the disk ----

int64_t sizeOf(const WIN32_FIND_DATAW& data) {
  return static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

// The cost of the entries below the folder `path` (length units in a buffer of
// kJplNativePathUnits, used past `length`); entries whose path does not fit are left out.
int64_t treeCost(char16_t* path, int length) {
  if (length + 3 >= kJplNativePathUnits) return 0;
  if (path[length - 1] != u'\\') path[length++] = u'\\';
  path[length] = u'*';
  path[length + 1] = 0;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int64_t total = 0;
  do {
    const std::u16string_view name(data.cFileName);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      total += jpl_space_fileCost(sizeOf(data));
      continue;
    }
    if (name == u"." || name == u"..") continue;
    total += kJplFolderCost;
    const int combined = length + static_cast<int>(name.size());
    if (combined >= kJplNativePathUnits) continue;
    std::memcpy(path + length, name.data(), name.size() * sizeof(char16_t));
    path[combined] = 0;
    total += treeCost(path, combined);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return total;
}

int64_t folderTreeCost(std::u16string_view folder) {
  folder = trimmed(folder);
  char16_t path[kJplNativePathUnits];
  if (folder.empty() || folder.size() >= kJplNativePathUnits) return 0;
  std::memcpy(path, folder.data(), folder.size() * sizeof(char16_t));
  path[folder.size()] = 0;
  return treeCost(path, static_cast<int>(folder.size()));
}

// What the entry at `path` costs with everything below it; -1 when it is not there.
int64_t entryCost(std::u16string_view path) {
  const std::u16string p(trimmed(path));
  // The path holds no wildcards (the port's paths never do), so the search finds the entry itself.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(p.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return -1;
  FindClose(search);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kJplFolderCost + folderTreeCost(p);
  return jpl_space_fileCost(sizeOf(data));
}

// ---- State ----

struct Place {
  enum Kind { kElsewhere, kInstall, kSuite, kShared };
  Kind kind = kElsewhere;
  std::u16string suite;   // kInstall, kSuite: the storage folder's key (ending with '\')
  std::u16string folder;  // kInstall, kSuite: the storage folder as the path spells it
  int volume = -1;        // kShared
  std::u16string key;     // the path's key
  std::u16string path;    // the path as spelled, without closing separators
  bool root = false;      // kShared: the shared root's folder itself
};

struct SuiteState {
  std::u16string folder;  // its storage folder as first spelled, ending with '\'
  bool counted = false;   // `files` counted from the disk
  int64_t files = 0;      // its record stores and private root
  int64_t kept = 0;       // what vorn keeps for it elsewhere
  bool ownersRead = false;
  // Its topmost entries in the shared volumes: key, path (looked up by views of keys).
  std::map<std::u16string, std::u16string, std::less<>> owned;
  bool ownedCounted = false;
  int64_t ownedUse[kVolumes] = {};
  int64_t records = 0;  // records in its owners' log
};

struct OpenFile {
  Place place;
  bool freeing = false;
};

struct Space {
  bool loaded = false;
  int64_t share = -1;                       // a suite's share; -1 none
  int64_t capacity[kVolumes] = {-1, -1};    // -1 none
  std::u16string base;                      // key of "File.basedir", ending with '\'
  bool foldersTaken = false;
  uint32_t cardChanges = 0;                 // as when the folders were taken
  std::vector<std::u16string> folders[kVolumes];  // keys ending with '\'
  bool volumeCounted[kVolumes] = {};
  int64_t used[kVolumes] = {};
  std::map<std::u16string, SuiteState> suites;  // by storage folder key
  std::u16string running;                   // the running suite's key; empty: none
  std::unordered_map<FileHandle, OpenFile> open;
};

Space g_space;

int64_t sizeSetting(const char* name, int64_t fallback) {
  struct Read {
    bool present = false;
    int value = -1;
  } read;
  Vorn_withProperty(
      name,
      [](const char* value, void* context) {
        auto* r = static_cast<Read*>(context);
        r->present = value != nullptr;
        r->value = parseSize(value);
        return 0;
      },
      &read);
  return read.present ? read.value : fallback;
}

void loadSettings() {
  Space& s = g_space;
  if (s.loaded) return;
  s.loaded = true;
  s.share = sizeSetting("File.suiteStorageSize", kDefaultSuiteShare);
  s.capacity[kMemory] = sizeSetting("File.sharedStorageSize", kDefaultSharedCapacity);
  s.capacity[kCard] = sizeSetting("File.cardStorageSize", kDefaultCardCapacity);
  std::string base;
  Vorn_withProperty(
      "File.basedir",
      [](const char* value, void* context) {
        if (value != nullptr) *static_cast<std::string*>(context) = value;
        return 0;
      },
      &base);
  const std::u16string units = jpl_utf8ToUtf16(base, kJplNativePathUnits);
  s.base = units.empty() ? std::u16string() : folderKey(units);
}

// Takes the shared roots' folders again when a card came or went: the card is counted again, and
// so is what each suite holds in the volumes.
void takeFolders() {
  Space& s = g_space;
  const uint32_t changes = jpl_fc_cardChanges();
  if (s.foldersTaken && changes == s.cardChanges) return;
  JplFcSharedFolders shared;
  jpl_fc_sharedFolders(&shared);
  s.folders[kMemory].clear();
  s.folders[kCard].clear();
  for (const std::string& folder : shared.memory) {
    const std::u16string key = folderKey(jpl_utf8ToUtf16(folder, kJplNativePathUnits));
    if (!key.empty()) s.folders[kMemory].push_back(key);
  }
  if (!shared.card.empty()) {
    const std::u16string key = folderKey(jpl_utf8ToUtf16(shared.card, kJplNativePathUnits));
    if (!key.empty()) s.folders[kCard].push_back(key);
  }
  if (!s.foldersTaken) s.volumeCounted[kMemory] = false;
  s.volumeCounted[kCard] = false;
  for (auto& [key, suite] : s.suites) suite.ownedCounted = false;
  s.foldersTaken = true;
  s.cardChanges = changes;
}

// The shared volume whose folders hold `key` (or are it: *root); -1 for none.
int volumeOf(const std::u16string& key, bool* root = nullptr) {
  for (int v = 0; v < kVolumes; ++v) {
    for (const std::u16string& folder : g_space.folders[v]) {
      const bool isRoot = key.size() + 1 == folder.size() && folder.compare(0, key.size(), key) == 0;
      if (isRoot || below(key, folder)) {
        if (root != nullptr) *root = isRoot;
        return v;
      }
    }
  }
  return -1;
}

Place placeOf(std::u16string_view nativePath) {
  loadSettings();
  takeFolders();
  Place p;
  p.path = std::u16string(trimmed(nativePath));
  p.key = keyOf(p.path);
  const std::u16string& base = g_space.base;
  if (!base.empty() && below(p.key, base)) {
    const size_t slash = p.key.find(u'\\', base.size());
    if (slash == base.size()) return p;
    const size_t end = slash == std::u16string::npos ? p.key.size() : slash;
    p.suite = p.key.substr(0, end) + u'\\';
    p.folder = p.path.substr(0, end) + u'\\';
    p.kind = Place::kInstall;
    if (slash == std::u16string::npos) return p;
    // The private root's folder itself is the device's, as the shared roots' folders are: made for
    // the suite whatever its share holds, so that its root is always there.
    const std::u16string_view rest = std::u16string_view(p.key).substr(slash + 1);
    const size_t next = rest.find(u'\\');
    if (next == std::u16string_view::npos ? isStoreFileName(rest) : rest.substr(0, next) == u"private") {
      p.kind = Place::kSuite;
    }
    return p;
  }
  p.volume = volumeOf(p.key, &p.root);
  if (p.volume >= 0) p.kind = Place::kShared;
  return p;
}

// ---- Suites' shares ----

SuiteState& suiteAt(const std::u16string& key, const std::u16string& folder) {
  SuiteState& suite = g_space.suites[key];
  if (suite.folder.empty()) suite.folder = folder;
  return suite;
}

// What the suite's files cost: its store files and its private root, counted from the disk the
// first time.
SuiteState& countedSuite(const std::u16string& key, const std::u16string& folder) {
  SuiteState& suite = suiteAt(key, folder);
  if (suite.counted) return suite;
  suite.counted = true;
  suite.files = 0;
  const std::u16string pattern = suite.folder + u'*';
  WIN32_FIND_DATAW data;
  HANDLE search = pattern.size() < kJplNativePathUnits ? FindFirstFileW(pattern.c_str(), &data) : INVALID_HANDLE_VALUE;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isStoreFileName(keyOf(data.cFileName))) {
        suite.files += jpl_space_fileCost(sizeOf(data));
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  suite.files += folderTreeCost(suite.folder + u"private");
  return suite;
}

int64_t suiteUse(const SuiteState& suite) { return suite.files + suite.kept; }

// The room left in the share (past it by the grace for freeing writes); -1 without a share.
int64_t suiteRoom(const SuiteState& suite, bool freeing) {
  if (g_space.share < 0) return -1;
  return std::max<int64_t>(0, g_space.share + (freeing ? kJplFreeingGrace : 0) - suiteUse(suite));
}

// ---- Shared volumes ----

void countVolume(int v) {
  Space& s = g_space;
  if (s.volumeCounted[v]) return;
  s.volumeCounted[v] = true;
  s.used[v] = 0;
  for (const std::u16string& folder : s.folders[v]) s.used[v] += folderTreeCost(folder);
}

// What a suite may hold in the volume; -1 for no limit.
int64_t volumePart(int v) { return g_space.capacity[v] < 0 ? -1 : g_space.capacity[v] / kVolumeParts; }

std::u16string ownersPath(const SuiteState& suite, const char16_t* name) { return suite.folder + name; }

// Makes the folder (a native path ending with '\') and those above it that are missing.
bool makeFolders(const std::u16string& folder) {
  for (size_t at = folder.find(u'\\', 1); at != std::u16string::npos; at = folder.find(u'\\', at + 1)) {
    const std::u16string level = folder.substr(0, at);
    const DWORD attributes = GetFileAttributesW(level.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!CreateDirectoryW(level.c_str(), nullptr)) return false;
  }
  return true;
}

void appendRecord(std::string* out, char op, std::u16string_view path) {
  out->push_back(op);
  out->push_back(static_cast<char>(path.size() & 0xFF));
  out->push_back(static_cast<char>(path.size() >> 8));
  for (char16_t unit : path) {
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
}

// Writes `bytes` at the end of the file (made when missing); false unless all were written.
bool appendBytes(const std::u16string& path, const std::string& bytes, bool flush) {
  FileHandle file;
  if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeWrite, kJplFsNative, &file) != 0) return false;
  const int size = jpl_file_size(path.data(), static_cast<int>(path.size()), kJplFsNative);
  bool ok = size >= 0 && jpl_file_seek(file, size, kJplFsNative) == 0 &&
            jpl_file_write(file, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                           kJplFsNative) == static_cast<int>(bytes.size());
  if (ok && flush) ok = jpl_file_flush(file) == 0;
  if (jpl_file_close(file) != 0) ok = false;
  return ok;
}

void rewriteOwners(SuiteState& suite);

// Notes a change of the suite's owned entries in its log: false when the record could not be
// written.
bool note(SuiteState& suite, char op, std::u16string_view path) {
  std::string record;
  appendRecord(&record, op, path);
  const std::u16string log = ownersPath(suite, kOwnersName);
  if (!makeFolders(suite.folder) || !appendBytes(log, record, false)) return false;
  ++suite.records;
  if (suite.records > 2 * static_cast<int64_t>(suite.owned.size()) + kOwnersSlack) rewriteOwners(suite);
  return true;
}

// Writes the log again with one record per owned entry (see the top of this file).
void rewriteOwners(SuiteState& suite) {
  std::string records;
  for (const auto& [key, path] : suite.owned) appendRecord(&records, kOwned, path);
  // Should the replace fail, the old log (whose records say as much) stays and grows on.
  if (jpl_file_replace(jpl_file_nativeCalls(), ownersPath(suite, kOwnersName), ownersPath(suite, kOwnersCommitted),
                       ownersPath(suite, kOwnersTemporary), records.data(), records.size()) != kJplFileOk) {
    return;
  }
  suite.records = static_cast<int64_t>(suite.owned.size());
}

// Reads the suite's owners' log once (see the top of this file).
void readOwners(SuiteState& suite) {
  if (suite.ownersRead) return;
  suite.ownersRead = true;
  suite.owned.clear();
  suite.records = 0;
  std::u16string log = ownersPath(suite, kOwnersName);
  auto count = [](const std::u16string& p) { return static_cast<int>(p.size()); };
  const std::u16string committed = ownersPath(suite, kOwnersCommitted);
  if (jpl_file_settle(jpl_file_nativeCalls(), log, committed) != kJplFileOk) log = committed;
  const int size = jpl_file_size(log.data(), count(log), kJplFsNative);
  FileHandle file;
  if (size <= 0 || size > kOwnersLogLimit ||
      jpl_file_open(log.data(), count(log), kJplFileModeRead, kJplFsNative, &file) != 0) {
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = 0;
  for (int n; got < bytes.size() && (n = jpl_file_read(file, bytes.data() + got, static_cast<int>(bytes.size() - got))) > 0;) {
    got += static_cast<size_t>(n);
  }
  jpl_file_close(file);
  size_t read = 0;
  for (size_t at = 0; at + 3 <= got;) {
    const char op = static_cast<char>(bytes[at]);
    const size_t units = bytes[at + 1] | static_cast<size_t>(bytes[at + 2]) << 8;
    // A record cut short ends the log; a record that is none of ours ends what can be read of it.
    if ((op != kOwned && op != kNotOwned) || units == 0 || units >= kJplNativePathUnits) break;
    if (at + 3 + 2 * units > got) break;
    std::u16string path(units, 0);
    for (size_t i = 0; i < units; ++i) path[i] = static_cast<char16_t>(bytes[at + 3 + 2 * i] | bytes[at + 4 + 2 * i] << 8);
    if (op == kOwned) {
      suite.owned[keyOf(path)] = path;
    } else {
      suite.owned.erase(keyOf(path));
    }
    ++suite.records;
    at += 3 + 2 * units;
    read = at;
  }
  // What follows a record cut short would be read as part of it once more records are appended:
  // the log is written again whole first.
  if (read != got) rewriteOwners(suite);
}

// The suite's listed entry that holds `key` (is it, or a folder above it), or end().
auto ownedHolding(SuiteState& suite, std::u16string_view key) -> decltype(suite.owned.begin()) {
  for (size_t end = key.size();; end = key.rfind(u'\\', end - 1)) {
    auto found = suite.owned.find(key.substr(0, end));
    if (found != suite.owned.end()) return found;
    if (end == 0 || end == std::u16string_view::npos) return suite.owned.end();
  }
}

// What the suite holds in each volume, counted from the disk when needed: its listed entries with
// all below them. An entry listed below another of its own is counted once; one gone from a volume
// that is there is forgotten.
void countOwned(SuiteState& suite) {
  readOwners(suite);
  if (suite.ownedCounted) return;
  suite.ownedCounted = true;
  std::fill(std::begin(suite.ownedUse), std::end(suite.ownedUse), 0);
  bool forgot = false;
  for (auto it = suite.owned.begin(); it != suite.owned.end();) {
    const int v = volumeOf(it->first);
    const size_t parent = it->first.rfind(u'\\');
    const bool nested = parent != std::u16string::npos && parent > 0 &&
                        ownedHolding(suite, std::u16string_view(it->first).substr(0, parent)) != suite.owned.end();
    const int64_t cost = v < 0 || nested ? 0 : entryCost(it->second);
    if (v >= 0 && (nested || cost < 0)) {
      it = suite.owned.erase(it);
      forgot = true;
      continue;
    }
    if (v >= 0) suite.ownedUse[v] += cost;
    ++it;
  }
  if (forgot) rewriteOwners(suite);
}

SuiteState* runningSuite() {
  if (g_space.running.empty()) return nullptr;
  SuiteState& suite = g_space.suites[g_space.running];
  countOwned(suite);
  return &suite;
}

// The counted suite whose listed entry holds `key` (the nearest one: the entry itself before the
// folders above it); null for none. *listed is that entry.
SuiteState* ownerOf(const std::u16string& key, std::u16string* listed = nullptr) {
  runningSuite();
  SuiteState* best = nullptr;
  size_t bestLength = 0;
  for (auto& [folder, suite] : g_space.suites) {
    if (!suite.ownersRead) continue;
    countOwned(suite);
    auto found = ownedHolding(suite, key);
    if (found != suite.owned.end() && found->first.size() > bestLength) {
      best = &suite;
      bestLength = found->first.size();
      if (listed != nullptr) *listed = found->first;
    }
  }
  return best;
}

// Who pays for growth of `delta` at the shared place, and how much it is charged: a new entry
// (`made`) is the running suite's; growth of an entry goes to the suite that holds it, or, when
// none does, to the running suite, which takes the whole entry (`before` and the growth).
// *takes is set when the running suite's log must list the entry.
SuiteState* payerOf(const Place& p, int64_t before, int64_t delta, bool made, int64_t* charge, bool* takes) {
  SuiteState* running = runningSuite();
  SuiteState* owner = ownerOf(p.key);
  *charge = delta;
  *takes = false;
  if (made) {
    *takes = running != nullptr && owner != running;
    return running;
  }
  if (owner != nullptr) return owner;
  // What nobody's file gives back is nobody's.
  if (running == nullptr || delta <= 0) return nullptr;
  *charge = before + delta;
  *takes = true;
  return running;
}

// ---- Changes ----

// Whether growth of `delta` at the place fits every limit that counts it (`before`: the entry's
// cost before it; `made`: a new entry).
bool fits(const Place& p, int64_t before, int64_t delta, bool made, bool freeing) {
  if (delta <= 0) return true;
  if (p.kind == Place::kSuite) {
    const int64_t room = suiteRoom(countedSuite(p.suite, p.folder), freeing);
    return room < 0 || delta <= room;
  }
  if (p.kind != Place::kShared || p.root) return true;
  countVolume(p.volume);
  const int64_t capacity = g_space.capacity[p.volume];
  if (capacity >= 0 && g_space.used[p.volume] + delta > capacity) return false;
  int64_t charge;
  bool takes;
  const SuiteState* payer = payerOf(p, before, delta, made, &charge, &takes);
  const int64_t part = volumePart(p.volume);
  return payer == nullptr || part < 0 || payer->ownedUse[p.volume] + charge <= part;
}

// Counts growth (or, negative, room given back) at the place; false when the running suite could
// not list an entry it takes (it is counted as its own all the same for this run).
bool apply(const Place& p, int64_t before, int64_t delta, bool made) {
  if (p.kind == Place::kSuite) {
    SuiteState& suite = countedSuite(p.suite, p.folder);
    suite.files = std::max<int64_t>(0, suite.files + delta);
    return true;
  }
  if (p.kind != Place::kShared || p.root) return true;
  countVolume(p.volume);
  g_space.used[p.volume] = std::max<int64_t>(0, g_space.used[p.volume] + delta);
  int64_t charge;
  bool takes;
  SuiteState* payer = payerOf(p, before, delta, made, &charge, &takes);
  if (payer == nullptr) return true;
  bool noted = true;
  if (takes) {
    // Listed before the note, so that a rewrite of the log the note sets off keeps it.
    payer->owned[p.key] = p.path;
    noted = note(*payer, kOwned, p.path);
  }
  payer->ownedUse[p.volume] = std::max<int64_t>(0, payer->ownedUse[p.volume] + charge);
  return noted;
}

// Counts the place as it is now, before an operation changes it.
void countBefore(const Place& p) {
  if (p.kind == Place::kSuite) countedSuite(p.suite, p.folder);
  if (p.kind == Place::kShared) {
    countVolume(p.volume);
    ownerOf(p.key);
  }
}

// An entry of `cost` at the shared place is gone: its volume and its owner give it back, and a
// listed entry leaves its owner's list (with what it listed below it).
void forget(const Place& p, int64_t cost) {
  countVolume(p.volume);
  g_space.used[p.volume] = std::max<int64_t>(0, g_space.used[p.volume] - cost);
  std::u16string listed;
  SuiteState* owner = ownerOf(p.key, &listed);
  if (owner == nullptr) return;
  owner->ownedUse[p.volume] = std::max<int64_t>(0, owner->ownedUse[p.volume] - cost);
  if (listed == p.key) {
    const std::u16string path = owner->owned[p.key];
    owner->owned.erase(p.key);
    note(*owner, kNotOwned, path);
  }
}

// The accounts a place is counted in, as one text: equal texts, same accounts.
std::u16string accountOf(const Place& p) {
  if (p.kind == Place::kSuite) return u"s" + p.suite;
  if (p.kind == Place::kShared && !p.root) return u"v" + std::u16string(1, static_cast<char16_t>(u'0' + p.volume));
  return {};
}

}  // namespace

bool jpl_space_mayMake(std::u16string_view path, bool folder, bool freeing) {
  const Place p = placeOf(path);
  return fits(p, 0, folder ? kJplFolderCost : jpl_space_fileCost(0), true, freeing);
}

bool jpl_space_made(std::u16string_view path, bool folder) {
  const Place p = placeOf(path);
  return apply(p, 0, folder ? kJplFolderCost : jpl_space_fileCost(0), true);
}

void jpl_space_beforeRemove(std::u16string_view path) { countBefore(placeOf(path)); }

void jpl_space_removed(std::u16string_view path, bool folder, int64_t size) {
  const Place p = placeOf(path);
  const int64_t cost = folder ? kJplFolderCost : jpl_space_fileCost(size);
  if (p.kind == Place::kSuite) apply(p, cost, -cost, false);
  if (p.kind == Place::kShared && !p.root) forget(p, cost);
}

bool jpl_space_mayRename(std::u16string_view from, std::u16string_view to) {
  const Place source = placeOf(from);
  const Place target = placeOf(to);
  countBefore(source);
  countBefore(target);
  if (accountOf(source) == accountOf(target)) return true;
  const int64_t cost = entryCost(from);
  return cost < 0 || fits(target, 0, cost, true, false);
}

void jpl_space_renamed(std::u16string_view from, std::u16string_view to) {
  const Place source = placeOf(from);
  const Place target = placeOf(to);
  if (accountOf(source) != accountOf(target)) {
    const int64_t cost = entryCost(to);
    if (cost < 0) return;
    if (source.kind == Place::kSuite) apply(source, cost, -cost, false);
    if (source.kind == Place::kShared && !source.root) forget(source, cost);
    apply(target, 0, cost, true);
    return;
  }
  if (source.kind != Place::kShared) return;
  // Within a volume the costs stay; the owners' lists follow the entry and what lies below it.
  for (auto& [folder, suite] : g_space.suites) {
    if (!suite.ownersRead) continue;
    std::vector<std::pair<std::u16string, std::u16string>> moved;
    for (auto it = suite.owned.begin(); it != suite.owned.end();) {
      if (it->first == source.key || below(it->first, source.key + u'\\')) {
        moved.emplace_back(it->second, target.path + it->second.substr(source.path.size()));
        it = suite.owned.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [old, renamed] : moved) {
      suite.owned[keyOf(renamed)] = renamed;
      note(suite, kNotOwned, old);
      note(suite, kOwned, renamed);
    }
  }
}

void jpl_space_opened(FileHandle file, std::u16string_view path, bool freeing) {
  Place p = placeOf(path);
  if (p.kind != Place::kSuite && (p.kind != Place::kShared || p.root)) return;
  countBefore(p);
  g_space.open[file] = OpenFile{std::move(p), freeing};
}

void jpl_space_closed(FileHandle file) { g_space.open.erase(file); }

bool jpl_space_mayResize(FileHandle file, int64_t size, int64_t newSize) {
  auto found = g_space.open.find(file);
  if (found == g_space.open.end()) return true;
  const int64_t before = jpl_space_fileCost(size);
  return fits(found->second.place, before, jpl_space_fileCost(newSize) - before, false, found->second.freeing);
}

void jpl_space_resized(FileHandle file, int64_t size, int64_t newSize) {
  auto found = g_space.open.find(file);
  if (found == g_space.open.end()) return;
  const int64_t before = jpl_space_fileCost(size);
  apply(found->second.place, before, jpl_space_fileCost(newSize) - before, false);
}

int64_t jpl_space_total(std::u16string_view path, int64_t total) {
  const Place p = placeOf(path);
  if ((p.kind == Place::kSuite || p.kind == Place::kInstall) && g_space.share >= 0) return std::min(total, g_space.share);
  if (p.kind == Place::kShared && g_space.capacity[p.volume] >= 0) return std::min(total, g_space.capacity[p.volume]);
  return total;
}

int64_t jpl_space_available(std::u16string_view path, int64_t available) {
  const Place p = placeOf(path);
  int64_t room = -1;
  if (p.kind == Place::kSuite || p.kind == Place::kInstall) room = suiteRoom(countedSuite(p.suite, p.folder), false);
  if (p.kind == Place::kShared) {
    countVolume(p.volume);
    const int64_t capacity = g_space.capacity[p.volume];
    if (capacity >= 0) room = std::max<int64_t>(0, capacity - g_space.used[p.volume]);
    const SuiteState* running = runningSuite();
    const int64_t part = volumePart(p.volume);
    if (running != nullptr && part >= 0) room = std::min(room, std::max<int64_t>(0, part - running->ownedUse[p.volume]));
  }
  // Whole blocks: every cost is, so a write of what this answers fits.
  return room < 0 ? available : std::min(available, room / kJplBlock * kJplBlock);
}

void jpl_space_setRunningSuite(std::u16string_view folder) {
  loadSettings();
  const std::u16string key = folderKey(folder);
  g_space.running = key;
  if (key.empty()) return;
  char16_t units[kJplNativePathUnits];
  const int length = jpl_file_toNativePath(folder.data(), static_cast<int>(folder.size()), units);
  std::u16string spelled(trimmed(std::u16string_view(units, static_cast<size_t>(length))));
  suiteAt(key, spelled + u'\\');
}

void jpl_space_setKept(std::u16string_view suite, int64_t bytes) {
  loadSettings();
  if (g_space.base.empty() || suite.empty()) return;
  const std::u16string key = keyOf(g_space.base + std::u16string(suite)) + u'\\';
  suiteAt(key, key).kept = bytes;
}

int64_t jpl_space_suiteRoom(std::u16string_view suite) {
  loadSettings();
  if (g_space.share < 0) return -1;
  if (g_space.base.empty() || suite.empty()) return 0;
  const std::u16string key = keyOf(g_space.base + std::u16string(suite)) + u'\\';
  return suiteRoom(countedSuite(key, key), false);
}

int64_t jpl_space_sizeSetting(const char* name, int64_t fallback) { return sizeSetting(name, fallback); }

void jpl_space_reset() { g_space = Space{}; }
