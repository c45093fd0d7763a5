// Test hooks of the engine allocator: failures on demand and a count of live blocks, so tests can
// fail every allocation of an operation in turn and check that nothing leaks or half-changes.
#pragma once

#include <cstdint>

// The next `successes` allocations succeed and every one after them fails, until the hook is
// reset with -1 (the default: no failures).
void m3g_failAllocationsAfter(int64_t successes);
// Blocks handed out by m3g_alloc and not yet freed.
int64_t m3g_liveBlocks();
