// The processor time the benchmark programs measure: what the whole process has used, every thread.
#pragma once

#include <time.h>

namespace testsupport {

inline double processCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace testsupport
