// The reader and writer of "pushlist.txt", and the host-file stand-in of its file calls.
#include "net/push_list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "wince_device.h"

namespace {

// A device path as a host path under the device root; empty when it names "." or ".." or holds a
// NUL (so that no device path reaches outside the root).
std::string hostPath(const char16_t* path, int32_t count) {
  if (path == nullptr || count < 1) return {};
  std::string host = wince::deviceRoot();
  std::string component;
  auto flush = [&]() -> bool {
    if (component == "." || component == "..") return false;
    if (!component.empty()) host += "/" + component;
    component.clear();
    return true;
  };
  for (int32_t i = 0; i < count; ++i) {
    const char16_t c = path[i];
    if (c == 0) return {};
    if (c == u'\\' || c == u'/') {
      if (!flush()) return {};
      continue;
    }
    // UTF-8 of the unit (surrogates are kept as they are: names are the device's).
    if (c < 0x80) {
      component.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      component.push_back(static_cast<char>(0xC0 | (c >> 6)));
      component.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      component.push_back(static_cast<char>(0xE0 | (c >> 12)));
      component.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      component.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return flush() ? host : std::string{};
}

int32_t hostOpen(const char16_t* path, int32_t count, int32_t mode, intptr_t* handle) {
  const std::string host = hostPath(path, count);
  if (host.empty() || (mode != 1 && mode != 2)) return -1;
  const int fd = mode == 1 ? ::open(host.c_str(), O_RDONLY | O_CLOEXEC)
                           : ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  *handle = fd;
  return 0;
}

int32_t hostRead(intptr_t handle, uint8_t* buffer, int32_t count) {
  if (count <= 0) return -3;
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle), buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  return n == 0 ? -3 : static_cast<int32_t>(n);
}

int32_t hostWrite(intptr_t handle, const uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(static_cast<int>(handle), buffer + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t hostTruncate(intptr_t handle, int32_t length) {
  return ::ftruncate(static_cast<int>(handle), length) == 0 ? 0 : -1;
}

int32_t hostClose(intptr_t handle) { return ::close(static_cast<int>(handle)) == 0 ? 0 : -1; }

int32_t hostExists(const char16_t* path, int32_t count) {
  const std::string host = hostPath(path, count);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 2 : 1;
}

int32_t hostRemove(const char16_t* path, int32_t count) {
  const std::string host = hostPath(path, count);
  return !host.empty() && ::unlink(host.c_str()) == 0 ? 0 : -1;
}

int32_t hostRename(const char16_t* from, int32_t fromCount, const char16_t* to, int32_t toCount) {
  const std::string source = hostPath(from, fromCount);
  const std::string target = hostPath(to, toCount);
  if (source.empty() || target.empty()) return -1;
  // A link fails when the target exists, as the platform's move does.
  if (::link(source.c_str(), target.c_str()) != 0) return -1;
  ::unlink(source.c_str());
  return 0;
}

constexpr PushFileSystem kHostFiles = {hostOpen, hostRead,   hostWrite, hostTruncate,
                                       hostClose, hostExists, hostRemove, hostRename};

const PushFileSystem* g_files = &kHostFiles;

}  // namespace

void push_setFileSystem(const PushFileSystem* files) { g_files = files != nullptr ? files : &kHostFiles; }
const PushFileSystem& push_fileSystem() { return *g_files; }
const PushFileSystem& push_hostFileSystem() { return kHostFiles; }

int32_t jpl_pushlist_open(PushListFile* list, const char16_t* path, int32_t count, int32_t mode) {
  *list = PushListFile{};
  const PushFileSystem& files = push_fileSystem();
  if (mode == kPushListRead) {
    // Only a file that exists is opened for reading.
    if (files.exists(path, count) != 1) return -1;
    return files.open(path, count, 1, &list->file) == 0 ? 0 : -1;
  }
  if (files.open(path, count, 2, &list->file) != 0) return -1;
  if (files.truncate(list->file, 0) != 0) {
    files.close(list->file);
    list->file = -1;
    return -1;
  }
  return 0;
}

int32_t jpl_pushlist_readLine(PushListFile* list, char* line) {
  const PushFileSystem& files = push_fileSystem();
  for (;;) {
    uint8_t* begin = list->buffer + list->position;
    uint8_t* end = list->buffer + list->fill;
    if (auto* feed = static_cast<uint8_t*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)))) {
      const auto length = static_cast<int32_t>(feed - begin);
      list->position += length + 1;
      if (list->skipping) {
        // The end of a line too long to read: reading goes on after it.
        list->skipping = false;
        continue;
      }
      std::memcpy(line, begin, static_cast<size_t>(length));
      line[length] = 0;
      return length;
    }
    // No line feed in what is buffered: keep it and read more, or, when the buffer is full, the line
    // is longer than kPushListLineMax and is passed over.
    const int32_t kept = list->fill - list->position;
    if (kept == static_cast<int32_t>(sizeof list->buffer)) {
      list->skipping = true;
      list->position = list->fill = 0;
    } else {
      std::memmove(list->buffer, begin, static_cast<size_t>(kept));
      list->position = 0;
      list->fill = kept;
    }
    const int32_t n = files.read(list->file, list->buffer + list->fill,
                                 static_cast<int32_t>(sizeof list->buffer) - list->fill);
    if (n <= 0) return -1;  // the end (a last line without a line feed is not a line)
    list->fill += n;
  }
}

int32_t jpl_pushlist_writeLine(PushListFile* list, const char* line, uint32_t length) {
  if (length > static_cast<uint32_t>(kPushListLineMax)) return -1;
  std::memcpy(list->buffer, line, length);
  list->buffer[length] = '\n';
  const auto total = static_cast<int32_t>(length + 1);
  return push_fileSystem().write(list->file, list->buffer, total) == total ? 0 : -1;
}

int32_t jpl_pushlist_close(PushListFile* list) {
  if (list->file == -1) return 0;
  const int32_t result = push_fileSystem().close(list->file);
  list->file = -1;
  return result == 0 ? 0 : -1;
}
