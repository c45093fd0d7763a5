// The engine loop: decodes each pre-linked instruction once per execution and runs it on the
// current Java thread's stack. Calls between Java methods stay in one loop; natives are called as
// plain C++ functions, and Java entered from native code runs on a nested loop (callJava).
//
// Exceptions: every throw leaves C++ as JavaThrow. The loop catches it, searches the handler tables
// of its own frames from the faulting frame outward (releasing the monitors of synchronized frames
// it leaves), resumes at the handler, or, when its frames have none, lets the exception go on to
// the native code that entered it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "kernel/code_map.h"
#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/java_arith.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/monitors.h"
#include "kernel/native_call_state.h"
#include "kernel/native_caller.h"
#include "kernel/run_glue.h"
#include "kernel/threads.h"
#include "kernel/vorn_assert.h"

const uint32_t* Vorn_stubArgumentArea = nullptr;

namespace vorn::engine {

namespace {

EngineState g;

// ---------------------------------------------------------------------------------------------
// Natives: the image's caller of the native's shape passes the argument words as the C++
// parameters of its descriptor and gives the result back as operand-stack words
// (kernel/native_caller.h).

NativeCaller callerOf(const MethodCode* code) {
  const uint16_t shape = code->nativeCallerShape();
  VORN_ASSERT(shape < vorn_image_native_caller_count);
  return vorn_image_native_callers[shape];
}

uint64_t callNative(const MethodCode* code, const uint32_t* args) {
  // A static native gets its class where an instance native gets its receiver.
  if (code->flags & kCodeStatic) return callerOf(code)(code->nativeFunction(), &code->owner->header, args);
  return callerOf(code)(code->nativeFunction(), pointerFromWord<ObjectHeader>(args[0]), args + 1);
}

// Argument words never exceed 255, and a static native's class takes one more.
constexpr uint32_t kMaxStubWords = 256;

// Stub natives: the argument words stay in an argument area that the native reads through
// Vorn_stubArgumentArea (word 0 the receiver or class, then the arguments); a failure is recorded
// as the pending exception (VornKNI_SetPendingException), which is thrown at the call site when
// the native returns, its result then being ignored. Nested stub natives keep their own area and
// pending word.
uint64_t callStubNative(const MethodCode* code, const uint32_t* args, uint32_t argWords) {
  uint32_t area[kMaxStubWords];
  uint32_t n = 0;
  if (code->flags & kCodeStatic) area[n++] = code->owner.word();
  VORN_ASSERT(n + argWords <= kMaxStubWords);
  if (argWords != 0) std::memcpy(area + n, args, argWords * 4);
  ObjectHeader* pending = nullptr;
  NativeRootScope roots;
  roots.push(&pending);
  // Stub natives run on the VM thread's own native stack: here every native does, so only the
  // nesting of stub natives is kept (the native-stub stack position of a thread is swapped at
  // every switch).
  struct Restore {
    ObjectHeader** slot;
    const uint32_t* area;
    ~Restore() {
      Vorn_pendingExceptionSlot = slot;
      Vorn_stubArgumentArea = area;
      --g.stubNesting;
    }
  } restore{Vorn_pendingExceptionSlot, Vorn_stubArgumentArea};
  ++g.stubNesting;
  Vorn_pendingExceptionSlot = &pending;
  Vorn_stubArgumentArea = area;
  const uint64_t result = callerOf(code)(code->nativeFunction(), nullptr, nullptr);
  if (pending != nullptr) VornRT_throw(pending);
  return result;
}

uint64_t callAnyNative(const MethodCode* code, const uint32_t* args, uint32_t argWords) {
  return code->kind == kCodeStubNative ? callStubNative(code, args, argWords) : callNative(code, args);
}

// ---------------------------------------------------------------------------------------------
// Operand helpers.

inline int64_t readLong(const uint32_t* p) {
  int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void writeLong(uint32_t* p, int64_t v) { std::memcpy(p, &v, 8); }
inline float asFloat(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t fromFloat(float f) { return std::bit_cast<uint32_t>(f); }
inline double asDouble(int64_t v) { return std::bit_cast<double>(v); }
inline int64_t fromDouble(double d) { return std::bit_cast<int64_t>(d); }

template <typename T>
inline T* fieldAt(ObjectHeader* object, uint32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

// The argument words of a method that hold references (bit i for word i), from its signature:
// needed only when a stack overflow trap or a yield lets the collector run while the arguments
// wait in the caller's operand stack, where no code map covers them.
uint32_t referenceArguments(const MethodCode* code) {
  uint32_t mask = 0;
  uint32_t word = 0;
  if (!(code->flags & kCodeStatic)) mask |= 1u << word++;
  SignatureWalker walker(imageDictionary(), imageNames().signatures, code->signatureId);
  for (;;) {
    const SignatureWalker::Step step = walker.next();
    if (step.kind != SignatureWalker::kParameter) break;
    if (step.type >= kFirstClassTypeId) {
      if (word < 32) mask |= 1u << word;
      ++word;
    } else {
      word += (step.type == kTypeLong || step.type == kTypeDouble) ? 2 : 1;
    }
  }
  return mask;
}

// The reference arguments of a call while they wait on the caller's operand stack, where no code
// map covers them: held in root variables meanwhile and written back afterwards (objects may have
// moved, and the words may have moved with a grown stack).
class ArgumentRoots {
 public:
  ArgumentRoots(const MethodCode* callee, const uint32_t* args, uint32_t n) {
    const uint32_t refs = referenceArguments(callee);
    for (uint32_t i = 0; i < n && i < 32; ++i) {
      if ((refs & (1u << i)) == 0) continue;
      index_[count_] = i;
      values_[count_] = pointerFromWord<ObjectHeader>(args[i]);
      roots_.push(&values_[count_]);
      ++count_;
    }
  }
  void writeBack(uint32_t* args) const {
    for (uint32_t k = 0; k < count_; ++k) args[index_[k]] = wordFromPointer(values_[k]);
  }

 private:
  NativeRootScope roots_;
  ObjectHeader* values_[32];
  uint32_t index_[32];
  uint32_t count_ = 0;
};

// Multi-dimensional arrays: every count is checked before anything is allocated.
ArrayObject* newMultiArray(ClassObject* cls, const int32_t* counts, uint32_t dims) {
  ArrayObject* array = heap::VornRT_newArray(counts[0], cls);
  if (dims > 1) {
    NativeRootScope roots;
    roots.push(&array);
    for (int32_t i = 0; i < counts[0]; ++i) {
      ArrayObject* sub = newMultiArray(cls->superclass, counts + 1, dims - 1);
      array->elements<Ref<ArrayObject>>()[i] = sub;
    }
  }
  return array;
}

// The loop's registers, saved into the current native frame record before anything that may
// collect, throw, switch threads or run native code: the collector, the backtrace and the unwinder
// read the frames from there.
inline void saveContext(const MethodCode* method, uint32_t* fp, uint32_t* sp, uint32_t* tos,
                        const uint32_t* next) {
  NativeCallWord* record = Vorn_nativeFrameRecord;
  record[kRecordTop] = reinterpret_cast<NativeCallWord>(tos);
  record[kRecordMethod] = reinterpret_cast<NativeCallWord>(method);
  record[kRecordFp] = reinterpret_cast<NativeCallWord>(fp);
  record[kRecordSp] = reinterpret_cast<NativeCallWord>(sp);
  record[kRecordReturnAddress] = reinterpret_cast<NativeCallWord>(next);
  Vorn_nativeCallStateAdr = record + kNativeFrameRecordWords;
  g.innermostSp = sp;
}

// Moves every stack address that the frames from fp outward and the current frame record hold by
// delta after the stack was copied to a new array. Frame words move in 32-bit arithmetic, the
// record's pointer-width words as pointers.
void relocateFrames(uint32_t* fp, int32_t delta, const uint8_t* oldLow, const uint8_t* oldHigh) {
  auto inOld = [&](const void* address) {
    const auto* p = static_cast<const uint8_t*>(address);
    return p >= oldLow && p <= oldHigh;
  };
  const auto wordDelta = static_cast<uint32_t>(delta);
  for (uint32_t* f = fp; f != nullptr;) {
    uint32_t& caller = f[kFrameCallerFp];
    uint32_t& mark = f[kFrameMark];
    uint32_t& top = f[kFrameSavedTop];
    if ((mark & (kMarkHandlers | kMarkSynchronized)) == 0 && inOld(pointerFromWord<void>(mark))) mark += wordDelta;
    if (inOld(pointerFromWord<void>(top))) top += wordDelta;
    if (caller == 0) break;
    caller += wordDelta;
    f = pointerFromWord<uint32_t>(caller);
  }
  NativeCallWord* record = Vorn_nativeFrameRecord;
  for (int i : {kRecordTop, kRecordFp, kRecordSp}) {
    auto* p = reinterpret_cast<uint8_t*>(record[i]);
    if (inOld(p)) record[i] = reinterpret_cast<NativeCallWord>(p + delta);
  }
}


// Lays out a frame of callee at newFp: the frame words, the arguments as its first locals and the
// other locals as 0. Returns the frame's stack pointer.
uint32_t* buildFrame(const MethodCode* callee, uint32_t* newFp, const uint32_t* args, uint32_t argWords,
                     uint32_t* callerFp, const uint32_t* returnAddress, ObjectHeader* monitor) {
  uint32_t* newSp = newFp - frameWords(callee);
  newFp[kFrameReturnAddress] = wordFromPointer(returnAddress);
  newFp[kFrameCallerFp] = wordFromPointer(callerFp);
  newFp[kFrameMonitor] = wordFromPointer(monitor);
  newFp[kFrameMethod] = wordFromPointer(callee);
  newFp[kFrameSavedTop] = 0;
  uint32_t mark = callee->handlers != nullptr ? callee->handlers.word() | kMarkHandlers : wordFromPointer(newSp);
  if (callee->flags & kCodeSynchronized) mark = (mark & kMarkHandlers ? mark : 0) | kMarkSynchronized;
  newFp[kFrameMark] = mark;
  if (argWords != 0) std::memmove(newSp, args, argWords * 4u);
  std::memset(newSp + argWords, 0, (callee->maxLocals - argWords) * 4u);
  return newSp;
}

// ---------------------------------------------------------------------------------------------
// Thread switches.

struct Registers {
  const MethodCode* method;
  const uint32_t* pc;
  uint32_t* fp;
  uint32_t* sp;
  uint32_t* tos;
};

// The scheduler made another thread current than the one whose registers the loop holds.
inline bool switchPending() {
  const SchedulerState& s = scheduler();
  return s.current != s.running;
}

// Leaves the running thread's registers in ten words below its lowest frame word, and in its native
// frame record for the collector and the backtrace. A thread without frames in this loop (a home
// on its way out) leaves them below noFramesLow, where the loop's entry frame was.
void switchOut(const Registers& r, SwitchKind kind, const uint32_t* site, uint32_t level, uint32_t* noFramesLow) {
  VmThread* t = scheduler().running;
  uint32_t* low = noFramesLow != nullptr ? noFramesLow : reinterpret_cast<uint32_t*>(g.stack.top);
  if (r.fp != nullptr) {
    saveContext(r.method, r.fp, r.sp, r.tos, site);
    low = r.sp;
  } else {
    // No frames of this loop remain (a home on its way out): its frame record holds none either.
    Vorn_nativeCallStateAdr = Vorn_nativeFrameRecord;
  }
  auto* c = reinterpret_cast<SwitchContext*>(low) - 1;
  c->resumePc = wordFromPointer(r.pc);
  c->fp = wordFromPointer(r.fp);
  c->sp = wordFromPointer(r.sp);
  c->tos = wordFromPointer(r.tos);
  c->method = wordFromPointer(r.method);
  c->stackLimit = wordFromPointer(g.javaLimit);
  c->loopLevel = level;
  c->kind = kind;
  c->site = wordFromPointer(site);
  c->spare = 0;
  t->savedStackPointer = wordFromPointer(c);
  t->stack = g.stack.array;
  t->stackTop = wordFromPointer(g.stack.top);
  t->stackBase = wordFromPointer(g.stack.base);
  t->stubStackPosition = g.stubStackPosition;
}

// Makes the scheduler's current thread the running one and loads its registers; false when it is
// the loop's home leaving the loop.
bool switchIn(Registers& r, const VmThread* home) {
  SchedulerState& s = scheduler();
  VmThread* t = s.current;
  if (g.reserveUseCount != 0) VornRT_fatalError("RRSS in use at thread switch.");
  const VmThread* previous = s.running;
  Vorn_contextSwitch(contextOf(t));
  s.running = t;
  ++s.switchCount;
  if (s.zombieContext != nullptr && previous != t) releaseZombieContext();
  g.stack.array = t->stack;
  g.stack.top = pointerFromWord<uint8_t>(t->stackTop);
  g.stack.base = pointerFromWord<uint8_t>(t->stackBase);
  g.stubStackPosition = t == s.primordial ? 0 : t->stubStackPosition;
  installStackLimits();
  const auto* c = pointerFromWord<const SwitchContext>(t->savedStackPointer);
  switch (c->kind) {
    case kResumeNewThread: {
      const MethodCode* entry = s.threadEntry;
      auto* newFp = reinterpret_cast<uint32_t*>(g.stack.top);
      r.sp = buildFrame(entry, newFp, nullptr, 0, nullptr, nullptr, nullptr);
      r.fp = newFp;
      r.tos = r.sp + entry->maxLocals;
      r.method = entry;
      r.pc = entry->instructions();
      g.innermostSp = r.sp;
      return true;
    }
    case kResumeReturnToCaller:
      VORN_ASSERT(t == home);
      return false;
    default:
      r.pc = pointerFromWord<const uint32_t>(c->resumePc);
      r.fp = pointerFromWord<uint32_t>(c->fp);
      r.sp = pointerFromWord<uint32_t>(c->sp);
      r.tos = pointerFromWord<uint32_t>(c->tos);
      r.method = pointerFromWord<const MethodCode>(c->method);
      g.innermostSp = r.sp;
      if (c->kind == kResumePushPending) {
        *r.tos++ = t->pending.word();
        t->pending = nullptr;
      }
      return true;
  }
}

// Whether the collector can read the frames of method when its innermost site is site.
bool siteIsReadable(const MethodCode* method, const uint32_t* site) {
  SiteMask mask;
  return site != nullptr && codeContains(method, site - 1) && siteMaskAt(site, &mask);
}

// The yield of the time slice at a poll, unless Java frames of the thread lie below a native frame
// (the request then waits for a poll where they do not).
inline void servePoll() {
  if (javaFramesUnderNative()) return;
  VornRT_yieldRequested();
  if (g.pollHook != nullptr) g.pollHook();
}

}  // namespace

EngineState& state() { return g; }

// ---------------------------------------------------------------------------------------------
// Stack limits and growth.

void installStackLimits() {
  VORN_ASSERT(g.reserveUseCount == 0);
  g.stackBase = g.stack.base;
  g.javaLimit = g.stack.base + kNativeStackReserve;
  g.limitInEffect = g.javaLimit;
}

void useReservedStack() {
  if (g.reserveUseCount == 0) {
    if (g.limitInEffect == nullptr) VornRT_fatalError("useRuntimeReservedStackSpace when stackLimit is 0");
    g.stackBase -= kReservedStackBytes;
    g.javaLimit -= kReservedStackBytes;
    g.limitInEffect -= kReservedStackBytes;
  }
  ++g.reserveUseCount;
}

void releaseReservedStack() {
  VORN_ASSERT(g.reserveUseCount > 0);
  if (--g.reserveUseCount == 0) {
    g.stackBase += kReservedStackBytes;
    g.javaLimit += kReservedStackBytes;
    g.limitInEffect += kReservedStackBytes;
  }
}

int32_t growStack(uint8_t* wantedSp, bool* grew) {
  *grew = false;
  // Outer engine loops keep stack addresses in their registers while a native frame is open.
  if (javaFramesUnderNative() || g.stack.array == nullptr) return 0;
  const uint32_t oldLength = static_cast<uint32_t>(g.stack.array->length);
  if (oldLength >= kThreadStackMax) return 0;
  const uint64_t used = static_cast<uint64_t>(g.stack.top - wantedSp);
  const uint64_t needed = used + kReservedStackBytes + kNativeStackReserve;
  if (needed > kThreadStackMax) return 0;
  const uint32_t step = std::min<uint32_t>(oldLength / 2, 2048);
  uint32_t size = oldLength;
  while (size < needed) size += step;
  if (size > kThreadStackMax) size = kThreadStackMax;
  heap::lockNextAllocation();
  ArrayObject* array = heap::tryNewArray(static_cast<int32_t>(size), kernelClasses().byteArray);
  if (array == nullptr) return 0;
  uint8_t* newTop = array->elements<uint8_t>() + size;
  const int32_t delta = static_cast<int32_t>(newTop - g.stack.top);
  const auto* low = reinterpret_cast<uint8_t*>(g.innermostSp);
  const uint8_t* oldTop = g.stack.top;
  std::memcpy(const_cast<uint8_t*>(low) + delta, low, static_cast<size_t>(oldTop - low));
  const NativeCallWord* record = Vorn_nativeFrameRecord;
  auto* fp = reinterpret_cast<uint32_t*>(record[kRecordFp]);
  relocateFrames(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(fp) + delta), delta,
                 g.stack.array->elements<uint8_t>(), oldTop);
  g.innermostSp = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(g.innermostSp) + delta);
  g.stack.array = array;
  g.stack.top = newTop;
  g.stack.base = array->elements<uint8_t>() + kReservedStackBytes;
  ++g.stackGrowths;
  releaseReservedStack();
  installStackLimits();
  *grew = true;
  return delta;
}

bool javaFramesUnderNative() {
  // The record before the current one's entry link holds the frames of the Java code that called
  // the native (a Java thread's own frames live in its base record; the primordial thread's base
  // record holds none).
  const NativeCallWord* const baseRecord = Vorn_nativeCallStateBase + 1;
  const NativeCallWord* record = Vorn_nativeFrameRecord;
  if (record == nullptr || record <= baseRecord) return false;
  const auto* previous = reinterpret_cast<const NativeCallWord*>(record[-static_cast<int>(kEntryLinkWords)]);
  return previous[kRecordFp] != 0;
}

bool canResume(const VmThread* thread) {
  const SchedulerState& s = scheduler();
  if (thread == s.running) return true;
  const auto* c = pointerFromWord<const SwitchContext>(thread->savedStackPointer);
  return c->loopLevel == 0 || c->loopLevel == g.nesting;
}

void prepareFirstContext(VmThread* thread) {
  auto* c = pointerFromWord<SwitchContext>(thread->stackTop) - 1;
  *c = SwitchContext{};
  c->kind = kResumeNewThread;
  c->stackLimit = thread->stackBase + kNativeStackReserve;
  thread->savedStackPointer = wordFromPointer(c);
}

// ---------------------------------------------------------------------------------------------
// The loop.

namespace {

// Dispatch: one switch over the opcode byte; the macros keep the loop's shape independent of it.
#define vmdispatch(op) switch (op)
#define vmcase(op) case op:
#define vmbreak break

#define PUSH(v) (*tos++ = static_cast<uint32_t>(v))
#define POPW() (*--tos)
#define POPI() static_cast<int32_t>(*--tos)
#define POPF() asFloat(*--tos)
#define POPL() (tos -= 2, readLong(tos))
#define POPD() asDouble(POPL())
#define PUSHL(v) (writeLong(tos, (v)), tos += 2)
#define PUSHD(v) PUSHL(fromDouble(v))
#define PUSHF(v) PUSH(fromFloat(v))
#define POPREF() pointerFromWord<ObjectHeader>(*--tos)
#define SAVE(next) saveContext(method, fp, sp, tos, (next))
#define BRANCH_BY(disp) (pc = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pc) + (disp)))

// Switches to the scheduler's current thread: the running one leaves its registers (resuming at
// resumeAt, its innermost frame at the code-map site siteAt); a home leaving the loop goes to
// `leave` when it runs again.
#define SWITCH_THREADS(resumeAt, siteAt, kindOf)                                                   \
  {                                                                                                \
    Registers regs{method, (resumeAt), fp, sp, tos};                                               \
    switchOut(regs, (kindOf), (siteAt), scheduler().running == home ? level : 0, entryFp);         \
    if (!switchIn(regs, home)) goto leave;                                                         \
    method = regs.method;                                                                          \
    pc = regs.pc;                                                                                  \
    fp = regs.fp;                                                                                  \
    sp = regs.sp;                                                                                  \
    tos = regs.tos;                                                                                \
  }

// Intrinsics, recognised by their functions (see MainTask.invoke and Class.runStaticInitialiser).
extern "C" void MainTask_invoke(ClassObject*, int32_t, ObjectHeader*);
extern "C" void Class_runStaticInitialiser(ClassObject*, ClassObject*);

// The loop of one engine level. entry null: the scheduler's loop of a slice, which runs other
// threads until its home (the thread that entered it) is current again.
uint64_t run(const MethodCode* entry, const uint32_t* args, uint32_t* entryFp) {
  // Registers.
  const MethodCode* method = nullptr;
  const uint32_t* pc = nullptr;
  uint32_t* fp = nullptr;
  uint32_t* sp = nullptr;
  uint32_t* tos = nullptr;
  uint64_t result = 0;

  // The thread that entered this loop, and how it leaves when it runs again after a switch.
  VmThread* const home = scheduler().running;
  const uint32_t level = g.nesting;
  enum class Exit { Return, ReturnReference, Throw } exit = Exit::Return;

  // Operands of a call in progress.
  const MethodCode* callee = entry;
  uint32_t* calleeArgs = const_cast<uint32_t*>(args);
  const uint32_t* next = nullptr;
  bool entering = true;

  if (entry == nullptr) {
    entering = false;
    SWITCH_THREADS(nullptr, nullptr, kResumeReturnToCaller);
  }

  for (;;) {
    try {
      if (entering) {
        entering = false;
        // The entry frame: built like any call, with no caller.
        uint32_t* newFp = entryFp;
        uint32_t* newSp = newFp - frameWords(callee);
        if (reinterpret_cast<uint8_t*>(newSp) < g.limitInEffect) {
          if (g.reserveUseCount != 0) {
            VornRT_fatalError("throwStack while already using runtime reserved stack space (RRSS)");
          }
          useReservedStack();
          raiseJava(g.stackOverflowError);
        }
        ObjectHeader* monitor = nullptr;
        if (callee->flags & kCodeSynchronized) {
          monitor = (callee->flags & kCodeStatic) ? &callee->owner->header : pointerFromWord<ObjectHeader>(calleeArgs[0]);
        }
        sp = buildFrame(callee, newFp, calleeArgs, callee->argWords, nullptr, nullptr, monitor);
        fp = newFp;
        tos = sp + callee->maxLocals;
        method = callee;
        pc = callee->instructions();
        g.innermostSp = sp;
        if (monitor != nullptr) {
          // Entered with the frame in place, so that a wait for the monitor leaves a walkable
          // frame; a failed entry is the caller's (no frame of this loop remains).
          SAVE(pc);
          try {
            VornRT_monitorEnter(monitor);
          } catch (const JavaThrow&) {
            fp = nullptr;
            throw;
          }
          if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
        }
      }

      for (;;) {
        const uint32_t word = *pc;
        vmdispatch(opcodeOf(word)) {
          vmcase(kOpNop) { ++pc; vmbreak; }
          vmcase(kOpAconstNull) { PUSH(0); ++pc; vmbreak; }
          vmcase(kOpPushImm) { PUSH(signedOperand(word)); ++pc; vmbreak; }
          vmcase(kOpPush32) { PUSH(pc[1]); pc += 2; vmbreak; }
          vmcase(kOpPush64) { PUSH(pc[1]); PUSH(pc[2]); pc += 3; vmbreak; }
          vmcase(kOpIload) vmcase(kOpFload) vmcase(kOpAload) { PUSH(sp[operand(word)]); ++pc; vmbreak; }
          vmcase(kOpLload) vmcase(kOpDload) {
            const uint32_t* s = sp + operand(word);
            PUSH(s[0]);
            PUSH(s[1]);
            ++pc;
            vmbreak;
          }
          vmcase(kOpIstore) vmcase(kOpFstore) vmcase(kOpAstore) { sp[operand(word)] = POPW(); ++pc; vmbreak; }
          vmcase(kOpLstore) vmcase(kOpDstore) {
            uint32_t* s = sp + operand(word);
            s[1] = POPW();
            s[0] = POPW();
            ++pc;
            vmbreak;
          }

          // Array loads and stores: null and bound tests, then the element.
#define ARRAY_OPERANDS(popArray)                                                   \
  const int32_t index = POPI();                                                    \
  ArrayObject* array = pointerFromWord<ArrayObject>(popArray);                     \
  if (array == nullptr) { SAVE(pc + 1); VornRT_throwNullPointer(); }               \
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(array->length)) {      \
    SAVE(pc + 1);                                                                  \
    VornRT_throwIndexOutOfBounds();                                                \
  }
          vmcase(0x2e) vmcase(0x30) vmcase(0x32) {  // iaload faload aaload
            ARRAY_OPERANDS(POPW());
            PUSH(array->elements<uint32_t>()[index]);
            ++pc;
            vmbreak;
          }
          vmcase(0x2f) vmcase(0x31) {  // laload daload
            ARRAY_OPERANDS(POPW());
            PUSHL(readLong(reinterpret_cast<uint32_t*>(array->elements<int64_t>() + index)));
            ++pc;
            vmbreak;
          }
          vmcase(0x33) { ARRAY_OPERANDS(POPW()); PUSH(static_cast<int32_t>(array->elements<int8_t>()[index])); ++pc; vmbreak; }
          vmcase(0x34) { ARRAY_OPERANDS(POPW()); PUSH(array->elements<uint16_t>()[index]); ++pc; vmbreak; }
          vmcase(0x35) { ARRAY_OPERANDS(POPW()); PUSH(static_cast<int32_t>(array->elements<int16_t>()[index])); ++pc; vmbreak; }
          vmcase(0x4f) vmcase(0x51) {  // iastore fastore
            const uint32_t value = POPW();
            ARRAY_OPERANDS(POPW());
            array->elements<uint32_t>()[index] = value;
            ++pc;
            vmbreak;
          }
          vmcase(0x50) vmcase(0x52) {  // lastore dastore
            const int64_t value = POPL();
            ARRAY_OPERANDS(POPW());
            writeLong(reinterpret_cast<uint32_t*>(array->elements<int64_t>() + index), value);
            ++pc;
            vmbreak;
          }
          vmcase(0x53) {  // aastore: the store check adds the type test
            ObjectHeader* value = POPREF();
            ARRAY_OPERANDS(POPW());
            if (value != nullptr) {
              SAVE(pc + 1);
              VornRT_arrayStoreCheck(array, index, value);
            } else {
              array->elements<ObjectRef>()[index] = nullptr;
            }
            ++pc;
            vmbreak;
          }
          vmcase(0x54) { const uint32_t v = POPW(); ARRAY_OPERANDS(POPW()); array->elements<int8_t>()[index] = static_cast<int8_t>(v); ++pc; vmbreak; }
          vmcase(0x55) vmcase(0x56) { const uint32_t v = POPW(); ARRAY_OPERANDS(POPW()); array->elements<uint16_t>()[index] = static_cast<uint16_t>(v); ++pc; vmbreak; }
#undef ARRAY_OPERANDS

          // Stack shuffles.
          vmcase(0x57) { --tos; ++pc; vmbreak; }
          vmcase(0x58) { tos -= 2; ++pc; vmbreak; }
          vmcase(0x59) { tos[0] = tos[-1]; ++tos; ++pc; vmbreak; }
          vmcase(0x5a) {  // dup_x1: b a -> a b a
            const uint32_t a = tos[-1], b = tos[-2];
            tos[-2] = a; tos[-1] = b; tos[0] = a; ++tos; ++pc; vmbreak;
          }
          vmcase(0x5b) {  // dup_x2: c b a -> a c b a
            const uint32_t a = tos[-1], b = tos[-2], c = tos[-3];
            tos[-3] = a; tos[-2] = c; tos[-1] = b; tos[0] = a; ++tos; ++pc; vmbreak;
          }
          vmcase(0x5c) { tos[0] = tos[-2]; tos[1] = tos[-1]; tos += 2; ++pc; vmbreak; }
          vmcase(0x5d) {  // dup2_x1: c b a -> b a c b a
            const uint32_t a = tos[-1], b = tos[-2], c = tos[-3];
            tos[-3] = b; tos[-2] = a; tos[-1] = c; tos[0] = b; tos[1] = a; tos += 2; ++pc; vmbreak;
          }
          vmcase(0x5e) {  // dup2_x2: d c b a -> b a d c b a
            const uint32_t a = tos[-1], b = tos[-2], c = tos[-3], d = tos[-4];
            tos[-4] = b; tos[-3] = a; tos[-2] = d; tos[-1] = c; tos[0] = b; tos[1] = a; tos += 2; ++pc; vmbreak;
          }
          vmcase(0x5f) { std::swap(tos[-1], tos[-2]); ++pc; vmbreak; }

          // Arithmetic.
#define INT_OP(opc, expr) vmcase(opc) { const int32_t b = POPI(); const int32_t a = POPI(); PUSH(expr); ++pc; vmbreak; }
#define LONG_OP(opc, expr) vmcase(opc) { const int64_t b = POPL(); const int64_t a = POPL(); PUSHL(expr); ++pc; vmbreak; }
#define FLOAT_OP(opc, expr) vmcase(opc) { const float b = POPF(); const float a = POPF(); PUSHF(expr); ++pc; vmbreak; }
#define DOUBLE_OP(opc, expr) vmcase(opc) { const double b = POPD(); const double a = POPD(); PUSHD(expr); ++pc; vmbreak; }
          INT_OP(0x60, jarith::iadd(a, b))
          LONG_OP(0x61, jarith::ladd(a, b))
          FLOAT_OP(0x62, a + b)
          DOUBLE_OP(0x63, a + b)
          INT_OP(0x64, jarith::isub(a, b))
          LONG_OP(0x65, jarith::lsub(a, b))
          FLOAT_OP(0x66, a - b)
          DOUBLE_OP(0x67, a - b)
          INT_OP(0x68, jarith::imul(a, b))
          LONG_OP(0x69, jarith::lmul(a, b))
          FLOAT_OP(0x6a, a * b)
          DOUBLE_OP(0x6b, a * b)
          FLOAT_OP(0x6e, a / b)
          DOUBLE_OP(0x6f, a / b)
          FLOAT_OP(0x72, jarith::frem(a, b))
          DOUBLE_OP(0x73, jarith::drem(a, b))
          vmcase(0x6c) vmcase(0x70) {  // idiv irem
            const int32_t b = POPI();
            const int32_t a = POPI();
            if (b == 0) { SAVE(pc + 1); VornRT_throwDivideByZero(); }
            PUSH(opcodeOf(word) == 0x6c ? jarith::idiv(a, b) : jarith::irem(a, b));
            ++pc;
            vmbreak;
          }
          vmcase(0x6d) vmcase(0x71) {  // ldiv lrem
            const int64_t b = POPL();
            const int64_t a = POPL();
            if (b == 0) { SAVE(pc + 1); VornRT_throwDivideByZero(); }
            PUSHL(opcodeOf(word) == 0x6d ? jarith::ldiv(a, b) : jarith::lrem(a, b));
            ++pc;
            vmbreak;
          }
          vmcase(0x74) { const auto v = POPI(); PUSH(jarith::ineg(v)); ++pc; vmbreak; }
          vmcase(0x75) { const auto v = POPL(); PUSHL(jarith::lneg(v)); ++pc; vmbreak; }
          vmcase(0x76) { const auto v = POPF(); PUSHF(-v); ++pc; vmbreak; }
          vmcase(0x77) { const auto v = POPD(); PUSHD(-v); ++pc; vmbreak; }
          INT_OP(0x78, jarith::ishl(a, b))
          INT_OP(0x7a, jarith::ishr(a, b))
          INT_OP(0x7c, jarith::iushr(a, b))
          vmcase(0x79) { const int32_t n = POPI(); const int64_t v = POPL(); PUSHL(jarith::lshl(v, n)); ++pc; vmbreak; }
          vmcase(0x7b) { const int32_t n = POPI(); const int64_t v = POPL(); PUSHL(jarith::lshr(v, n)); ++pc; vmbreak; }
          vmcase(0x7d) { const int32_t n = POPI(); const int64_t v = POPL(); PUSHL(jarith::lushr(v, n)); ++pc; vmbreak; }
          INT_OP(0x7e, a & b)
          LONG_OP(0x7f, a & b)
          INT_OP(0x80, a | b)
          LONG_OP(0x81, a | b)
          INT_OP(0x82, a ^ b)
          LONG_OP(0x83, a ^ b)
#undef INT_OP
#undef LONG_OP
#undef FLOAT_OP
#undef DOUBLE_OP
          vmcase(kOpIinc) {
            int32_t& local = reinterpret_cast<int32_t&>(sp[operand(word)]);
            local = jarith::iadd(local, static_cast<int32_t>(pc[1]));
            pc += 2;
            vmbreak;
          }

          // Conversions and comparisons.
          vmcase(0x85) { const auto v = POPI(); PUSHL(static_cast<int64_t>(v)); ++pc; vmbreak; }
          vmcase(0x86) { const auto v = POPI(); PUSHF(static_cast<float>(v)); ++pc; vmbreak; }
          vmcase(0x87) { const auto v = POPI(); PUSHD(static_cast<double>(v)); ++pc; vmbreak; }
          vmcase(0x88) { const auto v = POPL(); PUSH(static_cast<int32_t>(v)); ++pc; vmbreak; }
          vmcase(0x89) { const auto v = POPL(); PUSHF(static_cast<float>(v)); ++pc; vmbreak; }
          vmcase(0x8a) { const auto v = POPL(); PUSHD(static_cast<double>(v)); ++pc; vmbreak; }
          vmcase(0x8b) { const auto v = POPF(); PUSH(jarith::f2i(v)); ++pc; vmbreak; }
          vmcase(0x8c) { const auto v = POPF(); PUSHL(jarith::f2l(v)); ++pc; vmbreak; }
          vmcase(0x8d) { const auto v = POPF(); PUSHD(static_cast<double>(v)); ++pc; vmbreak; }
          vmcase(0x8e) { const auto v = POPD(); PUSH(jarith::d2i(v)); ++pc; vmbreak; }
          vmcase(0x8f) { const auto v = POPD(); PUSHL(jarith::d2l(v)); ++pc; vmbreak; }
          vmcase(0x90) { const auto v = POPD(); PUSHF(static_cast<float>(v)); ++pc; vmbreak; }
          vmcase(0x91) { const auto v = POPI(); PUSH(static_cast<int32_t>(static_cast<int8_t>(v))); ++pc; vmbreak; }
          vmcase(0x92) { const auto v = POPI(); PUSH(static_cast<uint16_t>(v)); ++pc; vmbreak; }
          vmcase(0x93) { const auto v = POPI(); PUSH(static_cast<int32_t>(static_cast<int16_t>(v))); ++pc; vmbreak; }
          vmcase(0x94) { const int64_t b = POPL(); const int64_t a = POPL(); PUSH(jarith::lcmp(a, b)); ++pc; vmbreak; }
          vmcase(0x95) vmcase(0x96) {
            const float b = POPF();
            const float a = POPF();
            PUSH(jarith::fcmp(a, b, opcodeOf(word) == 0x95 ? -1 : 1));
            ++pc;
            vmbreak;
          }
          vmcase(0x97) vmcase(0x98) {
            const double b = POPD();
            const double a = POPD();
            PUSH(jarith::fcmp(a, b, opcodeOf(word) == 0x97 ? -1 : 1));
            ++pc;
            vmbreak;
          }

          // Branches: a backward branch polls the yield request after popping its operands.
// The poll after a backward branch: its site is the branch's next instruction (the operands are
// popped), and a thread that gives way goes on at the target.
#define POLL_AFTER_BRANCH(site)                                       \
  if (yieldRequest.load(std::memory_order_relaxed) != 0) {            \
    const uint32_t* const pollSite = (site);                          \
    SAVE(pollSite);                                                   \
    servePoll();                                                      \
    if (switchPending()) SWITCH_THREADS(pc, pollSite, kResumeContinue); \
  }
#define BRANCH_IF(cond)                            \
  {                                                \
    const int32_t disp = signedOperand(word);      \
    if (cond) {                                    \
      const uint32_t* const after = pc + 1;        \
      BRANCH_BY(disp);                             \
      if (disp <= 0) POLL_AFTER_BRANCH(after)      \
    } else {                                       \
      ++pc;                                        \
    }                                              \
    vmbreak;                                       \
  }
          vmcase(0x99) { const int32_t v = POPI(); BRANCH_IF(v == 0) }
          vmcase(0x9a) { const int32_t v = POPI(); BRANCH_IF(v != 0) }
          vmcase(0x9b) { const int32_t v = POPI(); BRANCH_IF(v < 0) }
          vmcase(0x9c) { const int32_t v = POPI(); BRANCH_IF(v >= 0) }
          vmcase(0x9d) { const int32_t v = POPI(); BRANCH_IF(v > 0) }
          vmcase(0x9e) { const int32_t v = POPI(); BRANCH_IF(v <= 0) }
          vmcase(0x9f) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a == b) }
          vmcase(0xa0) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a != b) }
          vmcase(0xa1) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a < b) }
          vmcase(0xa2) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a >= b) }
          vmcase(0xa3) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a > b) }
          vmcase(0xa4) { const int32_t b = POPI(); const int32_t a = POPI(); BRANCH_IF(a <= b) }
          vmcase(0xa5) { const uint32_t b = POPW(); const uint32_t a = POPW(); BRANCH_IF(a == b) }
          vmcase(0xa6) { const uint32_t b = POPW(); const uint32_t a = POPW(); BRANCH_IF(a != b) }
          vmcase(kOpGoto) BRANCH_IF(true)
          vmcase(kOpIfNull) { const uint32_t v = POPW(); BRANCH_IF(v == 0) }
          vmcase(kOpIfNonNull) { const uint32_t v = POPW(); BRANCH_IF(v != 0) }
#undef BRANCH_IF
          vmcase(kOpTableSwitch) {
            const int32_t key = POPI();
            const int32_t low = static_cast<int32_t>(pc[2]);
            const int32_t high = static_cast<int32_t>(pc[3]);
            const uint32_t count = static_cast<uint32_t>(high - low) + 1;
            const uint32_t slot = static_cast<uint32_t>(key) - static_cast<uint32_t>(low);
            const int32_t disp = static_cast<int32_t>(slot < count ? pc[4 + slot] : pc[1]);
            const uint32_t* const after = pc + 4 + count;
            BRANCH_BY(disp);
            if (disp <= 0) POLL_AFTER_BRANCH(after)
            vmbreak;
          }
          vmcase(kOpLookupSwitch) {
            const int32_t key = POPI();
            const uint32_t pairs = pc[2];
            const uint32_t* table = pc + 3;
            // Matches are sorted: bisection.
            uint32_t lo = 0, hi = pairs;
            int32_t disp = static_cast<int32_t>(pc[1]);
            while (lo < hi) {
              const uint32_t mid = (lo + hi) / 2;
              const int32_t m = static_cast<int32_t>(table[2 * mid]);
              if (m == key) {
                disp = static_cast<int32_t>(table[2 * mid + 1]);
                break;
              }
              if (m < key) lo = mid + 1; else hi = mid;
            }
            const uint32_t* const after = pc + 3 + 2 * pairs;
            BRANCH_BY(disp);
            if (disp <= 0) POLL_AFTER_BRANCH(after)
            vmbreak;
          }

          // Returns.
          vmcase(0xac) vmcase(0xad) vmcase(0xae) vmcase(0xaf) vmcase(0xb0) vmcase(0xb1) {
            const uint32_t op = opcodeOf(word);
            const uint32_t n = (op == 0xb1) ? 0 : (op == 0xad || op == 0xaf) ? 2 : 1;
            const uint32_t lo = n > 0 ? tos[-static_cast<int32_t>(n)] : 0;
            const uint32_t hi = n > 1 ? tos[-1] : 0;
            if (fp[kFrameMark] & kMarkSynchronized) {
              VornRT_monitorExit(pointerFromWord<ObjectHeader>(fp[kFrameMonitor]));
            }
            const bool reference = method->returnKind == kReturnReference;
            if (fp == entryFp) {
              result = static_cast<uint64_t>(hi) << 32 | lo;
              if (switchPending()) {
                // The monitor went to another thread, which runs first; this loop's home leaves
                // with its result when it runs again.
                if (reference) {
                  home->pending = ObjectRef::fromWord(lo);
                  exit = Exit::ReturnReference;
                }
                fp = nullptr;
                SWITCH_THREADS(nullptr, nullptr, kResumeReturnToCaller);
                vmbreak;
              }
              return result;
            }
            uint32_t* callerFp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);
            pc = pointerFromWord<const uint32_t>(fp[kFrameReturnAddress]);
            sp = fp;
            fp = callerFp;
            method = pointerFromWord<const MethodCode>(fp[kFrameMethod]);
            tos = pointerFromWord<uint32_t>(fp[kFrameSavedTop]);
            if (switchPending()) {
              // The result waits with the thread: a reference in its pending word, where the
              // collector sees it.
              if (reference) {
                scheduler().running->pending = ObjectRef::fromWord(lo);
                SWITCH_THREADS(pc, pc, kResumePushPending);
                vmbreak;
              }
              if (n > 0) PUSH(lo);
              if (n > 1) PUSH(hi);
              SWITCH_THREADS(pc, pc, kResumeContinue);
              vmbreak;
            }
            if (n > 0) PUSH(lo);
            if (n > 1) PUSH(hi);
            vmbreak;
          }

          // Field access.
#define NULL_CHECK_AT(object, nextPc) if ((object) == nullptr) { SAVE(nextPc); VornRT_throwNullPointer(); }
#define NULL_CHECK(object) NULL_CHECK_AT(object, pc + 1)
          vmcase(kOpGetStatic + kFieldI8) { PUSH(static_cast<int32_t>(*pointerFromWord<const int8_t>(pc[1]))); pc += 2; vmbreak; }
          vmcase(kOpGetStatic + kFieldU16) { PUSH(*pointerFromWord<const uint16_t>(pc[1])); pc += 2; vmbreak; }
          vmcase(kOpGetStatic + kFieldI16) { PUSH(static_cast<int32_t>(*pointerFromWord<const int16_t>(pc[1]))); pc += 2; vmbreak; }
          vmcase(kOpGetStatic + kFieldW32) vmcase(kOpGetStatic + kFieldRef) { PUSH(*pointerFromWord<const uint32_t>(pc[1])); pc += 2; vmbreak; }
          vmcase(kOpGetStatic + kFieldW64) { PUSHL(readLong(pointerFromWord<const uint32_t>(pc[1]))); pc += 2; vmbreak; }
          vmcase(kOpPutStatic + kFieldI8) { *pointerFromWord<int8_t>(pc[1]) = static_cast<int8_t>(POPW()); pc += 2; vmbreak; }
          vmcase(kOpPutStatic + kFieldU16) vmcase(kOpPutStatic + kFieldI16) { *pointerFromWord<uint16_t>(pc[1]) = static_cast<uint16_t>(POPW()); pc += 2; vmbreak; }
          vmcase(kOpPutStatic + kFieldW32) vmcase(kOpPutStatic + kFieldRef) { *pointerFromWord<uint32_t>(pc[1]) = POPW(); pc += 2; vmbreak; }
          vmcase(kOpPutStatic + kFieldW64) { writeLong(pointerFromWord<uint32_t>(pc[1]), POPL()); pc += 2; vmbreak; }
          vmcase(kOpGetField + kFieldI8) { ObjectHeader* o = POPREF(); NULL_CHECK(o); PUSH(static_cast<int32_t>(*fieldAt<int8_t>(o, operand(word)))); ++pc; vmbreak; }
          vmcase(kOpGetField + kFieldU16) { ObjectHeader* o = POPREF(); NULL_CHECK(o); PUSH(*fieldAt<uint16_t>(o, operand(word))); ++pc; vmbreak; }
          vmcase(kOpGetField + kFieldI16) { ObjectHeader* o = POPREF(); NULL_CHECK(o); PUSH(static_cast<int32_t>(*fieldAt<int16_t>(o, operand(word)))); ++pc; vmbreak; }
          vmcase(kOpGetField + kFieldW32) vmcase(kOpGetField + kFieldRef) { ObjectHeader* o = POPREF(); NULL_CHECK(o); PUSH(*fieldAt<uint32_t>(o, operand(word))); ++pc; vmbreak; }
          vmcase(kOpGetField + kFieldW64) { ObjectHeader* o = POPREF(); NULL_CHECK(o); PUSHL(readLong(fieldAt<uint32_t>(o, operand(word)))); ++pc; vmbreak; }
          vmcase(kOpPutField + kFieldI8) { const uint32_t v = POPW(); ObjectHeader* o = POPREF(); NULL_CHECK(o); *fieldAt<int8_t>(o, operand(word)) = static_cast<int8_t>(v); ++pc; vmbreak; }
          vmcase(kOpPutField + kFieldU16) vmcase(kOpPutField + kFieldI16) { const uint32_t v = POPW(); ObjectHeader* o = POPREF(); NULL_CHECK(o); *fieldAt<uint16_t>(o, operand(word)) = static_cast<uint16_t>(v); ++pc; vmbreak; }
          vmcase(kOpPutField + kFieldW32) vmcase(kOpPutField + kFieldRef) { const uint32_t v = POPW(); ObjectHeader* o = POPREF(); NULL_CHECK(o); *fieldAt<uint32_t>(o, operand(word)) = v; ++pc; vmbreak; }
          vmcase(kOpPutField + kFieldW64) { const int64_t v = POPL(); ObjectHeader* o = POPREF(); NULL_CHECK(o); writeLong(fieldAt<uint32_t>(o, operand(word)), v); ++pc; vmbreak; }

          // Calls.
          vmcase(kOpInvokeVirtual) {
            const uint32_t a = operand(word);
            const uint32_t n = a >> 16;
            ObjectHeader* receiver = pointerFromWord<ObjectHeader>(tos[-static_cast<int32_t>(n)]);
            NULL_CHECK(receiver);
            callee = receiver->descriptor->vtable()[a & 0xffff];
            calleeArgs = tos - n;
            next = pc + 1;
            goto invoke;
          }
          vmcase(kOpInvokeSpecial) {
            const uint32_t n = operand(word);
            NULL_CHECK_AT(pointerFromWord<ObjectHeader>(tos[-static_cast<int32_t>(n)]), pc + 2);
            callee = pointerFromWord<const MethodCode>(pc[1]);
            calleeArgs = tos - n;
            next = pc + 2;
            goto invoke;
          }
          vmcase(kOpInvokeStatic) {
            callee = pointerFromWord<const MethodCode>(pc[1]);
            calleeArgs = tos - operand(word);
            next = pc + 2;
            goto invoke;
          }
          vmcase(kOpInvokeInterface) {
            const uint32_t a = operand(word);
            const uint32_t n = a & 0xff;
            ObjectHeader* receiver = pointerFromWord<ObjectHeader>(tos[-static_cast<int32_t>(n)]);
            NULL_CHECK_AT(receiver, pc + 2);
            const InterfaceTableEntry* entry = nullptr;
            auto* interface = pointerFromWord<ClassObject>(pc[1]);
            for (const InterfaceTableEntry* e = receiver->descriptor->interfaces; e != nullptr; e = e->next) {
              if (e->interface == interface) {
                entry = e;
                break;
              }
            }
            if (entry == nullptr) {
              SAVE(pc + 2);
              entry = VornRT_interfaceDispatch(receiver, interface);
            }
            callee = entry->methods()[a >> 8];
            calleeArgs = tos - n;
            next = pc + 2;
            goto invoke;
          }

          // Objects and arrays.
          vmcase(kOpNew) {
            SAVE(pc + 2);
            ObjectHeader* object = heap::VornRT_newObject(pointerFromWord<ClassObject>(pc[1]));
            PUSH(wordFromPointer(object));
            pc += 2;
            vmbreak;
          }
          vmcase(kOpNewArray) {
            const int32_t length = POPI();
            SAVE(pc + 2);
            ArrayObject* array = heap::VornRT_newArray(length, pointerFromWord<ClassObject>(pc[1]));
            PUSH(wordFromPointer(array));
            pc += 2;
            vmbreak;
          }
          vmcase(kOpMultiNewArray) {
            const uint32_t dims = operand(word);
            int32_t counts[256];
            VORN_ASSERT(dims >= 1 && dims <= 255);
            tos -= dims;
            std::memcpy(counts, tos, dims * 4);
            SAVE(pc + 2);
            for (uint32_t i = 0; i < dims; ++i) {
              if (counts[i] < 0) throwNew(kernelClasses().negativeArraySizeException, nullptr);
            }
            ArrayObject* array = newMultiArray(pointerFromWord<ClassObject>(pc[1]), counts, dims);
            PUSH(wordFromPointer(array));
            pc += 2;
            vmbreak;
          }
          vmcase(kOpArrayLength) {
            ArrayObject* array = pointerFromWord<ArrayObject>(POPW());
            NULL_CHECK(array);
            PUSH(array->length);
            ++pc;
            vmbreak;
          }
          vmcase(kOpAthrow) {
            ObjectHeader* exception = POPREF();
            SAVE(pc + 1);
            VornRT_throw(exception);
          }
          vmcase(kOpCheckCast) {
            ObjectHeader* object = pointerFromWord<ObjectHeader>(tos[-1]);
            auto* cls = pointerFromWord<ClassObject>(pc[1]);
            if (object != nullptr && object->descriptor != cls->descriptor) {
              --tos;
              SAVE(pc + 2);
              VornRT_checkCast(object, cls);
              ++tos;
            }
            pc += 2;
            vmbreak;
          }
          vmcase(kOpInstanceOf) {
            ObjectHeader* object = pointerFromWord<ObjectHeader>(tos[-1]);
            tos[-1] = static_cast<uint32_t>(VornRT_instanceOf(object, pointerFromWord<ClassObject>(pc[1])));
            pc += 2;
            vmbreak;
          }
          vmcase(kOpInitClass) {
            // A class of a suite that is ready goes on at once; otherwise the kernel's class
            // initialiser is called with it, and returns once the class is ready or is being made
            // ready by this thread (or throws).
            const auto* cls = pointerFromWord<const ClassObject>(pc[1]);
            if (*cls->classStatic == kClassStateReady) {
              pc += 3;
              vmbreak;
            }
            PUSH(pc[1]);
            callee = pointerFromWord<const MethodCode>(pc[2]);
            calleeArgs = tos - 1;
            next = pc + 3;
            goto invoke;
          }
          vmcase(kOpMonitorEnter) vmcase(kOpMonitorExit) {
            ObjectHeader* object = POPREF();
            // The common case inline: a free object entered, or a thin lock of this thread left.
            if (object != nullptr) {
              const uint32_t self = wordFromPointer(scheduler().running);
              if (opcodeOf(word) == kOpMonitorEnter ? object->lockWord == 0 : object->lockWord == self) {
                object->lockWord = opcodeOf(word) == kOpMonitorEnter ? self : 0;
                ++pc;
                vmbreak;
              }
            }
            SAVE(pc + 1);
            if (opcodeOf(word) == kOpMonitorEnter) {
              VornRT_monitorEnter(object);
            } else {
              VornRT_monitorExit(object);
            }
            ++pc;
            // A thread that waits for the monitor goes on owning it; one that gave it to a thread
            // of higher priority goes on when it runs again.
            if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
            vmbreak;
          }
#undef NULL_CHECK
#undef NULL_CHECK_AT
          default:
            VORN_ASSERT_AT(false, __FILE__, __LINE__, "unknown opcode in pre-linked code");
        }
        continue;

      invoke: {
        // callee, calleeArgs (its argument words on the operand stack) and next are set.
        const uint32_t n = static_cast<uint32_t>(tos - calleeArgs);
        if (callee == nullptr) {
          // An abstract method reached through a vtable or an interface table: no code to run.
          SAVE(next);
          VornRT_throwByCode(kRuntimeError3);
        }
        tos = calleeArgs;
        if (callee->kind != kCodeBytecode) {
          if (callee->nativeFunction() == reinterpret_cast<const void*>(&Class_runStaticInitialiser)) {
            // A Java call of the class's static initialiser.
            const auto* cls = pointerFromWord<const ClassObject>(calleeArgs[0]);
            VORN_ASSERT(cls != nullptr && cls->staticInitialiser != nullptr);
            callee = cls->staticInitialiser;
            tos = calleeArgs;
            goto invoke;
          }
          if (callee->nativeFunction() == reinterpret_cast<const void*>(&MainTask_invoke)) {
            // A Java call of the method at the code address, with the argument when it takes one.
            callee = pointerFromWord<const MethodCode>(calleeArgs[0]);
            VORN_ASSERT(callee != nullptr && (callee->flags & kCodeStatic) && callee->argWords <= 1);
            if (callee->argWords == 1) calleeArgs[0] = calleeArgs[1];
            tos = calleeArgs + callee->argWords;
            goto invoke;
          }
          SAVE(next);
          const uint64_t r = callAnyNative(callee, calleeArgs, n);
          pc = next;
          if (switchPending()) {
            // The native blocked or gave way: the thread goes on after the call when it runs again.
            if (callee->returnKind == kReturnReference) {
              scheduler().running->pending = ObjectRef::fromWord(static_cast<uint32_t>(r));
              SWITCH_THREADS(pc, pc, kResumePushPending);
              continue;
            }
            if (callee->returnKind == kReturnWide) {
              PUSHL(static_cast<int64_t>(r));
            } else if (callee->returnKind != kReturnVoid) {
              PUSH(static_cast<uint32_t>(r));
            }
            SWITCH_THREADS(pc, pc, kResumeContinue);
            continue;
          }
          if (callee->returnKind == kReturnWide) {
            PUSHL(static_cast<int64_t>(r));
          } else if (callee->returnKind != kReturnVoid) {
            PUSH(static_cast<uint32_t>(r));
          }
          continue;
        }
        uint32_t* newFp = sp;
        uint32_t* newSp = newFp - frameWords(callee);
        if (reinterpret_cast<uint8_t*>(newSp) < g.limitInEffect) {
          // The method-entry check: grow the stack, or throw the stack-overflow error at the call.
          SAVE(next);
          if (g.reserveUseCount != 0) {
            VornRT_fatalError("throwStack while already using runtime reserved stack space (RRSS)");
          }
          useReservedStack();
          // The arguments wait above the caller's operand top, outside every code map: they stay
          // roots while the new stack is allocated.
          ArgumentRoots roots(callee, calleeArgs, n);
          bool grew = false;
          const int32_t delta = growStack(reinterpret_cast<uint8_t*>(newSp), &grew);
          if (!grew) raiseJava(g.stackOverflowError);
          auto move = [delta](uint32_t* p) {
            return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p) + delta);
          };
          fp = move(fp);
          sp = move(sp);
          tos = move(tos);
          calleeArgs = move(calleeArgs);
          // The loop's entry frame lies on its home's stack, which only moved if the home grew.
          if (scheduler().running == home) entryFp = move(entryFp);
          newFp = sp;
          roots.writeBack(calleeArgs);
        }
        ObjectHeader* monitor = nullptr;
        if (callee->flags & kCodeSynchronized) {
          monitor = (callee->flags & kCodeStatic) ? &callee->owner->header : pointerFromWord<ObjectHeader>(calleeArgs[0]);
        }
        const uint32_t* const callPc = pc;
        const MethodCode* const caller = method;
        uint32_t* const callerFp = fp;
        uint32_t* const callerSp = sp;
        fp[kFrameSavedTop] = wordFromPointer(calleeArgs);
        sp = buildFrame(callee, newFp, calleeArgs, n, fp, next, monitor);
        fp = newFp;
        tos = sp + callee->maxLocals;
        method = callee;
        pc = callee->instructions();
        if (monitor != nullptr) {
          // The frame is built first, so that a thread that waits for the monitor leaves a frame
          // the collector can walk (its arguments, and the monitor slot); a failed entry is
          // thrown at the call, as if the frame had never been made.
          SAVE(pc);
          try {
            VornRT_monitorEnter(monitor);
          } catch (const JavaThrow&) {
            method = caller;
            pc = callPc;
            fp = callerFp;
            sp = callerSp;
            tos = calleeArgs;
            SAVE(next);
            throw;
          }
        }
        if (yieldRequest.load(std::memory_order_relaxed) != 0) {
          // The call's poll, with the callee's frame in place: its arguments are its locals.
          SAVE(pc);
          servePoll();
        }
        if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
      }
      }
    } catch (const JavaThrow& thrown) {
      g.unwinding = thrown.exception;
    }

    // Unwinding: from the faulting instruction of the innermost frame outward. An exception
    // before the entry frame exists goes straight back to the native caller. site: the code-map
    // site of the frame being searched (the innermost frame's is in the frame record).
    const void* fault = pc;
    const uint32_t* site = fp != nullptr ? reinterpret_cast<const uint32_t*>(Vorn_nativeFrameRecord[kRecordReturnAddress])
                                         : nullptr;
    const HandlerEntry* handler = nullptr;
    while (fp != nullptr) {
      const uint32_t mark = fp[kFrameMark];
      method = pointerFromWord<const MethodCode>(fp[kFrameMethod]);
      if (mark & kMarkHandlers) {
        handler = findHandler(pointerFromWord<const HandlerEntry>(mark & ~3u), fault, g.unwinding);
        if (handler != nullptr) break;
      }
      if (mark & kMarkSynchronized) {
        // The frame is left: its monitor is released before any outer handler runs.
        fp[kFrameMark] = mark & ~kMarkSynchronized;
        g.unwinding = unlockOnUnwind(g.unwinding, pointerFromWord<ObjectHeader>(fp[kFrameMonitor]));
      }
      if (fp == entryFp) break;
      // A thread's first frame has no caller: its entry catches everything, so getting here is a
      // broken thread entry.
      if (fp[kFrameCallerFp] == 0) VornRT_fatalError("Uncaught exception", g.unwinding);
      site = pointerFromWord<const uint32_t>(fp[kFrameReturnAddress]);
      fault = site - 1;
      sp = fp;
      fp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);
    }
    ObjectHeader* exception = g.unwinding;
    g.unwinding = nullptr;
    if (handler == nullptr) {
      // On to the native code that entered the loop; first to a thread that a monitor released on
      // the way went to.
      if (switchPending()) {
        home->pending = exception;
        exit = Exit::Throw;
        fp = nullptr;
        SWITCH_THREADS(nullptr, nullptr, kResumeReturnToCaller);
        continue;
      }
      throwJava(exception);
    }
    if (exception == g.stackOverflowError && g.reserveUseCount > 0) releaseReservedStack();
    sp = fp - frameWords(method);
    tos = sp + method->maxLocals;
    pc = handler->handler;
    g.innermostSp = sp;
    if (exception == g.stackOverflowError && g.reserveUseCount == 0 && overflowTracePending() &&
        siteIsReadable(method, site)) {
      // The trace of "-Xexcept" waited for the reserve stack to be free; it prints before the
      // handler runs, the frame standing as at its faulting site (the error is a kernel root).
      SAVE(site);
      traceStackOverflow();
      exception = g.stackOverflowError;
    }
    if (switchPending() || yieldRequest.load(std::memory_order_relaxed) != 0) {
      // A pending yield is served before the handler runs (the frame stands as at its faulting
      // site, which the collector can read), and a thread that a released monitor went to runs
      // first. Without a readable site the switch waits for the next scheduling point.
      VmThread* running = scheduler().running;
      if (siteIsReadable(method, site)) {
        running->pending = exception;
        if (yieldRequest.load(std::memory_order_relaxed) != 0 && g.reserveUseCount == 0) {
          SAVE(site);
          servePoll();
        }
        if (switchPending()) {
          SWITCH_THREADS(pc, site, kResumePushPending);
          continue;
        }
        exception = running->pending;
        running->pending = nullptr;
      } else if (switchPending()) {
        cancelPendingSwitch();
      }
    }
    PUSH(wordFromPointer(exception));
  }

leave:
  // The home runs again on its way out of the loop.
  if (exit == Exit::Throw) {
    ObjectHeader* exception = home->pending;
    home->pending = nullptr;
    throwJava(exception);
  }
  if (exit == Exit::ReturnReference) {
    result = home->pending.word();
    home->pending = nullptr;
  }
  return result;
}

}  // namespace

namespace {

// Entering the engine from native code: an entry link on the root stack, one more loop level, and
// the new loop's frames start below the outer ones (at the stack top for the outermost loop).
class LoopEntry {
 public:
  LoopEntry() : outerSp_(g.innermostSp) {
    VornRT_enterJava();
    ++g.nesting;
  }
  ~LoopEntry() {
    --g.nesting;
    g.innermostSp = outerSp_;
    VornRT_leaveJava();
  }
  LoopEntry(const LoopEntry&) = delete;
  LoopEntry& operator=(const LoopEntry&) = delete;

  uint32_t* entryFp() const {
    return g.nesting == 1 || outerSp_ == nullptr ? reinterpret_cast<uint32_t*>(g.stack.top) : outerSp_;
  }

 private:
  uint32_t* const outerSp_;
};

}  // namespace

uint64_t callJava(const MethodCode* method, const uint32_t* args) {
  VORN_ASSERT(Vorn_nativeFrameRecord != nullptr);
  if (method->kind != kCodeBytecode) {
    // No loop applies a switch here: natives that block are called from Java only.
    const uint64_t r = callAnyNative(method, args, method->argWords);
    VORN_ASSERT(!switchPending());
    return r;
  }
  LoopEntry entry;
  return run(method, args, entry.entryFp());
}

void runScheduled() {
  if (!switchPending()) return;
  LoopEntry entry;
  run(nullptr, nullptr, entry.entryFp());
}

uint64_t callJavaOrHalt(const MethodCode* method, const uint32_t* args) {
  try {
    return callJava(method, args);
  } catch (const JavaThrow& thrown) {
    VornRT_fatalError("Uncaught exception", thrown.exception);
  }
}

bool codeContains(const MethodCode* method, const void* address) {
  const auto* p = static_cast<const uint8_t*>(address);
  const auto* first = reinterpret_cast<const uint8_t*>(method->instructions());
  return p >= first && p < first + method->codeLength;
}

}  // namespace vorn::engine
