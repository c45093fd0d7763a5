// The engine's globals, its pending exception and its allocator.
#include "m3g/engine.h"

#include "kernel/low_memory.h"
#include "m3g/engine_testing.h"

namespace vorn::m3g {

EngineGlobals& globals() {
  static EngineGlobals g;
  return g;
}

}  // namespace vorn::m3g

using vorn::m3g::globals;
using vorn::m3g::JavaException;
using vorn::m3g::kExceptionClassNames;

void m3g_setPendingException(JavaException exception) {
  const char*& slot = globals().pendingException;
  if (slot == nullptr) slot = kExceptionClassNames[static_cast<size_t>(exception)];
}

const char* m3g_getPendingException() { return globals().pendingException; }

const char* m3g_takePendingException() {
  const char* name = globals().pendingException;
  globals().pendingException = nullptr;
  return name;
}

namespace {

int64_t successesLeft = -1;
int64_t liveBlocks = 0;

// Engine memory comes from the kernel's low region: the addresses of engine objects are Java int
// handles, and every other engine block lives there too so that one allocator serves the engine.
void* rawAlloc(size_t size) { return Vorn_lowAlloc(size); }
void rawFree(void* block) { Vorn_lowFree(block); }

}  // namespace

void* m3g_alloc(size_t size) {
  if (size == 0) return nullptr;
  void* block = nullptr;
  if (successesLeft != 0) {
    block = rawAlloc(size);
    if (successesLeft > 0) --successesLeft;
  }
  if (block == nullptr) {
    m3g_setPendingException(JavaException::OutOfMemory);
    return nullptr;
  }
  ++liveBlocks;
  return block;
}

void m3g_free(void* block) {
  if (block == nullptr) return;
  --liveBlocks;
  rawFree(block);
}

void m3g_failAllocationsAfter(int64_t successes) { successesLeft = successes; }
int64_t m3g_liveBlocks() { return liveBlocks; }
