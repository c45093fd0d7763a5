// Benchmark of the execution engine on small Java programs (vorn/engine/Bench): method calls,
// array loops and string building. Not a test: prints the time of each program beside the same
// program written in C++, measured in the same run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/kernel/engine_fixture.h"

using namespace vorn;

namespace {

// The same programs in plain C++, as the reference measured in the same run.
int32_t fib(int32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int32_t nativeCalls(int32_t n) { return fib(n); }

int32_t nativeSieve(int32_t n) {
  std::vector<uint8_t> composite(static_cast<size_t>(n) + 1);
  int32_t count = 0;
  for (int32_t i = 2; i <= n; i++) {
    if (!composite[static_cast<size_t>(i)]) {
      count++;
      for (int32_t j = i + i; j <= n; j += i) composite[static_cast<size_t>(j)] = 1;
    }
  }
  return count;
}

struct Builder {
  std::vector<char16_t> chars = std::vector<char16_t>(16);
  int32_t length = 0;
  Builder& append(char16_t c) {
    if (length == static_cast<int32_t>(chars.size())) chars.resize(chars.size() * 2);
    chars[static_cast<size_t>(length++)] = c;
    return *this;
  }
  Builder& append(int32_t v) {
    if (v < 0) {
      append(u'-');
      v = -v;
    }
    if (v >= 10) append(v / 10);
    return append(static_cast<char16_t>(u'0' + v % 10));
  }
};

int32_t nativeStrings(int32_t n) {
  int32_t total = 0;
  for (int32_t k = 0; k < n; k++) {
    Builder b;
    for (int32_t j = 0; j < 20; j++) b.append(j * k).append(u',');
    total += b.length;
  }
  return total;
}

struct Program {
  const char* method;
  int32_t argument;
  const char* what;
  int32_t (*reference)(int32_t);
};

constexpr Program kPrograms[] = {
    {"calls", 24, "fib(24): 75k calls", nativeCalls},
    {"sieve", 200000, "sieve of 200000", nativeSieve},
    {"strings", 500, "500 x 20 appends of numbers", nativeStrings},
};

constexpr int kRounds = 3;

template <class Fn>
double millisPerRun(Fn&& run) {
  run();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < kRounds; ++r) run();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(ns) / kRounds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // An optional divisor shrinks every program (for a quick run).
  const int32_t divisor = argc > 1 ? std::atoi(argv[1]) : 1;
  startVm(false);
  runBootInitialisers();
  std::printf("%-8s %-30s %-9s %12s %12s %8s\n", "program", "", "result", "engine ms", "C++ ms", "ratio");
  for (const Program& p : kPrograms) {
    const MethodCode* code = methodOf("vorn/engine/Bench", p.method);
    volatile int32_t argument = p.argument / (divisor > 0 ? divisor : 1);
    uint32_t args[1] = {static_cast<uint32_t>(argument)};
    uint64_t result = 0;
    const double engine = millisPerRun([&] { result = engine::callJava(code, args); });
    int32_t reference = 0;
    const double native = millisPerRun([&] { reference = p.reference(argument); });
    if (static_cast<int32_t>(result) != reference) {
      std::fprintf(stderr, "%s: the engine gave %d, C++ %d\n", p.method, static_cast<int32_t>(result), reference);
      return 1;
    }
    std::printf("%-8s %-30s %-9d %12.2f %12.3f %7.0fx\n", p.method, p.what, reference, engine, native,
                engine / native);
    std::fflush(stdout);
  }
  stopVm();
  return 0;
}
