// The Java heap: chunks from the platform port, a next-fit free list in 32-byte units, locked
// (non-moving) objects, the finalisation and weak-reference lists, and the plug-in points of the
// collector and the compactor.
//
// Every block inside a chunk is either an object or a free block, and both are walked by one rule:
// word 0 points at a type descriptor whose word -4 gives the size. A free block points its word 0 at
// itself + 16, so its own word 3 (its size) is read as that "descriptor's" instance size.
//
// Only the VM thread allocates; nothing here takes a lock. The heap's own records (free blocks,
// chunks) are read by the same walking rule as objects, so their links are reference words too.
#pragma once

#include "kernel/object_model.h"

#include <cstdint>

namespace vorn::heap {

inline constexpr uint32_t kUnit = 32;                    // every block is a multiple of this
inline constexpr uint32_t kNoRequest = 0x7fffffff;       // last request size after any list change
inline constexpr uint32_t kLargestArrayBytes = 0x7fff0000;
inline constexpr uint32_t kMaxLockCount = 15;

// A free block (at least 32 bytes).
struct FreeBlock {
  uint32_t selfPlus16;  // word 0: block + 16, so the block reads as an object of its own size
  uint32_t zero;        // word 1: a hash word of 0 (never marked, never locked)
  Ref<FreeBlock> next;  // word 2
  uint32_t size;        // word 3: bytes
};
static_assert(sizeof(FreeBlock) == 16);

// A heap chunk: a kernel object of 30 bytes at the 4-byte aligned start of the raw block it
// describes; its data area starts at the next 32-byte boundary after it.
struct HeapChunk {
  ObjectHeader header;     // hash word 3 (read like an image object), lock word 0
  Ref<uint8_t> dataStart;  // 32-byte aligned
  Ref<void> rawBlock;      // as the port returned it (low memory)
  uint32_t dataSize;       // a multiple of 32, at least 32
  Ref<HeapChunk> next;
  uint8_t locked;       // holds locked objects: locked allocations go here; never released
  uint8_t releasable;   // may be given back to the port
};
inline constexpr uint32_t kHeapChunkObjectSize = 30;
static_assert(offsetof(HeapChunk, locked) == 28 && offsetof(HeapChunk, releasable) == 29);

// Where chunks come from: the port's Vorn_allocHeapBlock / Vorn_freeHeapBlock unless a test
// supplies its own. allocate takes the wanted size (0: the port's default) and returns the block
// and its size, or a null block. Blocks lie in the low-memory region (kernel/low_memory.h).
struct BlockSource {
  void (*allocate)(void** block, uint32_t* size);
  void (*release)(void* block);
};

// Visits one reference slot of the Java world (a word that holds an object address or 0).
using SlotVisitor = void (*)(ObjectRef* slot, void* context);
// Visits one C++ variable that holds an object pointer or null (a kernel root, a root-stack entry).
using RootVisitor = void (*)(ObjectHeader** root, void* context);

// What the execution engine fills in: every reference slot of every Java thread's frames,
// including the saved registers of switched-out threads and of the current one. Root entries of
// the native-call contexts are not part of it: the heap walks those itself.
struct ThreadRootWalker {
  void (*forEachFrameSlot)(SlotVisitor visit, void* visitContext, void* walkerContext);
  void* walkerContext;
};

// The collector plug-in interface: run (collect, or compact) and stop (VM stop; only the
// collector's is called).
class GcPlugin {
 public:
  virtual ~GcPlugin() = default;
  virtual int32_t run() = 0;
  virtual void stop() {}
};

// A watch record of the current main task: a list of watched objects that the collector does not
// keep alive. After marking, dead watched objects are dropped and counted, the last one remembered
// (by address only), and the record's waiter woken once when any was dropped. A record whose owner
// died and that watches nothing more is unlinked and given back (release). The record is kernel
// data: its fields are C++ pointers. The records of a run go with it: the VM stop gives back those
// still listed.
struct WatchRecord {
  WatchRecord* next;
  ObjectHeader* owner;      // the Java record object (not kept alive by the list)
  ObjectHeader** watched;   // watched objects (not kept alive)
  uint32_t count;
  uint32_t droppedCount;    // total dropped so far
  uint32_t lastDropped;     // word of the last dropped object's address (identity only)
  void (*wake)(WatchRecord* record);     // wakes the first thread waiting on the record's monitor
  void (*release)(WatchRecord* record);  // after it left the list for good; null: its owner frees it
};

// java/lang/ref/Reference as the collector sees it. Only referent is a reference field of the
// class (traced); the list link, the saved referent and the work link are int fields, so marking
// never goes through them; the heap keeps them up to date itself.
inline constexpr uint32_t kReferenceReferentOffset = 0x0c;
inline constexpr uint32_t kReferenceLinkOffset = 0x10;
inline constexpr uint32_t kReferenceSavedOffset = 0x14;
inline constexpr uint32_t kReferenceWorkOffset = 0x18;

// java/lang/Throwable: the backtrace first, then the detail message.
inline constexpr uint32_t kThrowableBacktraceOffset = 0x0c;
inline constexpr uint32_t kThrowableMessageOffset = 0x10;

struct HeapConfig {
  BlockSource blocks;                 // null functions: the port
  const FreeBlock* sentinel;          // the image header's record at 0x80, or null for our own
  ObjectRef* referenceStaticsStart;   // the reference statics: every word is a root
  ObjectRef* referenceStaticsEnd;
  ObjectRef* suiteStaticsStart;       // the running suite's reference statics, when a suite runs
  ObjectRef* suiteStaticsEnd;
  bool debug;                         // collect and compact at every allocation, poison freed memory
};

// The allocator's state (kernel statics), visible for inspection by kernel code and tests.
struct HeapState {
  FreeBlock head;                  // the list's head record; head.next is the first free block
  const FreeBlock* sentinel;       // ends the list: the image's record, or one in low memory
  FreeBlock* rover;                // the record whose link the last search stopped at
  uint32_t lastRequestSize;
  uint32_t failedRequestSize;
  uint32_t bytesAllocated;
  uint32_t heapSize;
  int32_t lockMode;                // 0 normal, 1 the next allocation only, -1 all until cleared
  uint8_t heapGrew;
  uint32_t pageSize;
  uintptr_t lowestAddress;         // lowest chunk data address
  uintptr_t highestAddress;        // highest chunk end
  Ref<HeapChunk> chunks;           // a word like every link of the chunk list
  GcPlugin* collector;
  GcPlugin* compactor;
  ObjectHeader* outOfMemoryError;  // preallocated: no backtrace, no message
  // Heads of lists linked through words in the objects; words themselves so that the lists are
  // walked by one kind of link.
  ObjectRef finalisationList;
  ObjectRef weakReferences;
  WatchRecord* watchRecords;
  uint8_t finalizersRunning;
  uint8_t collecting;              // a collector or compactor run is in progress
  uint8_t started;
  HeapConfig config;
  ThreadRootWalker threadRoots;    // null function until the engine plugs in
  void (*runFinalizer)(ObjectHeader* object);  // the kernel's finalization interface; null: none
  void (*recordBacktrace)(ObjectHeader* throwable);  // the exception machinery's hook; null: none
  uint32_t collections;
  uint32_t compactions;
  uint32_t objectsMoved;
};

HeapState& state();

// VM start: the chunk list, the first chunk (locked), the preallocated OutOfMemoryError, the
// initial native-call context (when byte[] is known), and the collector and compactor registered.
// The classes the heap allocates and throws come from kernelClasses(). VM stop: the collector's stop (every finalizer), then every
// chunk back to the port.
void heapStart(const HeapConfig& config);

// Visits every word of the reference statics (the library's and the running suite's).
template <class F>
void forEachStaticRoot(const HeapConfig& c, F visit) {
  for (ObjectRef* w = c.referenceStaticsStart; w != nullptr && w < c.referenceStaticsEnd; ++w) visit(w);
  for (ObjectRef* w = c.suiteStaticsStart; w != nullptr && w < c.suiteStaticsEnd; ++w) visit(w);
}
void heapStop();

// Allocation. Sizes are bytes; new objects are zero-filled. Each returns null when memory is
// exhausted after the slow path, except where it says it throws.
ObjectHeader* VornRT_newObject(ClassObject* cls);
ArrayObject* VornRT_newArray(int32_t length, ClassObject* arrayClass);
ObjectHeader* allocateRaw(ClassObject* cls);
ArrayObject* tryNewArray(int32_t length, ClassObject* arrayClass);
// The bytes an array of that class and length takes (unrounded), or 0 when the length is negative
// or the array would reach kLargestArrayBytes.
uint64_t arrayBytes(int32_t length, const ClassObject* arrayClass);
// The block behind every allocation: fast path, then the staged slow path; null when exhausted.
void* allocateBlock(uint32_t bytes);

void lockNextAllocation();
bool setLockAll(bool on);
void lockObject(ObjectHeader* object);
uint32_t lockCount(const ObjectHeader* object);
uint32_t finalisationLinkOffset(const ObjectHeader* object);
// Puts a java/lang/ref/Reference on the collector's list.
void registerWeakReference(ObjectHeader* reference);
void addWatchRecord(WatchRecord* record);
// Unlinks every record and gives it back (VM stop).
void dropWatchRecords();

uint32_t freeBytes();
uint32_t heapSize();
void addHeapSize(int32_t delta);
// Size in bytes of the block at address, by the common walking rule (raised to 32 bytes).
uint32_t blockSize(const void* block);

// Collection.
int32_t collect(uint32_t percent);
int32_t runCollector();
void registerCollector(GcPlugin* collector);
void registerCompactor(GcPlugin* compactor);
void stopCollector();
void setThreadRootWalker(const ThreadRootWalker& walker);
// Registers a C++ kernel variable that holds a Java reference as a permanent root.
void addKernelRoot(ObjectHeader** slot);
void removeKernelRoot(ObjectHeader** slot);

// Chunks.
bool growHeap(uint32_t bytes);
void compactAndRelease();
bool releaseChunk(HeapChunk* chunk, bool force);
bool emptyChunk(HeapChunk* chunk);
void freeAllChunks();
HeapChunk* chunkOf(const void* address);
bool chunkIsEmpty(const HeapChunk* chunk);
uint32_t chunkUsedBytes(const HeapChunk* chunk);
void moveChunkLast(HeapChunk* chunk);
void reorderChunks(uint8_t lockedValue);
bool lockChunkFor(uint32_t bytes);

// Walks every block of every chunk in chunk order: visit(block, size, isFree).
template <class Fn>
void forEachBlock(Fn&& visit);

// The debug mode's poison word, written over freed memory after the free-block header.
inline constexpr uint32_t kPoison = 0xDEADBEEF;

// Internals shared by the allocator, the collector and the compactor.
namespace detail {
bool isFreeBlock(const void* block);
bool inHeap(const void* address);
void setFreeList(FreeBlock* first);
void writeFreeBlock(void* at, uint32_t size, FreeBlock* next);
void poisonFree(void* at, uint32_t size);
// Every kernel root, context array and the pending-exception slot: visit(root).
void forEachKernelRoot(RootVisitor visit, void* context);
}  // namespace detail

template <class Fn>
void forEachBlock(Fn&& visit) {
  for (HeapChunk* chunk = state().chunks; chunk != nullptr; chunk = chunk->next) {
    uint8_t* p = chunk->dataStart;
    uint8_t* const end = chunk->dataStart + chunk->dataSize;
    while (p < end) {
      const uint32_t size = blockSize(p);
      visit(chunk, p, size, detail::isFreeBlock(p));
      p += size;
    }
  }
}

}  // namespace vorn::heap
