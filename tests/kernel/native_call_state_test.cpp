#include "kernel/native_call_state.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr NativeCallWord kPattern = 0xA5A5A5A5u;

// A context over a local region whose words after it are a guard, made current for the test.
class NativeCallStateTest : public testing::Test {
 protected:
  static constexpr uint32_t kWords = 32;

  void SetUp() override {
    for (NativeCallWord& w : region_) w = kPattern;
    Vorn_contextInitRegion(&context_, region_, kWords * sizeof(NativeCallWord), nullptr);
    Vorn_contextSwitch(&context_);
    VornRT_saveJavaContext(NativeFrameRegisters{});
  }
  void TearDown() override {
    Vorn_contextSwitch(nullptr);
    Vorn_contextRelease(&context_);
  }

  // Every root entry the collector would see, in order: (slot, 0) or (pointer slot, array entry).
  std::vector<std::pair<void*, NativeCallWord>> entries() {
    std::vector<std::pair<void*, NativeCallWord>> seen;
    Vorn_forEachRootEntry(
        &context_, [&](void** slot) { seen.emplace_back(slot, 0); },
        [&](void** pointer, NativeCallWord* arrayEntry) { seen.emplace_back(pointer, *arrayEntry); });
    return seen;
  }

  NativeCallWord region_[kWords + 2];  // two guard words after the region
  NativeContext context_{};
};

TEST_F(NativeCallStateTest, FreshContextStartsAfterTheBaseFrameRecord) {
  EXPECT_EQ(Vorn_nativeCallStateBase, region_);
  EXPECT_EQ(Vorn_nativeFrameRecord, region_ + 1);
  EXPECT_EQ(Vorn_nativeCallStateAdr, region_ + 1 + kNativeFrameRecordWords);
  EXPECT_EQ(Vorn_nativeCallStateLimit, region_ + kWords);
  EXPECT_TRUE(entries().empty());
}

TEST_F(NativeCallStateTest, RootEntriesAreSeenAcrossEntryLinks) {
  int a = 0, b = 0, c = 0;
  void* pa = &a;
  void* pb = &b;
  void* interior = &c;
  NativeRootScope outer;
  outer.push(&pa);
  outer.pushInterior(&interior, &c);
  // Native code enters Java, which calls another native that registers a root of its own.
  VornRT_enterJava();
  VornRT_saveJavaContext(NativeFrameRegisters{});
  {
    NativeRootScope inner;
    inner.push(&pb);
    const auto seen = entries();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, static_cast<void*>(&pb));
    EXPECT_EQ(seen[1].first, static_cast<void*>(&pa));
    EXPECT_EQ(seen[2].first, static_cast<void*>(&interior));
    EXPECT_EQ(seen[2].second, reinterpret_cast<NativeCallWord>(&c));
  }
  NativeCallWord* const topAfterLink = Vorn_nativeFrameRecord + kNativeFrameRecordWords;
  EXPECT_EQ(Vorn_nativeCallStateAdr, topAfterLink);
  VornRT_leaveJava();
  EXPECT_EQ(Vorn_nativeFrameRecord, region_ + 1);
  EXPECT_EQ(Vorn_nativeCallStateAdr, region_ + 1 + kNativeFrameRecordWords + 4);
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(NativeCallStateTest, ScopeRestoresTheTop) {
  NativeCallWord* const top = Vorn_nativeCallStateAdr;
  void* p = nullptr;
  {
    NativeRootScope scope;
    scope.push(&p);
    scope.push(&p);
    EXPECT_EQ(Vorn_nativeCallStateAdr, top + 2);
  }
  EXPECT_EQ(Vorn_nativeCallStateAdr, top);
}

TEST_F(NativeCallStateTest, SwitchingContextsSavesAndRestoresTheGlobals) {
  NativeCallWord other[16];
  NativeContext second{};
  Vorn_contextInitRegion(&second, other, sizeof other, nullptr);
  void* p = nullptr;
  Vorn_pushRoot(&p);
  NativeCallWord* const top = Vorn_nativeCallStateAdr;
  Vorn_contextSwitch(&second);
  EXPECT_EQ(Vorn_nativeCallStateBase, other);
  EXPECT_EQ(Vorn_nativeCallStateAdr, other + 1);
  EXPECT_EQ(Vorn_currentContext(), &second);
  Vorn_contextSwitch(&context_);
  EXPECT_EQ(Vorn_nativeCallStateAdr, top);
  EXPECT_EQ(Vorn_liveContexts(), &second);
  EXPECT_EQ(Vorn_liveContexts()->nextLive, &context_);
  Vorn_contextRelease(&second);
  EXPECT_EQ(Vorn_liveContexts(), &context_);
}

TEST_F(NativeCallStateTest, PopFrameUnwindsOneLinkAndStopsAtTheBase) {
  VornRT_enterJava();
  VornRT_saveJavaContext(NativeFrameRegisters{});
  Vorn_contextSave(&context_);
  EXPECT_EQ(Vorn_contextPopFrame(&context_), 1);
  EXPECT_EQ(Vorn_nativeFrameRecord, region_ + 1);
  EXPECT_EQ(Vorn_contextPopFrame(&context_), 0);
}

using NativeCallStateDeathTest = NativeCallStateTest;

TEST_F(NativeCallStateDeathTest, PushThatWouldReachTheLimitStops) {
  void* p = nullptr;
  // The last word of the region is never used: a push needs the word after it below the limit.
  Vorn_nativeCallStateAdr = Vorn_nativeCallStateLimit - 3;
  Vorn_pushRoot(&p);
  Vorn_pushRoot(&p);
  EXPECT_EQ(region_[kWords - 1], kPattern);
  EXPECT_EXIT(Vorn_pushRoot(&p), testing::ExitedWithCode(kVornAssertExitStatus),
              "ASSERTION FAILED in .*\\(Vorn_nativeCallStateAdr \\+ 1\\) < "
              "Vorn_nativeCallStateLimit\r\n");
  EXPECT_EQ(region_[kWords - 1], kPattern);
  EXPECT_EQ(region_[kWords], kPattern);
}

TEST_F(NativeCallStateDeathTest, TripleThatWouldReachTheLimitStops) {
  void* p = nullptr;
  Vorn_nativeCallStateAdr = Vorn_nativeCallStateLimit - 4;
  Vorn_pushInteriorRoot(&p, &p);
  EXPECT_EQ(Vorn_nativeCallStateAdr, Vorn_nativeCallStateLimit - 1);
  EXPECT_EQ(region_[kWords - 1], kPattern);
  Vorn_nativeCallStateAdr = Vorn_nativeCallStateLimit - 3;
  EXPECT_EXIT(Vorn_pushInteriorRoot(&p, &p), testing::ExitedWithCode(kVornAssertExitStatus),
              "\\(Vorn_nativeCallStateAdr \\+ 3\\) < Vorn_nativeCallStateLimit\r\n");
  EXPECT_EQ(region_[kWords - 1], kPattern);
  EXPECT_EQ(region_[kWords], kPattern);
}

}  // namespace
