// The yield-request word: set by the time-slice timer on its own thread, polled by the engine.
// Kept apart from the engine and the scheduler so that the port's timer needs nothing else.
#include "kernel/engine.h"
#include "kernel/threads.h"

namespace vorn::engine {

std::atomic<uint32_t> yieldRequest{0};

}  // namespace vorn::engine

namespace vorn {

void VornVM_requestYield() { engine::yieldRequest.store(1, std::memory_order_relaxed); }

}  // namespace vorn
