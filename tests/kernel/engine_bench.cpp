// Benchmark of the execution engine on small Java programs (vorn/engine/Bench): method calls, array
// loops, string building, collections, a game's frame update and long and float arithmetic. Not a
// test: prints, for each program, the engine's time beside the same classes on the JDK's
// interpreter (java -Xint, started by this program) and the same algorithm in C++, all measured
// in the same run; every figure is the median of several rounds after a warm-up.
//
//   kernel_engine_bench [divisor] [rounds] [program]
//
// A divisor shrinks every program for a quick run; a program's name runs that one alone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/java_arith.h"
#include "tests/kernel/engine_fixture.h"

using namespace vorn;

namespace {

// The same programs in C++, as the reference measured in the same run. Integer arithmetic wraps
// as Java's does.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t lcg(int32_t seed) { return wrap(static_cast<uint32_t>(seed) * 1103515245u + 12345u); }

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

int32_t nativeBuffers(int32_t n) {
  int32_t total = 0;
  for (int32_t k = 0; k < n; k++) {
    std::u16string b;
    for (int32_t j = 0; j < 20; j++) {
      char digits[12];
      const int count = std::snprintf(digits, sizeof digits, "%d", j * k);
      b.append(digits, digits + count);
      b.push_back(u',');
    }
    total += static_cast<int32_t>(std::u16string(b).size());
  }
  return total;
}

int32_t nativeCollections(int32_t n) {
  std::unordered_map<int32_t, int32_t> counts;
  std::vector<int32_t> window;
  int32_t total = 0;
  for (int32_t i = 0; i < n; i++) {
    const int32_t key = wrap(int64_t{i} * 7) % 500;
    ++counts[key];
    window.push_back(key);
    if (window.size() > 100) {
      total += window.front();
      window.erase(window.begin());
    }
  }
  for (const auto& [key, count] : counts) total += count;
  return total + static_cast<int32_t>(counts.size() + window.size());
}

struct Entity {
  int32_t x, y, vx, vy, w, h, hits;
};

struct Game {
  static constexpr int kTileShift = 4;
  std::vector<Entity> entities;
  std::vector<int8_t> map;
  int32_t columns, rows;
  int32_t collisions = 0;

  Game(int32_t count, int32_t c, int32_t r) : entities(static_cast<size_t>(count)), map(static_cast<size_t>(c * r)), columns(c), rows(r) {
    int32_t seed = 7;
    for (int32_t i = 0; i < c * r; i++) {
      seed = lcg(seed);
      const int32_t col = i % columns, row = i / columns;
      const bool edge = col == 0 || row == 0 || col == columns - 1 || row == rows - 1;
      map[static_cast<size_t>(i)] = edge || (static_cast<uint32_t>(seed) >> 24) < 24 ? 1 : 0;
    }
    for (int32_t i = 0; i < count; i++) {
      Entity& e = entities[static_cast<size_t>(i)];
      const int32_t col = 1 + i * 7 % (columns - 2), row = 1 + i * 3 % (rows - 2);
      map[static_cast<size_t>(row * columns + col)] = 0;
      e.x = (col << kTileShift) << 8;
      e.y = (row << kTileShift) << 8;
      seed = lcg(seed);
      e.vx = (seed >> 8) % 384;
      seed = lcg(seed);
      e.vy = (seed >> 8) % 384;
      e.w = 6 + i % 8;
      e.h = 6 + i % 5;
      e.hits = 0;
    }
  }

  bool solid(int32_t px, int32_t py) const {
    const int32_t col = px >> kTileShift, row = py >> kTileShift;
    if (col < 0 || row < 0 || col >= columns || row >= rows) return true;
    return map[static_cast<size_t>(row * columns + col)] != 0;
  }

  bool blocked(int32_t px, int32_t py, int32_t w, int32_t h) const {
    return solid(px, py) || solid(px + w - 1, py) || solid(px, py + h - 1) || solid(px + w - 1, py + h - 1);
  }

  void step() {
    const size_t n = entities.size();
    for (Entity& e : entities) {
      const int32_t nx = e.x + e.vx;
      if (blocked(nx >> 8, e.y >> 8, e.w, e.h)) {
        e.vx = -e.vx;
      } else {
        e.x = nx;
      }
      const int32_t ny = e.y + e.vy;
      if (blocked(e.x >> 8, ny >> 8, e.w, e.h)) {
        e.vy = -e.vy;
      } else {
        e.y = ny;
      }
    }
    for (size_t i = 0; i < n; i++) {
      Entity& a = entities[i];
      const int32_t ax = a.x >> 8, ay = a.y >> 8;
      for (size_t j = i + 1; j < n; j++) {
        Entity& b = entities[j];
        const int32_t bx = b.x >> 8, by = b.y >> 8;
        if (ax < bx + b.w && bx < ax + a.w && ay < by + b.h && by < ay + a.h) {
          a.hits++;
          b.hits++;
          collisions++;
        }
      }
    }
  }
};

int32_t nativeGame(int32_t frames) {
  Game g(48, 40, 30);
  for (int32_t f = 0; f < frames; f++) g.step();
  int32_t sum = g.collisions;
  for (const Entity& e : g.entities) sum = wrap(int64_t{sum} * 31 + e.x + int64_t{e.y} * 7 + e.hits);
  return sum;
}

int32_t nativeLongFloat(int32_t n) {
  uint64_t seed = 42;
  int64_t sum = 0;
  float x = 0;
  float v = 1;
  for (int32_t i = 0; i < n; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const float r = static_cast<float>(static_cast<int32_t>(seed >> 40)) * (1.0f / 16777216);
    v = v * 0.99f + (r - 0.5f) * 0.1f;
    x = x + v * 0.01f;
    if (x > 100 || x < -100) x = -x * 0.5f;
    sum = static_cast<int64_t>(static_cast<uint64_t>(sum) +
                               static_cast<uint64_t>(jarith::f2l(x * 1000.0f) ^ (static_cast<int64_t>(seed) >> 17)));
  }
  return static_cast<int32_t>(static_cast<uint64_t>(sum) ^ (static_cast<uint64_t>(sum) >> 32));
}

struct Program {
  const char* method;
  int32_t argument;
  const char* what;
  int32_t (*reference)(int32_t);
};

constexpr Program kPrograms[] = {
    {"calls", 27, "fib(27): 318k calls", nativeCalls},
    {"sieve", 1000000, "sieve of 1000000", nativeSieve},
    {"strings", 2000, "2000 x 20 appends, own builder", nativeStrings},
    {"buffers", 2000, "2000 x 20 appends, StringBuffer", nativeBuffers},
    {"collections", 100000, "100000 Hashtable/Vector steps", nativeCollections},
    {"game", 200, "200 frames of 48 entities", nativeGame},
    {"longFloat", 1000000, "1000000 long/float steps", nativeLongFloat},
};

template <class Fn>
double medianMillis(int rounds, Fn&& run) {
  run();  // warm-up
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

struct JdkFigure {
  int32_t result = 0;
  double ms = -1;  // -1: not measured
};

// The JDK's interpreter over the same classes: one java -Xint run for every program.
std::vector<JdkFigure> runJdk(const std::vector<int32_t>& arguments, int rounds) {
  std::vector<JdkFigure> figures(std::size(kPrograms));
  std::string command = std::string(VORN_JAVA) + " -Xint -cp " + VORN_BENCH_JDK_CLASSES + " BenchMain " +
                        std::to_string(rounds);
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    command += std::string(" ") + kPrograms[i].method + " " + std::to_string(arguments[i]);
  }
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return figures;
  char name[64];
  int32_t result;
  double ms;
  while (std::fscanf(out, "%63s %d %lf", name, &result, &ms) == 3) {
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
      if (std::strcmp(name, kPrograms[i].method) == 0) figures[i] = {result, ms};
    }
  }
  pclose(out);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t divisor = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
  const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 7;
  const char* only = argc > 3 ? argv[3] : nullptr;
  std::vector<int32_t> arguments;
  for (const Program& p : kPrograms) arguments.push_back(std::max(1, p.argument / divisor));
  auto skipped = [&](const Program& p) { return only != nullptr && std::strcmp(only, p.method) != 0; };

  startVm(false);
  runBootInitialisers();
  std::vector<double> engineMs;
  std::vector<int32_t> results;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    if (skipped(kPrograms[i])) {
      engineMs.push_back(0);
      results.push_back(0);
      continue;
    }
    const MethodCode* code = methodOf("vorn/engine/Bench", kPrograms[i].method);
    uint32_t args[1] = {static_cast<uint32_t>(arguments[i])};
    uint64_t result = 0;
    engineMs.push_back(medianMillis(rounds, [&] { result = engine::callJava(code, args); }));
    results.push_back(static_cast<int32_t>(result));
  }
  stopVm();

  const std::vector<JdkFigure> jdk = only != nullptr ? std::vector<JdkFigure>(std::size(kPrograms)) : runJdk(arguments, rounds);
  std::printf("%-12s %-32s %12s %9s %9s %9s %9s %9s\n", "program", "", "result", "vorn ms", "-Xint ms", "C++ ms",
              "vs -Xint", "vs C++");
  int failures = 0;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    const Program& p = kPrograms[i];
    if (skipped(p)) continue;
    int32_t reference = 0;
    volatile int32_t argument = arguments[i];
    const double native = medianMillis(rounds, [&] { reference = p.reference(argument); });
    if (results[i] != reference || (jdk[i].ms >= 0 && jdk[i].result != reference)) {
      std::fprintf(stderr, "%s: the engine gave %d, the JDK %d, C++ %d\n", p.method, results[i], jdk[i].result,
                   reference);
      ++failures;
    }
    char versusJdk[16] = "-";
    if (jdk[i].ms >= 0) std::snprintf(versusJdk, sizeof versusJdk, "%.2fx", jdk[i].ms / engineMs[i]);
    std::printf("%-12s %-32s %12d %9.2f %9.2f %9.3f %9s %8s%.0f\n", p.method, p.what, reference, engineMs[i],
                jdk[i].ms, native, versusJdk, "1/", engineMs[i] / native);
    std::fflush(stdout);
  }
  std::printf("(vs -Xint: the JDK interpreter's time over the engine's, above 1 = the engine is faster;\n"
              " vs C++: the engine's speed as a fraction of C++ -O2)\n");
  return failures == 0 ? 0 : 1;
}
