// The natives of com/vorn/kernel/WatchRecord: a Java record whose watched objects the collector
// does not keep alive (kernel/heap.h). The kernel's record lies in low memory, so the Java object
// keeps its address in an int; the collector frees it once its owner has died and it watches
// nothing more, or the VM stop does.
#include <algorithm>

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/low_memory.h"
#include "kernel/monitors.h"
#include "kernel/threads.h"

namespace vorn {

namespace {

struct JavaWatchRecord {
  heap::WatchRecord record;  // first: the heap's callbacks are given its address
  uint32_t capacity;
};

// com/vorn/kernel/WatchRecord: its one field.
struct WatchRecordObject {
  ObjectHeader header;
  uint32_t record;
};

JavaWatchRecord* recordOf(ObjectHeader* self) {
  return pointerFromWord<JavaWatchRecord>(reinterpret_cast<WatchRecordObject*>(self)->record);
}

// Runs inside a collection: it only moves the waiter to the run queue.
void wakeWaiter(heap::WatchRecord* record) {
  if (record->owner == nullptr) return;
  if (Monitor* m = monitorOf(record->owner, false)) wakeFirst(m);
}

void release(heap::WatchRecord* record) {
  auto* r = reinterpret_cast<JavaWatchRecord*>(record);
  Vorn_lowFree(r->record.watched);
  lowDelete(r);
}

}  // namespace

}  // namespace vorn

using namespace vorn;

extern "C" {

void WatchRecord_attach(ObjectHeader* self) {
  auto* r = lowNew<JavaWatchRecord>();
  if (r == nullptr) raiseJava(heap::state().outOfMemoryError);
  r->record.owner = self;
  r->record.wake = &wakeWaiter;
  r->record.release = &release;
  reinterpret_cast<WatchRecordObject*>(self)->record = wordFromPointer(r);
  heap::addWatchRecord(&r->record);
}

void WatchRecord_watch(ObjectHeader* self, ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  JavaWatchRecord* r = recordOf(self);
  if (r->record.count == r->capacity) {
    const uint32_t capacity = std::max<uint32_t>(4, r->capacity * 2);
    auto* larger = static_cast<ObjectHeader**>(Vorn_lowAlloc(capacity * sizeof(ObjectHeader*)));
    if (larger == nullptr) raiseJava(heap::state().outOfMemoryError);
    std::copy(r->record.watched, r->record.watched + r->record.count, larger);
    Vorn_lowFree(r->record.watched);
    r->record.watched = larger;
    r->capacity = capacity;
  }
  r->record.watched[r->record.count++] = object;
}

int32_t WatchRecord_watchedCount(ObjectHeader* self) { return static_cast<int32_t>(recordOf(self)->record.count); }

int32_t WatchRecord_droppedCount(ObjectHeader* self) {
  return static_cast<int32_t>(recordOf(self)->record.droppedCount);
}

}  // extern "C"
