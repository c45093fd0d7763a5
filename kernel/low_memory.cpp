#include "kernel/low_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kernel/ref.h"
#include "kernel/vorn_assert.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_LOW_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_LOW_MEMORY_ASAN 1
#endif
#endif
#ifndef VORN_LOW_MEMORY_ASAN
#define VORN_LOW_MEMORY_ASAN 0
#endif

#if VORN_LOW_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The allocator reads and writes block headers and free space, which the sanitizer sees poisoned.
#define VORN_ALLOCATOR __attribute__((no_sanitize_address))
#else
#define VORN_ALLOCATOR
#endif

namespace vorn {

size_t lowMemorySizeFromSetting(const char* text, bool* accepted) {
  constexpr size_t kDefault = kLowMemoryDefaultMegabytes << 20;
  if (accepted != nullptr) *accepted = false;
  if (text == nullptr || *text == '\0') return kDefault;
  size_t megabytes = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefault;
    megabytes = megabytes * 10 + static_cast<size_t>(*p - '0');
    if (megabytes > kLowMemoryMaxMegabytes) return kDefault;
  }
  if (megabytes < kLowMemoryMinMegabytes) return kDefault;
  if (accepted != nullptr) *accepted = true;
  return megabytes << 20;
}

}  // namespace vorn

namespace {

constexpr bool kAsan = VORN_LOW_MEMORY_ASAN != 0;

// A block: a 16-byte header, then the caller's bytes, then (with the sanitizer) a red zone. Free
// blocks keep their list links after the header. Neighbouring free blocks are always merged, so a
// free block's neighbours are in use (or the region's ends).
constexpr size_t kAlign = vorn::kLowMemoryAlignment;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kMinBlock = 32;
constexpr size_t kInUse = 1;
constexpr size_t kPrevInUse = 2;
constexpr size_t kQuarantined = 4;
constexpr size_t kFlagBits = kAlign - 1;
constexpr size_t kRedZone = kAsan ? 16 : 0;

// Bins: one per block size from 32 to 1024 bytes, then one per power of two.
constexpr size_t kSmallLimit = 1024;
constexpr int kSmallBins = static_cast<int>(kSmallLimit / kAlign) - 1;
constexpr int kBins = kSmallBins + 40;

// Freed blocks wait this long (under the sanitizer) before they can be handed out again.
constexpr size_t kQuarantineEntries = kAsan ? 4096 : 1;
constexpr size_t kQuarantineBytes = size_t{1} << 20;

// The region is placed from just below the Java world's limit downwards, clear of the program, its
// class image at 0x10000000 and the C heap that grows above them.
constexpr uintptr_t kRegionTop = 0x7ff00000;
constexpr uintptr_t kRegionFloor = 0x20000000;
constexpr uintptr_t kPlacementStep = uintptr_t{64} << 20;
static_assert(kRegionTop <= vorn::kLowAddressLimit);
static_assert(kRegionTop - (vorn::kLowMemoryMaxMegabytes << 20) >= kRegionFloor);

struct Block {
  size_t prevSize;   // the previous block's size, kept while that block is free
  size_t sizeFlags;  // this block's size | kInUse | kPrevInUse | kQuarantined
  Block* next;       // free blocks: the links of their bin
  Block* prev;

  VORN_ALLOCATOR size_t size() const { return sizeFlags & ~kFlagBits; }
  VORN_ALLOCATOR bool inUse() const { return (sizeFlags & kInUse) != 0; }
  VORN_ALLOCATOR bool prevInUse() const { return (sizeFlags & kPrevInUse) != 0; }
  Block* at(size_t offset) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(this) + offset); }
  void* payload() { return reinterpret_cast<char*>(this) + kHeaderBytes; }
};
static_assert(sizeof(Block) == kMinBlock);

struct Region {
  std::mutex lock;
  char* base = nullptr;
  char* end = nullptr;
  Block* top = nullptr;  // the free block that reaches the end; in no bin
  Block* bins[kBins] = {};
  uint64_t binMap[2] = {};
  size_t bytesInUse = 0;
  Block* quarantine[kQuarantineEntries] = {};
  size_t quarantineFirst = 0;
  size_t quarantineCount = 0;
  size_t quarantineBytes = 0;
};
static_assert(kBins <= 128);

Region g;
std::once_flag g_reserved;

void poison(const void* p, size_t n) {
#if VORN_LOW_MEMORY_ASAN
  __asan_poison_memory_region(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void unpoison(const void* p, size_t n) {
#if VORN_LOW_MEMORY_ASAN
  __asan_unpoison_memory_region(p, n);
#else
  (void)p;
  (void)n;
#endif
}

VORN_ALLOCATOR void reserve() {
  const char* setting = std::getenv("VORN_LOW_MEMORY");
  bool accepted = false;
  const size_t size = vorn::lowMemorySizeFromSetting(setting, &accepted);
  if (!accepted && setting != nullptr && *setting != '\0') {
    std::fprintf(stderr, "vorn: VORN_LOW_MEMORY=%s ignored: the region is megabytes, from %zu to %zu (%zu)\n", setting,
                 vorn::kLowMemoryMinMegabytes, vorn::kLowMemoryMaxMegabytes, size >> 20);
  }
  for (uintptr_t regionEnd = kRegionTop; regionEnd - size >= kRegionFloor; regionEnd -= kPlacementStep) {
    void* const want = reinterpret_cast<void*>(regionEnd - size);
    void* const got = mmap(want, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == want) {
      g.base = static_cast<char*>(got);
      g.end = g.base + size;
      g.top = reinterpret_cast<Block*>(g.base);
      g.top->prevSize = 0;
      g.top->sizeFlags = size | kPrevInUse;
      poison(g.base, size);
#if VORN_LOW_MEMORY_ASAN
      // Records here may hold the only pointer to a C heap block: the leak check reads them too.
      __lsan_register_root_region(g.base, size);
#endif
      return;
    }
    // Something lies there already, or an old kernel took the address as a mere hint.
    if (got != MAP_FAILED) munmap(got, size);
  }
  std::fprintf(stderr, "vorn: no room for the low-memory region of %zu MB below 0x%lx\n", size >> 20,
               static_cast<unsigned long>(vorn::kLowAddressLimit));
}

bool reserved() {
  std::call_once(g_reserved, reserve);
  return g.base != nullptr;
}

int binIndex(size_t size) {
  if (size <= kSmallLimit) return static_cast<int>(size / kAlign) - 2;
  // (1024, 2048] is the first large bin, then one per power of two.
  const int bits = static_cast<int>(std::bit_width(size - 1));
  return std::min(kSmallBins + bits - 11, kBins - 1);
}

VORN_ALLOCATOR void insert(Block* b) {
  const int i = binIndex(b->size());
  b->prev = nullptr;
  b->next = g.bins[i];
  if (b->next != nullptr) b->next->prev = b;
  g.bins[i] = b;
  g.binMap[i / 64] |= uint64_t{1} << (i % 64);
}

VORN_ALLOCATOR void unlink(Block* b) {
  const int i = binIndex(b->size());
  if (b->prev != nullptr) {
    b->prev->next = b->next;
  } else {
    g.bins[i] = b->next;
  }
  if (b->next != nullptr) b->next->prev = b->prev;
  if (g.bins[i] == nullptr) g.binMap[i / 64] &= ~(uint64_t{1} << (i % 64));
}

// Makes an in-use block free: merged with free neighbours, joined to the top or put in its bin.
VORN_ALLOCATOR void release(Block* b) {
  poison(b, b->size());
  Block* const next = b->at(b->size());
  size_t size = b->size();
  if (!b->prevInUse()) {
    Block* const before = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) - b->prevSize);
    unlink(before);
    size += before->size();
    b = before;
  }
  const size_t prevFlag = b->sizeFlags & kPrevInUse;
  if (next == g.top) {
    b->sizeFlags = (size + next->size()) | prevFlag;
    g.top = b;
    return;
  }
  if (!next->inUse()) {
    unlink(next);
    size += next->size();
  }
  b->sizeFlags = size | prevFlag;
  Block* const after = b->at(size);
  after->prevSize = size;
  after->sizeFlags &= ~kPrevInUse;
  insert(b);
}

// Hands out the first `need` bytes of a free block taken from its bin; the rest stays free.
VORN_ALLOCATOR Block* use(Block* b, size_t need) {
  size_t size = b->size();
  if (size - need >= kMinBlock) {
    Block* const rest = b->at(need);
    rest->sizeFlags = (size - need) | kPrevInUse;
    rest->at(size - need)->prevSize = size - need;
    insert(rest);
    size = need;
  } else {
    b->at(size)->sizeFlags |= kPrevInUse;
  }
  b->sizeFlags = size | kInUse | (b->sizeFlags & kPrevInUse);
  g.bytesInUse += size;
  return b;
}

VORN_ALLOCATOR Block* takeFromBins(size_t need) {
  int i = binIndex(need);
  if (i >= kSmallBins) {
    // A large bin also holds blocks smaller than need: the best fit among them.
    Block* best = nullptr;
    for (Block* b = g.bins[i]; b != nullptr; b = b->next) {
      if (b->size() >= need && (best == nullptr || b->size() < best->size())) best = b;
    }
    if (best != nullptr) {
      unlink(best);
      return use(best, need);
    }
    ++i;
  }
  // Every block of bin i on fits (a small bin holds blocks of exactly its size).
  for (int w = i / 64; w < 2; ++w) {
    uint64_t bits = g.binMap[w];
    if (w == i / 64) bits &= ~uint64_t{0} << (i % 64);
    if (bits != 0) {
      Block* const b = g.bins[w * 64 + std::countr_zero(bits)];
      unlink(b);
      return use(b, need);
    }
  }
  return nullptr;
}

VORN_ALLOCATOR Block* takeFromTop(size_t need) {
  Block* const t = g.top;
  const size_t size = t->size();
  if (size < need || size - need < kMinBlock) return nullptr;
  g.top = t->at(need);
  g.top->sizeFlags = (size - need) | kPrevInUse;
  t->sizeFlags = need | kInUse | (t->sizeFlags & kPrevInUse);
  g.bytesInUse += need;
  return t;
}

VORN_ALLOCATOR Block* take(size_t need) {
  Block* b = takeFromBins(need);
  return b != nullptr ? b : takeFromTop(need);
}

// Gives the tail of an in-use block beyond `need` back when it makes a block of its own.
VORN_ALLOCATOR void trim(Block* b, size_t need) {
  const size_t size = b->size();
  if (size - need < kMinBlock) return;
  Block* const tail = b->at(need);
  tail->sizeFlags = (size - need) | kInUse | kPrevInUse;
  b->sizeFlags = need | (b->sizeFlags & kFlagBits);
  g.bytesInUse -= size - need;
  release(tail);
}

VORN_ALLOCATOR Block* takeAligned(size_t need, size_t alignment) {
  // Room to move the start to an aligned address with a free block of its own in front.
  Block* b = take(need + alignment + kMinBlock);
  if (b == nullptr) return nullptr;
  const auto payload = reinterpret_cast<uintptr_t>(b->payload());
  uintptr_t aligned = (payload + alignment - 1) & ~(alignment - 1);
  if (aligned != payload) {
    if (aligned - payload < kMinBlock) aligned += alignment;
    const size_t lead = aligned - payload;
    Block* const moved = b->at(lead);
    moved->sizeFlags = (b->size() - lead) | kInUse;
    moved->prevSize = lead;
    b->sizeFlags = lead | kInUse | (b->sizeFlags & kPrevInUse);
    g.bytesInUse -= lead;
    release(b);
    b = moved;
  }
  trim(b, need);
  return b;
}

VORN_ALLOCATOR void evictOldest() {
  Block* const b = g.quarantine[g.quarantineFirst];
  g.quarantineFirst = (g.quarantineFirst + 1) % kQuarantineEntries;
  --g.quarantineCount;
  g.quarantineBytes -= b->size();
  b->sizeFlags &= ~kQuarantined;
  release(b);
}

VORN_ALLOCATOR void retire(Block* b) {
  if constexpr (!kAsan) {
    release(b);
    return;
  }
  poison(b, b->size());
  while (g.quarantineCount == kQuarantineEntries ||
         (g.quarantineCount != 0 && g.quarantineBytes + b->size() > kQuarantineBytes)) {
    evictOldest();
  }
  b->sizeFlags |= kQuarantined;
  g.quarantine[(g.quarantineFirst + g.quarantineCount) % kQuarantineEntries] = b;
  ++g.quarantineCount;
  g.quarantineBytes += b->size();
}

VORN_ALLOCATOR void* allocate(size_t size, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (!reserved()) return nullptr;
  if (size > static_cast<size_t>(g.end - g.base)) return nullptr;
  alignment = std::max(alignment, kAlign);
  const size_t need = std::max(kMinBlock, (kHeaderBytes + size + kRedZone + kAlign - 1) & ~(kAlign - 1));
  std::lock_guard<std::mutex> hold(g.lock);
  for (;;) {
    Block* const b = alignment == kAlign ? take(need) : takeAligned(need, alignment);
    if (b != nullptr) {
      unpoison(b->payload(), size);
      return b->payload();
    }
    if (g.quarantineCount == 0) return nullptr;
    // Quarantined blocks are the last reserve.
    while (g.quarantineCount != 0) evictOldest();
  }
}

}  // namespace

void* Vorn_lowAlloc(size_t size) { return allocate(size, kAlign); }

void* Vorn_lowAllocZeroed(size_t size) {
  void* const p = allocate(size, kAlign);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void* Vorn_lowAllocAligned(size_t size, size_t alignment) { return allocate(size, alignment); }

void Vorn_lowAdviseWhole(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kLargePage - 1);
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

void Vorn_lowGiveBack(void* p, size_t size) {
  if (p == nullptr || size == 0) return;
  VORN_ASSERT(Vorn_isLowAddress(p) && size <= static_cast<size_t>(g.end - static_cast<char*>(p)));
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(page - 1);
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

VORN_ALLOCATOR void Vorn_lowFree(void* p) {
  if (p == nullptr) return;
  VORN_ASSERT(Vorn_isLowAddress(p) && (reinterpret_cast<uintptr_t>(p) & (kAlign - 1)) == 0);
  std::lock_guard<std::mutex> hold(g.lock);
  Block* const b = reinterpret_cast<Block*>(static_cast<char*>(p) - kHeaderBytes);
  VORN_ASSERT((b->sizeFlags & (kInUse | kQuarantined)) == kInUse);
  g.bytesInUse -= b->size();
  retire(b);
}

bool Vorn_isLowAddress(const void* p) {
  if (!reserved()) return false;
  const auto* c = static_cast<const char*>(p);
  return c >= g.base && c < g.end;
}

LowMemoryInfo Vorn_lowMemoryInfo() {
  if (!reserved()) return LowMemoryInfo{nullptr, 0, 0};
  std::lock_guard<std::mutex> hold(g.lock);
  return LowMemoryInfo{g.base, static_cast<size_t>(g.end - g.base), g.bytesInUse};
}
