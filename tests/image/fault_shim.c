// A file-system fault for the program it is preloaded into (LD_PRELOAD), so that the product's own
// file code is what runs: it counts the operations that change files under VORN_FAULT_UNDER (a
// host folder) and, at the VORN_FAULT_AT-th, either kills the process before the operation
// (VORN_FAULT_MODE=kill) or, counting writes only, fails that write and every later one with
// ENOSPC, as a full disk would (VORN_FAULT_MODE=full), or, counting flushes only (of files and of
// folders), fails that flush and every later one with EIO, as a disk that can no longer keep what
// it is given would (VORN_FAULT_MODE=eio), or that flush alone, the later ones succeeding as a
// disk's after a passing fault may (VORN_FAULT_MODE=flush), or, counting renames and deletes only
// (of files and of folders), fails that one alone with EIO, so that each rename and delete a change
// depends on is seen failing in turn (VORN_FAULT_MODE=names). Without VORN_FAULT_AT it only counts. The count so
// far is kept in the 8-byte file VORN_FAULT_COUNTER, which the test reads afterwards.
//
// Counted: opening a file for writing, write, pwrite, ftruncate, fsync, fdatasync (on a file so
// opened), and rename, renameat, renameat2, unlink, unlinkat, rmdir, mkdirat of a path under the
// folder; with eio and flush, fsync and fdatasync of anything opened under the folder; with names,
// the renames and deletes alone.
//
// With VORN_FAULT_LOOKUP=stall, the name service never answers (as one that cannot be reached):
// getaddrinfo holds its thread for good.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kMaxTracked = 65536 };

static const char* g_under;
static size_t g_underLength;
static int64_t g_at = -1;
static int g_full;
static int g_eio;
static int g_flushOnce;
static int g_flushes;  // eio or flush: flushes of anything opened under the folder are counted
static int g_names;
static int g_stallLookup;
static volatile int64_t* g_count;
static int64_t g_fallbackCount;
static unsigned char g_tracked[kMaxTracked];

__attribute__((constructor)) static void start(void) {
  g_under = getenv("VORN_FAULT_UNDER");
  g_underLength = g_under != NULL ? strlen(g_under) : 0;
  const char* at = getenv("VORN_FAULT_AT");
  if (at != NULL && *at != '\0') g_at = strtoll(at, NULL, 10);
  const char* mode = getenv("VORN_FAULT_MODE");
  g_full = mode != NULL && strcmp(mode, "full") == 0;
  g_eio = mode != NULL && strcmp(mode, "eio") == 0;
  g_flushOnce = mode != NULL && strcmp(mode, "flush") == 0;
  g_names = mode != NULL && strcmp(mode, "names") == 0;
  g_flushes = g_eio || g_flushOnce;
  const char* lookup = getenv("VORN_FAULT_LOOKUP");
  g_stallLookup = lookup != NULL && strcmp(lookup, "stall") == 0;
  g_count = &g_fallbackCount;
  const char* counter = getenv("VORN_FAULT_COUNTER");
  if (counter != NULL) {
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, counter, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      void* map = mmap(NULL, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) g_count = (volatile int64_t*)map;
      syscall(SYS_close, fd);
    }
  }
}

// Whether dirfd/name lies under the folder.
static int isUnder(int dirfd, const char* name) {
  if (g_under == NULL || name == NULL) return 0;
  char path[PATH_MAX * 2];
  if (name[0] == '/') {
    snprintf(path, sizeof path, "%s", name);
  } else {
    char folder[PATH_MAX];
    ssize_t n;
    if (dirfd == AT_FDCWD) {
      if (getcwd(folder, sizeof folder) == NULL) return 0;
      n = (ssize_t)strlen(folder);
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      n = readlink(link, folder, sizeof folder - 1);
      if (n < 0) return 0;
    }
    folder[n] = '\0';
    snprintf(path, sizeof path, "%s/%s", folder, name);
  }
  return strncmp(path, g_under, g_underLength) == 0;
}

enum Kind { kOther, kWrite, kFlush, kName };

// One operation counted: 0 to carry it out, -1 to fail it with ENOSPC (full) or EIO (eio, flush,
// names); the process dies here when it is the one to kill at.
static int counted(enum Kind kind) {
  if ((g_full && kind != kWrite) || (g_flushes && kind != kFlush) || (g_names && kind != kName)) {
    return 0;
  }
  const int64_t n = ++*g_count;
  if (g_at < 0 || n < g_at) return 0;
  if (!g_full && !g_eio) {
    if (n == g_at) {
      if (g_names || g_flushOnce) {
        errno = EIO;
        return -1;
      }
      kill(getpid(), SIGKILL);
    }
    return 0;
  }
  errno = g_full ? ENOSPC : EIO;
  return -1;
}

// What is known of an open descriptor: opened for writing under the folder, or opened under it
// in any way (eio and flush only, which fail the flushes of folders too).
enum { kTrackedWriting = 1, kTrackedUnder = 2 };

static int tracked(int fd) { return fd >= 0 && fd < kMaxTracked && (g_tracked[fd] & kTrackedWriting); }

static int flushFails(int fd) {
  const int mine = fd >= 0 && fd < kMaxTracked && (g_tracked[fd] & (g_flushes ? kTrackedUnder : kTrackedWriting));
  return mine && counted(kFlush) != 0;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int openCounted(int dirfd, const char* name, int flags, mode_t mode, int (*next)(int, const char*, int, ...)) {
  const int writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  const int under = (writing || g_flushes) && isUnder(dirfd, name);
  const int mine = writing && under;
  if (mine && counted(kOther) != 0) return -1;
  const int fd = next(dirfd, name, flags, mode);
  if (fd >= 0 && fd < kMaxTracked) g_tracked[fd] = (unsigned char)((mine ? kTrackedWriting : 0) | (under ? kTrackedUnder : 0));
  return fd;
}

int openat(int dirfd, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  return openCounted(dirfd, name, flags, mode, NEXT(openat));
}

int openat64(int dirfd, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  return openCounted(dirfd, name, flags, mode, NEXT(openat64));
}

// open(path) as openat(AT_FDCWD, path): the stand-in opens the device root so.
static int openAtCwd(int dirfd, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (mode_t)va_arg(args, int);
  va_end(args);
  (void)dirfd;
  return NEXT(open)(name, flags, mode);
}

static int openAtCwd64(int dirfd, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (mode_t)va_arg(args, int);
  va_end(args);
  (void)dirfd;
  return NEXT(open64)(name, flags, mode);
}

int open(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  return openCounted(AT_FDCWD, name, flags, mode, openAtCwd);
}

int open64(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  return openCounted(AT_FDCWD, name, flags, mode, openAtCwd64);
}

int close(int fd) {
  if (fd >= 0 && fd < kMaxTracked) g_tracked[fd] = 0;
  return NEXT(close)(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (tracked(fd) && counted(kWrite) != 0) return -1;
  return NEXT(write)(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  if (tracked(fd) && counted(kWrite) != 0) return -1;
  return NEXT(pwrite)(fd, bytes, count, at);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t at) {
  if (tracked(fd) && counted(kWrite) != 0) return -1;
  return NEXT(pwrite64)(fd, bytes, count, at);
}

int ftruncate(int fd, off_t length) {
  if (tracked(fd) && counted(kOther) != 0) return -1;
  return NEXT(ftruncate)(fd, length);
}

int fsync(int fd) {
  if (flushFails(fd)) return -1;
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (flushFails(fd)) return -1;
  return NEXT(fdatasync)(fd);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if ((isUnder(fromDir, from) || isUnder(toDir, to)) && counted(kName) != 0) return -1;
  return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if ((isUnder(fromDir, from) || isUnder(toDir, to)) && counted(kName) != 0) return -1;
  return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
  if ((isUnder(AT_FDCWD, from) || isUnder(AT_FDCWD, to)) && counted(kName) != 0) return -1;
  return NEXT(rename)(from, to);
}

int unlinkat(int dirfd, const char* name, int flags) {
  if (isUnder(dirfd, name) && counted(kName) != 0) return -1;
  return NEXT(unlinkat)(dirfd, name, flags);
}

int unlink(const char* name) {
  if (isUnder(AT_FDCWD, name) && counted(kName) != 0) return -1;
  return NEXT(unlink)(name);
}

int rmdir(const char* name) {
  if (isUnder(AT_FDCWD, name) && counted(kName) != 0) return -1;
  return NEXT(rmdir)(name);
}

int mkdirat(int dirfd, const char* name, mode_t mode) {
  if (isUnder(dirfd, name) && counted(kOther) != 0) return -1;
  return NEXT(mkdirat)(dirfd, name, mode);
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** answers) {
  if (g_stallLookup) {
    for (;;) pause();
  }
  return NEXT(getaddrinfo)(node, service, hints, answers);
}
