// The execution engine: runs the class image's pre-linked code (kernel/image_code.h) in place of the
// processor the image was compiled for.
//
// Java frames live on the current Java thread's stack, a locked byte[] on the heap, and have the
// compiled-frame layout that the unwinder, the backtrace and the collector read. Relative to the
// frame pointer fp (one word = 4 bytes; the stack grows down):
//
//   fp - 4    return address: the caller's next instruction (0 in a frame entered from native code)
//   fp - 8    mark word: the frame's stack pointer, or, for a method with a handler table or a
//             synchronized method, the handler table's address | 1 when it has one | 2 when
//             synchronized
//   fp - 12   the caller's frame pointer (0 ends the chain: native code called this frame)
//   fp - 16   first saved-register slot: the monitor object of a synchronized method (else 0)
//   fp - 20   the frame's method (MethodCode)
//   fp - 24   the frame's operand-stack top while it calls out
//   below     the frame slots: local k and then operand entry j at sp + 4 x slot, sp being the
//             lowest word (slot 0); a call places the callee's frame pointer at the caller's sp.
//
// So the caller's stack pointer at a call is the callee's frame pointer, and bit 6 + k of a code
// map mask names the caller's slot k.
//
// Whenever the engine calls anything that may allocate, throw, switch threads or run a native, it
// first stores its registers in the current native frame record (Part of the native-call context):
// the collector, the backtrace and the unwinder start from there. The record's words (pointer-width,
// like every word of the root stack, holding the addresses themselves): 0 the operand top, 1 the
// method, 2-5 zero, 6 the frame pointer, 7 the stack pointer, 8 the return address (the instruction
// after the one in progress). The frames' own words are 32-bit words of the Java world.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/image_code.h"
#include "kernel/object_model.h"

namespace vorn {
struct VmThread;
}

namespace vorn::engine {

// Frame words relative to the frame pointer.
inline constexpr int kFrameReturnAddress = -1;
inline constexpr int kFrameMark = -2;
inline constexpr int kFrameCallerFp = -3;
inline constexpr int kFrameMonitor = -4;
inline constexpr int kFrameMethod = -5;
inline constexpr int kFrameSavedTop = -6;
inline constexpr uint32_t kFrameHeaderWords = 6;

// Mark word bits.
inline constexpr uint32_t kMarkHandlers = 1;
inline constexpr uint32_t kMarkSynchronized = 2;

// Native frame record words as the engine fills them.
inline constexpr int kRecordTop = 0;
inline constexpr int kRecordMethod = 1;
inline constexpr int kRecordFp = 6;
inline constexpr int kRecordSp = 7;
inline constexpr int kRecordReturnAddress = 8;

// Thread switches. A switched-out thread leaves ten words on its stack, just below its lowest frame
// word, and its VmThread's saved stack pointer holds their address; its native frame record holds
// the same registers for the collector and the backtrace. The engine loop that holds a thread's
// registers switches when, after anything that may reschedule, the scheduler's current thread is no
// longer the running one (kernel/threads.h).
//
// Loops nest on the host stack (Java entered from native code), and a loop can only return to the
// native code that entered it while that code's thread is the one it runs. So a thread whose
// innermost frames belong to a nested loop (the loop's home) can be resumed only by that loop; a
// thread with no native frame between its frames can be resumed by any loop.
enum SwitchKind : uint32_t {
  kResumeContinue = 0,        // continue at the resume address
  kResumePushPending = 1,     // push the VmThread's pending reference first (a result, an exception)
  kResumeReturnToCaller = 2,  // the loop's home: leave the loop (return or throw, as it was leaving)
  kResumeNewThread = 3,       // a thread that never ran: its entry frame is built at the stack top
};

struct SwitchContext {
  uint32_t resumePc;    // where the thread goes on
  uint32_t fp;
  uint32_t sp;          // the innermost frame's lowest word
  uint32_t tos;
  uint32_t method;
  uint32_t stackLimit;  // the thread's Java limit when it left
  uint32_t loopLevel;   // the loop that must resume it; 0 any
  uint32_t kind;        // SwitchKind
  uint32_t site;        // the code-map site of the innermost frame (the frame record's return address)
  uint32_t spare;
};
static_assert(sizeof(SwitchContext) == 40);

// Stack figures (image header 0x4c, 0x50 and 0x70, and the runtime reserved stack space).
inline constexpr uint32_t kReservedStackBytes = 552;
inline constexpr uint32_t kNativeStackReserve = 12500;
inline constexpr uint32_t kThreadStackSize = 22000;
inline constexpr uint32_t kThreadStackMax = 32768;

inline uint32_t frameWords(const MethodCode* method) {
  return kFrameHeaderWords + method->maxLocals + method->maxStack;
}

// A Java thread's stack: a locked byte[]; the first 552 bytes stay free as the runtime reserve.
struct JavaStack {
  ArrayObject* array = nullptr;
  uint8_t* top = nullptr;   // just above the last byte
  uint8_t* base = nullptr;  // elements + 552: the lowest address Java frames may use
};

// The interpreter's interface calls: the code that each pair of a call site and a receiver's class
// reached last, in lines chosen by a hash of the pair (a pair whose line another took walks the
// class's interface list again). The image's code is read-only, so the cache of its sites lives
// here; it empties with the engine's statics at every VM start and stop, which are when a suite's
// image, its sites and its classes, comes and goes.
struct InterfaceCallCache {
  struct Line {
    uint32_t site;        // the address of the call's instruction; 0 a free line
    uint32_t descriptor;  // the receiver's type descriptor
    uint32_t callee;      // the MethodCode the call reached (0: the class leaves it abstract)
    uint32_t spare;
  };
  static constexpr uint32_t kLineBits = 9;
  Line lines[1u << kLineBits] = {};

  Line& lineOf(uint32_t site, uint32_t descriptor) {
    return lines[((site ^ descriptor) * 0x9e3779b1u) >> (32 - kLineBits)];
  }
};

// The engine's statics: the current thread's stack and its limits, the reserve's use count, the
// preallocated errors, and the nesting of engine loops.
struct EngineState {
  JavaStack stack;
  uint8_t* stackBase = nullptr;      // the current thread's base (lowered by the reserve)
  uint8_t* javaLimit = nullptr;      // base + 12500
  uint8_t* limitInEffect = nullptr;  // what a method entry compares its new stack pointer with
  uint32_t reserveUseCount = 0;
  uint32_t nesting = 0;              // engine loops running (1: only the outermost)
  uint32_t* innermostSp = nullptr;   // the lowest word in use by Java frames while a loop runs
  ObjectHeader* stackOverflowError = nullptr;
  ObjectHeader* illegalMonitorState = nullptr;
  ObjectHeader* unwinding = nullptr;  // the exception on its way to a handler (a root)
  ClassObject* backtraceClass = nullptr;
  uint32_t stackGrowths = 0;
  uint32_t stubStackPosition = 0;    // the native-stub stack position of the current thread
  uint32_t stubNesting = 0;          // stub natives running
  void (*pollHook)() = nullptr;      // tests: runs after every served yield poll
  // A yield request taken down at a poll of Java code that a native called: raised again when
  // that Java code returns to the native, so that a poll of its caller serves it.
  bool yieldDeferred = false;
  InterfaceCallCache interfaceCalls;
  bool started = false;
};

EngineState& state();

// The yield-request word (set by the time-slice timer); compiled code polls it at backward branches
// and calls and then calls VornRT_yieldRequested.
extern std::atomic<uint32_t> yieldRequest;

// VM start, after heapStart: the primordial thread's stack, the preallocated errors, the collector's
// walk of Java frames and the backtrace hook. engineStop undoes it before heapStop.
void engineStart();
void engineStop();

// Calls a method from native code on a nested engine loop and returns its result (one word in the
// low half, a long or double whole, 0 for void). args holds argWords words, the receiver first for
// an instance method. An exception that no Java frame handles leaves as JavaThrow. While the method
// blocks, the loop runs the other threads it can resume.
uint64_t callJava(const MethodCode* method, const uint32_t* args);

// Runs Java threads from native code in the current (primordial) thread until the scheduler makes
// it current again: the body of a slice. Returns at once when it is current.
void runScheduled();

// Whether the engine can resume the thread where it runs now (its own loop, or any loop).
bool canResume(const VmThread* thread);

// The switch context of a new thread: ten words below its stack top, to start at the thread entry.
void prepareFirstContext(VmThread* thread);

// Whether the current thread has Java frames below a native frame: then its stack cannot grow, and
// the time slice does not switch threads (a blocking operation still does).
bool javaFramesUnderNative();

// As callJava, for native code with no Java code below it (the run glue's entries into Java): an
// exception that no frame handles halts the VM with "Uncaught exception".
uint64_t callJavaOrHalt(const MethodCode* method, const uint32_t* args);

// Whether address lies in the method's instructions.
bool codeContains(const MethodCode* method, const void* address);

// Stack limits (also used by the allocator's slow path).
void useReservedStack();
void releaseReservedStack();
// Points the limits at the current stack: Java limit = base + 12500.
void installStackLimits();

// Replaces the current thread's stack with a larger one when the frames need more room: the
// result is the distance the stack moved (new - old), and *grew says whether it did.
int32_t growStack(uint8_t* wantedSp, bool* grew);

}  // namespace vorn::engine

// The argument area of the innermost stub native while it runs: word 0 the receiver (or the class
// of a static native), then the argument words.
extern const uint32_t* Vorn_stubArgumentArea;

// The poll of compiled code: the yield of the time slice (kernel/threads.h).
void VornRT_yieldRequested();
