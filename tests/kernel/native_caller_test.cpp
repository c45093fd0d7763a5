// Native callers: argument words become the C++ parameters of the descriptor (a long or double from
// two words, low word first; a reference as an object pointer) and the result becomes the words the
// operand stack takes.
#include "kernel/native_caller.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "kernel/low_memory.h"

namespace vorn {
namespace {

struct Seen {
  ObjectHeader* self;
  int32_t i;
  int64_t j;
  float f;
  double d;
  ObjectHeader* r;
} g_seen;

double mixed(ObjectHeader* self, int32_t i, int64_t j, float f, double d, ObjectHeader* r) {
  g_seen = Seen{self, i, j, f, d, r};
  return d * 2;
}
float halve(ObjectHeader*, float f) { return f / 2; }
int32_t negate(ObjectHeader*, int32_t i) { return -i; }
int64_t widen(ObjectHeader*, int32_t i) { return int64_t{i} << 32; }
ObjectHeader* second(ObjectHeader*, ObjectHeader*, ObjectHeader* b) { return b; }
int g_calls = 0;
void count(ObjectHeader*) { ++g_calls; }
double stubResult() { return 0.5; }

// The operand-stack words of a long or double: low word first.
template <class T>
void putWide(uint32_t* w, T v) {
  std::memcpy(w, &v, 8);
}

TEST(NativeCallerTest, ArgumentWordsBecomeTheDescriptorsTypes) {
  auto* objects = static_cast<ObjectHeader*>(Vorn_lowAllocZeroed(2 * sizeof(ObjectHeader)));
  ASSERT_NE(objects, nullptr);
  // (int, long, float, double, Object): seven words.
  uint32_t w[7];
  w[0] = static_cast<uint32_t>(-5);
  putWide(w + 1, int64_t{-0x123456789aLL});
  w[3] = std::bit_cast<uint32_t>(1.5f);
  putWide(w + 4, -2.25);
  w[6] = wordFromPointer(objects + 1);
  const uint64_t result =
      callNative<double, int32_t, int64_t, float, double, ObjectHeader*>(reinterpret_cast<const void*>(&mixed), objects, w);
  EXPECT_EQ(g_seen.self, objects);
  EXPECT_EQ(g_seen.i, -5);
  EXPECT_EQ(g_seen.j, -0x123456789aLL);
  EXPECT_EQ(g_seen.f, 1.5f);
  EXPECT_EQ(g_seen.d, -2.25);
  EXPECT_EQ(g_seen.r, objects + 1);
  EXPECT_EQ(result, std::bit_cast<uint64_t>(-4.5));
  Vorn_lowFree(objects);
}

TEST(NativeCallerTest, ResultsBecomeOperandStackWords) {
  uint32_t w[2] = {std::bit_cast<uint32_t>(3.0f), 0};
  EXPECT_EQ((callNative<float, float>(reinterpret_cast<const void*>(&halve), nullptr, w)), std::bit_cast<uint32_t>(1.5f));
  w[0] = 7;
  // An int result fills the low word only.
  EXPECT_EQ((callNative<int32_t, int32_t>(reinterpret_cast<const void*>(&negate), nullptr, w)), 0xfffffff9u);
  EXPECT_EQ((callNative<int64_t, int32_t>(reinterpret_cast<const void*>(&widen), nullptr, w)), uint64_t{7} << 32);
  auto* object = static_cast<ObjectHeader*>(Vorn_lowAllocZeroed(sizeof(ObjectHeader)));
  ASSERT_NE(object, nullptr);
  w[0] = 0;
  w[1] = wordFromPointer(object);
  EXPECT_EQ((callNative<ObjectHeader*, ObjectHeader*, ObjectHeader*>(reinterpret_cast<const void*>(&second), nullptr, w)),
            wordFromPointer(object));
  Vorn_lowFree(object);
  g_calls = 0;
  EXPECT_EQ(callNative<void>(reinterpret_cast<const void*>(&count), nullptr, nullptr), 0u);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(callStubNative<double>(reinterpret_cast<const void*>(&stubResult), nullptr, nullptr),
            std::bit_cast<uint64_t>(0.5));
}

}  // namespace
}  // namespace vorn
