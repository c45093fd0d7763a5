// Benchmark of the execution engine on small Java programs (vorn/engine/Bench): method calls, array
// loops, string building, collections, a game's frame update, long and float arithmetic, a software
// raster's inner loop, a long hash, particles and a text parser. Not a test: prints, for each
// program, the engine's time beside the same classes on the JDK (started by this program three
// times: its interpreter alone with -Xint, its first compiler alone, and its full JIT) and the same
// algorithm in C++ where the program has no library calls, all measured in the same run; every
// figure is the median of several rounds after a warm-up.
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
// The multiply is done in unsigned arithmetic so that overflow wraps, and wrap returns the low 32
// bits as a signed int, as a Java int multiply does.
int32_t lcg(int32_t seed) { return wrap(static_cast<uint32_t>(seed) * 1103515245u + 12345u); }

// Every call with n >= 2 makes two more calls, so the call count grows with the result itself.
int32_t fib(int32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int32_t nativeCalls(int32_t n) { return fib(n); }

// Counts the primes up to and including n; the vector has n + 1 entries so that index n exists.
// For n = 10, 4, 6, 8, 10 and 9 are marked and 2, 3, 5, 7 are counted, giving 4; for n = 1 the
// loop does not run and the result is 0.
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

// A growable UTF-16 buffer: chars.size() is the capacity, starting at 16 and doubling when full,
// while length is the part in use.
struct Builder {
  std::vector<char16_t> chars = std::vector<char16_t>(16);
  int32_t length = 0;
  Builder& append(char16_t c) {
    if (length == static_cast<int32_t>(chars.size())) chars.resize(chars.size() * 2);
    chars[static_cast<size_t>(length++)] = c;
    return *this;
  }
  // Writes digits most significant first by recursing on v / 10 before appending the last digit,
  // so 305 appends '3', '0', '5'. Here v is always j * k of non-negative counters, so the minus
  // branch is not taken.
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
    // Each step appends the digits of j * k and a comma. For k = 1 the digits of 0..19 come to 30
    // characters, plus 20 commas, which adds 50 to total.
    for (int32_t j = 0; j < 20; j++) b.append(j * k).append(u',');
    total += b.length;
  }
  return total;
}

// Does the same work as nativeStrings with the standard string type. snprintf produces the decimal
// text, and each char is widened to char16_t by the append.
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
    // The temporary copy puts the cost of building a new string from the buffer into the measured
    // work.
    total += static_cast<int32_t>(std::u16string(b).size());
  }
  return total;
}

// Counts how often each key occurs and keeps a window of the last 100 keys. Each key that leaves
// the window is added to total.
int32_t nativeCollections(int32_t n) {
  std::unordered_map<int32_t, int32_t> counts;
  std::vector<int32_t> window;
  int32_t total = 0;
  for (int32_t i = 0; i < n; i++) {
    // Computed in 64 bits and wrapped to match Java int overflow. Because 7 and 500 share no
    // factor, the keys cycle through all of 0..499, for example 21 for i = 3.
    const int32_t key = wrap(int64_t{i} * 7) % 500;
    ++counts[key];
    window.push_back(key);
    if (window.size() > 100) {
      total += window.front();
      // Erasing the front moves the remaining elements down, so the window stays at 100 entries
      // and pays a shifting cost on every step.
      window.erase(window.begin());
    }
  }
  // The counts add up to n, since each iteration increments exactly one of them.
  for (const auto& [key, count] : counts) total += count;
  // counts.size() is min(n, 500) distinct keys, and window.size() is min(n, 100).
  return total + static_cast<int32_t>(counts.size() + window.size());
}

// x, y, vx and vy are fixed point with 8 fractional bits (>> 8 gives pixels), w and h are in
// pixels, and hits counts overlaps.
struct Entity {
  int32_t x, y, vx, vy, w, h, hits;
};

struct Game {
  // Tiles are 16 pixels square, so pixel >> 4 gives the tile column or row.
  static constexpr int kTileShift = 4;
  std::vector<Entity> entities;
  std::vector<int8_t> map;
  int32_t columns, rows;
  int32_t collisions = 0;

  // Fills a c by r row-major map that is solid on the border and at random cells, then clears one
  // start cell per entity. One seed runs through both loops, so the layout depends on this order
  // of lcg calls.
  Game(int32_t count, int32_t c, int32_t r) : entities(static_cast<size_t>(count)), map(static_cast<size_t>(c * r)), columns(c), rows(r) {
    int32_t seed = 7;
    for (int32_t i = 0; i < c * r; i++) {
      seed = lcg(seed);
      const int32_t col = i % columns, row = i / columns;
      const bool edge = col == 0 || row == 0 || col == columns - 1 || row == rows - 1;
      // The top 8 bits of the seed (0..255) make the cell solid when below 24, which is about 24
      // cells in 256.
      map[static_cast<size_t>(i)] = edge || (static_cast<uint32_t>(seed) >> 24) < 24 ? 1 : 0;
    }
    for (int32_t i = 0; i < count; i++) {
      Entity& e = entities[static_cast<size_t>(i)];
      // Taking the remainder by the inner size and adding 1 keeps start cells off the border. For
      // i = 5 on a 40 x 30 map, col = 1 + 35 % 38 = 36 and row = 1 + 15 % 28 = 16.
      const int32_t col = 1 + i * 7 % (columns - 2), row = 1 + i * 3 % (rows - 2);
      map[static_cast<size_t>(row * columns + col)] = 0;
      e.x = (col << kTileShift) << 8;
      e.y = (row << kTileShift) << 8;
      seed = lcg(seed);
      // The shift and % act on a signed value, so the velocity lies in -383..383, in 1/256 pixel
      // per frame.
      e.vx = (seed >> 8) % 384;
      seed = lcg(seed);
      e.vy = (seed >> 8) % 384;
      e.w = 6 + i % 8;
      e.h = 6 + i % 5;
      e.hits = 0;
    }
  }

  // Anything outside the map counts as solid, so the index below stays in range.
  bool solid(int32_t px, int32_t py) const {
    const int32_t col = px >> kTileShift, row = py >> kTileShift;
    if (col < 0 || row < 0 || col >= columns || row >= rows) return true;
    return map[static_cast<size_t>(row * columns + col)] != 0;
  }

  // Tests the four corners of a w by h box; the - 1 keeps the far corners inside the box.
  bool blocked(int32_t px, int32_t py, int32_t w, int32_t h) const {
    return solid(px, py) || solid(px + w - 1, py) || solid(px, py + h - 1) || solid(px + w - 1, py + h - 1);
  }

  // Moves each entity along x and then along y, reversing a velocity component whose move would
  // hit a solid tile; the y test uses the already updated x. Afterwards it counts each overlapping
  // pair once, since j starts after i.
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
        // Strict comparisons mean that boxes which only touch at an edge do not count as
        // overlapping.
        if (ax < bx + b.w && bx < ax + a.w && ay < by + b.h && by < ay + a.h) {
          a.hits++;
          b.hits++;
          collisions++;
        }
      }
    }
  }
};

// Folds the collision count and every entity's final position and hits with factor 31, so any
// difference in movement changes the result that is compared with the engine's.
int32_t nativeGame(int32_t frames) {
  Game g(48, 40, 30);
  for (int32_t f = 0; f < frames; f++) g.step();
  int32_t sum = g.collisions;
  for (const Entity& e : g.entities) sum = wrap(int64_t{sum} * 31 + e.x + int64_t{e.y} * 7 + e.hits);
  return sum;
}

// A 64-bit LCG drives a damped random walk in float. The seed is unsigned and sum is added as
// unsigned, so both wrap as Java longs do.
int32_t nativeLongFloat(int32_t n) {
  uint64_t seed = 42;
  int64_t sum = 0;
  float x = 0;
  float v = 1;
  for (int32_t i = 0; i < n; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // seed >> 40 keeps the top 24 bits, and scaling by 2^-24 gives r in [0, 1).
    const float r = static_cast<float>(static_cast<int32_t>(seed >> 40)) * (1.0f / 16777216);
    v = v * 0.99f + (r - 0.5f) * 0.1f;
    x = x + v * 0.01f;
    if (x > 100 || x < -100) x = -x * 0.5f;
    sum = static_cast<int64_t>(static_cast<uint64_t>(sum) +
                               static_cast<uint64_t>(jarith::f2l(x * 1000.0f) ^ (static_cast<int64_t>(seed) >> 17)));
  }
  // Folds the 64-bit sum to 32 bits by XORing its two halves, as Java's Long.hashCode does.
  return static_cast<int32_t>(static_cast<uint64_t>(sum) ^ (static_cast<uint64_t>(sum) >> 32));
}

// Each frame draws a 64 x 64 texture over a 176 x 208 screen, with u and v as fixed point with 10
// fractional bits stepped by du and dv per pixel, and averages each texel with the pixel already
// there.
int32_t nativeRaster(int32_t frames) {
  constexpr int32_t width = 176, height = 208;
  std::vector<int32_t> screen(width * height);
  std::vector<int32_t> texture(64 * 64);
  int32_t seed = 11;
  for (int32_t& t : texture) {
    seed = lcg(seed);
    t = wrap(int64_t{seed} | int32_t(0xff000000));
  }
  for (int32_t f = 0; f < frames; f++) {
    const int32_t du = 700 + f * 3, dv = 150 - f;
    for (int32_t y = 0; y < height; y++) {
      int32_t u = (f << 9) + y * 41, v = y << 10;
      int32_t* row = &screen[static_cast<size_t>(y * width)];
      for (int32_t x = 0; x < width; x++) {
        // The & 63 makes the texture repeat every 64 texels, and row << 6 | column indexes the
        // 64-wide table.
        const int32_t t = texture[static_cast<size_t>(((v >> 10) & 63) << 6 | ((u >> 10) & 63))];
        const int32_t d = row[x];
        // Masking with 0xfefefe clears the low bit of each byte so that halving cannot carry into
        // the next byte. For example, bytes 0x80 and 0x40 average to 0x40 + 0x20 = 0x60.
        row[x] = wrap(int64_t{((t & 0xfefefe) >> 1) + ((d & 0xfefefe) >> 1)} | int32_t(0xff000000));
        u = wrap(int64_t{u} + du);
        v = wrap(int64_t{v} + dv);
      }
    }
  }
  int32_t sum = 0;
  for (const int32_t p : screen) sum = wrap(int64_t{sum} * 31 + p);
  return sum;
}

// Each round runs FNV-1a over the same 4096 bytes and then mixes the state. h carries over between
// rounds, so the result depends on the round count.
int32_t nativeHash(int32_t rounds) {
  std::vector<int8_t> data(4096);
  int32_t seed = 5;
  for (int8_t& d : data) {
    seed = lcg(seed);
    d = static_cast<int8_t>(seed >> 16);
  }
  uint64_t h = 0xcbf29ce484222325ull;
  for (int32_t r = 0; r < rounds; r++) {
    for (const int8_t d : data) {
      // Going through uint8_t XORs the byte as 0..255; widening a negative int8_t directly would
      // set the high 56 bits.
      h ^= static_cast<uint8_t>(d);
      h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
}

// method names both the static method of vorn/engine/Bench and the program given on the JDK
// command line. argument is the size before the divisor is applied.
struct Program {
  const char* method;
  int32_t argument;
  const char* what;
  int32_t (*reference)(int32_t);  // null: no C++ version (the program is mostly library calls)
};

constexpr Program kPrograms[] = {
    {"calls", 27, "fib(27): 318k calls", nativeCalls},
    {"sieve", 1000000, "sieve of 1000000", nativeSieve},
    {"strings", 2000, "2000 x 20 appends, own builder", nativeStrings},
    {"buffers", 2000, "2000 x 20 appends, StringBuffer", nativeBuffers},
    {"collections", 100000, "100000 Hashtable/Vector steps", nativeCollections},
    {"game", 200, "200 frames of 48 entities", nativeGame},
    {"longFloat", 1000000, "1000000 long/float steps", nativeLongFloat},
    {"raster", 100, "100 frames, textured blend 176x208", nativeRaster},
    {"hash", 3000, "3000 x 4 KB, 64-bit FNV-1a", nativeHash},
    {"particles", 2000, "2000 frames, <=256 particles", nullptr},
    {"parser", 100, "100 x 200 lines, charAt/StringBuffer", nullptr},
};

// One untimed run comes first, then each of the rounds is timed. The median is the upper middle
// element, so with 4 rounds it is sorted index 2. main keeps rounds at 1 or more, so ms is never
// empty.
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

// The JDK over the same classes, in one run per mode: its interpreter alone, its first compiler
// alone, and its full JIT.
struct JdkMode {
  const char* options;
  const char* title;
};
constexpr JdkMode kJdkModes[] = {
    {"-Xint", "-Xint"},
    {"-XX:TieredStopAtLevel=1", "C1"},
    {"", "JIT"},
};

// One JDK process runs every selected program in turn and prints lines of name, result and
// milliseconds. A program missing from the output keeps ms -1, and a failed popen leaves every
// figure unmeasured.
std::vector<JdkFigure> runJdk(const JdkMode& mode, const std::vector<int32_t>& arguments, int rounds, const char* only) {
  std::vector<JdkFigure> figures(std::size(kPrograms));
  std::string command = std::string(VORN_JAVA) + " " + mode.options + " -cp " + VORN_BENCH_JDK_CLASSES +
                        " BenchMain " + std::to_string(rounds);
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    if (only != nullptr && std::strcmp(only, kPrograms[i].method) != 0) continue;
    command += std::string(" ") + kPrograms[i].method + " " + std::to_string(arguments[i]);
  }
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return figures;
  char name[64];
  int32_t result;
  double ms;
  // Reading stops at the first line that does not parse as three fields.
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
  // atoi gives 0 for non-numeric text, so such arguments, like non-positive ones, fall back to 1
  // and 7.
  const int32_t divisor = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
  const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 7;
  const char* only = argc > 3 ? argv[3] : nullptr;
  std::vector<int32_t> arguments;
  // Every size stays at least 1; for example, divisor 1000 turns fib(27) into fib(1), since 27 /
  // 1000 is 0.
  for (const Program& p : kPrograms) arguments.push_back(std::max(1, p.argument / divisor));
  auto skipped = [&](const Program& p) { return only != nullptr && std::strcmp(only, p.method) != 0; };

  startVm(false);
  runBootInitialisers();
  std::vector<double> engineMs;
  std::vector<int32_t> results;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    if (skipped(kPrograms[i])) {
      // Placeholders keep engineMs and results indexed like kPrograms.
      engineMs.push_back(0);
      results.push_back(0);
      continue;
    }
    const MethodCode* code = methodOf("vorn/engine/Bench", kPrograms[i].method);
    // The single int argument is passed as one 32-bit word.
    uint32_t args[1] = {static_cast<uint32_t>(arguments[i])};
    uint64_t result = 0;
    engineMs.push_back(medianMillis(rounds, [&] { result = engine::callJava(code, args); }));
    results.push_back(static_cast<int32_t>(result));
  }
  stopVm();

  std::vector<std::vector<JdkFigure>> jdk;
  // Each JDK mode is a separate process, and the modes run one after another.
  for (const JdkMode& mode : kJdkModes) jdk.push_back(runJdk(mode, arguments, rounds, only));
  std::printf("%-12s %-36s %12s %9s", "program", "", "result", "vorn ms");
  for (const JdkMode& mode : kJdkModes) std::printf(" %8s ms", mode.title);
  std::printf(" %9s", "C++ ms");
  for (const JdkMode& mode : kJdkModes) std::printf(" %9s", (std::string("vs ") + mode.title).c_str());
  std::printf(" %9s\n", "vs C++");
  int failures = 0;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    const Program& p = kPrograms[i];
    if (skipped(p)) continue;
    // When there is no C++ version, the engine's own result is the reference, so only the JDK
    // results are checked against it.
    int32_t reference = results[i];
    double native = -1;
    if (p.reference != nullptr) {
      // volatile forces a real read on each call, so the C++ call cannot be folded into a
      // constant.
      volatile int32_t argument = arguments[i];
      native = medianMillis(rounds, [&] { reference = p.reference(argument); });
    }
    bool agree = results[i] == reference;
    // A JDK mode that did not report this program (ms < 0) is left out of the check.
    for (const auto& figures : jdk) agree = agree && (figures[i].ms < 0 || figures[i].result == reference);
    if (!agree) {
      std::fprintf(stderr, "%s: the engine gave %d, C++ %d, the JDK (-Xint, C1, JIT) %d %d %d\n", p.method,
                   results[i], reference, jdk[0][i].result, jdk[1][i].result, jdk[2][i].result);
      ++failures;
    }
    auto ratio = [&](double ms) {
      char text[16] = "-";
      // Prints the other time divided by the engine's; 50 ms against the engine's 25 ms prints
      // 2.000. An unmeasured time prints -.
      if (ms >= 0) std::snprintf(text, sizeof text, "%.3f", ms / engineMs[i]);
      return std::string(text);
    };
    std::printf("%-12s %-36s %12d %9.2f", p.method, p.what, results[i], engineMs[i]);
    for (const auto& figures : jdk) std::printf(" %11.2f", figures[i].ms);
    std::printf(" %9.2f", native);
    for (const auto& figures : jdk) std::printf(" %9s", ratio(figures[i].ms).c_str());
    std::printf(" %9s\n", ratio(native).c_str());
    std::fflush(stdout);
  }
  std::printf("(ms -1: not measured; vs X: X's time over the engine's, above 1 = the engine is faster)\n");
  // The exit status is 1 when any program's results disagreed, whatever the timings.
  return failures == 0 ? 0 : 1;
}
