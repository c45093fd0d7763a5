// The mark-and-sweep collector: weak references, marking by pointer reversal, watch records,
// finalisation and the sweep that rebuilds the free list.
#include "kernel/collector.h"

#include <vector>

#include "kernel/heap.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"

namespace vorn::heap {

namespace {

// Bit 1 of the hash word marks an object whose lock word is parked while marking passes through it.
constexpr uint32_t kHashLockParked = 0x2;

// Lock words of objects on the marking path whose lock word was in use (locked or inflated
// objects). The path keeps its field index in the lock word; the few lock words it displaces wait
// here, in path order.
constexpr uint32_t kMaxParkedLocks = 1024;
uint32_t g_parkedLocks[kMaxParkedLocks];
uint32_t g_parkedCount = 0;

// Heap objects start on 32-byte boundaries; anything else (an image object, a pointer that is no
// object start) is never marked through.
bool isMarked(const ObjectHeader* object) {
  return !detail::inHeap(object) || (reinterpret_cast<uintptr_t>(object) & (kUnit - 1)) != 0 ||
         isImageObject(object) || (object->hashWord & kHashMarkBit) != 0;
}

// Heap objects not yet marked; image objects and anything outside the heap count as marked.
bool needsMark(const ObjectHeader* object) { return object != nullptr && !isMarked(object); }

// The i-th reference slot of an object, or null past the last one.
ObjectRef* fieldSlot(ObjectHeader* object, uint32_t i) {
  const TypeDescriptor* d = object->descriptor;
  if (d->isArray()) {
    auto* array = reinterpret_cast<ArrayObject*>(object);
    if (!d->hasReferenceElements() || i >= static_cast<uint32_t>(array->length)) return nullptr;
    return array->elements<ObjectRef>() + i;
  }
  const auto offset = static_cast<int16_t>(d->referenceOffset(static_cast<int>(i)));
  if (offset <= 0) return nullptr;
  return &referenceAt(object, static_cast<uint32_t>(offset));
}

// The object waits on the path at field i: the field index goes into its lock word.
void suspend(ObjectHeader* object, uint32_t i) {
  if (object->lockWord != 0) {
    VORN_ASSERT(g_parkedCount < kMaxParkedLocks);
    g_parkedLocks[g_parkedCount++] = object->lockWord;
    object->hashWord |= kHashLockParked;
  }
  object->lockWord = (i << 1) | 1;
}

uint32_t resume(ObjectHeader* object) {
  const uint32_t i = object->lockWord >> 1;
  if ((object->hashWord & kHashLockParked) != 0) {
    object->lockWord = g_parkedLocks[--g_parkedCount];
    object->hashWord &= ~kHashLockParked;
  } else {
    object->lockWord = 0;
  }
  return i;
}

// Lock words hold references too: the owning thread of a thin lock, or the object's monitor (the
// only reference to a free monitor). They are marked after the traversal that found their object,
// since the traversal keeps its way back in the lock words of the objects on its path.
std::vector<ObjectHeader*> g_lockTargets;

void noteLockTarget(const ObjectHeader* object) {
  const uint32_t word = object->lockWord;
  if (word == 0 || (word & 1) != 0) return;
  auto* target = pointerFromWord<ObjectHeader>(word);
  if (needsMark(target)) g_lockTargets.push_back(target);
}

// Depth-first marking without a stack: the way back is kept in the fields being visited. When the
// walk descends from object P through its field i into C, field i holds P's parent until the walk
// comes back, and P's lock word holds i.
void markFrom(ObjectHeader* root) {
  if (!needsMark(root)) return;
  ObjectHeader* parent = nullptr;
  ObjectHeader* current = root;
  current->hashWord |= kHashMarkBit;
  noteLockTarget(current);
  uint32_t i = 0;
  for (;;) {
    ObjectRef* slot;
    while ((slot = fieldSlot(current, i)) != nullptr) {
      ObjectHeader* child = *slot;
      if (needsMark(child)) break;
      ++i;
    }
    if (slot != nullptr) {
      ObjectHeader* child = *slot;
      *slot = parent;
      suspend(current, i);
      parent = current;
      current = child;
      current->hashWord |= kHashMarkBit;
      noteLockTarget(current);
      i = 0;
      continue;
    }
    if (parent == nullptr) return;
    ObjectHeader* done = current;
    current = parent;
    i = resume(current);
    slot = fieldSlot(current, i);
    parent = *slot;
    *slot = done;
    ++i;
  }
}

// Marks from a root, then from the lock words the marking found.
void markAll(ObjectHeader* root) {
  markFrom(root);
  while (!g_lockTargets.empty()) {
    ObjectHeader* target = g_lockTargets.back();
    g_lockTargets.pop_back();
    markFrom(target);
  }
}

void markSlot(ObjectRef* slot, void*) { markAll(*slot); }
void markRoot(ObjectHeader** root, void*) { markAll(*root); }

// Step 1: every reference with a referent parks it in its saved-referent field.
void detachReferents() {
  HeapState& h = state();
  ObjectRef* link = &h.weakReferences;
  while (*link != nullptr) {
    ObjectHeader* ref = *link;
    ObjectRef& next = referenceAt(ref, kReferenceLinkOffset);
    ObjectRef& referent = referenceAt(ref, kReferenceReferentOffset);
    if (referent == nullptr) {
      *link = next;
      next = nullptr;
      continue;
    }
    referenceAt(ref, kReferenceSavedOffset) = referent;
    referent = nullptr;
    link = &next;
  }
}

// Step 3: references that live and whose referent lives get it back; the others keep null.
void reattachReferents() {
  HeapState& h = state();
  ObjectHeader* ref = h.weakReferences;
  ObjectRef* tail = &h.weakReferences;
  *tail = nullptr;
  while (ref != nullptr) {
    ObjectRef& nextField = referenceAt(ref, kReferenceLinkOffset);
    ObjectHeader* next = nextField;
    ObjectRef& saved = referenceAt(ref, kReferenceSavedOffset);
    nextField = nullptr;
    if (isMarked(ref) && isMarked(saved)) {
      referenceAt(ref, kReferenceReferentOffset) = saved;
      *tail = ref;
      tail = &nextField;
    }
    saved = nullptr;
    ref = next;
  }
}

// Step 4: watched objects that died are dropped and counted; the waiter is woken once.
void sweepWatchRecords() {
  HeapState& h = state();
  WatchRecord** link = &h.watchRecords;
  while (*link != nullptr) {
    WatchRecord* record = *link;
    uint32_t kept = 0;
    uint32_t dropped = 0;
    for (uint32_t k = 0; k < record->count; ++k) {
      ObjectHeader* w = record->watched[k];
      if (w == nullptr) continue;
      if (isMarked(w)) {
        record->watched[kept++] = w;
      } else {
        ++dropped;
        record->lastDropped = wordFromPointer(w);
      }
    }
    record->count = kept;
    record->droppedCount += dropped;
    const bool ownerLives = record->owner != nullptr && isMarked(record->owner);
    if (!ownerLives) record->owner = nullptr;
    if (dropped != 0 && record->wake != nullptr) record->wake(record);
    if (!ownerLives && kept == 0) {
      *link = record->next;
      record->next = nullptr;
      if (record->release != nullptr) record->release(record);
    } else {
      link = &record->next;
    }
  }
}

// Step 5: unreachable objects leave the finalisation list and their finalizer runs, once.
void finalizeUnreachable() {
  HeapState& h = state();
  const uint8_t wasRunning = h.finalizersRunning;
  h.finalizersRunning = 1;
  ObjectRef* link = &h.finalisationList;
  while (*link != nullptr) {
    ObjectHeader* object = *link;
    ObjectRef& next = referenceAt(object, finalisationLinkOffset(object));
    if (isMarked(object)) {
      link = &next;
      continue;
    }
    *link = next;
    next = nullptr;
    if (h.runFinalizer != nullptr) h.runFinalizer(object);
  }
  h.finalizersRunning = wasRunning;
}

// Step 6: every chunk block by block; unmarked blocks join the free list, marked ones lose the mark.
void sweep() {
  HeapState& h = state();
  FreeBlock* first = nullptr;
  FreeBlock* last = nullptr;
  const bool debug = h.config.debug;
  for (HeapChunk* chunk = h.chunks; chunk != nullptr; chunk = chunk->next) {
    chunk->locked = 0;
    FreeBlock* run = nullptr;
    uint8_t* p = chunk->dataStart;
    uint8_t* const end = chunk->dataStart + chunk->dataSize;
    while (p < end) {
      const uint32_t size = blockSize(p);
      auto* object = reinterpret_cast<ObjectHeader*>(p);
      const bool wasFree = detail::isFreeBlock(p);
      if (wasFree || (object->hashWord & kHashMarkBit) == 0) {
        if (!wasFree) h.bytesAllocated -= size;
        if (run != nullptr) {
          run->size += size;
          if (debug) detail::poisonFree(p - sizeof(FreeBlock), size + sizeof(FreeBlock));
        } else {
          detail::writeFreeBlock(p, size, nullptr);
          if (debug) detail::poisonFree(p, size);
          run = reinterpret_cast<FreeBlock*>(p);
          if (last != nullptr) {
            last->next = run;
          } else {
            first = run;
          }
          last = run;
        }
      } else {
        object->hashWord &= ~kHashMarkBit;
        if (lockCount(object) != 0) chunk->locked = 1;
        run = nullptr;
      }
      p += size;
    }
  }
  if (last != nullptr) last->next = const_cast<FreeBlock*>(h.sentinel);
  detail::setFreeList(first);
}

class MarkSweepCollector final : public GcPlugin {
 public:
  int32_t run() override {
    HeapState& h = state();
    if (h.collecting != 0 || h.finalizersRunning != 0) return static_cast<int32_t>(freeBytes());
    h.collecting = 1;
    detachReferents();
    forEachStaticRoot(h.config, [](ObjectRef* w) { markAll(*w); });
    if (h.threadRoots.forEachFrameSlot != nullptr) {
      h.threadRoots.forEachFrameSlot(markSlot, nullptr, h.threadRoots.walkerContext);
    }
    for (NativeContext* c = Vorn_liveContexts(); c != nullptr; c = c->nextLive) {
      Vorn_forEachRootEntry(
          c, [](void** slot) { markAll(static_cast<ObjectHeader*>(*slot)); },
          [](void**, NativeCallWord* arrayEntry) { markAll(reinterpret_cast<ObjectHeader*>(*arrayEntry)); });
    }
    detail::forEachKernelRoot(markRoot, nullptr);
    reattachReferents();
    sweepWatchRecords();
    finalizeUnreachable();
    sweep();
    ++h.collections;
    h.collecting = 0;
    return static_cast<int32_t>(freeBytes());
  }

  void stop() override {
    // Nothing is marked outside a collection, so every finalizer runs.
    finalizeUnreachable();
  }
};

}  // namespace

GcPlugin* markSweepCollector() {
  static MarkSweepCollector collector;
  return &collector;
}

}  // namespace vorn::heap
