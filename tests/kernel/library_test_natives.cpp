// Natives of the library tests' Java classes (java/vorn/lib).
#include <cstdint>

#include "kernel/engine.h"
#include "kernel/vorn_upcall.h"

using namespace vorn;

extern "C" {

// The dispatcher's entry as the run step calls it, but with its exceptions passed on to the caller.
int32_t Events_dispatchForTest(ClassObject*, int32_t type, int32_t subCode, ObjectHeader* arguments) {
  const uint32_t words[3] = {static_cast<uint32_t>(type), static_cast<uint32_t>(subCode), wordFromPointer(arguments)};
  return static_cast<int32_t>(engine::callJava(Vorn_dispatcherMethod(), words));
}

}  // extern "C"
