// Records, for the program it is preloaded into (LD_PRELOAD), every operation that changes what a
// power cut could keep of the folder VORN_RECORD_UNDER, in order, into the file VORN_RECORD_LOG:
// so that a test can replay any prefix of a run of the product's own file code with what was never
// flushed dropped. Files and folders are named by their inode (the names of a file move, its
// inode does not); what the program writes to its standard output and error is recorded too, in
// the same order, so that the test knows when a call had returned and what it said.
//
// Each record: its kind (4 bytes), the length of what follows (4 bytes), then, by kind (integers
// of the host's order, inodes 8 bytes):
//   link      folder, inode, 1 for a folder, name: a file made by an open, or a folder made
//   unlink    folder, inode, name
//   rename    folder from, folder to, inode, inode replaced (0: none), name from (length, 4 bytes,
//             then bytes), name to
//   write     inode, offset (8 bytes), the bytes
//   truncate  inode, length (8 bytes): an open that emptied a file, or ftruncate
//   sync      inode, 1 for a folder: fsync or fdatasync that succeeded
//   output    the bytes written to descriptor 1 or 2, or handed to the standard streams
// The operations are recorded as they succeed, one at a time under a lock, each after it was made.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum Kind { kLink = 1, kUnlink, kRename, kWrite, kTruncate, kSync, kOutput };

enum { kMaxTracked = 65536 };

static const char* g_under;
static size_t g_underLength;
static int g_log = -1;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// The inode of each descriptor opened under the folder, 0 for the others.
static uint64_t g_inode[kMaxTracked];
static unsigned char g_folder[kMaxTracked];

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

__attribute__((constructor)) static void start(void) {
  g_under = getenv("VORN_RECORD_UNDER");
  g_underLength = g_under != NULL ? strlen(g_under) : 0;
  const char* log = getenv("VORN_RECORD_LOG");
  if (log != NULL && g_under != NULL) {
    g_log = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  }
}

// ---- The log ----

struct Record {
  unsigned char bytes[512];
  size_t size;
  const void* tail;  // written after the bytes (data), tailSize long
  size_t tailSize;
};

static void put(struct Record* r, const void* bytes, size_t size) {
  if (r->size + size <= sizeof r->bytes) memcpy(r->bytes + r->size, bytes, size);
  r->size += size;
}

static void put64(struct Record* r, uint64_t value) { put(r, &value, sizeof value); }

static void putName(struct Record* r, const char* name) {
  const uint32_t length = (uint32_t)strlen(name);
  put(r, &length, sizeof length);
  put(r, name, length);
}

static void writeAll(const void* bytes, size_t size) {
  const unsigned char* p = bytes;
  while (size > 0) {
    const long n = syscall(SYS_write, g_log, p, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      abort();  // a record lost would make every replay after it wrong
    }
    p += n;
    size -= (size_t)n;
  }
}

static void emit(uint32_t kind, struct Record* r) {
  if (r->size > sizeof r->bytes) abort();
  const uint32_t head[2] = {kind, (uint32_t)(r->size + r->tailSize)};
  writeAll(head, sizeof head);
  writeAll(r->bytes, r->size);
  if (r->tailSize > 0) writeAll(r->tail, r->tailSize);
}

// ---- What lies under the folder ----

static int recording(void) { return g_log >= 0; }

static uint64_t tracked(int fd) { return fd >= 0 && fd < kMaxTracked ? g_inode[fd] : 0; }

// The inode of the folder that holds dirfd/name (the name's last component); 0 when it is not
// under the recorded folder.
static uint64_t folderOf(int dirfd, const char* name, const char** last) {
  const char* slash = strrchr(name, '/');
  *last = slash != NULL ? slash + 1 : name;
  if (name[0] == '/') {
    if (strncmp(name, g_under, g_underLength) != 0 || (name[g_underLength] != '/' && name[g_underLength] != 0)) return 0;
  } else if (tracked(dirfd) == 0) {
    return 0;
  }
  struct stat st;
  if (slash == NULL) {
    if (fstat(dirfd, &st) != 0) return 0;
  } else {
    char parent[PATH_MAX];
    const size_t length = slash == name ? 1 : (size_t)(slash - name);
    if (length >= sizeof parent) return 0;
    memcpy(parent, name, length);
    parent[length] = 0;
    if (fstatat(dirfd, parent, &st, 0) != 0) return 0;
  }
  return (uint64_t)st.st_ino;
}

static uint64_t inodeAt(int dirfd, const char* name) {
  struct stat st;
  return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? (uint64_t)st.st_ino : 0;
}

static void track(int fd) {
  struct stat st;
  if (fd < 0 || fd >= kMaxTracked || fstat(fd, &st) != 0) return;
  g_inode[fd] = (uint64_t)st.st_ino;
  g_folder[fd] = S_ISDIR(st.st_mode) ? 1 : 0;
}

// ---- Opening ----

static int openRecorded(int dirfd, const char* name, int flags, mode_t mode, int (*next)(int, const char*, int, mode_t)) {
  if (!recording() || name == NULL) return next(dirfd, name, flags, mode);
  pthread_mutex_lock(&g_lock);
  const char* last = name;
  const uint64_t folder = folderOf(dirfd, name, &last);
  struct stat before;
  const int existed = folder != 0 && fstatat(dirfd, name, &before, 0) == 0;
  const int fd = next(dirfd, name, flags, mode);
  if (fd >= 0 && fd < kMaxTracked) g_inode[fd] = 0;
  if (fd >= 0 && folder != 0) {
    track(fd);
    const uint64_t inode = tracked(fd);
    if (!existed && (flags & O_CREAT) != 0) {
      struct Record r = {.size = 0};
      put64(&r, folder);
      put64(&r, inode);
      put(&r, "\0", 1);
      putName(&r, last);
      emit(kLink, &r);
    } else if (existed && (flags & O_TRUNC) != 0 && before.st_size > 0) {
      struct Record r = {.size = 0};
      put64(&r, inode);
      put64(&r, 0);
      emit(kTruncate, &r);
    }
  }
  pthread_mutex_unlock(&g_lock);
  return fd;
}

static int nextOpenat(int dirfd, const char* name, int flags, mode_t mode) { return NEXT(openat)(dirfd, name, flags, mode); }
static int nextOpenat64(int dirfd, const char* name, int flags, mode_t mode) { return NEXT(openat64)(dirfd, name, flags, mode); }
static int nextOpen(int dirfd, const char* name, int flags, mode_t mode) {
  (void)dirfd;
  return NEXT(open)(name, flags, mode);
}
static int nextOpen64(int dirfd, const char* name, int flags, mode_t mode) {
  (void)dirfd;
  return NEXT(open64)(name, flags, mode);
}

#define MODE_ARG(flags)                                                            \
  mode_t mode = 0;                                                                 \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                                           \
    va_list args;                                                                  \
    va_start(args, flags);                                                         \
    mode = (mode_t)va_arg(args, int);                                              \
    va_end(args);                                                                  \
  }

int openat(int dirfd, const char* name, int flags, ...) {
  MODE_ARG(flags)
  return openRecorded(dirfd, name, flags, mode, nextOpenat);
}

int openat64(int dirfd, const char* name, int flags, ...) {
  MODE_ARG(flags)
  return openRecorded(dirfd, name, flags, mode, nextOpenat64);
}

int open(const char* name, int flags, ...) {
  MODE_ARG(flags)
  return openRecorded(AT_FDCWD, name, flags, mode, nextOpen);
}

int open64(const char* name, int flags, ...) {
  MODE_ARG(flags)
  return openRecorded(AT_FDCWD, name, flags, mode, nextOpen64);
}

int close(int fd) {
  if (fd >= 0 && fd < kMaxTracked) g_inode[fd] = 0;
  return NEXT(close)(fd);
}

// ---- Bytes ----

static ssize_t written(int fd, const void* bytes, ssize_t n, int64_t at) {
  if (n <= 0) return n;
  struct Record r = {.size = 0, .tail = bytes, .tailSize = (size_t)n};
  if (fd == 1 || fd == 2) {
    emit(kOutput, &r);
  } else {
    put64(&r, tracked(fd));
    put64(&r, (uint64_t)at);
    emit(kWrite, &r);
  }
  return n;
}

static int recordedFd(int fd) { return recording() && (fd == 1 || fd == 2 || tracked(fd) != 0); }

ssize_t write(int fd, const void* bytes, size_t count) {
  if (!recordedFd(fd)) return NEXT(write)(fd, bytes, count);
  pthread_mutex_lock(&g_lock);
  const int64_t at = fd == 1 || fd == 2 ? 0 : lseek(fd, 0, SEEK_CUR);
  const ssize_t n = written(fd, bytes, NEXT(write)(fd, bytes, count), at);
  pthread_mutex_unlock(&g_lock);
  return n;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  if (!recordedFd(fd)) return NEXT(pwrite)(fd, bytes, count, at);
  pthread_mutex_lock(&g_lock);
  const ssize_t n = written(fd, bytes, NEXT(pwrite)(fd, bytes, count, at), at);
  pthread_mutex_unlock(&g_lock);
  return n;
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t at) {
  if (!recordedFd(fd)) return NEXT(pwrite64)(fd, bytes, count, at);
  pthread_mutex_lock(&g_lock);
  const ssize_t n = written(fd, bytes, NEXT(pwrite64)(fd, bytes, count, at), at);
  pthread_mutex_unlock(&g_lock);
  return n;
}

// The standard streams: what the program prints goes through them, and their own writes are not
// calls of write() that a preloaded library sees. The bytes are recorded as they are handed over
// (the program flushes each line at once).
static int standardStream(FILE* stream) { return recording() && (stream == stdout || stream == stderr); }

size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream) {
  if (!standardStream(stream)) return NEXT(fwrite)(bytes, size, count, stream);
  pthread_mutex_lock(&g_lock);
  const size_t n = NEXT(fwrite)(bytes, size, count, stream);
  written(1, bytes, (ssize_t)(n * size), 0);
  pthread_mutex_unlock(&g_lock);
  return n;
}

int fputs(const char* text, FILE* stream) {
  if (!standardStream(stream)) return NEXT(fputs)(text, stream);
  pthread_mutex_lock(&g_lock);
  const int result = NEXT(fputs)(text, stream);
  if (result >= 0) written(1, text, (ssize_t)strlen(text), 0);
  pthread_mutex_unlock(&g_lock);
  return result;
}

int ftruncate(int fd, off_t length) {
  if (!recording() || tracked(fd) == 0) return NEXT(ftruncate)(fd, length);
  pthread_mutex_lock(&g_lock);
  const int result = NEXT(ftruncate)(fd, length);
  if (result == 0) {
    struct Record r = {.size = 0};
    put64(&r, tracked(fd));
    put64(&r, (uint64_t)length);
    emit(kTruncate, &r);
  }
  pthread_mutex_unlock(&g_lock);
  return result;
}

static int synced(int fd, int result) {
  if (result == 0) {
    struct Record r = {.size = 0};
    put64(&r, tracked(fd));
    put(&r, g_folder[fd] ? "\1" : "\0", 1);
    emit(kSync, &r);
  }
  return result;
}

int fsync(int fd) {
  if (!recording() || tracked(fd) == 0) return NEXT(fsync)(fd);
  pthread_mutex_lock(&g_lock);
  const int result = synced(fd, NEXT(fsync)(fd));
  pthread_mutex_unlock(&g_lock);
  return result;
}

int fdatasync(int fd) {
  if (!recording() || tracked(fd) == 0) return NEXT(fdatasync)(fd);
  pthread_mutex_lock(&g_lock);
  const int result = synced(fd, NEXT(fdatasync)(fd));
  pthread_mutex_unlock(&g_lock);
  return result;
}

// ---- Names ----

static int renameRecorded(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (!recording() || from == NULL || to == NULL) {
    return flags == 0 ? NEXT(renameat)(fromDir, from, toDir, to) : NEXT(renameat2)(fromDir, from, toDir, to, flags);
  }
  pthread_mutex_lock(&g_lock);
  const char* fromName = from;
  const char* toName = to;
  const uint64_t fromFolder = folderOf(fromDir, from, &fromName);
  const uint64_t toFolder = folderOf(toDir, to, &toName);
  const uint64_t inode = inodeAt(fromDir, from);
  const uint64_t replaced = inodeAt(toDir, to);
  const int result = flags == 0 ? NEXT(renameat)(fromDir, from, toDir, to) : NEXT(renameat2)(fromDir, from, toDir, to, flags);
  if (result == 0 && (fromFolder != 0 || toFolder != 0)) {
    struct Record r = {.size = 0};
    put64(&r, fromFolder);
    put64(&r, toFolder);
    put64(&r, inode);
    put64(&r, replaced);
    putName(&r, fromName);
    putName(&r, toName);
    emit(kRename, &r);
  }
  pthread_mutex_unlock(&g_lock);
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) { return renameRecorded(fromDir, from, toDir, to, 0); }

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  return renameRecorded(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) { return renameRecorded(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dirfd, const char* name, int flags) {
  if (!recording()) return NEXT(unlinkat)(dirfd, name, flags);
  pthread_mutex_lock(&g_lock);
  const char* last = name;
  const uint64_t folder = folderOf(dirfd, name, &last);
  const uint64_t inode = inodeAt(dirfd, name);
  const int result = NEXT(unlinkat)(dirfd, name, flags);
  if (result == 0 && folder != 0) {
    struct Record r = {.size = 0};
    put64(&r, folder);
    put64(&r, inode);
    putName(&r, last);
    emit(kUnlink, &r);
  }
  pthread_mutex_unlock(&g_lock);
  return result;
}

int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }

int rmdir(const char* name) { return unlinkat(AT_FDCWD, name, AT_REMOVEDIR); }

int mkdirat(int dirfd, const char* name, mode_t mode) {
  if (!recording()) return NEXT(mkdirat)(dirfd, name, mode);
  pthread_mutex_lock(&g_lock);
  const char* last = name;
  const uint64_t folder = folderOf(dirfd, name, &last);
  const int result = NEXT(mkdirat)(dirfd, name, mode);
  if (result == 0 && folder != 0) {
    struct Record r = {.size = 0};
    put64(&r, folder);
    put64(&r, inodeAt(dirfd, name));
    put(&r, "\1", 1);
    putName(&r, last);
    emit(kLink, &r);
  }
  pthread_mutex_unlock(&g_lock);
  return result;
}

int mkdir(const char* name, mode_t mode) { return mkdirat(AT_FDCWD, name, mode); }
