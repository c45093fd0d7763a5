// The engine loop: runs the pre-linked instructions on the current Java thread's stack. Calls
// between Java methods stay in one loop; natives are called as plain C++ functions, and Java
// entered from native code runs on a nested loop (callJava).
//
// Exceptions: every throw leaves C++ as JavaThrow, after the loop saved its registers in the
// frame record. The loop catches it, searches the handler tables of its own frames from the
// faulting frame outward (releasing the monitors of synchronized frames it leaves), resumes at the
// handler, or, when its frames have none, lets the exception go on to the native code that
// entered it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <utility>

#include "kernel/code_map.h"
#include "kernel/compiled_methods.h"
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
// The long whose low and high words (as they lie in memory) are lo and hi.
inline int64_t wideWord(uint32_t lo, uint32_t hi) { return static_cast<int64_t>(static_cast<uint64_t>(hi) << 32 | lo); }
// Two operand-stack words as one 64-bit word, read as two 32-bit loads (kept apart, so that each
// can forward from the store that wrote it), and written back as one.
inline uint64_t pairAt(const uint32_t* p) {
  uint32_t lo = p[0], hi = p[1];
#if defined(__GNUC__)
  asm("" : "+r"(lo), "+r"(hi));
#endif
  return static_cast<uint64_t>(hi) << 32 | lo;
}
inline void writePair(uint32_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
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

ArrayObject* allocateMultiArray(ClassObject* cls, const int32_t* counts, uint32_t dims) {
  ArrayObject* array = heap::VornRT_newArray(counts[0], cls);
  if (dims > 1) {
    NativeRootScope roots;
    roots.push(&array);
    for (int32_t i = 0; i < counts[0]; ++i) {
      ArrayObject* sub = allocateMultiArray(cls->superclass, counts + 1, dims - 1);
      array->elements<Ref<ArrayObject>>()[i] = sub;
    }
  }
  return array;
}

// Multi-dimensional arrays: every count is checked before anything is allocated.
ArrayObject* newMultiArray(ClassObject* cls, const int32_t* counts, uint32_t dims) {
  for (uint32_t i = 0; i < dims; ++i) {
    if (counts[i] < 0) throwNew(kernelClasses().negativeArraySizeException, nullptr);
  }
  return allocateMultiArray(cls, counts, dims);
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
// (the request then waits for a poll where they do not). Meanwhile the request is taken down, so
// that the Java code the native called does not poll again at every branch and call (nor compiled
// code leave at each), and raised again when that code returns to the native.
inline void servePoll() {
  if (javaFramesUnderNative()) {
    yieldRequest.store(0, std::memory_order_relaxed);
    g.yieldDeferred = true;
    return;
  }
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
//
// One engine loop runs in two parts. execute() is the instruction loop: it keeps the program
// counter, the frame pointer, the frame's lowest word (its locals) and the operand-stack top in
// registers, dispatches through a table of handler addresses indexed by the opcode byte (one
// indirect jump at the end of every handler), trusts the translator's code (no opcode or operand
// checks), and calls out of line for everything rare. It holds no try block: an exception leaves
// it as JavaThrow, and run() around it finds the handler from the frame record that every call
// out wrote first (SAVE), then enters execute() again at the handler.

namespace {

// Handler addresses need GCC's labels as values; other compilers get a switch from the same
// source.
#if defined(__GNUC__)
#define VORN_THREADED_DISPATCH 1
#else
#define VORN_THREADED_DISPATCH 0
#endif

// What one engine loop keeps beside the registers: the thread that entered it (its home), its
// nesting level, its entry frame, and how the home leaves when it runs again after a switch.
struct Loop {
  VmThread* home;
  uint32_t level;
  uint32_t* entryFp;
  enum class Exit { Return, ReturnReference, Throw } exit = Exit::Return;
  uint64_t result = 0;
};

// Stack words of the running thread's own frames: always in the low 2 GB (they lie in a Java
// byte[]), so they convert without the check of wordFromPointer.
inline uint32_t stackWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The header of a call's new frame (its frame pointer newFp, its lowest word newSp), and the
// caller's operand top below the arguments at args, as every call writes them.
inline void writeCalleeFrame(const MethodCode* callee, uint32_t* newFp, uint32_t* newSp, uint32_t* fp, uint32_t* args,
                             const uint32_t* next) {
  fp[kFrameSavedTop] = stackWord(args);
  newFp[kFrameReturnAddress] = wordFromPointer(next);
  newFp[kFrameCallerFp] = stackWord(fp);
  newFp[kFrameMonitor] = 0;
  newFp[kFrameMethod] = wordFromPointer(callee);
  newFp[kFrameSavedTop] = 0;
  const uint32_t handlers = callee->handlers.word();
  newFp[kFrameMark] = handlers != 0 ? handlers | kMarkHandlers : stackWord(newSp);
}
// The address of an instruction as a word of the Java world: code lies in the low 2 GB as the
// image does.
inline uint32_t codeWord(const uint32_t* pc) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pc)); }
inline const uint32_t* byteOffset(const uint32_t* pc, int32_t bytes) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pc) + bytes);
}

// Saves the registers of the frame whose innermost instruction returns to next.
inline void saveAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* next) {
  saveContext(pointerFromWord<const MethodCode>(fp[kFrameMethod]), fp, sp, tos, next);
}

// Switches to the scheduler's current thread: the running one leaves its registers (resuming at
// resumeAt, its innermost frame at the code-map site siteAt), the new one's are loaded into r.
// False when the thread to resume is the loop's home on its way out of the loop.
bool switchThreads(Loop& loop, Registers& r, const uint32_t* resumeAt, const uint32_t* siteAt, SwitchKind kind) {
  r.pc = resumeAt;
  r.method = r.fp != nullptr ? pointerFromWord<const MethodCode>(r.fp[kFrameMethod]) : nullptr;
  switchOut(r, kind, siteAt, scheduler().running == loop.home ? loop.level : 0, loop.entryFp);
  return switchIn(r, loop.home);
}

// The failures of the instruction loop, out of line: each saves the registers at the faulting
// instruction's site (next) and throws.
[[noreturn, gnu::noinline, gnu::cold]] void throwNullAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* next) {
  saveAt(fp, sp, tos, next);
  VornRT_throwNullPointer();
}
[[noreturn, gnu::noinline, gnu::cold]] void throwIndexAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* next) {
  saveAt(fp, sp, tos, next);
  VornRT_throwIndexOutOfBounds();
}
[[noreturn, gnu::noinline, gnu::cold]] void throwDivideAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* next) {
  saveAt(fp, sp, tos, next);
  VornRT_throwDivideByZero();
}
[[noreturn, gnu::noinline, gnu::cold]] void throwCodeAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* next,
                                                        int32_t code) {
  saveAt(fp, sp, tos, next);
  VornRT_throwByCode(code);
}

// An array element's operands: null and bound tests.
inline ArrayObject* checkedArray(uint32_t word, int32_t index, uint32_t* fp, uint32_t* sp, uint32_t* tos,
                                 const uint32_t* next) {
  ArrayObject* array = pointerFromWord<ArrayObject>(word);
  if (__builtin_expect(array == nullptr, 0)) throwNullAt(fp, sp, tos, next);
  if (__builtin_expect(static_cast<uint32_t>(index) >= static_cast<uint32_t>(array->length), 0)) {
    throwIndexAt(fp, sp, tos, next);
  }
  return array;
}

// The method-entry check failed: the stack grows (the result is the distance everything on it
// moved) or the stack-overflow error is thrown at the call. The arguments wait above the caller's
// operand top, outside every code map: they stay roots while the new stack is allocated.
[[gnu::noinline, gnu::cold]] int32_t growForCall(Loop& loop, const MethodCode* callee, uint32_t* args, uint32_t n,
                                                uint32_t* newSp, uint32_t* fp, uint32_t* sp, uint32_t* tos,
                                                const uint32_t* next) {
  saveAt(fp, sp, tos, next);
  if (g.reserveUseCount != 0) VornRT_fatalError("throwStack while already using runtime reserved stack space (RRSS)");
  useReservedStack();
  ArgumentRoots roots(callee, args, n);
  bool grew = false;
  const int32_t delta = growStack(reinterpret_cast<uint8_t*>(newSp), &grew);
  if (!grew) raiseJava(g.stackOverflowError);
  // The loop's entry frame lies on its home's stack, which only moved if the home grew.
  if (scheduler().running == loop.home) {
    loop.entryFp = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(loop.entryFp) + delta);
  }
  roots.writeBack(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(args) + delta));
  return delta;
}

// A synchronized method's monitor, entered with its frame in place, so that a thread that waits
// for it leaves a frame the collector can walk (its arguments, and the monitor slot); a failed
// entry is thrown at the call, as if the frame had never been made.
[[gnu::noinline]] void enterSynchronized(const MethodCode* callee, uint32_t* newFp, uint32_t* callerFp,
                                         uint32_t* callerSp, uint32_t* args, const uint32_t* next) {
  ObjectHeader* monitor = (callee->flags & kCodeStatic) ? &callee->owner->header : pointerFromWord<ObjectHeader>(args[0]);
  newFp[kFrameMonitor] = wordFromPointer(monitor);
  const uint32_t mark = newFp[kFrameMark];
  newFp[kFrameMark] = (mark & kMarkHandlers ? mark : 0) | kMarkSynchronized;
  if (monitor != nullptr && monitorEnterQuick(monitor, scheduler().running)) return;
  saveAt(newFp, newFp - frameWords(callee), newFp - frameWords(callee) + callee->maxLocals, callee->instructions());
  try {
    VornRT_monitorEnter(monitor);
  } catch (const JavaThrow&) {
    saveAt(callerFp, callerSp, args, next);
    throw;
  }
}

// The monitor of a synchronized frame that returns, released once the frame is gone: the caller
// stands at its call's site (the result not pushed yet), so an IllegalMonitorStateException is
// thrown at the call. callerFp null: the loop's entry frame, whose caller is native code.
[[gnu::noinline]] void exitSynchronized(ObjectHeader* monitor, uint32_t* callerFp, uint32_t* callerSp,
                                        uint32_t* callerTos, const uint32_t* next) {
  if (monitor != nullptr && monitorExitQuick(monitor, scheduler().running)) return;
  if (callerFp != nullptr) {
    saveAt(callerFp, callerSp, callerTos, next);
  } else {
    Vorn_nativeCallStateAdr = Vorn_nativeFrameRecord;
  }
  VornRT_monitorExit(monitor);
}

// Calls a native method from the loop (the registers are saved): the intrinsics first.
extern "C" void MainTask_invoke(ClassObject*, int32_t, ObjectHeader*);
extern "C" void Class_runStaticInitialiser(ClassObject*, ClassObject*);

// The intrinsics: a Java call that a native stands for, made into the call of the method it names
// (callee and the argument words change in place); null when callee is an ordinary native.
const MethodCode* intrinsicTarget(const MethodCode* callee, uint32_t* args, uint32_t** tos) {
  if (callee->nativeFunction() == reinterpret_cast<const void*>(&Class_runStaticInitialiser)) {
    // A Java call of the class's static initialiser.
    const auto* cls = pointerFromWord<const ClassObject>(args[0]);
    VORN_ASSERT(cls != nullptr && cls->staticInitialiser != nullptr);
    *tos = args + 1;
    return cls->staticInitialiser;
  }
  if (callee->nativeFunction() == reinterpret_cast<const void*>(&MainTask_invoke)) {
    // A Java call of the method at the code address, with the argument when it takes one.
    const auto* target = pointerFromWord<const MethodCode>(args[0]);
    VORN_ASSERT(target != nullptr && (target->flags & kCodeStatic) && target->argWords <= 1);
    if (target->argWords == 1) args[0] = args[1];
    *tos = args + target->argWords;
    return target;
  }
  return nullptr;
}

// What a native that compiled code called left for the loop, which goes on after the call: what
// it threw, or a thread switch due (with the operand top as the call left it).
struct NativeOutcome {
  enum Kind : uint32_t { kNone, kThrew, kSwitch, kSwitchPushPending } kind = kNone;
  uint32_t* tos = nullptr;
  std::exception_ptr thrown;
};
NativeOutcome g_nativeOutcome;

// With the compiler's log: where compiled code last came out to the loop.
const uint32_t* g_lastWayOut = nullptr;

// The poll of a backward branch or a call, out of line: serves the yield request with the frame
// standing at site.
[[gnu::noinline]] void pollAt(uint32_t* fp, uint32_t* sp, uint32_t* tos, const uint32_t* site) {
  saveAt(fp, sp, tos, site);
  servePoll();
}

// The instruction loop of one engine level: runs from the registers in r until the loop's entry
// frame returns or its home leaves it (loop.exit and loop.result say how).
void execute(Loop& loop, Registers& r) {
  const uint32_t* pc = r.pc;
  uint32_t* fp = r.fp;
  uint32_t* sp = r.sp;
  uint32_t* tos = r.tos;
  uint32_t word;
  // Operands of a call in progress, and of a return that leaves out of line.
  const MethodCode* callee;
  uint32_t* args;
  const uint32_t* next;
  uint32_t results, lo, hi;

#define SAVE(nextPc) saveAt(fp, sp, tos, (nextPc))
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
#define LOCAL(i) sp[(i)]
#define NULL_CHECK(object, words) \
  if (__builtin_expect((object) == nullptr, 0)) throwNullAt(fp, sp, tos, pc + (words))

#if VORN_THREADED_DISPATCH
  static const void* const kHandlers[256] = {
#define VORN_HANDLER_ADDRESS(name, words, branch, branch2) &&L_##name,
      VORN_OPCODES(VORN_HANDLER_ADDRESS)
#undef VORN_HANDLER_ADDRESS
  };
  // With compiled code, every instruction the loop reaches first goes to L_compiled: where the
  // method's compiled code has an entry point, it runs from there until it leaves at an
  // instruction of the loop's, which the loop then runs itself.
  static const void* const kCompiledEntry[256] = {
#define VORN_COMPILED_ADDRESS(name, words, branch, branch2) &&L_compiled,
      VORN_OPCODES(VORN_COMPILED_ADDRESS)
#undef VORN_COMPILED_ADDRESS
  };
  // step: the table of the next instruction. In a method whose compiled code runs, every
  // instruction goes to L_compiled; in others only the first after a call, a return, a thread
  // switch or a backward branch does (methodTable), so that the loop notices a change of method
  // and counts how often a method is entered or loops.
  const void* const* const methodTable = compiledCodeEnabled() ? kCompiledEntry : kHandlers;
  const void* const* step = methodTable;
  uint32_t compiledMethodWord = 0;
  codegen::MethodRecord* compiledRecord = nullptr;
#define DISPATCH() goto* step[opcodeOf(word = *pc)]
#define vmcase(name) L_##name:
#else
#define DISPATCH() goto dispatch
#define vmcase(name) case kOp##name:
#endif
#define NEXT(words) \
  do {              \
    pc += (words);  \
    DISPATCH();     \
  } while (0)

// Switches to the scheduler's current thread; leaves the loop when its home is on its way out.
#define SWITCH_THREADS(resumeAt, siteAt, kind)                                \
  do {                                                                        \
    Registers regs_{nullptr, nullptr, fp, sp, tos};                           \
    if (!switchThreads(loop, regs_, (resumeAt), (siteAt), (kind))) return;    \
    pc = regs_.pc;                                                            \
    fp = regs_.fp;                                                            \
    sp = regs_.sp;                                                            \
    tos = regs_.tos;                                                          \
    step = methodTable;                                                       \
  } while (0)

// A taken branch: a backward one polls the yield request, at the site of the instruction after
// it (its operands are popped), and a thread that gives way goes on at the target.
#define TAKE_BRANCH(disp, words)                                                \
  do {                                                                          \
    const int32_t disp_ = (disp);                                               \
    const uint32_t* const after_ = pc + (words);                                \
    pc = byteOffset(pc, disp_);                                                 \
    if (disp_ <= 0) step = methodTable;                                         \
    if (disp_ <= 0 && yieldRequest.load(std::memory_order_relaxed) != 0) {      \
      pollAt(fp, sp, tos, after_);                                              \
      if (switchPending()) SWITCH_THREADS(pc, after_, kResumeContinue);         \
    }                                                                           \
    DISPATCH();                                                                 \
  } while (0)
#define BRANCH_IF(cond, disp, words)   \
  do {                                 \
    if (cond) TAKE_BRANCH(disp, words); \
    NEXT(words);                       \
  } while (0)

#if VORN_THREADED_DISPATCH
  DISPATCH();
L_compiled : {
  // The method's record is kept while the loop stays in the same method.
  if (fp[kFrameMethod] != compiledMethodWord) {
    compiledMethodWord = fp[kFrameMethod];
    compiledRecord = compiledRecordOf(pointerFromWord<const MethodCode>(compiledMethodWord));
  }
  const codegen::CompiledMethod* compiled = compiledRecord->compiled.get();
  if (compiled != nullptr && compiled->worthEntering) {
    step = kCompiledEntry;
    if (const void* target = codegen::entryAt(*compiled, pointerFromWord<const MethodCode>(compiledMethodWord), pc)) {
      ++compiledRecord->entered;
      const codegen::Resume resume = compiled->enter(sp, tos, target);
      auto* const resumeFp = reinterpret_cast<uint32_t*>(uintptr_t{resume.fp});
      pc = reinterpret_cast<const uint32_t*>(uintptr_t{resume.pc & ~codegen::kResumeReturned});
      sp = reinterpret_cast<uint32_t*>(uintptr_t{resume.sp});
      tos = reinterpret_cast<uint32_t*>(uintptr_t{resume.tos});
      word = *pc;
      if (__builtin_expect((resume.pc & codegen::kResumeReturned) != 0, 0)) {
        // The loop's entry frame returned in compiled code: its result to the native caller.
        fp = resumeFp;
        VORN_ASSERT(fp == loop.entryFp);
        hi = 0;
        switch (opcodeOf(word)) {
          case kOpReturnVoid: results = 0; lo = 0; break;
          case kOpReturnWord: case kOpReturnRef: results = 1; lo = tos[-1]; break;
          case kOpReturnWide: results = 2; lo = tos[-2]; hi = tos[-1]; break;
          default: results = 1; lo = *fieldAt<uint32_t>(pointerFromWord<ObjectHeader>(LOCAL(0)), operand(word)); break;
        }
        goto leaveSlow;
      }
      if (__builtin_expect(g_nativeOutcome.kind != NativeOutcome::kNone, 0)) {
        // A native that compiled code called threw or blocked: on after the call, as the loop's
        // own call of a native goes on.
        const NativeOutcome outcome = std::exchange(g_nativeOutcome, NativeOutcome{});
        fp = resumeFp;
        tos = outcome.tos;
        step = methodTable;
        if (outcome.kind == NativeOutcome::kThrew) std::rethrow_exception(outcome.thrown);
        SWITCH_THREADS(pc, pc, outcome.kind == NativeOutcome::kSwitch ? kResumeContinue : kResumePushPending);
        DISPATCH();
      }
      if (__builtin_expect(waysOutCounted, 0)) g_lastWayOut = pc;
      if (resumeFp != fp) {
        // Calls or returns ran in compiled code: the loop goes on in another frame, entering its
        // compiled code again where it has an entry point here (a call's next instruction).
        fp = resumeFp;
        step = methodTable;
        goto L_compiled;
      }
    }
    if (__builtin_expect(waysOutCounted, 0) && pc == g_lastWayOut) {
      // Compiled code left this instruction to the loop.
      countWayOut(pc);
      g_lastWayOut = nullptr;
    }
  } else {
    step = kHandlers;
    if (compiled == nullptr) countInterpreted(compiledRecord, pointerFromWord<const MethodCode>(compiledMethodWord));
    if (__builtin_expect(waysOutCounted, 0) && pc == pointerFromWord<const MethodCode>(compiledMethodWord)->instructions()) {
      countLoopEntry(pointerFromWord<const MethodCode>(compiledMethodWord), compiledRecord);
    }
  }
  goto* kHandlers[opcodeOf(word)];
}
#else
dispatch:
  word = *pc;
  switch (opcodeOf(word)) {
#endif

  vmcase(Nop) NEXT(1);
  vmcase(PushImm) {
    PUSH(signedOperand(word));
    NEXT(1);
  }
  vmcase(Push32) {
    PUSH(pc[1]);
    NEXT(2);
  }
  // A long or double moves as one 64-bit word: the handler that takes it next reads it whole, and a
  // whole read of two separate 32-bit stores waits for both to retire (no store forwarding).
  vmcase(Push64) {
    PUSHL(readLong(pc + 1));
    NEXT(3);
  }
  vmcase(Load) {
    PUSH(LOCAL(operand(word)));
    NEXT(1);
  }
  vmcase(Load2) {
    PUSHL(readLong(sp + operand(word)));
    NEXT(1);
  }
  vmcase(Store) {
    LOCAL(operand(word)) = POPW();
    NEXT(1);
  }
  vmcase(Store2) {
    writeLong(sp + operand(word), POPL());
    NEXT(1);
  }

  // Array loads and stores: null and bound tests, then the element.
#define ARRAY_LOAD(kind, type, push)                                           \
  vmcase(ALoad##kind) {                                                               \
    const int32_t index = static_cast<int32_t>(tos[-1]);                      \
    ArrayObject* array = checkedArray(tos[-2], index, fp, sp, tos - 2, pc + 1); \
    tos -= 2;                                                                  \
    push(array->elements<type>()[index]);                                      \
    NEXT(1);                                                                   \
  }
#define PUSH_I32(v) PUSH(static_cast<int32_t>(v))
  // The one-word element kinds, which also have superinstruction forms below.
#define ARRAY_ELEMENTS(X) X(32, uint32_t, PUSH) X(I8, int8_t, PUSH_I32) X(U16, uint16_t, PUSH) X(I16, int16_t, PUSH_I32)
  ARRAY_ELEMENTS(ARRAY_LOAD)
#undef ARRAY_LOAD
  vmcase(ALoad64) {
    const int32_t index = static_cast<int32_t>(tos[-1]);
    ArrayObject* array = checkedArray(tos[-2], index, fp, sp, tos - 2, pc + 1);
    tos -= 2;
    PUSHL(readLong(reinterpret_cast<const uint32_t*>(array->elements<int64_t>() + index)));
    NEXT(1);
  }
#define ARRAY_STORE(name, valueWords, store)                                                 \
  vmcase(name) {                                                                             \
    uint32_t* const operands = tos - 2 - (valueWords);                                      \
    const int32_t index = static_cast<int32_t>(operands[1]);                                \
    ArrayObject* array = checkedArray(operands[0], index, fp, sp, operands, pc + 1);        \
    store;                                                                                   \
    tos = operands;                                                                         \
    NEXT(1);                                                                                 \
  }
  ARRAY_STORE(AStore32, 1, array->elements<uint32_t>()[index] = tos[-1])
  ARRAY_STORE(AStore64, 2, writeLong(reinterpret_cast<uint32_t*>(array->elements<int64_t>() + index), readLong(tos - 2)))
  ARRAY_STORE(AStoreI8, 1, array->elements<int8_t>()[index] = static_cast<int8_t>(tos[-1]))
  ARRAY_STORE(AStore16, 1, array->elements<uint16_t>()[index] = static_cast<uint16_t>(tos[-1]))
#undef ARRAY_STORE
  vmcase(AStoreRef) {
    // The store check adds the type test.
    uint32_t* const operands = tos - 3;
    const int32_t index = static_cast<int32_t>(operands[1]);
    ArrayObject* array = checkedArray(operands[0], index, fp, sp, operands, pc + 1);
    ObjectHeader* value = pointerFromWord<ObjectHeader>(operands[2]);
    tos = operands;
    if (value != nullptr) {
      SAVE(pc + 1);
      VornRT_arrayStoreCheck(array, index, value);
    } else {
      array->elements<ObjectRef>()[index] = nullptr;
    }
    NEXT(1);
  }

  // Stack shuffles.
  vmcase(Pop) {
    --tos;
    NEXT(1);
  }
  vmcase(Pop2) {
    tos -= 2;
    NEXT(1);
  }
  vmcase(Dup) {
    tos[0] = tos[-1];
    ++tos;
    NEXT(1);
  }
  vmcase(DupX1) {  // b a -> a b a
    const uint32_t a = tos[-1], b = tos[-2];
    tos[-2] = a;
    tos[-1] = b;
    tos[0] = a;
    ++tos;
    NEXT(1);
  }
  vmcase(DupX2) {  // c b a -> a c b a
    const uint32_t a = tos[-1], b = tos[-2], c = tos[-3];
    tos[-3] = a;
    tos[-2] = c;
    tos[-1] = b;
    tos[0] = a;
    ++tos;
    NEXT(1);
  }
  // The pairs of words that dup2 and its _x forms move are written as 64-bit words: in their long and
  // double forms the handler that takes the value next reads it whole, and a whole read of two
  // 32-bit stores waits for both to retire (no store forwarding). The words are read as 32-bit
  // halves, which forward from one whole store as from two, so that the forms of one-word values
  // (dup2 of an array and an index) pay nothing either.
  vmcase(Dup2) {  // b a -> b a b a
    const uint64_t ba = pairAt(tos - 2);
    writePair(tos, ba);
    tos += 2;
    NEXT(1);
  }
  vmcase(Dup2X1) {  // c b a -> b a c b a
    const uint64_t ba = pairAt(tos - 2);
    const uint32_t c = tos[-3];
    writePair(tos - 3, ba);
    tos[-1] = c;
    writePair(tos, ba);
    tos += 2;
    NEXT(1);
  }
  vmcase(Dup2X2) {  // d c b a -> b a d c b a
    const uint64_t ba = pairAt(tos - 2);
    const uint64_t dc = pairAt(tos - 4);
    writePair(tos - 4, ba);
    writePair(tos - 2, dc);
    writePair(tos, ba);
    tos += 2;
    NEXT(1);
  }
  vmcase(Swap) {
    std::swap(tos[-1], tos[-2]);
    NEXT(1);
  }

  // Arithmetic: the result replaces the operands in place.
#define INT_OP(name, expr)                                \
  vmcase(name) {                                          \
    const int32_t a = static_cast<int32_t>(tos[-2]);      \
    const int32_t b = static_cast<int32_t>(tos[-1]);      \
    tos[-2] = static_cast<uint32_t>(expr);                \
    --tos;                                                \
    NEXT(1);                                              \
  }
#define LONG_OP(name, expr)                     \
  vmcase(name) {                                \
    const int64_t a = readLong(tos - 4);        \
    const int64_t b = readLong(tos - 2);        \
    writeLong(tos - 4, (expr));                 \
    tos -= 2;                                   \
    NEXT(1);                                    \
  }
#define FLOAT_OP(name, expr)                    \
  vmcase(name) {                                \
    const float a = asFloat(tos[-2]);           \
    const float b = asFloat(tos[-1]);           \
    tos[-2] = fromFloat(expr);                  \
    --tos;                                      \
    NEXT(1);                                    \
  }
#define DOUBLE_OP(name, expr)                         \
  vmcase(name) {                                      \
    const double a = asDouble(readLong(tos - 4));     \
    const double b = asDouble(readLong(tos - 2));     \
    writeLong(tos - 4, fromDouble(expr));             \
    tos -= 2;                                         \
    NEXT(1);                                          \
  }
  // The int operations that also take a constant operand (the K forms below).
#define INT_OPERATIONS(X)                                                                         \
  X(Add, jarith::iadd(a, b)) X(Mul, jarith::imul(a, b)) X(And, a & b) X(Or, a | b) X(Xor, a ^ b)   \
  X(Shl, jarith::ishl(a, b)) X(Shr, jarith::ishr(a, b)) X(UShr, jarith::iushr(a, b))
#define STACK_INT_OP(name, expr) INT_OP(I##name, expr)
  INT_OPERATIONS(STACK_INT_OP)
#undef STACK_INT_OP
  INT_OP(ISub, jarith::isub(a, b))
  LONG_OP(LAdd, jarith::ladd(a, b))
  LONG_OP(LSub, jarith::lsub(a, b))
  LONG_OP(LMul, jarith::lmul(a, b))
  LONG_OP(LAnd, a & b)
  LONG_OP(LOr, a | b)
  LONG_OP(LXor, a ^ b)
  FLOAT_OP(FAdd, a + b)
  FLOAT_OP(FSub, a - b)
  FLOAT_OP(FMul, a * b)
  FLOAT_OP(FDiv, a / b)
  FLOAT_OP(FRem, jarith::frem(a, b))
  DOUBLE_OP(DAdd, a + b)
  DOUBLE_OP(DSub, a - b)
  DOUBLE_OP(DMul, a * b)
  DOUBLE_OP(DDiv, a / b)
  DOUBLE_OP(DRem, jarith::drem(a, b))
#undef INT_OP
#undef LONG_OP
#undef FLOAT_OP
#undef DOUBLE_OP
  vmcase(IDiv) vmcase(IRem) {
    const int32_t a = static_cast<int32_t>(tos[-2]);
    const int32_t b = static_cast<int32_t>(tos[-1]);
    if (__builtin_expect(b == 0, 0)) throwDivideAt(fp, sp, tos - 2, pc + 1);
    tos[-2] = static_cast<uint32_t>(opcodeOf(word) == kOpIDiv ? jarith::idiv(a, b) : jarith::irem(a, b));
    --tos;
    NEXT(1);
  }
  vmcase(LDiv) vmcase(LRem) {
    const int64_t a = readLong(tos - 4);
    const int64_t b = readLong(tos - 2);
    if (__builtin_expect(b == 0, 0)) throwDivideAt(fp, sp, tos - 4, pc + 1);
    writeLong(tos - 4, opcodeOf(word) == kOpLDiv ? jarith::ldiv(a, b) : jarith::lrem(a, b));
    tos -= 2;
    NEXT(1);
  }
  vmcase(INeg) {
    tos[-1] = static_cast<uint32_t>(jarith::ineg(static_cast<int32_t>(tos[-1])));
    NEXT(1);
  }
  vmcase(LNeg) {
    writeLong(tos - 2, jarith::lneg(readLong(tos - 2)));
    NEXT(1);
  }
  vmcase(FNeg) {
    tos[-1] = fromFloat(-asFloat(tos[-1]));
    NEXT(1);
  }
  vmcase(DNeg) {
    writeLong(tos - 2, fromDouble(-asDouble(readLong(tos - 2))));
    NEXT(1);
  }
#define LONG_SHIFT(name, fn)                                            \
  vmcase(name) {                                                        \
    const int32_t n = static_cast<int32_t>(tos[-1]);                    \
    writeLong(tos - 3, jarith::fn(readLong(tos - 3), n));               \
    --tos;                                                              \
    NEXT(1);                                                            \
  }
  LONG_SHIFT(LShl, lshl)
  LONG_SHIFT(LShr, lshr)
  LONG_SHIFT(LUShr, lushr)
#undef LONG_SHIFT
  vmcase(IInc) {
    int32_t& local = reinterpret_cast<int32_t&>(LOCAL(operand(word)));
    local = jarith::iadd(local, static_cast<int32_t>(pc[1]));
    NEXT(2);
  }

  // Conversions and comparisons.
#define CONVERT(name, fromWords, read, toWords, write)  \
  vmcase(name) {                                        \
    const auto v = read(tos - (fromWords));             \
    tos -= (fromWords);                                 \
    write(tos, v);                                      \
    tos += (toWords);                                   \
    NEXT(1);                                            \
  }
#define READ_I(p) static_cast<int32_t>(*(p))
#define READ_L(p) readLong(p)
#define READ_F(p) asFloat(*(p))
#define READ_D(p) asDouble(readLong(p))
#define WRITE_I(p, v) (*(p) = static_cast<uint32_t>(v))
#define WRITE_L(p, v) writeLong((p), (v))
#define WRITE_F(p, v) (*(p) = fromFloat(v))
#define WRITE_D(p, v) writeLong((p), fromDouble(v))
  CONVERT(I2L, 1, READ_I, 2, [](uint32_t* p, int32_t v) { WRITE_L(p, int64_t{v}); })
  CONVERT(I2F, 1, READ_I, 1, [](uint32_t* p, int32_t v) { WRITE_F(p, static_cast<float>(v)); })
  CONVERT(I2D, 1, READ_I, 2, [](uint32_t* p, int32_t v) { WRITE_D(p, static_cast<double>(v)); })
  CONVERT(L2I, 2, READ_L, 1, [](uint32_t* p, int64_t v) { WRITE_I(p, static_cast<int32_t>(v)); })
  CONVERT(L2F, 2, READ_L, 1, [](uint32_t* p, int64_t v) { WRITE_F(p, static_cast<float>(v)); })
  CONVERT(L2D, 2, READ_L, 2, [](uint32_t* p, int64_t v) { WRITE_D(p, static_cast<double>(v)); })
  CONVERT(F2I, 1, READ_F, 1, [](uint32_t* p, float v) { WRITE_I(p, jarith::f2i(v)); })
  CONVERT(F2L, 1, READ_F, 2, [](uint32_t* p, float v) { WRITE_L(p, jarith::f2l(v)); })
  CONVERT(F2D, 1, READ_F, 2, [](uint32_t* p, float v) { WRITE_D(p, static_cast<double>(v)); })
  CONVERT(D2I, 2, READ_D, 1, [](uint32_t* p, double v) { WRITE_I(p, jarith::d2i(v)); })
  CONVERT(D2L, 2, READ_D, 2, [](uint32_t* p, double v) { WRITE_L(p, jarith::d2l(v)); })
  CONVERT(D2F, 2, READ_D, 1, [](uint32_t* p, double v) { WRITE_F(p, static_cast<float>(v)); })
  CONVERT(I2B, 1, READ_I, 1, [](uint32_t* p, int32_t v) { WRITE_I(p, static_cast<int8_t>(v)); })
  CONVERT(I2C, 1, READ_I, 1, [](uint32_t* p, int32_t v) { WRITE_I(p, static_cast<uint16_t>(v)); })
  CONVERT(I2S, 1, READ_I, 1, [](uint32_t* p, int32_t v) { WRITE_I(p, static_cast<int16_t>(v)); })
  vmcase(LCmp) {
    const int64_t a = readLong(tos - 4);
    const int64_t b = readLong(tos - 2);
    tos -= 4;
    PUSH(jarith::lcmp(a, b));
    NEXT(1);
  }
  vmcase(FCmpL) vmcase(FCmpG) {
    const float a = asFloat(tos[-2]);
    const float b = asFloat(tos[-1]);
    tos[-2] = static_cast<uint32_t>(jarith::fcmp(a, b, opcodeOf(word) == kOpFCmpL ? -1 : 1));
    --tos;
    NEXT(1);
  }
  vmcase(DCmpL) vmcase(DCmpG) {
    const double a = asDouble(readLong(tos - 4));
    const double b = asDouble(readLong(tos - 2));
    tos -= 4;
    PUSH(jarith::fcmp(a, b, opcodeOf(word) == kOpDCmpL ? -1 : 1));
    NEXT(1);
  }
#undef CONVERT

  // Branches.
#define IF_ZERO(name, op)                                        \
  vmcase(name) {                                                 \
    const int32_t v = POPI();                                    \
    BRANCH_IF(v op 0, signedOperand(word), 1);                   \
  }
#define IF_CMP(name, op)                                         \
  vmcase(name) {                                                 \
    const int32_t b = POPI();                                    \
    const int32_t a = POPI();                                    \
    BRANCH_IF(a op b, signedOperand(word), 1);                   \
  }
  IF_ZERO(IfEq, ==) IF_ZERO(IfNe, !=) IF_ZERO(IfLt, <) IF_ZERO(IfGe, >=) IF_ZERO(IfGt, >) IF_ZERO(IfLe, <=)
  IF_ZERO(IfNull, ==) IF_ZERO(IfNonNull, !=)
  IF_CMP(IfICmpEq, ==) IF_CMP(IfICmpNe, !=) IF_CMP(IfICmpLt, <) IF_CMP(IfICmpGe, >=) IF_CMP(IfICmpGt, >)
  IF_CMP(IfICmpLe, <=) IF_CMP(IfACmpEq, ==) IF_CMP(IfACmpNe, !=)
  vmcase(Goto) TAKE_BRANCH(signedOperand(word), 1);
  vmcase(TableSwitch) {
    const int32_t key = POPI();
    const int32_t low = static_cast<int32_t>(pc[2]);
    const int32_t high = static_cast<int32_t>(pc[3]);
    const uint32_t count = static_cast<uint32_t>(high - low) + 1;
    const uint32_t slot = static_cast<uint32_t>(key) - static_cast<uint32_t>(low);
    TAKE_BRANCH(static_cast<int32_t>(slot < count ? pc[4 + slot] : pc[1]), 4 + count);
  }
  vmcase(LookupSwitch) {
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
    TAKE_BRANCH(disp, 3 + 2 * pairs);
  }

  // Returns: the result goes to the caller's operand stack. The loop's entry frame and a
  // synchronized frame leave through leaveSlow.
#define RETURN(count, loWord, hiWord)                                                         \
  do {                                                                                        \
    results = (count);                                                                        \
    lo = (loWord);                                                                            \
    hi = (hiWord);                                                                            \
    if (__builtin_expect(fp == loop.entryFp || (fp[kFrameMark] & kMarkSynchronized) != 0, 0)) { \
      goto leaveSlow;                                                                         \
    }                                                                                         \
    uint32_t* const callerFp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);                 \
    pc = pointerFromWord<const uint32_t>(fp[kFrameReturnAddress]);                            \
    tos = pointerFromWord<uint32_t>(callerFp[kFrameSavedTop]);                                \
    sp = fp;                                                                                  \
    fp = callerFp;                                                                            \
    if ((count) == 1) tos[0] = lo;                                                            \
    if ((count) == 2) writeLong(tos, wideWord(lo, hi));                                       \
    tos += (count);                                                                           \
    step = methodTable;                                                                       \
    DISPATCH();                                                                               \
  } while (0)
  vmcase(ReturnVoid) RETURN(0, 0, 0);
  vmcase(ReturnWord) vmcase(ReturnRef) RETURN(1, tos[-1], 0);
  vmcase(ReturnWide) RETURN(2, tos[-2], tos[-1]);
  vmcase(ReturnFieldThis32) vmcase(ReturnFieldThisRef) {
    RETURN(1, *fieldAt<uint32_t>(pointerFromWord<ObjectHeader>(LOCAL(0)), operand(word)), 0);
  }
#undef RETURN
leaveSlow : {
  step = methodTable;
  const bool reference = opcodeOf(word) == kOpReturnRef || opcodeOf(word) == kOpReturnFieldThisRef;
  if (fp == loop.entryFp) {
    if (fp[kFrameMark] & kMarkSynchronized) {
      exitSynchronized(pointerFromWord<ObjectHeader>(fp[kFrameMonitor]), nullptr, nullptr, nullptr, nullptr);
    }
    loop.result = static_cast<uint64_t>(hi) << 32 | lo;
    if (switchPending()) {
      // The monitor went to another thread, which runs first; this loop's home leaves with its
      // result when it runs again.
      if (reference) {
        loop.home->pending = ObjectRef::fromWord(lo);
        loop.exit = Loop::Exit::ReturnReference;
      }
      fp = nullptr;
      SWITCH_THREADS(nullptr, nullptr, kResumeReturnToCaller);
      DISPATCH();
    }
    return;
  }
  ObjectHeader* const monitor = pointerFromWord<ObjectHeader>(fp[kFrameMonitor]);
  uint32_t* const callerFp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);
  pc = pointerFromWord<const uint32_t>(fp[kFrameReturnAddress]);
  tos = pointerFromWord<uint32_t>(callerFp[kFrameSavedTop]);
  sp = fp;
  fp = callerFp;
  exitSynchronized(monitor, fp, sp, tos, pc);
  if (switchPending() && reference) {
    // The result waits with the thread: a reference in its pending word, where the collector
    // sees it.
    scheduler().running->pending = ObjectRef::fromWord(lo);
    SWITCH_THREADS(pc, pc, kResumePushPending);
    DISPATCH();
  }
  if (results == 1) PUSH(lo);
  if (results == 2) PUSHL(wideWord(lo, hi));
  if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
  DISPATCH();
}

  // Field access.
  vmcase(GetStaticI8) {
    PUSH(static_cast<int32_t>(*pointerFromWord<const int8_t>(pc[1])));
    NEXT(2);
  }
  vmcase(GetStaticU16) {
    PUSH(*pointerFromWord<const uint16_t>(pc[1]));
    NEXT(2);
  }
  vmcase(GetStaticI16) {
    PUSH(static_cast<int32_t>(*pointerFromWord<const int16_t>(pc[1])));
    NEXT(2);
  }
  vmcase(GetStaticW32) vmcase(GetStaticRef) {
    PUSH(*pointerFromWord<const uint32_t>(pc[1]));
    NEXT(2);
  }
  vmcase(GetStaticW64) {
    PUSHL(readLong(pointerFromWord<const uint32_t>(pc[1])));
    NEXT(2);
  }
  vmcase(PutStaticI8) {
    *pointerFromWord<int8_t>(pc[1]) = static_cast<int8_t>(POPW());
    NEXT(2);
  }
  vmcase(PutStaticU16) vmcase(PutStaticI16) {
    *pointerFromWord<uint16_t>(pc[1]) = static_cast<uint16_t>(POPW());
    NEXT(2);
  }
  vmcase(PutStaticW32) vmcase(PutStaticRef) {
    *pointerFromWord<uint32_t>(pc[1]) = POPW();
    NEXT(2);
  }
  vmcase(PutStaticW64) {
    writeLong(pointerFromWord<uint32_t>(pc[1]), POPL());
    NEXT(2);
  }
#define GET_FIELD(name, type, push)             \
  vmcase(name) {                                \
    ObjectHeader* o = POPREF();                 \
    NULL_CHECK(o, 1);                           \
    push(*fieldAt<type>(o, operand(word)));     \
    NEXT(1);                                    \
  }
  GET_FIELD(GetFieldI8, int8_t, PUSH_I32)
  GET_FIELD(GetFieldU16, uint16_t, PUSH)
  GET_FIELD(GetFieldI16, int16_t, PUSH_I32)
  GET_FIELD(GetFieldW32, uint32_t, PUSH)
  GET_FIELD(GetFieldRef, uint32_t, PUSH)
#undef GET_FIELD
  vmcase(GetFieldW64) {
    ObjectHeader* o = POPREF();
    NULL_CHECK(o, 1);
    PUSHL(readLong(fieldAt<uint32_t>(o, operand(word))));
    NEXT(1);
  }
#define PUT_FIELD(name, valueWords, store)                                       \
  vmcase(name) {                                                                 \
    uint32_t* const operands = tos - 1 - (valueWords);                           \
    ObjectHeader* o = pointerFromWord<ObjectHeader>(operands[0]);                \
    if (__builtin_expect(o == nullptr, 0)) throwNullAt(fp, sp, operands, pc + 1); \
    store;                                                                       \
    tos = operands;                                                              \
    NEXT(1);                                                                     \
  }
  PUT_FIELD(PutFieldI8, 1, *fieldAt<int8_t>(o, operand(word)) = static_cast<int8_t>(tos[-1]))
  PUT_FIELD(PutFieldU16, 1, *fieldAt<uint16_t>(o, operand(word)) = static_cast<uint16_t>(tos[-1]))
  PUT_FIELD(PutFieldI16, 1, *fieldAt<uint16_t>(o, operand(word)) = static_cast<uint16_t>(tos[-1]))
  PUT_FIELD(PutFieldW32, 1, *fieldAt<uint32_t>(o, operand(word)) = tos[-1])
  PUT_FIELD(PutFieldRef, 1, *fieldAt<uint32_t>(o, operand(word)) = tos[-1])
  PUT_FIELD(PutFieldW64, 2, writeLong(fieldAt<uint32_t>(o, operand(word)), readLong(tos - 2)))
#undef PUT_FIELD

  // Calls.
  vmcase(InvokeVirtual) {
    const uint32_t a = operand(word);
    args = tos - (a >> 16);
    ObjectHeader* receiver = pointerFromWord<ObjectHeader>(args[0]);
    NULL_CHECK(receiver, 1);
    callee = receiver->descriptor->vtable()[a & 0xffff];
    next = pc + 1;
    goto invoke;
  }
  vmcase(InvokeSpecial) {
    args = tos - operand(word);
    NULL_CHECK(pointerFromWord<ObjectHeader>(args[0]), 2);
    callee = pointerFromWord<const MethodCode>(pc[1]);
    next = pc + 2;
    goto invoke;
  }
  vmcase(InvokeStatic) {
    callee = pointerFromWord<const MethodCode>(pc[1]);
    args = tos - operand(word);
    next = pc + 2;
    goto invoke;
  }
  vmcase(InvokeInterface) {
    const uint32_t a = operand(word);
    args = tos - (a & 0xff);
    ObjectHeader* receiver = pointerFromWord<ObjectHeader>(args[0]);
    NULL_CHECK(receiver, 2);
    // The cache first; on a miss, the class's interface list.
    const uint32_t site = codeWord(pc);
    const uint32_t descriptor = receiver->descriptor.word();
    InterfaceCallCache::Line& line = g.interfaceCalls.lineOf(site, descriptor);
    if (__builtin_expect(line.site == site && line.descriptor == descriptor, 1)) {
      callee = pointerFromWord<const MethodCode>(line.callee);
    } else {
      auto* interface = pointerFromWord<ClassObject>(pc[1]);
      const InterfaceTableEntry* entry = receiver->descriptor->interfaces;
      while (entry != nullptr && entry->interface != interface) entry = entry->next;
      if (__builtin_expect(entry == nullptr, 0)) {
        SAVE(pc + 2);
        entry = VornRT_interfaceDispatch(receiver, interface);
      }
      const CodeAddress code = entry->methods()[a >> 8];
      line = {site, descriptor, code.word(), 0};
      callee = code;
    }
    next = pc + 2;
    goto invoke;
  }

  // Objects and arrays.
  vmcase(New) {
    SAVE(pc + 2);
    ObjectHeader* object = heap::VornRT_newObject(pointerFromWord<ClassObject>(pc[1]));
    PUSH(wordFromPointer(object));
    NEXT(2);
  }
  vmcase(NewArray) {
    const int32_t length = POPI();
    SAVE(pc + 2);
    ArrayObject* array = heap::VornRT_newArray(length, pointerFromWord<ClassObject>(pc[1]));
    PUSH(wordFromPointer(array));
    NEXT(2);
  }
  vmcase(MultiNewArray) {
    const uint32_t dims = operand(word);
    int32_t counts[256];
    VORN_ASSERT(dims >= 1 && dims <= 255);
    tos -= dims;
    std::memcpy(counts, tos, dims * 4);
    SAVE(pc + 2);
    ArrayObject* array = newMultiArray(pointerFromWord<ClassObject>(pc[1]), counts, dims);
    PUSH(wordFromPointer(array));
    NEXT(2);
  }
  vmcase(ArrayLength) {
    ArrayObject* array = pointerFromWord<ArrayObject>(tos[-1]);
    NULL_CHECK(array, 1);
    tos[-1] = static_cast<uint32_t>(array->length);
    NEXT(1);
  }
  vmcase(Athrow) {
    ObjectHeader* exception = POPREF();
    SAVE(pc + 1);
    VornRT_throw(exception);
  }
  vmcase(CheckCast) {
    ObjectHeader* object = pointerFromWord<ObjectHeader>(tos[-1]);
    auto* cls = pointerFromWord<ClassObject>(pc[1]);
    if (object != nullptr && object->descriptor != cls->descriptor) {
      SAVE(pc + 2);
      VornRT_checkCast(object, cls);
    }
    NEXT(2);
  }
  vmcase(InstanceOf) {
    ObjectHeader* object = pointerFromWord<ObjectHeader>(tos[-1]);
    tos[-1] = static_cast<uint32_t>(VornRT_instanceOf(object, pointerFromWord<ClassObject>(pc[1])));
    NEXT(2);
  }
  vmcase(InitClass) {
    // A class of a suite that is ready goes on at once; otherwise the kernel's class initialiser
    // is called with it, and returns once the class is ready or is being made ready by this
    // thread (or throws).
    const auto* cls = pointerFromWord<const ClassObject>(pc[1]);
    if (*cls->classStatic == kClassStateReady) NEXT(3);
    PUSH(pc[1]);
    callee = pointerFromWord<const MethodCode>(pc[2]);
    args = tos - 1;
    next = pc + 3;
    goto invoke;
  }
  vmcase(MonitorEnter) vmcase(MonitorExit) {
    ObjectHeader* object = POPREF();
    // The common cases inline: a free object entered, or a thin lock of this thread left; then
    // those of the monitor routines that need no registers saved.
    VmThread* self = scheduler().running;
    if (object != nullptr) {
      if (opcodeOf(word) == kOpMonitorEnter) {
        if (object->lockWord == 0) {
          object->lockWord = stackWord(self);
          NEXT(1);
        }
        if (monitorEnterQuick(object, self)) NEXT(1);
      } else {
        if (object->lockWord == stackWord(self)) {
          object->lockWord = 0;
          NEXT(1);
        }
        if (monitorExitQuick(object, self)) NEXT(1);
      }
    }
    SAVE(pc + 1);
    if (opcodeOf(word) == kOpMonitorEnter) {
      VornRT_monitorEnter(object);
    } else {
      VornRT_monitorExit(object);
    }
    pc += 1;
    // A thread that waits for the monitor goes on owning it; one that gave it to a thread of
    // higher priority goes on when it runs again.
    if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
    DISPATCH();
  }

  // Superinstructions.
#define IF_LOCALS(name, op)                                                                     \
  vmcase(name) {                                                                                \
    const int32_t a = static_cast<int32_t>(LOCAL(firstLocal(word)));                            \
    const int32_t b = static_cast<int32_t>(LOCAL(secondLocal(word)));                           \
    BRANCH_IF(a op b, static_cast<int32_t>(pc[1]), 2);                                          \
  }
#define IF_LOCAL_CONSTANT(name, op)                                                             \
  vmcase(name) {                                                                                \
    const int32_t a = static_cast<int32_t>(LOCAL(operand(word)));                               \
    BRANCH_IF(a op static_cast<int32_t>(pc[1]), static_cast<int32_t>(pc[2]), 3);                \
  }
#define IF_LOCAL(name, op)                                                                      \
  vmcase(name) {                                                                                \
    const int32_t a = static_cast<int32_t>(LOCAL(operand(word)));                               \
    BRANCH_IF(a op 0, static_cast<int32_t>(pc[1]), 2);                                          \
  }
  IF_LOCALS(IfICmpEqLL, ==) IF_LOCALS(IfICmpNeLL, !=) IF_LOCALS(IfICmpLtLL, <) IF_LOCALS(IfICmpGeLL, >=)
  IF_LOCALS(IfICmpGtLL, >) IF_LOCALS(IfICmpLeLL, <=)
  IF_LOCAL_CONSTANT(IfICmpEqLK, ==) IF_LOCAL_CONSTANT(IfICmpNeLK, !=) IF_LOCAL_CONSTANT(IfICmpLtLK, <)
  IF_LOCAL_CONSTANT(IfICmpGeLK, >=) IF_LOCAL_CONSTANT(IfICmpGtLK, >) IF_LOCAL_CONSTANT(IfICmpLeLK, <=)
  IF_LOCAL(IfEqL, ==) IF_LOCAL(IfNeL, !=) IF_LOCAL(IfLtL, <) IF_LOCAL(IfGeL, >=) IF_LOCAL(IfGtL, >)
  IF_LOCAL(IfLeL, <=)
#undef IF_LOCALS
#undef IF_LOCAL_CONSTANT
#undef IF_LOCAL
  vmcase(IIncGoto) {
    int32_t& local = reinterpret_cast<int32_t&>(LOCAL(operand(word)));
    local = jarith::iadd(local, static_cast<int32_t>(pc[1]));
    TAKE_BRANCH(static_cast<int32_t>(pc[2]), 3);
  }
  vmcase(LoadLL) {
    tos[0] = LOCAL(firstLocal(word));
    tos[1] = LOCAL(secondLocal(word));
    tos += 2;
    NEXT(1);
  }
  vmcase(GetFieldL32) {
    ObjectHeader* o = pointerFromWord<ObjectHeader>(LOCAL((word >> 8) & 0xff));
    NULL_CHECK(o, 1);
    PUSH(*fieldAt<uint32_t>(o, word >> 16));
    NEXT(1);
  }
  vmcase(GetFieldThis32) {
    PUSH(*fieldAt<uint32_t>(pointerFromWord<ObjectHeader>(LOCAL(0)), operand(word)));
    NEXT(1);
  }
#define ARRAY_LOAD_LOCALS(kind, type, push)                                                       \
  vmcase(ALoad##kind##LL) {                                                                                  \
    const int32_t index = static_cast<int32_t>(LOCAL(secondLocal(word)));                        \
    ArrayObject* array = checkedArray(LOCAL(firstLocal(word)), index, fp, sp, tos, pc + 1);      \
    push(array->elements<type>()[index]);                                                         \
    NEXT(1);                                                                                      \
  }
#define ARRAY_LOAD_INDEX(kind, type, push)                                                        \
  vmcase(ALoad##kind##L) {                                                                                  \
    const int32_t index = static_cast<int32_t>(LOCAL(operand(word)));                            \
    ArrayObject* array = checkedArray(tos[-1], index, fp, sp, tos - 1, pc + 1);                  \
    --tos;                                                                                        \
    push(array->elements<type>()[index]);                                                         \
    NEXT(1);                                                                                      \
  }
  ARRAY_ELEMENTS(ARRAY_LOAD_LOCALS)
  ARRAY_ELEMENTS(ARRAY_LOAD_INDEX)
#undef ARRAY_LOAD_LOCALS
#undef ARRAY_LOAD_INDEX
#undef ARRAY_ELEMENTS
  // Loop back edges: the loop's test, then one of its two targets.
#define LOOP_TEST(name, op)                                                                   \
  vmcase(GotoIf##name##LL) {                                                                  \
    const int32_t a = static_cast<int32_t>(LOCAL(firstLocal(word)));                          \
    const int32_t b = static_cast<int32_t>(LOCAL(secondLocal(word)));                         \
    TAKE_BRANCH(static_cast<int32_t>(a op b ? pc[1] : pc[2]), 3);                             \
  }                                                                                           \
  vmcase(GotoIf##name##LK) {                                                                  \
    const int32_t a = static_cast<int32_t>(LOCAL(operand(word)));                             \
    TAKE_BRANCH(static_cast<int32_t>(a op static_cast<int32_t>(pc[1]) ? pc[2] : pc[3]), 4);  \
  }                                                                                           \
  vmcase(IIncGotoIf##name##LL) {                                                              \
    int32_t& counter = reinterpret_cast<int32_t&>(LOCAL(operand(word)));                      \
    counter = jarith::iadd(counter, static_cast<int32_t>(pc[1]));                             \
    const int32_t a = static_cast<int32_t>(LOCAL(firstLocal(pc[2])));                         \
    const int32_t b = static_cast<int32_t>(LOCAL(secondLocal(pc[2])));                        \
    TAKE_BRANCH(static_cast<int32_t>(a op b ? pc[3] : pc[4]), 5);                             \
  }                                                                                           \
  vmcase(IIncGotoIf##name##LK) {                                                              \
    int32_t& counter = reinterpret_cast<int32_t&>(LOCAL(operand(word)));                      \
    counter = jarith::iadd(counter, static_cast<int32_t>(pc[1]));                             \
    const int32_t a = static_cast<int32_t>(LOCAL(operand(pc[2])));                            \
    TAKE_BRANCH(static_cast<int32_t>(a op static_cast<int32_t>(pc[3]) ? pc[4] : pc[5]), 6);  \
  }
  LOOP_TEST(Eq, ==)
  LOOP_TEST(Lt, <)
  LOOP_TEST(Le, <=)
#undef LOOP_TEST
  vmcase(GetFieldL32Store) {
    ObjectHeader* o = pointerFromWord<ObjectHeader>(LOCAL(localA(word)));
    NULL_CHECK(o, 2);
    LOCAL(pc[1]) = *fieldAt<uint32_t>(o, word >> 16);
    NEXT(2);
  }
  vmcase(ALoad32LLStore) {
    const int32_t index = static_cast<int32_t>(LOCAL(localB(word)));
    ArrayObject* array = checkedArray(LOCAL(localA(word)), index, fp, sp, tos, pc + 1);
    LOCAL(localC(word)) = array->elements<uint32_t>()[index];
    NEXT(1);
  }
#define ARRAY_STORE_LOCALS(kind, type)                                                        \
  vmcase(AStore##kind##LLK) {                                                                 \
    const int32_t index = static_cast<int32_t>(LOCAL(secondLocal(word)));                    \
    ArrayObject* array = checkedArray(LOCAL(firstLocal(word)), index, fp, sp, tos, pc + 2);  \
    array->elements<type>()[index] = static_cast<type>(pc[1]);                                \
    NEXT(2);                                                                                  \
  }                                                                                           \
  vmcase(AStore##kind##LLL) {                                                                 \
    const int32_t index = static_cast<int32_t>(LOCAL(localB(word)));                          \
    ArrayObject* array = checkedArray(LOCAL(localA(word)), index, fp, sp, tos, pc + 1);       \
    array->elements<type>()[index] = static_cast<type>(LOCAL(localC(word)));                  \
    NEXT(1);                                                                                  \
  }
  ARRAY_STORE_LOCALS(32, uint32_t)
  ARRAY_STORE_LOCALS(I8, int8_t)
  ARRAY_STORE_LOCALS(16, uint16_t)
#undef ARRAY_STORE_LOCALS
  vmcase(IAddLLStore) {
    LOCAL(localC(word)) = static_cast<uint32_t>(jarith::iadd(static_cast<int32_t>(LOCAL(localA(word))),
                                                             static_cast<int32_t>(LOCAL(localB(word)))));
    NEXT(1);
  }
  vmcase(ISubLLStore) {
    LOCAL(localC(word)) = static_cast<uint32_t>(jarith::isub(static_cast<int32_t>(LOCAL(localA(word))),
                                                             static_cast<int32_t>(LOCAL(localB(word)))));
    NEXT(1);
  }
  vmcase(IAddLKStore) {
    LOCAL(secondLocal(word)) = static_cast<uint32_t>(
        jarith::iadd(static_cast<int32_t>(LOCAL(firstLocal(word))), static_cast<int32_t>(pc[1])));
    NEXT(2);
  }
  vmcase(FAddK) {
    tos[-1] = fromFloat(asFloat(tos[-1]) + asFloat(pc[1]));
    NEXT(2);
  }
  vmcase(FMulK) {
    tos[-1] = fromFloat(asFloat(tos[-1]) * asFloat(pc[1]));
    NEXT(2);
  }
  vmcase(LAddK) {
    writeLong(tos - 2, jarith::ladd(readLong(tos - 2), readLong(pc + 1)));
    NEXT(3);
  }
  vmcase(LMulK) {
    writeLong(tos - 2, jarith::lmul(readLong(tos - 2), readLong(pc + 1)));
    NEXT(3);
  }
  vmcase(LShlK) {
    writeLong(tos - 2, jarith::lshl(readLong(tos - 2), static_cast<int32_t>(operand(word))));
    NEXT(1);
  }
  vmcase(LShrK) {
    writeLong(tos - 2, jarith::lshr(readLong(tos - 2), static_cast<int32_t>(operand(word))));
    NEXT(1);
  }
  vmcase(LUShrK) {
    writeLong(tos - 2, jarith::lushr(readLong(tos - 2), static_cast<int32_t>(operand(word))));
    NEXT(1);
  }
  vmcase(FMulLK) {
    PUSH(fromFloat(asFloat(LOCAL(operand(word))) * asFloat(pc[1])));
    NEXT(2);
  }
  vmcase(FAddLK) {
    PUSH(fromFloat(asFloat(LOCAL(operand(word))) + asFloat(pc[1])));
    NEXT(2);
  }
  vmcase(LMulLK) {
    PUSHL(jarith::lmul(readLong(sp + operand(word)), readLong(pc + 1)));
    NEXT(3);
  }
#define LONG_SHIFT_LOCAL(name, fn)                                                               \
  vmcase(name) {                                                                                 \
    PUSHL(jarith::fn(readLong(sp + (word >> 14)), static_cast<int32_t>((word >> 8) & 63)));      \
    NEXT(1);                                                                                     \
  }
  LONG_SHIFT_LOCAL(LShlLK, lshl)
  LONG_SHIFT_LOCAL(LShrLK, lshr)
  LONG_SHIFT_LOCAL(LUShrLK, lushr)
#undef LONG_SHIFT_LOCAL
  vmcase(FAddStore) {
    const float b = POPF();
    const float a = POPF();
    LOCAL(operand(word)) = fromFloat(a + b);
    NEXT(1);
  }
  vmcase(FMulKStore) {
    LOCAL(operand(word)) = fromFloat(POPF() * asFloat(pc[1]));
    NEXT(2);
  }
  vmcase(LAddStore2) {
    const int64_t b = POPL();
    const int64_t a = POPL();
    writeLong(sp + operand(word), jarith::ladd(a, b));
    NEXT(1);
  }
  vmcase(LAddKStore2) {
    writeLong(sp + operand(word), jarith::ladd(POPL(), readLong(pc + 1)));
    NEXT(3);
  }
#define IF_FLOAT_LOCAL_CONSTANT(name, op)                                                        \
  vmcase(name) {                                                                                 \
    const float a = asFloat(LOCAL(word >> 9));                                                   \
    const int32_t order = jarith::fcmp(a, asFloat(pc[1]), (word & 0x100) != 0 ? 1 : -1);         \
    BRANCH_IF(order op 0, static_cast<int32_t>(pc[2]), 3);                                       \
  }
  IF_FLOAT_LOCAL_CONSTANT(IfFCmpEqLK, ==) IF_FLOAT_LOCAL_CONSTANT(IfFCmpNeLK, !=)
  IF_FLOAT_LOCAL_CONSTANT(IfFCmpLtLK, <) IF_FLOAT_LOCAL_CONSTANT(IfFCmpGeLK, >=)
  IF_FLOAT_LOCAL_CONSTANT(IfFCmpGtLK, >) IF_FLOAT_LOCAL_CONSTANT(IfFCmpLeLK, <=)
#undef IF_FLOAT_LOCAL_CONSTANT
#define INT_CONSTANT_OP(name, expr)                             \
  vmcase(I##name##K) {                                          \
    const int32_t a = static_cast<int32_t>(tos[-1]);            \
    const int32_t b = signedOperand(word);                      \
    tos[-1] = static_cast<uint32_t>(expr);                      \
    NEXT(1);                                                    \
  }
  INT_OPERATIONS(INT_CONSTANT_OP)
#undef INT_CONSTANT_OP
#define INT_CONSTANT_STORE_OP(name, expr)                       \
  vmcase(I##name##KStore) {                                     \
    const int32_t a = POPI();                                   \
    const int32_t b = signedOperand(word);                      \
    LOCAL(pc[1]) = static_cast<uint32_t>(expr);                 \
    NEXT(2);                                                    \
  }
  INT_OPERATIONS(INT_CONSTANT_STORE_OP)
#undef INT_CONSTANT_STORE_OP
#undef INT_OPERATIONS

#if !VORN_THREADED_DISPATCH
    default:
      VORN_ASSERT_AT(false, __FILE__, __LINE__, "unknown opcode in pre-linked code");
  }
#endif

invoke : {
  // callee, args (its argument words on the operand stack) and next are set.
  if (__builtin_expect(callee == nullptr, 0)) {
    // An abstract method reached through a vtable or an interface table: no code to run (a suite's
    // class that leaves a method unimplemented, as a JVM lets it until the call).
    throwCodeAt(fp, sp, tos, next, kRuntimeAbstractMethod);
  }
  if (callee->kind != kCodeBytecode) {
    if (const MethodCode* target = intrinsicTarget(callee, args, &tos)) {
      callee = target;
      goto invoke;
    }
    const uint32_t n = static_cast<uint32_t>(tos - args);
    tos = args;
    SAVE(next);
    const uint64_t result = callAnyNative(callee, args, n);
    pc = next;
    const uint8_t kind = callee->returnKind;
    if (switchPending()) {
      // The native blocked or gave way: the thread goes on after the call when it runs again.
      if (kind == kReturnReference) {
        scheduler().running->pending = ObjectRef::fromWord(static_cast<uint32_t>(result));
        SWITCH_THREADS(pc, pc, kResumePushPending);
        DISPATCH();
      }
      if (kind == kReturnWide) {
        PUSHL(static_cast<int64_t>(result));
      } else if (kind != kReturnVoid) {
        PUSH(static_cast<uint32_t>(result));
      }
      SWITCH_THREADS(pc, pc, kResumeContinue);
      DISPATCH();
    }
    if (kind == kReturnWide) {
      PUSHL(static_cast<int64_t>(result));
    } else if (kind != kReturnVoid) {
      PUSH(static_cast<uint32_t>(result));
    }
    DISPATCH();
  }
  // The callee's frame: its frame pointer is the caller's lowest word.
  const uint32_t n = static_cast<uint32_t>(tos - args);
  uint32_t* newFp = sp;
  uint32_t* newSp = newFp - frameWords(callee);
  if (__builtin_expect(reinterpret_cast<uint8_t*>(newSp) < g.limitInEffect, 0)) {
    const int32_t delta = growForCall(loop, callee, args, n, newSp, fp, sp, tos, next);
    auto move = [delta](uint32_t* p) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p) + delta); };
    fp = move(fp);
    sp = move(sp);
    tos = move(tos);
    args = move(args);
    newFp = sp;
    newSp = newFp - frameWords(callee);
  }
  writeCalleeFrame(callee, newFp, newSp, fp, args, next);
  for (uint32_t i = 0; i < n; ++i) newSp[i] = args[i];
  uint32_t* const callerFp = fp;
  uint32_t* const callerSp = sp;
  fp = newFp;
  sp = newSp;
  tos = newSp + callee->maxLocals;
  pc = callee->instructions();
  step = methodTable;
  if (__builtin_expect(callee->flags & kCodeSynchronized, 0)) {
    enterSynchronized(callee, fp, callerFp, callerSp, args, next);
    if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
  }
  if (__builtin_expect(yieldRequest.load(std::memory_order_relaxed) != 0, 0)) {
    // The call's poll, with the callee's frame in place: its arguments are its locals.
    pollAt(fp, sp, tos, pc);
    if (switchPending()) SWITCH_THREADS(pc, pc, kResumeContinue);
  }
  DISPATCH();
}

#undef SAVE
#undef PUSH
#undef POPW
#undef POPI
#undef POPF
#undef POPL
#undef POPD
#undef PUSHL
#undef PUSHD
#undef PUSHF
#undef POPREF
#undef LOCAL
#undef NULL_CHECK
#undef DISPATCH
#undef vmcase
#undef NEXT
#undef SWITCH_THREADS
#undef TAKE_BRANCH
#undef BRANCH_IF
#undef PUSH_I32
}

// Builds the frame of the loop's entry method below entryFp, with no caller; enters its monitor
// when it is synchronized. False when the home leaves the loop (after a switch).
bool enterEntryFrame(Loop& loop, Registers& r, const MethodCode* entry, const uint32_t* args) {
  uint32_t* newFp = loop.entryFp;
  uint32_t* newSp = newFp - frameWords(entry);
  if (reinterpret_cast<uint8_t*>(newSp) < g.limitInEffect) {
    // No frame of this loop exists yet: the error goes to the native caller.
    if (g.reserveUseCount != 0) VornRT_fatalError("throwStack while already using runtime reserved stack space (RRSS)");
    useReservedStack();
    raiseJava(g.stackOverflowError);
  }
  ObjectHeader* monitor = nullptr;
  if (entry->flags & kCodeSynchronized) {
    monitor = (entry->flags & kCodeStatic) ? &entry->owner->header : pointerFromWord<ObjectHeader>(args[0]);
  }
  r.sp = buildFrame(entry, newFp, args, entry->argWords, nullptr, nullptr, monitor);
  r.fp = newFp;
  r.tos = r.sp + entry->maxLocals;
  r.method = entry;
  r.pc = entry->instructions();
  g.innermostSp = r.sp;
  if (monitor == nullptr) return true;
  // Entered with the frame in place, so that a wait for the monitor leaves a walkable frame; a
  // failed entry is the caller's (no frame of this loop remains).
  saveContext(entry, r.fp, r.sp, r.tos, r.pc);
  try {
    VornRT_monitorEnter(monitor);
  } catch (const JavaThrow&) {
    Vorn_nativeCallStateAdr = Vorn_nativeFrameRecord;
    throw;
  }
  return !switchPending() || switchThreads(loop, r, r.pc, r.pc, kResumeContinue);
}

// The way out of a loop once its home runs again: its result, or its exception.
uint64_t leaveLoop(Loop& loop) {
  if (loop.exit == Loop::Exit::Throw) {
    ObjectHeader* exception = loop.home->pending;
    loop.home->pending = nullptr;
    throwJava(exception);
  }
  if (loop.exit == Loop::Exit::ReturnReference) {
    loop.result = loop.home->pending.word();
    loop.home->pending = nullptr;
  }
  return loop.result;
}

// Unwinding g.unwinding from the innermost frame of the loop, whose registers the frame record
// holds: resumes at the first handler that catches it (r set, the exception pushed), or lets it go
// on to the native code that entered the loop. False when the home leaves the loop meanwhile (the
// exception leaves with it).
bool unwind(Loop& loop, Registers& r) {
  // An exception before the entry frame exists (or after it returned) goes straight back to the
  // native caller. site: the code-map site of the frame being searched.
  NativeCallWord* const record = Vorn_nativeFrameRecord;
  uint32_t* fp = nullptr;
  const uint32_t* site = nullptr;
  if (Vorn_nativeCallStateAdr != record) {
    fp = reinterpret_cast<uint32_t*>(record[kRecordFp]);
    site = reinterpret_cast<const uint32_t*>(record[kRecordReturnAddress]);
  }
  const HandlerEntry* handler = nullptr;
  const MethodCode* method = nullptr;
  while (fp != nullptr) {
    const uint32_t mark = fp[kFrameMark];
    method = pointerFromWord<const MethodCode>(fp[kFrameMethod]);
    if (mark & kMarkHandlers) {
      handler = findHandler(pointerFromWord<const HandlerEntry>(mark & ~3u), site - 1, g.unwinding);
      if (handler != nullptr) break;
    }
    if (mark & kMarkSynchronized) {
      // The frame is left: its monitor is released before any outer handler runs.
      fp[kFrameMark] = mark & ~kMarkSynchronized;
      g.unwinding = unlockOnUnwind(g.unwinding, pointerFromWord<ObjectHeader>(fp[kFrameMonitor]));
    }
    if (fp == loop.entryFp) {
      fp = nullptr;
      break;
    }
    // A thread's first frame has no caller: its entry catches everything, so getting here is a
    // broken thread entry.
    if (fp[kFrameCallerFp] == 0) VornRT_fatalError("Uncaught exception", g.unwinding);
    site = pointerFromWord<const uint32_t>(fp[kFrameReturnAddress]);
    fp = pointerFromWord<uint32_t>(fp[kFrameCallerFp]);
  }
  ObjectHeader* exception = g.unwinding;
  g.unwinding = nullptr;
  if (handler == nullptr) {
    // On to the native code that entered the loop; first to a thread that a monitor released on
    // the way went to.
    if (switchPending()) {
      loop.home->pending = exception;
      loop.exit = Loop::Exit::Throw;
      r.fp = nullptr;
      return switchThreads(loop, r, nullptr, nullptr, kResumeReturnToCaller);
    }
    throwJava(exception);
  }
  if (exception == g.stackOverflowError && g.reserveUseCount > 0) releaseReservedStack();
  r.fp = fp;
  r.sp = fp - frameWords(method);
  r.tos = r.sp + method->maxLocals;
  r.pc = handler->handler;
  r.method = method;
  g.innermostSp = r.sp;
  if (exception == g.stackOverflowError && g.reserveUseCount == 0 && overflowTracePending() &&
      siteIsReadable(method, site)) {
    // The trace of "-Xexcept" waited for the reserve stack to be free; it prints before the
    // handler runs, the frame standing as at its faulting site (the error is a kernel root).
    saveContext(method, r.fp, r.sp, r.tos, site);
    traceStackOverflow();
    exception = g.stackOverflowError;
  }
  if (switchPending() || yieldRequest.load(std::memory_order_relaxed) != 0) {
    // A pending yield is served before the handler runs (the frame stands as at its faulting site,
    // which the collector can read), and a thread that a released monitor went to runs first.
    // Without a readable site the switch waits for the next scheduling point.
    VmThread* running = scheduler().running;
    if (siteIsReadable(method, site)) {
      running->pending = exception;
      if (yieldRequest.load(std::memory_order_relaxed) != 0 && g.reserveUseCount == 0) {
        saveContext(method, r.fp, r.sp, r.tos, site);
        servePoll();
      }
      if (switchPending()) return switchThreads(loop, r, r.pc, site, kResumePushPending);
      exception = running->pending;
      running->pending = nullptr;
    } else if (switchPending()) {
      cancelPendingSwitch();
    }
  }
  *r.tos++ = wordFromPointer(exception);
  return true;
}

// The loop of one engine level. entry null: the scheduler's loop of a slice, which runs other
// threads until its home (the thread that entered it) is current again.
uint64_t run(const MethodCode* entry, const uint32_t* args, uint32_t* entryFp) {
  Loop loop{scheduler().running, g.nesting, entryFp};
  Registers r{};
  bool entering = entry != nullptr;
  if (!entering && !switchThreads(loop, r, nullptr, nullptr, kResumeReturnToCaller)) return leaveLoop(loop);
  for (;;) {
    try {
      if (entering) {
        entering = false;
        if (!enterEntryFrame(loop, r, entry, args)) return leaveLoop(loop);
      }
      execute(loop, r);
      return leaveLoop(loop);
    } catch (const JavaThrow& thrown) {
      g.unwinding = thrown.exception;
    }
    if (!unwind(loop, r)) return leaveLoop(loop);
  }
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

uint32_t* callNativeFromCompiledCode(const MethodCode* callee, uint32_t* args, uint32_t* sp, uint32_t* fp,
                                     const uint32_t* next) {
  // The intrinsics are Java calls, which the loop makes.
  const void* function = callee->nativeFunction();
  if (function == reinterpret_cast<const void*>(&Class_runStaticInitialiser) ||
      function == reinterpret_cast<const void*>(&MainTask_invoke)) {
    return codegen::kNativeLeftToLoop;
  }
  saveAt(fp, sp, args, next);
  uint64_t result = 0;
  try {
    result = callAnyNative(callee, args, callee->argWords);
  } catch (...) {
    // Nothing unwinds through compiled code: the loop throws it again once compiled code is left.
    g_nativeOutcome.kind = NativeOutcome::kThrew;
    g_nativeOutcome.tos = args;
    g_nativeOutcome.thrown = std::current_exception();
    return nullptr;
  }
  const uint8_t kind = callee->returnKind;
  uint32_t* tos = args;
  if (switchPending() && kind == kReturnReference) {
    // The result waits with the thread, where the collector sees it.
    scheduler().running->pending = ObjectRef::fromWord(static_cast<uint32_t>(result));
    g_nativeOutcome.kind = NativeOutcome::kSwitchPushPending;
    g_nativeOutcome.tos = tos;
    return nullptr;
  }
  if (kind == kReturnWide) {
    writeLong(tos, static_cast<int64_t>(result));
    tos += 2;
  } else if (kind != kReturnVoid) {
    *tos++ = static_cast<uint32_t>(result);
  }
  if (switchPending()) {
    g_nativeOutcome.kind = NativeOutcome::kSwitch;
    g_nativeOutcome.tos = tos;
    return nullptr;
  }
  return tos;
}

namespace {

// For compiled code: pushes the frame of a call of callee with n (0 or 1) argument words (first),
// as the loop's invoke pushes it, the caller's operand top at args afterwards; where compiled code
// calls it, and the frame's lowest word. Nulls, nothing changed, when the loop is to make the call: it takes a monitor, or its
// frame crosses the stack limit (the loop grows the stack or throws).
codegen::IntrinsicCall pushCalleeFrame(const MethodCode* callee, uint32_t first, uint32_t n, uint32_t* args,
                                       uint32_t* sp, uint32_t* fp, const uint32_t* next) {
  if (callee->kind != kCodeBytecode || (callee->flags & kCodeSynchronized) != 0) return {nullptr, nullptr};
  uint32_t* const newFp = sp;
  uint32_t* const newSp = newFp - frameWords(callee);
  if (reinterpret_cast<uint8_t*>(newSp) < g.limitInEffect) return {nullptr, nullptr};
  const void* const* entry = compiledCallEntryOf(callee);
  if (entry == nullptr) return {nullptr, nullptr};
  writeCalleeFrame(callee, newFp, newSp, fp, args, next);
  if (n != 0) newSp[0] = first;
  return {entry, newSp};
}

}  // namespace

bool isIntrinsic(const MethodCode* native) {
  const void* function = native->nativeFunction();
  return function == reinterpret_cast<const void*>(&Class_runStaticInitialiser) ||
         function == reinterpret_cast<const void*>(&MainTask_invoke);
}

codegen::IntrinsicCall callIntrinsicFromCompiledCode(const MethodCode* native, uint32_t* args, uint32_t* sp,
                                                     uint32_t* fp, const uint32_t* next) {
  // The method the call names, and the words of its frame's first locals (as intrinsicTarget
  // makes them, without changing the caller's operand stack).
  const MethodCode* callee = nullptr;
  uint32_t first = 0;
  uint32_t n = 0;
  if (native->nativeFunction() == reinterpret_cast<const void*>(&Class_runStaticInitialiser)) {
    const auto* cls = pointerFromWord<const ClassObject>(args[0]);
    VORN_ASSERT(cls != nullptr && cls->staticInitialiser != nullptr);
    callee = cls->staticInitialiser;
    first = args[0];
    n = 1;
  } else {
    VORN_ASSERT(native->nativeFunction() == reinterpret_cast<const void*>(&MainTask_invoke));
    callee = pointerFromWord<const MethodCode>(args[0]);
    VORN_ASSERT(callee != nullptr && (callee->flags & kCodeStatic) && callee->argWords <= 1);
    n = callee->argWords;
    first = args[1];
  }
  return pushCalleeFrame(callee, first, n, args, sp, fp, next);
}

codegen::IntrinsicCall callInitialiserFromCompiledCode(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp) {
  // As the loop's InitClass: the class initialiser called with the class, the caller's operand top
  // below it.
  return pushCalleeFrame(pointerFromWord<const MethodCode>(pc[2]), pc[1], 1, tos, sp, fp, pc + 3);
}

namespace {

// Keeps what a routine that compiled code called threw, for the loop to throw again once compiled
// code is left after the instruction (nothing unwinds through compiled code).
uint32_t* keepThrown(uint32_t* tos) {
  g_nativeOutcome.kind = NativeOutcome::kThrew;
  g_nativeOutcome.tos = tos;
  g_nativeOutcome.thrown = std::current_exception();
  return nullptr;
}

}  // namespace

uint32_t* runInstructionFromCompiledCode(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp) {
  const uint32_t word = *pc;
  const uint8_t op = static_cast<uint8_t>(opcodeOf(word));
  switch (op) {
    case kOpNew: case kOpNewArray: case kOpMultiNewArray: {
      const uint32_t dims = op == kOpNewArray ? 1 : op == kOpMultiNewArray ? operand(word) : 0;
      VORN_ASSERT(dims <= 255 && (op != kOpMultiNewArray || dims >= 1));
      int32_t counts[256];
      tos -= dims;
      if (dims != 0) std::memcpy(counts, tos, dims * 4);
      saveAt(fp, sp, tos, pc + 2);
      auto* cls = pointerFromWord<ClassObject>(pc[1]);
      ObjectHeader* made = nullptr;
      try {
        if (op == kOpNew) {
          made = heap::VornRT_newObject(cls);
        } else if (op == kOpNewArray) {
          made = &heap::VornRT_newArray(counts[0], cls)->header;
        } else {
          made = &newMultiArray(cls, counts, dims)->header;
        }
      } catch (...) {
        return keepThrown(tos);
      }
      *tos++ = wordFromPointer(made);
      return tos;
    }
    case kOpAthrow: {
      ObjectHeader* exception = pointerFromWord<ObjectHeader>(*--tos);
      saveAt(fp, sp, tos, pc + 1);
      try {
        VornRT_throw(exception);
      } catch (...) {
        return keepThrown(tos);
      }
    }
    case kOpMonitorEnter: case kOpMonitorExit: {
      ObjectHeader* object = pointerFromWord<ObjectHeader>(*--tos);
      VmThread* self = scheduler().running;
      const bool enter = op == kOpMonitorEnter;
      if (object != nullptr && (enter ? monitorEnterQuick(object, self) : monitorExitQuick(object, self))) return tos;
      saveAt(fp, sp, tos, pc + 1);
      try {
        if (enter) {
          VornRT_monitorEnter(object);
        } else {
          VornRT_monitorExit(object);
        }
      } catch (...) {
        return keepThrown(tos);
      }
      // A thread that waits for the monitor goes on owning it after the instruction; one that gave
      // it to a thread of higher priority goes on when it runs again.
      if (switchPending()) {
        g_nativeOutcome.kind = NativeOutcome::kSwitch;
        g_nativeOutcome.tos = tos;
        return nullptr;
      }
      return tos;
    }
    default:
      VORN_ASSERT(false);
      return codegen::kNativeLeftToLoop;
  }
}

uint64_t callJava(const MethodCode* method, const uint32_t* args) {
  VORN_ASSERT(Vorn_nativeFrameRecord != nullptr);
  // Compiled code takes `this` to be non-null (the calls from Java test it).
  VORN_ASSERT((method->flags & kCodeStatic) != 0 || args[0] != 0);
  if (method->kind != kCodeBytecode) {
    // No loop applies a switch here: natives that block are called from Java only.
    const uint64_t r = callAnyNative(method, args, method->argWords);
    VORN_ASSERT(!switchPending());
    return r;
  }
  // A yield request taken down while this Java code ran is raised again for the native's caller,
  // however the code ends.
  struct RaiseDeferredYield {
    ~RaiseDeferredYield() {
      if (!g.yieldDeferred) return;
      g.yieldDeferred = false;
      yieldRequest.store(1, std::memory_order_relaxed);
    }
  } raise;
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
