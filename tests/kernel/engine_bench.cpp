// Benchmark of the execution engine on small Java programs (vorn/engine/Bench): method calls,
// array loops and string building. Not a test: prints the time of each program.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/kernel/engine_fixture.h"

using namespace vorn;

namespace {

struct Program {
  const char* method;
  int32_t argument;
  const char* what;
};

constexpr Program kPrograms[] = {
    {"calls", 24, "fib(24): 75k calls"},
    {"sieve", 200000, "sieve of 200000"},
    {"strings", 500, "500 x 20 appends of numbers"},
};

}  // namespace

int main(int argc, char** argv) {
  // An optional divisor shrinks every program (for a quick run).
  const int32_t divisor = argc > 1 ? std::atoi(argv[1]) : 1;
  startVm(false);
  runBootInitialisers();
  for (const Program& p : kPrograms) {
    const MethodCode* code = methodOf("vorn/engine/Bench", p.method);
    uint32_t args[1] = {static_cast<uint32_t>(p.argument / (divisor > 0 ? divisor : 1))};
    engine::callJava(code, args);  // warm-up
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 3;
    uint64_t result = 0;
    for (int r = 0; r < kRounds; ++r) result = engine::callJava(code, args);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-8s %-30s result %-8u %9.2f ms per run\n", p.method, p.what, static_cast<uint32_t>(result),
                static_cast<double>(ns) / kRounds / 1e6);
    std::fflush(stdout);
  }
  stopVm();
  return 0;
}
