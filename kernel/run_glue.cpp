// The run glue: VM start and stop, slices, the run state and the run step, the main task and the
// throw hook.
#include "kernel/run_glue.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/identity_hash.h"
#include "kernel/image_dictionary.h"
#include "kernel/image_format.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/library_natives.h"
#include "kernel/low_memory.h"
#include "kernel/monitors.h"
#include "kernel/native_call_state.h"
#include "kernel/runtime_types.h"
#include "kernel/strings.h"
#include "kernel/suite_image.h"
#include "kernel/threads.h"
#include "kernel/vorn_assert.h"
#include "kernel/vorn_upcall.h"
#include "port/jpl_ams_upcallevent.h"
#include "port/vorn_os_timer.h"


namespace vorn {

namespace {

// com/vorn/kernel/MainTask.
struct MainTaskObject {
  ObjectHeader header;
  int32_t state;                   // 0 made, 2 started, 3 exiting, 4 stopped
  uint8_t running;                 // inside a slice
  Ref<ArrayObject> arguments;      // String[]
  uint8_t flags;                   // 1: the main task
  ObjectRef termination;
  int32_t watchRecords;
  Ref<NativeEvent> runStateEvent;
  uint32_t requestedStateAddress;
};
static_assert(offsetof(MainTaskObject, arguments) == 20);
static_assert(offsetof(MainTaskObject, runStateEvent) == 36);

constexpr int32_t kTaskMade = 0;
constexpr int32_t kTaskStarted = 2;
constexpr int32_t kTaskExiting = 3;
constexpr int32_t kTaskStopped = 4;

VmRunState* g_runState = nullptr;
// The run-state event is set on the VM thread and posted to from the UI thread.
std::mutex g_runStateLock;
ObjectHeader* g_runStateEventRoot = nullptr;

MainTaskObject* g_mainTask = nullptr;
int32_t g_exitCode = -1;
bool g_vmRunning = false;
bool g_debugHeap = false;
const char* g_mainEntryClass = "com/vorn/ams/Main";
bool g_tracing = false;
bool g_overflowTracePending = false;

MainTaskObject* task() { return g_mainTask; }

// What a slice reports to the run step: -3 once the Java side has ended, else the scheduler's
// result with a hand-back as -1.
int32_t endOfSlice(int32_t r);

// The first method of the class chain with that name taking argWords words (receiver included).
const MethodCode* methodInChain(const ClassObject* cls, const char* name, uint32_t argWords,
                                const MethodRecord** record = nullptr) {
  const uint16_t id = imageNames().methods.lookupCString(name);
  if (id == 0) return nullptr;
  for (; cls != nullptr; cls = cls->superclass) {
    for (uint32_t i = 0; i < cls->methodCount; ++i) {
      const MethodRecord& m = cls->methods()[i];
      if (m.nameId != id || m.code == nullptr || m.code->argWords != argWords) continue;
      if (record != nullptr) *record = &m;
      return m.code;
    }
  }
  return nullptr;
}

// The method of the class with the name whose one parameter has the type.
const MethodCode* methodTaking(const ClassObject* cls, const char* name, const char* parameterClass) {
  const uint16_t id = imageNames().methods.lookupCString(name);
  const uint32_t wanted = imageDictionary().typeIdByName(parameterClass);
  if (id == 0 || wanted == 0) return nullptr;
  for (uint32_t i = 0; cls != nullptr && i < cls->methodCount; ++i) {
    const MethodRecord& m = cls->methods()[i];
    if (m.nameId != id || m.code == nullptr) continue;
    SignatureWalker walker(imageDictionary(), imageNames().signatures, m.signatureId);
    const SignatureWalker::Step first = walker.next();
    if (first.kind != SignatureWalker::kParameter || first.type != wanted) continue;
    if (walker.next().kind == SignatureWalker::kParameter) continue;
    return m.code;
  }
  return nullptr;
}

// A virtual call of the method found on the object's class, through the object's vtable.
void callVirtual(ObjectHeader* receiver, const MethodRecord* record, const uint32_t* args) {
  const MethodCode* code = record->code;
  if (record->vtableSlot != kNotVirtual) code = receiver->descriptor->vtable()[record->vtableSlot];
  engine::callJava(code, args);
}

void printThrowingLine() {
  ClassObject* system = findClassBySlashName("java/lang/System");
  ClassObject* printStream = findClassBySlashName("java/io/PrintStream");
  if (system == nullptr || printStream == nullptr) return;
  const uint32_t field = ClassDictionary::findFieldRecord(system, imageNames().fields.lookupCString("err"),
                                                          static_cast<uint16_t>(printStream->typeId), kFieldStatic);
  if (field == ClassDictionary::kNoField) return;
  ObjectHeader* err = pointerFromWord<ObjectRef>(field)->get();
  const MethodCode* print = methodTaking(printStream, "print", "java/lang/String");
  if (err == nullptr || print == nullptr) return;
  NativeRootScope roots;
  roots.push(&err);
  StringObject* text = VornKNI_NewStringFromUtf8("\nThrowing ");
  const uint32_t args[2] = {wordFromPointer(err), wordFromPointer(text)};
  engine::callJava(print, args);
}

// A static method of com/vorn/kernel/MainTask called from the kernel (null when the image has none):
// its result, or null when it throws (the task is stopping: nothing is left to take the exception).
ObjectHeader* callTaskStatic(const char* name, ObjectHeader* argument, uint32_t argWords) {
  const ClassObject* cls = findClassBySlashName("com/vorn/kernel/MainTask");
  const MethodCode* method = cls != nullptr ? methodInChain(cls, name, argWords) : nullptr;
  if (method == nullptr) return nullptr;
  const uint32_t args[1] = {wordFromPointer(argument)};
  try {
    return pointerFromWord<ObjectHeader>(static_cast<uint32_t>(engine::callJava(method, args)));
  } catch (const JavaThrow&) {
    return nullptr;
  }
}

// The class-library half of VM start and stop, when the image has it.
void removeTaskListeners(ObjectHeader* t) {
  const ClassObject* dispatcher = findClassBySlashName("com/vorn/kernel/EventDispatcher");
  const MethodCode* remove = dispatcher != nullptr ? methodInChain(dispatcher, "removeTaskListeners", 1) : nullptr;
  if (remove == nullptr) return;
  const uint32_t args[1] = {wordFromPointer(t)};
  try {
    engine::callJava(remove, args);
  } catch (const JavaThrow&) {
  }
}

ArrayObject* argumentStrings(int32_t count, const char* const* arguments) {
  NativeRootScope roots;
  ArrayObject* strings = heap::VornRT_newArray(count < 0 ? 0 : count,
                                               lookupClassBySlashName("[Ljava/lang/String;") != nullptr
                                                   ? lookupClassBySlashName("[Ljava/lang/String;")
                                                   : kernelClasses().objectArray);
  roots.push(&strings);
  for (int32_t i = 0; i < count; ++i) {
    StringObject* s = newStringFromUtf8(arguments[i] != nullptr ? arguments[i] : "");
    strings->elements<ObjectRef>()[i] = reinterpret_cast<ObjectHeader*>(s);
  }
  return strings;
}

// makeMainTask: the task, the main Thread that runs it (priority 5), the run-state event, the
// thread started without giving way.
MainTaskObject* makeMainTask(ArrayObject* arguments) {
  NativeRootScope roots;
  roots.push(&arguments);
  ClassObject* taskClass = findClassBySlashName("com/vorn/kernel/MainTask");
  ClassObject* threadClass = findClassBySlashName("java/lang/Thread");
  if (taskClass == nullptr || threadClass == nullptr) return nullptr;
  auto* t = reinterpret_cast<MainTaskObject*>(heap::VornRT_newObject(taskClass));
  roots.push(&t);
  t->state = kTaskMade;
  t->flags = 1;
  g_exitCode = -1;
  t->running = 1;
  ObjectHeader* thread = heap::VornRT_newObject(threadClass);
  roots.push(&thread);
  const MethodCode* init = methodTaking(threadClass, "<init>", "java/lang/Runnable");
  VORN_ASSERT(init != nullptr);
  const uint32_t initArgs[2] = {wordFromPointer(thread), wordFromPointer(t)};
  engine::callJava(init, initArgs);
  setPriority(threadOf(thread), kNormPriority);
  NativeEvent* event = makeNativeEvent();
  t->runStateEvent = event;
  t->requestedStateAddress = wordFromPointer(Vorn_setRunStateEvent(event));
  startThread(threadOf(thread), false);
  t->state = kTaskStarted;
  t->arguments = arguments;
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The run state.

VmRunState& runState() {
  if (g_runState == nullptr) {
    g_runState = lowNew<VmRunState>();
    VORN_ASSERT(g_runState != nullptr);
  }
  return *g_runState;
}

void Vorn_initRunState(int32_t argumentCount, const char* const* arguments, RunStateCallback callback) {
  VmRunState& rs = runState();
  rs.requestedState.store(kRunStop);
  rs.timeout.store(0);
  rs.currentState = 0;
  rs.announcedState = 0;
  {
    std::lock_guard<std::mutex> lock(g_runStateLock);
    rs.runStateEvent = nullptr;
  }
  rs.callback = callback;
  rs.argumentCount = argumentCount;
  rs.arguments = arguments;
}

int32_t Vorn_setRunState(int32_t state, int32_t timeout, int32_t* oldTimeout) {
  VmRunState& rs = runState();
  const int32_t old = rs.timeout.exchange(timeout);
  if (oldTimeout != nullptr) *oldTimeout = old;
  rs.requestedState.store(state);
  {
    std::lock_guard<std::mutex> lock(g_runStateLock);
    if (rs.runStateEvent != nullptr) {
      // Into the application manager's upcall queue, under the lock that also covers the queue's
      // destruction.
      jpl_ams_postRunState(state);
      VornVM_postNativeEventValue(rs.runStateEvent, state);
    }
  }
  return rs.currentState == state && rs.announcedState == state ? 1 : 0;
}

int32_t Vorn_notifyRunState(int32_t phase, int32_t done, int32_t previous, int32_t next, int32_t exitStatus) {
  VmRunState& rs = runState();
  const int32_t result =
      rs.callback != nullptr ? rs.callback(phase, done, previous, next, exitStatus, rs.timeout.load()) : 0;
  rs.announcedState = next;
  if (done != 0) rs.currentState = next;
  return result;
}

int32_t* Vorn_setRunStateEvent(NativeEvent* event) {
  VmRunState& rs = runState();
  {
    std::lock_guard<std::mutex> lock(g_runStateLock);
    rs.runStateEvent = event;
    g_runStateEventRoot = event != nullptr ? &event->header : nullptr;
  }
  if (event != nullptr) VornVM_postNativeEventValue(event, rs.requestedState.load());
  return reinterpret_cast<int32_t*>(&rs.requestedState);
}

namespace {

// The Java side has ended (its exit, or the run loop's end of a run): the VM stops and the run
// loop hears of it. What the next step returns.
int32_t stopEndedRun() {
  VmRunState& rs = runState();
  const int32_t exitStatus = VornVM_exitCode();
  const int32_t current = rs.currentState;
  Vorn_notifyRunState(0, 0, current, 0, exitStatus);
  VornVM_stop();
  Vorn_notifyRunState(0, 1, current, 0, exitStatus);
  return rs.requestedState.load() != kRunStop ? 0 : Vorn_nextTimerDelay();
}

}  // namespace

int32_t Vorn_runStep(int32_t maxMs) {
  VmRunState& rs = runState();
  if (rs.currentState == 0 && rs.requestedState.load() >= kRunPaused) {
    Vorn_notifyRunState(0, 0, 0, 1, 0);
    VornVM_start(rs.argumentCount, rs.arguments);
    Vorn_notifyRunState(0, 1, 0, 1, 0);
  }
  Vorn_runTimers();
  if (rs.currentState == 0) return rs.requestedState.load() != kRunStop ? 0 : Vorn_nextTimerDelay();
  // The Java code of the drain counts against the slice: a thread that the dispatcher gives way to
  // runs no longer than the slice would have, and the slice gets what is left.
  beginStep(maxMs);
  Vorn_drainEventQueues();
  const int32_t left = stepMsLeft(maxMs);
  const int32_t r = maxMs > 0 && left < 1 ? endOfSlice(sliceSpent()) : VornVM_runSlice(left);
  endStep();
  if (r == -3) return stopEndedRun();
  if (r <= 0) return r;
  if (Vorn_eventsPending() != 0) return -1;
  return std::min(r, Vorn_nextTimerDelay());
}

void Vorn_endRunNow(int32_t exitStatus) {
  if (runState().currentState == 0) return;
  // Outside a slice the current thread is the primordial one: the exit only marks the VM
  // finished, and the end of the slice that never ran stops the task as Java's own exit would.
  exitMainTask(exitStatus, true);
  if (endOfSlice(-1) == -3) stopEndedRun();
}

// ---------------------------------------------------------------------------------------------
// VM start and stop.

void setVmDebugHeap(bool debug) { g_debugHeap = debug; }

void startKernel(bool debugHeap, bool withRuntimeTypes) {
  // The static area is zero at every start; the image header's words 0x10 to 0x8b are copied to
  // its start (the kernel's block of header statics).
  const ImageHeader& image = vorn_image;
  std::memset(image.staticStart, 0, static_cast<size_t>(image.staticEnd - image.staticStart));
  std::memcpy(image.staticStart, reinterpret_cast<const uint8_t*>(&image) + kHeaderCopyStart,
              kHeaderCopyEnd - kHeaderCopyStart);
  setClassLookup([](const char* name) { return imageDictionary().findImageClass(name); });
  // The suite this run is for joins the class image first: its classes are found like the
  // library's from the start.
  placeSuiteImage();
  loadKernelClasses();
  heap::HeapConfig config{};
  config.sentinel = reinterpret_cast<const heap::FreeBlock*>(reinterpret_cast<const uint8_t*>(&image) + 0x80);
  config.referenceStaticsStart = reinterpret_cast<ObjectRef*>(image.referenceStaticStart.get());
  config.referenceStaticsEnd = reinterpret_cast<ObjectRef*>(image.referenceStaticEnd.get());
  if (const SuiteImageHeader* suite = suiteImage()) {
    config.suiteStaticsStart = reinterpret_cast<ObjectRef*>(suiteStatics() + suite->referenceStaticStart);
    config.suiteStaticsEnd = reinterpret_cast<ObjectRef*>(suiteStatics() + suite->referenceStaticEnd);
  }
  config.debug = debugHeap;
  heap::heapStart(config);
  engine::engineStart();
  registerSuiteCodeMaps();
  if (withRuntimeTypes) installRuntimeTypes(imageDictionary(), &imageNames().fields);
  resetIdentityHashSeed();
  // A yield asked for an earlier kernel's slice (its timer fired after it stopped) is not this one's.
  engine::yieldRequest.store(0, std::memory_order_relaxed);
  g_overflowTracePending = false;
  threadsStart();
}

void runRemainingFinalizers() {
  // The run's Java threads never run again; the finalizers run on the primordial thread while the
  // engine and the scheduler still can run them, and nothing is marked outside a collection, so
  // every finalizer runs: no native peer of the run outlives it.
  if (threadsStarted()) retireJavaThreads();
  if (engine::state().started) heap::stopCollector();
}

void stopKernel() {
  runRemainingFinalizers();
  threadsStop();
  if (runtimeTypes() != nullptr) uninstallRuntimeTypes();
  engine::engineStop();
  heap::heapStop();
  removeSuiteImage();
}

int32_t VornVM_start(int32_t argumentCount, const char* const* arguments) {
  VORN_ASSERT(!g_vmRunning);
  startKernel(g_debugHeap, true);
  g_vmRunning = true;
  OPL_os_setTimerPeriod(vorn_image.slicePeriodMicros);
  heap::addKernelRoot(reinterpret_cast<ObjectHeader**>(&g_mainTask));
  heap::addKernelRoot(&g_runStateEventRoot);
  try {
    ArrayObject* strings = argumentStrings(argumentCount, arguments);
    g_mainTask = makeMainTask(strings);
  } catch (const JavaThrow&) {
    g_mainTask = nullptr;
  }
  OPL_os_startTimer();
  return 0;
}

void VornVM_stop() {
  if (!g_vmRunning) return;
  if (MainTaskObject* t = task()) {
    // A task stopped when its VM finished may still hold registrations: the forced stop gives them
    // back.
    if (t->state < kTaskStopped || t->termination != nullptr) stopMainTask(&t->header, true);
  }
  Vorn_setRunStateEvent(nullptr);
  // Before the run's timers and registry entries go: a finalizer may still remove its own.
  runRemainingFinalizers();
  dropRunRecords();
  heap::removeKernelRoot(reinterpret_cast<ObjectHeader**>(&g_mainTask));
  heap::removeKernelRoot(&g_runStateEventRoot);
  g_mainTask = nullptr;
  stopKernel();
  Vorn_disarmSliceTimer();
  Vorn_nativeCallStateBase = nullptr;
  Vorn_nativeFrameRecord = nullptr;
  Vorn_nativeCallStateAdr = nullptr;
  Vorn_nativeCallStateLimit = nullptr;
  g_vmRunning = false;
}

int32_t VornVM_runSlice(int32_t ms) {
  MainTaskObject* t = task();
  if (t != nullptr) t->running = 1;
  int32_t r = 0;
  try {
    r = runSlice(ms);
  } catch (const JavaThrow& thrown) {
    VornRT_fatalError("xIterate", thrown.exception);
  }
  if ((t = task()) != nullptr) t->running = 0;
  return endOfSlice(r);
}

namespace {

int32_t endOfSlice(int32_t r) {
  MainTaskObject* t = task();
  if (takeVmFinished()) {
    // The Java side has ended: the task stops and its exit code stands.
    if (t != nullptr && t->state < kTaskStopped) stopMainTask(&t->header, false);
    return -3;
  }
  return r == -4 ? -1 : r;
}

}  // namespace

int32_t VornVM_exitCode() { return exitCodeIfStopped(); }

// ---------------------------------------------------------------------------------------------
// The main task.

ObjectHeader* currentMainTask() {
  MainTaskObject* t = task();
  if (t == nullptr || t->running == 0) return nullptr;
  return &t->header;
}

void requestShutdown() {
  setVmFinished();
  handBack();
}

void exitMainTask(int32_t code, bool) {
  g_exitCode = code;
  if (MainTaskObject* t = task()) t->state = kTaskExiting;
  requestShutdown();
}

bool stopMainTask(ObjectHeader* taskObject, bool force) {
  // The Java side stops: the task's threads never run again, and the Java code that stopping runs
  // (the class library's bookkeeping) runs on the VM thread alone.
  retireJavaThreads();
  NativeRootScope roots;
  roots.push(&taskObject);
  auto task = [&] { return reinterpret_cast<MainTaskObject*>(taskObject); };
  // The termination object: the registrations the class library made for the task. A stop that
  // is not forced keeps them for the forced stop of VM stop, which gives them back.
  if (task()->termination == nullptr) {
    ObjectHeader* termination = callTaskStatic("termination", nullptr, 0);
    task()->termination = termination;
  }
  cancelAllNativeWaits();
  task()->state = kTaskStopped;
  const bool recorded = task()->termination != nullptr;
  if (force && recorded) {
    callTaskStatic("releaseRegistrations", task()->termination, 1);
    task()->termination = nullptr;
  }
  removeTaskListeners(taskObject);
  return !force && recorded;
}

void cancelAllNativeWaits() {
  forEachRegisteredThread([](VmThread* t) {
    NativeEvent* e = t->nativeEvent;
    if (e == nullptr) return;
    e->waiting = 0;
    std::atomic_ref<uint8_t>(e->signalled).store(0);
    e->record.state = kWaitIdle;
    e->record.releaseCallback = 0;
    e->record.timeout = 0;
    Vorn_cancelWait(&e->header);
  });
}

bool mainTaskStopped() { return task() != nullptr && task()->state >= kTaskStopped; }

int32_t exitCodeIfStopped() { return mainTaskStopped() ? g_exitCode : 0; }

void setMainEntryClass(const char* slashName) { g_mainEntryClass = slashName; }

// ---------------------------------------------------------------------------------------------
// The throw hook and stack traces.

namespace {

// Java code that prints a trace runs on a nested loop, and a stack overflow there takes the reserve
// stack with no handler of that code to give it back: the guard does when the printing ends.
class ReserveGuard {
 public:
  ReserveGuard() : count_(engine::state().reserveUseCount) {}
  ~ReserveGuard() {
    while (engine::state().reserveUseCount > count_) engine::releaseReservedStack();
  }
  ReserveGuard(const ReserveGuard&) = delete;
  ReserveGuard& operator=(const ReserveGuard&) = delete;

 private:
  const uint32_t count_;
};

}  // namespace

void printStackTraceOf(ObjectHeader* throwable) {
  if (throwable == nullptr || g_tracing) return;
  const MethodRecord* record = nullptr;
  if (methodInChain(throwable->descriptor->classObject, "printStackTrace", 1, &record) == nullptr) return;
  ReserveGuard reserve;
  g_tracing = true;
  try {
    const uint32_t args[1] = {wordFromPointer(throwable)};
    callVirtual(throwable, record, args);
  } catch (const JavaThrow&) {
  }
  g_tracing = false;
}

namespace {

// "\nThrowing " and the exception's stack trace on System.err: Java code on a nested loop, while
// the exception is a root. Its address afterwards.
ObjectHeader* traceThrow(ObjectHeader* exception) {
  NativeRootScope roots;
  roots.push(&exception);
  {
    ReserveGuard reserve;
    g_tracing = true;
    try {
      printThrowingLine();
    } catch (const JavaThrow&) {
    }
    g_tracing = false;
  }
  printStackTraceOf(exception);
  return exception;
}

}  // namespace

ObjectHeader* throwHookOfScheduler(ObjectHeader* exception) {
  SchedulerState& s = scheduler();
  if (s.traceExceptions != 0 && exception != heap::state().outOfMemoryError && !g_tracing) {
    if (engine::state().reserveUseCount == 0) {
      exception = traceThrow(exception);
    } else if (exception == engine::state().stackOverflowError) {
      g_overflowTracePending = true;
    }
  }
  // A blocking native that the exception abandons is cancelled.
  if (s.running != nullptr) {
    if (NativeEvent* e = s.running->nativeEvent) {
      e->record.state = kWaitIdle;
      e->record.releaseCallback = 0;
      clearWaitOverride();
      Vorn_cancelWait(&e->header);
    }
  }
  return exception;
}

bool overflowTracePending() { return g_overflowTracePending; }

void traceStackOverflow() {
  g_overflowTracePending = false;
  if (scheduler().traceExceptions != 0 && !g_tracing) traceThrow(engine::state().stackOverflowError);
}

}  // namespace vorn

using namespace vorn;

// ---------------------------------------------------------------------------------------------
// Natives of com/vorn/kernel/MainTask.

extern "C" {

int32_t MainTask_requestedState(ObjectHeader*) { return runState().requestedState.load(); }

void MainTask_exitMainTask(ClassObject*, int32_t code, int32_t immediate) { exitMainTask(code, immediate != 0); }

void MainTask_requestShutdown(ClassObject*) { requestShutdown(); }

ObjectHeader* MainTask_current(ClassObject*) { return currentMainTask(); }

int32_t MainTask_bootInitialiserCount(ClassObject*) {
  int32_t n = 0;
  for (const CodeAddress* init = vorn_image_components.components[0].bootInitialisers; *init != nullptr; ++init) ++n;
  return n;
}

int32_t MainTask_bootInitialiser(ClassObject*, int32_t index) {
  return static_cast<int32_t>(vorn_image_components.components[0].bootInitialisers.get()[index].word());
}

int32_t MainTask_mainEntry(ClassObject*) {
  const ClassObject* cls = findClassBySlashName(g_mainEntryClass);
  if (cls == nullptr) return 0;
  const uint16_t name = imageNames().methods.lookupCString("main");
  for (uint32_t i = 0; i < cls->methodCount; ++i) {
    const MethodRecord& m = cls->methods()[i];
    if (m.nameId == name && m.code != nullptr && (m.code->flags & kCodeStatic) && m.code->argWords == 1) {
      return static_cast<int32_t>(m.code.word());
    }
  }
  return 0;
}

// "-Xexcept" among the arguments sets the exception trace flag.
void MainTask_scanArguments(ClassObject*, ArrayObject* arguments) {
  static constexpr char16_t kOption[] = u"-Xexcept";
  constexpr int32_t kLength = sizeof kOption / sizeof kOption[0] - 1;
  if (arguments == nullptr) return;
  for (int32_t i = 0; i < arguments->length; ++i) {
    const auto* s = reinterpret_cast<const StringObject*>(arguments->elements<ObjectRef>()[i].get());
    if (s != nullptr && s->count == kLength && std::memcmp(s->chars(), kOption, sizeof kOption - 2) == 0) {
      scheduler().traceExceptions = 1;
    }
  }
}

// The engine turns calls of this intrinsic into Java calls; called from native code, it calls on a
// nested loop.
void MainTask_invoke(ClassObject*, int32_t code, ObjectHeader* argument) {
  const auto* method = pointerFromWord<const MethodCode>(static_cast<uint32_t>(code));
  const uint32_t args[1] = {wordFromPointer(argument)};
  engine::callJava(method, args);
}

void MainTask_printStackTrace(ClassObject*, ObjectHeader* throwable) { printStackTraceOf(throwable); }

}  // extern "C"
