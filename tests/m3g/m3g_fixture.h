// Shared fixture of the engine tests: each test starts with no pending exception and no failing
// allocations, and ends having freed every engine block it made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "m3g/engine.h"
#include "m3g/engine_testing.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g::testing {

class M3gTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The pending exception's class name ("" for none), taken out of the slot.
  static std::string takePending();
};

// A pinned array owned by a test.
template <class T>
struct PinnedDeleter {
  void operator()(PinnedArray<T>* a) const { PinnedArray<T>::release(a); }
};
template <class T>
using Pinned = std::unique_ptr<PinnedArray<T>, PinnedDeleter<T>>;

template <class T>
Pinned<T> pin(const std::vector<T>& values) {
  return Pinned<T>(PinnedArray<T>::copyOf(values.data(), static_cast<int32_t>(values.size()), nullptr));
}
template <class T>
std::vector<T> contents(const PinnedArray<T>& a) {
  return std::vector<T>(a.data(), a.data() + a.count());
}

inline const std::string kIllegalArgument = "java/lang/IllegalArgumentException";
inline const std::string kOutOfMemory = "java/lang/OutOfMemoryError";
inline const std::string kArithmetic = "java/lang/ArithmeticException";
inline const std::string kIllegalState = "java/lang/IllegalStateException";
inline const std::string kIndexOutOfBounds = "java/lang/IndexOutOfBoundsException";
inline const std::string kNullPointer = "java/lang/NullPointerException";
inline const std::string kIO = "java/io/IOException";

// A deterministic generator for the randomised reference comparisons.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }

 private:
  uint64_t state_;
};

}  // namespace vorn::m3g::testing
