// The natives of the run-loop tests' Java classes: what the test manager reports.
#include "tests/port/startup_test_natives.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<startuptest::Report> g_reports;
}  // namespace

namespace startuptest {

std::vector<Report> reports() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_reports;
}

void clearReports() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.clear();
}

}  // namespace startuptest

extern "C" void Probe_report(vorn::ClassObject*, int32_t what, int32_t value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back({what, value});
}
