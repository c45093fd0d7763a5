// Spool files in the temporary folder, and locator paths.
#include "media/media_temp_file.h"

#include <cstring>

#include "port/vorn_file_space.h"

namespace vorn::media {
namespace {

struct Extension {
  int32_t type;
  const WCHAR* extension;
};
// Several content types share an extension (20 and 21 both map to .3gp); extensionOf returns the
// first row with a matching type, and isSpoolName accepts any extension in the table.
constexpr Extension kExtensions[] = {
    {1, u".jts"},  {2, u".mid"},  {3, u".wav"},   {4, u".amr"},  {5, u".mp3"},  {7, u".mmf"},
    {8, u".aac"},  {10, u".mpeg"}, {13, u".awb"},  {20, u".3gp"}, {21, u".3gp"}, {22, u".mp4"},
    {33, u".mp4"}, {131, u".wav"}, {132, u".amr"}, {138, u".mpeg"},
};
static_assert(sizeof kExtensions / sizeof kExtensions[0] == 16, "one row per content type with an extension");

size_t unitsOf(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// The same text, case ignored (ASCII).
bool sameText(const WCHAR* a, const WCHAR* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (upper(*a) != upper(*b)) return false;
  }
  // The loop stops when either text ends, so the two are equal only if both ended together: ".mp"
  // against ".mp3" is false.
  return *a == *b;
}

bool isHexDigit(WCHAR c) { return (c >= u'0' && c <= u'9') || (upper(c) >= u'A' && upper(c) <= u'F'); }

// A name that a spool file or its reserved unique file has.
bool isSpoolName(const WCHAR* name) {
  if (upper(name[0]) != u'D' || upper(name[1]) != u'A' || upper(name[2]) != u'C') return false;
  size_t digits = 0;
  while (digits < 5 && isHexDigit(name[3 + digits])) ++digits;
  if (digits == 0 || digits > 4) return false;
  const WCHAR* extension = name + 3 + digits;
  if (sameText(extension, u".tmp")) return true;
  for (const Extension& e : kExtensions) {
    if (sameText(extension, e.extension)) return true;
  }
  return false;
}

}  // namespace

const WCHAR* extensionOf(int32_t contentType) {
  for (const Extension& e : kExtensions) {
    if (e.type == contentType) return e.extension;
  }
  return u"";
}

int removeSpoolFiles() {
  WCHAR folder[MAX_PATH];
  const DWORD folderLength = GetTempPathW(MAX_PATH, folder);
  // The 5 units kept free hold "DAC*" and its NUL; a return of MAX_PATH or more also means the
  // folder did not fit in the buffer.
  if (folderLength == 0 || folderLength + 5 >= MAX_PATH) return 0;
  WCHAR pattern[MAX_PATH];
  std::memcpy(pattern, folder, folderLength * sizeof(WCHAR));
  std::memcpy(pattern + folderLength, u"DAC*", 5 * sizeof(WCHAR));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const size_t nameLength = unitsOf(found.cFileName);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !isSpoolName(found.cFileName) ||
        folderLength + nameLength >= MAX_PATH) {
      continue;
    }
    WCHAR path[MAX_PATH];
    std::memcpy(path, folder, folderLength * sizeof(WCHAR));
    std::memcpy(path + folderLength, found.cFileName, (nameLength + 1) * sizeof(WCHAR));
    if (DeleteFileW(path)) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

int32_t MediaTempFile::write(const uint8_t* bytes, int32_t length) {
  if (length < 0 || (bytes == nullptr && length > 0)) return -1;
  if (contentType_ == kLocatorType) {
    // The path is taken whole or not at all: a path cut to fit would name another file.
    if (hasPath() || length == 0 || length > MAX_PATH) return -1;
    // At most MAX_PATH - 1 units are converted, leaving room for the NUL; output that would not
    // fit, or ill-formed UTF-8 under MB_ERR_INVALID_CHARS, makes the call return 0.
    WCHAR path[MAX_PATH];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), length,
                                          path, MAX_PATH - 1);
    if (units <= 0) return -1;
    for (int i = 0; i < units; ++i) {
      if (path[i] == 0) return -1;
    }
    path[units] = 0;
    std::memcpy(path_, path, sizeof path_);
    complete_ = true;
    return units;
  }
  if (!hasPath()) {
    // A new name: the temporary folder's unique file with the content's extension in place of its
    // own. The unique file stays while the spool lives: deleted at once, its number could be chosen
    // again and a second spool would take the same name and overwrite the first.
    WCHAR folder[MAX_PATH];
    WCHAR unique[MAX_PATH];
    const DWORD folderLength = GetTempPathW(MAX_PATH, folder);
    // Unique number 0 makes GetTempFileNameW pick a number and create the file, and that file is
    // what keeps the number taken.
    if (folderLength == 0 || folderLength >= MAX_PATH || GetTempFileNameW(folder, u"DAC", 0, unique) == 0) return -1;
    // reserved_ is set before the later failures, so each remove() on those paths also deletes the
    // unique file.
    std::memcpy(reserved_, unique, sizeof reserved_);
    size_t stem = unitsOf(unique);
    // Finds the last dot of the file name, stopping at a separator so that a dot in a folder name
    // is not taken: C:\Temp\DAC1A2.tmp with type 5 becomes C:\Temp\DAC1A2.mp3. For a type without
    // an extension, the path ends at the stem.
    for (size_t i = stem; i > 0; --i) {
      if (unique[i - 1] == u'.') {
        stem = i - 1;
        break;
      }
      if (unique[i - 1] == u'\\' || unique[i - 1] == u'/') break;
    }
    const WCHAR* extension = extensionOf(contentType_);
    const size_t extensionLength = unitsOf(extension);
    if (stem + extensionLength >= MAX_PATH) {
      remove();
      return -1;
    }
    std::memcpy(path_, unique, stem * sizeof(WCHAR));
    std::memcpy(path_ + stem, extension, (extensionLength + 1) * sizeof(WCHAR));
  }
  if (handle_ == INVALID_HANDLE_VALUE) {
    // bytes_ is -1 when no file is counted; jpl_space_maySpool(-1, 0) is asked before a file is
    // made, and a refusal gives the spool up.
    if (bytes_ < 0 && !jpl_space_maySpool(-1, 0)) {
      remove();
      return -1;
    }
    handle_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      // The path is cleared before remove() so that a file of that name which could not be opened
      // is not deleted; the reserved unique file still is.
      path_[0] = 0;
      remove();
      return -1;
    }
    // CREATE_ALWAYS empties what a file of that name held.
    jpl_space_spooled(bytes_, 0);
    // After finish() a later write reopens the path; the reopened file is empty, so the count
    // moves from what was recorded to 0.
    bytes_ = 0;
  }
  if (length == 0) return 0;
  if (!jpl_space_maySpool(bytes_, bytes_ + length)) return -1;
  DWORD written = 0;
  const BOOL ok = WriteFile(handle_, bytes, static_cast<DWORD>(length), &written, nullptr);
  // What was written is counted even when the write fell short, so the device memory's count
  // matches the file.
  jpl_space_spooled(bytes_, bytes_ + written);
  bytes_ += written;
  if (!ok || written != static_cast<DWORD>(length)) return -1;
  return length;
}

void MediaTempFile::finish() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  complete_ = true;
}

HANDLE MediaTempFile::openForReading() const {
  if (!hasPath()) return INVALID_HANDLE_VALUE;
  return CreateFileW(path_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int32_t MediaTempFile::size() {
  const bool own = handle_ == INVALID_HANDLE_VALUE;
  HANDLE file = own ? openForReading() : handle_;
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if (own) CloseHandle(file);
  // INVALID_FILE_SIZE is also a possible low word, so GetLastError tells a failure apart; a
  // nonzero high word, a size over INT32_MAX or an empty file gives -1.
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low == 0 || low > INT32_MAX) return -1;
  return static_cast<int32_t>(low);
}

int32_t MediaTempFile::read(uint8_t* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return -1;
  const bool own = handle_ == INVALID_HANDLE_VALUE;
  HANDLE file = own ? openForReading() : handle_;
  if (file == INVALID_HANDLE_VALUE) return -1;
  int64_t total = 0;
  // SetFilePointer returns the new low position, which is 0 on success; on failure the loop is
  // skipped and the result is -1.
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0) {
    while (total < count) {
      DWORD done = 0;
      if (!ReadFile(file, buffer + total, static_cast<DWORD>(count - total), &done, nullptr) || done == 0) break;
      total += done;
    }
  }
  if (own) CloseHandle(file);
  return total > 0 ? static_cast<int32_t>(total) : -1;
}

void MediaTempFile::remove() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (hasPath() && contentType_ != kLocatorType) DeleteFileW(path_);
  if (reserved_[0] != 0) DeleteFileW(reserved_);
  jpl_space_spooled(bytes_, -1);
  bytes_ = -1;
  path_[0] = 0;
  reserved_[0] = 0;
  complete_ = false;
}

}  // namespace vorn::media
