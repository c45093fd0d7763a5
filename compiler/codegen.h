// The code generator: compiles a method's pre-linked instructions (kernel/image_code.h) to the
// host's machine code, which the engine runs in place of its instruction loop.
//
// Compiled code is frame-compatible with the instruction loop: it keeps the locals and the operand
// stack in the frame's slots, so the collector's code maps, the handler tables, the unwinder and
// stack traces read a frame the same whichever of the two ran it. Compiled code calls nothing
// that may collect, throw or switch threads but natives and the engine's routines for
// allocations, athrow and the monitors' slow cases (RuntimeAddresses::runInstruction), each with
// the frame saved at the instruction's site, every value written to the frame before and read
// from it after. A call or return whose monitor cannot be taken or given back at once, a check
// that fails (null, bound, divisor, cast, array-store type, the stack limit of a call) and a
// backward branch, a call or a class's initialisation while the yield request is set all leave
// the compiled code at the start of that instruction, with the frame exactly as the instruction
// loop would have it there. The loop then runs the instruction itself (throwing, calling or polling as it always
// does) and enters the compiled code again at the next instruction it reaches that is an entry
// point.
//
// Calls between bytecode methods stay in compiled code: the caller pushes the callee's frame as
// the loop would (the same words, so the collector, the unwinder and stack traces see the same
// frames) and calls the callee's compiled code on the host stack, or, while the callee has none,
// leaves to the loop at the callee's first instruction. A compiled return pops its frame, pushes
// the result on the caller's operand stack and returns into the caller's compiled code; when the
// loop entered the returning method, it returns into its entry sequence, which leaves to the loop
// at the caller's instruction after the call; when native code called it (the loop's entry frame,
// which has no caller), it leaves naming the return as run (kResumeReturned), and the loop hands
// the result to the native caller. A way out of a callee several calls deep leaves all
// of them at once (the host stack goes back to where the loop entered): every Java frame is
// already exact, and the loop goes on with the innermost, whose return continues its caller.
// A native, named by a call or reached through a vtable or an interface, is called as the loop
// calls it, with the frame saved at the call's site; when it (or one of the engine's routines)
// threw or blocked, compiled code leaves to the loop after the instruction, and the loop throws
// or switches threads as it does after its own.
//
// The generator has a processor-independent front end (codegen.cpp: it decodes the instructions,
// finds the entry points and branch targets, and drives a back end) and one back end per processor
// (the codegen_x64 files) over what all share (codegen_backend.h). Machine code lies in executable
// memory in the low 2 GB, written while not executable and made executable once written.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/image_code.h"

namespace vorn::codegen {

// Where compiled code gives control back: the instruction the engine runs next, and the frame
// (its lowest word and its frame pointer) and operand top as they stand there, which are another
// frame's than the one entered when calls or returns ran in compiled code. All are addresses in
// the low 2 GB (code, and the Java stack); four words come back in two registers.
struct Resume {
  uint32_t pc;
  uint32_t sp;
  uint32_t tos;
  uint32_t fp;
};
static_assert(sizeof(Resume) == 16);
// Set in Resume::pc (instructions are word-aligned): compiled code ran that return instruction in
// the loop's entry frame, whose caller is native code; the result is on the frame's operand stack
// (the loop hands it to the native caller, leaving a synchronized frame's monitor first).
inline constexpr uint32_t kResumeReturned = 1;
// Runs a method's compiled code from the entry point target with the frame's lowest word sp
// (slot 0) and the operand top tos.
using EnterFunction = Resume (*)(uint32_t* sp, uint32_t* tos, const void* target);

// A call site's cache of the callee it reached last (virtual calls: keyed by the callee the
// vtable gave; interface calls: by the receiver's type descriptor), and where compiled code calls
// it (MethodRecord::callEntry).
struct CallSite {
  uint32_t key = 1;  // never a code address or a descriptor
  uint32_t callee = 0;
  const void* const* entry = nullptr;
};

// A place in a method's machine code that holds an address not fixed when the code is made,
// filled in when the code is placed (at once for code compiled while the program runs, at every
// start for stored code).
enum class RelocationKind : uint8_t {
  // An address of the class image or of a static area as it stood when the code was made (value);
  // code placed at once keeps it, stored code moves it with the image it lies in.
  kAddress = 0,
  // A word or function of the runtime: target is a RuntimeSymbol.
  kRuntime = 1,
  // The word that holds where compiled callers call the method whose code word is target.
  kCallEntry = 2,
  // The method's call-site cache number target.
  kCallSite = 3,
};
inline constexpr uint8_t kRelocationKinds = 4;

struct Relocation {
  uint32_t offset = 0;  // of the first byte of the word in the method's code
  RelocationKind kind = RelocationKind::kAddress;
  uint8_t width = 0;    // 4 or 8 bytes, little-endian
  uint32_t target = 0;
  uint64_t value = 0;   // what the code holds there as made
};

// The runtime's words and functions that compiled code names.
enum RuntimeSymbol : uint32_t {
  kSymbolYieldRequest,
  kSymbolEntryStack,
  kSymbolStackLimit,
  kSymbolCallNative,
  kSymbolVirtualMiss,
  kSymbolInterfaceMiss,
  kSymbolF2I,
  kSymbolF2L,
  kSymbolD2I,
  kSymbolD2L,
  kSymbolFRem,
  kSymbolDRem,
  kSymbolRunInstruction,
  kSymbolNativeSiteEntry,
  kSymbolRunningThread,
  kSymbolInstanceOf,
  kSymbolEnterMonitorQuick,
  kSymbolExitMonitorQuick,
  // The shared call sequences (codegen_x64_stubs.cpp), made once a run.
  kSymbolCallStatic,
  kSymbolCallSpecial,
  kSymbolCallVirtual,
  kSymbolCallInterface,
  // The entry sequence and the way out every method shares (codegen_x64_stubs.cpp), made once a run.
  kSymbolEnter,
  kSymbolLeave,
  // The engine's side of a call of an intrinsic (RuntimeAddresses::callIntrinsic).
  kSymbolCallIntrinsic,
  // The engine's side of a class's initialisation (RuntimeAddresses::callInitialiser).
  kSymbolCallInitialiser,
  kRuntimeSymbols,
};

struct CompiledMethod {
  EnterFunction enter = nullptr;
  const uint8_t* code = nullptr;
  uint32_t codeBytes = 0;
  // The machine-code offset of each instruction word that is an entry point; -1 for others.
  std::vector<int32_t> entries;
  // Instructions left to the engine's loop (leave the compiled code every time they run), and
  // those compiled.
  uint32_t interpreted = 0;
  uint32_t compiledInstructions = 0;
  // The opcodes of the instructions left to the loop, in order (code compiled while the program
  // runs; stored code does not keep them).
  std::vector<uint8_t> interpretedOps;
  // Whether running the code gains more than going in and out of it costs: it has a loop, or long
  // stretches between the instructions left to the loop, or none left. Otherwise the loop runs it.
  bool worthEntering = false;
  // Where compiled callers call it (its frame pushed, rbx at its slot 0 and r12 at its operand
  // stack's bottom).
  const void* callEntry = nullptr;
  // The caches of its virtual and interface call sites (stored code: in its image's table).
  std::vector<std::unique_ptr<CallSite>> sites;
  uint32_t siteCount = 0;
  // Until placed: the machine code, where its call entry lies in it, and its relocations.
  std::vector<uint8_t> bytes;
  uint32_t callEntryOffset = 0;
  std::vector<Relocation> relocations;
};

// The machine code to run for the instruction at pc of method, or null when pc is not an entry
// point of its compiled code.
inline const void* entryAt(const CompiledMethod& compiled, const MethodCode* method, const uint32_t* pc) {
  const auto index = static_cast<size_t>(pc - method->instructions());
  if (index >= compiled.entries.size()) return nullptr;
  const int32_t offset = compiled.entries[index];
  return offset < 0 ? nullptr : compiled.code + offset;
}

// What the engine keeps for each method it runs: how many of its instructions the loop ran before
// it was compiled, and its compiled code once made (or that the generator refused it).
struct MethodRecord {
  uint32_t interpretedRuns = 0;
  uint32_t entered = 0;  // times the loop entered its compiled code
  bool tried = false;
  std::unique_ptr<CompiledMethod> compiled;
  // Where compiled callers call the method: its compiled code's call entry once it has one, the
  // stub that leaves to the loop at its first instruction before (null until a caller asks).
  const void* callEntry = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The front end's view of one instruction, as it hands it to a back end.
struct Instruction {
  const uint32_t* pc = nullptr;
  uint32_t index = 0;  // word index in the method's instructions
  uint32_t word = 0;
  uint8_t op = 0;
  uint32_t words = 0;
  // The word indices of its branch targets (-1: none) and their byte displacements.
  int32_t target[2] = {-1, -1};
  int32_t displacement[2] = {0, 0};
};

// A processor's back end. The front end calls begin, then emit for every instruction in order
// (after label when the instruction is a branch target or an entry point), then finish.
class Backend {
 public:
  virtual ~Backend() = default;
  // labelled: for each instruction word, whether a branch, a handler or an entry reaches it there.
  virtual bool begin(const MethodCode* method, const std::vector<bool>& labelled) = 0;
  // Sees every instruction of the method before begin (to choose what to keep in registers).
  virtual void survey(const std::vector<Instruction>& instructions) { (void)instructions; }
  // Marks the start of instruction index as a place reached from elsewhere (an entry point when
  // entry is set). target: a branch, a handler or the method's start reaches it; otherwise only
  // the instruction before it does, falling through, or the engine's loop once it has run that
  // instruction itself.
  virtual void label(uint32_t index, bool entry, bool target) = 0;
  // Emits the instruction; false when it left it to the engine's loop (it then emitted the way
  // out to the loop).
  virtual bool emit(const Instruction& instruction) = 0;
  // Whether the engine's loop may go on at the instruction after the one just emitted, having
  // left the compiled code in it (it ran it, or a native or a routine returned to it there). When
  // the code leaves it only for tests whose failure the loop throws for, the instruction after it
  // needs no entry point on its account.
  virtual bool resumesAfter() const { return true; }
  // Ends the code: fills bytes, callEntryOffset, relocations, siteCount and the entry offsets of
  // the instructions given to label with entry set (the code is not placed). False on failure
  // (encoding error, an address the relocations cannot name).
  virtual bool finish(CompiledMethod* out) = 0;
};

// What RuntimeAddresses::callIntrinsic gives back (in two registers): the word that holds where
// compiled code calls the method the intrinsic names, and the lowest word of the frame pushed for
// it (the method is its frame's); both null when the loop makes the call.
struct IntrinsicCall {
  const void* const* entry;
  uint32_t* calleeSp;
};

// The addresses compiled code reads beside the frame, and the engine's side of its calls.
struct RuntimeAddresses {
  const std::atomic<uint32_t>* yieldRequest = nullptr;
  // The lowest address a new frame may reach (the engine's limit in effect, which moves).
  uint8_t* const* stackLimit = nullptr;
  // The word that holds where compiled code calls callee (MethodRecord::callEntry), or null when
  // compiled code does not call it as a bytecode method (a native, an abstract slot's null). Null:
  // compiled code makes no calls and no returns (the loop makes them all).
  const void* const* (*callEntryOf)(const MethodCode* callee) = nullptr;
  // The code an interface call reaches for a receiver of descriptor: the method at index of the
  // interface's entry in the descriptor's chain; null when the chain has no such entry or the
  // class leaves the method abstract (the loop throws).
  const MethodCode* (*interfaceTarget)(uint32_t descriptor, uint32_t interfaceClass, uint32_t index) = nullptr;
  // Calls the native callee as the loop calls it, its arguments at args (the caller's frame at sp
  // and fp, the call's site next). Returns the operand top with the result pushed;
  // kNativeLeftToLoop when the loop makes the call itself (nothing happened); null when the loop
  // goes on after the call from what the engine kept (the native threw, or a thread switch is
  // due). Null: natives are called by the loop.
  uint32_t* (*callNative)(const MethodCode* callee, uint32_t* args, uint32_t* sp, uint32_t* fp,
                          const uint32_t* next) = nullptr;
  // Runs an instruction that may allocate, throw or switch threads (new, newarray, multianewarray,
  // athrow, monitorenter and monitorexit) as the loop runs it, with its operands below tos and the
  // frame at sp and fp saved at the instruction's site. Returns the operand top after it; null
  // when the loop goes on after the instruction from what the engine kept (it threw, or a thread
  // switch is due). Null: the loop runs these instructions.
  uint32_t* (*runInstruction)(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp) = nullptr;
  // instanceof of the object word against the class word, beyond the test of its own class: a
  // plain function that neither collects nor throws.
  int32_t (*instanceOf)(uint32_t object, uint32_t cls) = nullptr;
  // The running thread: a thin lock's word is its low 32 bits.
  void* const* runningThread = nullptr;
  // The common cases of entering and leaving the monitor of an object word (not null), which
  // neither block, allocate, throw nor make a scheduling point; false when nothing was done.
  bool (*enterMonitorQuick)(uint32_t object) = nullptr;
  bool (*exitMonitorQuick)(uint32_t object) = nullptr;
  // The intrinsics: natives that stand for a Java call of a bytecode method their arguments name
  // (a class's static initialiser, a method at a code address). isIntrinsic says whether a native
  // is one. callIntrinsic, given the native, its arguments at args and the caller's frame at sp
  // and fp (the call's site next), pushes the frame of the method the call names below sp, its
  // arguments in its locals and its caller's operand top at args, as the loop pushes it, and gives
  // where compiled code calls it; nothing is changed when it gives nulls (the method is
  // synchronized, or its frame would cross the stack limit: the loop makes the call). Null: the
  // loop makes these calls.
  bool (*isIntrinsic)(const MethodCode* native) = nullptr;
  IntrinsicCall (*callIntrinsic)(const MethodCode* native, uint32_t* args, uint32_t* sp, uint32_t* fp,
                                 const uint32_t* next) = nullptr;
  // The same for the initialisation of a class that is not ready (the instruction at pc, the
  // operand top tos): pushes the frame of the class initialiser the instruction names, the class
  // its argument, as the loop pushes it. Null: the loop makes these calls.
  IntrinsicCall (*callInitialiser)(const uint32_t* pc, uint32_t* tos, uint32_t* sp, uint32_t* fp) = nullptr;
  // Code made to be stored, not run now: it is not placed, and the engine's side of the call-site
  // misses stays the running engine's. isAddressWord says whether an instruction word holds an
  // address (a literal's or a class's), which such code reads from the placed image rather than
  // holding as a constant.
  bool forStorage = false;
  bool (*isAddressWord)(const uint32_t* word) = nullptr;
};
inline uint32_t* const kNativeLeftToLoop = reinterpret_cast<uint32_t*>(uintptr_t{4});

// The back end of the processor vorn runs on.
std::unique_ptr<Backend> makeHostBackend(const RuntimeAddresses& runtime);

// Compiles method (a kCodeBytecode method); null when the generator cannot. The code is placed at
// once (its relocations applied) unless runtime.forStorage.
std::unique_ptr<CompiledMethod> compileMethod(const MethodCode* method, const RuntimeAddresses& runtime);

// Makes runtime the engine's side of the call-site misses of code placed without compiling
// (stored code); compiling code to run does the same.
void useRuntime(const RuntimeAddresses& runtime);
// The address of a runtime symbol in this program; 0 when runtime lacks it.
uint64_t runtimeSymbolAddress(const RuntimeAddresses& runtime, uint32_t symbol);
// Writes value as the relocation's word into code (which holds at least offset + width bytes).
void writeRelocation(uint8_t* code, const Relocation& relocation, uint64_t value);
// Places compiled code made now: applies its relocations (runtime symbols, call entries through
// runtime.callEntryOf, its own call sites) and copies it to executable memory; fills code, enter
// and callEntry. False when a relocation cannot be resolved or no memory is to be had.
bool placeCompiled(CompiledMethod* compiled, const RuntimeAddresses& runtime);

// The stub that compiled callers call for a callee without compiled code: it leaves to the loop
// at the callee's first instruction, the callee's frame pushed (null when no executable memory is
// to be had). Placed anew after releaseCodeMemory.
const void* makeInterpretCallStub();

// Whether an instruction of this opcode never leaves compiled code (no check, no call): the
// instruction after it needs no entry point on its account.
bool neverLeaves(uint8_t op);

// ---------------------------------------------------------------------------------------------
// Executable memory: code is copied into pages that are writable and not executable, then made
// executable and not writable. releaseCodeMemory gives every page back (at engine stop, when no
// compiled code runs and none will).
const uint8_t* placeCode(const void* bytes, size_t size);
// The same, the code written by fill (false: it could not be; the bytes are then never run and
// null is returned). The bytes fill is given lie elsewhere than the code will run: compiled code
// holds no address of its own.
const uint8_t* placeCodeWith(size_t size, const std::function<bool(uint8_t* at)>& fill);
void releaseCodeMemory();
// Bytes of compiled code placed since the last release.
size_t codeMemoryUsed();
// How many times the code memory was released: code made for one release count is gone after.
uint32_t codeMemoryReleases();

}  // namespace vorn::codegen
