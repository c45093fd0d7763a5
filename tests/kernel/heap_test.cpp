#include "kernel/collector.h"
#include "kernel/compactor.h"
#include "kernel/heap.h"
#include "heap_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vorn::testing {
namespace {

using namespace vorn::heap;

// Checks what every operation must leave behind: the chunks parse block by block, the free list
// holds exactly their free blocks in chunk and address order and ends at the sentinel, and bytes
// allocated is the sum of the objects.
void expectConsistentHeap() {
  std::vector<const void*> walkedFree;
  uint32_t objects = 0;
  uint32_t total = 0;
  forEachBlock([&](HeapChunk*, uint8_t* p, uint32_t size, bool isFree) {
    if (isFree) {
      walkedFree.push_back(p);
    } else {
      objects += size;
    }
    total += size;
  });
  std::vector<const void*> listed;
  const HeapState& h = state();
  const FreeBlock* b = h.head.next;
  for (; b != h.sentinel && listed.size() <= walkedFree.size(); b = b->next) listed.push_back(b);
  EXPECT_EQ(b, h.sentinel);
  EXPECT_EQ(listed, walkedFree);
  EXPECT_EQ(objects, h.bytesAllocated);
  EXPECT_EQ(total, h.heapSize);
}

class HeapTest : public ::testing::Test, public HeapFixture {
 protected:
  void SetUp() override { startHeap(false); }
  void TearDown() override { stopHeap(); }
};

TEST_F(HeapTest, RequestsTakeWholeUnitsAndAreZeroFilled) {
  ClassObject* one = classes.instanceClass(1, {});
  ClassObject* thirtyThree = classes.instanceClass(33, {});
  const uint32_t before = state().bytesAllocated;
  ObjectHeader* a = allocateRaw(one);
  EXPECT_EQ(state().bytesAllocated - before, 32u);
  ObjectHeader* b = allocateRaw(thirtyThree);
  EXPECT_EQ(state().bytesAllocated - before, 96u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b) - reinterpret_cast<uint8_t*>(a), 32);
  const auto* words = reinterpret_cast<const uint32_t*>(b);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(words[i], 0u) << i;
  expectConsistentHeap();
}

TEST_F(HeapTest, ExactFitUnlinksTheBlockAndTheRoverStaysAtItsPredecessor) {
  ClassObject* small = classes.instanceClass(32, {});
  ClassObject* large = classes.instanceClass(64, {});
  ObjectHeader* hole1 = allocateRaw(small);
  statics[0] = allocateRaw(small);
  ObjectHeader* hole2 = allocateRaw(large);
  statics[1] = allocateRaw(small);
  runCollector();  // the collector alone: nothing moves
  auto* first = reinterpret_cast<FreeBlock*>(hole1);
  ASSERT_EQ(state().head.next, first);
  ASSERT_EQ(first->next, reinterpret_cast<FreeBlock*>(hole2));
  FreeBlock* after = first->next->next;

  EXPECT_EQ(allocateRaw(large), hole2);
  EXPECT_EQ(first->next, after);
  EXPECT_EQ(state().rover, first);
  EXPECT_EQ(state().lastRequestSize, 64u);
  expectConsistentHeap();
}

TEST_F(HeapTest, SearchStartsAtTheHeadAfterAChunkIsAddedOrReleased) {
  ClassObject* small = classes.instanceClass(32, {});
  allocateRaw(small);
  allocateRaw(small);
  EXPECT_EQ(state().lastRequestSize, 32u);
  ASSERT_TRUE(growHeap(0));
  EXPECT_EQ(state().lastRequestSize, kNoRequest);
  HeapChunk* added = state().chunks;
  // The new chunk's block is at the front of the list, so the search finds it there.
  EXPECT_EQ(chunkOf(allocateRaw(small)), added);
  runCollector();
  ASSERT_TRUE(chunkIsEmpty(added));
  const uint32_t size = heapSize();
  state().lastRequestSize = 32;  // as after a search for 32 bytes
  EXPECT_TRUE(releaseChunk(added, false));
  EXPECT_EQ(state().lastRequestSize, kNoRequest);
  EXPECT_LT(heapSize(), size);
  EXPECT_EQ(TestBlocks::live, 1);
  expectConsistentHeap();
}

TEST_F(HeapTest, ArrayLimitsThrowWithoutCollecting) {
  const uint32_t collections = state().collections;
  try {
    VornRT_newArray(0x7fff0000, kernelClasses().byteArray);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().outOfMemoryError);
    EXPECT_NE(t.exception, state().outOfMemoryError);  // a new one
  }
  // The limit scales with the element size: 0x7fff0000 >> 2 ints are refused the same way.
  EXPECT_THROW(VornRT_newArray(0x1fffc000, kernelClasses().intArray), JavaThrow);
  try {
    VornRT_newArray(-1, kernelClasses().intArray);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().negativeArraySizeException);
  }
  EXPECT_EQ(state().collections, collections);
  // tryNewArray answers null for the same cases and for a size above the heap.
  EXPECT_EQ(tryNewArray(-1, kernelClasses().intArray), nullptr);
  EXPECT_EQ(tryNewArray(0x7fff0000, kernelClasses().byteArray), nullptr);
  EXPECT_EQ(tryNewArray(static_cast<int32_t>(heapSize()), kernelClasses().byteArray), nullptr);
  EXPECT_EQ(state().collections, collections);
  ArrayObject* a = tryNewArray(10, kernelClasses().intArray);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->length, 10);
  EXPECT_EQ(blockSize(a), 64u);
}

TEST_F(HeapTest, ExhaustedMemoryGrowsTheHeapThenThrowsThePreallocatedError) {
  // A chain from a static outgrows the first chunk: the slow path adds chunks.
  ObjectHeader* last = nullptr;
  for (uint32_t i = 0; i < 3000; ++i) {
    statics[0] = newNode(i, statics[0].get());
    if (i == 0) last = statics[0].get();
  }
  EXPECT_GT(TestBlocks::live, 1);
  EXPECT_EQ(liveNodeTags().size(), 3000u);
  EXPECT_EQ(tagOf(last), 0u);
  TestBlocks::refuse = true;
  try {
    for (int i = 0; i < 100000; ++i) {
      statics[0] = newNode(1, statics[0].get());
    }
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception, state().outOfMemoryError);
  }
  expectConsistentHeap();
}

TEST_F(HeapTest, InterfacesAndAbstractClassesCannotBeInstantiated) {
  for (const uint32_t flag : {kAccInterface, kAccAbstract}) {
    ClassObject* cls = classes.instanceClass(16, {}, flag);
    lockNextAllocation();
    try {
      VornRT_newObject(cls);
      FAIL() << "no exception";
    } catch (const JavaThrow& t) {
      EXPECT_EQ(classOf(t.exception), kernelClasses().error);
    }
    EXPECT_EQ(state().lockMode, 0);
  }
}

class OtherCollector final : public GcPlugin {
 public:
  int32_t run() override { return 0; }
};

TEST_F(HeapTest, OnlyOneCollectorAndOneCompactor) {
  registerCollector(markSweepCollector());
  registerCompactor(slidingCompactor());
  OtherCollector other;
  try {
    registerCollector(&other);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().runtimeException);
    EXPECT_EQ(messageOf(t), u"Collector already registered");
  }
  try {
    registerCompactor(&other);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(messageOf(t), u"Compactor already registered");
  }
  EXPECT_EQ(state().collector, markSweepCollector());
}

TEST_F(HeapTest, LockCountsAndTheStrictLockingRule) {
  ObjectHeader* object = VornRT_newObject(node);
  ASSERT_NE(chunkOf(object)->locked, 0);  // the first chunk is locked at start
  for (int i = 0; i < 15; ++i) lockObject(object);
  EXPECT_EQ(lockCount(object), 15u);
  try {
    lockObject(object);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(messageOf(t), u"Object lock count exceeded");
  }
  EXPECT_EQ(lockCount(object), 15u);

  ASSERT_TRUE(growHeap(0));
  ObjectHeader* elsewhere = VornRT_newObject(node);
  ASSERT_EQ(chunkOf(elsewhere)->locked, 0);
  try {
    lockObject(elsewhere);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(messageOf(t), u"Strict locking rule broken");
  }
  // Image objects are accepted unchanged.
  ClassObject* imageObject = node;
  lockObject(&imageObject->header);
  EXPECT_EQ(imageObject->header.hashWord, kImageObjectLowBits);
}

TEST_F(HeapTest, LockedAllocationsStackFromTheTopOfALockedChunk) {
  ObjectHeader* first = nullptr;
  ObjectHeader* second = nullptr;
  lockNextAllocation();
  first = VornRT_newObject(node);
  EXPECT_EQ(lockCount(first), 1u);
  EXPECT_EQ(state().lockMode, 0);
  lockNextAllocation();
  second = VornRT_newObject(node);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(second) + 32, reinterpret_cast<uint8_t*>(first));
  ObjectHeader* plain = VornRT_newObject(node);
  EXPECT_EQ(lockCount(plain), 0u);
  EXPECT_LT(plain, second);
  // Locked allocation needs a locked chunk: a new one is locked on demand.
  TestBlocks::defaultSize = 4096;
  const bool was = setLockAll(true);
  EXPECT_FALSE(was);
  ClassObject* big = classes.instanceClass(60000, {});
  ObjectHeader* huge = allocateRaw(big);
  EXPECT_TRUE(setLockAll(false));
  ASSERT_NE(huge, nullptr);
  EXPECT_NE(chunkOf(huge)->locked, 0);
  TestBlocks::defaultSize = 64 * 1024;
  expectConsistentHeap();
}

TEST_F(HeapTest, ChunksMovedLastTakeTheirFreeBlocksToTheEndOfTheList) {
  ASSERT_TRUE(growHeap(0));
  HeapChunk* added = state().chunks;
  ASSERT_EQ(chunkOf(state().head.next), added);
  moveChunkLast(added);
  EXPECT_EQ(state().chunks->next, added);
  FreeBlock* b = state().head.next;
  while (b->next != state().sentinel) b = b->next;
  EXPECT_EQ(chunkOf(b), added);
  EXPECT_NE(chunkOf(state().head.next), added);
  expectConsistentHeap();
  reorderChunks(1);
  EXPECT_NE(state().chunks->locked, 0);
  reorderChunks(0);
  EXPECT_EQ(state().chunks, added);
  expectConsistentHeap();
}

TEST_F(HeapTest, CompactAndReleaseGivesEmptyChunksBack) {
  const uint32_t size = heapSize();
  statics[0] = newNode(7);
  for (int k = 0; k < 3; ++k) {  // garbage spread over new chunks
    ASSERT_TRUE(growHeap(0));
    for (int i = 0; i < 300; ++i) newNode(i);
  }
  EXPECT_EQ(TestBlocks::live, 4);
  compactAndRelease();
  EXPECT_EQ(heapSize(), size);
  EXPECT_EQ(TestBlocks::live, 1);
  EXPECT_EQ(liveNodeTags(), std::vector<uint32_t>{7});
  // A locked chunk is never released; an unlocked one with live objects only when forced and the
  // collection empties it.
  HeapChunk* locked = state().chunks;
  ASSERT_NE(locked->locked, 0);
  EXPECT_FALSE(releaseChunk(locked, true));
  ASSERT_TRUE(growHeap(0));
  HeapChunk* added = state().chunks;
  statics[1] = newNode(8);
  ASSERT_EQ(chunkOf(statics[1].get()), added);
  EXPECT_FALSE(releaseChunk(added, false));
  statics[1] = nullptr;
  EXPECT_TRUE(releaseChunk(added, true));
  EXPECT_EQ(TestBlocks::live, 1);
  expectConsistentHeap();
}

// Roots outside the Java world are threaded through a scratch area in low memory; without room for
// it the compaction is left out, and the heap stays as the collector left it.
TEST_F(HeapTest, CompactionWithoutRoomForItsScratchAreaMovesNothing) {
  for (int i = 0; i < 10; ++i) newNode(100 + i);  // garbage below, so that the live node would slide
  ObjectHeader* live = newNode(1);
  NativeRootScope roots;
  roots.push(&live);
  ObjectHeader* const before = live;
  std::vector<void*> filler;
  for (size_t size = size_t{1} << 20; size >= 16; size /= 2) {
    while (void* p = Vorn_lowAlloc(size)) filler.push_back(p);
  }
  const uint32_t moved = state().objectsMoved;
  collect(100);
  EXPECT_EQ(live, before);
  EXPECT_EQ(state().objectsMoved, moved);
  EXPECT_EQ(liveNodeTags(), std::vector<uint32_t>{1});
  expectConsistentHeap();
  for (void* p : filler) Vorn_lowFree(p);
  collect(100);
  EXPECT_NE(live, before);
  EXPECT_EQ(tagOf(live), 1u);
  expectConsistentHeap();
}

TEST_F(HeapTest, MarkingFollowsLongChainsAndRestoresLockWords) {
  ObjectHeader* head = nullptr;
  NativeRootScope roots;
  roots.push(&head);
  for (uint32_t i = 0; i < 5000; ++i) head = newNode(i, head);
  // A locked or inflated object's lock word is parked while the walk passes through it.
  ObjectHeader* middle = head;
  for (int i = 0; i < 2500; ++i) middle = field(middle, 0x0c);
  middle->lockWord = 0x1234560;
  head->lockWord = 0x40;
  runCollector();
  EXPECT_EQ(liveNodeTags().size(), 5000u);
  EXPECT_EQ(middle->lockWord, 0x1234560u);
  EXPECT_EQ(head->lockWord, 0x40u);
  uint32_t expected = 4999;
  for (ObjectHeader* n = head; n != nullptr; n = field(n, 0x0c)) EXPECT_EQ(tagOf(n), expected--);
}

// The same behaviour with and without the debug mode (collect and compact at every allocation,
// poison what is freed).
class CollectorTest : public ::testing::TestWithParam<bool>, public HeapFixture {
 protected:
  void SetUp() override { startHeap(GetParam()); }
  void TearDown() override { stopHeap(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, CollectorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Debug") : std::string("Plain");
                         });

TEST_P(CollectorTest, FreesExactlyTheUnreachableObjects) {
  // Roots: a static, a root-stack slot and the array of an interior-pointer triple.
  ObjectHeader* viaStack = nullptr;
  ArrayObject* array = nullptr;
  ObjectRef* interior = nullptr;
  NativeRootScope roots;
  roots.push(&viaStack);
  roots.push(&array);
  {
    ObjectHeader* two = nullptr;
    ObjectHeader* four = nullptr;
    NativeRootScope inner;
    inner.push(&two);
    inner.push(&four);
    two = newNode(2, newNode(3));
    four = newNode(4);
    statics[2] = newNode(1, two, four);
  }
  viaStack = newNode(5);
  array = VornRT_newArray(3, kernelClasses().objectArray);
  interior = array->elements<ObjectRef>() + 1;
  roots.pushInterior(&interior, array);
  interior[0] = newNode(6);
  ObjectHeader* garbageCycle = newNode(20);
  field(garbageCycle, 0x0c) = newNode(21, garbageCycle);
  newNode(22, newNode(23));
  field(viaStack, 0x10) = viaStack;  // a self reference
  collect(100);
  EXPECT_EQ(liveNodeTags(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  expectConsistentHeap();
  // Everything still reads the same through the (possibly moved) roots.
  auto* root = statics[2].get();
  EXPECT_EQ(tagOf(root), 1u);
  EXPECT_EQ(tagOf(field(root, 0x0c)), 2u);
  EXPECT_EQ(tagOf(field(field(root, 0x0c), 0x0c)), 3u);
  EXPECT_EQ(tagOf(field(root, 0x10)), 4u);
  EXPECT_EQ(tagOf(viaStack), 5u);
  EXPECT_EQ(field(viaStack, 0x10), viaStack);
  EXPECT_EQ(interior, array->elements<ObjectRef>() + 1);
  EXPECT_EQ(tagOf(interior[0]), 6u);
}

TEST_P(CollectorTest, WeakReferencesAreClearedOnlyWhenTheReferentDied) {
  ObjectHeader* kept = nullptr;
  ObjectHeader* live = nullptr;
  ObjectHeader* cleared = nullptr;
  NativeRootScope roots;
  roots.push(&kept);
  roots.push(&live);
  roots.push(&cleared);
  auto makeRef = [&](ObjectHeader* referent) {
    NativeRootScope r;
    r.push(&referent);
    ObjectHeader* ref = VornRT_newObject(reference);
    field(ref, kReferenceReferentOffset) = referent;
    registerWeakReference(ref);
    return ref;
  };
  live = newNode(1);
  kept = makeRef(live);
  cleared = makeRef(newNode(2));
  makeRef(live);  // a dead reference to a live object
  ObjectHeader* empty = makeRef(nullptr);
  (void)empty;
  collect(100);
  EXPECT_EQ(field(kept, kReferenceReferentOffset), live);
  EXPECT_EQ(tagOf(live), 1u);
  EXPECT_EQ(field(cleared, kReferenceReferentOffset), nullptr);
  EXPECT_EQ(liveNodeTags(), std::vector<uint32_t>{1});
  // Only the reference that kept its referent stays on the list.
  EXPECT_EQ(state().weakReferences, kept);
  EXPECT_EQ(field(kept, kReferenceLinkOffset), nullptr);
  EXPECT_EQ(field(kept, kReferenceSavedOffset), nullptr);
  // The referent dies later: the reference is cleared then.
  live = nullptr;
  collect(100);
  EXPECT_EQ(field(kept, kReferenceReferentOffset), nullptr);
  EXPECT_EQ(state().weakReferences, nullptr);
}

std::map<uint32_t, int> g_finalized;
HeapFixture* g_fixture = nullptr;

TEST_P(CollectorTest, EachFinalizerRunsOnce) {
  g_finalized.clear();
  g_fixture = this;
  // finalizable: [header][ref 0x0c][link 0x10]; the tag goes into a node the object references.
  state().runFinalizer = [](ObjectHeader* object) {
    ObjectHeader* tagNode = HeapFixture::field(object, 0x0c);
    ++g_finalized[HeapFixture::tagOf(tagNode)];
    g_fixture->statics[5] = g_fixture->newNode(99);
  };
  ObjectHeader* survivor = nullptr;
  NativeRootScope roots;
  roots.push(&survivor);
  for (uint32_t tag = 1; tag <= 3; ++tag) {
    ObjectHeader* f = VornRT_newObject(finalizable);
    NativeRootScope r;
    r.push(&f);
    ObjectHeader* tagNode = newNode(tag);
    field(f, 0x0c) = tagNode;
    if (tag == 1) survivor = f;
  }
  collect(100);
  EXPECT_EQ(g_finalized, (std::map<uint32_t, int>{{2, 1}, {3, 1}}));
  ASSERT_NE(statics[5].get(), nullptr);
  EXPECT_EQ(tagOf(statics[5].get()), 99u);
  collect(100);
  EXPECT_EQ(g_finalized, (std::map<uint32_t, int>{{2, 1}, {3, 1}}));
  EXPECT_EQ(state().finalisationList, survivor);
  // VM stop runs the remaining finalizers.
  state().runFinalizer = [](ObjectHeader* object) {
    ++g_finalized[HeapFixture::tagOf(HeapFixture::field(object, 0x0c))];
  };
  stopCollector();
  EXPECT_EQ(g_finalized, (std::map<uint32_t, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(state().finalisationList, nullptr);
  state().runFinalizer = nullptr;
}

TEST_P(CollectorTest, CompactorKeepsLockedObjectsAndUpdatesEveryReference) {
  ObjectHeader* onStack = nullptr;
  ArrayObject* ints = nullptr;
  int32_t* cursor = nullptr;
  NativeRootScope roots;
  roots.push(&onStack);
  roots.push(&ints);
  // Garbage below everything, so that everything live has somewhere to slide to.
  for (int i = 0; i < 10; ++i) newNode(100 + i);
  onStack = newNode(1);
  newNode(101);
  lockNextAllocation();
  ObjectHeader* pinned = newNode(2, onStack);
  statics[0] = pinned;
  newNode(102);
  ints = VornRT_newArray(8, kernelClasses().intArray);
  for (int i = 0; i < 8; ++i) ints->elements<int32_t>()[i] = i * 11;
  cursor = ints->elements<int32_t>() + 5;
  roots.pushInterior(&cursor, ints);
  newNode(103);
  statics[1] = newNode(3, pinned, onStack);
  ObjectHeader* const stackBefore = onStack;
  const uint32_t movedBefore = state().objectsMoved;
  collect(100);
  // (In the debug mode every allocation has compacted already.)
  if (!GetParam()) {
    EXPECT_GT(state().objectsMoved, movedBefore);
  }
  EXPECT_EQ(statics[0].get(), pinned);
  EXPECT_EQ(lockCount(pinned), 1u);
  if (!GetParam()) {
    EXPECT_NE(onStack, stackBefore);
  }
  EXPECT_EQ(tagOf(onStack), 1u);
  EXPECT_EQ(field(pinned, 0x0c), onStack);
  auto* third = statics[1].get();
  EXPECT_EQ(tagOf(third), 3u);
  EXPECT_EQ(field(third, 0x0c), pinned);
  EXPECT_EQ(field(third, 0x10), onStack);
  EXPECT_EQ(cursor, ints->elements<int32_t>() + 5);
  EXPECT_EQ(*cursor, 55);
  EXPECT_EQ(liveNodeTags(), (std::vector<uint32_t>{1, 2, 3}));
  expectConsistentHeap();
  // Nothing movable is left above a gap that could take it: a second compaction moves nothing.
  const uint32_t moved = state().objectsMoved;
  if (!GetParam()) {
    collect(100);
    EXPECT_EQ(state().objectsMoved, moved);
  }
}

TEST_P(CollectorTest, StringsAndExceptionsSurviveAllocationInside) {
  ObjectHeader* exception = newThrowable(kernelClasses().ioException, "disk \xC3\xA9t\xC3\xA9");
  NativeRootScope roots;
  roots.push(&exception);
  for (int i = 0; i < 20; ++i) newNode(i);
  collect(100);
  const auto* message = *reinterpret_cast<StringObject**>(reinterpret_cast<uint8_t*>(exception) +
                                                          kThrowableMessageOffset);
  EXPECT_EQ(text(message), u"disk \u00e9t\u00e9");
}

}  // namespace
}  // namespace vorn::testing

namespace vorn::testing {
namespace {

int g_wakes = 0;
int g_releases = 0;

TEST_P(CollectorTest, WatchRecordsDropDeadObjectsAndWakeTheirWaiter) {
  ObjectHeader* owner = nullptr;
  ObjectHeader* kept = nullptr;
  NativeRootScope roots;
  roots.push(&owner);
  roots.push(&kept);
  owner = newNode(1);
  kept = newNode(2);
  ObjectHeader* watched[3] = {};
  heap::WatchRecord record{};
  record.owner = owner;
  record.watched = watched;
  record.wake = [](heap::WatchRecord*) { ++g_wakes; };
  record.release = [](heap::WatchRecord*) { ++g_releases; };
  g_wakes = 0;
  g_releases = 0;
  watched[0] = kept;
  record.count = 1;
  heap::addWatchRecord(&record);  // watched objects are not kept alive by the record
  watched[1] = newNode(3);
  watched[2] = newNode(4);
  record.count = 3;
  heap::collect(100);
  EXPECT_EQ(record.count, 1u);
  EXPECT_EQ(record.droppedCount, 2u);
  EXPECT_EQ(g_wakes, 1);
  EXPECT_EQ(watched[0], kept);  // moved with the object
  EXPECT_EQ(record.owner, owner);
  EXPECT_EQ(liveNodeTags(), (std::vector<uint32_t>{1, 2}));
  heap::collect(100);
  EXPECT_EQ(g_wakes, 1);  // nothing more dropped, no further wake
  EXPECT_EQ(g_releases, 0);
  // The owner dies and the last watched object too: the record leaves the list and is given back.
  owner = nullptr;
  kept = nullptr;
  heap::collect(100);
  EXPECT_EQ(record.count, 0u);
  EXPECT_EQ(g_wakes, 2);
  EXPECT_EQ(g_releases, 1);
  EXPECT_EQ(heap::state().watchRecords, nullptr);
  // The records still listed when the VM stops are given back then.
  heap::WatchRecord listed{};
  listed.release = record.release;
  heap::addWatchRecord(&listed);
  heap::dropWatchRecords();
  EXPECT_EQ(g_releases, 2);
  EXPECT_EQ(heap::state().watchRecords, nullptr);
}

}  // namespace
}  // namespace vorn::testing
