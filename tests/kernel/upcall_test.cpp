// Upcall queues: the ring's room and wrapping, what each format reaches Java as, the order of the
// drain, commits that a reader never sees half-done, events kept when their Java objects cannot be
// made, two producer threads against the draining VM thread, and the Java dispatcher's listeners
// (java/vorn/lib/Events.java).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/engine.h"
#include "kernel/kernel_classes.h"
#include "kernel/vorn_upcall.h"
#include "tests/kernel/engine_fixture.h"

namespace vorn {
namespace {

struct Delivered {
  int32_t target;
  int32_t type;
  int32_t subCode;
  std::string arguments;  // "null", "int[a,b]", "\"text\"" or "[...]" of those
};

std::vector<Delivered> g_delivered;

std::string describe(ObjectHeader* o) {
  if (o == nullptr) return "null";
  const ClassObject* cls = o->descriptor->classObject;
  if (cls == kernelClasses().string) {
    const auto* s = reinterpret_cast<const StringObject*>(o);
    std::string text = "\"";
    for (int32_t i = 0; i < s->count; ++i) text += static_cast<char>(s->chars()[i]);
    return text + "\"";
  }
  const auto* a = reinterpret_cast<const ArrayObject*>(o);
  if (cls == kernelClasses().intArray) {
    std::string text = "int[";
    for (int32_t i = 0; i < a->length; ++i) text += (i ? "," : "") + std::to_string(a->elements<int32_t>()[i]);
    return text + "]";
  }
  std::string text = "[";
  for (int32_t i = 0; i < a->length; ++i) text += (i ? "," : "") + describe(a->elements<ObjectRef>()[i]);
  return text + "]";
}

int32_t record(int32_t target, int32_t type, int32_t subCode, ObjectHeader* arguments) {
  g_delivered.push_back({target, type, subCode, describe(arguments)});
  return 1;
}

// The VM started (events become Java objects), the drain recording what it hands on.
class UpcallQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startVm(false);
    g_delivered.clear();
    Vorn_setDispatchHook(record);
  }
  void TearDown() override {
    Vorn_setDispatchHook(nullptr);
    for (UpcallQueue* q = Vorn_firstEventQueue(); q != nullptr; q = Vorn_firstEventQueue()) Vorn_destroyEventQueue(q);
    stopVm();
  }

  // Moves an empty queue's indices so that the next post starts at word `at`.
  static void startAt(UpcallQueue* q, int32_t at) {
    q->readIndex.store(at);
    q->committedIndex.store(at);
  }
};

TEST_F(UpcallQueueTest, AnIntEventNeedsSevenFreeWords) {
  UpcallQueue* q = Vorn_createEventQueue(49, 10);
  ASSERT_NE(q, nullptr);
  // 42 of 49 words used (an "i" event takes 4 header words, a tag and the int): 7 free.
  ASSERT_EQ(Vorn_postEvent(q, -1, 400, 0, "i", 1), 1);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(Vorn_postSimpleEvent(q, -1, 400, i), 1);
  EXPECT_EQ(Vorn_postEvent(q, -1, 400, 99, "i", 7), 1);
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  ASSERT_EQ(g_delivered.size(), 11u);
  EXPECT_EQ(g_delivered.back().arguments, "int[7]");

  // From where the ring now stands (so the events wrap): 43 words used, 6 free. The event is
  // dropped whole; a smaller one still fits.
  g_delivered.clear();
  const int32_t none[1] = {0};
  ASSERT_EQ(Vorn_postEvent(q, -1, 400, 0, "I", none, 0), 1);  // 5 words
  ASSERT_EQ(Vorn_postEvent(q, -1, 400, 0, "i", 1), 1);        // 6 words
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Vorn_postSimpleEvent(q, -1, 400, i), 1);
  const int32_t committed = q->committedIndex.load();
  EXPECT_EQ(Vorn_postEvent(q, -1, 400, 99, "i", 7), 0);
  EXPECT_EQ(q->committedIndex.load(), committed);
  EXPECT_EQ(q->writeCursor, -1);
  EXPECT_EQ(Vorn_postSimpleEvent(q, -1, 400, 100), 1);
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  ASSERT_EQ(g_delivered.size(), 11u);
  EXPECT_EQ(g_delivered[0].arguments, "int[]");
  EXPECT_EQ(g_delivered.back().subCode, 100);
}

TEST_F(UpcallQueueTest, FormatsReachJavaAsNullIntArrayStringOrObjectArray) {
  UpcallQueue* q = Vorn_createEventQueue(1031, 0);
  const int32_t pair[2] = {3, -4};
  const char16_t text[] = u"root";
  ASSERT_EQ(Vorn_postEvent(q, 5, 300, 1, "ss", text, 4, u"/path", 5), 1);
  ASSERT_EQ(Vorn_postEvent(q, -1, 400, 2, "i", 42), 1);
  ASSERT_EQ(Vorn_postEvent(q, -1, 400, 3, "I", pair, 2), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(q, -1, 1100, 0x1234), 1);
  ASSERT_EQ(Vorn_postEvent(q, -1, 210, 2, "sa", u"", 0, "http://x/\xe9.jad"), 1);
  ASSERT_EQ(Vorn_postEvent(q, -1, 600, 4, "i?I", 1, pair, 0), 1);  // unknown letters take nothing
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  ASSERT_EQ(g_delivered.size(), 6u);
  EXPECT_EQ(g_delivered[0].target, 5);
  EXPECT_EQ(g_delivered[0].arguments, "[\"root\",\"/path\"]");
  EXPECT_EQ(g_delivered[1].arguments, "int[42]");
  EXPECT_EQ(g_delivered[2].arguments, "int[3,-4]");
  EXPECT_EQ(g_delivered[3].arguments, "null");
  EXPECT_EQ(g_delivered[3].subCode, 0x1234);
  EXPECT_EQ(g_delivered[4].arguments, "[\"\",\"http://x/\xe9.jad\"]");
  EXPECT_EQ(g_delivered[5].arguments, "[int[1],int[]]");
  // Malformed arguments drop the event: a negative count, a null pointer with data.
  EXPECT_EQ(Vorn_postEvent(q, -1, 400, 0, "I", pair, -1), 0);
  EXPECT_EQ(Vorn_postEvent(q, -1, 400, 0, "s", nullptr, 3), 0);
  EXPECT_EQ(Vorn_postEvent(q, -1, 400, 0, "a", nullptr), 0);
  EXPECT_EQ(Vorn_eventsPending(), 0);
}

TEST_F(UpcallQueueTest, TextsAndArraysThatWrapAtTheRingsEndDecodeWhole) {
  UpcallQueue* q = Vorn_createEventQueue(64, 0);
  const char16_t text[] = u"abcdefghijklmnopqrstuvwxyz";
  const int32_t values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int32_t at = 50; at < 64; ++at) {
    g_delivered.clear();
    startAt(q, at);
    ASSERT_EQ(Vorn_postEvent(q, -1, 300, at, "sI", text, 25, values, 9), 1) << at;
    ASSERT_EQ(Vorn_postEvent(q, -1, 300, at, "a", "widened across the end"), 1) << at;
    ASSERT_EQ(Vorn_drainEventQueues(), 1);
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[0].arguments, "[\"abcdefghijklmnopqrstuvwxy\",int[1,2,3,4,5,6,7,8,9]]") << at;
    EXPECT_EQ(g_delivered[1].arguments, "\"widened across the end\"") << at;
  }
}

TEST_F(UpcallQueueTest, DrainFollowsPriorityNewestFirstAmongEquals) {
  UpcallQueue* media = Vorn_createEventQueue(49, 10);
  UpcallQueue* older = Vorn_createEventQueue(81, 0);
  UpcallQueue* newer = Vorn_createEventQueue(81, 0);
  ASSERT_EQ(Vorn_postSimpleEvent(media, -1, 400, 1), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(older, -1, 1100, 2), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(newer, -1, 1100, 3), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(older, -1, 1100, 4), 1);
  EXPECT_EQ(Vorn_eventsPending(), 1);
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  std::vector<int32_t> order;
  for (const Delivered& d : g_delivered) order.push_back(d.subCode);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 4, 1}));
  EXPECT_EQ(Vorn_eventsPending(), 0);
}

TEST_F(UpcallQueueTest, APostInProgressIsInvisibleToTheDrain) {
  UpcallQueue* q = Vorn_createEventQueue(81, 0);
  ASSERT_EQ(Vorn_postSimpleEvent(q, -1, 1100, 1), 1);
  {
    // Another thread's post, stopped halfway: its words are in the ring, the index not moved.
    std::lock_guard<std::mutex> lock(q->postLock);
    q->writeCursor = q->committedIndex.load();
    ASSERT_EQ(Vorn_queuePutWord(q, 0), 1);
    ASSERT_EQ(Vorn_queuePutWord(q, static_cast<uint32_t>(-1)), 1);
    ASSERT_EQ(Vorn_drainEventQueues(), 1);
    EXPECT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(Vorn_eventsPending(), 0);
    q->writeCursor = -1;
  }
}

TEST_F(UpcallQueueTest, ObjectsThatCannotBeMadeKeepTheEventQueued) {
  // A text of 2,500,000 units needs a 5 MB char[]: more than the heap has. The OutOfMemoryError
  // cannot reach Java from the drain, so the event stays and the drain stops.
  UpcallQueue* big = Vorn_createEventQueue(kMaxUpcallQueueWords, 0);
  UpcallQueue* later = Vorn_createEventQueue(49, 10);
  std::vector<char16_t> text(2500000, u'x');
  ASSERT_EQ(Vorn_postEvent(big, -1, 300, 1, "s", text.data(), static_cast<int32_t>(text.size())), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(later, -1, 400, 2), 1);
  EXPECT_EQ(Vorn_drainEventQueues(), 0);
  EXPECT_EQ(Vorn_drainEventQueues(), 0);
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_EQ(Vorn_eventsPending(), 1);
  EXPECT_EQ(big->readCursor, -1);
  // A single int[] that cannot be made arrives as null; within an Object[] it keeps the event.
  Vorn_destroyEventQueue(big);
  Vorn_destroyEventQueue(later);
  UpcallQueue* ints = Vorn_createEventQueue(kMaxUpcallQueueWords, 0);
  std::vector<int32_t> values(1200000, 7);
  ASSERT_EQ(Vorn_postEvent(ints, -1, 400, 3, "I", values.data(), static_cast<int32_t>(values.size())), 1);
  EXPECT_EQ(Vorn_drainEventQueues(), 1);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].subCode, 3);
  EXPECT_EQ(g_delivered[0].arguments, "null");
  g_delivered.clear();
  ASSERT_EQ(Vorn_postEvent(ints, -1, 400, 4, "iI", 1, values.data(), static_cast<int32_t>(values.size())), 1);
  EXPECT_EQ(Vorn_drainEventQueues(), 0);
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_EQ(Vorn_eventsPending(), 1);
}

TEST_F(UpcallQueueTest, BadSizesAreRefused) {
  EXPECT_EQ(Vorn_createEventQueue(1, 0), nullptr);
  EXPECT_EQ(Vorn_createEventQueue(-5, 0), nullptr);
  EXPECT_EQ(Vorn_createEventQueue(kMaxUpcallQueueWords + 1, 0), nullptr);
  EXPECT_EQ(Vorn_postSimpleEvent(nullptr, -1, 1, 1), 0);
  Vorn_destroyEventQueue(nullptr);
}

TEST_F(UpcallQueueTest, TwoProducerThreadsAgainstTheDrainingVmThread) {
  UpcallQueue* q = Vorn_createEventQueue(1032, 0);
  constexpr int kEvents = 20000;
  std::atomic<int> dropped[2] = {0, 0};
  std::atomic<bool> done[2] = {false, false};
  // Each producer posts its events in order, posting a dropped one again until it fits.
  auto produce = [&](int id) {
    for (int i = 0; i < kEvents; ++i) {
      const char16_t text[3] = {static_cast<char16_t>('a' + id), u'-', u'z'};
      while (Vorn_postEvent(q, id, 210, i, "is", id, text, 1 + i % 3) != 1) {
        dropped[id].fetch_add(1);
        std::this_thread::yield();
      }
    }
    done[id] = true;
  };
  std::thread a(produce, 0);
  std::thread b(produce, 1);
  while (!done[0] || !done[1] || Vorn_eventsPending()) ASSERT_EQ(Vorn_drainEventQueues(), 1);
  a.join();
  b.join();
  // Every event exactly once, each producer's in its order, whole.
  int last[2] = {-1, -1};
  int count[2] = {0, 0};
  for (const Delivered& d : g_delivered) {
    ASSERT_TRUE(d.target == 0 || d.target == 1);
    const int id = d.target;
    ASSERT_EQ(d.subCode, last[id] + 1);
    last[id] = d.subCode;
    ++count[id];
    const char* units = "-z";
    std::string expected = "[int[" + std::to_string(id) + "],\"" + static_cast<char>('a' + id) +
                           std::string(units, static_cast<size_t>(d.subCode % 3)) + "\"]";
    ASSERT_EQ(d.arguments, expected);
  }
  EXPECT_EQ(count[0], kEvents);
  EXPECT_EQ(count[1], kEvents);
  // The queue was full at times: posts were dropped whole and nothing of them was seen.
  EXPECT_GT(dropped[0].load() + dropped[1].load(), 0);
}

// The dispatcher of the image: every listener of the type gets its own copy.
class UpcallDispatchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    for (UpcallQueue* q = Vorn_firstEventQueue(); q != nullptr; q = Vorn_firstEventQueue()) Vorn_destroyEventQueue(q);
    stopVm();
  }
  static int32_t run(const char* name) {
    return static_cast<int32_t>(engine::callJava(methodOf("vorn/lib/Events", name), nullptr));
  }
};

TEST_P(UpcallDispatchTest, EachListenerGetsItsOwnCopy) {
  ASSERT_EQ(run("register"), 3);
  UpcallQueue* media = Vorn_createEventQueue(49, 10);
  UpcallQueue* roots = Vorn_createEventQueue(1031, 0);
  const int32_t pair[2] = {3, 4};
  ASSERT_EQ(Vorn_postEvent(media, -1, 400, 7, "I", pair, 2), 1);
  ASSERT_EQ(Vorn_postEvent(roots, -1, 300, 1, "ss", u"root", 4, u"/path", 5), 1);
  ASSERT_EQ(Vorn_postSimpleEvent(roots, -1, 999, 0), 1);  // no listener: dropped
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  EXPECT_EQ(run("check"), 0);
}

TEST_P(UpcallDispatchTest, DeepCopiesKeepSharingEndCyclesAndRefuseOthers) { EXPECT_EQ(run("copies"), 0); }


// (The normal heap only: 2048 dispatches under the debug heap take too long for a unit test.)
TEST(UpcallEventQueueTest, HoldsAtMost2047EventsThenRaisesError) {
  startVmWithRuntimeTypes(false);
  runBootInitialisers();
  EXPECT_EQ(static_cast<int32_t>(engine::callJava(methodOf("vorn/lib/Events", "flood"), nullptr)), 2047);
  stopVm();
}

INSTANTIATE_TEST_SUITE_P(Heap, UpcallDispatchTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
