// Waiting in tests for a stand-in handle to be signalled: a thread that ends, an event set by
// another thread. The handle is looked at on the host's clock, as testsupport::waitUntil looks
// (see bounded_wait.h), and the wait gives up after its limit saying what it waited for:
//
//   ASSERT_TRUE(testsupport::waitForHandle(feeder, "the feeder's end"));
//
// A wait with a time-out on the stand-in's own clock would not do: under a test's fake clock its
// time-out passes only when the test moves the clock, and the waiting thread would count among
// the threads blocked on that clock.
#pragma once

#include <windows.h>

#include <string_view>

#include "tests/support/bounded_wait.h"

namespace testsupport {

inline ::testing::AssertionResult waitForHandle(HANDLE handle, std::string_view what, int limitMs = kWaitLimitMs) {
  return waitUntil([handle] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, what, limitMs);
}

}  // namespace testsupport
