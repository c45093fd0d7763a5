#include "kernel/heap.h"

#include "kernel/collector.h"
#include "kernel/compactor.h"

#include "port/vorn_os_heap.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/native_text.h"
#include "kernel/vorn_assert.h"

#include <cstring>
#include <typeinfo>

namespace vorn::heap {

namespace {

// The kernel statics of the heap.
HeapState g;

// The sentinel used when no class image supplies its header record (tests, tools): the last free
// block links to it, so it lies in low memory.
FreeBlock* g_ownSentinel = nullptr;

// C++ kernel variables that hold Java references.
constexpr int kMaxKernelRoots = 64;
ObjectHeader** g_kernelRoots[kMaxKernelRoots];
int g_kernelRootCount = 0;

// The initial native-call context.
NativeContext g_initialContext;

using Word = uint32_t __attribute__((may_alias));

FreeBlock* sentinel() { return const_cast<FreeBlock*>(g.sentinel); }

uint32_t roundUp(uint32_t bytes) { return (bytes + (kUnit - 1)) & ~(kUnit - 1); }

void portAllocate(void** block, uint32_t* size) {
  if (g.config.blocks.allocate != nullptr) {
    g.config.blocks.allocate(block, size);
  } else {
    Vorn_allocHeapBlock(block, size);
  }
}

void portRelease(void* block) {
  if (g.config.blocks.release != nullptr) {
    g.config.blocks.release(block);
  } else {
    Vorn_freeHeapBlock(block);
  }
}

void recomputeBounds() {
  g.lowestAddress = UINTPTR_MAX;
  g.highestAddress = 0;
  for (HeapChunk* c = g.chunks; c != nullptr; c = c->next) {
    const auto start = reinterpret_cast<uintptr_t>(c->dataStart.get());
    if (start < g.lowestAddress) g.lowestAddress = start;
    if (start + c->dataSize > g.highestAddress) g.highestAddress = start + c->dataSize;
  }
}

// Adds a raw block as a chunk; false (and the block handed back) when less than 32 data bytes fit.
bool addChunk(void* raw, uint32_t rawSize, bool releasable) {
  const auto rawStart = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t chunkAt = (rawStart + 3) & ~uintptr_t{3};
  const uintptr_t dataStart = (chunkAt + ((kHeapChunkObjectSize + 3) & ~3u) + (kUnit - 1)) & ~uintptr_t{kUnit - 1};
  const uint64_t rawEnd = uint64_t{rawStart} + rawSize;
  // Chunks hold Java objects: they must lie in the Java world with room to spare below its limit.
  VORN_ASSERT(rawEnd <= kLowAddressLimit);
  if (rawEnd <= dataStart || ((rawEnd - dataStart) & ~uint64_t{kUnit - 1}) < kUnit) {
    portRelease(raw);
    return false;
  }
  const auto dataSize = static_cast<uint32_t>((rawEnd - dataStart) & ~uint64_t{kUnit - 1});
  auto* chunk = reinterpret_cast<HeapChunk*>(chunkAt);
  chunk->header.descriptor = nullptr;
  chunk->header.hashWord = kImageObjectLowBits;
  chunk->header.lockWord = 0;
  chunk->dataStart = reinterpret_cast<uint8_t*>(dataStart);
  chunk->rawBlock = raw;
  chunk->dataSize = dataSize;
  chunk->locked = 0;
  chunk->releasable = releasable ? 1 : 0;
  chunk->next = g.chunks;
  g.chunks = chunk;
  if (dataStart < g.lowestAddress) g.lowestAddress = dataStart;
  if (dataStart + dataSize > g.highestAddress) g.highestAddress = dataStart + dataSize;
  g.heapSize += dataSize;
  detail::writeFreeBlock(chunk->dataStart, dataSize, g.head.next);
  if (g.config.debug) detail::poisonFree(chunk->dataStart, dataSize);
  g.head.next = reinterpret_cast<FreeBlock*>(chunk->dataStart.get());
  g.heapGrew = 1;
  g.lastRequestSize = kNoRequest;
  return true;
}

// The debug mode checks that nothing wrote into memory while it was free.
void checkPoison(const uint8_t* block, uint32_t size) {
  for (uint32_t off = sizeof(FreeBlock); off < size; off += 4) {
    VORN_ASSERT(*reinterpret_cast<const Word*>(block + off) == kPoison);
  }
}

// The fast path: next fit over the free list. Null when the sentinel is reached.
void* fastAllocate(uint32_t size) {
  const uint32_t s = roundUp(size);
  FreeBlock* prev = s < g.lastRequestSize ? &g.head : g.rover;
  uint8_t* result;
  if (g.lockMode == 0) {
    g.lastRequestSize = s;
    FreeBlock* b = prev->next;
    while (b->size < s) {
      prev = b;
      b = b->next;
    }
    if (b == sentinel()) {
      g.failedRequestSize = s;
      g.lastRequestSize = kNoRequest;
      return nullptr;
    }
    if (b->size > s) {
      auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<uint8_t*>(b) + s);
      detail::writeFreeBlock(rest, b->size - s, b->next);
      prev->next = rest;
    } else {
      prev->next = b->next;
    }
    g.rover = prev;
    result = reinterpret_cast<uint8_t*>(b);
  } else {
    // Locked objects go to the top of a locked chunk, below the locked objects already there, so
    // that the movable objects below them can slide down.
    FreeBlock* bestPrev = nullptr;
    for (FreeBlock* b = prev->next; b != sentinel(); prev = b, b = b->next) {
      if (b->size < s) continue;
      HeapChunk* chunk = chunkOf(b);
      if (chunk == nullptr || chunk->locked == 0) continue;
      uint8_t* end = reinterpret_cast<uint8_t*>(b) + b->size;
      if (end == chunk->dataStart + chunk->dataSize ||
          lockCount(reinterpret_cast<ObjectHeader*>(end)) != 0) {
        bestPrev = prev;
      }
    }
    g.lastRequestSize = kNoRequest;
    if (bestPrev == nullptr) {
      g.failedRequestSize = s;
      return nullptr;
    }
    FreeBlock* b = bestPrev->next;
    if (b->size == s) {
      bestPrev->next = b->next;
      result = reinterpret_cast<uint8_t*>(b);
    } else {
      b->size -= s;
      result = reinterpret_cast<uint8_t*>(b) + b->size;
    }
  }
  g.bytesAllocated += s;
  if (g.config.debug) checkPoison(result, s);
  VornRT_zeroFill(result + 4, s - 4);
  // Objects made while a collection runs (by finalizers) survive its sweep.
  if (g.collecting) reinterpret_cast<ObjectHeader*>(result)->hashWord = kHashMarkBit;
  if (g.lockMode == 1) {
    reinterpret_cast<ObjectHeader*>(result)->hashWord |= 1u << kHashLockCountShift;
    g.lockMode = 0;
  }
  return result;
}

// The slow path: collector, compactor, a locked chunk, a new chunk; each stage that did something
// is followed by another fast attempt. The lock mode is 0 while a stage runs.
void* slowAllocate(uint32_t size) {
  const uint32_t n = g.failedRequestSize;
  const int32_t m = g.lockMode;
  // The reserved stack of the allocating thread belongs to the thread machinery; nothing here
  // needs more than the C++ stack.
  auto retry = [&]() -> void* {
    if (uint64_t{g.bytesAllocated} + n >= g.heapSize) return nullptr;
    g.lockMode = m;
    void* p = fastAllocate(size);
    if (p == nullptr) g.lockMode = 0;
    return p;
  };
  g.lockMode = 0;
  if (g.collector != nullptr && g.collecting == 0) {
    g.collector->run();
    if (void* p = retry()) return p;
  }
  if (g.compactor != nullptr && g.collecting == 0 && g.heapSize > uint64_t{g.bytesAllocated} + n) {
    g.compactor->run();
    if (void* p = retry()) return p;
  }
  if (m != 0 && lockChunkFor(n)) {
    if (void* p = retry()) return p;
  }
  if (growHeap(n) && (m == 0 || lockChunkFor(n))) {
    if (void* p = retry()) return p;
  }
  g.lockMode = 0;
  return nullptr;
}

void linkForFinalisation(ObjectHeader* object) {
  referenceAt(object, finalisationLinkOffset(object)) = g.finalisationList;
  g.finalisationList = object;
}

void releaseInitialContext() {
  if (g_initialContext.base == nullptr) return;
  if (Vorn_nativeCallStateBase == g_initialContext.base) Vorn_contextSwitch(nullptr);
  Vorn_contextRelease(&g_initialContext);
  g_initialContext = NativeContext{};
}

}  // namespace

HeapState& state() { return g; }

namespace detail {

bool isFreeBlock(const void* block) {
  return pointerFromWord<const uint8_t>(*static_cast<const Word*>(block)) == static_cast<const uint8_t*>(block) + 16;
}

bool inHeap(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  return a >= g.lowestAddress && a < g.highestAddress;
}

void setFreeList(FreeBlock* first) {
  g.head.next = first != nullptr ? first : sentinel();
  g.rover = &g.head;
  g.lastRequestSize = kNoRequest;
}

void writeFreeBlock(void* at, uint32_t size, FreeBlock* next) {
  auto* b = static_cast<FreeBlock*>(at);
  b->selfPlus16 = wordFromPointer(at) + 16;
  b->zero = 0;
  b->next = next;
  b->size = size;
}

void poisonFree(void* at, uint32_t size) {
  auto* p = static_cast<uint8_t*>(at);
  for (uint32_t off = sizeof(FreeBlock); off < size; off += 4) *reinterpret_cast<Word*>(p + off) = kPoison;
}

void forEachKernelRoot(RootVisitor visit, void* context) {
  for (int i = 0; i < g_kernelRootCount; ++i) visit(g_kernelRoots[i], context);
  for (NativeContext* c = Vorn_liveContexts(); c != nullptr; c = c->nextLive) {
    if (c->byteArray != nullptr) visit(reinterpret_cast<ObjectHeader**>(&c->byteArray), context);
  }
  if (Vorn_pendingExceptionSlot != nullptr) visit(Vorn_pendingExceptionSlot, context);
}

}  // namespace detail

uint32_t blockSize(const void* block) {
  const auto* object = static_cast<const ObjectHeader*>(block);
  const TypeDescriptor* d = object->descriptor;
  const uint32_t word = d->sizeWord();
  if ((word & kArrayWord) != 0) {
    const auto length = static_cast<uint32_t>(static_cast<const ArrayObject*>(block)->length);
    return roundUp(16 + (length << (word & kArrayWordShiftMask)));
  }
  return roundUp(word);
}

void heapStart(const HeapConfig& config) {
  VORN_ASSERT(g.started == 0);
  g = HeapState{};
  g.config = config;
  if (config.sentinel == nullptr && g_ownSentinel == nullptr) {
    g_ownSentinel = lowNew<FreeBlock>(FreeBlock{0, 0, nullptr, kNoRequest});
    VORN_ASSERT(g_ownSentinel != nullptr);
  }
  g.sentinel = config.sentinel != nullptr ? config.sentinel : g_ownSentinel;
  g.head = FreeBlock{0, 0, sentinel(), 0};
  g.rover = &g.head;
  g.lastRequestSize = kNoRequest;
  g.lowestAddress = UINTPTR_MAX;
  g.highestAddress = 0;
  g.pageSize = OPL_os_pageSize();
  g.started = 1;
  growHeap(0);
  if (g.chunks != nullptr) lockChunkFor(0);

  const KernelClasses& classes = kernelClasses();
  if (classes.outOfMemoryError != nullptr) {
    g.outOfMemoryError = allocateRaw(classes.outOfMemoryError);
    if (g.outOfMemoryError != nullptr) {
      referenceAt(g.outOfMemoryError, kThrowableBacktraceOffset) = nullptr;
      addKernelRoot(&g.outOfMemoryError);
    }
  }
  if (classes.byteArray != nullptr) {
    // The initial context's region never moves: its array is locked.
    if (Vorn_contextInit(&g_initialContext, kContextBytes)) {
      Vorn_contextSwitch(&g_initialContext);
      VornRT_saveJavaContext(NativeFrameRegisters{});
    }
  }
  registerCollector(markSweepCollector());
  registerCompactor(slidingCompactor());
}

void heapStop() {
  if (g.started == 0) return;
  stopCollector();
  dropWatchRecords();
  releaseInitialContext();
  freeAllChunks();
  g_kernelRootCount = 0;
  g.started = 0;
}

void* allocateBlock(uint32_t bytes) {
  // Anything that cannot be rounded to a block below the sentinel's size is never available.
  if (bytes > kNoRequest - kUnit) return nullptr;
  if (g.config.debug && g.collecting == 0 && g.finalizersRunning == 0) {
    const int32_t mode = g.lockMode;
    g.lockMode = 0;
    collect(100);
    g.lockMode = mode;
  }
  void* p = fastAllocate(bytes);
  if (p == nullptr) p = slowAllocate(bytes);
  return p;
}

ObjectHeader* allocateRaw(ClassObject* cls) {
  auto* object = static_cast<ObjectHeader*>(allocateBlock(static_cast<uint32_t>(cls->instanceSize)));
  if (object == nullptr) return nullptr;
  object->descriptor = cls->descriptor;
  return object;
}

ObjectHeader* VornRT_newObject(ClassObject* cls) {
  if ((cls->flags & (kAccInterface | kAccAbstract)) != 0 || cls->instanceSize < 0) {
    g.lockMode = 0;
    throwNew(kernelClasses().error, nullptr);
  }
  ObjectHeader* object = allocateRaw(cls);
  if (object == nullptr) raiseJava(g.outOfMemoryError);
  if ((cls->flags & kClassThrowable) != 0 && g.recordBacktrace != nullptr) {
    NativeRootScope roots;
    roots.push(&object);
    g.recordBacktrace(object);
  }
  if ((cls->flags & kClassFinalizable) != 0) linkForFinalisation(object);
  return object;
}

uint64_t arrayBytes(int32_t length, const ClassObject* arrayClass) {
  if (length < 0) return 0;
  const uint32_t shift = arrayClass->descriptor->elementShift();
  if (static_cast<uint32_t>(length) >= (kLargestArrayBytes >> shift)) return 0;
  return (uint64_t{static_cast<uint32_t>(length)} << shift) + 16;
}

ArrayObject* VornRT_newArray(int32_t length, ClassObject* arrayClass) {
  if (length < 0) throwNew(kernelClasses().negativeArraySizeException, nullptr);
  const uint64_t bytes = arrayBytes(length, arrayClass);
  if (bytes == 0) throwNew(kernelClasses().outOfMemoryError, nullptr);
  auto* array = static_cast<ArrayObject*>(allocateBlock(static_cast<uint32_t>(bytes)));
  if (array == nullptr) raiseJava(g.outOfMemoryError);
  array->header.descriptor = arrayClass->descriptor;
  array->length = length;
  return array;
}

ArrayObject* tryNewArray(int32_t length, ClassObject* arrayClass) {
  const uint64_t bytes = arrayBytes(length, arrayClass);
  if (bytes == 0 || bytes > g.heapSize) {
    g.lockMode = 0;
    return nullptr;
  }
  auto* array = static_cast<ArrayObject*>(allocateBlock(static_cast<uint32_t>(bytes)));
  if (array == nullptr) return nullptr;
  array->header.descriptor = arrayClass->descriptor;
  array->length = length;
  return array;
}

void lockNextAllocation() { g.lockMode = 1; }

bool setLockAll(bool on) {
  const bool was = g.lockMode == -1;
  g.lockMode = on ? -1 : 0;
  return was;
}

uint32_t lockCount(const ObjectHeader* object) {
  return (object->hashWord & kHashLockCountMask) >> kHashLockCountShift;
}

void lockObject(ObjectHeader* object) {
  if (isImageObject(object)) return;
  HeapChunk* chunk = chunkOf(object);
  if (chunk == nullptr || chunk->locked == 0) {
    throwNew(kernelClasses().runtimeException, "Strict locking rule broken");
  }
  if (lockCount(object) >= kMaxLockCount) {
    throwNew(kernelClasses().runtimeException, "Object lock count exceeded");
  }
  object->hashWord += 1u << kHashLockCountShift;
}

uint32_t finalisationLinkOffset(const ObjectHeader* object) {
  // The link is the last word of the topmost class of the chain that has a finalizer.
  const ClassObject* cls = object->descriptor->classObject;
  while (cls->superclass != nullptr && (cls->superclass->flags & kClassFinalizable) != 0) {
    cls = cls->superclass;
  }
  return static_cast<uint32_t>(cls->instanceSize) - 4;
}

void registerWeakReference(ObjectHeader* reference) {
  referenceAt(reference, kReferenceLinkOffset) = g.weakReferences;
  g.weakReferences = reference;
}

void addWatchRecord(WatchRecord* record) {
  record->next = g.watchRecords;
  g.watchRecords = record;
}

void dropWatchRecords() {
  while (WatchRecord* r = g.watchRecords) {
    g.watchRecords = r->next;
    r->next = nullptr;
    if (r->release != nullptr) r->release(r);
  }
}

uint32_t freeBytes() { return g.heapSize - g.bytesAllocated; }
uint32_t heapSize() { return g.heapSize; }
void addHeapSize(int32_t delta) { g.heapSize += static_cast<uint32_t>(delta); }

int32_t collect(uint32_t percent) {
  if (percent < 100 && g.heapSize != 0 &&
      uint64_t{freeBytes()} * 100 / g.heapSize > percent) {
    return static_cast<int32_t>(freeBytes());
  }
  int32_t result = static_cast<int32_t>(freeBytes());
  if (g.collector != nullptr) result = g.collector->run();
  if (g.compactor != nullptr) g.compactor->run();
  return result;
}

int32_t runCollector() {
  return g.collector != nullptr ? g.collector->run() : static_cast<int32_t>(freeBytes());
}

namespace {
void registerPlugin(GcPlugin*& slot, GcPlugin* plugin, const char* message) {
  if (slot != nullptr && typeid(*slot) != typeid(*plugin)) {
    throwNew(kernelClasses().runtimeException, message);
  }
  slot = plugin;
}
}  // namespace

void registerCollector(GcPlugin* collector) {
  registerPlugin(g.collector, collector, "Collector already registered");
}

void registerCompactor(GcPlugin* compactor) {
  registerPlugin(g.compactor, compactor, "Compactor already registered");
}

void stopCollector() {
  if (g.collector != nullptr) g.collector->stop();
}

void setThreadRootWalker(const ThreadRootWalker& walker) { g.threadRoots = walker; }

void addKernelRoot(ObjectHeader** slot) {
  VORN_ASSERT(g_kernelRootCount < kMaxKernelRoots);
  g_kernelRoots[g_kernelRootCount++] = slot;
}

void removeKernelRoot(ObjectHeader** slot) {
  for (int i = 0; i < g_kernelRootCount; ++i) {
    if (g_kernelRoots[i] == slot) {
      g_kernelRoots[i] = g_kernelRoots[--g_kernelRootCount];
      return;
    }
  }
}

bool growHeap(uint32_t bytes) {
  uint32_t size = 0;
  if (bytes != 0) {
    const uint64_t wanted = uint64_t{bytes} + ((kHeapChunkObjectSize + 3) & ~3u) + kUnit;
    if (wanted > 0xffffffffu) return false;
    size = static_cast<uint32_t>(wanted);
  }
  void* block = nullptr;
  portAllocate(&block, &size);
  if (block == nullptr || size == 0) return false;
  return addChunk(block, size, true);
}

HeapChunk* chunkOf(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (HeapChunk* c = g.chunks; c != nullptr; c = c->next) {
    const auto start = reinterpret_cast<uintptr_t>(c->dataStart.get());
    if (a >= start && a < start + c->dataSize) return c;
  }
  return nullptr;
}

bool chunkIsEmpty(const HeapChunk* chunk) {
  return detail::isFreeBlock(chunk->dataStart) &&
         reinterpret_cast<const FreeBlock*>(chunk->dataStart.get())->size == chunk->dataSize;
}

uint32_t chunkUsedBytes(const HeapChunk* chunk) {
  uint32_t used = chunk->dataSize;
  for (FreeBlock* b = g.head.next; b != sentinel(); b = b->next) {
    if (chunkOf(b) == chunk) used -= b->size;
  }
  return used;
}

void moveChunkLast(HeapChunk* chunk) {
  Ref<HeapChunk>* link = &g.chunks;
  while (*link != chunk) link = &(*link)->next;
  *link = chunk->next;
  chunk->next = nullptr;
  while (*link != nullptr) link = &(*link)->next;
  *link = chunk;

  // The chunk's free blocks form one run of the list: move it just before the sentinel.
  FreeBlock* beforeRun = &g.head;
  while (beforeRun->next != sentinel() && chunkOf(beforeRun->next) != chunk) beforeRun = beforeRun->next;
  if (beforeRun->next == sentinel()) return;
  FreeBlock* first = beforeRun->next;
  FreeBlock* last = first;
  while (last->next != sentinel() && chunkOf(last->next) == chunk) last = last->next;
  if (last->next != sentinel()) {
    beforeRun->next = last->next;
    FreeBlock* tail = beforeRun->next;
    while (tail->next != sentinel()) tail = tail->next;
    tail->next = first;
    last->next = sentinel();
  }
  g.rover = &g.head;
  g.lastRequestSize = kNoRequest;
}

void reorderChunks(uint8_t lockedValue) {
  int count = 0;
  for (HeapChunk* c = g.chunks; c != nullptr; c = c->next) ++count;
  HeapChunk* c = g.chunks;
  for (int i = 0; i < count && c != nullptr; ++i) {
    HeapChunk* next = c->next;
    if (c->locked != lockedValue) moveChunkLast(c);
    c = next;
  }
}

bool lockChunkFor(uint32_t bytes) {
  for (FreeBlock* b = g.head.next; b != sentinel(); b = b->next) {
    if (b->size < bytes) continue;
    HeapChunk* chunk = chunkOf(b);
    if (chunk != nullptr && chunk->releasable != 0 && chunk->locked == 0) {
      chunk->locked = 1;
      moveChunkLast(chunk);
      return true;
    }
  }
  return false;
}

bool emptyChunk(HeapChunk* chunk) {
  moveChunkLast(chunk);
  collect(100);
  if (chunkIsEmpty(chunk)) return true;
  if (growHeap(chunkUsedBytes(chunk))) {
    collect(100);
    if (chunkIsEmpty(chunk)) return true;
  }
  reorderChunks(0);
  return false;
}

bool releaseChunk(HeapChunk* chunk, bool force) {
  if (chunk->locked != 0) return false;
  if (!chunkIsEmpty(chunk) && !(force && emptyChunk(chunk))) return false;
  auto* block = reinterpret_cast<FreeBlock*>(chunk->dataStart.get());
  FreeBlock* prev = &g.head;
  while (prev->next != sentinel() && prev->next != block) prev = prev->next;
  if (prev->next != block) return false;
  prev->next = block->next;
  g.rover = &g.head;
  g.lastRequestSize = kNoRequest;
  g.heapSize -= chunk->dataSize;
  Ref<HeapChunk>* link = &g.chunks;
  while (*link != chunk) link = &(*link)->next;
  *link = chunk->next;
  recomputeBounds();
  portRelease(chunk->rawBlock);
  return true;
}

void compactAndRelease() {
  reorderChunks(1);
  collect(100);
  for (HeapChunk* c = g.chunks; c != nullptr;) {
    HeapChunk* next = c->next;
    if (c->locked == 0 && c->releasable != 0 && chunkIsEmpty(c)) releaseChunk(c, false);
    c = next;
  }
  reorderChunks(0);
}

void freeAllChunks() {
  Vorn_contextSwitch(nullptr);
  Vorn_nativeCallStateAdr = nullptr;
  Vorn_nativeCallStateLimit = nullptr;
  Vorn_nativeCallStateBase = nullptr;
  Vorn_nativeFrameRecord = nullptr;
  while (g.chunks != nullptr) {
    HeapChunk* c = g.chunks;
    g.chunks = c->next;
    portRelease(c->rawBlock);
  }
  g.heapSize = 0;
  g.bytesAllocated = 0;
  g.head.next = sentinel();
  g.rover = &g.head;
  g.lastRequestSize = kNoRequest;
  recomputeBounds();
}

}  // namespace vorn::heap
