// The low-memory region and its allocator: placement below the Java world's limit, the size
// setting, alignment, merging of freed neighbours, exhaustion, pages given back, threads, and the
// sanitizer's view of free space and red zones.
#include "kernel/low_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/ref.h"
#include "kernel/vorn_assert.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#else
#define VORN_TEST_ASAN 0
#endif

namespace vorn {
namespace {

bool aligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(LowMemoryTest, RegionLiesBelowTheJavaWorldLimitWithTheSetSize) {
  const LowMemoryInfo info = Vorn_lowMemoryInfo();
  ASSERT_NE(info.base, nullptr);
  EXPECT_EQ(info.size, lowMemorySizeFromSetting(std::getenv("VORN_LOW_MEMORY")));
  const auto base = reinterpret_cast<uintptr_t>(info.base);
  EXPECT_LE(base + info.size, kLowAddressLimit);
  // Clear of the class image at 0x10000000 and the program below it.
  EXPECT_GE(base, uintptr_t{0x20000000});
  EXPECT_TRUE(Vorn_isLowAddress(info.base));
  EXPECT_FALSE(Vorn_isLowAddress(static_cast<const char*>(info.base) + info.size));
  int onTheStack = 0;
  EXPECT_FALSE(Vorn_isLowAddress(&onTheStack));
}

TEST(LowMemoryTest, SettingIsWholeMegabytesWithinLimits) {
  constexpr size_t kMegabyte = size_t{1} << 20;
  const size_t fallback = kLowMemoryDefaultMegabytes * kMegabyte;
  struct Case {
    const char* text;
    size_t bytes;
  };
  const Case cases[] = {{nullptr, fallback}, {"", fallback},          {"64", 64 * kMegabyte},
                        {"1", fallback},     {"7", fallback},         {"8", 8 * kMegabyte},
                        {"1024", 1024 * kMegabyte}, {"1025", fallback},
                        {"0", fallback},     {"12M", fallback},       {"-5", fallback},
                        {"99999999999999999999", fallback}};
  for (const Case& c : cases) EXPECT_EQ(lowMemorySizeFromSetting(c.text), c.bytes) << (c.text ? c.text : "null");
}

TEST(LowMemoryTest, BlocksAreAlignedLowAndDisjoint) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 1000, 1024, 1025, 5000, 70000, size_t{1} << 20};
  std::vector<uint8_t*> blocks;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    auto* p = static_cast<uint8_t*>(Vorn_lowAlloc(sizes[i]));
    ASSERT_NE(p, nullptr) << sizes[i];
    EXPECT_TRUE(aligned(p, kLowMemoryAlignment)) << sizes[i];
    EXPECT_TRUE(Vorn_isLowAddress(p));
    std::memset(p, static_cast<int>(i + 1), sizes[i]);
    blocks.push_back(p);
  }
  // No block overlaps another: each still holds its own pattern.
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (size_t k = 0; k < sizes[i]; ++k) ASSERT_EQ(blocks[i][k], i + 1) << sizes[i] << " at " << k;
  }
  for (size_t i = 0; i < blocks.size(); i += 2) Vorn_lowFree(blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) Vorn_lowFree(blocks[i]);
  Vorn_lowFree(nullptr);
}

TEST(LowMemoryTest, AlignedAndZeroedBlocks) {
  for (const size_t alignment : {size_t{16}, size_t{32}, size_t{64}, size_t{4096}, size_t{65536}}) {
    void* p = Vorn_lowAllocAligned(100, alignment);
    ASSERT_NE(p, nullptr) << alignment;
    EXPECT_TRUE(aligned(p, alignment)) << alignment;
    Vorn_lowFree(p);
  }
  EXPECT_EQ(Vorn_lowAllocAligned(100, 0), nullptr);
  EXPECT_EQ(Vorn_lowAllocAligned(100, 48), nullptr);
  // A zeroed block is zero even where freed blocks left their bytes.
  std::vector<void*> dirty;
  for (int i = 0; i < 8; ++i) {
    dirty.push_back(Vorn_lowAlloc(300));
    std::memset(dirty.back(), 0xAB, 300);
  }
  for (void* p : dirty) Vorn_lowFree(p);
  auto* z = static_cast<uint8_t*>(Vorn_lowAllocZeroed(300));
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(std::all_of(z, z + 300, [](uint8_t b) { return b == 0; }));
  Vorn_lowFree(z);
}

TEST(LowMemoryTest, ExhaustionIsNullAndFreedNeighboursMergeAgain) {
  const LowMemoryInfo info = Vorn_lowMemoryInfo();
  constexpr size_t kPiece = size_t{1} << 20;
  std::vector<void*> pieces;
  for (;;) {
    void* p = Vorn_lowAlloc(kPiece);
    if (p == nullptr) break;
    pieces.push_back(p);
    ASSERT_LE(pieces.size(), info.size / kPiece) << "more pieces than the region holds";
  }
  EXPECT_GE(pieces.size(), (info.size - info.bytesInUse) / kPiece - 3);
  EXPECT_EQ(Vorn_lowAlloc(kPiece), nullptr);
  // Freed in a shuffled order, the pieces merge back into one free run: a block of three quarters
  // of the region fits again.
  std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
  for (void* p : pieces) Vorn_lowFree(p);
  EXPECT_EQ(Vorn_lowMemoryInfo().bytesInUse, info.bytesInUse);
  void* big = Vorn_lowAlloc(info.size / 4 * 3);
  EXPECT_NE(big, nullptr);
  Vorn_lowFree(big);
  // A size no region holds is refused at once.
  EXPECT_EQ(Vorn_lowAlloc(SIZE_MAX), nullptr);
  EXPECT_EQ(Vorn_lowAlloc(info.size + 1), nullptr);
}

// Giving back part of a block: the whole pages inside the range leave the resident set and read
// as zeros; every other byte (the block's own outside the range or in a partial page, and its
// neighbours', headers included) keeps its value, and the block frees and merges as before.
TEST(LowMemoryTest, GivenBackPagesReadAsZerosAndNothingElseChanges) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct Range {
    size_t from, size;  // in the block of 8 pages
  } const ranges[] = {
      {0, 8 * page},                  // the whole block
      {1, 8 * page - 1},              // from a byte past the start: its first page stays
      {page / 2, 3 * page},           // partial pages either side: two whole pages go
      {2 * page, page},               // exactly one page
      {3 * page + 1, page},           // less than a whole page: nothing goes
      {0, 0},                         // nothing
  };
  for (const Range& r : ranges) {
    const std::string at = "from " + std::to_string(r.from) + " size " + std::to_string(r.size);
    const size_t bytes = 8 * page;
    auto* before = static_cast<uint8_t*>(Vorn_lowAlloc(page));
    auto* block = static_cast<uint8_t*>(Vorn_lowAllocAligned(bytes, page));
    auto* after = static_cast<uint8_t*>(Vorn_lowAlloc(page));
    ASSERT_TRUE(before != nullptr && block != nullptr && after != nullptr) << at;
    std::memset(before, 0x11, page);
    std::memset(block, 0x5A, bytes);
    std::memset(after, 0x22, page);
    Vorn_lowGiveBack(block + r.from, r.size);
    const size_t first = (r.from + page - 1) / page * page, end = (r.from + r.size) / page * page;
    for (size_t i = 0; i < bytes; ++i) {
      const uint8_t expected = i >= first && i < end ? 0 : 0x5A;
      ASSERT_EQ(block[i], expected) << at << ", byte " << i;
    }
    EXPECT_TRUE(std::all_of(before, before + page, [](uint8_t b) { return b == 0x11; })) << at;
    EXPECT_TRUE(std::all_of(after, after + page, [](uint8_t b) { return b == 0x22; })) << at;
    Vorn_lowFree(before);
    Vorn_lowFree(block);
    Vorn_lowFree(after);
  }
  // The pages really go: none of a given-back block's pages is resident until it is written.
  const size_t bytes = 64 * page;
  auto* block = static_cast<uint8_t*>(Vorn_lowAllocAligned(bytes, page));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, bytes);
  Vorn_lowGiveBack(block, bytes);
  std::vector<unsigned char> resident(64);
  ASSERT_EQ(mincore(block, bytes, resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return (c & 1) != 0; }), 0);
  Vorn_lowFree(block);
}

TEST(LowMemoryTest, ObjectsAndContainers) {
  struct Record {
    explicit Record(int v) : value(v) {}
    int value;
    int constructed = 1;
  };
  Record* r = lowNew<Record>(41);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(Vorn_isLowAddress(r));
  EXPECT_EQ(r->value + r->constructed, 42);
  lowDelete(r);
  lowDelete<Record>(nullptr);
  std::vector<uint32_t, LowAllocator<uint32_t>> words;
  for (uint32_t i = 0; i < 10000; ++i) words.push_back(i);
  EXPECT_TRUE(Vorn_isLowAddress(words.data()));
  EXPECT_EQ(words[9999], 9999u);
}

TEST(LowMemoryTest, ThreadsAllocateAndFreeAtTheSameTime) {
  const LowMemoryInfo before = Vorn_lowMemoryInfo();
  auto work = [](uint8_t tag) {
    std::mt19937 random(tag);
    std::vector<std::pair<uint8_t*, size_t>> held;
    for (int i = 0; i < 3000; ++i) {
      if (!held.empty() && random() % 3 == 0) {
        const size_t k = random() % held.size();
        auto [p, n] = held[k];
        for (size_t j = 0; j < n; ++j) {
          if (p[j] != tag) std::abort();  // another thread wrote into this block
        }
        Vorn_lowFree(p);
        held[k] = held.back();
        held.pop_back();
        continue;
      }
      const size_t n = 1 + random() % 3000;
      auto* p = static_cast<uint8_t*>(Vorn_lowAlloc(n));
      if (p == nullptr) std::abort();
      std::memset(p, tag, n);
      held.emplace_back(p, n);
    }
    for (auto [p, n] : held) Vorn_lowFree(p);
  };
  std::vector<std::thread> threads;
  for (uint8_t t = 1; t <= 4; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Vorn_lowMemoryInfo().bytesInUse, before.bytesInUse);
}

using LowMemoryDeathTest = ::testing::Test;

TEST(LowMemoryDeathTest, FreeingTwiceOrOutsideTheRegionStops) {
  void* p = Vorn_lowAlloc(40);
  Vorn_lowFree(p);
  EXPECT_EXIT(Vorn_lowFree(p), ::testing::ExitedWithCode(kVornAssertExitStatus), "ASSERTION FAILED in .*low_memory");
  int onTheStack = 0;
  EXPECT_EXIT(Vorn_lowFree(&onTheStack), ::testing::ExitedWithCode(kVornAssertExitStatus),
              "ASSERTION FAILED in .*low_memory");
}

// A record used after it was freed, and a write past the end of a block, are reported by the
// address sanitizer: free space and red zones are poisoned.
TEST(LowMemoryDeathTest, SanitizerReportsUseAfterFreeAndOverflow) {
  if (!VORN_TEST_ASAN) GTEST_SKIP() << "needs the address sanitizer";
  struct Peer {
    int32_t handle;
    int32_t state;
  };
  auto* freed = lowNew<Peer>(Peer{7, 1});
  ASSERT_NE(freed, nullptr);
  lowDelete(freed);
  EXPECT_DEATH({ [[maybe_unused]] volatile int32_t h = freed->handle; }, "AddressSanitizer: use-after-poison");
  auto* bytes = static_cast<volatile uint8_t*>(Vorn_lowAlloc(20));
  ASSERT_NE(bytes, nullptr);
  bytes[19] = 1;
  EXPECT_DEATH(bytes[20] = 1, "AddressSanitizer: use-after-poison");
  EXPECT_DEATH(bytes[-1] = 1, "AddressSanitizer: use-after-poison");
  Vorn_lowFree(const_cast<uint8_t*>(bytes));
}

}  // namespace
}  // namespace vorn
