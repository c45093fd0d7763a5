// The spool file of a player: the content Java feeds, written to a temporary file as it arrives;
// or, for a locator (content type 88), the path of a file that holds the content already.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vorn::media {

// Content type 88: the data is the UTF-8 path of a file, not content.
inline constexpr int32_t kLocatorType = 88;

class MediaTempFile {
 public:
  explicit MediaTempFile(int32_t contentType) : contentType_(contentType) {}
  ~MediaTempFile() { remove(); }
  MediaTempFile(const MediaTempFile&) = delete;
  MediaTempFile& operator=(const MediaTempFile&) = delete;

  // Appends content. The first write names the file: "DAC" + a number + the content type's
  // extension in the temporary folder, created empty; the temporary folder's unique file of that
  // number ("DAC" + the number + ".tmp") is kept beside it, so no other spool takes the name.
  // Returns `length` when all of it was written, 0 for nothing to write, -1 on failure (a file
  // that cannot be created clears the path). The spool files are the device memory's: a write that
  // the memory has no room for (port/vorn_file_space.h) fails and writes nothing.
  // For a locator the bytes are the UTF-8 path, taken once: the number of its characters, or -1
  // when it is not a path that fits (more than 259 characters, empty, ill-formed or holding a NUL)
  // or a path is set already.
  int32_t write(const uint8_t* bytes, int32_t length);
  // Closes the file; the content is complete.
  void finish();
  // The size of the content (the open file, or the file opened for the moment), or -1 when it is
  // empty or cannot be read.
  int32_t size();
  // Reads the content from its start into `buffer`: the number of bytes read, or -1 when nothing
  // could be read.
  int32_t read(uint8_t* buffer, int32_t count);
  // Closes and deletes the spool file and forgets it; a locator's file is never deleted, only
  // forgotten.
  void remove();

  bool complete() const { return complete_; }
  bool hasPath() const { return path_[0] != 0; }
  const WCHAR* path() const { return path_; }
  int32_t contentType() const { return contentType_; }

 private:
  HANDLE openForReading() const;

  int32_t contentType_;
  WCHAR path_[MAX_PATH] = {};
  WCHAR reserved_[MAX_PATH] = {};  // the unique file that keeps the spool's number taken
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool complete_ = false;
  int64_t bytes_ = -1;  // what the spool file holds, as the device memory counts it; -1: no file
};

// The spool file's extension for a content type ("" for types without one).
const WCHAR* extensionOf(int32_t contentType);

// Deletes the spool files in the temporary folder: "DAC", a number of one to four hexadecimal
// digits, and ".tmp" or a content type's extension. A process that was ended before its players
// were (killed, or stopped by the power going) left them there; only one instance of the program
// runs, so none of them belongs to a live player when no player lives. The number deleted.
int removeSpoolFiles();

}  // namespace vorn::media
