// Benchmark of thread switches and monitors in the engine (vorn/threads/Bench). Not a test: prints
// each figure beside a reference measured in the same run on host threads (std::thread with
// semaphores for the switch, pthread mutexes and condition variables for the monitors).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "tests/kernel/engine_fixture.h"

using namespace vorn;

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of three runs, in seconds.
template <class Fn>
double bestOf(Fn&& run) {
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double s = seconds(start);
    if (s < best) best = s;
  }
  return best;
}

// Two host threads hand control to each other n times each: 2n switches.
void hostSwitches(int32_t n) {
  std::binary_semaphore a(1), b(0);
  std::thread t([&] {
    for (int32_t i = 0; i < n; ++i) {
      b.acquire();
      a.release();
    }
  });
  for (int32_t i = 0; i < n; ++i) {
    a.acquire();
    b.release();
  }
  t.join();
}

int g_counter = 0;

void hostUncontended(int32_t n) {
  std::mutex m;
  for (int32_t i = 0; i < n; ++i) {
    std::lock_guard<std::mutex> lock(m);
    ++g_counter;
  }
}

// Two host threads take turns with a mutex and a condition variable, n rounds each.
void hostPingPong(int32_t n) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  auto player = [&](int me) {
    for (int32_t r = 0; r < n; ++r) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return turn == me; });
      turn = 1 - me;
      cv.notify_one();
    }
  };
  std::thread other(player, 1);
  player(0);
  other.join();
}

// 64 host threads pass a token round a ring, each waiting on its own condition variable.
void hostRing(int32_t laps) {
  constexpr int kSize = 64;
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
  };
  std::vector<Slot> slots(kSize);
  int holder = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kSize; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t lap = 0; lap < laps; ++lap) {
        {
          std::unique_lock<std::mutex> lock(slots[t].m);
          slots[t].cv.wait(lock, [&] { return __atomic_load_n(&holder, __ATOMIC_ACQUIRE) == t; });
        }
        Slot& next = slots[(t + 1) % kSize];
        std::lock_guard<std::mutex> lock(next.m);
        __atomic_store_n(&holder, (t + 1) % kSize, __ATOMIC_RELEASE);
        next.cv.notify_one();
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

struct Case {
  const char* method;
  int32_t argument;
  int64_t expected;
  double operations;  // per run, for the time per operation
  const char* what;
  void (*reference)(int32_t);
};

}  // namespace

int main(int argc, char** argv) {
  const int32_t divisor = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
  const int32_t n = 200000 / divisor;
  const int32_t locks = 5000000 / divisor;
  const int32_t rounds = 100000 / divisor;
  const int32_t laps = 2000 / divisor;
  const Case cases[] = {
      {"switches", n, 2LL * n, 2.0 * n, "thread switch (Thread.yield)", hostSwitches},
      {"uncontended", locks, locks, 1.0 * locks, "uncontended enter+exit, thin", hostUncontended},
      {"uncontendedMonitor", locks, locks, 1.0 * locks, "uncontended enter+exit, monitor", hostUncontended},
      {"contended", rounds, 2LL * rounds, 2.0 * rounds, "contended hand-over (ping-pong)", hostPingPong},
      {"ring", laps, 64LL * laps, 64.0 * laps, "ring of 64 threads, per hop", hostRing},
  };
  startVm(false);
  runBootInitialisers();
  std::printf("%-34s %10s %12s %12s %8s\n", "", "count", "vorn ns/op", "host ns/op", "ratio");
  for (const Case& c : cases) {
    const MethodCode* code = methodOf("vorn/threads/Bench", c.method);
    uint32_t args[1] = {static_cast<uint32_t>(c.argument)};
    int64_t result = 0;
    const double vm = bestOf([&] { result = static_cast<int32_t>(engine::callJava(code, args)); });
    if (result != c.expected) {
      std::fprintf(stderr, "%s: %lld, expected %lld\n", c.method, static_cast<long long>(result),
                   static_cast<long long>(c.expected));
      return 1;
    }
    const double host = bestOf([&] { c.reference(c.argument); });
    const double vmNs = vm * 1e9 / c.operations;
    const double hostNs = host * 1e9 / c.operations;
    std::printf("%-34s %10lld %12.1f %12.1f %7.2fx\n", c.what, static_cast<long long>(result), vmNs, hostNs,
                vmNs / hostNs);
    std::fflush(stdout);
  }
  stopVm();
  return 0;
}
