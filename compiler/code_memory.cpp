// The executable memory compiled code is placed in (compiler/codegen.h).
#include "compiler/codegen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn::codegen {

// Executable memory: one reservation in the low 2 GB, filled from its start. Code placed goes on
// pages of its own, made from a memory file of its own: the code is written into the file (never
// through a mapping), the file is sealed against every further write and mapped read+execute over
// the reservation. No page is ever writable, and none changes its protection, which would make
// every processor that ran the program flush its TLB (measured at 0.5 to 1.5 ms a change on a busy
// machine, many times what writing the code costs). Where the system has no sealed memory files, placing code makes the pages it
// touches writable (and not executable), copies it and makes them executable (and not writable)
// again; compiled code runs only on the thread that compiles, never during a compilation.

namespace {

constexpr size_t kCodeReservation = size_t{256} << 20;

struct CodeMemory {
  uint8_t* base = nullptr;
  size_t used = 0;
  size_t committed = 0;  // bytes from base whose pages are mapped read+execute
  bool failed = false;
  uint32_t releases = 0;
  bool unsealed = false;  // the system has no sealed memory files
  std::vector<uint8_t> staging;  // the code being placed, before it goes into its file
};
CodeMemory g_memory;

size_t pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Places size bytes that fill writes on pages of their own from a sealed memory file. Null when
// it cannot; *unsupported when the system has no such files.
const uint8_t* placeSealed(CodeMemory& m, size_t size, const std::function<bool(uint8_t* at)>& fill,
                           bool* unsupported) {
  const size_t page = pageSize();
  const size_t start = (m.used + page - 1) & ~(page - 1);
  const size_t bytes = (size + page - 1) & ~(page - 1);
  if (start > kCodeReservation || bytes > kCodeReservation - start) return nullptr;
  const int fd = memfd_create("vorn-code", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    *unsupported = errno == ENOSYS || errno == EINVAL;
    return nullptr;
  }
  m.staging.assign(bytes, 0xcc);
  bool placed = fill(m.staging.data()) && ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  for (size_t done = 0; placed && done < bytes;) {
    const ssize_t n = pwrite(fd, m.staging.data() + done, bytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    placed = n > 0;
    if (placed) done += static_cast<size_t>(n);
  }
  placed = placed && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
  if (placed) {
    placed = mmap(m.base + start, bytes, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
    if (!placed) {
      // The range stays reserved (a failed fixed mapping may have taken the reservation's pages).
      mmap(m.base + start, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    }
  }
  close(fd);
  if (!placed) return nullptr;
  m.used = start + bytes;
  if (m.used > m.committed) m.committed = m.used;
  return m.base + start;
}

}  // namespace

const uint8_t* placeCode(const void* bytes, size_t size) {
  return placeCodeWith(size, [&](uint8_t* at) {
    std::memcpy(at, bytes, size);
    return true;
  });
}

const uint8_t* placeCodeWith(size_t size, const std::function<bool(uint8_t* at)>& fill) {
  CodeMemory& m = g_memory;
  if (m.base == nullptr && !m.failed) {
#ifdef MAP_32BIT
    constexpr int kLow = MAP_32BIT;  // the first 2 GB
#else
    constexpr int kLow = 0;
#endif
    void* p = mmap(nullptr, kCodeReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | kLow, -1, 0);
    if (p != MAP_FAILED && reinterpret_cast<uintptr_t>(p) + kCodeReservation > (uintptr_t{1} << 31)) {
      munmap(p, kCodeReservation);
      p = MAP_FAILED;
    }
    if (p == MAP_FAILED) {
      m.failed = true;
      return nullptr;
    }
    m.base = static_cast<uint8_t*>(p);
  }
  if (m.base == nullptr || size == 0) return nullptr;
  if (!m.unsealed) {
    bool unsupported = false;
    const uint8_t* placed = placeSealed(m, size, fill, &unsupported);
    if (placed != nullptr || !unsupported) return placed;
    m.unsealed = true;
  }
  const size_t start = (m.used + 63) & ~size_t{63};
  if (size == 0 || size > kCodeReservation - start) return nullptr;
  const size_t page = pageSize();
  const size_t first = start & ~(page - 1);
  const size_t end = (start + size + page - 1) & ~(page - 1);
  if (mprotect(m.base + first, end - first, PROT_READ | PROT_WRITE) != 0) return nullptr;
  const bool filled = fill(m.base + start);
  if (mprotect(m.base + first, end - first, PROT_READ | PROT_EXEC) != 0) {
    // Pages left writable must never run: nothing sound remains to do.
    std::fprintf(stderr, "vorn: compiled code could not be made executable\n");
    std::abort();
  }
  m.used = start + size;
  if (end > m.committed) m.committed = end;
  return filled ? m.base + start : nullptr;
}

void releaseCodeMemory() {
  CodeMemory& m = g_memory;
  if (m.base != nullptr && m.committed != 0) {
    // Back to an inaccessible, empty reservation.
    mmap(m.base, m.committed, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  }
  m.used = 0;
  m.committed = 0;
  ++m.releases;
}

uint32_t codeMemoryReleases() { return g_memory.releases; }

size_t codeMemoryUsed() { return g_memory.used; }

}  // namespace vorn::codegen
