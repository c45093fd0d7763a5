// The file port over the platform's file functions, and the storage quota of Java code.
#include "port/vorn_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "port/jpl_text.h"
#include "port/vorn_file_space.h"
#include "port/vorn_properties.h"

namespace {

// ---- Native paths ----

struct NativePath {
  char16_t units[kJplNativePathUnits];
  int length = 0;
};

bool toNative(const char16_t* chars, int count, NativePath* path) {
  path->length = jpl_file_toNativePath(chars, count, path->units);
  return path->length >= 1;
}

std::u16string_view view(const NativePath& path) { return {path.units, static_cast<size_t>(path.length)}; }

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// ---- Platform helpers ----

// The file's position and size, in 64 bits; false when the platform refuses.
bool positionOf(FileHandle file, int64_t* position) {
  LONG high = 0;
  DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *position = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
  return true;
}

bool sizeOf(FileHandle file, int64_t* size) {
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return true;
}

bool moveTo(FileHandle file, int64_t position) {
  LONG high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// The search record of one path (the converted path holds no wildcards, so it names one entry).
bool findOne(const NativePath& path, WIN32_FIND_DATAW* data) {
  HANDLE search = FindFirstFileW(path.units, data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

int64_t sizeOfEntry(const WIN32_FIND_DATAW& data) {
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The sizes of the volume that holds `path`: asked with the path cut after its last '\' (the
// folder that holds the entry; a path without one is used whole).
bool volumeSizes(const NativePath& path, int64_t* available, int64_t* total, int64_t* free = nullptr) {
  if (path.length >= kJplNativePathUnits - 2) return false;
  NativePath folder = path;
  for (int i = path.length - 1; i >= 0; --i) {
    if (folder.units[i] == u'\\') {
      folder.units[i + 1] = 0;
      folder.length = i + 1;
      break;
    }
  }
  ULARGE_INTEGER forCaller{}, size{}, all{};
  if (!GetDiskFreeSpaceExW(folder.units, &forCaller, &size, &all)) return false;
  // A volume beyond 2^63 bytes would read as negative; no such volume exists.
  *available = static_cast<int64_t>(forCaller.QuadPart & INT64_MAX);
  *total = static_cast<int64_t>(size.QuadPart & INT64_MAX);
  if (free != nullptr) *free = static_cast<int64_t>(all.QuadPart & INT64_MAX);
  return true;
}

// ---- The quota ----

struct Quota {
  bool loaded = false;     // "File.maxStorageSize" has been read
  int32_t maximum = -1;    // bytes; -1 without a quota
  int64_t consumption = 0; // bytes added (less bytes removed) by Java code this run; may go negative
};

Quota g_quota;

// The base folder ("File.basedir") as a native path; false when absent or unusable.
bool baseDirectory(NativePath* path) {
  std::u16string units;
  Vorn_withProperty(
      "File.basedir",
      [](const char* value, void* context) {
        if (value != nullptr) *static_cast<std::u16string*>(context) = jpl_utf8ToUtf16(value, kJplNativePathUnits);
        return 0;
      },
      &units);
  return toNative(units.data(), static_cast<int>(units.size()), path);
}

void loadQuota() {
  if (g_quota.loaded) return;
  g_quota.loaded = true;
  g_quota.consumption = 0;
  g_quota.maximum = static_cast<int32_t>(jpl_space_sizeSetting("File.maxStorageSize", -1));
  if (g_quota.maximum < 1) {
    g_quota.maximum = -1;
    return;
  }
  // The remaining quota never starts above the free space of the base folder's volume.
  NativePath base;
  int64_t available = 0, total = 0;
  if (baseDirectory(&base) && volumeSizes(base, &available, &total) && available < g_quota.maximum) {
    g_quota.consumption = g_quota.maximum - available;
  }
}

int64_t remainingQuota() {
  int64_t remaining = static_cast<int64_t>(g_quota.maximum) - g_quota.consumption;
  return remaining < 0 ? 0 : remaining;
}

// Whether an operation of this caller is counted against the quota.
bool counted(int fs) { return fs == kJplFsJava && jpl_file_quotaEnabled() == 1; }

// ---- Attributes ----

// Sets the bits of `mask` to `wanted`, writing only when they differ.
int changeAttributes(const char16_t* chars, int count, DWORD mask, DWORD wanted) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  DWORD attributes = GetFileAttributesW(path.units);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kJplFileFailed;
  if ((attributes & mask) == wanted) return kJplFileOk;
  return SetFileAttributesW(path.units, (attributes & ~mask) | wanted) ? kJplFileOk : kJplFileFailed;
}

// 0 when the entry's attributes have none of `mask`, -1 when they have (or cannot be read).
int testAttributes(const char16_t* chars, int count, DWORD mask) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  DWORD attributes = GetFileAttributesW(path.units);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & mask) != 0) return kJplFileFailed;
  return kJplFileOk;
}

// ---- Directory size ----

// Sums the sizes of the files in the folder `path` (length units in a buffer of
// kJplNativePathUnits), and of its subfolders when asked. The buffer is used past `length`.
int64_t folderSize(char16_t* path, int length, bool includeSubdirectories) {
  if (length + 3 >= kJplNativePathUnits) return -1;
  if (length == 0 || path[length - 1] != u'\\') path[length++] = u'\\';
  path[length] = u'*';
  path[length + 1] = 0;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
  int64_t total = 0;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      total += sizeOfEntry(data);
      continue;
    }
    std::u16string_view name(data.cFileName);
    if (!includeSubdirectories || name == u"." || name == u"..") continue;
    const int combined = length + static_cast<int>(name.size());
    if (combined >= kJplNativePathUnits) continue;
    std::memcpy(path + length, name.data(), name.size() * sizeof(char16_t));
    path[combined] = 0;
    int64_t size = folderSize(path, combined, true);
    if (size != -1) total += size;
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return total;
}

}  // namespace

int jpl_file_toNativePath(const char16_t* chars, int count, char16_t* buffer) {
  if (count < 1) return count;
  if (count >= kJplNativePathUnits - 1 || chars == nullptr) return -1;
  int nameStart = 0;
  for (int i = 0; i <= count; ++i) {
    if (i == count || isSeparator(chars[i])) {
      // Paths from Java are used as they come: no name may step up or stay in place.
      const int n = i - nameStart;
      if ((n == 1 || n == 2) && chars[nameStart] == u'.' && (n == 1 || chars[nameStart + 1] == u'.')) return -1;
      nameStart = i + 1;
      if (i == count) break;
      buffer[i] = u'\\';
      continue;
    }
    const char16_t c = chars[i];
    if (c == 0 || c == u'*' || c == u'?') return -1;
    buffer[i] = c;
  }
  buffer[count] = 0;
  return count;
}

int jpl_file_open(const char16_t* chars, int count, int mode, int fs, FileHandle* out) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  if ((mode & (kJplFileModeRead | kJplFileModeWrite)) == 0) return kJplFileFailed;
  const bool java = fs == kJplFsJava;
  const bool freeing = (mode & (kJplFileModeWrite | kJplFileModeFreeing)) == (kJplFileModeWrite | kJplFileModeFreeing);
  // A file that a Java caller's open makes costs its entry.
  const bool makes = java && (mode & kJplFileModeWrite) != 0 && GetFileAttributesW(path.units) == INVALID_FILE_ATTRIBUTES;
  if (makes && !jpl_space_mayMake(view(path), false, freeing)) return kJplFileFull;
  const DWORD access = ((mode & kJplFileModeRead) ? GENERIC_READ : 0) | ((mode & kJplFileModeWrite) ? GENERIC_WRITE : 0);
  HANDLE file = CreateFileW(path.units, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            (mode & kJplFileModeWrite) ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (makes) jpl_space_unmade(view(path));
    return kJplFileFailed;
  }
  if (makes) jpl_space_made(view(path), false);
  if (java) jpl_space_opened(file, view(path), freeing);
  *out = file;
  return kJplFileOk;
}

int jpl_file_read(FileHandle file, uint8_t* buffer, int count) {
  if (count < 0) return kJplFileFailed;
  DWORD done = 0;
  if (!ReadFile(file, buffer, static_cast<DWORD>(count), &done, nullptr)) return kJplFileFailed;
  return done == 0 ? kJplFileEnd : static_cast<int>(done);
}

int jpl_file_write(FileHandle file, const uint8_t* buffer, int count, int fs) {
  if (count < 0) return kJplFileFailed;
  const bool quota = counted(fs);
  const bool java = fs == kJplFsJava;
  int64_t position = 0, size = 0;
  if (quota || java) {
    if (!positionOf(file, &position) || !sizeOf(file, &size)) return kJplFileFailed;
    if (quota && position + count - size > remainingQuota()) return kJplFileFailed;
    if (java && !jpl_space_mayResize(file, size, std::max(size, position + count))) return kJplFileFull;
  }
  DWORD done = 0;
  const BOOL ok = WriteFile(file, buffer, static_cast<DWORD>(count), &done, nullptr);
  // Bytes that reached the file count, also those of a write that failed part way.
  const int64_t growth = position + static_cast<int64_t>(done) - size;
  if (growth > 0) {
    if (quota) g_quota.consumption += growth;
    if (java) jpl_space_resized(file, size, size + growth);
  }
  if (ok) return static_cast<int>(done);
  return GetLastError() == ERROR_DISK_FULL ? kJplFileFull : kJplFileFailed;
}

int jpl_file_close(FileHandle file) {
  jpl_space_closed(file);
  return CloseHandle(file) ? kJplFileOk : kJplFileFailed;
}

int jpl_file_truncate(FileHandle file, int32_t length, int fs) {
  int64_t size = 0, position = 0;
  if (length < 0 || !sizeOf(file, &size)) return kJplFileFailed;
  if (length >= size) return kJplFileOk;  // nothing to cut
  if (!positionOf(file, &position)) return kJplFileFailed;
  if (!moveTo(file, length) || !SetEndOfFile(file)) {
    moveTo(file, position);
    return kJplFileFailed;
  }
  if (position < length) moveTo(file, position);
  if (counted(fs)) g_quota.consumption -= size - length;
  if (fs == kJplFsJava) jpl_space_resized(file, size, length);
  return kJplFileOk;
}

int jpl_file_seek(FileHandle file, int32_t position, int fs) {
  int64_t size = 0;
  if (!sizeOf(file, &size)) return kJplFileFailed;
  const int64_t growth = position - size;
  const bool quota = counted(fs);
  const bool java = fs == kJplFsJava;
  if (quota && growth > remainingQuota()) return kJplFileFailed;
  if (java && growth > 0 && !jpl_space_mayResize(file, size, position)) return kJplFileFailed;
  if (position < 0 || !moveTo(file, position)) return kJplFileFailed;
  if (growth >= 1) {
    if (!SetEndOfFile(file)) return kJplFileFailed;
    if (quota) g_quota.consumption += growth;
    if (java) jpl_space_resized(file, size, position);
  }
  return kJplFileOk;
}

int jpl_file_flush(FileHandle file) {
  if (FlushFileBuffers(file)) return kJplFileOk;
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_SUPPORTED) return kJplFileOk;
  return error == ERROR_DISK_FULL ? kJplFileFull : kJplFileFailed;
}

int jpl_file_cut(FileHandle file, int32_t length, int fs) {
  int64_t size = 0, position = 0;
  if (length < 0 || !sizeOf(file, &size) || !positionOf(file, &position)) return kJplFileFailed;
  if (length >= size) return kJplFileOk;
  // The part cut off, to write back should the cut not reach the disk (at most the file's size,
  // which an int32 length below it bounds to 2 GB).
  const int64_t cutOff = size - length;
  std::unique_ptr<uint8_t[]> kept(cutOff <= INT32_MAX ? new (std::nothrow) uint8_t[static_cast<size_t>(cutOff)] : nullptr);
  int64_t read = 0;
  if (kept != nullptr && moveTo(file, length)) {
    while (read < cutOff) {
      const int n = jpl_file_read(file, kept.get() + read, static_cast<int>(cutOff - read));
      if (n <= 0) break;
      read += n;
    }
  }
  if (read != cutOff) kept.reset();
  moveTo(file, position);
  if (jpl_file_truncate(file, length, fs) != kJplFileOk) return kJplFileFailed;
  if (jpl_file_flush(file) == kJplFileOk) return kJplFileOk;
  if (kept == nullptr) return kJplFileKept;
  const bool back = jpl_file_seek(file, length, fs) == kJplFileOk &&
                    jpl_file_write(file, kept.get(), static_cast<int>(cutOff), fs) == static_cast<int>(cutOff);
  moveTo(file, position);
  if (!back) return kJplFileKept;
  jpl_file_flush(file);
  return kJplFileTakenBack;
}

int jpl_file_flushFolder(const char16_t* chars, int count) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  HANDLE folder = CreateFileW(path.units, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return kJplFileFailed;
  const bool flushed = FlushFileBuffers(folder) || GetLastError() == ERROR_NOT_SUPPORTED;
  CloseHandle(folder);
  if (!flushed) return kJplFileFailed;
  jpl_space_folderFlushed(view(path));
  return kJplFileOk;
}

int jpl_file_mapRead(const char16_t* chars, int count, int64_t limit, JplFileView* out) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  HANDLE file = CreateFileW(path.units, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kJplFileFailed;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  const uint64_t size = static_cast<uint64_t>(high) << 32 | low;
  HANDLE mapping = nullptr;
  if (!(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && size > 0 && size <= static_cast<uint64_t>(limit))
    mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return kJplFileFailed;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (view == nullptr) return kJplFileFailed;
  out->bytes = static_cast<const uint8_t*>(view);
  out->size = static_cast<size_t>(size);
  return kJplFileOk;
}

void jpl_file_unmap(JplFileView* view) {
  if (view->bytes != nullptr) UnmapViewOfFile(view->bytes);
  *view = JplFileView{};
}

int jpl_file_size(const char16_t* chars, int count, int) {
  NativePath path;
  WIN32_FIND_DATAW data;
  if (!toNative(chars, count, &path) || !findOne(path, &data)) return kJplFileFailed;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kJplFileFailed;
  const int64_t size = sizeOfEntry(data);
  return size > INT32_MAX ? kJplFileFailed : static_cast<int>(size);
}

int jpl_file_exists(const char16_t* chars, int count, int) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  const bool driveRoot = path.length == 3 && path.units[1] == u':';
  if (path.length >= 3 && !driveRoot && path.units[path.length - 1] == u'\\') path.units[--path.length] = 0;
  DWORD attributes = GetFileAttributesW(path.units);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kJplFileFailed;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kJplFileIsFolder : kJplFileIsFile;
}

int jpl_file_delete(const char16_t* chars, int count, int fs) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  DWORD attributes = GetFileAttributesW(path.units);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kJplFileFailed;
  const bool java = fs == kJplFsJava;
  if (java) jpl_space_beforeRemove(view(path));  // counted before the entry goes
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!RemoveDirectoryW(path.units)) return kJplFileFailed;
    if (java) jpl_space_removed(view(path), true, 0);
    return kJplFileOk;
  }
  const bool quota = counted(fs);
  WIN32_FIND_DATAW data;
  const bool sized = (quota || java) && findOne(path, &data);
  if (!DeleteFileW(path.units)) return kJplFileFailed;
  if (sized && quota) g_quota.consumption -= sizeOfEntry(data);
  if (sized && java) jpl_space_removed(view(path), false, sizeOfEntry(data));
  return kJplFileOk;
}

int jpl_file_rename(const char16_t* fromChars, int fromCount, const char16_t* toChars, int toCount, int fs) {
  NativePath from, to;
  if (!toNative(fromChars, fromCount, &from) || !toNative(toChars, toCount, &to)) return kJplFileFailed;
  if (GetFileAttributesW(to.units) != INVALID_FILE_ATTRIBUTES) return kJplFileFailed;
  // An entry that moves between what different limits count takes its cost along.
  const bool java = fs == kJplFsJava;
  if (java && !jpl_space_mayRename(view(from), view(to))) return kJplFileFailed;
  if (!MoveFileW(from.units, to.units)) {
    if (java) jpl_space_unrenamed(view(from), view(to));
    return kJplFileFailed;
  }
  if (java) jpl_space_renamed(view(from), view(to));
  return kJplFileOk;
}

int jpl_file_mkdir(const char16_t* chars, int count, int fs) {
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  // A folder that a Java caller makes costs its entry and listing.
  const bool java = fs == kJplFsJava && GetFileAttributesW(path.units) == INVALID_FILE_ATTRIBUTES;
  if (java && !jpl_space_mayMake(view(path), true, false)) return kJplFileFailed;
  if (!CreateDirectoryW(path.units, nullptr)) {
    if (java) jpl_space_unmade(view(path));
    return kJplFileFailed;
  }
  if (java) jpl_space_made(view(path), true);
  return kJplFileOk;
}

int jpl_file_listNext(const char16_t* directory, int count, char16_t* out, int outCapacityBytes, int,
                      FileHandle* listing) {
  NativePath path;
  if (!toNative(directory, count, &path) || path.length + 2 >= kJplNativePathUnits) return kJplFileFailed;
  auto ended = [&] {
    if (GetLastError() != ERROR_NO_MORE_FILES) return kJplFileFailed;
    if (outCapacityBytes >= 2) out[0] = 0;
    return 0;
  };
  WIN32_FIND_DATAW data;
  if (*listing == INVALID_HANDLE_VALUE) {
    path.units[path.length] = u'*';
    path.units[path.length + 1] = 0;
    HANDLE search = FindFirstFileW(path.units, &data);
    if (search == INVALID_HANDLE_VALUE) return ended();
    *listing = search;
  } else if (!FindNextFileW(*listing, &data)) {
    return ended();
  }
  // The entry's path keeps the caller's spelling of the folder: its prefix up to the last
  // separator.
  int prefix = 0;
  for (int i = 0; i < count; ++i) {
    if (isSeparator(directory[i])) prefix = i + 1;
  }
  for (;;) {
    std::u16string_view name(data.cFileName);
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const int64_t length = prefix + static_cast<int64_t>(name.size()) + (folder ? 1 : 0);
    if (name != u"." && name != u".." && length * 2 <= outCapacityBytes) {
      std::memcpy(out, directory, static_cast<size_t>(prefix) * sizeof(char16_t));
      std::memcpy(out + prefix, name.data(), name.size() * sizeof(char16_t));
      if (folder) out[length - 1] = u'/';
      return static_cast<int>(length);
    }
    if (!FindNextFileW(*listing, &data)) return ended();
  }
}

int jpl_file_listClose(int, FileHandle listing) {
  if (listing != INVALID_HANDLE_VALUE) FindClose(listing);
  return kJplFileOk;
}

int64_t jpl_file_directorySize(const char16_t* chars, int count, bool includeSubdirectories) {
  NativePath path;
  if (!toNative(chars, count, &path)) return -1;
  return folderSize(path.units, path.length, includeSubdirectories);
}

int64_t jpl_file_totalSize(const char16_t* chars, int count, int fs) {
  NativePath path;
  int64_t available = 0, total = 0;
  if (!toNative(chars, count, &path) || !volumeSizes(path, &available, &total)) return -1;
  if (counted(fs) && total > g_quota.maximum) total = g_quota.maximum;
  if (fs == kJplFsJava) total = jpl_space_total(view(path), total);
  return total;
}

int64_t jpl_file_availableSize(const char16_t* chars, int count, int fs) {
  NativePath path;
  if (!toNative(chars, count, &path)) return -1;
  int64_t available = 0, total = 0;
  if (counted(fs)) {
    available = remainingQuota();
  } else if (!volumeSizes(path, &available, &total)) {
    return -1;
  }
  if (fs == kJplFsJava) available = jpl_space_available(view(path), available);
  return available;
}

int64_t jpl_file_usedSize(const char16_t* chars, int count, int fs) {
  NativePath path;
  int64_t available = 0, total = 0, free = 0;
  if (!toNative(chars, count, &path) || !volumeSizes(path, &available, &total, &free)) return -1;
  const int64_t used = std::max<int64_t>(0, total - free);
  return fs == kJplFsJava ? jpl_space_used(view(path), used) : used;
}

int jpl_file_fsInfo(const char16_t*, int, int, int32_t* a, int32_t* b) {
  *a = 1;
  *b = -1;
  return kJplFileOk;
}

int64_t jpl_file_lastModified(const char16_t* chars, int count, int) {
  // Milliseconds from 1601-01-01 to 1970-01-01.
  constexpr int64_t kMs1601To1970 = 0xA9730B66800LL;
  NativePath path;
  WIN32_FIND_DATAW data;
  if (!toNative(chars, count, &path) || !findOne(path, &data)) return -1;
  const int64_t ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
  if (ticks == 0) return -1;
  return ticks / 10000 - kMs1601To1970;
}

int jpl_file_setHidden(const char16_t* chars, int count, bool hidden) {
  return changeAttributes(chars, count, FILE_ATTRIBUTE_HIDDEN, hidden ? FILE_ATTRIBUTE_HIDDEN : 0);
}

int jpl_file_setWritable(const char16_t* chars, int count, bool writable) {
  return changeAttributes(chars, count, FILE_ATTRIBUTE_READONLY, writable ? 0 : FILE_ATTRIBUTE_READONLY);
}

int jpl_file_setReadable() { return kJplFileOk; }

int jpl_file_isHidden(const char16_t* chars, int count) {
  // Hidden is the answer 0: the reader fails (-1) for an entry without the bit.
  NativePath path;
  if (!toNative(chars, count, &path)) return kJplFileFailed;
  DWORD attributes = GetFileAttributesW(path.units);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) ? kJplFileOk : kJplFileFailed;
}

int jpl_file_canWrite(const char16_t* chars, int count) { return testAttributes(chars, count, FILE_ATTRIBUTE_READONLY); }

int jpl_file_canRead() { return kJplFileOk; }

int jpl_file_isValidName(const char16_t* chars, int count, int kind) {
  if (count < 1 || count >= kJplNativePathUnits || chars == nullptr) return kJplFileFailed;
  for (int i = 0; i < count; ++i) {
    const char16_t c = chars[i];
    if (c == 0 || c == u'\\' || (c == u':' && i != 1) || (c == u'*' && kind != kJplFileNameFilter)) {
      return kJplFileFailed;
    }
  }
  return kJplFileOk;
}

int jpl_file_isRootName(const char16_t* chars, int count) {
  struct Name {
    const char16_t* chars;
    int count;
  } name{chars, count};
  constexpr int kRootName = 0;
  constexpr int kOtherName = 3;
  return Vorn_withProperty(
      "File.basedir",
      [](const char* value, void* context) {
        const auto* n = static_cast<const Name*>(context);
        if (value == nullptr) return kRootName;
        if (static_cast<int64_t>(std::strlen(value)) != n->count) return kOtherName;
        for (int i = 0; i < n->count; ++i) {
          const char16_t unit = n->chars[i];
          const unsigned char byte = static_cast<unsigned char>(value[i]);
          auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
          if (unit > 127 || upper(unit) != upper(byte)) return kOtherName;
        }
        return kRootName;
      },
      &name);
}

// ---- Changes that last ----

namespace {

FileHandle handleOf(intptr_t handle) { return reinterpret_cast<FileHandle>(handle); }

int32_t nativeOpen(const char16_t* path, int32_t count, int32_t mode, intptr_t* handle) {
  FileHandle file;
  if (jpl_file_open(path, count, mode, kJplFsNative, &file) != kJplFileOk) return kJplFileFailed;
  *handle = reinterpret_cast<intptr_t>(file);
  return kJplFileOk;
}
int32_t nativeRead(intptr_t handle, uint8_t* buffer, int32_t count) { return jpl_file_read(handleOf(handle), buffer, count); }
int32_t nativeWrite(intptr_t handle, const uint8_t* buffer, int32_t count) {
  return jpl_file_write(handleOf(handle), buffer, count, kJplFsNative);
}
int32_t nativeTruncate(intptr_t handle, int32_t length) { return jpl_file_truncate(handleOf(handle), length, kJplFsNative); }
int32_t nativeClose(intptr_t handle) { return jpl_file_close(handleOf(handle)); }
int32_t nativeExists(const char16_t* path, int32_t count) { return jpl_file_exists(path, count, kJplFsNative); }
int32_t nativeRemove(const char16_t* path, int32_t count) { return jpl_file_delete(path, count, kJplFsNative); }
int32_t nativeRename(const char16_t* from, int32_t fromCount, const char16_t* to, int32_t toCount) {
  return jpl_file_rename(from, fromCount, to, toCount, kJplFsNative);
}
int32_t nativeMakeFolder(const char16_t* path, int32_t count) { return jpl_file_mkdir(path, count, kJplFsNative); }
int32_t nativeFlush(intptr_t handle) { return jpl_file_flush(handleOf(handle)); }

constexpr JplFileCalls kNativeCalls = {nativeOpen,   nativeRead,   nativeWrite,      nativeTruncate,
                                       nativeClose,  nativeExists, nativeRemove,     nativeRename,
                                       nativeMakeFolder, nativeFlush, jpl_file_flushFolder};

int32_t units(std::u16string_view path) { return static_cast<int32_t>(path.size()); }

// The folder that holds `path` (without its closing separator; "\" or "/" for the root).
std::u16string_view folderOf(std::u16string_view path) {
  const size_t at = path.find_last_of(u"/\\");
  if (at == std::u16string_view::npos) return {};
  return path.substr(0, at == 0 ? 1 : at);
}

bool flushFolderOf(const JplFileCalls& calls, std::u16string_view path) {
  const std::u16string_view folder = folderOf(path);
  return folder.empty() || calls.flushFolder(folder.data(), units(folder)) == kJplFileOk;
}

// Writes the new file whole and flushes it; kJplFileFull when the disk had no room.
int writeWhole(const JplFileCalls& calls, std::u16string_view path, const void* bytes, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return kJplFileFailed;
  intptr_t file = -1;
  if (calls.open(path.data(), units(path), kJplFileModeWrite, &file) != kJplFileOk) return kJplFileFailed;
  int result = calls.truncate(file, 0) == kJplFileOk ? kJplFileOk : kJplFileFailed;
  if (result == kJplFileOk) {
    const int32_t n = calls.write(file, static_cast<const uint8_t*>(bytes), static_cast<int32_t>(size));
    if (n != static_cast<int32_t>(size)) result = n == kJplFileFull ? kJplFileFull : kJplFileFailed;
  }
  if (result == kJplFileOk) {
    const int32_t flushed = calls.flush(file);
    if (flushed != kJplFileOk) result = flushed == kJplFileFull ? kJplFileFull : kJplFileFailed;
  }
  if (calls.close(file) != kJplFileOk && result == kJplFileOk) result = kJplFileFailed;
  return result;
}

}  // namespace

const JplFileCalls& jpl_file_nativeCalls() { return kNativeCalls; }

// A file written again whole (a list, a table) replaces the old one in these steps, and a stop
// at any of them (a kill, a full disk, a power cut: a file's bytes are on the disk once flushed,
// its name once its folder is flushed, and a folder may keep some of its unflushed changes and not
// others) leaves the old file or the new one, each whole:
//   0. a new file that an earlier stop left committed is settled first (step 3), so that it is
//      never written over;
//   1. the new bytes are written to `temporary` and flushed: a cut leaves the old file, and
//      perhaps a whole or torn temporary file, which no reader takes and the next replace deletes;
//   2. `temporary` is renamed `committed` and the folder flushed: the commit. A cut before the
//      flush returns leaves either name, and `committed` is whole (its bytes were on the disk
//      before it had the name). When the flush fails the rename is taken back and the replace
//      fails with the old file in place; when that fails too, the answer says so (kJplFileKept);
//   3. settling: the old file is deleted, `committed` renamed in its place and the folder flushed;
//      a cut anywhere here leaves the new file under one name or the other, and a reader settles
//      it again (jpl_file_settle) before it reads. The replace has returned success at step 2:
//      what fails here is done again by the next reader or replace.
namespace {

// Step 3 above: `committed` (which exists) takes the place of `path`; `named` when its name is
// known to be on the disk already.
int settleCommitted(const JplFileCalls& calls, std::u16string_view path, std::u16string_view committed, bool named) {
  // A kill right after the commit may have left its name in the page cache only: on the disk
  // before the old file goes.
  if (!named && !flushFolderOf(calls, committed)) return kJplFileFailed;
  if (calls.exists(path.data(), units(path)) != -1 && calls.remove(path.data(), units(path)) != kJplFileOk) {
    return kJplFileFailed;
  }
  if (calls.rename(committed.data(), units(committed), path.data(), units(path)) != kJplFileOk) return kJplFileFailed;
  // Either name holds the new file now, whichever a cut keeps.
  flushFolderOf(calls, path);
  return kJplFileOk;
}

}  // namespace

int jpl_file_settle(const JplFileCalls& calls, std::u16string_view path, std::u16string_view committed) {
  if (calls.exists(committed.data(), units(committed)) != kJplFileIsFile) return kJplFileOk;
  return settleCommitted(calls, path, committed, false);
}

int jpl_file_replace(const JplFileCalls& calls, std::u16string_view path, std::u16string_view committed,
                     std::u16string_view temporary, const void* bytes, size_t size) {
  if (jpl_file_settle(calls, path, committed) != kJplFileOk) return kJplFileFailed;
  if (calls.exists(temporary.data(), units(temporary)) != -1) calls.remove(temporary.data(), units(temporary));
  const int written = writeWhole(calls, temporary, bytes, size);
  if (written != kJplFileOk) {
    calls.remove(temporary.data(), units(temporary));
    return written;
  }
  if (calls.rename(temporary.data(), units(temporary), committed.data(), units(committed)) != kJplFileOk) {
    calls.remove(temporary.data(), units(temporary));
    return kJplFileFailed;
  }
  if (!flushFolderOf(calls, committed)) {
    // Not known to be committed: the new file goes back to its temporary name, and away.
    if (calls.rename(committed.data(), units(committed), temporary.data(), units(temporary)) != kJplFileOk) {
      return kJplFileKept;
    }
    calls.remove(temporary.data(), units(temporary));
    return kJplFileFailed;
  }
  // Committed: what fails from here on is finished by the next reader or replace.
  settleCommitted(calls, path, committed, true);
  return kJplFileOk;
}

int jpl_file_quotaEnabled() {
  loadQuota();
  return g_quota.maximum > 0 ? 1 : 0;
}

int jpl_file_init() { return 0; }
int jpl_file_shutdown() { return 0; }

void jpl_file_resetQuotaForTesting() {
  g_quota = Quota{};
  jpl_space_reset();
}

int64_t jpl_file_remainingQuotaForTesting() { return jpl_file_quotaEnabled() == 1 ? remainingQuota() : -1; }
