// Natives of the engine's test classes (vorn/engine/*).
#include <cstdint>
#include <cstring>

#include "kernel/engine.h"
#include "kernel/kni.h"
#include "kernel/monitors.h"
#include "tests/kernel/engine_fixture.h"

using namespace vorn;

namespace {
int32_t g_continued = 0;
}  // namespace

extern "C" {

ObjectHeader* Dispatch_fake(ClassObject*, ObjectHeader* object) { return object; }

int32_t Handlers_depth(ClassObject*, ObjectHeader* object) { return static_cast<int32_t>(monitorDepth(object)); }

int32_t Natives2_throwByCode(ClassObject*, int32_t code) {
  g_continued = 0;
  VornKNI_ThrowByCode(code);
  g_continued = 1;  // never reached: the throw leaves the native at once
  return 0;
}

int32_t Natives2_continuedAfterThrow(ClassObject*) { return g_continued; }

// Enters Java again from native code; an exception there leaves this native too.
int32_t Natives2_callBack(ClassObject*, int32_t n) {
  g_continued = 0;
  const MethodCode* target = methodOf("vorn/engine/Natives2", "boomIfNegative");
  uint32_t args[1] = {static_cast<uint32_t>(n)};
  const auto result = static_cast<int32_t>(engine::callJava(target, args));
  g_continued = 1;
  return n < 0 ? 0 : result;
}

int32_t Natives2_yieldWord(ClassObject*) {
  return static_cast<int32_t>(engine::yieldRequest.load(std::memory_order_relaxed));
}

// Raises the yield request and runs Java code.
int32_t Natives2_spinFromNative(ClassObject*, int32_t n) {
  engine::yieldRequest.store(1, std::memory_order_relaxed);
  const MethodCode* target = methodOf("vorn/engine/Natives2", "spinReportingYield");
  uint32_t args[1] = {static_cast<uint32_t>(n)};
  return static_cast<int32_t>(engine::callJava(target, args));
}

int64_t Natives2_wide(ClassObject*, int64_t a, int32_t b, double c) {
  return a + b + static_cast<int64_t>(c);
}

int32_t Polls_collect(ClassObject*) { return VornKNI_CollectGarbage(1); }

// Stub natives: no parameters; word 0 of the argument area is the class, then the arguments.
int32_t engineTestStubAdd() {
  return static_cast<int32_t>(Vorn_stubArgumentArea[1] + Vorn_stubArgumentArea[2]);
}
int32_t engineTestStubFails() {
  VornKNI_SetPendingException("java/lang/IllegalStateException", nullptr);
  return 7;
}

}  // extern "C"
