// The execution engine over the test image: Java test classes (vorn/engine/*) run on the
// primordial context and report the number of the first failed check (0 = all passed). Every
// Java test runs twice: with the normal heap and with the heap's debug mode, which collects and
// compacts at every allocation, so a reference the engine fails to report moves under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kernel/code_map.h"
#include "kernel/compiled_methods.h"
#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/monitors.h"
#include "kernel/native_call_state.h"
#include "kernel/stored_code.h"
#include "kernel/threads.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/kernel/test_natives.h"

// A collection with compaction at every yield poll while a test asks for it, so every backward
// branch and call must leave its frames walkable and its arguments reachable.
namespace {
int g_yieldPolls = 0;
void collectAtPoll() {
  ++g_yieldPolls;
  vorn::heap::collect(100);
  vorn::engine::yieldRequest.store(1);
}
// The same collection, counting the polls served in one method's frame (the innermost frame's at
// the poll) while a test watches it.
const vorn::MethodCode* g_watchedMethod = nullptr;
int g_watchedPolls = 0;
void collectAtPollCountingWatched() {
  collectAtPoll();
  const auto* method = reinterpret_cast<const vorn::MethodCode*>(Vorn_nativeFrameRecord[vorn::engine::kRecordMethod]);
  if (method != nullptr && method == g_watchedMethod) ++g_watchedPolls;
}
}  // namespace

namespace vorn {
namespace {

// Starts the VM and runs the image's static initialisers: with the normal heap or the debug
// heap, and on the interpreter alone or with every method compiled when it first runs.
class EngineFixture : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    engine::setCompilePolicy({compiled(), 0});
    start(std::get<0>(GetParam()));
  }
  void TearDown() override {
    stop();
    engine::clearCompilePolicyOverride();
  }
  static bool compiled() { return std::get<1>(GetParam()); }

  static void start(bool debug) {
    startVm(debug);
    runBootInitialisers();
  }

  static void stop() { stopVm(); }

  static int32_t runInt(const char* className, const char* name, std::vector<uint32_t> args = {}) {
    return static_cast<int32_t>(engine::callJava(methodOf(className, name), args.data()));
  }
  static ObjectHeader* runRef(const char* className, const char* name) {
    return pointerFromWord<ObjectHeader>(static_cast<uint32_t>(engine::callJava(methodOf(className, name), nullptr)));
  }
};

TEST_P(EngineFixture, ArithmeticEdgeCases) { EXPECT_EQ(runInt("vorn/engine/Arith", "run"), 0); }

// Both kinds of switch compile: a table switch jumps through a table of offsets within the code.
TEST_P(EngineFixture, MethodsWithSwitchesAreCompiled) {
  const MethodCode* table = methodOf("vorn/engine/Arith", "table");
  const MethodCode* lookup = methodOf("vorn/engine/Arith", "lookup");
  EXPECT_EQ(runInt("vorn/engine/Arith", "run"), 0);
  if (!compiled() || !engine::compiledCodeEnabled()) return;
  for (const MethodCode* method : {table, lookup}) {
    const codegen::MethodRecord* record = engine::compiledRecordOf(method);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->compiled, nullptr) << (method == table ? "table" : "lookup") << " was not compiled";
  }
}

TEST_P(EngineFixture, VirtualSuperAndInterfaceDispatch) { EXPECT_EQ(runInt("vorn/engine/Dispatch", "run"), 0); }

TEST_P(EngineFixture, HandlersAndSynchronizedFrames) { EXPECT_EQ(runInt("vorn/engine/Handlers", "run"), 0); }

TEST_P(EngineFixture, FieldsArraysAndObjects) { EXPECT_EQ(runInt("vorn/engine/Objects", "run"), 0); }

TEST_P(EngineFixture, NativesThrowAndReenterJava) { EXPECT_EQ(runInt("vorn/engine/Natives2", "run"), 0); }

TEST_P(EngineFixture, SuperinstructionsComputeWhatTheirSequencesDo) {
  EXPECT_EQ(runInt("vorn/engine/Fused", "run"), 0);
}

// The translator fused what vorn/engine/Fused's methods are shaped for: each row names a method
// and instructions its code must hold.
TEST_P(EngineFixture, TheTranslatorFusesTheCommonSequences) {
  struct Row {
    const char* method;
    std::vector<uint32_t> opcodes;
  };
  const Row rows[] = {
      {"compareLocals", {kOpIfICmpNeLL, kOpIfICmpEqLL, kOpIfICmpGeLL, kOpIfICmpLtLL, kOpIfICmpLeLL, kOpIfICmpGtLL,
                         kOpIOrKStore}},
      {"compareConstant", {kOpIfICmpNeLK, kOpIfICmpEqLK, kOpIfICmpGeLK, kOpIfICmpLtLK, kOpIfICmpLeLK, kOpIfICmpGtLK}},
      {"compareZero", {kOpIfNeL, kOpIfGeL, kOpIfLeL, kOpIfEqL, kOpIfICmpNeLL, kOpIfICmpEqLL}},
      {"compareFloat", {kOpIfFCmpLeLK, kOpIfFCmpGeLK, kOpIfFCmpLtLK, kOpIfFCmpGtLK, kOpIfFCmpNeLK, kOpIfFCmpEqLK}},
      {"loops", {kOpIIncGotoIfLtLL, kOpIIncGotoIfLeLK, kOpIIncGotoIfEqLL, kOpIIncGotoIfLeLL, kOpIIncGotoIfLtLK,
                 kOpIAddLKStore, kOpGotoIfLtLL, kOpGotoIfLtLK}},
      {"element", {kOpALoad32LLStore}},
      {"characters", {kOpALoadU16LL, kOpALoadI16LL, kOpALoadI8LL, kOpALoad32LL}},
      {"store", {kOpAStore32LLK, kOpAStoreI8LLK, kOpAStore16LLK}},
      {"put", {kOpAStore32LLL}},
      {"fieldOf", {kOpGetFieldL32Store, kOpGetFieldL32}},
      {"getX", {kOpReturnFieldThis32}},
      {"getRef", {kOpReturnFieldThisRef}},
      {"at", {kOpGetFieldThis32, kOpALoad32L}},
      {"operations", {kOpIAddLLStore, kOpISubLLStore, kOpIAddLKStore, kOpIShrKStore, kOpIUShrKStore, kOpIShlKStore,
                      kOpIAndKStore, kOpIOrKStore, kOpIXorKStore, kOpIMulKStore, kOpIShrK, kOpIMulK, kOpIAndK}},
      {"longs", {kOpLMulLK, kOpLAddKStore2, kOpLShrLK, kOpLUShrLK, kOpLShlLK, kOpLAddStore2}},
      {"floats", {kOpFMulLK, kOpFAddLK, kOpFAddStore, kOpFMulK}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    const MethodCode* code = methodOf("vorn/engine/Fused", row.method);
    std::set<uint32_t> seen;
    const uint32_t* end = code->instructions() + code->codeLength / 4;
    for (const uint32_t* p = code->instructions(); p < end; p += instructionWords(p)) seen.insert(opcodeOf(*p));
    for (uint32_t op : row.opcodes) EXPECT_TRUE(seen.count(op)) << "opcode " << op;
  }
}

TEST_P(EngineFixture, YieldPollsAtBranchesAndCallsKeepFramesAndArgumentsAlive) {
  g_yieldPolls = 0;
  engine::state().pollHook = &collectAtPoll;
  engine::yieldRequest.store(1);
  EXPECT_EQ(runInt("vorn/engine/Objects", "run"), 0);
  EXPECT_EQ(runInt("vorn/engine/Dispatch", "run"), 0);
  EXPECT_EQ(runInt("vorn/engine/Fused", "run"), 0);
  EXPECT_EQ(runInt("vorn/engine/Bench", "strings", {3}), 40 + 50 + 55);  // "0,"x20; 0..19; 0..38 by 2
  engine::state().pollHook = nullptr;
  engine::yieldRequest.store(0);
  EXPECT_GT(g_yieldPolls, 100);
  // The loops ran as compiled code between the polls.
  if (compiled() && engine::compiledCodeEnabled()) {
    const codegen::MethodRecord* loops = engine::compiledRecordOf(methodOf("vorn/engine/Fused", "loops"));
    EXPECT_NE(loops->compiled, nullptr);
  }
}

TEST_P(EngineFixture, DeepRecursionEndsInTheStackOverflowErrorWithFullLimitsBack) {
  engine::EngineState& g = engine::state();
  for (int round = 0; round < 2; ++round) {
    const int32_t reached = runInt("vorn/engine/Deep", "run");
    EXPECT_GT(reached, 200) << round;
    // The stack grew to its largest size first, and the reserve is free again.
    EXPECT_EQ(static_cast<uint32_t>(g.stack.array->length), engine::kThreadStackMax);
    EXPECT_EQ(g.reserveUseCount, 0u);
    EXPECT_EQ(g.limitInEffect, g.stack.base + engine::kNativeStackReserve);
    EXPECT_EQ(g.javaLimit, g.limitInEffect);
    EXPECT_EQ(g.stackBase, g.stack.base);
  }
  EXPECT_GE(g.stackGrowths, 5u);  // 22000 -> 24048 -> ... -> 32768 in steps of 2048
  // What the OutOfMemoryError handler caught is the preallocated stack-overflow error.
  const uint32_t kept = ClassDictionary::findFieldRecord(imageClass("vorn/engine/Deep"),
                                                         imageNames().fields.lookupCString("kept"),
                                                         static_cast<uint16_t>(imageDictionary().objectTypeId()), 8);
  ASSERT_NE(kept, ClassDictionary::kNoField);
  EXPECT_EQ(pointerFromWord<ObjectRef>(kept)->get(), g.stackOverflowError);
  EXPECT_EQ(g.stackOverflowError->descriptor->classObject, imageClass("java/lang/StackOverflow"));
}

TEST_P(EngineFixture, BacktraceListsFramesInnermostFirst) {
  ObjectHeader* e = runRef("vorn/engine/Trace", "run");
  ASSERT_NE(e, nullptr);
  uint32_t addresses[16];
  const uint32_t n = backtraceOf(e, addresses, 16);
  ASSERT_GE(n, 4u);
  const char* frames[] = {"make1", "make2", "make3", "run"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(engine::codeContains(methodOf("vorn/engine/Trace", frames[i]), pointerFromWord<void>(addresses[i])))
        << "frame " << i << " should be in " << frames[i];
  }
  // An exception made by a failed check starts at the faulting method.
  ObjectHeader* npe = runRef("vorn/engine/Trace", "fault");
  ASSERT_NE(npe, nullptr);
  EXPECT_EQ(npe->descriptor->classObject, kernelClasses().nullPointerException);
  ASSERT_GE(backtraceOf(npe, addresses, 16), 2u);
  EXPECT_TRUE(engine::codeContains(methodOf("vorn/engine/Trace", "fail"), pointerFromWord<void>(addresses[0])));
  EXPECT_TRUE(engine::codeContains(methodOf("vorn/engine/Trace", "fault"), pointerFromWord<void>(addresses[1])));
}

// Calls between compiled methods stay in compiled code: the loop enters a recursion's code a few
// times, not at every call and return.
TEST_P(EngineFixture, CompiledMethodsCallEachOtherWithoutTheLoop) {
  // The first run compiles the methods as the loop meets them; the second runs on compiled code.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(runInt("vorn/engine/Calls", "fibOf", {20}), 6765) << round;
  if (!compiled() || !engine::compiledCodeEnabled() || !engine::compiledCallsEnabled()) return;
  const codegen::MethodRecord* fib = engine::compiledRecordOf(methodOf("vorn/engine/Calls", "fib"));
  ASSERT_NE(fib->compiled, nullptr);
  EXPECT_LT(fib->entered, 20u) << "of 2 x 21891 calls";
}

// Java code that native code calls returns each type to it, through the loop that the native
// entered (compiled code runs such a method from its start, its loop being worth entering):
// words, longs, floats, doubles, references, nothing, a field of `this`; a synchronized method's
// monitor (an object's, and its class's, which lies in the image) is free again after it.
TEST_P(EngineFixture, JavaCalledFromNativeCodeReturnsEveryType) {
  auto call = [](const char* name, std::vector<uint32_t> args) {
    return engine::callJava(methodOf("vorn/engine/Returns", name), args.data());
  };
  auto text = [](uint64_t word) {
    const auto* s = pointerFromWord<const StringObject>(static_cast<uint32_t>(word));
    return s == nullptr ? std::u16string(u"(null)") : std::u16string(s->chars(), static_cast<size_t>(s->count));
  };
  uint64_t longs = 1;
  for (uint64_t i = 0; i < 30; ++i) longs = longs * 1000003u + i;
  int32_t locked = 0;
  for (int32_t i = 0; i < 50; ++i) locked ^= i << 2;
  ClassObject* returns = imageClass("vorn/engine/Returns");
  ASSERT_NE(returns, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(static_cast<int32_t>(call("ints", {100})), 3 * 100 * 99 / 2);
    EXPECT_EQ(call("longs", {30}), longs);
    const auto f = static_cast<uint32_t>(call("floats", {10}));
    float fv = 0;
    std::memcpy(&fv, &f, 4);
    EXPECT_EQ(fv, 3.0f);
    const uint64_t d = call("doubles", {20});
    double dv = 0;
    std::memcpy(&dv, &d, 8);
    EXPECT_EQ(dv, -1572864.0);
    EXPECT_EQ(text(call("strings", {5})), u"one");
    EXPECT_EQ(text(call("strings", {0})), u"(null)");
    call("voids", {10});
    const int32_t counter = 45 * (round + 1);
    EXPECT_EQ(call("lockedLongs", {30}), longs + static_cast<uint64_t>(counter));
    EXPECT_EQ(monitorDepth(&returns->header), 0u);
    ObjectHeader* object = pointerFromWord<ObjectHeader>(static_cast<uint32_t>(call("make", {})));
    ASSERT_NE(object, nullptr);
    NativeRootScope roots;
    roots.push(&object);
    EXPECT_EQ(static_cast<int32_t>(call("lockedInts", {wordFromPointer(object), 50})), locked);
    EXPECT_EQ(monitorDepth(object), 0u);
    EXPECT_EQ(static_cast<int32_t>(call("fieldAfter", {wordFromPointer(object), 10})), 45);
    EXPECT_EQ(static_cast<int32_t>(call("fieldAfter", {wordFromPointer(object), 10})), 90);
    EXPECT_EQ(static_cast<uint32_t>(call("refAfter", {wordFromPointer(object), 5})), wordFromPointer(object));
    EXPECT_EQ(text(call("refAfter", {wordFromPointer(object), 4})), u"odd");
  }
  if (!compiled() || !engine::compiledCodeEnabled() || !engine::compiledCallsEnabled()) return;
  for (const char* name : {"ints", "longs", "floats", "doubles", "strings", "voids", "lockedInts", "fieldAfter",
                           "refAfter"}) {
    const codegen::MethodRecord* record = engine::compiledRecordOf(methodOf("vorn/engine/Returns", name));
    ASSERT_NE(record->compiled, nullptr) << name;
    EXPECT_EQ(record->compiled->interpreted, 0u) << name;
    EXPECT_GE(record->entered, 2u) << name << " runs compiled from its start";
  }
}

// Natives that a call names are called from compiled code: a loop of String.charAt calls is
// entered a few times, not after every call.
TEST_P(EngineFixture, CompiledCodeCallsNativesWithoutTheLoop) {
  int32_t sum = 0;
  for (const char* c = "compiled code calls natives"; *c != '\0'; ++c) sum += *c;
  for (int round = 0; round < 2; ++round) EXPECT_EQ(runInt("vorn/engine/Calls", "chars", {500}), 500 * sum) << round;
  if (!compiled() || !engine::compiledCodeEnabled() || !engine::compiledCallsEnabled()) return;
  const codegen::MethodRecord* loop = engine::compiledRecordOf(methodOf("vorn/engine/Calls", "sumChars"));
  ASSERT_NE(loop->compiled, nullptr);
  EXPECT_LT(loop->entered, 20u) << "of 2 x 28000 native calls";
}

// A failed check three frames down, caught two frames up, with the frames compiled code pushed:
// the handler runs, and the trace names every frame from the faulting one out.
TEST_P(EngineFixture, AFailedCheckCaughtTwoCallsUpTracesEveryFrame) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ObjectHeader* e = runRef("vorn/engine/Calls", "trace");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->descriptor->classObject, imageClass("java/lang/ArithmeticException"));
    uint32_t addresses[16];
    ASSERT_GE(backtraceOf(e, addresses, 16), 4u);
    const char* frames[] = {"inner", "middle", "catcher", "trace"};
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(engine::codeContains(methodOf("vorn/engine/Calls", frames[i]), pointerFromWord<void>(addresses[i])))
          << "frame " << i << " should be in " << frames[i];
    }
  }
}

// Threads give way at the polls of loops at the bottom of nested calls (a host thread requests
// yields as the slice timer does, until the Java work is done), and each gets its own result.
TEST_P(EngineFixture, ThreadsGiveWayInsideNestedCallsAndKeepTheirResults) {
  std::atomic<bool> done{false};
  std::thread timer([&done] {
    while (!done.load()) {
      engine::yieldRequest.store(1);
      std::this_thread::yield();
    }
  });
  const uint32_t switches = scheduler().switchCount;
  const int32_t result = runInt("vorn/engine/Calls", "threads", {200});
  done.store(true);
  timer.join();
  engine::yieldRequest.store(0);
  EXPECT_EQ(result, 0);
  EXPECT_GT(scheduler().switchCount - switches, 6u) << "yields " << scheduler().yieldCount;
}

TEST_P(EngineFixture, UncaughtExceptionLeavesTheOutermostLoopAsJavaThrow) {
  uint32_t args[1] = {static_cast<uint32_t>(-1)};
  try {
    engine::callJava(methodOf("vorn/engine/Natives2", "boomIfNegative"), args);
    FAIL() << "no exception";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception->descriptor->classObject, kernelClasses().illegalArgumentException);
  }
  // The loop left nothing behind: the next call runs normally.
  args[0] = 4;
  EXPECT_EQ(engine::callJava(methodOf("vorn/engine/Natives2", "boomIfNegative"), args), 8u);
  EXPECT_EQ(engine::state().nesting, 0u);
}

TEST_P(EngineFixture, UncaughtExceptionAtTheBottomHaltsTheVm) {
  struct Halted {
    std::string text;
    ObjectHeader* detail;
  };
  const FatalHandler old = setFatalHandler([](const char* text, ObjectHeader* detail) { throw Halted{text, detail}; });
  uint32_t args[1] = {static_cast<uint32_t>(-3)};
  try {
    engine::callJavaOrHalt(methodOf("vorn/engine/Natives2", "boomIfNegative"), args);
    ADD_FAILURE() << "not halted";
  } catch (const Halted& h) {
    EXPECT_EQ(h.text, "Uncaught exception");
    ASSERT_NE(h.detail, nullptr);
    EXPECT_EQ(h.detail->descriptor->classObject, kernelClasses().illegalArgumentException);
  }
  setFatalHandler(old);
}

// Stub natives as the 3D engine's natives are called: the builder marks them from the natives list,
// their arguments are in the argument area, failures are the pending exception, thrown when the
// native returns.
TEST_P(EngineFixture, StubNativesReadTheArgumentAreaAndThrowTheirPendingException) {
  const MethodCode* add = methodOf("vorn/engine/Natives2", "stubAdd");
  const MethodCode* fails = methodOf("vorn/engine/Natives2", "stubFails");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(fails, nullptr);
  EXPECT_EQ(add->kind, kCodeStubNative);
  EXPECT_EQ(fails->kind, kCodeStubNative);
  EXPECT_EQ(methodOf("vorn/engine/Natives2", "wide")->kind, kCodeNative);
  uint32_t args[2] = {40, 2};
  EXPECT_EQ(engine::callJava(add, args), 42u);
  EXPECT_EQ(Vorn_stubArgumentArea, nullptr);
  try {
    engine::callJava(fails, args);
    FAIL() << "the pending exception was not thrown";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception->descriptor->classObject, imageClass("java/lang/IllegalStateException"));
  }
  EXPECT_EQ(Vorn_pendingExceptionSlot, nullptr);
}

}  // namespace
}  // namespace vorn


namespace vorn {
namespace {

TEST_P(EngineFixture, UnreachableFinalizableObjectsAreFinalizedOnceAndLiveOnesStayListed) {
  std::memset(vorn_test_peer_finalized, 0, sizeof vorn_test_peer_finalized);
  heap::HeapState& h = heap::state();
  // The engine installs the collector's finalizer call when it starts.
  ASSERT_NE(h.runFinalizer, nullptr);
  EXPECT_EQ(runInt("vorn/engine/Finalize", "make"), 0);
  for (int round = 0; round < 2; ++round) {
    heap::collect(100);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(vorn_test_peer_finalized[i], (i & 1) ? 0 : 1) << i << " " << round;
  }
  // The list holds exactly the live peers, each linked at its Peer part's last word.
  std::set<int32_t> listed;
  for (ObjectHeader* o = h.finalisationList; o != nullptr;
       o = referenceAt(o, heap::finalisationLinkOffset(o))) {
    EXPECT_EQ(heap::finalisationLinkOffset(o), 20u);
    int32_t handle;
    std::memcpy(&handle, reinterpret_cast<uint8_t*>(o) + 12, 4);
    EXPECT_TRUE(listed.insert(handle).second) << handle;
  }
  EXPECT_EQ(listed, (std::set<int32_t>{1, 3, 5, 7, 9, 11}));
  // Dropped, they are finalized once too.
  EXPECT_EQ(runInt("vorn/engine/Finalize", "drop"), 0);
  heap::collect(100);
  heap::collect(100);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(vorn_test_peer_finalized[i], 1) << i;
  EXPECT_EQ(h.finalisationList, nullptr);
}

TEST_P(EngineFixture, ExceptionsLeavingFinalizersAreDropped) {
  EXPECT_EQ(runInt("vorn/engine/Throwing", "make"), 0);
  heap::collect(100);
  EXPECT_EQ(runInt("vorn/engine/Throwing", "runs"), 3) << "every finalizer ran despite the throws";
  EXPECT_EQ(heap::state().finalisationList, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Heap, EngineFixture, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<0>(info.param) ? "Debug" : "Normal") +
                                  (std::get<1>(info.param) ? "Compiled" : "Interpreted");
                         });

// The differential test: every section of vorn/engine/Shapes (each instruction shape over the edge
// values of its types, and the exceptions of every check) gives the same number on compiled code
// as on the interpreter, with the normal heap and with the heap that collects at every allocation.
class CompiledCodeTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { engine::clearCompilePolicyOverride(); }

  // The lines of /proc/self/maps whose pages are writable and executable at once.
  static std::vector<std::string> writableAndExecutable() {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
      const size_t space = line.find(' ');
      if (space != std::string::npos && line.compare(space + 1, 3, "rwx") == 0) found.push_back(line);
    }
    return found;
  }

  // The sections' numbers on a VM of its own with the policy given.
  static std::vector<int64_t> sections(bool compiledCode, bool debugHeap, uint32_t* compiledMethods) {
    engine::setCompilePolicy({compiledCode, 0});
    startVm(debugHeap);
    runBootInitialisers();
    std::vector<int64_t> found;
    for (uint32_t i = 0;; ++i) {
      const auto v = static_cast<int64_t>(engine::callJava(methodOf("vorn/engine/Shapes", "section"), &i));
      if (v == -1) break;
      found.push_back(v);
    }
    *compiledMethods = engine::compiledMethodCount();
    // The compiled code lies in pages that are executable and not writable.
    EXPECT_EQ(writableAndExecutable(), std::vector<std::string>{});
    stopVm();
    return found;
  }
};

TEST_P(CompiledCodeTest, EveryInstructionShapeComputesWhatTheInterpreterDoes) {
  uint32_t interpretedCount = 0, compiledCount = 0;
  const std::vector<int64_t> interpreted = sections(false, GetParam(), &interpretedCount);
  const std::vector<int64_t> compiled = sections(true, GetParam(), &compiledCount);
  EXPECT_EQ(interpretedCount, 0u);
  if (!engine::compilePolicy().enabled) GTEST_SKIP() << "compiled code is switched off (VORN_INTERPRET)";
  EXPECT_GT(compiledCount, 20u);
  ASSERT_EQ(interpreted.size(), 23u);
  ASSERT_EQ(compiled.size(), interpreted.size());
  for (size_t i = 0; i < interpreted.size(); ++i) EXPECT_EQ(compiled[i], interpreted[i]) << "section " << i;
}

INSTANTIATE_TEST_SUITE_P(Heap, CompiledCodeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

// This program links the test image, whose class library was not compiled when it was built: the
// engine finds no library code and says why, and the differential test above shows its methods
// compiled while they run (as they are in every program that links an image without code).
TEST(LibraryCode, AProgramWithoutItSaysSoAndCompilesWhileRunning) {
  std::string problem;
  static const char stub = 0;  // never called: nothing is placed
  EXPECT_FALSE(placeLibraryCode(engine::engineRuntime(true), &stub, &problem));
  EXPECT_EQ(problem, "the program carries none");
  EXPECT_EQ(libraryCodeMethods(), 0u);
}

// A loop compiled at its first run holds references in locals (and, around calls, on the operand
// stack) across its polls while every poll collects and compacts, and every collection moves what
// the loop holds (it drops the cell behind it as it goes). The loop must really poll: with the
// yield request set, every back edge of the compiled loop is served.
TEST_P(EngineFixture, ACollectionAtEveryPollOfACompiledLoopFindsEveryReference) {
  constexpr uint32_t kCells = 48;
  const MethodCode* walk = methodOf("vorn/engine/Polls", "walk");
  g_yieldPolls = 0;
  g_watchedPolls = 0;
  g_watchedMethod = walk;
  engine::state().pollHook = &collectAtPollCountingWatched;
  engine::yieldRequest.store(1);
  EXPECT_EQ(runInt("vorn/engine/Polls", "run", {kCells}), 0);
  engine::state().pollHook = nullptr;
  engine::yieldRequest.store(0);
  g_watchedMethod = nullptr;
  // A poll at each back edge of the walk without calls, its only poll site in its own frame.
  EXPECT_GE(g_watchedPolls, static_cast<int>(kCells) - 1);
  if (compiled() && engine::compiledCodeEnabled()) {
    const codegen::MethodRecord* record = engine::compiledRecordOf(walk);
    ASSERT_NE(record->compiled, nullptr);
    EXPECT_TRUE(record->compiled->worthEntering);
  }
}

// A yield request raised while Java code that a native called runs waits for a poll of the
// native's caller (Java frames lie below the native): meanwhile the request word is down, so the
// code the native called runs its loop without polling at every branch (nor compiled code leaving
// at every back edge), and the caller's first poll after the native serves the request.
int g_servedPolls = 0;
void countServedPoll() { ++g_servedPolls; }

TEST_P(EngineFixture, AYieldRequestUnderANativeWaitsForTheCallersPollWithTheWordDown) {
  g_servedPolls = 0;
  engine::state().pollHook = &countServedPoll;
  const int32_t result = runInt("vorn/engine/Natives2", "yieldAcrossNative", {50});
  engine::state().pollHook = nullptr;
  const uint32_t left = engine::yieldRequest.exchange(0);
  EXPECT_EQ(result / 10, 0) << "the request word stayed up in the Java code the native called";
  EXPECT_EQ(result % 10, 0) << "the caller's polls did not serve the request";
  EXPECT_EQ(result / 1000, 0) << "a loop computed the wrong sum";
  EXPECT_GE(g_servedPolls, 1);
  EXPECT_EQ(left, 0u);
}

// A compiled loop keeps references in registers across a native it calls that collects and
// compacts the heap, moving every cell the loop refers to: after the call the loop reads them
// from its frame, where the collector updated them.
TEST_P(EngineFixture, ACompiledLoopKeepsItsReferencesAcrossANativeThatCollects) {
  const MethodCode* walk = methodOf("vorn/engine/Polls", "walkCollecting");
  EXPECT_EQ(runInt("vorn/engine/Polls", "walkCollecting", {40}), 0);
  if (compiled() && engine::compiledCodeEnabled()) {
    const codegen::MethodRecord* record = engine::compiledRecordOf(walk);
    ASSERT_NE(record->compiled, nullptr);
    EXPECT_TRUE(record->compiled->worthEntering);
  }
}

// Type checks and the handler search at the level of the kernel routines.
class TypeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { startVm(false); }
  void TearDown() override { stopVm(); }
};

TEST_F(TypeCheckTest, CheckCastOfNullReturnsNullAndInstanceOfFollowsTheHierarchy) {
  ClassObject* dog = imageClass("vorn/engine/Dispatch$Dog");
  ClassObject* puppy = imageClass("vorn/engine/Dispatch$Puppy");
  ClassObject* loud = imageClass("vorn/engine/Dispatch$Loud");
  ClassObject* speaker = imageClass("vorn/engine/Dispatch$Speaker");
  ClassObject* object = imageClass("java/lang/Object");
  ASSERT_TRUE(dog && puppy && loud && speaker && object);
  EXPECT_EQ(VornRT_checkCast(nullptr, dog), nullptr);
  EXPECT_EQ(VornRT_instanceOf(nullptr, object), 0);
  ObjectHeader* p = heap::VornRT_newObject(puppy);
  NativeRootScope roots;
  roots.push(&p);
  EXPECT_EQ(VornRT_instanceOf(p, dog), 1);
  EXPECT_EQ(VornRT_instanceOf(p, speaker), 1);
  EXPECT_EQ(VornRT_instanceOf(p, loud), 1);
  EXPECT_EQ(VornRT_instanceOf(p, object), 1);
  EXPECT_EQ(VornRT_checkCast(p, speaker), p);
  ObjectHeader* d = heap::VornRT_newObject(dog);
  EXPECT_EQ(VornRT_instanceOf(d, puppy), 0);
  try {
    VornRT_checkCast(d, puppy);
    FAIL() << "no ClassCastException";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception->descriptor->classObject, imageClass("java/lang/ClassCastException"));
  }
  try {
    VornRT_interfaceDispatch(heap::VornRT_newObject(object), speaker);
    FAIL() << "no Error";
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception->descriptor->classObject, kernelClasses().error);
  }
}

TEST(HandlerSearch, FirstMatchingEntryWinsAndRangesExcludeTheirEnd) {
  // Handler entries hold code addresses as words: the code lies in low memory.
  std::vector<uint32_t, LowAllocator<uint32_t>> words(8);
  uint32_t* const code = words.data();
  ClassObject* any = nullptr;
  // Entry 0 covers [1, 4), entry 1 [0, 8): both catch everything.
  HandlerEntry table[3] = {
      {code + 1, code + 4, code + 5, any},
      {code + 0, code + 8, code + 6, any},
      {nullptr, nullptr, nullptr, nullptr},
  };
  ObjectHeader exception{};
  EXPECT_EQ(findHandler(table, code + 1, &exception), &table[0]);
  EXPECT_EQ(findHandler(table, code + 3, &exception), &table[0]);
  EXPECT_EQ(findHandler(table, code + 4, &exception), &table[1]);  // the end address of entry 0
  EXPECT_EQ(findHandler(table, code + 0, &exception), &table[1]);
  EXPECT_EQ(findHandler(table, code + 8, &exception), nullptr);
}

TEST(CodeMapDecoding, ShortLongAndDeltaForms) {
  // Record: first method at code, 4 sites, long-form area after them.
  alignas(4) uint8_t storage[sizeof(CodeMapRecord) + 7 * 4];
  auto* map = reinterpret_cast<CodeMapRecord*>(storage);
  std::vector<uint32_t, LowAllocator<uint32_t>> code(64);
  map->firstMethod = reinterpret_cast<const uint8_t*>(code.data());
  map->nextDistance = 0;
  map->codeLength = static_cast<uint32_t>(code.size() * 4);
  map->siteCount = 4;
  map->maxMaskWords = 2;
  uint32_t* sites = const_cast<uint32_t*>(map->sites());
  sites[0] = 2 | (0x5u << 22);                                 // short: bits 0 and 2
  sites[1] = 3 | kSiteDeltaForm | (0x3u << 21) | (30u << 26);  // delta: flip bits 30, 31
  sites[2] = 7 | kSiteLongForm | (0u << 21);                   // long: area words 0, 1
  sites[3] = 9 | kSiteDeltaForm | (0x1u << 21) | (6u << 26);   // delta on the long form: flip 6
  uint32_t* area = sites + 4;
  area[0] = 0x80000000u | (1u << 7);
  area[1] = 1u << 3;
  SiteMask m;
  decodeSiteMask(map, 1, &m);
  EXPECT_TRUE(m.test(0) && m.test(2) && m.test(30) && m.test(31));
  EXPECT_FALSE(m.test(1) || m.test(29) || m.test(32));
  decodeSiteMask(map, 3, &m);
  EXPECT_TRUE(m.test(6) && m.test(7) && m.test(31 + 3));
  EXPECT_FALSE(m.test(0) || m.test(8));
  clearCodeMaps();
  addCodeMap(map);
  EXPECT_TRUE(siteMaskAt(code.data() + 7, &m));
  EXPECT_TRUE(m.test(7));
  EXPECT_FALSE(siteMaskAt(code.data() + 8, &m));
  clearCodeMaps();
}

}  // namespace
}  // namespace vorn
