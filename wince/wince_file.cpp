// The file family over the device root: device paths, case-insensitive lookup confined to the
// root, files and folders, attributes kept beside the files, searches, volume sizes, temporary
// files, storage cards and the shell's drive notifications.
//
// Every device path is resolved one name at a time: the folder of each name is opened relative
// to the folder before it with O_NOFOLLOW, starting at the device root, and the last name is
// reached with the *at() calls relative to its folder. So no name ("..", a symbolic link, a
// folder swapped for a link meanwhile) can lead outside the root.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "wince/wince_handles.h"
#include "wince/wince_replace.h"
#include "wince/wince_utf.h"
#include "wince_device.h"
#include "wince_file_testing.h"

namespace wince {
namespace {

// ---- Small helpers ----

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Sets the last error and gives `result`, for the many early returns of the family.
template <class T>
T fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

DWORD errorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EROFS, ELOOP, EISDIR, EBUSY, ...
  }
}

// The stand-in's own entries under the root start with this prefix and are never part of the
// device.
constexpr char16_t kReservedPrefix[] = u".vorn-";
constexpr char kAttributesFile[] = ".vorn-attributes";
constexpr char kAttributesTemp[] = ".vorn-attributes.new";
constexpr char kEjectedCards[] = ".vorn-cards";

// Attribute bits kept beside the files; TEMPORARY marks a storage card's folder and only the card
// hooks change it.
constexpr DWORD kSettableBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kKeptBits = kSettableBits | FILE_ATTRIBUTE_TEMPORARY;

// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr int64_t kSeconds1601To1970 = 11644473600LL;

FILETIME fileTimeFromTimespec(const timespec& t) {
  int64_t ticks = (static_cast<int64_t>(t.tv_sec) + kSeconds1601To1970) * 10000000 + t.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

timespec timespecFromFileTime(const FILETIME& f) {
  uint64_t ticks = (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  // Ticks fit in 63 bits (the top FILETIME bit is never a valid time), so the seconds are exact.
  int64_t t = static_cast<int64_t>(ticks & 0x7FFFFFFFFFFFFFFFULL);
  timespec out{};
  out.tv_sec = static_cast<time_t>(t / 10000000 - kSeconds1601To1970);
  out.tv_nsec = static_cast<long>(t % 10000000) * 100;
  return out;
}

// ---- Names ----

bool lessName(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return foldCase(x) < foldCase(y); });
}

bool isReserved(std::u16string_view name) {
  std::u16string_view prefix(kReservedPrefix);
  return name.size() >= prefix.size() && sameTextIgnoringCase(name.substr(0, prefix.size()), prefix);
}

bool hasWildcard(std::u16string_view name) {
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

// Why a single name is refused, or 0 when it is a valid device name (a pattern may hold * and ?).
DWORD checkName(std::u16string_view name, bool pattern) {
  if (name == u"." || name == u"..") return ERROR_INVALID_NAME;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return ERROR_INVALID_NAME;
    if ((c == u'*' || c == u'?') && !pattern) return ERROR_INVALID_NAME;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] >= 0xE000) return ERROR_INVALID_NAME;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return ERROR_INVALID_NAME;
    }
  }
  if (isReserved(name)) return ERROR_ACCESS_DENIED;
  return 0;
}

struct ParsedPath {
  std::vector<std::u16string> names;
  bool trailingSeparator = false;
};

// Splits a device path into its names and checks them; the last name may be a pattern when
// `pattern` is set. 0 or the error.
DWORD parsePath(LPCWSTR path, bool pattern, ParsedPath* out) {
  if (path == nullptr) return ERROR_INVALID_PARAMETER;
  size_t length = 0;
  while (path[length] != 0) {
    if (++length >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  }
  std::u16string_view text(path, length);
  out->names.clear();
  out->trailingSeparator = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) out->names.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  out->trailingSeparator = !text.empty() && (text.back() == u'\\' || text.back() == u'/') &&
                           !out->names.empty();
  for (size_t i = 0; i < out->names.size(); ++i) {
    const bool last = i + 1 == out->names.size();
    if (DWORD error = checkName(out->names[i], pattern && last && !out->trailingSeparator)) return error;
  }
  return 0;
}

// ---- Host folders and entries ----

enum class Kind { kMissing, kFile, kFolder };

struct Entry {
  std::string host;  // the host's name of the entry
  Kind kind = Kind::kMissing;
  struct stat st {};
};

Kind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  return Kind::kMissing;  // links, sockets, pipes and devices are not part of the device
}

// Calls `visit(hostName, deviceName)` for every entry of the folder whose name is a valid device
// name (not ".", "..", reserved, or undecodable); `visit` returns false to stop.
template <class Visit>
bool forEachName(int dirfd, Visit visit) {
  int copy = dup(dirfd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(dir);  // the copy shares its position with every other copy of the folder
  std::u16string name;
  while (struct dirent64* e = readdir64(dir)) {
    std::string_view host(e->d_name);
    if (!utf8ToUtf16(host, &name) || name.empty() || name.size() >= MAX_PATH ||
        checkName(name, false) != 0) {
      continue;
    }
    if (!visit(std::string(host), name)) break;
  }
  closedir(dir);
  return true;
}

// Finds the entry `name` of a folder: the exact spelling first, else the first entry whose name
// folds to the same.
Entry findEntry(int dirfd, const std::u16string& name) {
  Entry entry;
  std::string exact;
  if (!utf16ToUtf8(name, &exact)) return entry;
  if (fstatat(dirfd, exact.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) == 0 &&
      kindOf(entry.st) != Kind::kMissing) {
    entry.host = exact;
    entry.kind = kindOf(entry.st);
    return entry;
  }
  forEachName(dirfd, [&](const std::string& host, const std::u16string& device) {
    if (!sameTextIgnoringCase(device, name)) return true;
    struct stat st {};
    if (fstatat(dirfd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || kindOf(st) == Kind::kMissing) {
      return true;
    }
    entry.host = host;
    entry.kind = kindOf(st);
    entry.st = st;
    return false;
  });
  return entry;
}

Fd openFolderAt(int dirfd, const std::string& host) {
  return Fd(openat(dirfd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The device root, made when it does not exist yet (a fresh device starts empty).
Fd openRoot(std::string* rootPath = nullptr) {
  std::string root = deviceRoot();
  if (rootPath != nullptr) *rootPath = root;
  Fd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid() || errno != ENOENT) return fd;
  for (size_t slash = root.find('/', 1); ; slash = root.find('/', slash + 1)) {
    std::string prefix = root.substr(0, slash);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) break;
    if (slash == std::string::npos) break;
  }
  return Fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A device path resolved down to the folder that holds its last name.
struct Resolved {
  Fd parent;            // the folder of the last name (the root itself for "\")
  bool isRoot = false;  // the path names the root folder
  size_t depth = 0;     // number of names
  std::u16string name;  // the last name as given
  Entry entry;          // the last name's entry; kind kMissing when it does not exist
  std::string hostPath;

  bool exists() const { return isRoot || entry.kind != Kind::kMissing; }
  bool isFolder() const { return isRoot || entry.kind == Kind::kFolder; }
  // The host name for the last name: the existing entry's, or the name as given.
  std::string hostName() const {
    if (entry.kind != Kind::kMissing) return entry.host;
    std::string host;
    utf16ToUtf8(name, &host);
    return host;
  }
};

// Resolves every name but the last to a folder and looks the last one up. Fails with
// ERROR_PATH_NOT_FOUND when a folder on the way is missing.
DWORD resolve(const ParsedPath& path, Resolved* out) {
  std::string hostPath;
  Fd folder = openRoot(&hostPath);
  if (!folder.valid()) return ERROR_PATH_NOT_FOUND;
  out->depth = path.names.size();
  if (path.names.empty()) {
    out->parent = std::move(folder);
    out->isRoot = true;
    out->hostPath = hostPath;
    return 0;
  }
  for (size_t i = 0; i + 1 < path.names.size(); ++i) {
    Entry entry = findEntry(folder.get(), path.names[i]);
    if (entry.kind != Kind::kFolder) return ERROR_PATH_NOT_FOUND;
    Fd next = openFolderAt(folder.get(), entry.host);
    if (!next.valid()) return ERROR_PATH_NOT_FOUND;
    folder = std::move(next);
    hostPath += "/" + entry.host;
  }
  out->name = path.names.back();
  out->entry = findEntry(folder.get(), out->name);
  out->parent = std::move(folder);
  out->hostPath = hostPath + "/" + out->hostName();
  // "name\" names a folder: a file of that name is not found through it.
  if (path.trailingSeparator && out->entry.kind == Kind::kFile) return ERROR_PATH_NOT_FOUND;
  return 0;
}

DWORD parseAndResolve(LPCWSTR path, Resolved* out) {
  ParsedPath parsed;
  if (DWORD error = parsePath(path, false, &parsed)) return error;
  return resolve(parsed, out);
}

// ---- Attributes kept beside the files ----

std::recursive_mutex& familyLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

// Each line of a folder's attribute file: eight hexadecimal digits, a blank and the entry's host
// name. Device names hold no control characters, so a line ends at the first newline.
std::map<std::string, DWORD> readAttributes(int dirfd) {
  std::map<std::string, DWORD> result;
  Fd fd(openat(dirfd, kAttributesFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return result;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // an unfinished last line is ignored
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.size() < 10 || line[8] != ' ') continue;
    DWORD bits = 0;
    bool ok = true;
    for (size_t i = 0; i < 8; ++i) {
      char c = line[i];
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) ok = false;
      bits = (bits << 4) | static_cast<DWORD>(digit & 0xF);
    }
    if (ok && (bits & kKeptBits) != 0) result[std::string(line.substr(9))] = bits & kKeptBits;
  }
  return result;
}

// Replaces the folder's attribute file as a whole (wince_replaceFile: a stop leaves the old file or
// the new one, each whole). The attributes are part of the folder, and reach the disk as its
// entries do: when the folder is flushed (FlushFileBuffers on a handle of the folder, as the file
// port's jpl_file_flushFolder does). An empty table removes the file (an unlink).
bool writeAttributes(int dirfd, const std::map<std::string, DWORD>& table) {
  if (table.empty()) {
    return unlinkat(dirfd, kAttributesFile, 0) == 0 || errno == ENOENT;
  }
  std::string text;
  char digits[10];
  for (const auto& [host, bits] : table) {
    std::snprintf(digits, sizeof digits, "%08X ", static_cast<unsigned>(bits));
    text += digits;
    text += host;
    text += '\n';
  }
  return wince_replaceFile(dirfd, kAttributesFile, kAttributesTemp, text, 0666, false);
}

// Puts a folder's entries, its attribute file among them, on the disk.
bool flushFolderEntries(int dirfd) { return fsync(dirfd) == 0 || errno == EINVAL; }

// An entry's attributes follow its name through a deletion or a move so that a power cut never
// leaves the entry without them: an entry of attributes whose name does not exist is never seen
// (a new entry of that name sets its own), so the attributes of a name that is about to exist are
// put on the disk before the name can be, and those of a name that went are removed only once its
// removal is on the disk.
DWORD storedBits(int dirfd, const std::string& host) {
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  auto table = readAttributes(dirfd);
  auto found = table.find(host);
  return found == table.end() ? 0 : found->second;
}

bool setStoredBits(int dirfd, const std::string& host, DWORD bits) {
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  auto table = readAttributes(dirfd);
  bits &= kKeptBits;
  auto found = table.find(host);
  if (bits == 0) {
    if (found == table.end()) return true;
    table.erase(found);
  } else {
    if (found != table.end() && found->second == bits) return true;
    table[host] = bits;
  }
  return writeAttributes(dirfd, table);
}

DWORD attributesOf(const Resolved& r) {
  if (r.isRoot) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD bits = storedBits(r.parent.get(), r.entry.host);
  if (r.entry.kind == Kind::kFolder) return bits | FILE_ATTRIBUTE_DIRECTORY;
  bits &= ~static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY);
  return bits == 0 ? FILE_ATTRIBUTE_NORMAL : bits;
}

bool isCard(const Resolved& r) {
  return r.depth == 1 && r.entry.kind == Kind::kFolder &&
         (storedBits(r.parent.get(), r.entry.host) & FILE_ATTRIBUTE_TEMPORARY) != 0;
}

// ---- Handles ----

class FileObject final : public KernelObject {
 public:
  FileObject(Fd fd, bool canRead, bool canWrite, bool folder = false)
      : fd(std::move(fd)), canRead(canRead), canWrite(canWrite), folder(folder) {}
  const Fd fd;
  const bool canRead;
  const bool canWrite;
  const bool folder;  // a folder opened to flush its entries
};

// A file's mapping: its own descriptor (the file's handle may close first) and its size.
class MappingObject final : public KernelObject {
 public:
  MappingObject(Fd fd, uint64_t size) : fd(std::move(fd)), size(size) {}
  const Fd fd;
  const uint64_t size;
};

// The views mapped and not yet unmapped: address and length.
struct Views {
  std::mutex lock;
  std::map<const void*, size_t> mapped;
};
Views& views() {
  static Views* v = new Views;  // outlives every static destructor that might unmap
  return *v;
}

class SearchObject final : public KernelObject {
 public:
  std::mutex lock;
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
  bool cards = false;  // a storage-card search (FindNextFlashCard)
};

std::shared_ptr<FileObject> fileFromHandle(HANDLE handle) {
  auto file = lookupHandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// ReadFile and WriteFile: moves up to `count` bytes at the file's position, as far as the file
// allows (a read stops at the end, a write only on an error).
BOOL transferFile(HANDLE handle, char* buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped, bool writing) {
  if (done != nullptr) *done = 0;
  if (overlapped != nullptr || (buffer == nullptr && count > 0)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  auto file = fileFromHandle(handle);
  if (!file) return FALSE;
  if (!(writing ? file->canWrite : file->canRead)) return fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD total = 0;
  DWORD error = 0;
  while (total < count) {
    ssize_t n = writing ? write(file->fd.get(), buffer + total, count - total)
                        : read(file->fd.get(), buffer + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = !writing ? ERROR_READ_FAULT : (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      break;
    }
    if (n == 0) {
      if (writing) error = ERROR_WRITE_FAULT;
      break;
    }
    total += static_cast<DWORD>(n);
  }
  if (done != nullptr) *done = total;
  return error != 0 ? fail(error, FALSE) : TRUE;
}

void fillFindData(const std::u16string& name, const struct stat& st, DWORD attributes, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = attributes;
  data->ftLastWriteTime = fileTimeFromTimespec(st.st_mtim);
  data->ftCreationTime = data->ftLastWriteTime;
  data->ftLastAccessTime = fileTimeFromTimespec(st.st_atim);
  if (S_ISREG(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  std::copy(name.begin(), name.end(), data->cFileName);
  data->cFileName[name.size()] = 0;
}

// Matches a name against a pattern of * and ?, ignoring case.
bool matchPattern(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") pattern = u"*";
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// Lists the device entries of a folder that `keep` accepts, in name order.
template <class Keep>
std::vector<WIN32_FIND_DATAW> listFolder(int dirfd, Keep keep) {
  std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
  std::map<std::string, DWORD> bits;
  {
    std::lock_guard<std::recursive_mutex> guard(familyLock());
    bits = readAttributes(dirfd);
  }
  forEachName(dirfd, [&](const std::string& host, const std::u16string& name) {
    struct stat st {};
    if (fstatat(dirfd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    Kind kind = kindOf(st);
    if (kind == Kind::kMissing) return true;
    auto stored = bits.find(host);
    DWORD attributes = stored == bits.end() ? 0 : stored->second;
    if (kind == Kind::kFolder) {
      attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
      attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
    if (!keep(name, attributes)) return true;
    WIN32_FIND_DATAW data;
    fillFindData(name, st, attributes, &data);
    found.emplace_back(name, data);
    return true;
  });
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return lessName(a.first, b.first); });
  std::vector<WIN32_FIND_DATAW> result;
  result.reserve(found.size());
  for (auto& entry : found) result.push_back(entry.second);
  return result;
}

HANDLE startSearch(std::vector<WIN32_FIND_DATAW> entries, bool cards, LPWIN32_FIND_DATAW data) {
  auto search = std::make_shared<SearchObject>();
  search->entries = std::move(entries);
  search->cards = cards;
  search->next = 1;
  *data = search->entries.front();
  HANDLE handle = insertHandle(std::move(search));
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

BOOL continueSearch(HANDLE handle, bool cards, LPWIN32_FIND_DATAW data) {
  auto search = lookupHandleAs<SearchObject>(handle);
  if (!search || search->cards != cards || data == nullptr) {
    return fail(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, FALSE);
  }
  std::lock_guard<std::mutex> guard(search->lock);
  if (search->next >= search->entries.size()) return fail(ERROR_NO_MORE_FILES, FALSE);
  *data = search->entries[search->next++];
  return TRUE;
}

// ---- Volume sizes ----

struct DiskOverride {
  std::mutex lock;
  std::optional<std::pair<uint64_t, uint64_t>> freeAndTotal;
};

DiskOverride& diskOverride() {
  static auto* state = new DiskOverride();
  return *state;
}

// ---- Drive notifications ----

struct Registration {
  HWND hwnd;
  DWORD mask;
};

// A record as sent: the notification, then the path its first item points to.
struct NotifyBlock {
  FILECHANGENOTIFY notify;
  char16_t path[MAX_PATH];
};
static_assert(std::is_standard_layout_v<NotifyBlock>, "the block is found from its first member");

struct NotifyState {
  std::mutex lock;
  std::vector<Registration> registrations;
  std::set<FILECHANGENOTIFY*> outstanding;  // records sent and not yet freed
};

NotifyState& notifyState() {
  static auto* state = new NotifyState();
  return *state;
}

void freeRecord(FILECHANGENOTIFY* notify) {
  NotifyState& state = notifyState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.outstanding.erase(notify) == 0) return;  // not ours, or freed already
  }
  delete reinterpret_cast<NotifyBlock*>(notify);
}

// Sends one drive event to every window registered for it, each with a record of its own.
void sendDriveEvent(LONG event, std::u16string_view path) {
  NotifyState& state = notifyState();
  std::vector<HWND> targets;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    for (const Registration& r : state.registrations) {
      if ((r.mask & static_cast<DWORD>(event)) != 0) targets.push_back(r.hwnd);
    }
  }
  for (HWND hwnd : targets) {
    if (!IsWindow(hwnd)) continue;
    auto* block = new (std::nothrow) NotifyBlock{};
    if (block == nullptr) continue;
    block->notify.dwRefCount = 1;
    FILECHANGEINFO& info = block->notify.fci;
    info.cbSize = sizeof(FILECHANGEINFO);
    info.wEventId = event;
    info.uFlags = SHCNF_PATH;
    size_t units = std::min<size_t>(path.size(), MAX_PATH - 1);
    std::copy_n(path.begin(), units, block->path);
    info.dwItem1 = reinterpret_cast<DWORD_PTR>(block->path);
    info.dwAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      state.outstanding.insert(&block->notify);
    }
    SendMessageW(hwnd, WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(&block->notify));
    // A window that went away before handling the message cannot free its record.
    if (!IsWindow(hwnd)) freeRecord(&block->notify);
  }
}

// The single name of a card, checked; empty when not valid.
std::u16string cardName(std::u16string_view name) {
  std::u16string path = u"\\" + std::u16string(name);
  ParsedPath parsed;
  if (parsePath(path.c_str(), false, &parsed) != 0 || parsed.names.size() != 1 || parsed.trailingSeparator) {
    return std::u16string();
  }
  return parsed.names[0];
}

// Inserts or removes the card "\<requested>": an inserted card's folder comes back from the
// ejected cards (or is made, or an existing plain folder becomes the card) and gets the card mark;
// a removed one loses the mark and moves to the ejected cards. The card's device path, or empty
// when nothing changed.
std::u16string changeCard(std::u16string_view requested, bool insert) {
  std::u16string name = cardName(requested);
  if (name.empty()) return std::u16string();
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  Fd root = openRoot();
  if (!root.valid()) return std::u16string();
  Entry entry = findEntry(root.get(), name);
  const bool inserted = entry.kind == Kind::kFolder &&
                        (storedBits(root.get(), entry.host) & FILE_ATTRIBUTE_TEMPORARY) != 0;
  if (entry.kind == Kind::kFile || inserted == insert) return std::u16string();
  if (mkdirat(root.get(), kEjectedCards, 0777) != 0 && errno != EEXIST) return std::u16string();
  Fd ejected = openFolderAt(root.get(), kEjectedCards);
  if (!ejected.valid()) return std::u16string();
  if (!insert) {
    if (renameat2(root.get(), entry.host.c_str(), ejected.get(), entry.host.c_str(), RENAME_NOREPLACE) != 0) {
      return std::u16string();
    }
    setStoredBits(root.get(), entry.host, 0);
  } else {
    if (entry.kind == Kind::kMissing) {
      Entry kept = findEntry(ejected.get(), name);
      if (kept.kind == Kind::kFolder) {
        if (renameat(ejected.get(), kept.host.c_str(), root.get(), kept.host.c_str()) != 0) return std::u16string();
        entry.host = kept.host;
      } else {
        utf16ToUtf8(name, &entry.host);
        if (mkdirat(root.get(), entry.host.c_str(), 0777) != 0) return std::u16string();
      }
    }
    if (!setStoredBits(root.get(), entry.host, storedBits(root.get(), entry.host) | FILE_ATTRIBUTE_TEMPORARY)) {
      return std::u16string();
    }
  }
  std::u16string device;
  utf8ToUtf16(entry.host, &device);
  return u"\\" + device;
}

}  // namespace

// ---- Test hooks ----

void setDiskSpaceForTesting(uint64_t freeBytes, uint64_t totalBytes) {
  std::lock_guard<std::mutex> guard(diskOverride().lock);
  diskOverride().freeAndTotal = std::make_pair(freeBytes, totalBytes);
}

void clearDiskSpaceForTesting() {
  std::lock_guard<std::mutex> guard(diskOverride().lock);
  diskOverride().freeAndTotal.reset();
}

BOOL insertStorageCard(std::u16string_view name) {
  std::u16string path = changeCard(name, true);
  if (path.empty()) return FALSE;
  sendDriveEvent(SHCNE_DRIVEADD, path);
  return TRUE;
}

BOOL removeStorageCard(std::u16string_view name) {
  std::u16string path = changeCard(name, false);
  if (path.empty()) return FALSE;
  sendDriveEvent(SHCNE_DRIVEREMOVED, path);
  return TRUE;
}

std::string hostPathForTesting(LPCWSTR devicePath) {
  Resolved r;
  if (parseAndResolve(devicePath, &r) != 0) return std::string();
  return r.hostPath;
}

}  // namespace wince

bool wince_replaceFile(int dirfd, const char* name, const char* temporary, std::string_view bytes, int permissions,
                       bool flushFolder) {
  const int fd = openat(dirfd, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, permissions);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == bytes.size() && fdatasync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || renameat(dirfd, temporary, dirfd, name) != 0) {
    unlinkat(dirfd, temporary, 0);
    return false;
  }
  return !flushFolder || fsync(dirfd) == 0 || errno == EINVAL;
}

using namespace wince;

namespace {

// CreateFileW of a folder with FILE_FLAG_BACKUP_SEMANTICS: a handle whose flush syncs the folder.
HANDLE openFolderForFlush(Resolved& r) {
  Fd fd = r.isRoot ? std::move(r.parent) : openFolderAt(r.parent.get(), r.entry.host);
  if (!fd.valid()) return fail(errorFromErrno(errno), INVALID_HANDLE_VALUE);
  std::shared_ptr<FileObject> object;
  try {
    object = std::make_shared<FileObject>(std::move(fd), false, false, true);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  }
  HANDLE handle = insertHandle(std::move(object));
  if (handle == nullptr) return INVALID_HANDLE_VALUE;
  SetLastError(NO_ERROR);
  return handle;
}

}  // namespace

// ---- Files ----

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE) {
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const bool canRead = (access & GENERIC_READ) != 0;
  const bool canWrite = (access & GENERIC_WRITE) != 0;
  if (creation == TRUNCATE_EXISTING && !canWrite) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  ParsedPath parsed;
  if (DWORD error = parsePath(path, false, &parsed)) return fail(error, INVALID_HANDLE_VALUE);
  const bool folderAsked = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0 && creation == OPEN_EXISTING &&
                           !canRead && !canWrite;
  if (parsed.trailingSeparator && !folderAsked) return fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  Resolved r;
  if (DWORD error = resolve(parsed, &r)) return fail(error, INVALID_HANDLE_VALUE);
  if (r.isFolder() && folderAsked) return openFolderForFlush(r);
  if (r.isFolder()) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (folderAsked && !r.exists()) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);

  int flags = (canRead && canWrite) ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
  flags |= O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  DWORD lastError = 0;
  Fd fd;
  const bool exists = r.exists();
  if (exists) {
    if (creation == CREATE_NEW) return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    const bool replaces = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    if ((canWrite || replaces) && (attributesOf(r) & FILE_ATTRIBUTE_READONLY) != 0) {
      return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (replaces) flags |= O_TRUNC;
    if (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) lastError = ERROR_ALREADY_EXISTS;
    fd.reset(openat(r.parent.get(), r.entry.host.c_str(), flags));
  } else {
    if (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) {
      return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    fd.reset(openat(r.parent.get(), r.hostName().c_str(), flags | O_CREAT | O_EXCL, 0666));
  }
  if (!fd.valid()) return fail(errorFromErrno(errno), INVALID_HANDLE_VALUE);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // A new file takes the attributes asked for and forgets those of an earlier file of its name.
  if (!exists) setStoredBits(r.parent.get(), r.hostName(), flagsAndAttributes & kSettableBits);

  std::shared_ptr<FileObject> object;
  try {
    object = std::make_shared<FileObject>(std::move(fd), canRead, canWrite);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  }
  HANDLE handle = insertHandle(std::move(object));
  if (handle == nullptr) return INVALID_HANDLE_VALUE;
  SetLastError(lastError);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  return transferFile(handle, static_cast<char*>(buffer), count, done, overlapped, false);
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  // The buffer is only read when writing.
  return transferFile(handle, const_cast<char*>(static_cast<const char*>(buffer)), count, done, overlapped, true);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  auto file = fileFromHandle(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh != nullptr
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : distance;
  int64_t base;
  switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(file->fd.get(), 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st {};
      base = fstat(file->fd.get(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default: return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (base < 0) return fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  // base and move are within 63 bits; the sum is checked before it is formed.
  if ((move > 0 && base > INT64_MAX - move)) return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  int64_t position = base + move;
  if (position < 0) return fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  if (distanceHigh == nullptr && position >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
    return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (lseek(file->fd.get(), position, SEEK_SET) < 0) return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = fileFromHandle(handle);
  if (!file) return FALSE;
  if (!file->canWrite) return fail(ERROR_ACCESS_DENIED, FALSE);
  off_t position = lseek(file->fd.get(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd.get(), position) != 0) return fail(errorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = fileFromHandle(handle);
  if (!file) return FALSE;
  if (file->folder) return fsync(file->fd.get()) == 0 || errno == EINVAL ? TRUE : fail(ERROR_WRITE_FAULT, FALSE);
  if (!file->canWrite) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (fdatasync(file->fd.get()) != 0 && errno != EINVAL) return fail(ERROR_WRITE_FAULT, FALSE);
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = fileFromHandle(handle);
  if (!file) return INVALID_FILE_SIZE;
  if (file->folder) return fail(ERROR_ACCESS_DENIED, INVALID_FILE_SIZE);
  struct stat st {};
  if (fstat(file->fd.get(), &st) != 0) return fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto file = fileFromHandle(handle);
  if (!file) return FALSE;
  struct stat st {};
  if (fstat(file->fd.get(), &st) != 0) return fail(ERROR_INVALID_HANDLE, FALSE);
  if (creation != nullptr) *creation = fileTimeFromTimespec(st.st_mtim);
  if (lastAccess != nullptr) *lastAccess = fileTimeFromTimespec(st.st_atim);
  if (lastWrite != nullptr) *lastWrite = fileTimeFromTimespec(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto file = fileFromHandle(handle);
  if (!file) return FALSE;
  if (!file->canWrite) return fail(ERROR_ACCESS_DENIED, FALSE);
  timespec times[2];
  times[0] = lastAccess != nullptr ? timespecFromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite != nullptr ? timespecFromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
  if (futimens(file->fd.get(), times) != 0) return fail(errorFromErrno(errno), FALSE);
  return TRUE;
}

// ---- File mapping ----

HANDLE CreateFileMappingW(HANDLE handle, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (name != nullptr || protect != PAGE_READONLY) return fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
  auto file = fileFromHandle(handle);
  if (!file) return nullptr;
  if (file->folder || !file->canRead) return fail(ERROR_ACCESS_DENIED, HANDLE{nullptr});
  struct stat st {};
  if (fstat(file->fd.get(), &st) != 0) return fail(ERROR_INVALID_HANDLE, HANDLE{nullptr});
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const uint64_t asked = static_cast<uint64_t>(maximumSizeHigh) << 32 | maximumSizeLow;
  // A read-only mapping cannot make the file larger.
  if (asked > fileSize) return fail(ERROR_ACCESS_DENIED, HANDLE{nullptr});
  const uint64_t size = asked != 0 ? asked : fileSize;
  if (size == 0) return fail(ERROR_FILE_INVALID, HANDLE{nullptr});
  Fd own(fcntl(file->fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!own.valid()) return fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{nullptr});
  std::shared_ptr<MappingObject> object;
  try {
    object = std::make_shared<MappingObject>(std::move(own), size);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{nullptr});
  }
  HANDLE mapping = insertHandle(std::move(object));
  if (mapping != nullptr) SetLastError(NO_ERROR);
  return mapping;
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, DWORD bytes) {
  auto mapping = lookupHandleAs<MappingObject>(handle);
  if (!mapping) return fail(ERROR_INVALID_HANDLE, LPVOID{nullptr});
  if (desiredAccess != FILE_MAP_READ) return fail(ERROR_ACCESS_DENIED, LPVOID{nullptr});
  const uint64_t offset = static_cast<uint64_t>(offsetHigh) << 32 | offsetLow;
  if (offset % WINCE_ALLOCATION_GRANULARITY != 0) return fail(ERROR_MAPPED_ALIGNMENT, LPVOID{nullptr});
  if (offset >= mapping->size) return fail(ERROR_INVALID_PARAMETER, LPVOID{nullptr});
  const uint64_t length = bytes != 0 ? bytes : mapping->size - offset;
  if (length > mapping->size - offset || length > SIZE_MAX) return fail(ERROR_INVALID_PARAMETER, LPVOID{nullptr});
  void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, mapping->fd.get(),
                    static_cast<off_t>(offset));
  if (view == MAP_FAILED) return fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID{nullptr});
  try {
    std::lock_guard<std::mutex> guard(views().lock);
    views().mapped[view] = static_cast<size_t>(length);
  } catch (const std::bad_alloc&) {
    munmap(view, static_cast<size_t>(length));
    return fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID{nullptr});
  }
  SetLastError(NO_ERROR);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(views().lock);
    auto found = views().mapped.find(view);
    if (found == views().mapped.end()) return fail(ERROR_INVALID_PARAMETER, FALSE);
    length = found->second;
    views().mapped.erase(found);
  }
  munmap(const_cast<void*>(view), length);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  Resolved r;
  if (DWORD error = parseAndResolve(path, &r)) return fail(error, INVALID_FILE_ATTRIBUTES);
  if (!r.exists()) return fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  return attributesOf(r);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  Resolved r;
  if (DWORD error = parseAndResolve(path, &r)) return fail(error, FALSE);
  if (!r.exists()) return fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (r.isRoot) return fail(ERROR_ACCESS_DENIED, FALSE);
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  DWORD card = storedBits(r.parent.get(), r.entry.host) & FILE_ATTRIBUTE_TEMPORARY;
  if (!setStoredBits(r.parent.get(), r.entry.host, card | (attributes & kSettableBits))) {
    return fail(ERROR_ACCESS_DENIED, FALSE);
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  Resolved r;
  if (DWORD error = parseAndResolve(path, &r)) return fail(error, FALSE);
  if (!r.exists()) return fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (r.isFolder()) return fail(ERROR_ACCESS_DENIED, FALSE);
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  const DWORD bits = storedBits(r.parent.get(), r.entry.host);
  if ((bits & FILE_ATTRIBUTE_READONLY) != 0) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (unlinkat(r.parent.get(), r.entry.host.c_str(), 0) != 0) return fail(errorFromErrno(errno), FALSE);
  if (bits != 0 && flushFolderEntries(r.parent.get())) setStoredBits(r.parent.get(), r.entry.host, 0);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  Resolved from;
  Resolved to;
  if (DWORD error = parseAndResolve(existing, &from)) return fail(error, FALSE);
  if (!from.exists()) return fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (from.isRoot || isCard(from)) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (DWORD error = parseAndResolve(target, &to)) return fail(error, FALSE);
  if (to.isRoot) return fail(ERROR_ALREADY_EXISTS, FALSE);
  // A new spelling of the same entry is a rename; any other existing target is refused.
  const bool sameEntry = to.exists() && to.entry.st.st_dev == from.entry.st.st_dev &&
                         to.entry.st.st_ino == from.entry.st.st_ino;
  if (to.exists() && !sameEntry) return fail(ERROR_ALREADY_EXISTS, FALSE);
  std::string toHost;
  utf16ToUtf8(to.name, &toHost);
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  const DWORD bits = storedBits(from.parent.get(), from.entry.host) & kSettableBits;
  const bool sameName = sameEntry && toHost == from.entry.host;
  if (!sameName && storedBits(to.parent.get(), toHost) != bits &&
      (!setStoredBits(to.parent.get(), toHost, bits) || !flushFolderEntries(to.parent.get()))) {
    return fail(ERROR_ACCESS_DENIED, FALSE);
  }
  int moved = sameEntry ? renameat(from.parent.get(), from.entry.host.c_str(), to.parent.get(), toHost.c_str())
                        : renameat2(from.parent.get(), from.entry.host.c_str(), to.parent.get(),
                                    toHost.c_str(), RENAME_NOREPLACE);
  if (moved != 0) return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errorFromErrno(errno), FALSE);
  if (!sameName && bits != 0 && flushFolderEntries(from.parent.get())) {
    setStoredBits(from.parent.get(), from.entry.host, 0);
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  Resolved r;
  if (DWORD error = parseAndResolve(path, &r)) return fail(error, FALSE);
  if (r.exists()) return fail(ERROR_ALREADY_EXISTS, FALSE);
  const std::string host = r.hostName();
  if (mkdirat(r.parent.get(), host.c_str(), 0777) != 0) return fail(errorFromErrno(errno), FALSE);
  setStoredBits(r.parent.get(), host, 0);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  Resolved r;
  if (DWORD error = parseAndResolve(path, &r)) return fail(error, FALSE);
  if (!r.exists()) return fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (r.isRoot) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (!r.isFolder()) return fail(ERROR_DIRECTORY, FALSE);
  std::lock_guard<std::recursive_mutex> guard(familyLock());
  if ((attributesOf(r) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY)) != 0) {
    return fail(ERROR_ACCESS_DENIED, FALSE);
  }
  Fd folder = openFolderAt(r.parent.get(), r.entry.host);
  if (!folder.valid()) return fail(errorFromErrno(errno), FALSE);
  // Empty means nothing but the folder's own attribute file, which goes with it.
  bool empty = true;
  int copy = dup(folder.get());
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    return fail(ERROR_ACCESS_DENIED, FALSE);
  }
  while (struct dirent64* e = readdir64(dir)) {
    std::string_view name(e->d_name);
    if (name != "." && name != ".." && name != kAttributesFile) empty = false;
  }
  closedir(dir);
  if (!empty) return fail(ERROR_DIR_NOT_EMPTY, FALSE);
  unlinkat(folder.get(), kAttributesFile, 0);
  const DWORD bits = storedBits(r.parent.get(), r.entry.host);
  if (unlinkat(r.parent.get(), r.entry.host.c_str(), AT_REMOVEDIR) != 0) return fail(errorFromErrno(errno), FALSE);
  if (bits != 0 && flushFolderEntries(r.parent.get())) setStoredBits(r.parent.get(), r.entry.host, 0);
  return TRUE;
}

// ---- Searches ----

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (data == nullptr) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  ParsedPath parsed;
  if (DWORD error = parsePath(pattern, true, &parsed)) return fail(error, INVALID_HANDLE_VALUE);
  if (parsed.names.empty() || parsed.trailingSeparator) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  Resolved r;
  if (DWORD error = resolve(parsed, &r)) return fail(error, INVALID_HANDLE_VALUE);
  std::vector<WIN32_FIND_DATAW> entries;
  if (!hasWildcard(r.name)) {
    if (!r.exists()) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::u16string name;
    utf8ToUtf16(r.entry.host, &name);
    entries.resize(1);
    fillFindData(name, r.entry.st, attributesOf(r), &entries[0]);
  } else {
    entries = listFolder(r.parent.get(), [&](const std::u16string& name, DWORD) { return matchPattern(r.name, name); });
    if (entries.empty()) return fail(ERROR_NO_MORE_FILES, INVALID_HANDLE_VALUE);
  }
  return startSearch(std::move(entries), false, data);
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) { return continueSearch(search, false, data); }

BOOL FindClose(HANDLE search) {
  if (!lookupHandleAs<SearchObject>(search)) return fail(ERROR_INVALID_HANDLE, FALSE);
  return CloseHandle(search);
}

HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW data) {
  if (data == nullptr) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  Fd root = openRoot();
  if (!root.valid()) return fail(ERROR_NO_MORE_FILES, INVALID_HANDLE_VALUE);
  auto cards = listFolder(root.get(), [](const std::u16string&, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0;
  });
  if (cards.empty()) return fail(ERROR_NO_MORE_FILES, INVALID_HANDLE_VALUE);
  return startSearch(std::move(cards), true, data);
}

BOOL FindNextFlashCard(HANDLE search, LPWIN32_FIND_DATAW data) { return continueSearch(search, true, data); }

// ---- Volumes and temporary files ----

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
  Resolved r;
  if (DWORD error = parseAndResolve(directory != nullptr ? directory : u"\\", &r)) return fail(error, FALSE);
  if (!r.exists()) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  if (!r.isFolder()) return fail(ERROR_DIRECTORY, FALSE);
  uint64_t available, total, free;
  {
    std::lock_guard<std::mutex> guard(diskOverride().lock);
    if (diskOverride().freeAndTotal) {
      available = free = diskOverride().freeAndTotal->first;
      total = diskOverride().freeAndTotal->second;
    } else {
      Fd folder = r.isRoot ? Fd(dup(r.parent.get())) : openFolderAt(r.parent.get(), r.entry.host);
      struct statvfs vfs {};
      if (!folder.valid() || fstatvfs(folder.get(), &vfs) != 0) return fail(ERROR_PATH_NOT_FOUND, FALSE);
      available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
      free = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
      total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
  }
  if (freeBytesAvailableToCaller != nullptr) freeBytesAvailableToCaller->QuadPart = available;
  if (totalBytes != nullptr) totalBytes->QuadPart = total;
  if (totalFreeBytes != nullptr) totalFreeBytes->QuadPart = free;
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  static constexpr char16_t kTemp[] = u"\\Temp\\";
  constexpr DWORD kLength = sizeof(kTemp) / sizeof(kTemp[0]) - 1;
  if (!CreateDirectoryW(u"\\Temp", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  if (buffer == nullptr || bufferLength <= kLength) return kLength + 1;
  std::copy(kTemp, kTemp + kLength + 1, buffer);
  return kLength;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR result) {
  if (folder == nullptr || result == nullptr) return fail(ERROR_INVALID_PARAMETER, 0U);
  std::u16string base(folder);
  if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base += u'\\';
  if (prefix != nullptr) {
    for (int i = 0; i < 3 && prefix[i] != 0; ++i) base += prefix[i];
  }
  auto nameFor = [&](UINT number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
    std::u16string name = base;
    for (const char* d = digits; *d != 0; ++d) name += static_cast<char16_t>(*d);
    return name + u".tmp";
  };
  auto store = [&](const std::u16string& name) {
    if (name.size() >= MAX_PATH) return false;
    std::copy(name.begin(), name.end(), result);
    result[name.size()] = 0;
    return true;
  };
  if (unique != 0) {
    if (!store(nameFor(unique))) return fail(ERROR_FILENAME_EXCED_RANGE, 0U);
    return unique & 0xFFFF;
  }
  UINT number = (GetTickCount() & 0xFFFF) | 1;
  for (int attempt = 0; attempt < 0xFFFF; ++attempt, number = (number % 0xFFFF) + 1) {
    std::u16string name = nameFor(number);
    if (name.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE, 0U);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      store(name);
      return number;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return fail(ERROR_FILE_EXISTS, 0U);
}

// ---- The shell's change notification ----

BOOL SHChangeNotifyRegister(HWND hwnd, SHCHANGENOTIFYENTRY* entry) {
  if (!IsWindow(hwnd)) return fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  NotifyState& state = notifyState();
  std::lock_guard<std::mutex> guard(state.lock);
  DWORD mask = entry != nullptr ? entry->dwEventMask : 0xFFFFFFFFU;
  for (Registration& r : state.registrations) {
    if (r.hwnd == hwnd) {
      r.mask = mask;
      return TRUE;
    }
  }
  state.registrations.push_back({hwnd, mask});
  return TRUE;
}

BOOL SHChangeNotifyDeregister(HWND hwnd) {
  NotifyState& state = notifyState();
  std::lock_guard<std::mutex> guard(state.lock);
  auto removed = std::erase_if(state.registrations, [&](const Registration& r) { return r.hwnd == hwnd; });
  return removed > 0 ? TRUE : FALSE;
}

void SHChangeNotifyFree(FILECHANGENOTIFY* notify) {
  if (notify != nullptr) freeRecord(notify);
}
