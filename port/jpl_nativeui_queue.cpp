#include "port/jpl_nativeui_queue.h"

namespace {

std::mutex g_lock;
vorn::UpcallQueue* g_queue = nullptr;  // all under g_lock
int32_t g_openCount = 0;
int32_t g_subCode = -1;
int32_t g_target = -1;

}  // namespace

extern "C" {

void jpl_nativeui_openUpcallQueue(vorn::ClassObject*) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_openCount++ == 0) g_queue = vorn::Vorn_createEventQueue(kNativeUiQueueWords, 0);
}

void jpl_nativeui_closeUpcallQueue(vorn::ClassObject*) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_openCount == 0) return;
  if (--g_openCount == 0) {
    vorn::Vorn_destroyEventQueue(g_queue);
    g_queue = nullptr;
  }
}

void jpl_nativeui_setUpcallTarget(vorn::ClassObject*, int32_t subCode, int32_t target) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_subCode = subCode;
  g_target = target;
}

void jpl_nativeui_nop(vorn::ClassObject*) {}

}  // extern "C"

NativeUiPostLock::NativeUiPostLock() { g_lock.lock(); }
NativeUiPostLock::~NativeUiPostLock() { g_lock.unlock(); }
vorn::UpcallQueue* NativeUiPostLock::queue() const { return g_subCode == -1 ? nullptr : g_queue; }
int32_t NativeUiPostLock::target() const { return g_target; }
int32_t NativeUiPostLock::subCode() const { return g_subCode; }

int32_t jpl_nativeui_openCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_openCount;
}

void jpl_nativeui_resetForTesting() {
  std::lock_guard<std::mutex> lock(g_lock);
  vorn::Vorn_destroyEventQueue(g_queue);
  g_queue = nullptr;
  g_openCount = 0;
  g_subCode = -1;
  g_target = -1;
}
