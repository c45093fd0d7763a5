// What every processor's back end of the code generator shares (compiler/codegen.h): the model of
// the operand values a method's straight-line code holds in registers, the bookkeeping of its
// labels, entry points, ways out and relocation records, the choice of the locals to pin, the
// finishing of its code with asmjit, and the runtime side that compiled code calls (the helpers,
// the call sites' misses, the entry sequence's host stack word, the shared sequences made once a
// run). A back end (codegen_x64.cpp) derives from BackendBase and adds its registers, its
// instructions and one emitter per instruction shape.
#pragma once

#include <asmjit/core.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/codegen.h"

namespace vorn::codegen {

// The assembler's first error, remembered: the code is then refused.
class ErrorFlag : public asmjit::ErrorHandler {
 public:
  bool failed = false;
  void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
};

// An operand-stack value the generator holds instead of the frame: an int (or reference) in a
// register's low half (the high half zero), a long in a whole register, an int constant, or the
// value of a pinned local (its register, constant the local; read only, and gone from the held
// values before anything writes a local).
struct Value {
  enum Kind : uint8_t { kInt, kWide, kConstant, kPinned };
  Kind kind = kInt;
  uint8_t reg = 0;
  int32_t constant = 0;
  int32_t words() const { return kind == kWide ? 2 : 1; }
};

inline int32_t wordsOf(const std::vector<Value>& values) {
  int32_t n = 0;
  for (const Value& v : values) n += v.words();
  return n;
}

// A way out to the engine's loop at the start of an instruction.
struct Exit {
  asmjit::Label label;
  const uint32_t* pc;
  int32_t tos;  // the operand top as the operand-stack register + 4 x tos
  std::vector<Value> values;  // the top values, held in registers, that the frame lacks there
};

// Ways out whose values other than constants lie in the same registers at the same places share
// the rest of their code: what they write to the frame and the jump to the epilogue.
struct ExitTail {
  std::vector<std::pair<Value, int32_t>> values;  // and the word each starts at (top register + 4 x it)
  int32_t tos;
  asmjit::Label label;
};

// A local whose value a register holds besides its frame slot.
struct Cached {
  uint32_t local;
  uint8_t reg;
  bool wide;
};

// Where the loop comes in with values held at an instruction reached only from the one before:
// from the operand top in its register to the held state.
struct HeldEntry {
  asmjit::Label label;
  asmjit::Label next;
  int32_t depth;  // the operand top as the operand-stack register + 4 x depth there
  std::vector<Value> values;
  std::vector<Cached> cached;
};

// A word after a method's code that holds a runtime symbol's address: one relocation however many
// places read it.
struct PoolWord {
  RuntimeSymbol symbol;
  uint64_t value;
  asmjit::Label label;
};

// The instructions that run with values held in registers: those that take their operands from
// held values and leave their results held, and those that touch no operand word (they use
// scratch registers only, and write the held values to the frame before any jump).
bool keepsValues(uint8_t op);
// The instructions that write locals as compiled code runs them.
bool writesLocals(uint8_t op);

// The locals worth pinning to registers, most used first, at most `most`: those the method's loops
// use most (each use weighs 8 times more for each loop around it), leaving out the locals that
// also hold longs, doubles or floats. A method without loops gets none: its straight-line code
// keeps the locals it just used in registers.
std::vector<uint32_t> localsToPin(const std::vector<Instruction>& instructions, size_t most);

// The processor-independent half of a back end: the state of the method being compiled, and what
// it keeps of it for finish.
class BackendBase : public Backend {
 public:
  void survey(const std::vector<Instruction>& instructions) override;
  bool resumesAfter() const override { return resumes_; }

 protected:
  BackendBase(const RuntimeAddresses& runtime, size_t pinRegisters) : runtime_(runtime), pinRegisters_(pinRegisters) {}

  // Starts the method's code: false when its instruction addresses do not fit the 32-bit
  // immediates the ways out name them with.
  bool startMethod(const MethodCode* method);
  // Makes a label for every labelled instruction and the method's own, and takes the runtime's
  // side of the call sites' misses (code made to run).
  void makeLabels(asmjit::BaseEmitter& a, const std::vector<bool>& labelled);
  // The way out at the start of the current instruction for the operand top tos (one for each
  // top, however many tests of the instruction leave there).
  asmjit::Label exitAt(asmjit::BaseEmitter& a, int32_t tos);
  // The label of the method's word that holds the symbol's address (made at its first use).
  asmjit::Label poolWord(asmjit::BaseEmitter& a, RuntimeSymbol symbol, uint64_t value);
  // Records that the word of width bytes ending at end holds value, filled in when the code is placed.
  void relocation(size_t end, RelocationKind kind, uint8_t width, uint32_t target, uint64_t value) {
    relocations_.push_back(Relocation{static_cast<uint32_t>(end - width), kind, width, target, value});
  }
  // For each way out, the tail it shares with those whose held values lie the same; the tails in
  // the order of their first way out.
  std::vector<size_t> groupExits(asmjit::BaseEmitter& a, std::vector<ExitTail>* tails);
  // Lays the emitted code out and fills out (see Backend::finish); false when it cannot.
  bool finishCode(CompiledMethod* out);

  RuntimeAddresses runtime_;
  const size_t pinRegisters_;
  asmjit::CodeHolder code_;
  ErrorFlag errors_;
  const MethodCode* method_ = nullptr;
  std::vector<asmjit::Label> labels_;
  std::vector<std::pair<uint32_t, asmjit::Label>> entries_;
  std::vector<Exit> exits_;
  std::vector<Exit> exitsHere_;  // the current instruction's
  std::vector<HeldEntry> heldEntries_;
  std::vector<PoolWord> pool_;
  asmjit::Label epilogue_;
  asmjit::Label leaveCode_;  // the way out with the instruction's address in the result register
  asmjit::Label callEntry_;
  int32_t frameBytes_ = 0;  // the method's frame: its frame pointer is slot 0 + frameBytes_
  bool calls_ = false;      // whether calls and returns are compiled
  std::vector<std::unique_ptr<CallSite>> sites_;
  std::vector<Relocation> relocations_;
  const Instruction* in_ = nullptr;
  bool resumes_ = false;  // whether the loop may go on after the current instruction from a way out
  // The operand stack's topmost values, held in registers (the frame's slots for them are stale),
  // and as they stood at the current instruction's start.
  std::vector<Value> held_;
  std::vector<Value> atStart_;
  // The locals a survey found worth pinning, most used first; the entry points' stubs that load
  // the pinned locals.
  std::vector<uint32_t> candidates_;
  std::vector<std::pair<asmjit::Label, asmjit::Label>> pinEntries_;
  std::vector<Cached> cached_;
  int32_t depth_ = 0;  // the operand top is the operand-stack register + 4 x depth_
  int32_t start_ = 0;  // the operand top at the instruction's start, relative to that register as it is now
};

// ---------------------------------------------------------------------------------------------
// The runtime side of compiled code.

// The helpers compiled code calls: plain functions that neither collect nor throw.
int32_t helperF2I(float v);
int64_t helperF2L(float v);
int32_t helperD2I(double v);
int64_t helperD2L(double v);
float helperFRem(float a, float b);
double helperDRem(double a, double b);

// The host stack pointer of the entry sequence that the engine called last: every way out of
// compiled code returns from there. Compiled code runs on one host thread; an entry nests only in a
// native that compiled code called (a native that calls Java), and that call keeps the outer
// entry's word and puts it back.
extern uintptr_t g_entryStack;
// The entry word a call site caches for a native that compiled code calls itself.
extern const void* const g_nativeSiteEntry;

// A virtual call site's miss: the callee the vtable gave, cached when compiled code can call it.
const void* const* virtualMiss(CallSite* site, uint32_t callee);
// An interface call site's miss: the receiver's descriptor and the callee its chain gives.
const void* const* interfaceMiss(CallSite* site, uint32_t descriptor, uint32_t interfaceClass, uint32_t index);

// The sequences every method shares, made once a run: the shared call sequences of each kind of
// call, the entry sequence and the way out.
enum CallStub : uint8_t { kStubStatic, kStubSpecial, kStubVirtual, kStubInterface, kStubEnter, kStubLeave,
                          kCallStubs };
// Makes and places the host's sequence of a kind for runtime (null when it cannot be).
const void* makeHostStub(CallStub kind, const RuntimeAddresses& runtime);

// The value a symbol word holds as made for one of the shared sequences: placing the code puts the
// sequence's address in this run there.
inline uint64_t sharedSequenceWord(RuntimeSymbol symbol) { return 0x5354554200000000u + symbol; }

// Bytes of machine code by where they come from, counted while VORN_CODE_FIGURES is set in the
// environment and printed to the standard error at exit: each instruction's own code by its opcode,
// and the code out of line by its kind.
enum FigureKind { kFigurePrologue = kOpcodeCount, kFigureHeldEntries, kFigurePinEntries, kFigureExits,
                  kFigureEpilogue, kFigurePool, kFigureKinds };
struct CodeFigures {
  bool on = false;
  uint64_t bytes[kFigureKinds] = {};
  uint64_t count[kFigureKinds] = {};
  uint64_t methods = 0, instructionBytes = 0, relocations = 0;
  CodeFigures();
  ~CodeFigures();
  void add(int kind, size_t bytes_) {
    bytes[kind] += bytes_;
    ++count[kind];
  }
};
extern CodeFigures g_figures;

}  // namespace vorn::codegen
