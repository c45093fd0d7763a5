// The reader and writer of "pushlist.txt" over the file port.
#include "net/push_list_file.h"

#include <cstring>

#include "port/vorn_file.h"

namespace {

const PushFileSystem* g_files = &jpl_file_nativeCalls();

}  // namespace

void push_setFileSystem(const PushFileSystem* files) { g_files = files != nullptr ? files : &jpl_file_nativeCalls(); }
const PushFileSystem& push_fileSystem() { return *g_files; }
const PushFileSystem& push_portFileSystem() { return jpl_file_nativeCalls(); }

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

int32_t jpl_pushlist_flush(PushListFile* list) {
  if (list->file == -1) return -1;
  return push_fileSystem().flush(list->file) == 0 ? 0 : -1;
}

int32_t jpl_pushlist_close(PushListFile* list) {
  if (list->file == -1) return 0;
  const int32_t result = push_fileSystem().close(list->file);
  list->file = -1;
  return result == 0 ? 0 : -1;
}
