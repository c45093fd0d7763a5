// "pushlist.txt": the reader and writer of the push registry's file, over a small table of file
// calls: the file port's (as a native caller, outside the Java storage quota), or a test's (a disk
// that fails).
#pragma once

#include <cstdint>

#include "port/vorn_file.h"

// The file calls of the list: the file port's (port/vorn_file.h), or a test's.
using PushFileSystem = JplFileCalls;

// The calls in use; null restores the default.
void push_setFileSystem(const PushFileSystem* files);
const PushFileSystem& push_fileSystem();
// The default: the file port's calls.
const PushFileSystem& push_portFileSystem();

// Longest line read, without its line feed; a longer line is skipped.
inline constexpr int32_t kPushListLineMax = 1023;

// An open list file: the reader's buffer holds one line and its line feed at the most.
struct PushListFile {
  intptr_t file = -1;
  int32_t position = 0;  // next unread byte of the buffer
  int32_t fill = 0;      // bytes in the buffer
  bool skipping = false; // inside a line longer than kPushListLineMax
  uint8_t buffer[kPushListLineMax + 1];
};

inline constexpr int32_t kPushListRead = 0;
inline constexpr int32_t kPushListWrite = 1;

// Opens the file for reading (it must exist) or for writing (created when missing, emptied): 0 or -1.
int32_t jpl_pushlist_open(PushListFile* list, const char16_t* path, int32_t count, int32_t mode);
// The next line ending with a line feed, into `line` (kPushListLineMax + 1 bytes, NUL-terminated,
// the line feed dropped, a carriage return kept): its length, or -1 at the end. A line longer than
// kPushListLineMax is passed over and reading goes on; a last line without a line feed is not a line.
int32_t jpl_pushlist_readLine(PushListFile* list, char* line);
// Writes `length` bytes and a line feed: 0 or -1.
int32_t jpl_pushlist_writeLine(PushListFile* list, const char* line, uint32_t length);
// Puts what was written on the disk: 0 or -1.
int32_t jpl_pushlist_flush(PushListFile* list);
int32_t jpl_pushlist_close(PushListFile* list);
