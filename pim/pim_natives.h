// The PIM natives' process-wide state: the store connection's use count, the list gates and the
// pending-opener table (VM thread only).
#pragma once

#include <cstdint>

// Holders of the store connection: the live PIMImpl and every open list that took a use.
int32_t jpl_pim_useCount();
// Records of threads queued to open a list.
int32_t jpl_pim_pendingOpenerCount();

// After a VM run: the lists the run left open are closed, the gates and queued openers of its
// threads dropped, and the store connection, whose holders have all gone, closed. The run loop
// calls it after every run, so the next run's openers find nothing in their way.
void jpl_pim_cleanupAfterRun();
