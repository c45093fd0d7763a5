// The native-UI upcall queue and its registered target: where the UI thread's posters put the
// user's actions (event type 600) for the Java display manager.
//
// The queue is opened and closed by the VM thread (counted: it exists from the first open to the
// matching last close) while the UI thread posts into it, so one lock covers the open count, the
// queue's creation and destruction and every post: a post never meets a queue being destroyed.
#pragma once

#include <cstdint>
#include <mutex>

#include "kernel/object_model.h"
#include "kernel/vorn_upcall.h"

inline constexpr int32_t kNativeUiEventType = 600;
inline constexpr int32_t kNativeUiQueueWords = 2048;

extern "C" {

// Open count + 1; the first open creates the queue (absent when it cannot be created: the posters
// then post nothing).
void jpl_nativeui_openUpcallQueue(vorn::ClassObject* cls);
// Open count - 1 (never below 0); the last close destroys the queue.
void jpl_nativeui_closeUpcallQueue(vorn::ClassObject* cls);
// The sub-code and target word of every later native-UI event; sub-code -1: no handler, nothing is
// posted.
void jpl_nativeui_setUpcallTarget(vorn::ClassObject* cls, int32_t subCode, int32_t target);
void jpl_nativeui_nop(vorn::ClassObject* cls);

}  // extern "C"

// The queue and the registered words, held under the lock for the life of the object.
class NativeUiPostLock {
 public:
  NativeUiPostLock();
  ~NativeUiPostLock();
  NativeUiPostLock(const NativeUiPostLock&) = delete;
  NativeUiPostLock& operator=(const NativeUiPostLock&) = delete;
  // The queue when one is open and a handler is registered, else null.
  vorn::UpcallQueue* queue() const;
  int32_t target() const;
  int32_t subCode() const;
};

// Posts one native-UI event (type 600, the registered target and sub-code) with the format and
// arguments of Vorn_postEvent: 1 posted; 0 when no queue is open, no handler is registered or the
// queue is full. Any thread.
template <class... Arguments>
int32_t jpl_nativeui_post(const char* format, Arguments... arguments) {
  NativeUiPostLock lock;
  if (lock.queue() == nullptr) return 0;
  return vorn::Vorn_postEvent(lock.queue(), lock.target(), kNativeUiEventType, lock.subCode(), format, arguments...);
}

// The open count (for tests).
int32_t jpl_nativeui_openCount();
// Test hook: closes the queue whatever its count and forgets the registered words.
void jpl_nativeui_resetForTesting();
