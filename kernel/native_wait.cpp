// Wait records, NativeEvents, native timers, the waiter registry and the input queues.
#include "kernel/native_wait.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/monitors.h"
#include "kernel/native_call_state.h"
#include "kernel/run_glue.h"
#include "kernel/threads.h"
#include "kernel/vorn_assert.h"
#include "port/vorn_os_timer.h"


// A registry entry: the name (a copy), key and result, the record of the thread doing the work and
// those of the threads queued behind it.
struct WaiterEntry {
  char16_t* name;
  int32_t length;
  int32_t key;
  int32_t result;
  NativeWaitRecord* creator;
  NativeWaitRecord** waiters;
  int32_t capacity;
  int32_t count;
  WaiterEntry* next;
};

struct WaiterRegistry {
  WaiterEntry* first = nullptr;
  WaiterRegistry* nextRegistry = nullptr;  // every registry, so that a VM stop drops their entries
};

namespace vorn {

// com/vorn/kernel/InputEventQueue: a NativeEvent, then the ring (a locked int[256]), the ring's
// element address (what posts from other threads use), the write and the read index.
struct InputEventQueue {
  NativeEvent event;
  Ref<ArrayObject> ring;
  uint32_t ringAddress;
  int32_t writeIndex;
  int32_t readIndex;
};
static_assert(sizeof(InputEventQueue) == 76);

inline constexpr int32_t kInputRing = 256;
inline constexpr int32_t kInputKinds = 16;

namespace {

using Word = uint32_t;

// The record of the native timer whose callback runs (a kernel word of the VM thread).
NativeWaitRecord* g_override = nullptr;

// Native timers, in the order they were added; the timer the running step takes next.
NativeTimer* g_timers = nullptr;
NativeTimer* g_timerCursor = nullptr;

// The one-time port start (Vorn_ensurePortStarted) and the routine the network layer registered.
PortStartRoutine g_portStart = nullptr;
bool g_portStarted = false;
NativeWaitRecord* g_portStartWaiter = nullptr;

// Input queues: read by posts from other threads under the lock; the roots keep them alive (they
// are locked objects, so they never move).
std::mutex g_inputLock;
InputEventQueue* g_defaultQueue = nullptr;
InputEventQueue* g_queuesByKind[kInputKinds] = {};
ObjectHeader* g_defaultQueueRoot = nullptr;
ArrayObject* g_queuesByKindRoot = nullptr;  // Object[16]

WaiterRegistry* g_registries = nullptr;

template <class T>
T atomicLoad(T& word) {
  return std::atomic_ref<T>(word).load(std::memory_order_acquire);
}
template <class T>
void atomicStore(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_release);
}

int64_t monotonicMillis() { return OPL_os_currentTimeMicros() / 1000; }

NativeTimer* timerOfRecord(NativeWaitRecord* record) {
  return reinterpret_cast<NativeTimer*>(reinterpret_cast<uint8_t*>(record) - offsetof(NativeTimer, record));
}

ClassObject* classNamed(const char* name) {
  ClassObject* cls = findClassBySlashName(name);
  VORN_ASSERT(cls != nullptr);
  return cls;
}

// A NativeEvent (or a subclass) as a locked object with its monitor and its locked scratch array.
NativeEvent* makeEvent(ClassObject* cls, VmThread* owner) {
  NativeRootScope roots;
  heap::lockNextAllocation();
  auto* e = reinterpret_cast<NativeEvent*>(heap::VornRT_newObject(cls));
  roots.push(&e);
  Monitor* m = newMonitor();
  e->monitor = m;
  heap::lockNextAllocation();
  ArrayObject* scratch = heap::VornRT_newArray(static_cast<int32_t>(kNativeScratchSize), kernelClasses().byteArray);
  e->scratchArray = scratch;
  e->record.scratch = wordFromPointer(scratch);
  e->owner = owner;
  return e;
}

void freeEntry(WaiterEntry* entry) {
  delete[] entry->name;
  delete[] entry->waiters;
  delete entry;
}

bool sameName(const WaiterEntry* entry, const char16_t* name, int32_t length) {
  if (entry->length != length) return false;
  if (length < 1) return true;
  if (entry->name == nullptr || name == nullptr) return entry->name == nullptr && name == nullptr;
  return std::memcmp(entry->name, name, static_cast<size_t>(length) * sizeof(char16_t)) == 0;
}

// The time slice's yield, served when a native step gives way.
void giveWayWhenAsked() {
  if (engine::yieldRequest.load(std::memory_order_relaxed) != 0 && !engine::javaFramesUnderNative()) {
    VornRT_yieldRequested();
  }
}

}  // namespace

NativeEvent* eventOfRecord(NativeWaitRecord* record) {
  return reinterpret_cast<NativeEvent*>(reinterpret_cast<uint8_t*>(record) - offsetof(NativeEvent, record));
}

NativeEvent* nativeEventOf(VmThread* thread) {
  if (thread->nativeEvent == nullptr) {
    NativeRootScope roots;
    roots.push(&thread);
    NativeEvent* e = makeEvent(classNamed("com/vorn/kernel/NativeEvent"), thread);
    thread->nativeEvent = e;
  }
  return thread->nativeEvent;
}

NativeEvent* makeNativeEvent() { return makeEvent(classNamed("com/vorn/kernel/NativeEvent"), nullptr); }

void clearWaitOverride() { g_override = nullptr; }

NativeEvent* currentNativeEventOrMake() {
  VmThread* t = scheduler().running;
  if (t == nullptr) return nullptr;
  try {
    return nativeEventOf(t);
  } catch (const JavaThrow&) {
    return nullptr;
  }
}

void VornVM_signalNativeEvent(NativeEvent* event) {
  atomicStore<uint8_t>(event->signalled, 1);
  signalEventPending();
}

void VornVM_postNativeEventValue(NativeEvent* event, int32_t value) {
  atomicStore(event->value, value);
  VornVM_signalNativeEvent(event);
}

void inputQueuePut(ObjectHeader* queue, int32_t code) {
  if (queue == nullptr) return;
  auto* q = reinterpret_cast<InputEventQueue*>(queue);
  const int32_t w = atomicLoad(q->writeIndex);
  const int32_t r = atomicLoad(q->readIndex);
  pointerFromWord<Word>(q->ringAddress)[w] = static_cast<Word>(code);
  const int32_t advanced = (w + 1) & (kInputRing - 1);
  if (advanced == r) return;  // full: the code is lost
  atomicStore(q->writeIndex, advanced);
  if (w == r) VornVM_signalNativeEvent(&q->event);
}

void VornVM_postInputEvent(void*, int32_t code) {
  std::lock_guard<std::mutex> lock(g_inputLock);
  InputEventQueue* q = g_defaultQueue;
  if ((code & 0xf) == 8 && g_queuesByKindRoot != nullptr) {
    q = g_queuesByKind[(static_cast<uint32_t>(code) >> 28) & 0xf];
  }
  inputQueuePut(reinterpret_cast<ObjectHeader*>(q), code);
}

void dropRunRecords() {
  // Timers: their cancel callbacks run, and they leave the list.
  while (g_timers != nullptr) Vorn_removeTimer(g_timers);
  g_override = nullptr;
  g_portStartWaiter = nullptr;
  // Registry entries name records of the ended run's threads.
  for (WaiterRegistry* r = g_registries; r != nullptr; r = r->nextRegistry) {
    while (WaiterEntry* e = r->first) {
      r->first = e->next;
      freeEntry(e);
    }
  }
  std::lock_guard<std::mutex> lock(g_inputLock);
  g_defaultQueue = nullptr;
  std::fill(std::begin(g_queuesByKind), std::end(g_queuesByKind), nullptr);
}

void inputQueuesStart() {
  heap::addKernelRoot(&g_defaultQueueRoot);
  heap::addKernelRoot(reinterpret_cast<ObjectHeader**>(&g_queuesByKindRoot));
}

void inputQueuesStop() {
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    g_defaultQueue = nullptr;
    std::fill(std::begin(g_queuesByKind), std::end(g_queuesByKind), nullptr);
  }
  heap::removeKernelRoot(&g_defaultQueueRoot);
  heap::removeKernelRoot(reinterpret_cast<ObjectHeader**>(&g_queuesByKindRoot));
  g_defaultQueueRoot = nullptr;
  g_queuesByKindRoot = nullptr;
}

}  // namespace vorn

using namespace vorn;

// ---------------------------------------------------------------------------------------------
// Wait records.

NativeWaitCallback NativeWaitRecord::release() const {
  const uint32_t word = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(releaseCallback)).load();
  return reinterpret_cast<NativeWaitCallback>(pointerFromWord<void>(word));
}
void NativeWaitRecord::setRelease(NativeWaitCallback callback) {
  std::atomic_ref<uint32_t>(releaseCallback).store(wordFromPointer(reinterpret_cast<const void*>(callback)));
}
NativeWaitCallback NativeWaitRecord::cancel() const {
  return reinterpret_cast<NativeWaitCallback>(pointerFromWord<void>(cancelCallback));
}
void NativeWaitRecord::setCancel(NativeWaitCallback callback) {
  cancelCallback = wordFromPointer(reinterpret_cast<const void*>(callback));
}

NativeWaitRecord* Vorn_currentWaitRecord() {
  if (g_override != nullptr) return g_override;
  NativeEvent* e = currentNativeEventOrMake();
  return e != nullptr ? &e->record : nullptr;
}

void Vorn_requestWait(NativeWaitRecord* record, int32_t timeoutMs) {
  record->timeout = timeoutMs;
  record->state = kWaitRequested;
}

void* Vorn_waitScratch(NativeWaitRecord* record) {
  if (record->releaseCallback != 0) return record + 1;
  return pointerFromWord<ArrayObject>(record->scratch)->elements<uint8_t>();
}

int32_t Vorn_nativeScratchSize() { return static_cast<int32_t>(kNativeScratchSize); }

void Vorn_signalWait(NativeWaitRecord* record) {
  if (NativeWaitCallback release = record->release()) {
    release(record);
  } else {
    VornVM_signalNativeEvent(eventOfRecord(record));
  }
  OPL_os_wakeup();
}

void Vorn_cancelWait(ObjectHeader* event) {
  if (event == nullptr) return;
  NativeWaitRecord& record = reinterpret_cast<NativeEvent*>(event)->record;
  NativeWaitCallback cancel = record.cancel();
  record.cancelCallback = 0;
  if (cancel != nullptr) cancel(&record);
}

// ---------------------------------------------------------------------------------------------
// Native timers.

NativeWaitRecord* Vorn_addTimer(NativeTimer* timer, NativeTimerCallback callback, int32_t argument) {
  bool listed = false;
  NativeTimer** link = &g_timers;
  for (; *link != nullptr; link = &(*link)->next) {
    if (*link == timer) {
      listed = true;
      break;
    }
  }
  if (!listed) {
    timer->next = nullptr;
    *link = timer;
  }
  timer->argument = argument;
  timer->callback = callback;
  timer->record.setRelease(&Vorn_timerFireNow);
  timer->record.cancelCallback = 0;
  timer->record.state = kWaitRunning;
  timer->record.timeout = 0;
  timer->record.scratch = 0;
  timer->deadline = 0;
  timer->fireNow.store(0);
  return &timer->record;
}

void Vorn_removeTimer(NativeTimer* timer) {
  if (NativeWaitCallback cancel = timer->record.cancel()) {
    timer->record.cancelCallback = 0;
    cancel(&timer->record);
  }
  for (NativeTimer** link = &g_timers; *link != nullptr; link = &(*link)->next) {
    if (*link == timer) {
      // A step in progress goes on with the timer after it.
      if (g_timerCursor == timer) g_timerCursor = timer->next;
      *link = timer->next;
      timer->next = nullptr;
      return;
    }
  }
}

void Vorn_runTimers() {
  const int64_t now = monotonicMillis();
  for (NativeTimer* t = g_timers; t != nullptr; t = g_timerCursor) {
    g_timerCursor = t->next;
    NativeWaitRecord& r = t->record;
    if (r.timeout != 0) {
      t->deadline = now + r.timeout;
      r.timeout = 0;
    }
    if (t->fireNow.exchange(0) != 0) {
      r.state = kWaitSignalled;
    } else {
      if (t->deadline != 0 && t->deadline <= now) {
        r.state = kWaitTimedOut;
        t->deadline = 0;
      }
      if (r.state == kWaitRequested) continue;
    }
    NativeWaitRecord* const previous = g_override;
    g_override = &r;
    const int32_t remove = t->callback(t, t->argument);
    g_override = previous;
    if (remove != 0) {
      for (NativeTimer** link = &g_timers; *link != nullptr; link = &(*link)->next) {
        if (*link == t) {
          if (g_timerCursor == t) g_timerCursor = t->next;
          *link = t->next;
          t->next = nullptr;
          break;
        }
      }
    }
  }
  g_timerCursor = nullptr;
}

int32_t Vorn_nextTimerDelay() {
  if (g_timers == nullptr) return INT32_MAX;
  const int64_t now = monotonicMillis();
  int64_t best = INT32_MAX;
  for (NativeTimer* t = g_timers; t != nullptr; t = t->next) {
    if (t->fireNow.load() != 0) return 0;
    if (t->record.timeout != 0) {
      t->deadline = now + t->record.timeout;
      t->record.timeout = 0;
    }
    if (t->deadline == 0) continue;
    const int64_t d = t->deadline - now;
    if (d >= 0 && d <= INT32_MAX - 1 && d < best) best = d;
  }
  return static_cast<int32_t>(best);
}

void Vorn_timerFireNow(NativeWaitRecord* record) { timerOfRecord(record)->fireNow.store(1); }

NativeWaitRecord* Vorn_setCurrentWaitRecord(NativeWaitRecord* record) {
  NativeWaitRecord* const previous = g_override;
  g_override = record;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// The port start and the waiter registry.

void Vorn_registerPortStart(PortStartRoutine start) {
  if (start == g_portStart) return;
  g_portStart = start;
  g_portStarted = false;
  g_portStartWaiter = nullptr;
}

int32_t Vorn_ensurePortStarted() {
  if (g_portStarted || g_portStart == nullptr) return 0;
  NativeWaitRecord* me = Vorn_currentWaitRecord();
  if (g_portStartWaiter != nullptr && g_portStartWaiter != me) {
    if (me != nullptr) Vorn_requestWait(me, 50);
    return kNativePending;
  }
  const int32_t result = g_portStart();
  if (result == 0) {
    g_portStarted = true;
    g_portStartWaiter = nullptr;
  } else if (result == kNativePending) {
    g_portStartWaiter = me;
  } else {
    g_portStartWaiter = nullptr;
  }
  return result;
}

WaiterRegistry* Vorn_newWaiterRegistry() {
  auto* r = new (std::nothrow) WaiterRegistry;
  if (r == nullptr) return nullptr;
  r->nextRegistry = g_registries;
  g_registries = r;
  return r;
}

void Vorn_deleteWaiterRegistry(WaiterRegistry* registry) {
  if (registry == nullptr) return;
  for (WaiterRegistry** link = &g_registries; *link != nullptr; link = &(*link)->nextRegistry) {
    if (*link == registry) {
      *link = registry->nextRegistry;
      break;
    }
  }
  while (WaiterEntry* e = registry->first) {
    registry->first = e->next;
    freeEntry(e);
  }
  delete registry;
}

int32_t Vorn_addWaiter(WaiterRegistry* registry, const char16_t* name, int32_t length, int32_t key) {
  NativeWaitRecord* me = Vorn_currentWaitRecord();
  if (registry == nullptr || me == nullptr) return 3;
  for (WaiterEntry* e = registry->first; e != nullptr; e = e->next) {
    if (e->key != key || !sameName(e, name, length)) continue;
    if (e->creator == me) return 1;
    if (e->count == e->capacity) {
      auto* larger = new (std::nothrow) NativeWaitRecord*[static_cast<size_t>(e->capacity) + 10];
      if (larger == nullptr) return 3;
      std::copy(e->waiters, e->waiters + e->count, larger);
      delete[] e->waiters;
      e->waiters = larger;
      e->capacity += 10;
    }
    e->waiters[e->count++] = me;
    return 0;
  }
  auto* e = new (std::nothrow) WaiterEntry{};
  if (e == nullptr) return 3;
  e->waiters = new (std::nothrow) NativeWaitRecord*[10];
  if (e->waiters == nullptr) {
    delete e;
    return 3;
  }
  e->capacity = 10;
  if (name != nullptr && length >= 1) {
    e->name = new (std::nothrow) char16_t[static_cast<size_t>(length)];
    if (e->name == nullptr) {
      freeEntry(e);
      return 3;
    }
    std::memcpy(e->name, name, static_cast<size_t>(length) * sizeof(char16_t));
  }
  e->length = length;
  e->key = key;
  e->creator = me;
  e->next = registry->first;
  registry->first = e;
  return 1;
}

void Vorn_setWaiterResult(WaiterRegistry* registry, const char16_t* name, int32_t length, int32_t result) {
  if (registry == nullptr) return;
  for (WaiterEntry* e = registry->first; e != nullptr; e = e->next) {
    if (sameName(e, name, length)) {
      e->result = result;
      return;
    }
  }
}

void Vorn_removeWaiter(WaiterRegistry* registry, int32_t result, int32_t key) {
  if (registry == nullptr) return;
  for (WaiterEntry** link = &registry->first; *link != nullptr; link = &(*link)->next) {
    WaiterEntry* e = *link;
    if (e->result != result || e->key != key) continue;
    *link = e->next;
    for (int32_t i = 0; i < e->count; ++i) Vorn_signalWait(e->waiters[i]);
    freeEntry(e);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Natives of com/vorn/kernel/NativeEvent and InputEventQueue.

extern "C" {

NativeEvent* NativeEvent_forCurrentThread(ClassObject*) { return nativeEventOf(scheduler().running); }

NativeEvent* NativeEvent_create(ClassObject* cls) { return makeEvent(cls, nullptr); }

void NativeEvent_signal(NativeEvent* self) { VornVM_signalNativeEvent(self); }

// With the event's monitor held and no other waiter.
int32_t NativeEvent_waitBegin(NativeEvent* self, int64_t micros) {
  self->waiting = 1;
  if (atomicLoad(self->signalled) != 0) return -2;
  listWaitedEvent(self);
  return monitorWaitBegin(self->monitor, micros, false);
}

int32_t NativeEvent_waitEnd(NativeEvent* self) {
  self->waiting = 0;
  unlistWaitedEvent(self);
  return std::atomic_ref<uint8_t>(self->signalled).exchange(0) != 0 ? 1 : 0;
}

// VornRT_asyncNativeStep, before any wait: 1 call the native, 2 wait first, 0 done.
int32_t NativeEvent_stepBegin(NativeEvent* self) {
  NativeWaitRecord& r = self->record;
  g_override = nullptr;
  r.releaseCallback = 0;
  switch (r.state) {
    case kWaitIdle:
      r.state = kWaitRunning;
      atomicStore<uint8_t>(self->signalled, 0);
      r.timeout = 0;
      return 1;
    case kWaitRequested:
      return 2;
    case kWaitRunning:
    case kWaitSignalled:
    case kWaitTimedOut:
      giveWayWhenAsked();
      r.state = kWaitIdle;
      r.releaseCallback = 0;
      Vorn_cancelWait(&self->header);
      return 0;
    case kWaitRerun:
      giveWayWhenAsked();
      r.state = kWaitSignalled;
      return 1;
    default:
      VornRT_fatalError("Undefined asynch state");
  }
}

int64_t NativeEvent_stepTimeout(NativeEvent* self) {
  const int64_t micros = static_cast<int64_t>(self->record.timeout) * 1000;
  self->record.timeout = 0;
  return micros < 0 ? 0 : micros;
}

void NativeEvent_stepWaited(NativeEvent* self, int32_t signalled) {
  self->record.state = signalled != 0 ? kWaitSignalled : kWaitTimedOut;
}

ObjectHeader* InputEventQueue_create(ClassObject* cls) {
  NativeRootScope roots;
  auto* q = reinterpret_cast<InputEventQueue*>(makeEvent(cls, nullptr));
  roots.push(&q);
  heap::lockNextAllocation();
  ArrayObject* ring = heap::VornRT_newArray(kInputRing, kernelClasses().intArray);
  q->ring = ring;
  q->ringAddress = wordFromPointer(ring->elements<Word>());
  return &q->event.header;
}

void InputEventQueue_put(ObjectHeader* self, int32_t code) {
  std::lock_guard<std::mutex> lock(g_inputLock);
  inputQueuePut(self, code);
}

int32_t InputEventQueue_available(ObjectHeader* self) {
  auto* q = reinterpret_cast<InputEventQueue*>(self);
  return (atomicLoad(q->writeIndex) - q->readIndex) & (kInputRing - 1);
}

int32_t InputEventQueue_take(ObjectHeader* self) {
  auto* q = reinterpret_cast<InputEventQueue*>(self);
  const int32_t r = q->readIndex;
  if (r == atomicLoad(q->writeIndex)) return 0;
  const auto code = static_cast<int32_t>(pointerFromWord<Word>(q->ringAddress)[r]);
  atomicStore(q->readIndex, (r + 1) & (kInputRing - 1));
  return code;
}

void InputEventQueue_setDefault(ClassObject*, ObjectHeader* queue) {
  g_defaultQueueRoot = queue;
  std::lock_guard<std::mutex> lock(g_inputLock);
  g_defaultQueue = reinterpret_cast<InputEventQueue*>(queue);
}

void InputEventQueue_setForKind(ClassObject*, int32_t kind, ObjectHeader* queue) {
  if (kind < 0 || kind >= kInputKinds) throwNew(kernelClasses().illegalArgumentException, nullptr);
  NativeRootScope roots;
  roots.push(&queue);
  if (g_queuesByKindRoot == nullptr) g_queuesByKindRoot = heap::VornRT_newArray(kInputKinds, kernelClasses().objectArray);
  g_queuesByKindRoot->elements<ObjectRef>()[kind] = queue;
  std::lock_guard<std::mutex> lock(g_inputLock);
  g_queuesByKind[kind] = reinterpret_cast<InputEventQueue*>(queue);
}

}  // extern "C"
