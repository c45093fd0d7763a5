// The sliding compactor. References are threaded through the objects they point to (each object's
// word 0 heads a chain of the slots that refer to it, ending in its type descriptor), so no
// forwarding table is needed:
//  - the roots are threaded first;
//  - pass 1 walks every chunk in address order, gives each object its new address, points the
//    slots threaded so far (roots and fields of earlier objects) at it, and threads the object's
//    own reference fields;
//  - pass 2 walks again with the same placement, points the remaining slots (fields of later
//    objects) at the new address and moves the object.
// Objects with a lock count stay where they are; the gap before one becomes a hole, and later
// objects that fit into a remembered hole go into the smallest that fits. Objects slide only
// within their chunk.
//
// A chain link is the 32-bit word of a slot's address, so only slots of the Java world can be
// threaded. Roots that live elsewhere (C++ variables: kernel roots, root-stack entries, the list
// heads of the heap's state) are copied into a scratch area of words in the low-memory region,
// threaded there and copied back after the move.
#include "kernel/compactor.h"

#include <vector>

#include "kernel/heap.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/native_text.h"

namespace vorn::heap {

namespace {

using Word = uint32_t __attribute__((may_alias));

// Chain links carry bit 0; descriptors and slot addresses are word aligned.
constexpr uint32_t kThreadTag = 1;
constexpr int kMaxHoles = 6;

uint32_t& word0(void* object) { return *static_cast<Word*>(object); }

// A heap object's address: 32-byte aligned, inside a chunk. Anything else (null, image objects,
// descriptors, a slot threaded twice) is left alone.
bool isHeapObject(const void* p) {
  return p != nullptr && (reinterpret_cast<uintptr_t>(p) & (kUnit - 1)) == 0 && detail::inHeap(p) &&
         chunkOf(p) != nullptr;
}

void thread(ObjectRef* slot, void* = nullptr) {
  ObjectHeader* target = *slot;
  if (!isHeapObject(target)) return;
  *slot = ObjectRef::fromWord(word0(target));
  word0(target) = wordFromPointer(slot) | kThreadTag;
}

// Points every slot threaded on object at newAddress and gives the object its descriptor back.
void unthread(void* object, uint8_t* newAddress) {
  const uint32_t newWord = wordFromPointer(newAddress);
  uint32_t h = word0(object);
  while ((h & kThreadTag) != 0) {
    auto* slot = pointerFromWord<Word>(h - kThreadTag);
    h = *slot;
    *slot = newWord;
  }
  word0(object) = h;
}

// The descriptor at the end of an object's chain.
const TypeDescriptor* descriptorOf(const void* object) {
  uint32_t h = *static_cast<const Word*>(object);
  while ((h & kThreadTag) != 0) h = *pointerFromWord<const Word>(h - kThreadTag);
  return pointerFromWord<const TypeDescriptor>(h);
}

uint32_t sizeOf(const void* object) {
  const TypeDescriptor* d = descriptorOf(object);
  const uint32_t word = d->sizeWord();
  if ((word & kArrayWord) != 0) {
    const auto length = static_cast<uint32_t>(static_cast<const ArrayObject*>(object)->length);
    return (16 + (length << (word & kArrayWordShiftMask)) + kUnit - 1) & ~(kUnit - 1);
  }
  return (word + kUnit - 1) & ~(kUnit - 1);
}

void threadFields(ObjectHeader* object) {
  // The lock word of a locked heap object holds a thread or a monitor (an odd word is a lock-table
  // index of an image object, never an object).
  if ((object->lockWord & 1) == 0) thread(reinterpret_cast<ObjectRef*>(&object->lockWord));
  const TypeDescriptor* d = object->descriptor;
  if (d->isArray()) {
    if (!d->hasReferenceElements()) return;
    auto* array = reinterpret_cast<ArrayObject*>(object);
    ObjectRef* e = array->elements<ObjectRef>();
    for (int32_t i = 0; i < array->length; ++i) thread(e + i);
    return;
  }
  for (int i = 0;; ++i) {
    const auto offset = static_cast<int16_t>(d->referenceOffset(i));
    if (offset <= 0) break;
    thread(&referenceAt(object, static_cast<uint32_t>(offset)));
  }
}

// Threads the link words of an in-object list (finalisation or weak references) from its first
// object on; the head is an outside root.
void threadListLinks(ObjectHeader* first, uint32_t (*linkOffset)(const TypeDescriptor*, const void*)) {
  for (ObjectHeader* object = first; object != nullptr;) {
    ObjectRef* link = &referenceAt(object, linkOffset(descriptorOf(object), object));
    ObjectHeader* next = *link;
    thread(link);
    object = next;
  }
}

uint32_t finalisationLink(const TypeDescriptor* d, const void*) {
  const ClassObject* cls = d->classObject;
  while (cls->superclass != nullptr && (cls->superclass->flags & kClassFinalizable) != 0) {
    cls = cls->superclass;
  }
  return static_cast<uint32_t>(cls->instanceSize) - 4;
}

uint32_t referenceLink(const TypeDescriptor*, const void*) { return kReferenceLinkOffset; }

// The placement shared by both passes: the sliding point and the remembered holes of one chunk.
struct Placement {
  uint8_t* next;
  uint8_t* holeStart[kMaxHoles];
  uint8_t* holeEnd[kMaxHoles];
  int holes;

  explicit Placement(uint8_t* start) : next(start), holeStart{}, holeEnd{}, holes(0) {}

  // New address of the object at p; a pinned object stays and leaves a hole behind it.
  // newHole is set to the start of a hole that opened before p (pass 2 marks it free).
  uint8_t* place(uint8_t* p, uint32_t size, bool pinned, uint8_t** newHole) {
    *newHole = nullptr;
    if (pinned) {
      if (next < p) {
        *newHole = next;
        if (holes < kMaxHoles) {
          holeStart[holes] = next;
          holeEnd[holes] = p;
          ++holes;
        }
      }
      next = p + size;
      return p;
    }
    int best = -1;
    for (int k = 0; k < holes; ++k) {
      const auto room = static_cast<uint32_t>(holeEnd[k] - holeStart[k]);
      if (room >= size && (best < 0 || room < static_cast<uint32_t>(holeEnd[best] - holeStart[best]))) {
        best = k;
      }
    }
    if (best >= 0) {
      uint8_t* at = holeStart[best];
      holeStart[best] += size;
      if (holeStart[best] == holeEnd[best]) {
        holeStart[best] = holeStart[holes - 1];
        holeEnd[best] = holeEnd[holes - 1];
        --holes;
      }
      return at;
    }
    uint8_t* at = next;
    next += size;
    return at;
  }

  // The hole that starts at `at` after an object was placed there still has `at + size` free up to
  // its end: 0 when the object filled it.
  uint8_t* holeEndAfter(uint8_t* at) const {
    for (int k = 0; k < holes; ++k) {
      if (holeStart[k] == at) return holeEnd[k];
    }
    return nullptr;
  }
};

// The roots of the Java world: the reference statics and the Java frames' slots.
void forEachWorldRoot(SlotVisitor visit) {
  HeapState& h = state();
  forEachStaticRoot(h.config, [&](ObjectRef* w) { visit(w, nullptr); });
  if (h.threadRoots.forEachFrameSlot != nullptr) {
    h.threadRoots.forEachFrameSlot(visit, nullptr, h.threadRoots.walkerContext);
  }
}

// Roots outside the Java world, threaded through a scratch area of words in low memory.
class OutsideRoots {
 public:
  // Gathers every outside root; false (and nothing to undo) when no scratch area can be had.
  bool gather() {
    pointers_.clear();
    words_.clear();
    HeapState& h = state();
    for (NativeContext* c = Vorn_liveContexts(); c != nullptr; c = c->nextLive) {
      Vorn_forEachRootEntry(
          c, [this](void** slot) { pointers_.push_back(reinterpret_cast<ObjectHeader**>(slot)); },
          [this](void**, NativeCallWord* arrayEntry) {
            pointers_.push_back(reinterpret_cast<ObjectHeader**>(arrayEntry));
          });
    }
    detail::forEachKernelRoot(
        [](ObjectHeader** root, void* self) { static_cast<OutsideRoots*>(self)->pointers_.push_back(root); }, this);
    for (WatchRecord* r = h.watchRecords; r != nullptr; r = r->next) {
      pointers_.push_back(&r->owner);
      for (uint32_t k = 0; k < r->count; ++k) pointers_.push_back(&r->watched[k]);
    }
    words_.push_back(&h.finalisationList);
    words_.push_back(&h.weakReferences);
    scratch_ = static_cast<ObjectRef*>(Vorn_lowAlloc((pointers_.size() + words_.size()) * sizeof(ObjectRef)));
    if (scratch_ == nullptr) return false;
    size_t k = 0;
    for (ObjectHeader** p : pointers_) scratch_[k++] = *p;
    for (ObjectRef* w : words_) scratch_[k++] = *w;
    return true;
  }

  void threadAll() {
    for (size_t k = 0; k < pointers_.size() + words_.size(); ++k) thread(scratch_ + k);
  }

  // After the move: every root takes its object's new address.
  void copyBack() {
    size_t k = 0;
    for (ObjectHeader** p : pointers_) *p = scratch_[k++];
    for (ObjectRef* w : words_) *w = scratch_[k++];
    Vorn_lowFree(scratch_);
    scratch_ = nullptr;
  }

 private:
  std::vector<ObjectHeader**> pointers_;
  std::vector<ObjectRef*> words_;
  ObjectRef* scratch_ = nullptr;
};

// Interior pointers of root-stack triples become offsets into their array before the move and
// addresses again after it, so they follow the array.
void adjustInteriorPointers(bool toOffsets) {
  for (NativeContext* c = Vorn_liveContexts(); c != nullptr; c = c->nextLive) {
    Vorn_forEachRootEntry(
        c, [](void**) {},
        [toOffsets](void** pointer, NativeCallWord* arrayEntry) {
          if (!isHeapObject(reinterpret_cast<void*>(*arrayEntry))) return;
          auto* p = reinterpret_cast<uintptr_t*>(pointer);
          if (toOffsets) {
            *p -= *arrayEntry;
          } else {
            *p += *arrayEntry;
          }
        });
  }
}

class SlidingCompactor final : public GcPlugin {
 public:
  int32_t run() override {
    HeapState& h = state();
    if (h.collecting != 0 || h.finalizersRunning != 0) return 0;
    // Without room for the outside roots nothing moves this time.
    if (!outside_.gather()) return 0;
    h.collecting = 1;
    adjustInteriorPointers(true);
    forEachWorldRoot(thread);
    outside_.threadAll();
    threadListLinks(h.finalisationList, finalisationLink);
    threadListLinks(h.weakReferences, referenceLink);

    // Pass 1: new addresses for the slots threaded so far; thread each object's own fields.
    for (HeapChunk* chunk = h.chunks; chunk != nullptr; chunk = chunk->next) {
      Placement placement(chunk->dataStart);
      uint8_t* const end = chunk->dataStart + chunk->dataSize;
      for (uint8_t* p = chunk->dataStart; p < end;) {
        if (detail::isFreeBlock(p)) {
          p += reinterpret_cast<FreeBlock*>(p)->size;
          continue;
        }
        const uint32_t size = sizeOf(p);
        auto* object = reinterpret_cast<ObjectHeader*>(p);
        uint8_t* hole;
        uint8_t* to = placement.place(p, size, lockCount(object) != 0, &hole);
        unthread(p, to);
        threadFields(object);
        p += size;
      }
    }

    // Pass 2: the remaining slots, then the move. Gaps get free-block headers as they form.
    uint32_t allocated = 0;
    uint32_t moved = 0;
    for (HeapChunk* chunk = h.chunks; chunk != nullptr; chunk = chunk->next) {
      Placement placement(chunk->dataStart);
      uint8_t* const end = chunk->dataStart + chunk->dataSize;
      for (uint8_t* p = chunk->dataStart; p < end;) {
        if (detail::isFreeBlock(p)) {
          p += reinterpret_cast<FreeBlock*>(p)->size;
          continue;
        }
        const uint32_t size = sizeOf(p);
        uint8_t* hole;
        const bool pinned = lockCount(reinterpret_cast<ObjectHeader*>(p)) != 0;
        uint8_t* to = placement.place(p, size, pinned, &hole);
        unthread(p, to);
        // Every object below p has moved already, so the hole's old contents are dead.
        if (hole != nullptr) detail::writeFreeBlock(hole, static_cast<uint32_t>(p - hole), nullptr);
        if (to != p) {
          uint8_t* holeEnd = placement.holeEndAfter(to + size);
          VornRT_memmoveOverlapping(p, to, size);
          ++moved;
          // An object placed into a hole keeps the rest of the hole marked free.
          if (holeEnd != nullptr) {
            detail::writeFreeBlock(to + size, static_cast<uint32_t>(holeEnd - (to + size)), nullptr);
          }
        }
        allocated += size;
        p += size;
      }
      if (placement.next < end) {
        detail::writeFreeBlock(placement.next, static_cast<uint32_t>(end - placement.next), nullptr);
      }
    }

    outside_.copyBack();
    adjustInteriorPointers(false);
    rebuildFreeList();
    h.bytesAllocated = allocated;
    h.objectsMoved += moved;
    ++h.compactions;
    h.collecting = 0;
    return static_cast<int32_t>(moved);
  }

 private:
  static void rebuildFreeList() {
    HeapState& h = state();
    FreeBlock* first = nullptr;
    FreeBlock* last = nullptr;
    for (HeapChunk* chunk = h.chunks; chunk != nullptr; chunk = chunk->next) {
      uint8_t* const end = chunk->dataStart + chunk->dataSize;
      for (uint8_t* p = chunk->dataStart; p < end;) {
        const uint32_t size = blockSize(p);
        if (detail::isFreeBlock(p)) {
          auto* b = reinterpret_cast<FreeBlock*>(p);
          if (h.config.debug) detail::poisonFree(p, size);
          if (last != nullptr) {
            last->next = b;
          } else {
            first = b;
          }
          last = b;
        }
        p += size;
      }
    }
    if (last != nullptr) last->next = const_cast<FreeBlock*>(h.sentinel);
    detail::setFreeList(first);
  }

  OutsideRoots outside_;
};

}  // namespace

GcPlugin* slidingCompactor() {
  static SlidingCompactor compactor;
  return &compactor;
}

}  // namespace vorn::heap
