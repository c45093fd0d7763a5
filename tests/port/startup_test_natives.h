// What the run-loop tests' manager reported (vorn/startup/Probe.java), in order.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/object_model.h"

namespace startuptest {

enum What : int32_t { kRun = 1, kPaused = 2, kResumed = 3, kStopped = 4, kTimer = 5, kUpcall = 6, kInput = 7, kIdle = 8 };
struct Report {
  int32_t what;
  int32_t value;
};
std::vector<Report> reports();
// Forgets what was reported (each test starts with none, also when cases share a process).
void clearReports();

}  // namespace startuptest

extern "C" void Probe_report(vorn::ClassObject* cls, int32_t what, int32_t value);
