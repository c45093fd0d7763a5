// The file port: plain operations on UTF-16 device paths and platform file handles, used by the
// Java file natives (port/vorn_os_file.h) and by native callers (start-up's checks, the push
// registry's file).
//
// Paths arrive as characters and a count: absolute device paths with '/' from Java, with '\'
// already from native callers. Each is converted into a native path of at most 259 units (every
// '/' becomes '\'); a path that does not convert fails the operation (-1).
//
// Results: 0 success, -1 failure, -3 end of file (read); existence 1 file, 2 folder, -1 missing.
// The platform's own error codes are not passed on.
//
// The storage quota ("File.maxStorageSize") caps what Java code adds to the file system during one
// run. It counts and limits only the operations the Java file natives ask for, which say so with
// the `fs` argument kJplFsJava; native callers (kJplFsNative) are neither counted nor limited.
// Java callers also meet the device's limits of port/vorn_file_space.h, which count entries as
// well as bytes across runs: each suite's share (its record stores, private files and push
// registrations) and the capacities of the shared folders and the memory card. A Java open that
// makes a file, a write, seek, mkdir or rename beyond a limit fails and changes nothing (an open or
// write with kJplFileFull), and availableSize/totalSize answer within the path's limits.
// The quota's state belongs to the VM thread and takes no lock.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

using FileHandle = HANDLE;  // INVALID_HANDLE_VALUE (-1) never denotes an open file

constexpr int kJplFileOk = 0;
constexpr int kJplFileFailed = -1;
constexpr int kJplFileEnd = -3;
// A write or flush failed because the disk is full, or a Java caller's limits have no room.
constexpr int kJplFileFull = -4;
constexpr int kJplFileIsFile = 1;
constexpr int kJplFileIsFolder = 2;

// Who asks: the Java file natives (counted against the quota) or native code (not counted).
constexpr int kJplFsNative = 0;
constexpr int kJplFsJava = 1;

// Units of a native path buffer, the terminator included.
constexpr int kJplNativePathUnits = 260;

// Open modes (bits).
constexpr int kJplFileModeRead = 1;
constexpr int kJplFileModeWrite = 2;
// The block in which the device's limits count every entry (port/vorn_file_space.h).
constexpr int64_t kJplBlock = 4096;

// With write: the opening writes what gives room back (a record deletion's log entry, a log
// compacted to a smaller one before the larger goes). Its writes may take a suite past its quota by
// up to kJplFreeingGrace, so that a full quota never blocks a deletion or a compaction; what they
// free comes back as soon as they end, and nothing else can write while the suite is past it.
constexpr int kJplFileModeFreeing = 4;
// The largest log of one record store (1 MB of records and the snapshot's own bytes), 64 KB of
// deletion entries, and the two blocks of the new log's entry and its last part-block.
constexpr int64_t kJplFreeingGrace = (1 << 20) + (64 << 10) + 2 * kJplBlock;

// isValidName's kind that allows '*' (a name filter).
constexpr int kJplFileNameFilter = 3;

// Copies a path into `buffer` (kJplNativePathUnits units) with every '/' replaced by '\' and a
// terminator, and returns its length. -1 for a path of 259 units or more, and for a path that
// holds a NUL, '*' or '?', or a name "." or ".."; a count below 1 is returned unchanged (callers
// treat it as failure).
int jpl_file_toNativePath(const char16_t* chars, int count, char16_t* buffer);

// Opens a file: mode bit 1 read, bit 2 write (created when missing); shared for reading and
// writing. 0 with *out set, or -1 (then *out is untouched); kJplFileFull when a Java caller's
// limits have no room for the file it would make.
int jpl_file_open(const char16_t* path, int count, int mode, int fs, FileHandle* out);
// Bytes read; -3 when nothing was read (end of file, or a count of 0); -1 on failure.
int jpl_file_read(FileHandle file, uint8_t* buffer, int count);
// Bytes written or -1. Over the quota (Java callers) nothing is written and the result is -1;
// beyond a limit of the device, kJplFileFull.
int jpl_file_write(FileHandle file, const uint8_t* buffer, int count, int fs);
int jpl_file_close(FileHandle file);
// Sets the file's end at `length` when that cuts the file; a length at or past the end leaves the
// file as it is. The position stays where it was when it lay before the new end, otherwise it is
// the new end. 0, or -1 when the platform refuses (the quota then changes nothing).
int jpl_file_truncate(FileHandle file, int32_t length, int fs);
// Moves the position; a position past the end grows the file to it. -1 for a negative position
// or, for Java callers, growth beyond the remaining quota.
int jpl_file_seek(FileHandle file, int32_t position, int fs);
int jpl_file_flush(FileHandle file);  // 0 also when the platform does not support it
// Cuts the file (open for reading and writing) at `length`, as jpl_file_truncate does, and puts
// the cut on the disk (the file flushed) before it returns: kJplFileOk (also when there is nothing
// to cut); kJplFileFailed when it could not be cut. When the flush fails the part cut off, kept in
// memory meanwhile, is written back where it was and the position put back: kJplFileTakenBack, the
// file as it was. kJplFileKept when the part could not be written back, or not kept (no memory for
// it): the file stays cut.
int jpl_file_cut(FileHandle file, int32_t length, int fs);

int jpl_file_size(const char16_t* path, int count, int fs);  // -1 missing, a folder, or too big
int jpl_file_exists(const char16_t* path, int count, int fs);
int jpl_file_delete(const char16_t* path, int count, int fs);
// Fails when the target exists.
int jpl_file_rename(const char16_t* from, int fromCount, const char16_t* to, int toCount, int fs);
// A Java caller's folder counts towards its limits (see above).
int jpl_file_mkdir(const char16_t* path, int count, int fs);

// Puts the entries of a folder (names made, removed or moved in it) on the disk, so that a rename
// that commits a change survives a power loss. 0, or -1 when the folder cannot be opened or synced.
int jpl_file_flushFolder(const char16_t* path, int count);

// ---- Changes that last ----

// The file calls the routines below make, as a table so that a caller can put a disk that fails
// in their place (tests); jpl_file_nativeCalls() are the port's own, as a native caller makes them
// (outside the Java storage quota). Results as the port's: 0 (or a byte count), -1 failure, -3 end
// of file; exists 1 file, 2 folder, -1 missing.
struct JplFileCalls {
  // Mode 1 reads an existing file; mode 2 writes, creating the file when missing. *handle is set
  // on success only.
  int32_t (*open)(const char16_t* path, int32_t count, int32_t mode, intptr_t* handle);
  int32_t (*read)(intptr_t handle, uint8_t* buffer, int32_t count);
  int32_t (*write)(intptr_t handle, const uint8_t* buffer, int32_t count);
  int32_t (*truncate)(intptr_t handle, int32_t length);
  int32_t (*close)(intptr_t handle);
  int32_t (*exists)(const char16_t* path, int32_t count);
  int32_t (*remove)(const char16_t* path, int32_t count);
  // Fails when the target exists.
  int32_t (*rename)(const char16_t* from, int32_t fromCount, const char16_t* to, int32_t toCount);
  // Makes one folder in an existing one.
  int32_t (*makeFolder)(const char16_t* path, int32_t count);
  // Puts what was written to an open file on the disk.
  int32_t (*flush)(intptr_t handle);
  // Puts a folder's entries (names made, removed or renamed in it) on the disk.
  int32_t (*flushFolder)(const char16_t* path, int32_t count);
};
const JplFileCalls& jpl_file_nativeCalls();

// What jpl_file_replace answers beside kJplFileOk, kJplFileFailed (nothing changed: the old file
// stands) and kJplFileFull (no room for the new file; nothing changed): the new file could not be
// put on the disk and could not be taken back either, so the next start may read it.
constexpr int kJplFileKept = -5;
// A change that could not be put on the disk and was taken back (jpl_file_cut).
constexpr int kJplFileTakenBack = -6;

// Replaces the file `path` whole by `bytes`, on the disk, bytes and name, before it returns (the
// one routine of the native code for a file that is written again whole; see vorn_file.cpp for
// the steps and what a stop at each leaves). `committed` and `temporary` are the names the new
// file passes through, in the same folder: the platform's renames never replace a file, so a new
// file that is committed waits under `committed` until the old one is gone, and readers take it
// for the file (jpl_file_settle). All three are device paths as the calls take them.
int jpl_file_replace(const JplFileCalls& calls, std::u16string_view path, std::u16string_view committed,
                     std::u16string_view temporary, const void* bytes, size_t size);
// Before a reader reads `path`: a new file that a stop left committed takes its place. kJplFileOk
// when `path` is the file now; kJplFileFailed when that could not be done, and the file is
// `committed` (a reader reads that one) until the next try.
int jpl_file_settle(const JplFileCalls& calls, std::u16string_view path, std::u16string_view committed);

// A plain file of the device mapped read-only as a whole (the platform's file mapping): its bytes
// stay readable until jpl_file_unmap, whatever happens to the file's name meanwhile.
struct JplFileView {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};
// 0 with *out set; -1 when the file is missing, empty, larger than `limit` or cannot be mapped.
int jpl_file_mapRead(const char16_t* path, int count, int64_t limit, JplFileView* out);
// Unmaps a view (one with null bytes is left alone) and clears it.
void jpl_file_unmap(JplFileView* view);

// The next entry of a listing of `directory` (a path ending with a separator): the path's prefix
// up to its last separator, the entry's name and "/" for a folder, written to `out` without a
// terminator; returns its length, 0 at the end (out[0] = 0), -1 on failure. An entry longer than
// `outCapacityBytes` / 2 units is skipped. *listing is -1 before the first call and holds the
// platform's search afterwards, until jpl_file_listClose.
int jpl_file_listNext(const char16_t* directory, int count, char16_t* out, int outCapacityBytes, int unused,
                      FileHandle* listing);
int jpl_file_listClose(int unused, FileHandle listing);

// The total size of the files in a folder (and its subfolders when asked), or -1.
int64_t jpl_file_directorySize(const char16_t* path, int count, bool includeSubdirectories);
// The volume's size, capped by the quota's maximum when a quota is set and, for a Java caller, by
// the path's limits; -1 on failure.
int64_t jpl_file_totalSize(const char16_t* path, int count, int fs);
// The remaining quota when a quota is set, else the volume's free bytes for the caller, and for a
// Java caller at most the room the path's limits have left; -1.
int64_t jpl_file_availableSize(const char16_t* path, int count, int fs);
// The bytes in use on the volume, everyone's files included: for a Java caller, where a limit
// counts the path's place, what that limit counts (the suite's share, or the shared volume in its
// 4 KB blocks); else the volume's size less its free bytes; -1 on failure.
int64_t jpl_file_usedSize(const char16_t* path, int count, int fs);
int jpl_file_fsInfo(const char16_t* path, int count, int fs, int32_t* a, int32_t* b);  // {1, -1}
// Milliseconds since 1970-01-01 UTC of the last write, or -1 (missing, or a zero time).
int64_t jpl_file_lastModified(const char16_t* path, int count, int fs);

int jpl_file_setHidden(const char16_t* path, int count, bool hidden);
int jpl_file_setWritable(const char16_t* path, int count, bool writable);
int jpl_file_setReadable();
int jpl_file_isHidden(const char16_t* path, int count);  // 0 hidden, -1 not or unreadable
int jpl_file_canWrite(const char16_t* path, int count);  // 0 writable, -1 read-only or unreadable
int jpl_file_canRead();

// 0 when `chars` is a valid name: 1 to 259 units, no NUL or '\', ':' only as the second unit,
// '*' only for kind kJplFileNameFilter. Else -1. (A name that passes may still fail as a path:
// jpl_file_toNativePath refuses "." and ".." and wildcards.)
int jpl_file_isValidName(const char16_t* chars, int count, int kind);
// 0 when the name equals "File.basedir" ignoring ASCII case (or that property is absent), else 3.
int jpl_file_isRootName(const char16_t* chars, int count);

// 1 when a quota maximum is set, else 0; reads "File.maxStorageSize" on first use.
int jpl_file_quotaEnabled();

// The run loop's start and end hooks; nothing to do.
int jpl_file_init();
int jpl_file_shutdown();

// Handles in Java ints. Kernel handles are 32-bit significant (as on 64-bit Windows), so the Java
// side keeps a file or listing handle as its low word, which sign-extends back to the handle
// (-1 stays INVALID_HANDLE_VALUE). A handle whose value needs more than 32 bits does not fit.
inline bool jpl_file_handleFitsWord(FileHandle handle) {
  const intptr_t value = reinterpret_cast<intptr_t>(handle);
  return value >= INT32_MIN && value <= INT32_MAX;
}
inline int32_t jpl_file_wordFromHandle(FileHandle handle) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle));
}
inline FileHandle jpl_file_handleFromWord(int32_t word) {
  return reinterpret_cast<FileHandle>(static_cast<intptr_t>(word));
}

// Forgets the quota and the device's limits so that the next operation reads them again (tests).
void jpl_file_resetQuotaForTesting();
// The quota's remaining bytes, or -1 without a quota (tests).
int64_t jpl_file_remainingQuotaForTesting();
