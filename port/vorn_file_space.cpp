// The room Java code has on the device (port/vorn_file_space.h): the counts behind each suite's
// share and the shared volumes' capacities, and the owners of what suites make in the shared
// folders.
//
// Places. A Java path lies in a suite's storage folder under "File.basedir" (what its share counts:
// its record store files and what lies in its folder "private"; or its install's files and the
// folder "private" itself, which no limit counts), in a shared volume (below one of the shared
// roots' folders, or the folder itself), or elsewhere (nothing counts it here). Paths compare as
// the file system compares them, ASCII letters without case, and are kept as keys in lower case.
// The memory volume is the phone's storage memory: besides the shared folders it holds the
// contact store ("\pim.vol") and the players' spool files, which count there as files do.
//
// Owners. Each entry of a shared volume is charged, with its cost, to the suite that lists it or,
// when none does, to the suite that lists the nearest folder above it; an entry that no listing
// covers is nobody's (the user's): it counts for its volume only. A suite lists, in "shared.own"
// of its storage folder, what it makes outside what it is charged for already, a file it grows
// that it is not charged for (it takes the file whole: from then on the file is its own, and the
// suite that held it no longer pays for it, so a file is charged once however many suites write
// it), and an entry it moves where it would be charged to another; what it is charged for in a
// volume is counted from the disk, every suite's at once, when first needed in a run and again
// when a card comes or goes. A listing of an entry that is not there is dropped then (one on a card
// that is out is kept for when the card comes back).
//
// "shared.own" is a log of records, each one byte '+' (the entry is the suite's) or '-' (no
// longer), the path's length in UTF-16 units (two bytes, little-endian, 1 to 259), the units
// (little-endian) and the CRC-32 of those bytes (flagged by the first byte's high bit; records of
// earlier builds have none): exact for every name the file system takes. A suite's record of an entry is on
// the disk before the entry is made, grown or moved (the record flushed; a new log's name flushed
// into the storage folder, and the suite named in the roster); a '-' record goes after the change
// that ends a listing is on the disk (an entry removed or moved away: once its folder has been
// flushed). So a kill or a power cut at any point leaves every entry listed for the suite it is
// charged to, never less: at worst a listing of an entry that was not made yet, which the next
// count drops. A record that cannot be written refuses the change it is for, and is taken back
// (the log cut to its length before). A record cut short at the end is dropped when the log is read
// (the log is cut there, so that what is appended after is read). Once the log holds more than
// twice the records it lists and 64 more, it is written again whole by the file port's replace
// (jpl_file_replace: "shared.tmp", committed as "shared.new", then put in place of the old log),
// and a run that finds a committed "shared.new" settles it before it reads the log.
//
// The roster "shared.idx" in "File.basedir" lists, in the same records, the storage folders whose
// suites have a log; a log found in a suite's folder puts the suite back on it, and a suite whose
// folder is gone leaves it. A suite whose log is missing while the roster names it (deleted by
// hand), or damaged (bytes that are no record before its end, or more than any list can hold),
// takes at the next count every entry that no listing covers, the user's files among them, and
// lists them in a new log: so losing or damaging its list never gives a suite room (only losing
// its list and the roster both does). The log is the suite's install's neighbour: a removed suite's
// goes with its folder, and its entries in the shared folders stay, nobody's from then on.
#include "port/vorn_file_space.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "port/jpl_fc_roots.h"
#include "port/jpl_text.h"
#include "port/vorn_properties.h"
#include "port/vorn_settings.h"
#include "kernel/native_text.h"

namespace {

constexpr int64_t kDefaultSuiteShare = 4 << 20;
constexpr int64_t kDefaultSharedCapacity = 32 << 20;
constexpr int64_t kDefaultCardCapacity = 256 << 20;
// The contact store: about what a phone of the time kept its contacts, calendar and tasks in, a few
// thousand entries of a name, some numbers and addresses (a few hundred bytes each), or one or two
// hundred with a small picture.
constexpr int64_t kDefaultPimCapacity = 2 << 20;
// A suite may hold this part of a shared volume: one suite leaves three quarters to the others.
constexpr int64_t kVolumeParts = 4;

constexpr char16_t kOwnersName[] = u"shared.own";
constexpr char16_t kOwnersCommitted[] = u"shared.new";
constexpr char16_t kOwnersTemporary[] = u"shared.tmp";
constexpr char16_t kRosterName[] = u"shared.idx";
constexpr char16_t kPimStore[] = u"\\pim.vol";
constexpr char kOwned = '+';
constexpr char kNotOwned = '-';
// The bit of a record's first byte that says its CRC-32 follows it (records of earlier builds have
// none).
constexpr char kChecked = static_cast<char>(0x80);
constexpr int64_t kOwnersSlack = 64;
// The longest record: its three bytes, a path of 259 units and its CRC-32.
constexpr int64_t kLongestRecord = 3 + 2 * (kJplNativePathUnits - 1) + 4;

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
bool below(std::u16string_view key, std::u16string_view folder) {
  return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0;
}

// Whether `key` is `top` or lies below it (keys without closing separators).
bool atOrBelow(std::u16string_view key, std::u16string_view top) {
  return key == top || (key.size() > top.size() && key[top.size()] == u'\\' && key.compare(0, top.size(), top) == 0);
}

// The key or path of the folder that holds the entry.
std::u16string_view parentOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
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

// ---- Costs on the disk ----

int64_t sizeOf(const WIN32_FIND_DATAW& data) {
  return static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

int64_t costOf(bool folder, int64_t size) { return folder ? kJplFolderCost : jpl_space_fileCost(size); }

// Calls visit(name, folder, size, length) for each entry of the folder `path` (length units in a
// buffer of kJplNativePathUnits, used past `length`), with the entry's path in the buffer up to
// `length` (then -1 when it does not fit there).
template <class Visit>
void forEachEntry(char16_t* path, int length, Visit&& visit) {
  if (length + 3 >= kJplNativePathUnits) return;
  if (path[length - 1] != u'\\') path[length++] = u'\\';
  path[length] = u'*';
  path[length + 1] = 0;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string_view name(data.cFileName);
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (name == u"." || name == u"..")) continue;
    const int combined = length + static_cast<int>(name.size());
    if (combined < kJplNativePathUnits) {
      std::memcpy(path + length, name.data(), name.size() * sizeof(char16_t));
      path[combined] = 0;
    }
    visit(name, folder, sizeOf(data), combined < kJplNativePathUnits ? combined : -1);
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

// The cost of the entries below the folder `path` (as forEachEntry takes it); entries whose path
// does not fit are left out.
int64_t treeCost(char16_t* path, int length) {
  int64_t total = 0;
  forEachEntry(path, length, [&](std::u16string_view, bool folder, int64_t size, int combined) {
    total += costOf(folder, size);
    if (folder && combined > 0) total += treeCost(path, combined);
  });
  return total;
}

// A native path in a buffer of kJplNativePathUnits; false when it does not fit.
bool intoBuffer(std::u16string_view path, char16_t* buffer) {
  path = trimmed(path);
  if (path.empty() || path.size() >= kJplNativePathUnits) return false;
  std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
  buffer[path.size()] = 0;
  return true;
}

int64_t folderTreeCost(std::u16string_view folder) {
  char16_t path[kJplNativePathUnits];
  return intoBuffer(folder, path) ? treeCost(path, static_cast<int>(trimmed(folder).size())) : 0;
}

// The search record of the entry at `path`; false when it is not there.
bool findEntry(std::u16string_view path, WIN32_FIND_DATAW* data) {
  const std::u16string p(trimmed(path));
  // The path holds no wildcards (the port's paths never do), so the search finds the entry itself.
  HANDLE search = FindFirstFileW(p.c_str(), data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// What the entry at `path` costs with everything below it; -1 when it is not there.
int64_t entryCost(std::u16string_view path) {
  WIN32_FIND_DATAW data;
  if (!findEntry(path, &data)) return -1;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kJplFolderCost + folderTreeCost(path);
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

// A listing whose '-' record waits until the folder `after` (a key) is flushed: until then the
// change that ended it may not be on the disk.
struct Leaving {
  std::u16string path;
  std::u16string after;
};

struct SuiteState {
  std::u16string folder;  // its storage folder as first spelled, ending with '\'
  bool counted = false;   // `files` counted from the disk
  int64_t files = 0;      // its record stores and private root
  int64_t kept = 0;       // what vorn keeps for it elsewhere
  bool ownersRead = false;
  // Its listed entries in the shared volumes: key, path (looked up by views of keys).
  std::map<std::u16string, std::u16string, std::less<>> owned;
  int64_t ownedUse[kVolumes] = {};  // what it is charged in each volume
  int64_t records = 0;              // records in its owners' log
  // Its log was missing or damaged: it takes what nobody's listing covers in each volume (a bit a
  // volume) when that volume is next counted.
  unsigned lost = 0;
  // The log's end may hold bytes that are no record (a record that could not be taken back, or
  // damage): it is written again whole before anything is appended.
  bool torn = false;
  bool wantsRewrite = false;  // the log lists what is no longer: written again once nothing is leaving
  std::vector<Leaving> leaving;
};

using Chargers = std::vector<SuiteState*>;

struct OpenFile {
  Place place;
  bool freeing = false;
};

// What a rename between mayRename and renamed (or unrenamed) changes in the owners' lists.
struct Move {
  std::u16string from, to;                                          // keys
  std::vector<std::pair<SuiteState*, std::u16string>> listed;       // new listings (paths)
  std::vector<std::pair<SuiteState*, std::u16string>> unlisted;     // listings that move away (paths)
  SuiteState* takes = nullptr;  // the running suite, charged what nobody was charged for
  int64_t taken = 0;
  // Between volumes: what the entry cost where it was, and what each suite was charged for it.
  std::map<SuiteState*, int64_t> sourceCharges;
  int64_t sourceTotal = 0;
};

struct Space {
  bool loaded = false;
  int64_t share = -1;                       // a suite's share; -1 none
  int64_t capacity[kVolumes] = {-1, -1};    // -1 none
  int64_t pimCapacity = -1;                 // -1 none
  std::u16string base;                      // key of "File.basedir", ending with '\'
  bool foldersTaken = false;
  uint32_t cardChanges = 0;                 // as when the folders were taken
  std::vector<std::u16string> folders[kVolumes];  // keys ending with '\'
  std::vector<std::u16string> spelled[kVolumes];  // the same folders as the device spells them
  bool volumeCounted[kVolumes] = {};
  int64_t used[kVolumes] = {};              // the shared folders' entries (the memory's stores apart)
  std::map<std::u16string, SuiteState> suites;  // by storage folder key
  std::u16string running;                   // the running suite's key; empty: none
  std::u16string runningFolder;             // its storage folder as spelled, ending with '\'
  std::unordered_map<FileHandle, OpenFile> open;
  bool ownersLoaded = false;                // every suite's log read
  std::set<std::u16string> roster;          // storage folder keys (ending with '\') the roster names
  int64_t pimStore = 0;                     // what the contact store costs
  bool flushing = false;                    // writing the records a folder's flush let go
  Move move;
};

Space g_space;
// What the players' spool files cost together; kept by the players' threads as well.
std::atomic<int64_t> g_spools{0};
// The contact store changed since its cost was read.
std::atomic<bool> g_pimChanged{true};

// A size setting (Vorn_parseSize): its bytes, -1 for 0 (no limit), and `fallback` when it is not set
// or holds a value no limit can be read from (start-up names such a value and takes it out; here it
// never switches a limit off either).
int64_t sizeSetting(const char* name, int64_t fallback) {
  struct Read {
    bool usable = false;
    int64_t bytes = 0;
  } read;
  Vorn_withProperty(
      name,
      [](const char* value, void* context) {
        auto* r = static_cast<Read*>(context);
        r->usable = Vorn_parseSize(value, &r->bytes);
        return 0;
      },
      &read);
  if (!read.usable) return fallback;
  return read.bytes == 0 ? -1 : read.bytes;
}

void loadSettings() {
  Space& s = g_space;
  if (s.loaded) return;
  s.loaded = true;
  s.share = sizeSetting("File.suiteStorageSize", kDefaultSuiteShare);
  s.capacity[kMemory] = sizeSetting("File.sharedStorageSize", kDefaultSharedCapacity);
  s.capacity[kCard] = sizeSetting("File.cardStorageSize", kDefaultCardCapacity);
  s.pimCapacity = sizeSetting("File.pimStorageSize", kDefaultPimCapacity);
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
  for (int v = 0; v < kVolumes; ++v) {
    s.folders[v].clear();
    s.spelled[v].clear();
  }
  auto take = [&](int v, const std::string& folder) {
    const std::u16string device = jpl_utf8ToUtf16(folder, kJplNativePathUnits);
    char16_t units[kJplNativePathUnits];
    const int length = jpl_file_toNativePath(device.data(), static_cast<int>(device.size()), units);
    if (length < 1) return;
    s.folders[v].push_back(folderKey(device));
    s.spelled[v].emplace_back(trimmed(std::u16string_view(units, static_cast<size_t>(length))));
  };
  for (const std::string& folder : shared.memory) take(kMemory, folder);
  if (!shared.card.empty()) take(kCard, shared.card);
  if (!s.foldersTaken) s.volumeCounted[kMemory] = false;
  s.volumeCounted[kCard] = false;
  s.foldersTaken = true;
  s.cardChanges = changes;
}

// The shared volume whose folders hold `key` (or are it: *root); -1 for none.
int volumeOf(std::u16string_view key, bool* root = nullptr) {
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

// Whether the place is a suite's storage folder itself (what an install makes and a remove takes).
bool isSuiteFolder(const Place& p) { return p.kind == Place::kInstall && p.key.size() + 1 == p.suite.size(); }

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

// ---- The owners' logs and the roster ----

int count(const std::u16string& path) { return static_cast<int>(path.size()); }

bool exists(const std::u16string& path) { return jpl_file_exists(path.data(), count(path), kJplFsNative) == kJplFileIsFile; }

std::u16string ownersPath(const SuiteState& suite, const char16_t* name) { return suite.folder + name; }

std::u16string rosterPath() { return g_space.base + kRosterName; }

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
  const size_t start = out->size();
  out->push_back(static_cast<char>(op | kChecked));
  out->push_back(static_cast<char>(path.size() & 0xFF));
  out->push_back(static_cast<char>(path.size() >> 8));
  for (char16_t unit : path) {
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
  const uint32_t crc = Vorn_crc32(0, reinterpret_cast<const uint8_t*>(out->data() + start),
                                  static_cast<uint32_t>(out->size() - start));
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(crc >> shift));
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

// Cuts the file to `length` bytes, flushed; false when it cannot be.
bool cutFile(const std::u16string& path, int64_t length) {
  FileHandle file;
  if (length > INT32_MAX || jpl_file_open(path.data(), count(path), kJplFileModeWrite, kJplFsNative, &file) != 0) {
    return false;
  }
  bool ok = jpl_file_truncate(file, static_cast<int32_t>(length), kJplFsNative) == 0 && jpl_file_flush(file) == 0;
  if (jpl_file_close(file) != 0) ok = false;
  return ok && jpl_file_size(path.data(), count(path), kJplFsNative) == length;
}

bool flushFolderOf(const std::u16string& path) {
  const std::u16string folder(parentOf(path));
  return !folder.empty() && jpl_file_flushFolder(folder.data(), count(folder)) == 0;
}

// Takes an append back: the file cut to its length before, or gone when it was new; false when
// that fails too.
bool takeBack(const std::u16string& path, bool existed, int64_t length) {
  return existed ? cutFile(path, length) : jpl_file_delete(path.data(), count(path), kJplFsNative) == 0;
}

// Appends records to a file that may be new; `durable`: the bytes flushed and, for a new file, its
// name in its folder. On failure the file is as before and false returned (*torn when even taking
// the append back failed).
bool appendDurably(const std::u16string& path, const std::string& records, bool durable, bool* torn) {
  const bool existed = exists(path);
  const int64_t length = existed ? jpl_file_size(path.data(), count(path), kJplFsNative) : 0;
  if (length < 0) return false;
  if (appendBytes(path, records, durable) && (!durable || existed || flushFolderOf(path))) return true;
  if (!takeBack(path, existed, length)) *torn = true;
  return false;
}

// Notes on the roster that the suite's storage folder has a log (kOwned) or is gone (kNotOwned).
// False when a durable note cannot be written.
bool rosterNote(char op, const std::u16string& suiteKey, bool durable) {
  Space& s = g_space;
  if (s.base.empty()) return true;
  std::string record;
  appendRecord(&record, op, trimmed(suiteKey));
  bool torn = false;
  if (!appendDurably(rosterPath(), record, durable, &torn)) return !durable;
  return true;
}

// Puts the suite on the roster, its record on the disk: false when it cannot be.
bool enroll(const std::u16string& suiteKey) {
  if (g_space.roster.count(suiteKey) != 0) return true;
  if (!rosterNote(kOwned, suiteKey, true)) return false;
  g_space.roster.insert(suiteKey);
  return true;
}

void rewriteOwners(SuiteState& suite);

// Writes the suite's log again whole; false when that failed (the log then waits to be written
// whole before the next record).
bool rewrite(SuiteState& suite) {
  suite.records = -1;
  rewriteOwners(suite);
  suite.torn = suite.records < 0;
  if (suite.torn) return false;
  suite.wantsRewrite = false;
  return true;
}

// Writes the log again once nothing it lists is leaving (a whole log must not drop a listing
// before the change that ends it is on the disk).
void compact(SuiteState& suite) {
  if (!suite.leaving.empty()) {
    suite.wantsRewrite = true;
    return;
  }
  rewrite(suite);
}

std::u16string keyOfSuite(const SuiteState& suite) { return keyOf(suite.folder) + u'\\'; }

// Appends records to the suite's log: `durable` for those that must be on the disk before the
// change they list (and the suite then on the roster). False, the log as before, when they cannot
// be written.
bool appendOwners(SuiteState& suite, const std::string& records, int n, bool durable) {
  if (suite.torn && !rewrite(suite)) return false;
  const std::u16string log = ownersPath(suite, kOwnersName);
  const bool existed = exists(log);
  const int64_t length = existed ? jpl_file_size(log.data(), count(log), kJplFsNative) : 0;
  if (length < 0 || (!existed && !makeFolders(suite.folder))) return false;
  if (!appendDurably(log, records, durable, &suite.torn)) return false;
  // Off the roster, a log deleted by hand would not be known lost: the records go again.
  if (durable && !enroll(keyOfSuite(suite))) {
    if (!takeBack(log, existed, length)) suite.torn = true;
    return false;
  }
  suite.records += n;
  if (suite.records > 2 * static_cast<int64_t>(suite.owned.size()) + kOwnersSlack) compact(suite);
  return true;
}

// Records that paths are (kOwned) or are no longer (kNotOwned) the suite's.
bool note(SuiteState& suite, char op, const std::vector<std::u16string>& paths, bool durable) {
  if (paths.empty()) return true;
  std::string records;
  for (const std::u16string& path : paths) appendRecord(&records, op, path);
  return appendOwners(suite, records, static_cast<int>(paths.size()), durable);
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

// What reading a log of records found.
struct Records {
  std::vector<std::pair<char, std::u16string>> records;
  size_t length = 0;     // the bytes of the whole records
  bool damaged = false;  // bytes that are no record before the end (other than a record cut short)
  bool cut = false;      // a record cut short at the end (an append a kill or power cut stopped)
};

// Reads a log of records (the owners' or the roster); false when it cannot be read (missing, or
// larger than `limit`: damaged).
bool readRecords(const std::u16string& path, int64_t limit, Records* out) {
  const int fileSize = jpl_file_size(path.data(), count(path), kJplFsNative);
  if (fileSize < 0) return false;
  if (fileSize > limit) {
    out->damaged = true;
    return true;
  }
  FileHandle file;
  if (jpl_file_open(path.data(), count(path), kJplFileModeRead, kJplFsNative, &file) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
  size_t got = 0;
  for (int n; got < bytes.size() && (n = jpl_file_read(file, bytes.data() + got, static_cast<int>(bytes.size() - got))) > 0;) {
    got += static_cast<size_t>(n);
  }
  jpl_file_close(file);
  // A record: its operation, its path's length and units, and (checked) its CRC-32; false when the
  // bytes at `at` are none, *size its length when they start one.
  auto record = [&](size_t at, size_t* size, bool* whole) {
    const char op = static_cast<char>(bytes[at] & 0x7F);
    const bool checked = (bytes[at] & 0x80) != 0;
    const size_t units = at + 3 <= got ? (bytes[at + 1] | static_cast<size_t>(bytes[at + 2]) << 8) : 1;
    if ((op != kOwned && op != kNotOwned) || units == 0 || units >= kJplNativePathUnits) return false;
    *size = 3 + 2 * units + (checked ? 4 : 0);
    *whole = at + *size <= got;
    if (*whole && checked) {
      uint32_t stored = 0;
      for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(bytes[at + *size - 4 + i]) << (8 * i);
      *whole = Vorn_crc32(0, bytes.data() + at, static_cast<uint32_t>(*size - 4)) == stored;
    }
    return true;
  };
  size_t at = 0;
  size_t length = 0;
  bool whole = false;
  while (at < got && record(at, &length, &whole) && whole) {
    const size_t units = (bytes[at + 1] | static_cast<size_t>(bytes[at + 2]) << 8);
    std::u16string path(units, 0);
    for (size_t i = 0; i < units; ++i) path[i] = static_cast<char16_t>(bytes[at + 3 + 2 * i] | bytes[at + 4 + 2 * i] << 8);
    out->records.emplace_back(static_cast<char>(bytes[at] & 0x7F), std::move(path));
    at += length;
  }
  out->length = at;
  if (at == got) return true;
  // What an append a kill or power cut stopped leaves: the start of a record that does not fit in
  // what is left, the last record whole in size but not in its bytes, or zeros where its block was
  // not written; never a whole record after it (which a damaged length would hide). Anything else
  // is damage.
  const bool zeros = std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(got), [](uint8_t b) { return b == 0; });
  bool last = record(at, &length, &whole) && at + length >= got;
  for (size_t later = at + 1; last && later < got; ++later) {
    size_t size = 0;
    last = !((bytes[later] & 0x80) != 0 && record(later, &size, &whole) && whole);
  }
  if (last || zeros) {
    out->cut = true;
  } else {
    out->damaged = true;
  }
  return true;
}

// The longest owners' log a suite can have: twice the records of the most entries its parts of the
// volumes hold (each costs a block at least), and the slack.
int64_t ownersLogLimit() {
  int64_t entries = 0;
  for (int v = 0; v < kVolumes; ++v) {
    const int64_t capacity = g_space.capacity[v];
    entries += capacity < 0 ? (int64_t{2047} << 20) / kJplBlock : capacity / kVolumeParts / kJplBlock;
  }
  return (2 * entries + kOwnersSlack + 1) * kLongestRecord;
}

// Reads the suite's owners' log once (see the top of this file).
void readOwners(SuiteState& suite) {
  if (suite.ownersRead) return;
  suite.ownersRead = true;
  suite.owned.clear();
  suite.records = 0;
  std::u16string log = ownersPath(suite, kOwnersName);
  const std::u16string committed = ownersPath(suite, kOwnersCommitted);
  if (jpl_file_settle(jpl_file_nativeCalls(), log, committed) != kJplFileOk) log = committed;
  if (!exists(log)) {
    if (g_space.roster.count(keyOfSuite(suite)) != 0) suite.lost = (1u << kVolumes) - 1;
    return;
  }
  Records read;
  if (!readRecords(log, ownersLogLimit(), &read)) return;
  for (const auto& [op, path] : read.records) {
    if (op == kOwned) {
      suite.owned[keyOf(path)] = path;
    } else {
      suite.owned.erase(keyOf(path));
    }
  }
  suite.records = static_cast<int64_t>(read.records.size());
  if (read.damaged) {
    suite.lost = (1u << kVolumes) - 1;
    suite.torn = true;
  } else if (log == committed) {
    // The new log could not take the old one's place yet: the next record waits until it has.
    suite.torn = true;
  } else if (read.cut && !cutFile(log, static_cast<int64_t>(read.length))) {
    // What follows a record cut short would be read as part of it once more records are appended.
    suite.torn = true;
  }
}

bool isFolder(std::u16string_view path) {
  const std::u16string folder(trimmed(path));
  return jpl_file_exists(folder.data(), count(folder), kJplFsNative) == kJplFileIsFolder;
}

// Reads the roster and every suite's log once: those the roster names and those found in the
// suites' folders, which the roster then names (and a suite whose folder is gone leaves it).
void loadOwners() {
  Space& s = g_space;
  if (s.ownersLoaded) return;
  s.ownersLoaded = true;
  if (s.base.empty()) return;
  Records read;
  const std::u16string roster = rosterPath();
  if (readRecords(roster, ownersLogLimit(), &read)) {
    for (const auto& [op, path] : read.records) {
      const std::u16string key = keyOf(path) + u'\\';
      if (op == kOwned) {
        s.roster.insert(key);
      } else {
        s.roster.erase(key);
      }
    }
    // Damage is cut off too: the suites whose records it held are found by their logs below.
    if (read.cut || read.damaged) cutFile(roster, static_cast<int64_t>(read.length));
  }
  std::vector<std::u16string> gone;
  for (const std::u16string& key : s.roster) {
    if (isFolder(key)) {
      suiteAt(key, key);
    } else {
      gone.push_back(key);
    }
  }
  for (const std::u16string& key : gone) {
    rosterNote(kNotOwned, key, false);
    s.roster.erase(key);
  }
  std::vector<std::u16string> found;
  char16_t path[kJplNativePathUnits];
  if (intoBuffer(s.base, path)) {
    forEachEntry(path, count(std::u16string(trimmed(s.base))), [&](std::u16string_view, bool folder, int64_t,
                                                                     int combined) {
      if (!folder || combined < 0) return;
      const std::u16string spelled = std::u16string(path, static_cast<size_t>(combined)) + u'\\';
      if (!exists(spelled + kOwnersName) && !exists(spelled + kOwnersCommitted)) return;
      const std::u16string key = keyOf(spelled) + u'\\';
      suiteAt(key, spelled);
      found.push_back(key);
    });
  }
  for (auto& [key, suite] : s.suites) readOwners(suite);
  for (const std::u16string& key : found) enroll(key);
}

// ---- Charges in the shared volumes ----

// Every suite's log read (suites met since the first reading are read when first met).
void readAll() {
  loadOwners();
  for (auto& [key, suite] : g_space.suites) readOwners(suite);
}

bool contains(const Chargers& chargers, const SuiteState* suite) {
  return std::find(chargers.begin(), chargers.end(), suite) != chargers.end();
}

// The suites charged for the entry `key`: those that list it, else those that list the nearest
// folder above it; none when no listing covers it.
Chargers chargersOf(std::u16string_view key) {
  readAll();
  for (size_t end = key.size(); end != 0 && end != std::u16string_view::npos; end = key.rfind(u'\\', end - 1)) {
    Chargers found;
    for (auto& [folder, suite] : g_space.suites) {
      if (suite.owned.find(key.substr(0, end)) != suite.owned.end()) found.push_back(&suite);
    }
    if (!found.empty()) return found;
  }
  return {};
}

// The listings of a walk: key, its listers and whether the walk met the entry.
struct Listed {
  Chargers suites;
  bool seen = false;
};

// A walk charging what it meets (in one volume) as the listings say.
struct ChargeWalk {
  std::unordered_map<std::u16string, Listed> listed;
  Chargers lost;  // take what no listing covers
  std::map<SuiteState*, int64_t> charges;
  int64_t total = 0;
  int64_t nobody = 0;  // what no listing covers
};

// The listings at or below `top` (a key; the volume's folders when empty) of volume v.
void collectListed(ChargeWalk* walk, int v, std::u16string_view top) {
  for (auto& [folder, suite] : g_space.suites) {
    for (const auto& [key, path] : suite.owned) {
      if (top.empty() ? volumeOf(key) == v : atOrBelow(key, top)) walk->listed[key].suites.push_back(&suite);
    }
  }
}

void charge(ChargeWalk* walk, const Chargers& chargers, int64_t cost) {
  walk->total += cost;
  if (chargers.empty()) walk->nobody += cost;
  for (SuiteState* suite : chargers) walk->charges[suite] += cost;
}

// Charges the entries below the folder `path` (as forEachEntry takes it, with its key), whose
// charge they inherit unless listed themselves.
void chargeBelow(ChargeWalk* walk, char16_t* path, int length, const std::u16string& key, const Chargers& inherited) {
  forEachEntry(path, length, [&](std::u16string_view name, bool folder, int64_t size, int combined) {
    std::u16string entry = key + u'\\';
    for (char16_t c : name) entry += lowerAscii(c);
    const Chargers* chargers = &inherited;
    auto found = walk->listed.find(entry);
    if (found != walk->listed.end()) {
      found->second.seen = true;
      chargers = &found->second.suites;
    } else if (inherited.empty() && !walk->lost.empty() && combined > 0) {
      // Nobody's, for a suite whose list was lost to take.
      for (SuiteState* suite : walk->lost) suite->owned[entry] = std::u16string(path, static_cast<size_t>(combined));
      chargers = &walk->lost;
    }
    const Chargers these = *chargers;
    charge(walk, these, costOf(folder, size));
    if (folder && combined > 0) chargeBelow(walk, path, combined, entry, these);
  });
}

// Drops the walk's listings of entries it did not meet; the logs follow.
void dropUnseen(const ChargeWalk& walk) {
  std::set<SuiteState*> changed;
  for (const auto& [key, listed] : walk.listed) {
    if (listed.seen) continue;
    for (SuiteState* suite : listed.suites) {
      suite->owned.erase(key);
      changed.insert(suite);
    }
  }
  for (SuiteState* suite : changed) compact(*suite);
}

// Counts the volume from the disk: what its entries cost, and what each suite is charged there.
void countVolume(int v) {
  Space& s = g_space;
  if (s.volumeCounted[v]) return;
  readAll();
  s.volumeCounted[v] = true;
  ChargeWalk walk;
  collectListed(&walk, v, {});
  const bool present = !s.folders[v].empty();
  for (auto& [key, suite] : s.suites) {
    suite.ownedUse[v] = 0;
    if (present && (suite.lost & (1u << v)) != 0) walk.lost.push_back(&suite);
  }
  for (const std::u16string& folder : s.spelled[v]) {
    char16_t path[kJplNativePathUnits];
    if (intoBuffer(folder, path)) chargeBelow(&walk, path, static_cast<int>(folder.size()), keyOf(folder), {});
  }
  s.used[v] = walk.total;
  for (const auto& [suite, cost] : walk.charges) suite->ownedUse[v] = cost;
  dropUnseen(walk);
  for (SuiteState* suite : walk.lost) {
    suite->lost &= ~(1u << v);
    compact(*suite);
  }
}

// What the memory's own stores cost: the contact store and the players' spool files.
int64_t storesUse() {
  if (g_pimChanged.exchange(false)) {
    WIN32_FIND_DATAW data;
    g_space.pimStore = findEntry(kPimStore, &data) ? jpl_space_fileCost(sizeOf(data)) : 0;
  }
  return g_space.pimStore + g_spools.load();
}

// What the volume holds, everyone's and (the memory) its stores.
int64_t volumeUse(int v) {
  countVolume(v);
  return g_space.used[v] + (v == kMemory ? storesUse() : 0);
}

// What a suite may hold in the volume; -1 for no limit.
int64_t volumePart(int v) { return g_space.capacity[v] < 0 ? -1 : g_space.capacity[v] / kVolumeParts; }

// The room the volume's capacity has left; -1 without one.
int64_t volumeRoom(int v) {
  if (g_space.capacity[v] < 0) return -1;
  return std::max<int64_t>(0, g_space.capacity[v] - volumeUse(v));
}

SuiteState* runningSuite() {
  if (g_space.running.empty()) return nullptr;
  loadOwners();
  SuiteState& suite = suiteAt(g_space.running, g_space.runningFolder);
  readOwners(suite);
  return &suite;
}

// What a change of the entry at a shared place does to the charges: who pays for its growth, who
// stops paying for it, and whether the running suite lists it (taking it) first.
struct Plan {
  Chargers payers;
  Chargers givers;   // charged for it before, no longer: given back its cost before
  bool list = false;
};

// A new entry (`made`) or one that `grows` (its bytes, whether or not its cost): the running suite
// pays for what it makes (listing it unless it is charged for the folder it is made in) and for
// what it grows, taking a file it grows that it is not charged for; without a running suite, and
// for what shrinks, whoever is charged pays or is given back.
Plan planOf(const Place& p, bool grows, bool made) {
  Plan plan;
  SuiteState* running = runningSuite();
  const Chargers now = chargersOf(made ? parentOf(p.key) : std::u16string_view(p.key));
  if (running == nullptr || !grows || contains(now, running)) {
    plan.payers = now;
    return plan;
  }
  plan.payers = {running};
  if (!made) plan.givers = now;
  plan.list = true;
  return plan;
}

// ---- Changes ----

// Whether growth of `delta` at the place fits every limit that counts it (`before`: the entry's
// cost before it; `made`: a new entry; `grows`: more bytes, whatever they cost); for a shared
// place, *plan says what it does to the charges.
bool fits(const Place& p, int64_t before, int64_t delta, bool made, bool grows, bool freeing, Plan* plan) {
  if (delta <= 0 && !grows) return true;
  if (p.kind == Place::kSuite) {
    const int64_t room = suiteRoom(countedSuite(p.suite, p.folder), freeing);
    return room < 0 || delta <= room;
  }
  if (p.kind != Place::kShared || p.root) return true;
  const int64_t room = volumeRoom(p.volume);
  if (room >= 0 && delta > room) return false;
  *plan = planOf(p, grows, made);
  const int64_t part = volumePart(p.volume);
  const int64_t charged = delta + (plan->list && !made ? before : 0);
  for (const SuiteState* payer : plan->payers) {
    if (part >= 0 && payer->ownedUse[p.volume] + charged > part) return false;
  }
  return true;
}

// Lists the entry for the suite (its record to be written next): a '-' record of the same entry
// still waiting for a flush would end the new listing, and goes.
void list(SuiteState& suite, const std::u16string& key, const std::u16string& path) {
  suite.owned[key] = path;
  suite.leaving.erase(std::remove_if(suite.leaving.begin(), suite.leaving.end(),
                                     [&](const Leaving& l) { return keyOf(l.path) == key; }),
                      suite.leaving.end());
}

// Lists the entry for the running suite as the plan says, its record on the disk first; the
// entry's cost before (`before`) moves to it from those that were charged. False, nothing changed,
// when the record cannot be written.
bool takeListing(const Place& p, const Plan& plan, int64_t before) {
  if (!plan.list) return true;
  SuiteState& taker = *plan.payers.front();
  // Listed before the note, so that a rewrite of the log the note sets off keeps it.
  list(taker, p.key, p.path);
  if (!note(taker, kOwned, {p.path}, true)) {
    taker.owned.erase(p.key);
    return false;
  }
  taker.ownedUse[p.volume] += before;
  for (SuiteState* giver : plan.givers) {
    giver->ownedUse[p.volume] = std::max<int64_t>(0, giver->ownedUse[p.volume] - before);
    auto listed = giver->owned.find(p.key);
    if (listed == giver->owned.end()) continue;
    const std::u16string path = listed->second;
    giver->owned.erase(listed);
    note(*giver, kNotOwned, {path}, false);
  }
  return true;
}

// Counts growth (or, negative, room given back) at the place.
void apply(const Place& p, int64_t delta) {
  if (p.kind == Place::kSuite) {
    SuiteState& suite = countedSuite(p.suite, p.folder);
    suite.files = std::max<int64_t>(0, suite.files + delta);
    return;
  }
  if (p.kind != Place::kShared || p.root) return;
  countVolume(p.volume);
  g_space.used[p.volume] = std::max<int64_t>(0, g_space.used[p.volume] + delta);
  for (SuiteState* payer : chargersOf(p.key)) {
    payer->ownedUse[p.volume] = std::max<int64_t>(0, payer->ownedUse[p.volume] + delta);
  }
}

// Counts the place as it is now, before an operation changes it.
void countBefore(const Place& p) {
  if (p.kind == Place::kSuite) countedSuite(p.suite, p.folder);
  if (p.kind == Place::kShared) countVolume(p.volume);
}

// The listings at or below `key`, every suite's: their paths, which leave once the folder `after`
// is flushed.
void unlistBelow(const std::u16string& key, const std::u16string& after) {
  for (auto& [folder, suite] : g_space.suites) {
    // Keys below it sort among others of the same start ("a\b c" before "a\b\c").
    for (auto it = suite.owned.lower_bound(key); it != suite.owned.end() && it->first.compare(0, key.size(), key) == 0;) {
      if (!atOrBelow(it->first, key)) {
        ++it;
        continue;
      }
      suite.leaving.push_back({it->second, after});
      it = suite.owned.erase(it);
    }
  }
}

// An entry of `cost` at the shared place is gone: its volume and those charged give it back, and
// its listings leave.
void forget(const Place& p, int64_t cost) {
  countVolume(p.volume);
  g_space.used[p.volume] = std::max<int64_t>(0, g_space.used[p.volume] - cost);
  for (SuiteState* payer : chargersOf(p.key)) {
    payer->ownedUse[p.volume] = std::max<int64_t>(0, payer->ownedUse[p.volume] - cost);
  }
  unlistBelow(p.key, std::u16string(parentOf(p.key)));
}

// The accounts a place is counted in, as one text: equal texts, same accounts.
std::u16string accountOf(const Place& p) {
  if (p.kind == Place::kSuite) return u"s" + p.suite;
  if (p.kind == Place::kShared && !p.root) return u"v" + std::u16string(1, static_cast<char16_t>(u'0' + p.volume));
  return {};
}

// What the entry at the shared place and all below it are charged, to whom, as the listings say.
ChargeWalk chargesAt(const Place& p) {
  ChargeWalk walk;
  WIN32_FIND_DATAW data;
  if (!findEntry(p.path, &data)) return walk;
  collectListed(&walk, p.volume, p.key);
  auto own = walk.listed.find(p.key);
  const Chargers chargers = own != walk.listed.end() ? own->second.suites : chargersOf(p.key);
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  charge(&walk, chargers, costOf(folder, sizeOf(data)));
  char16_t path[kJplNativePathUnits];
  if (folder && intoBuffer(p.path, path)) chargeBelow(&walk, path, static_cast<int>(p.path.size()), p.key, chargers);
  return walk;
}

// A suite's storage folder went (removed, or renamed so): the suite is forgotten with its listings
// and leaves the roster, so that a new suite given the folder's name later starts afresh.
void forgetSuite(const Place& p) {
  Space& s = g_space;
  if (s.suites.count(p.suite) == 0) return;
  if (s.roster.count(p.suite) != 0) rosterNote(kNotOwned, p.suite, false);
  s.roster.erase(p.suite);
  s.suites.erase(p.suite);
}

// Writes the records of new listings, each suite's at once and on the disk; false, none of them
// kept, when one cannot be.
bool listDurably(const std::vector<std::pair<SuiteState*, std::u16string>>& listings) {
  std::map<SuiteState*, std::vector<std::u16string>> bySuite;
  for (const auto& [suite, path] : listings) {
    list(*suite, keyOf(path), path);
    bySuite[suite].push_back(path);
  }
  std::vector<SuiteState*> written;
  for (auto& [suite, paths] : bySuite) {
    if (note(*suite, kOwned, paths, true)) {
      written.push_back(suite);
      continue;
    }
    for (auto& [other, taken] : bySuite) {
      for (const std::u16string& path : taken) other->owned.erase(keyOf(path));
      if (std::find(written.begin(), written.end(), other) != written.end()) note(*other, kNotOwned, taken, false);
    }
    return false;
  }
  return true;
}

}  // namespace

bool jpl_space_mayMake(std::u16string_view path, bool folder, bool freeing) {
  const Place p = placeOf(path);
  countBefore(p);
  Plan plan;
  return fits(p, 0, costOf(folder, 0), true, true, freeing, &plan) && takeListing(p, plan, 0);
}

void jpl_space_made(std::u16string_view path, bool folder) { apply(placeOf(path), costOf(folder, 0)); }

void jpl_space_unmade(std::u16string_view path) {
  const Place p = placeOf(path);
  if (p.kind != Place::kShared) return;
  // The listing that mayMake wrote for it goes again; whether its record does or not, the next
  // count drops a listing of an entry that is not there.
  for (auto& [folder, suite] : g_space.suites) {
    auto listed = suite.owned.find(p.key);
    if (listed == suite.owned.end()) continue;
    const std::u16string spelled = listed->second;
    suite.owned.erase(listed);
    note(suite, kNotOwned, {spelled}, false);
  }
}

void jpl_space_beforeRemove(std::u16string_view path) {
  const Place p = placeOf(path);
  countBefore(p);
  if (isSuiteFolder(p)) readAll();
}

void jpl_space_removed(std::u16string_view path, bool folder, int64_t size) {
  const Place p = placeOf(path);
  const int64_t cost = costOf(folder, size);
  if (p.kind == Place::kSuite) apply(p, -cost);
  if (p.kind == Place::kShared && !p.root) forget(p, cost);
  if (isSuiteFolder(p)) forgetSuite(p);
}

bool jpl_space_mayRename(std::u16string_view from, std::u16string_view to) {
  const Place source = placeOf(from);
  const Place target = placeOf(to);
  countBefore(source);
  countBefore(target);
  Move& m = g_space.move;
  m = Move{};
  m.from = source.key;
  m.to = target.key;
  const bool within = accountOf(source) == accountOf(target);
  if (within && source.kind != Place::kShared) return true;
  if (!within) {
    const int64_t cost = entryCost(from);
    if (cost < 0) return true;
    if (source.kind == Place::kShared && !source.root) {
      ChargeWalk walk = chargesAt(source);
      m.sourceCharges = std::move(walk.charges);
      m.sourceTotal = walk.total;
    }
    Plan plan;
    if (!fits(target, 0, cost, true, true, false, &plan)) return false;
    if (plan.list) m.listed.emplace_back(plan.payers.front(), target.path);
    return listDurably(m.listed);
  }
  // Within a volume the costs stay; the listings follow the entry and what lies below it, and an
  // entry that nobody lists is listed where it goes for whoever is charged for it now (or, for an
  // entry nobody is charged for, the running suite, which moved it), so that no one else is.
  for (auto& [folder, suite] : g_space.suites) {
    for (const auto& [key, path] : suite.owned) {
      if (!atOrBelow(key, source.key)) continue;
      m.unlisted.emplace_back(&suite, path);
      m.listed.emplace_back(&suite, target.path + path.substr(source.path.size()));
    }
  }
  const bool listed = std::any_of(m.unlisted.begin(), m.unlisted.end(),
                                  [&](const auto& u) { return keyOf(u.second) == source.key; });
  if (!listed) {
    const Chargers now = chargersOf(source.key);
    Chargers there = chargersOf(parentOf(target.key));
    std::sort(there.begin(), there.end());
    Chargers sorted = now;
    std::sort(sorted.begin(), sorted.end());
    SuiteState* running = runningSuite();
    if (!now.empty() && sorted != there) {
      for (SuiteState* suite : now) m.listed.emplace_back(suite, target.path);
    } else if (now.empty() && running != nullptr) {
      m.listed.emplace_back(running, target.path);
      m.takes = running;
      m.taken = chargesAt(source).nobody;
      const int64_t part = volumePart(source.volume);
      if (part >= 0 && running->ownedUse[source.volume] + m.taken > part) return false;
    }
  }
  return listDurably(m.listed);
}

void jpl_space_unrenamed(std::u16string_view, std::u16string_view) {
  Move& m = g_space.move;
  std::map<SuiteState*, std::vector<std::u16string>> bySuite;
  for (const auto& [suite, path] : m.listed) {
    suite->owned.erase(keyOf(path));
    bySuite[suite].push_back(path);
  }
  // The moved listings are still those of the entries where they were.
  for (const auto& [suite, path] : m.unlisted) suite->owned[keyOf(path)] = path;
  for (auto& [suite, paths] : bySuite) note(*suite, kNotOwned, paths, false);
  m = Move{};
}

void jpl_space_renamed(std::u16string_view from, std::u16string_view to) {
  const Place source = placeOf(from);
  const Place target = placeOf(to);
  Move m = std::move(g_space.move);
  g_space.move = Move{};
  // A listing of what moved away leaves once the name is on the disk where it went.
  const std::u16string after(parentOf(target.key));
  if (isSuiteFolder(source)) forgetSuite(source);
  if (accountOf(source) != accountOf(target)) {
    const int64_t cost = entryCost(to);
    if (cost < 0) return;
    if (source.kind == Place::kSuite) apply(source, -cost);
    if (source.kind == Place::kShared && !source.root) {
      countVolume(source.volume);
      g_space.used[source.volume] = std::max<int64_t>(0, g_space.used[source.volume] - m.sourceTotal);
      for (const auto& [suite, charged] : m.sourceCharges) {
        suite->ownedUse[source.volume] = std::max<int64_t>(0, suite->ownedUse[source.volume] - charged);
      }
      unlistBelow(source.key, after);
    }
    apply(target, cost);
    return;
  }
  if (source.kind != Place::kShared) return;
  for (const auto& [suite, path] : m.unlisted) {
    suite->owned.erase(keyOf(path));
    suite->leaving.push_back({path, after});
  }
  for (const auto& [suite, path] : m.listed) suite->owned[keyOf(path)] = path;
  if (m.takes != nullptr) m.takes->ownedUse[source.volume] += m.taken;
}

void jpl_space_folderFlushed(std::u16string_view path) {
  Space& s = g_space;
  // The records written here may flush a log's folder themselves.
  if (s.flushing) return;
  s.flushing = true;
  const std::u16string key = keyOf(path);
  for (auto& [folder, suite] : s.suites) {
    std::vector<std::u16string> gone;
    auto kept = std::remove_if(suite.leaving.begin(), suite.leaving.end(), [&](const Leaving& l) {
      if (l.after != key) return false;
      gone.push_back(l.path);
      return true;
    });
    suite.leaving.erase(kept, suite.leaving.end());
    note(suite, kNotOwned, gone, false);
    if (suite.wantsRewrite && suite.leaving.empty()) rewrite(suite);
  }
  s.flushing = false;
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
  const Place& p = found->second.place;
  const int64_t before = jpl_space_fileCost(size);
  Plan plan;
  return fits(p, before, jpl_space_fileCost(newSize) - before, false, newSize > size, found->second.freeing, &plan) &&
         takeListing(p, plan, before);
}

void jpl_space_resized(FileHandle file, int64_t size, int64_t newSize) {
  auto found = g_space.open.find(file);
  if (found == g_space.open.end()) return;
  apply(found->second.place, jpl_space_fileCost(newSize) - jpl_space_fileCost(size));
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
    room = volumeRoom(p.volume);
    const SuiteState* running = runningSuite();
    const int64_t part = volumePart(p.volume);
    if (running != nullptr && part >= 0) room = std::min(room, std::max<int64_t>(0, part - running->ownedUse[p.volume]));
  }
  // Whole blocks: every cost is, so a write of what this answers fits.
  return room < 0 ? available : std::min(available, room / kJplBlock * kJplBlock);
}

int64_t jpl_space_used(std::u16string_view path, int64_t used) {
  const Place p = placeOf(path);
  if ((p.kind == Place::kSuite || p.kind == Place::kInstall) && g_space.share >= 0) {
    return suiteUse(countedSuite(p.suite, p.folder));
  }
  if (p.kind == Place::kShared && g_space.capacity[p.volume] >= 0) return volumeUse(p.volume);
  return used;
}

void jpl_space_pimChanged() { g_pimChanged = true; }

int64_t jpl_space_pimLimit() {
  loadSettings();
  takeFolders();
  int64_t limit = g_space.pimCapacity;
  const int64_t room = volumeRoom(kMemory);
  if (room >= 0) {
    // The store may cost what it costs now and the memory's room: its entry's block and whole
    // blocks of bytes.
    const int64_t cost = room + g_space.pimStore;
    const int64_t bytes = cost < kJplBlock ? 0 : (cost - kJplBlock) / kJplBlock * kJplBlock;
    limit = limit < 0 ? bytes : std::min(limit, bytes);
  }
  return limit;
}

namespace {

// A spool file and the empty file beside it that keeps its name taken.
int64_t spoolCost(int64_t size) { return size < 0 ? 0 : jpl_space_fileCost(size) + jpl_space_fileCost(0); }

}  // namespace

bool jpl_space_maySpool(int64_t size, int64_t newSize) {
  const int64_t growth = spoolCost(newSize) - spoolCost(size);
  if (growth <= 0) return true;
  loadSettings();
  takeFolders();
  const int64_t room = volumeRoom(kMemory);
  if (room >= 0) return growth <= room;
  return g_spools.load() + growth <= kDefaultSharedCapacity;
}

void jpl_space_spooled(int64_t size, int64_t newSize) { g_spools += spoolCost(newSize) - spoolCost(size); }

void jpl_space_setRunningSuite(std::u16string_view folder) {
  loadSettings();
  const std::u16string key = folderKey(folder);
  g_space.running = key;
  if (key.empty()) return;
  char16_t units[kJplNativePathUnits];
  const int length = jpl_file_toNativePath(folder.data(), static_cast<int>(folder.size()), units);
  g_space.runningFolder = std::u16string(trimmed(std::u16string_view(units, static_cast<size_t>(length)))) + u'\\';
  suiteAt(key, g_space.runningFolder);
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

void jpl_space_reset() {
  g_space = Space{};
  g_pimChanged = true;
}
