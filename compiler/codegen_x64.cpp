// The code generator's x86-64 back end (System V calling convention), encoded with asmjit.
//
// Registers while compiled code runs: rbx the frame's lowest word (slot 0), r12 the operand
// stack's top as it stood at the last place where the two agree, r13 the address of the yield
// request word. Between such places the generator tracks the top as r12 + 4 x depth_ words, and
// brings r12 up to date before every label, jump and way out. Within straight-line code the
// topmost operand values stay in registers (r8-r11, rsi, rdi; a long in one register): they are
// written to their frame slots before every label and jump, and every way out writes the ones
// the frame lacks there, so the engine's loop, the collector and the unwinder find the frame as
// they would have made it. rax, rcx, rdx and xmm0-xmm1 are scratch within one instruction; the
// helpers called for float-to-integer conversions and remainders are plain functions that
// neither collect nor throw, called only with no values held.
//
// A method with loops keeps up to five of its int and reference locals (those its loops use most)
// in rbp, r14, r15 and then rsi and rdi (which the held values then go without) for the whole
// method: every write goes to the register and the frame slot alike, so the frame stays exact,
// and the registers are loaded from the frame wherever control comes in from outside (the entry
// points, the call entry) and after every call (the callee uses them for its own locals, and a
// collection in it may have moved the objects they refer to) and every helper call (rsi, rdi).
//
// A method's code starts with a jump to the entry sequence (one for all methods) that the engine
// calls as EnterFunction: it saves the callee-saved registers it uses, loads rbx, r12 and r13,
// keeps the host stack pointer in g_entryStack, and calls the entry point given (so that a return
// of the method entered comes back into the entry sequence). Every way out loads the instruction to run next (eax) and the operand
// top (rdx), packs them with the frame into a Resume, puts the host stack pointer back to
// g_entryStack (leaving every compiled method that called another on the way) and returns from
// the entry sequence.
//
// Calls: the caller pushes the callee's frame, points rbx at the callee's slot 0 and r12 at its
// operand stack's bottom, and calls the callee's call entry through its record's word with the
// callee's code address in rdx and its frame pointer in rcx (which the stub of a callee without
// compiled code hands to the loop). Inside a method's body the host stack stays 16-byte aligned
// for the helpers: the call entry and the entry sequence move it 8 bytes further down than the
// return address, and a return moves it back. A call keeps rbx, r12 and r13 (the callee's return
// sets rbx and r12 to the caller's frame and operand top); every other register is lost, so the
// values held in registers are written to the frame before every call (calls, returns and natives
// are not among the instructions that keep values), the cached locals are forgotten, nothing
// is held after it (the instruction after a call, where the loop may come in, holds nothing), and
// the pinned locals are loaded again.
#include <asmjit/x86.h>

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "compiler/codegen.h"
#include "kernel/engine.h"
#include "kernel/java_arith.h"
#include "kernel/object_model.h"

namespace vorn::codegen {

namespace {

using asmjit::CodeHolder;
using asmjit::Error;
using asmjit::Label;
using asmjit::x86::CondCode;
using asmjit::x86::Gp;
using asmjit::x86::Mem;
using asmjit::x86::Xmm;
namespace x = asmjit::x86;

class ErrorFlag : public asmjit::ErrorHandler {
 public:
  bool failed = false;
  void handleError(Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
};

// The helpers compiled code calls.
int32_t helperF2I(float v) { return jarith::f2i(v); }
int64_t helperF2L(float v) { return jarith::f2l(v); }
int32_t helperD2I(double v) { return jarith::d2i(v); }
int64_t helperD2L(double v) { return jarith::d2l(v); }
float helperFRem(float a, float b) { return jarith::frem(a, b); }
double helperDRem(double a, double b) { return jarith::drem(a, b); }

// The host stack pointer of the entry sequence that the engine called last: every way out of
// compiled code returns from there. Compiled code runs on one host thread; an entry nests only in a
// native that compiled code called (a native that calls Java), and that call keeps the outer
// entry's word and puts it back.
uintptr_t g_entryStack = 0;

// The engine's side of calls, for the site caches' misses.
const void* const* (*g_callEntryOf)(const MethodCode*) = nullptr;
const MethodCode* (*g_interfaceTarget)(uint32_t, uint32_t, uint32_t) = nullptr;

// Whether compiled code calls the natives a vtable or an interface gives (through the engine, as
// it calls those that calls name), and the entry word its site caches for them.
bool g_nativesThroughSites = false;
const void* const g_nativeSiteEntry = nullptr;

// The entry a call site caches for callee when it is a native that compiled code calls itself
// (not synchronized: the loop enters the monitor of those); null otherwise.
const void* const* nativeSiteEntry(const MethodCode* callee) {
  if (!g_nativesThroughSites || callee == nullptr || callee->kind == kCodeBytecode ||
      (callee->flags & kCodeSynchronized) != 0) {
    return nullptr;
  }
  return &g_nativeSiteEntry;
}

// A virtual call site's miss: the callee the vtable gave, cached when compiled code can call it.
const void* const* virtualMiss(CallSite* site, uint32_t callee) {
  const void* const* entry = g_callEntryOf(pointerFromWord<const MethodCode>(callee));
  if (entry == nullptr) entry = nativeSiteEntry(pointerFromWord<const MethodCode>(callee));
  if (entry != nullptr) *site = {callee, callee, entry};
  return entry;
}
// An interface call site's miss: the receiver's descriptor and the callee its chain gives.
const void* const* interfaceMiss(CallSite* site, uint32_t descriptor, uint32_t interfaceClass, uint32_t index) {
  const MethodCode* callee = g_interfaceTarget(descriptor, interfaceClass, index);
  if (callee == nullptr) return nullptr;
  const void* const* entry = g_callEntryOf(callee);
  if (entry == nullptr) entry = nativeSiteEntry(callee);
  if (entry != nullptr) *site = {descriptor, wordFromPointer(callee), entry};
  return entry;
}

// Notes that the instruction just emitted ends with a word of `width` bytes that the relocation
// fills in (an x86 instruction's immediate is its last field).
void relocateLast(x::Assembler& a, std::vector<Relocation>* out, RelocationKind kind, uint8_t width,
                  uint32_t target, uint64_t value) {
  out->push_back(Relocation{static_cast<uint32_t>(a.offset() - width), kind, width, target, value});
}

// rax-class register = a runtime symbol, always as a 64-bit immediate (the form a relocation fills).
void moveSymbol(x::Assembler& a, std::vector<Relocation>* out, const Gp& reg, RuntimeSymbol symbol, uint64_t value) {
  a.movabs(reg, asmjit::imm(value));
  relocateLast(a, out, RelocationKind::kRuntime, 8, symbol, value);
}

// The callee-saved registers the entry sequence keeps, in the order it pushes them.
const Gp kEntrySaved[] = {x::rbx, x::r12, x::r13, x::r14, x::r15, x::rbp};

// The way out shared by every method: eax the instruction, rdx the operand top, rbx the frame's
// slot 0 and rcx its frame pointer, packed as a Resume {pc, sp | tos, fp}; back to the entry
// sequence's host stack and its saved registers.
void emitLeave(x::Assembler& a, std::vector<Relocation>* relocations) {
  a.shl(x::rcx, 32);
  a.or_(x::rdx, x::rcx);
  a.mov(x::rcx, x::rbx);
  a.shl(x::rcx, 32);
  a.or_(x::rax, x::rcx);
  moveSymbol(a, relocations, x::rcx, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.mov(x::rsp, x::qword_ptr(x::rcx));
  a.add(x::rsp, 8);
  for (size_t i = std::size(kEntrySaved); i-- > 0;) a.pop(kEntrySaved[i]);
  a.ret();
}

// Bytes of machine code by where they come from, counted while VORN_CODE_FIGURES is set in the
// environment and printed to the standard error at exit: each instruction's own code by its opcode,
// and the code out of line by its kind.
enum FigureKind { kFigurePrologue = kOpcodeCount, kFigureHeldEntries, kFigurePinEntries, kFigureExits,
                  kFigureEpilogue, kFigurePool, kFigureKinds };
struct CodeFigures {
  bool on = std::getenv("VORN_CODE_FIGURES") != nullptr;
  uint64_t bytes[kFigureKinds] = {};
  uint64_t count[kFigureKinds] = {};
  uint64_t methods = 0, instructionBytes = 0, relocations = 0;
  void add(int kind, size_t bytes_) {
    bytes[kind] += bytes_;
    ++count[kind];
  }
  ~CodeFigures() {
    if (!on || methods == 0) return;
    static const char* const kNames[] = {
#define VORN_OPCODE_NAME(name, words, branch, branch2) #name,
        VORN_OPCODES(VORN_OPCODE_NAME)
#undef VORN_OPCODE_NAME
        "(prologue)", "(held entries)", "(pin entries)", "(ways out)", "(epilogue)",
        "(symbol words)"};
    uint64_t total = 0;
    for (uint64_t b : bytes) total += b;
    std::fprintf(stderr, "code figures: %llu methods, %llu bytes of code for %llu of instructions (%.2f a byte), "
                 "%llu relocations\n", static_cast<unsigned long long>(methods), static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(instructionBytes),
                 static_cast<double>(total) / static_cast<double>(instructionBytes ? instructionBytes : 1),
                 static_cast<unsigned long long>(relocations));
    std::vector<int> order;
    for (int k = 0; k < kFigureKinds; ++k) if (bytes[k] != 0) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](int l, int r) { return bytes[l] > bytes[r]; });
    for (int k : order) {
      std::fprintf(stderr, "  %-22s %10llu bytes %5.1f%% %8llu times %6.1f each\n", kNames[k],
                   static_cast<unsigned long long>(bytes[k]), 100.0 * static_cast<double>(bytes[k]) / static_cast<double>(total),
                   static_cast<unsigned long long>(count[k]), static_cast<double>(bytes[k]) / static_cast<double>(count[k]));
    }
  }
};
CodeFigures g_figures;

// The entry sequence that the engine calls as EnterFunction (rdi the frame's slot 0, rsi the
// operand top, rdx the entry point), shared by every method: six pushes and 8 bytes after the
// return address (16-byte aligned there, and in a method's body below the return address of the
// call and 8 bytes more), rbx, r12 and r13 loaded, the host stack pointer kept, and the entry
// point called, so that a return of the method entered comes back here.
void emitEnter(x::Assembler& a, std::vector<Relocation>* relocations, const std::atomic<uint32_t>* yieldRequest) {
  for (const Gp& r : kEntrySaved) a.push(r);
  a.sub(x::rsp, 8);
  a.mov(x::rbx, x::rdi);
  a.mov(x::r12, x::rsi);
  moveSymbol(a, relocations, x::r13, kSymbolYieldRequest, reinterpret_cast<uint64_t>(yieldRequest));
  moveSymbol(a, relocations, x::rax, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.mov(x::qword_ptr(x::rax), x::rsp);
  Label body = a.newLabel();
  a.call(body);
  // The method entered returned here: rbx and r12 are its caller's, and the words of the frame it
  // popped (just below rbx) still give the instruction after the call and the caller's frame.
  a.mov(x::eax, x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress));
  a.mov(x::ecx, x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp));
  a.mov(x::rdx, x::r12);
  emitLeave(a, relocations);
  a.bind(body);
  a.sub(x::rsp, 8);
  a.jmp(x::rdx);
}

// The conditions of the six comparisons in the instruction table's order: eq, ne, lt, ge, gt, le.
constexpr CondCode kConditions[6] = {CondCode::kE, CondCode::kNE, CondCode::kL,
                                     CondCode::kGE, CondCode::kG, CondCode::kLE};

// Element kinds of the array instructions.
enum Element { kE32, kEI8, kEU16, kEI16, kE64 };

class X64Backend final : public Backend {
 public:
  explicit X64Backend(const RuntimeAddresses& runtime) : runtime_(runtime) {}

  bool begin(const MethodCode* method, const std::vector<bool>& labelled) override {
    method_ = method;
    const auto first = reinterpret_cast<uintptr_t>(method->instructions());
    // Instruction addresses leave as 32-bit immediates.
    if (first + method->codeLength > (uintptr_t{1} << 31)) return false;
    code_.init(asmjit::Environment::host());
    code_.setErrorHandler(&errors_);
    a_ = std::make_unique<x::Assembler>(&code_);
    labels_.resize(labelled.size());
    for (size_t i = 0; i < labelled.size(); ++i) {
      if (labelled[i]) labels_[i] = a_->newLabel();
    }
    epilogue_ = a_->newLabel();
    leaveCode_ = a_->newLabel();
    callEntry_ = a_->newLabel();
    frameBytes_ = static_cast<int32_t>(4 * engine::frameWords(method));
    choosePins(method);
    calls_ = runtime_.callEntryOf != nullptr && runtime_.stackLimit != nullptr;
    if (!runtime_.forStorage) {
      g_callEntryOf = runtime_.callEntryOf;
      g_interfaceTarget = runtime_.interfaceTarget;
      g_nativesThroughSites = runtime_.callNative != nullptr;
    }
    x::Assembler& a = *a_;
    // The entry sequence, shared by every method.
    a.jmp(symbolSlot(kSymbolEnter, 0x5354554200000000u + kSymbolEnter));
    // The call entry, which falls into the first instruction.
    a.bind(callEntry_);
    a.sub(x::rsp, 8);
    loadPins();
    if (g_figures.on) g_figures.add(kFigurePrologue, a.offset());
    return !errors_.failed;
  }

  void survey(const std::vector<Instruction>& instructions) override;

  void label(uint32_t index, bool entry, bool target) override {
    if (target || !entry) {
      flush();
      cached_.clear();
      knownNonNull_ = 0;
      a_->bind(labels_[index]);
      if (entry && pinned_.empty()) entries_.push_back({index, labels_[index]});
      if (entry && !pinned_.empty()) {
        // The loop comes in through code that loads the pinned locals from its frame.
        pinEntries_.push_back({a_->newLabel(), labels_[index]});
        entries_.push_back({index, pinEntries_.back().first});
      }
      return;
    }
    // Reached only from the instruction before: the held values stay in their registers, and the
    // loop comes in through code that loads them from its frame.
    HeldEntry r{a_->newLabel(), labels_[index], depth_, held_, cached_};
    heldEntries_.push_back(r);
    a_->bind(labels_[index]);
    entries_.push_back({index, r.label});
  }

  bool emit(const Instruction& in) override {
    if (!g_figures.on) return emitOne(in);
    const size_t before = a_->offset();
    const bool compiled = emitOne(in);
    g_figures.add(in.op, a_->offset() - before);
    g_figures.instructionBytes += 4 * in.words;
    return compiled;
  }
  bool resumesAfter() const override { return resumes_; }

  bool emitOne(const Instruction& in) {
    in_ = &in;
    resumes_ = false;
    busy_ = 0;
    // Values stay in registers only across the instructions that know them; the others find
    // every operand in the frame.
    if (!keepsValues(in.op)) {
      spill();
      cached_.clear();
    }
    if (freeRegisters() < registersNeeded(in.op)) spill();
    if (writesLocals(in.op)) detachPinned();
    atStart_ = held_;
    start_ = depth_;
    exitsHere_.clear();
    if (compileHeld(in)) return true;
    const bool compiled = compile(in);
    // It may have written locals.
    cached_.clear();
    if (compiled) return true;
    // Left to the engine's loop: out at once, the frame as the instruction finds it. The code
    // after it is reached only from the loop (an entry point), with r12 the operand top.
    leaveNow();
    knownNonNull_ = 0;
    held_.clear();
    depth_ = 0;
    return false;
  }

  bool finish(CompiledMethod* out) override {
    x::Assembler& a = *a_;
    size_t mark = a.offset();
    const auto figure = [&](int kind) {
      if (g_figures.on) g_figures.add(kind, a.offset() - mark);
      mark = a.offset();
    };
    for (const HeldEntry& r : heldEntries_) {
      a.bind(r.label);
      if (r.depth != 0) a.lea(x::r12, x::ptr(x::r12, -4 * r.depth));
      int32_t at = r.depth - wordsOf(r.values);
      for (const Value& v : r.values) {
        // (a pinned local's value is in its register once the pins are loaded)
        if (v.kind == Value::kInt) a.mov(x::gpd(v.reg), W(at));
        if (v.kind == Value::kWide) a.mov(x::gpq(v.reg), Q(at));
        at += v.words();
      }
      loadCached(r.cached);
      loadPins();
      a.jmp(r.next);
    }
    figure(kFigureHeldEntries);
    for (const auto& [stub, next] : pinEntries_) {
      a.bind(stub);
      loadPins();
      a.jmp(next);
    }
    figure(kFigurePinEntries);
    // Each way out writes the constants the frame lacks and names its instruction; the ways out
    // whose other values lie in the same registers at the same places share the rest.
    struct Tail {
      std::vector<std::pair<Value, int32_t>> values;  // and the word each starts at (r12 + 4 x it)
      int32_t tos;
      Label label;
    };
    std::vector<Tail> tails;
    for (const Exit& e : exits_) {
      a.bind(e.label);
      Tail t{{}, e.tos, Label()};
      int32_t at = e.tos - wordsOf(e.values);
      for (const Value& v : e.values) {
        if (v.kind == Value::kConstant) {
          a.mov(W(at), v.constant);
        } else {
          t.values.push_back({v, at});
        }
        at += v.words();
      }
      instructionOffset(e.pc);
      const auto same = [&](const Tail& o) {
        return o.tos == t.tos && std::equal(o.values.begin(), o.values.end(), t.values.begin(), t.values.end(),
                                            [](const auto& l, const auto& r) {
                                              return l.first.kind == r.first.kind && l.first.reg == r.first.reg &&
                                                     l.second == r.second;
                                            });
      };
      auto found = std::find_if(tails.begin(), tails.end(), same);
      if (found == tails.end()) {
        t.label = a.newLabel();
        tails.push_back(t);
        found = tails.end() - 1;
      }
      a.jmp(found->label);
    }
    for (const Tail& t : tails) {
      a.bind(t.label);
      for (const auto& [v, at] : t.values) {
        if (v.kind == Value::kWide) {
          a.mov(Q(at), x::gpq(v.reg));
        } else {
          a.mov(W(at), x::gpd(v.reg));
        }
      }
      a.lea(x::rdx, x::ptr(x::r12, 4 * t.tos));
      a.jmp(epilogue_);
    }
    figure(kFigureExits);
    // eax the instruction's offset in the method's instructions: one relocated word for all the
    // ways out.
    a.bind(epilogue_);
    a.add(x::eax, wordFromPointer(method_->instructions()));
    relocateAddress(4, wordFromPointer(method_->instructions()));
    a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
    a.bind(leaveCode_);
    // The way out shared by every method.
    a.jmp(symbolSlot(kSymbolLeave, 0x5354554200000000u + kSymbolLeave));
    figure(kFigureEpilogue);
    a.align(asmjit::AlignMode::kData, 8);
    for (const PoolWord& w : pool_) {
      a.bind(w.label);
      a.embedUInt64(w.value);
      relocateLast(a, &relocations_, RelocationKind::kRuntime, 8, w.symbol, w.value);
    }
    figure(kFigurePool);
    if (g_figures.on) {
      ++g_figures.methods;
      g_figures.relocations += relocations_.size();
    }
    if (errors_.failed) return false;
    if (code_.flatten() != asmjit::kErrorOk || code_.resolveUnresolvedLinks() != asmjit::kErrorOk) return false;
    // Nothing in the code depends on where it lies but what the relocations name, and the jump
    // tables' label differences, which come out the same at any base.
    if (code_.hasUnresolvedLinks()) return false;
    for (const asmjit::RelocEntry* r : code_.relocEntries()) {
      if (r->relocType() != asmjit::RelocType::kExpression) return false;
    }
    if (!code_.relocEntries().empty() && code_.relocateToBase(0) != asmjit::kErrorOk) return false;
    const size_t size = code_.codeSize();
    if (size > UINT32_MAX / 2) return false;
    out->bytes.assign(size, 0);
    if (code_.copyFlattenedData(out->bytes.data(), size, asmjit::CopySectionFlags::kPadTargetBuffer) !=
        asmjit::kErrorOk) {
      return false;
    }
    // Every relocation names the word its instruction ends with, as emitted.
    for (const Relocation& r : relocations_) {
      if (uint64_t{r.offset} + r.width > size) return false;
      uint64_t held = 0;
      std::memcpy(&held, out->bytes.data() + r.offset, r.width);
      const uint64_t expected = r.width == 8 ? r.value : r.value & 0xffffffffu;
      if (held != expected) return false;
    }
    out->codeBytes = static_cast<uint32_t>(size);
    out->entries.assign(labels_.size(), -1);
    for (const auto& [index, label] : entries_) {
      out->entries[index] = static_cast<int32_t>(code_.labelOffsetFromBase(label));
    }
    out->callEntryOffset = static_cast<uint32_t>(code_.labelOffsetFromBase(callEntry_));
    out->relocations = std::move(relocations_);
    out->siteCount = static_cast<uint32_t>(sites_.size());
    out->sites = std::move(sites_);
    return true;
  }

 private:
  // An operand-stack value the generator holds instead of the frame: an int (or reference) in a
  // register's low half (the high half zero), a long in a whole register, an int constant, or
  // the value of a pinned local (its register, constant the local; read only, and gone from the
  // held values before anything writes a local).
  struct Value {
    enum Kind : uint8_t { kInt, kWide, kConstant, kPinned };
    Kind kind = kInt;
    uint8_t reg = 0;
    int32_t constant = 0;
    int32_t words() const { return kind == kWide ? 2 : 1; }
  };
  struct Exit {
    Label label;
    const uint32_t* pc;
    int32_t tos;  // the operand top as r12 + 4 x tos
    std::vector<Value> values;  // the top values, held in registers, that the frame lacks there
  };
  // A local whose value a register holds besides its frame slot.
  struct Cached {
    uint32_t local;
    uint8_t reg;
    bool wide;
  };
  // Where the loop comes in with values held at an instruction reached only from the one before:
  // from r12 at the operand top to the held state.
  struct HeldEntry {
    Label label;
    Label next;
    int32_t depth;  // the operand top as r12 + 4 x depth there
    std::vector<Value> values;
    std::vector<Cached> cached;
  };
  // The registers that hold values: caller-saved, and none of the scratch registers (rax, rcx,
  // rdx) the instructions use. The helpers called for conversions and remainders clobber them:
  // the instructions that call one hold no values.
  static constexpr uint8_t kValueRegisters[] = {8, 9, 10, 11, 7, 6};
  // The registers that hold pinned locals: callee-saved first (kept across the helpers and
  // natives), then two taken from the value registers.
  static constexpr uint8_t kPinRegisters[] = {5, 14, 15, 6, 7};
  static constexpr size_t kCalleeSavedPins = 3;
  static constexpr uint8_t kNoPin = 0xff;
  // The most registers one instruction takes for the values it makes.
  static constexpr int kRegistersPerInstruction = 3;

  static bool keepsValues(uint8_t op);
  static int registersNeeded(uint8_t op);
  bool compileHeld(const Instruction& in);

  static int32_t wordsOf(const std::vector<Value>& values) {
    int32_t n = 0;
    for (const Value& v : values) n += v.words();
    return n;
  }
  // Writes values to the frame, the topmost word ending at r12 + 4 x top.
  void storeAll(const std::vector<Value>& values, int32_t top) {
    int32_t at = top - wordsOf(values);
    for (const Value& v : values) {
      switch (v.kind) {
        case Value::kInt: case Value::kPinned: a_->mov(W(at), x::gpd(v.reg)); break;
        case Value::kWide: a_->mov(Q(at), x::gpq(v.reg)); break;
        case Value::kConstant: a_->mov(W(at), v.constant); break;
      }
      at += v.words();
    }
  }
  // Writes every held value to its frame slot: the frame then holds the whole operand stack.
  void spill() {
    storeAll(held_, depth_);
    held_.clear();
  }
  uint32_t usedRegisters() const {
    uint32_t used = busy_;
    for (const auto* values : {&held_, &atStart_}) {
      for (const Value& v : *values) {
        if (v.kind == Value::kInt || v.kind == Value::kWide) used |= 1u << v.reg;
      }
    }
    return used;
  }
  int freeRegisters() const {
    int n = 0;
    for (uint8_t r : valueRegisters()) n += (usedRegisters() >> r & 1) == 0 ? 1 : 0;
    return n;
  }
  // A register no value holds, taken for the rest of the instruction.
  uint8_t take() {
    const uint32_t used = usedRegisters();
    uint32_t caching = 0;
    for (const Cached& c : cached_) caching |= 1u << c.reg;
    for (const uint32_t avoid : {used | caching, used}) {
      for (uint8_t r : valueRegisters()) {
        if ((avoid >> r & 1) == 0) {
          busy_ |= 1u << r;
          forget(r);
          return r;
        }
      }
    }
    // emit leaves kRegistersPerInstruction registers free.
    errors_.failed = true;
    return kValueRegisters[0];
  }
  void push(const Value& v) {
    held_.push_back(v);
    depth_ += v.words();
  }
  void pushInt(uint8_t reg) { push(Value{Value::kInt, reg, 0}); }
  void pushWide(uint8_t reg) { push(Value{Value::kWide, reg, 0}); }
  // The top int word: held, or loaded from the frame into a register.
  Value popInt() {
    if (!held_.empty() && held_.back().kind != Value::kWide) {
      const Value v = held_.back();
      held_.pop_back();
      depth_ -= 1;
      return v;
    }
    spill();  // a long's half: from the frame
    depth_ -= 1;
    const uint8_t r = take();
    a_->mov(x::gpd(r), W(depth_));
    return Value{Value::kInt, r, 0};
  }
  // The top two words as a long.
  Value popWide() {
    if (!held_.empty() && held_.back().kind == Value::kWide) {
      const Value v = held_.back();
      held_.pop_back();
      depth_ -= 2;
      return v;
    }
    spill();
    depth_ -= 2;
    const uint8_t r = take();
    a_->mov(x::gpq(r), Q(depth_));
    return Value{Value::kWide, r, 0};
  }
  // A register holding the int v that the instruction may overwrite once it has made every test
  // that leaves (the exits write the values as they were at the instruction's start).
  uint8_t own(const Value& v) {
    if (v.kind == Value::kPinned) {
      const uint8_t r = take();
      a_->mov(x::gpd(r), x::gpd(v.reg));
      return r;
    }
    if (v.kind != Value::kConstant) {
      forget(v.reg);
      return v.reg;
    }
    return use(v);
  }
  uint8_t ownWide(const Value& v) {
    forget(v.reg);
    return v.reg;
  }
  // A register holding the int v, only to be read.
  uint8_t use(const Value& v) {
    if (v.kind != Value::kConstant) return v.reg;
    const uint8_t r = take();
    a_->mov(x::gpd(r), v.constant);
    return r;
  }

  // Locals whose values registers hold besides their frame slots (which every write still
  // updates), within straight-line code: forgotten at labels that jumps reach, at the
  // instructions that write locals or call helpers without knowing of them, and when the register
  // is taken or written. The loop coming in after an instruction it ran loads them again.
  void forget(uint8_t reg) {
    std::erase_if(cached_, [reg](const Cached& c) { return c.reg == reg; });
  }
  // Forgets what overlaps the local (two words when wide).
  void forgetLocal(uint32_t local, bool wide) {
    const uint32_t last = local + (wide ? 1 : 0);
    std::erase_if(cached_, [&](const Cached& c) { return c.local <= last && local <= c.local + (c.wide ? 1 : 0); });
  }
  // Notes that reg holds the local just written.
  void wrote(uint32_t local, bool wide, const Value& v) {
    forgetLocal(local, wide);
    if ((v.kind == Value::kInt && pin(local) == kNoPin) || v.kind == Value::kWide) {
      cached_.push_back({local, v.reg, wide});
    }
  }
  // A register holding the local's value (taken for the instruction), only to be read.
  uint8_t localRegister(uint32_t local, bool wide) {
    if (!wide && pin(local) != kNoPin) return pin(local);
    for (const Cached& c : cached_) {
      if (c.local == local && c.wide == wide) {
        busy_ |= 1u << c.reg;
        return c.reg;
      }
    }
    const uint8_t r = take();
    if (wide) {
      a_->mov(x::gpq(r), local64(local));
    } else {
      a_->mov(x::gpd(r), this->local(local));
    }
    cached_.push_back({local, r, wide});
    return r;
  }
  // Pushes the local's value: its register when no other value holds it, else a copy.
  void pushLocal(uint32_t local, bool wide) {
    if (!wide && pin(local) != kNoPin) {
      push(Value{Value::kPinned, pin(local), static_cast<int32_t>(local)});
      return;
    }
    const uint32_t usedBefore = usedRegisters();
    uint8_t r = localRegister(local, wide);
    if ((usedBefore >> r & 1) != 0) {
      const uint8_t copy = take();
      if (wide) {
        a_->mov(x::gpq(copy), x::gpq(r));
      } else {
        a_->mov(x::gpd(copy), x::gpd(r));
      }
      r = copy;
    }
    push(Value{wide ? Value::kWide : Value::kInt, r, 0});
  }
  // Loads the cached locals from the frame.
  void loadCached(const std::vector<Cached>& cached) {
    for (const Cached& c : cached) {
      if (c.wide) {
        a_->mov(x::gpq(c.reg), local64(c.local));
      } else {
        a_->mov(x::gpd(c.reg), local(c.local));
      }
    }
  }
  // Pinned locals: the int and reference locals that a method's loops use most live in registers
  // from the method's entry to its every way out. Their frame slots stay exact (every write goes to
  // both), so a way out, the collector and the unwinder find the frame as the loop makes it; the
  // registers are loaded from the frame wherever control comes from outside the compiled code
  // (the entry points, the call entry) and after every call that may collect or run other
  // compiled code (calls, natives), which may have moved the objects they refer to.
  uint8_t pin(uint32_t local) const { return local < pins_.size() ? pins_[local] : kNoPin; }
  std::span<const uint8_t> valueRegisters() const {
    const size_t taken = pinned_.size() > kCalleeSavedPins ? pinned_.size() - kCalleeSavedPins : 0;
    return {kValueRegisters, std::size(kValueRegisters) - taken};
  }
  void choosePins(const MethodCode* method) {
    pins_.assign(method->maxLocals, kNoPin);
    pinned_.clear();
    pinMask_ = 0;
    knownNonNull_ = 0;
    for (const uint32_t local : candidates_) {
      if (local >= method->maxLocals || pinned_.size() == std::size(kPinRegisters)) continue;
      pins_[local] = kPinRegisters[pinned_.size()];
      pinMask_ |= 1u << pins_[local];
      pinned_.push_back(local);
    }
  }
  void loadPins() {
    for (const uint32_t local : pinned_) a_->mov(x::gpd(pins_[local]), this->local(local));
    knownNonNull_ = 0;
  }
  // Forgets what is known of a pinned local's value once it is written.
  void pinWritten(uint32_t l) {
    if (pin(l) != kNoPin) knownNonNull_ &= ~(1u << pin(l));
  }
  // After a call of a plain function (which keeps the callee-saved registers).
  void reloadVolatilePins() {
    for (size_t i = kCalleeSavedPins; i < pinned_.size(); ++i) {
      a_->mov(x::gpd(pins_[pinned_[i]]), local(pinned_[i]));
    }
  }
  // Held values of pinned locals move to registers of their own (or all go to the frame).
  void detachPinned() {
    for (Value& v : held_) {
      if (v.kind != Value::kPinned) continue;
      if (freeRegisters() == 0) {
        spill();
        break;
      }
      const uint8_t r = take();
      a_->mov(x::gpd(r), x::gpd(v.reg));
      v = Value{Value::kInt, r, 0};
    }
    busy_ = 0;
  }
  // Writes an int (reference) local: its frame slot and its register.
  void setLocal(uint32_t l, const Value& v) {
    const Mem slot = local(l);
    if (v.kind == Value::kConstant) {
      a_->mov(slot, v.constant);
    } else {
      a_->mov(slot, x::gpd(v.reg));
    }
    pinWritten(l);
    if (pin(l) != kNoPin) {
      if (v.kind == Value::kConstant) {
        a_->mov(x::gpd(pin(l)), v.constant);
      } else if (v.reg != pin(l)) {
        a_->mov(x::gpd(pin(l)), x::gpd(v.reg));
      }
    }
    wrote(l, false, v);
  }
  // Writes a long local (two slots) from reg.
  void setLocal64(uint32_t l, uint8_t reg) {
    a_->mov(local64(l), x::gpq(reg));
    pinWritten(l);
    pinWritten(l + 1);
    if (pin(l) != kNoPin) a_->mov(x::gpd(pin(l)), x::gpd(reg));
    if (pin(l + 1) != kNoPin) {
      a_->mov(x::gpq(pin(l + 1)), x::gpq(reg));
      a_->shr(x::gpq(pin(l + 1)), 32);
    }
    wrote(l, true, Value{Value::kWide, reg, 0});
  }
  // Writes a float local from xmm0.
  void setLocalFloat(uint32_t l) {
    a_->movss(local(l), x::xmm0);
    pinWritten(l);
    if (pin(l) != kNoPin) a_->movd(x::gpd(pin(l)), x::xmm0);
  }
  // An int local as an operand: its register when pinned, else its frame slot.
  asmjit::Operand localOperand(uint32_t l) {
    if (pin(l) != kNoPin) return x::gpd(pin(l));
    return local(l);
  }
  static bool writesLocals(uint8_t op);

  // Drops words from the top.
  void drop(int32_t words) {
    while (words > 0 && !held_.empty()) {
      if (held_.back().words() > words) {
        spill();
        break;
      }
      words -= held_.back().words();
      depth_ -= held_.back().words();
      held_.pop_back();
    }
    depth_ -= words;
  }

  // Operand-stack words relative to r12 (word i at r12 + 4 i), locals relative to rbx.
  static Mem W(int32_t i) { return x::dword_ptr(x::r12, 4 * i); }
  static Mem Q(int32_t i) { return x::qword_ptr(x::r12, 4 * i); }
  static Mem local(uint32_t i) { return x::dword_ptr(x::rbx, static_cast<int32_t>(4 * i)); }
  static Mem local64(uint32_t i) { return x::qword_ptr(x::rbx, static_cast<int32_t>(4 * i)); }

  // Writes the held values to the frame and brings r12 up to the operand top.
  void flush() {
    spill();
    if (depth_ == 0) return;
    a_->lea(x::r12, x::ptr(x::r12, 4 * depth_));
    start_ -= depth_;
    depth_ = 0;
  }

  // The way out at the start of the current instruction (operands as the instruction finds them),
  // for the r12 of the place where it is jumped to. The loop runs the instruction and goes on
  // after it.
  Label leave() {
    resumes_ = true;
    return leaveToThrow();
  }
  // The same, for a test whose failure the loop always throws for (null, bound, divisor, cast):
  // the loop never goes on after the instruction from there.
  Label leaveToThrow() {
    for (const Exit& e : exitsHere_) {
      if (e.tos == start_) return e.label;
    }
    Exit e{a_->newLabel(), in_->pc, start_, atStart_};
    exits_.push_back(e);
    exitsHere_.push_back(e);
    return e.label;
  }

  void leaveNow() {
    x::Assembler& a = *a_;
    resumes_ = true;
    storeAll(atStart_, start_);
    a.lea(x::rdx, x::ptr(x::r12, 4 * start_));
    instructionOffset(in_->pc);
    a.jmp(epilogue_);
  }

  // Jumps to branch target b; a backward jump first polls: with the yield request set, out at
  // the instruction's start, so that the loop runs the branch and serves the request. r12 must be
  // up to date.
  void jumpTo(int b) {
    if (in_->displacement[b] <= 0) {
      a_->cmp(x::dword_ptr(x::r13), 0);
      a_->jne(leave());
    }
    a_->jmp(labels_[static_cast<size_t>(in_->target[b])]);
  }
  // Flags set by a comparison: to branch target 0 when cc holds.
  void branchIf(CondCode cc) {
    if (in_->displacement[0] > 0) {
      a_->j(cc, labels_[static_cast<size_t>(in_->target[0])]);
      return;
    }
    Label skip = a_->newLabel();
    a_->j(asmjit::x86::negateCond(cc), skip);
    jumpTo(0);
    a_->bind(skip);
  }
  // Flags set: to target 0 when cc holds, else to target 1.
  void chooseTarget(CondCode cc) {
    Label first = a_->newLabel();
    a_->j(cc, first);
    jumpTo(1);
    a_->bind(first);
    jumpTo(0);
  }

  void callHelper(RuntimeSymbol symbol, const void* function) {
    a_->call(symbolSlot(symbol, reinterpret_cast<uint64_t>(function)));
  }
  // The method's word that holds a runtime symbol's address: one word a symbol after its code,
  // filled by one relocation however many places read it.
  Mem symbolSlot(RuntimeSymbol symbol, uint64_t value) {
    for (const PoolWord& w : pool_) {
      if (w.symbol == symbol) return x::qword_ptr(w.label);
    }
    pool_.push_back(PoolWord{symbol, value, a_->newLabel()});
    return x::qword_ptr(pool_.back().label);
  }
  // reg = a runtime symbol's address.
  void moveSymbolHere(const Gp& reg, RuntimeSymbol symbol, uint64_t value) { a_->mov(reg, symbolSlot(symbol, value)); }
  // eax = the offset of the method's instruction at pc from its first (the epilogue adds where the
  // instructions lie).
  void instructionOffset(const uint32_t* pc) {
    a_->mov(x::eax, static_cast<uint32_t>(4 * (pc - method_->instructions())));
  }
  // eax = an address of the image or a static area (its relocation moves it with them).
  void address32(uint32_t value) {
    a_->mov(x::eax, value);
    relocateLast(*a_, &relocations_, RelocationKind::kAddress, 4, 0, value);
  }
  // The instruction just emitted ends with an address of the image or of a static area.
  void relocateAddress(uint8_t width, uint64_t value) {
    relocateLast(*a_, &relocations_, RelocationKind::kAddress, width, 0, value);
  }
  // reg = the address of the method's call-site cache number site.
  void moveSite(const Gp& reg, uint32_t site) {
    const auto value = reinterpret_cast<uint64_t>(sites_[site].get());
    a_->movabs(reg, asmjit::imm(value));
    relocateLast(*a_, &relocations_, RelocationKind::kCallSite, 8, site, value);
  }

  // ecx = the Java comparison of xmm0 and xmm1 (floats or doubles), nanResult when unordered.
  void floatCompare(bool isDouble, int32_t nanResult) {
    x::Assembler& a = *a_;
    Label done = a.newLabel();
    if (isDouble) {
      a.ucomisd(x::xmm0, x::xmm1);
    } else {
      a.ucomiss(x::xmm0, x::xmm1);
    }
    a.mov(x::ecx, nanResult);
    a.jp(done);
    a.mov(x::ecx, 0);
    a.je(done);
    a.mov(x::ecx, 1);
    a.ja(done);
    a.mov(x::ecx, -1);
    a.bind(done);
  }

  static uint64_t wide(const uint32_t* p) { return uint64_t{p[1]} << 32 | p[0]; }

  bool compile(const Instruction& in);
  bool compileCall(const Instruction& in);
  bool compileReturn(const Instruction& in);
  bool callNative(const Instruction& in, const MethodCode* callee, uint32_t n);
  bool callIntrinsic(const Instruction& in, const MethodCode* callee, uint32_t n);
  bool initialiseClass(const Instruction& in, const uint8_t* state);
  void callPushedFrame();
  void enterCallee();
  void pushFrameAndCall(const MethodCode* callee, uint32_t argWords, const uint32_t* next);
  void callThroughStub(RuntimeSymbol stub, uint32_t operandWord);
  void endCallThroughStub(RuntimeSymbol stub);
  bool runInEngine(const Instruction& in);
  void callKeepingEntryStack(RuntimeSymbol symbol, const void* function);
  void callNativeIn(uint32_t argWords, const uint32_t* next);
  void takeOperandTop(const uint32_t* next);
  bool compileMonitor(const Instruction& in);
  bool compileTypeTest(const Instruction& in);
  void storeCheck(uint8_t array, uint8_t value, bool mayBeNull);
  void loadRunningThread(const Gp& into);
  bool canSynchronize(const MethodCode* callee) const;
  void enterCalleeMonitor(const MethodCode* callee, int32_t argWords);
  void markSynchronizedFrame(const MethodCode* callee, int32_t argWords);
  bool exitFrameMonitor(const Label& entryReturn);
  void returnToNative(const Label& at, const uint32_t* pc, int32_t tos);

  RuntimeAddresses runtime_;
  CodeHolder code_;
  ErrorFlag errors_;
  std::unique_ptr<x::Assembler> a_;
  const MethodCode* method_ = nullptr;
  std::vector<Label> labels_;
  std::vector<std::pair<uint32_t, Label>> entries_;
  std::vector<Exit> exits_;
  std::vector<HeldEntry> heldEntries_;
  std::vector<Exit> exitsHere_;
  Label epilogue_;
  struct PoolWord {
    RuntimeSymbol symbol;
    uint64_t value;
    Label label;
  };
  std::vector<PoolWord> pool_;
  Label leaveCode_;  // the way out with eax the instruction's address
  Label callEntry_;
  int32_t frameBytes_ = 0;  // the method's frame: its frame pointer is rbx + frameBytes_
  bool calls_ = false;      // whether calls and returns are compiled
  std::vector<std::unique_ptr<CallSite>> sites_;
  std::vector<Relocation> relocations_;
  const Instruction* in_ = nullptr;
  bool resumes_ = false;  // whether the loop may go on after the current instruction from a way out
  // The operand stack's topmost values, held in registers (the frame's slots for them are stale),
  // and as they stood at the current instruction's start.
  std::vector<Value> held_;
  std::vector<Value> atStart_;
  // The locals a survey found worth pinning, most used first; the register of each local
  // (kNoPin: none); the pinned locals; the entry points' stubs that load them.
  std::vector<uint32_t> candidates_;
  std::vector<uint8_t> pins_;
  std::vector<uint32_t> pinned_;
  std::vector<std::pair<Label, Label>> pinEntries_;
  uint32_t pinMask_ = 0;  // the registers of pinned locals
  // The registers of pinned locals whose values a null test passed since the last place that
  // other code reaches (every way there passes that test) and since they were last written.
  uint32_t knownNonNull_ = 0;
  std::vector<Cached> cached_;
  uint32_t busy_ = 0;  // registers taken by the current instruction
  int32_t depth_ = 0;  // the operand top is r12 + 4 x depth_
  int32_t start_ = 0;  // the operand top at the instruction's start, relative to r12 as it is now
};

// The instructions that run with values held in registers: those compileHeld emits, and those
// that touch no operand word (they use scratch registers only, and write the held values to the
// frame before any jump).
bool X64Backend::keepsValues(uint8_t op) {
  if ((op >= kOpIfEq && op <= kOpIfLe) || (op >= kOpIfICmpEq && op <= kOpIfICmpLe) || op == kOpIfACmpEq ||
      op == kOpIfACmpNe || (op >= kOpIfICmpEqLL && op <= kOpIfICmpLeLL) ||
      (op >= kOpIfICmpEqLK && op <= kOpIfICmpLeLK) || (op >= kOpIfEqL && op <= kOpIfLeL) ||
      (op >= kOpIfFCmpEqLK && op <= kOpIfFCmpLeLK) || (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK) ||
      (op >= kOpGetStaticI8 && op <= kOpGetStaticRef) || (op >= kOpPutStaticI8 && op <= kOpPutStaticRef) ||
      (op >= kOpGetFieldI8 && op <= kOpGetFieldRef) || (op >= kOpPutFieldI8 && op <= kOpPutFieldRef)) {
    return true;
  }
  switch (op) {
    case kOpNop: case kOpPushImm: case kOpPush32: case kOpPush64: case kOpLoad: case kOpLoad2: case kOpStore:
    case kOpStore2: case kOpPop: case kOpPop2: case kOpDup:
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64:
    case kOpAStore32: case kOpAStore64: case kOpAStoreI8: case kOpAStore16: case kOpAStoreRef: case kOpArrayLength:
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl: case kOpIShr:
    case kOpIUShr: case kOpIDiv: case kOpIRem: case kOpINeg: case kOpIInc:
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLDiv: case kOpLRem:
    case kOpLNeg: case kOpLShl: case kOpLShr: case kOpLUShr:
    case kOpI2L: case kOpL2I: case kOpI2B: case kOpI2C: case kOpI2S: case kOpLCmp:
    case kOpIfNull: case kOpIfNonNull: case kOpGoto: case kOpIIncGoto: case kOpInitClass:
    case kOpLoadLL: case kOpGetFieldL32: case kOpGetFieldL32Store: case kOpGetFieldThis32:
    case kOpALoad32LL: case kOpALoadI8LL: case kOpALoadU16LL: case kOpALoadI16LL:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L: case kOpALoad32LLStore:
    case kOpAStore32LLK: case kOpAStoreI8LLK: case kOpAStore16LLK:
    case kOpAStore32LLL: case kOpAStoreI8LLL: case kOpAStore16LLL:
    case kOpIAddLLStore: case kOpISubLLStore: case kOpIAddLKStore:
    case kOpIAddK: case kOpIMulK: case kOpIAndK: case kOpIOrK: case kOpIXorK: case kOpIShlK: case kOpIShrK:
    case kOpIUShrK:
    case kOpIAddKStore: case kOpIMulKStore: case kOpIAndKStore: case kOpIOrKStore: case kOpIXorKStore:
    case kOpIShlKStore: case kOpIShrKStore: case kOpIUShrKStore:
    case kOpLAddK: case kOpLMulK: case kOpLShlK: case kOpLShrK: case kOpLUShrK:
    case kOpLMulLK: case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK: case kOpLAddStore2: case kOpLAddKStore2:
      return true;
    default:
      return false;
  }
}

// The most registers the instruction takes for its results and the operands it copies: one for
// those that compute in an operand's register (a constant or a pinned local's value takes one),
// two for a load of a local, kRegistersPerInstruction for the others.
int X64Backend::registersNeeded(uint8_t op) {
  if ((op >= kOpIfEq && op <= kOpIfLe) || (op >= kOpIfICmpEq && op <= kOpIfICmpLe) || op == kOpIfACmpEq ||
      op == kOpIfACmpNe || (op >= kOpGetFieldI8 && op <= kOpGetFieldW32) || op == kOpGetFieldRef ||
      (op >= kOpIAddK && op <= kOpIUShrK)) {
    return 1;
  }
  switch (op) {
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl: case kOpIShr:
    case kOpIUShr: case kOpINeg: case kOpI2B: case kOpI2C: case kOpI2S: case kOpArrayLength: case kOpStore:
    case kOpIfNull: case kOpIfNonNull: case kOpPushImm: case kOpPush32: case kOpPop:
      return 1;
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLNeg: case kOpI2L:
    case kOpL2I: case kOpLAddK: case kOpLMulK: case kOpLShlK: case kOpLShrK: case kOpLUShrK: case kOpLCmp:
    case kOpLShl: case kOpLShr: case kOpLUShr: case kOpLAddStore2: case kOpLAddKStore2: case kOpStore2:
      return 1;
    case kOpLoad: case kOpLoad2: case kOpGetFieldL32: case kOpGetFieldThis32:
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L:
      return 2;
    default:
      return kRegistersPerInstruction;
  }
}

// The instructions that write locals as compiled code runs them.
bool X64Backend::writesLocals(uint8_t op) {
  if ((op >= kOpIAddKStore && op <= kOpIUShrKStore) || (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK)) return true;
  switch (op) {
    case kOpStore: case kOpStore2: case kOpIInc: case kOpIAddLKStore: case kOpIAddLLStore: case kOpISubLLStore:
    case kOpALoad32LLStore: case kOpLAddStore2: case kOpLAddKStore2: case kOpIIncGoto: case kOpFAddStore:
    case kOpFMulKStore: case kOpGetFieldL32Store:
      return true;
    default:
      return false;
  }
}

namespace {

// Calls use(local) for every int or reference local the instruction reads or writes in a way that
// a register serves (compare-and-branch, array and field access, arithmetic into locals), and
// other(local) for the locals it uses otherwise (longs, doubles, floats).
template <class Use, class Other>
void localsOf(const Instruction& in, Use&& use, Other&& other) {
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  const uint32_t* pc = in.pc;
  if ((op >= kOpIfICmpEqLL && op <= kOpIfICmpLeLL) || (op >= kOpALoad32LL && op <= kOpALoadI16LL) ||
      (op >= kOpAStore32LLK && op <= kOpAStore16LLK) || op == kOpLoadLL || op == kOpIAddLKStore) {
    use(firstLocal(word));
    use(secondLocal(word));
    return;
  }
  if ((op >= kOpIfICmpEqLK && op <= kOpIfICmpLeLK) || (op >= kOpIfEqL && op <= kOpIfLeL) ||
      (op >= kOpALoad32L && op <= kOpALoadI16L) || op == kOpLoad || op == kOpStore || op == kOpIInc ||
      op == kOpIIncGoto) {
    use(operand(word));
    return;
  }
  if ((op >= kOpAStore32LLL && op <= kOpAStore16LLL) || op == kOpIAddLLStore || op == kOpISubLLStore ||
      op == kOpALoad32LLStore) {
    use(localA(word));
    use(localB(word));
    use(localC(word));
    return;
  }
  if (op >= kOpIAddKStore && op <= kOpIUShrKStore) {
    use(pc[1]);
    return;
  }
  if (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK) {
    const uint32_t n = op - kOpGotoIfEqLL;
    const bool increments = n >= 6;
    const uint32_t testWord = increments ? pc[2] : word;
    if (increments) use(operand(word));
    if ((n % 6) >= 3) {
      use(operand(testWord));
    } else {
      use(firstLocal(testWord));
      use(secondLocal(testWord));
    }
    return;
  }
  switch (op) {
    case kOpGetFieldL32: use(localA(word)); return;
    case kOpGetFieldThis32: use(0); return;
    case kOpGetFieldL32Store: use(localA(word)); use(pc[1]); return;
    case kOpLoad2: case kOpStore2: case kOpLAddStore2: case kOpLAddKStore2: case kOpLMulLK:
      other(operand(word));
      other(operand(word) + 1);
      return;
    case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK:
      other(word >> 14);
      other((word >> 14) + 1);
      return;
    case kOpFAddStore: case kOpFMulKStore: case kOpFMulLK: case kOpFAddLK: other(operand(word)); return;
    default:
      if (op >= kOpIfFCmpEqLK && op <= kOpIfFCmpLeLK) other(word >> 9);
      return;
  }
}

}  // namespace

// Chooses the locals to pin: those the method's loops use most (each use weighs 8 times more for
// each loop around it), leaving out the locals that also hold longs, doubles or floats. A method
// without loops pins none: its straight-line code keeps the locals it just used in registers.
void X64Backend::survey(const std::vector<Instruction>& instructions) {
  candidates_.clear();
  if (instructions.empty()) return;
  const Instruction& last = instructions.back();
  std::vector<int32_t> depthChange(size_t{last.index} + last.words + 1, 0);
  bool loops = false;
  for (const Instruction& in : instructions) {
    for (int b = 0; b < 2; ++b) {
      if (in.target[b] < 0 || in.displacement[b] > 0) continue;
      depthChange[static_cast<size_t>(in.target[b])] += 1;
      depthChange[size_t{in.index} + 1] -= 1;
      loops = true;
    }
  }
  if (!loops) return;
  std::vector<uint64_t> weight;
  std::vector<bool> excluded;
  auto grow = [&](uint32_t local) {
    if (local >= weight.size()) {
      weight.resize(size_t{local} + 1, 0);
      excluded.resize(size_t{local} + 1, false);
    }
  };
  int32_t depth = 0;
  size_t at = 0;
  for (const Instruction& in : instructions) {
    for (; at <= in.index; ++at) depth += depthChange[at];
    if (depth <= 0) continue;
    const uint64_t w = uint64_t{1} << (3 * std::min(depth, 6));
    localsOf(
        in,
        [&](uint32_t local) {
          grow(local);
          weight[local] += w;
        },
        [&](uint32_t local) {
          grow(local);
          excluded[local] = true;
        });
  }
  std::vector<uint32_t> order;
  for (uint32_t local = 0; local < weight.size(); ++local) {
    if (weight[local] != 0 && !excluded[local]) order.push_back(local);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) { return weight[l] > weight[r]; });
  if (order.size() > std::size(kPinRegisters)) order.resize(std::size(kPinRegisters));
  candidates_ = order;
}

// The instructions that take their operands from held values (or the frame) and leave their
// results held; false for the others, which compile emits.
bool X64Backend::compileHeld(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  auto d = [](uint8_t r) { return x::gpd(r); };
  auto q = [](uint8_t r) { return x::gpq(r); };
  // The null test of a reference operand: out at the instruction's start when it fails.
  auto nullTest = [&](uint8_t r) {
    if ((knownNonNull_ >> r & 1) != 0) return;
    a.test(d(r), d(r));
    a.jz(leaveToThrow());
    knownNonNull_ |= 1u << r & pinMask_;
  };
  // The null and bound tests of an array and an index: out when either fails.
  auto arrayTest = [&](uint8_t array, uint8_t index) {
    nullTest(array);
    a.cmp(d(index), x::dword_ptr(q(array), offsetof(ArrayObject, length)));
    a.jae(leaveToThrow());
  };
  auto element = [&](uint8_t array, uint8_t index, Element kind) {
    static constexpr uint32_t kShift[] = {2, 0, 1, 1, 3};
    return x::ptr(q(array), q(index), kShift[kind], ArrayObject::kElementsOffset);
  };
  // Loads an element (a field) into r, the low half for the narrow kinds.
  auto loadInto = [&](uint8_t r, Mem m, Element kind) {
    switch (kind) {
      case kE32: m.setSize(4); a.mov(d(r), m); break;
      case kEI8: m.setSize(1); a.movsx(d(r), m); break;
      case kEU16: m.setSize(2); a.movzx(d(r), m); break;
      case kEI16: m.setSize(2); a.movsx(d(r), m); break;
      case kE64: m.setSize(8); a.mov(q(r), m); break;
    }
  };
  // Stores v (an int of the given kind, or a long) at m.
  auto storeTo = [&](Mem m, const Value& v, Element kind) {
    static constexpr uint32_t kSize[] = {4, 1, 2, 2, 8};
    m.setSize(kSize[kind]);
    if (v.kind == Value::kConstant) {
      const int32_t c = kind == kEI8 ? static_cast<int8_t>(v.constant)
                        : kind == kEU16 || kind == kEI16 ? static_cast<int16_t>(v.constant) : v.constant;
      a.mov(m, c);
      return;
    }
    switch (kind) {
      case kE32: a.mov(m, d(v.reg)); break;
      case kEI8: a.mov(m, x::gpb(v.reg)); break;
      case kEU16: case kEI16: a.mov(m, x::gpw(v.reg)); break;
      case kE64: a.mov(m, q(v.reg)); break;
    }
  };
  static constexpr Element kFieldElement[] = {kEI8, kEU16, kEI16, kE32, kE64, kE32};
  auto load64 = [&](uint8_t r, uint64_t k) {
    if (static_cast<int64_t>(k) == static_cast<int32_t>(k)) {
      a.mov(q(r), static_cast<int32_t>(k));  // sign-extended
    } else {
      a.mov(q(r), asmjit::imm(k));
    }
  };
  // One of the int operations on r with the int operand v. which: 0 add, 1 mul, 2 and, 3 or,
  // 4 xor, 5 shl, 6 shr, 7 ushr (the order of the instructions with a constant), 8 sub.
  auto intOp = [&](int which, uint8_t r, const Value& v) {
    if (v.kind == Value::kConstant) {
      const int32_t k = v.constant;
      switch (which) {
        case 0: a.add(d(r), k); break;
        case 1: a.imul(d(r), d(r), k); break;
        case 2: a.and_(d(r), k); break;
        case 3: a.or_(d(r), k); break;
        case 4: a.xor_(d(r), k); break;
        case 5: a.shl(d(r), k & 31); break;
        case 6: a.sar(d(r), k & 31); break;
        case 7: a.shr(d(r), k & 31); break;
        default: a.sub(d(r), k); break;
      }
      return;
    }
    switch (which) {
      case 0: a.add(d(r), d(v.reg)); break;
      case 1: a.imul(d(r), d(v.reg)); break;
      case 2: a.and_(d(r), d(v.reg)); break;
      case 3: a.or_(d(r), d(v.reg)); break;
      case 4: a.xor_(d(r), d(v.reg)); break;
      case 5: case 6: case 7:
        a.mov(x::ecx, d(v.reg));
        if (which == 5) a.shl(d(r), x::cl);
        if (which == 6) a.sar(d(r), x::cl);
        if (which == 7) a.shr(d(r), x::cl);
        break;
      default: a.sub(d(r), d(v.reg)); break;
    }
  };
  auto longShift = [&](uint8_t r, uint8_t kind, uint32_t n) {  // kind 0 shl, 1 shr, 2 ushr
    if (kind == 0) a.shl(q(r), n);
    if (kind == 1) a.sar(q(r), n);
    if (kind == 2) a.shr(q(r), n);
  };

  if (op >= kOpIfEq && op <= kOpIfLe) {
    const uint8_t r = use(popInt());
    flush();
    a.test(d(r), d(r));
    branchIf(kConditions[op - kOpIfEq]);
    return true;
  }
  if ((op >= kOpIfICmpEq && op <= kOpIfICmpLe) || op == kOpIfACmpEq || op == kOpIfACmpNe) {
    const Value b = popInt();
    const uint8_t r = use(popInt());
    flush();
    if (b.kind == Value::kConstant) {
      a.cmp(d(r), b.constant);
    } else {
      a.cmp(d(r), d(b.reg));
    }
    branchIf(op == kOpIfACmpEq ? CondCode::kE : op == kOpIfACmpNe ? CondCode::kNE : kConditions[op - kOpIfICmpEq]);
    return true;
  }
  if (op >= kOpGetStaticI8 && op <= kOpGetStaticRef) {
    const auto kind = static_cast<FieldKind>(op - kOpGetStaticI8);
    const uint8_t r = take();
    address32(pc[1]);
    loadInto(r, x::ptr(x::rax), kFieldElement[kind]);
    push(Value{kind == kFieldW64 ? Value::kWide : Value::kInt, r, 0});
    return true;
  }
  if (op >= kOpPutStaticI8 && op <= kOpPutStaticRef) {
    const auto kind = static_cast<FieldKind>(op - kOpPutStaticI8);
    const Value v = kind == kFieldW64 ? popWide() : popInt();
    address32(pc[1]);
    storeTo(x::ptr(x::rax), v, kFieldElement[kind]);
    return true;
  }
  if (op >= kOpGetFieldI8 && op <= kOpGetFieldRef) {
    const auto kind = static_cast<FieldKind>(op - kOpGetFieldI8);
    const uint8_t object = own(popInt());
    nullTest(object);
    const uint8_t r = kind == kFieldW64 ? take() : object;
    loadInto(r, x::ptr(q(object), static_cast<int32_t>(operand(word))), kFieldElement[kind]);
    push(Value{kind == kFieldW64 ? Value::kWide : Value::kInt, r, 0});
    return true;
  }
  if (op >= kOpPutFieldI8 && op <= kOpPutFieldRef) {
    const auto kind = static_cast<FieldKind>(op - kOpPutFieldI8);
    const Value v = kind == kFieldW64 ? popWide() : popInt();
    const uint8_t object = use(popInt());
    nullTest(object);
    storeTo(x::ptr(q(object), static_cast<int32_t>(operand(word))), v, kFieldElement[kind]);
    return true;
  }

  switch (op) {
    case kOpPushImm:
      push(Value{Value::kConstant, 0, signedOperand(word)});
      return true;
    case kOpPush32:
      if (runtime_.isAddressWord != nullptr && runtime_.isAddressWord(pc + 1)) {
        // A literal's or a class's address: moved with the image it lies in.
        const uint8_t r = take();
        a.mov(d(r), pc[1]);
        relocateAddress(4, pc[1]);
        push(Value{Value::kInt, r, 0});
        return true;
      }
      push(Value{Value::kConstant, 0, static_cast<int32_t>(pc[1])});
      return true;
    case kOpPush64: {
      const uint8_t r = take();
      load64(r, wide(pc + 1));
      pushWide(r);
      return true;
    }
    case kOpLoad:
      pushLocal(operand(word), false);
      return true;
    case kOpLoad2:
      pushLocal(operand(word), true);
      return true;
    case kOpLoadLL:
      pushLocal(firstLocal(word), false);
      pushLocal(secondLocal(word), false);
      return true;
    case kOpStore:
      setLocal(operand(word), popInt());
      return true;
    case kOpStore2:
      setLocal64(operand(word), popWide().reg);
      return true;
    case kOpPop:
      drop(1);
      return true;
    case kOpPop2:
      drop(2);
      return true;
    case kOpDup: {
      const Value v = popInt();
      push(v);
      if (v.kind == Value::kConstant || v.kind == Value::kPinned) {
        push(v);
      } else {
        const uint8_t r = take();
        a.mov(d(r), d(v.reg));
        pushInt(r);
      }
      return true;
    }

    // Arrays.
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64: {
      static constexpr Element kKinds[] = {kE32, kE64, kEI8, kEU16, kEI16};
      const Element kind = kKinds[op - kOpALoad32];
      const uint8_t index = use(popInt());
      const uint8_t array = own(popInt());
      arrayTest(array, index);
      loadInto(array, element(array, index, kind), kind);
      push(Value{kind == kE64 ? Value::kWide : Value::kInt, array, 0});
      return true;
    }
    case kOpALoad32LL: case kOpALoadI8LL: case kOpALoadU16LL: case kOpALoadI16LL:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L: {
      static constexpr Element kKinds[] = {kE32, kEI8, kEU16, kEI16};
      const bool locals = op <= kOpALoadI16LL;
      const Element kind = kKinds[locals ? op - kOpALoad32LL : op - kOpALoad32L];
      uint8_t array = 0;
      uint8_t index = 0;
      uint8_t r = 0;
      if (locals) {
        array = localRegister(firstLocal(word), false);
        index = localRegister(secondLocal(word), false);
        arrayTest(array, index);
        r = take();
      } else {
        index = localRegister(operand(word), false);
        array = own(popInt());
        arrayTest(array, index);
        r = array;
      }
      loadInto(r, element(array, index, kind), kind);
      pushInt(r);
      return true;
    }
    case kOpAStore32: case kOpAStore64: case kOpAStoreI8: case kOpAStore16: case kOpAStoreRef: {
      const Element kind = op == kOpAStore64 ? kE64 : op == kOpAStoreI8 ? kEI8 : op == kOpAStore16 ? kEU16 : kE32;
      const Value v = kind == kE64 ? popWide() : popInt();
      const uint8_t index = use(popInt());
      const uint8_t array = use(popInt());
      if (op == kOpAStoreRef && !(v.kind == Value::kConstant && v.constant == 0)) {
        const uint8_t r = use(v);
        if (runtime_.instanceOf == nullptr) {
          // No type test to call: only null inline, any other value left to the loop.
          a.test(d(r), d(r));
          a.jnz(leave());
        } else {
          arrayTest(array, index);
          storeCheck(array, r, v.kind != Value::kConstant);
          storeTo(element(array, index, kind), v, kind);
          return true;
        }
      }
      arrayTest(array, index);
      storeTo(element(array, index, kind), v, kind);
      return true;
    }
    case kOpArrayLength: {
      const uint8_t array = own(popInt());
      nullTest(array);
      a.mov(d(array), x::dword_ptr(q(array), offsetof(ArrayObject, length)));
      pushInt(array);
      return true;
    }

    // int arithmetic.
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl:
    case kOpIShr: case kOpIUShr: {
      const int which = op == kOpIAdd ? 0 : op == kOpIMul ? 1 : op == kOpIAnd ? 2 : op == kOpIOr ? 3
                      : op == kOpIXor ? 4 : op == kOpIShl ? 5 : op == kOpIShr ? 6 : op == kOpIUShr ? 7 : 8;
      const Value b = popInt();
      const uint8_t r = own(popInt());
      intOp(which, r, b);
      pushInt(r);
      return true;
    }
    case kOpIDiv: case kOpIRem: {
      Label normal = a.newLabel(), done = a.newLabel();
      const Value b = popInt();
      const Value v = popInt();
      if (b.kind == Value::kConstant) {
        a.mov(x::ecx, b.constant);
      } else {
        a.mov(x::ecx, d(b.reg));
      }
      a.test(x::ecx, x::ecx);
      a.jz(leaveToThrow());
      const uint8_t r = own(v);
      a.mov(x::eax, d(r));
      a.cmp(x::ecx, -1);
      a.jne(normal);
      // x / -1 is the negation (MIN_VALUE / -1 wraps), x % -1 is 0: no idiv, which would trap.
      if (op == kOpIDiv) {
        a.neg(x::eax);
      } else {
        a.xor_(x::eax, x::eax);
      }
      a.jmp(done);
      a.bind(normal);
      a.cdq();
      a.idiv(x::ecx);
      if (op == kOpIRem) a.mov(x::eax, x::edx);
      a.bind(done);
      a.mov(d(r), x::eax);
      pushInt(r);
      return true;
    }
    case kOpINeg: {
      const uint8_t r = own(popInt());
      a.neg(d(r));
      pushInt(r);
      return true;
    }
    case kOpI2B: case kOpI2C: case kOpI2S: {
      const uint8_t r = own(popInt());
      if (op == kOpI2B) a.movsx(d(r), x::gpb(r));
      if (op == kOpI2C) a.movzx(d(r), x::gpw(r));
      if (op == kOpI2S) a.movsx(d(r), x::gpw(r));
      pushInt(r);
      return true;
    }
    case kOpIAddK: case kOpIMulK: case kOpIAndK: case kOpIOrK: case kOpIXorK: case kOpIShlK: case kOpIShrK:
    case kOpIUShrK: {
      const uint8_t r = own(popInt());
      intOp(op - kOpIAddK, r, Value{Value::kConstant, 0, signedOperand(word)});
      pushInt(r);
      return true;
    }
    case kOpIAddKStore: case kOpIMulKStore: case kOpIAndKStore: case kOpIOrKStore: case kOpIXorKStore:
    case kOpIShlKStore: case kOpIShrKStore: case kOpIUShrKStore: {
      const uint8_t r = own(popInt());
      intOp(op - kOpIAddKStore, r, Value{Value::kConstant, 0, signedOperand(word)});
      setLocal(pc[1], Value{Value::kInt, r, 0});
      return true;
    }

    // long arithmetic, each long in one register.
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLAddStore2: {
      const uint8_t b = popWide().reg;
      const uint8_t r = ownWide(popWide());
      switch (op) {
        case kOpLSub: a.sub(q(r), q(b)); break;
        case kOpLMul: a.imul(q(r), q(b)); break;
        case kOpLAnd: a.and_(q(r), q(b)); break;
        case kOpLOr: a.or_(q(r), q(b)); break;
        case kOpLXor: a.xor_(q(r), q(b)); break;
        default: a.add(q(r), q(b)); break;
      }
      if (op == kOpLAddStore2) {
        setLocal64(operand(word), r);
      } else {
        pushWide(r);
      }
      return true;
    }
    case kOpLDiv: case kOpLRem: {
      Label normal = a.newLabel(), done = a.newLabel();
      const uint8_t b = popWide().reg;
      const uint8_t r = ownWide(popWide());
      a.test(q(b), q(b));
      a.jz(leaveToThrow());
      a.mov(x::rax, q(r));
      a.cmp(q(b), -1);
      a.jne(normal);
      if (op == kOpLDiv) {
        a.neg(x::rax);
      } else {
        a.xor_(x::eax, x::eax);
      }
      a.jmp(done);
      a.bind(normal);
      a.cqo();
      a.idiv(q(b));
      if (op == kOpLRem) a.mov(x::rax, x::rdx);
      a.bind(done);
      a.mov(q(r), x::rax);
      pushWide(r);
      return true;
    }
    case kOpLNeg: {
      const uint8_t r = ownWide(popWide());
      a.neg(q(r));
      pushWide(r);
      return true;
    }
    case kOpLShl: case kOpLShr: case kOpLUShr: {
      const Value n = popInt();
      const uint8_t r = ownWide(popWide());
      if (n.kind == Value::kConstant) {
        longShift(r, static_cast<uint8_t>(op - kOpLShl), static_cast<uint32_t>(n.constant) & 63);
      } else {
        a.mov(x::ecx, d(n.reg));
        if (op == kOpLShl) a.shl(q(r), x::cl);
        if (op == kOpLShr) a.sar(q(r), x::cl);
        if (op == kOpLUShr) a.shr(q(r), x::cl);
      }
      pushWide(r);
      return true;
    }
    case kOpLAddK: case kOpLMulK: case kOpLAddKStore2: {
      const uint8_t r = ownWide(popWide());
      const uint64_t k = wide(pc + 1);
      if (static_cast<int64_t>(k) == static_cast<int32_t>(k)) {
        if (op == kOpLMulK) {
          a.imul(q(r), q(r), static_cast<int32_t>(k));
        } else {
          a.add(q(r), static_cast<int32_t>(k));
        }
      } else {
        a.mov(x::rcx, asmjit::imm(k));
        if (op == kOpLMulK) {
          a.imul(q(r), x::rcx);
        } else {
          a.add(q(r), x::rcx);
        }
      }
      if (op == kOpLAddKStore2) {
        setLocal64(operand(word), r);
      } else {
        pushWide(r);
      }
      return true;
    }
    case kOpLShlK: case kOpLShrK: case kOpLUShrK: {
      const uint8_t r = ownWide(popWide());
      longShift(r, static_cast<uint8_t>(op - kOpLShlK), operand(word) & 63);
      pushWide(r);
      return true;
    }
    case kOpLMulLK: {
      const uint8_t l = localRegister(operand(word), true);
      const uint8_t r = take();
      a.mov(q(r), q(l));
      a.mov(x::rcx, asmjit::imm(wide(pc + 1)));
      a.imul(q(r), x::rcx);
      pushWide(r);
      return true;
    }
    case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK: {
      const uint8_t l = localRegister(word >> 14, true);
      const uint8_t r = take();
      a.mov(q(r), q(l));
      longShift(r, static_cast<uint8_t>(op - kOpLShlLK), (word >> 8) & 63);
      pushWide(r);
      return true;
    }
    case kOpI2L: {
      const Value v = popInt();
      const uint8_t r = v.kind == Value::kConstant ? take() : own(v);
      if (v.kind == Value::kConstant) {
        a.mov(q(r), v.constant);
      } else {
        a.movsxd(q(r), d(r));
      }
      pushWide(r);
      return true;
    }
    case kOpL2I: {
      const uint8_t r = ownWide(popWide());
      a.mov(d(r), d(r));  // the high half zero, as every held int has it
      pushInt(r);
      return true;
    }
    case kOpLCmp: {
      const uint8_t b = popWide().reg;
      const uint8_t r = ownWide(popWide());
      a.cmp(q(r), q(b));
      a.setg(x::cl);
      a.setl(x::dl);
      a.movzx(d(r), x::cl);
      a.movzx(x::edx, x::dl);
      a.sub(d(r), x::edx);
      pushInt(r);
      return true;
    }

    // Locals to locals.
    case kOpIInc: case kOpIAddLKStore: case kOpIAddLLStore: case kOpISubLLStore: {
      const bool increment = op == kOpIInc;
      const uint32_t from = increment ? operand(word) : op == kOpIAddLKStore ? firstLocal(word) : localA(word);
      const uint32_t to = increment ? from : op == kOpIAddLKStore ? secondLocal(word) : localC(word);
      if (increment && pin(from) != kNoPin) {
        pinWritten(from);
        a.add(d(pin(from)), static_cast<int32_t>(pc[1]));
        a.mov(local(from), d(pin(from)));
        forgetLocal(from, false);
        return true;
      }
      const uint8_t l = localRegister(from, false);
      const uint8_t r = take();
      if (op == kOpIAddLLStore || op == kOpISubLLStore) {
        const uint8_t m = localRegister(localB(word), false);
        a.mov(d(r), d(l));
        if (op == kOpIAddLLStore) {
          a.add(d(r), d(m));
        } else {
          a.sub(d(r), d(m));
        }
      } else {
        a.lea(d(r), x::ptr(q(l), static_cast<int32_t>(pc[1])));
      }
      setLocal(to, Value{Value::kInt, r, 0});
      return true;
    }
    case kOpALoad32LLStore: {
      const uint8_t array = localRegister(localA(word), false);
      const uint8_t index = localRegister(localB(word), false);
      arrayTest(array, index);
      const uint8_t r = take();
      loadInto(r, element(array, index, kE32), kE32);
      setLocal(localC(word), Value{Value::kInt, r, 0});
      return true;
    }
    case kOpAStore32LLK: case kOpAStoreI8LLK: case kOpAStore16LLK:
    case kOpAStore32LLL: case kOpAStoreI8LLL: case kOpAStore16LLL: {
      const bool constant = op <= kOpAStore16LLK;
      const uint32_t n = constant ? op - kOpAStore32LLK : op - kOpAStore32LLL;
      const Element kind = n == 0 ? kE32 : n == 1 ? kEI8 : kEU16;
      const uint8_t array = localRegister(constant ? firstLocal(word) : localA(word), false);
      const uint8_t index = localRegister(constant ? secondLocal(word) : localB(word), false);
      arrayTest(array, index);
      const Value v = constant ? Value{Value::kConstant, 0, static_cast<int32_t>(pc[1])}
                               : Value{Value::kInt, localRegister(localC(word), false), 0};
      storeTo(element(array, index, kind), v, kind);
      return true;
    }

    // Fields through locals.
    case kOpGetFieldL32: {
      const uint8_t object = localRegister(localA(word), false);
      nullTest(object);
      const uint8_t r = take();
      a.mov(d(r), x::dword_ptr(q(object), static_cast<int32_t>(word >> 16)));
      pushInt(r);
      return true;
    }
    case kOpGetFieldThis32: {  // local 0 is `this` throughout: never null
      const uint8_t object = localRegister(0, false);
      const uint8_t r = take();
      a.mov(d(r), x::dword_ptr(q(object), static_cast<int32_t>(operand(word))));
      pushInt(r);
      return true;
    }

    // Jumps on held values.
    case kOpIfNull: case kOpIfNonNull: {
      const uint8_t r = use(popInt());
      flush();
      a.test(d(r), d(r));
      branchIf(op == kOpIfNull ? CondCode::kE : CondCode::kNE);
      return true;
    }
    default:
      return false;
  }
}

bool X64Backend::compile(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const int32_t t = depth_;
  const uint8_t op = in.op;

  // Families first.
  if (op >= kOpIfICmpEqLL && op <= kOpIfICmpLeLL) {
    flush();
    if (pin(firstLocal(word)) != kNoPin) {
      a.emit(x::Inst::kIdCmp, localOperand(firstLocal(word)), localOperand(secondLocal(word)));
    } else {
      a.mov(x::eax, local(firstLocal(word)));
      a.emit(x::Inst::kIdCmp, x::eax, localOperand(secondLocal(word)));
    }
    branchIf(kConditions[op - kOpIfICmpEqLL]);
    return true;
  }
  if (op >= kOpIfICmpEqLK && op <= kOpIfICmpLeLK) {
    flush();
    a.emit(x::Inst::kIdCmp, localOperand(operand(word)), asmjit::imm(static_cast<int32_t>(pc[1])));
    branchIf(kConditions[op - kOpIfICmpEqLK]);
    return true;
  }
  if (op >= kOpIfEqL && op <= kOpIfLeL) {
    flush();
    a.emit(x::Inst::kIdCmp, localOperand(operand(word)), asmjit::imm(0));
    branchIf(kConditions[op - kOpIfEqL]);
    return true;
  }
  if (op >= kOpIfFCmpEqLK && op <= kOpIfFCmpLeLK) {
    a.movss(x::xmm0, local(word >> 9));
    a.mov(x::eax, pc[1]);
    a.movd(x::xmm1, x::eax);
    floatCompare(false, (word & 0x100) != 0 ? 1 : -1);
    flush();
    a.cmp(x::ecx, 0);
    branchIf(kConditions[op - kOpIfFCmpEqLK]);
    return true;
  }
  if (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK) {
    // The loop tests: eq, lt, le of locals (LL) or of a local and a constant (LK), after an
    // optional increment, choosing between two targets.
    static constexpr CondCode kLoop[3] = {CondCode::kE, CondCode::kL, CondCode::kLE};
    const uint32_t n = op - kOpGotoIfEqLL;  // 0-2 LL, 3-5 LK, 6-8 IIncLL, 9-11 IIncLK
    const bool increments = n >= 6;
    const bool constant = (n % 6) >= 3;
    const CondCode cc = kLoop[n % 3];
    flush();
    const uint32_t testWord = increments ? pc[2] : word;
    const uint32_t counter = operand(word);
    // eax: the incremented counter, stored only once no way out remains before the jump.
    if (increments) {
      a.emit(x::Inst::kIdMov, x::eax, localOperand(counter));
      a.add(x::eax, static_cast<int32_t>(pc[1]));
    }
    auto value = [&](uint32_t l, const Gp& into) {
      if (increments && l == counter) {
        a.mov(into, x::eax);
      } else {
        a.emit(x::Inst::kIdMov, into, localOperand(l));
      }
    };
    if (constant) {
      value(operand(testWord), x::ecx);
      a.cmp(x::ecx, static_cast<int32_t>(pc[increments ? 3 : 1]));
    } else {
      value(firstLocal(testWord), x::ecx);
      value(secondLocal(testWord), x::edx);
      a.cmp(x::ecx, x::edx);
    }
    if (!increments) {
      chooseTarget(cc);
      return true;
    }
    Label first = a.newLabel();
    a.j(cc, first);
    for (int b : {1, 0}) {
      if (b == 0) a.bind(first);
      if (in.displacement[b] <= 0) {
        a.cmp(x::dword_ptr(x::r13), 0);
        a.jne(leave());
      }
      a.mov(local(counter), x::eax);
      pinWritten(counter);
      if (pin(counter) != kNoPin) a.mov(x::gpd(pin(counter)), x::eax);
      a.jmp(labels_[static_cast<size_t>(in.target[b])]);
    }
    return true;
  }

  switch (op) {
    case kOpNop:
      return true;

    // Stack shuffles the held values know nothing of.
    case kOpDupX1:  // b a -> a b a
      a.mov(x::eax, W(t - 1));
      a.mov(x::ecx, W(t - 2));
      a.mov(W(t - 2), x::eax);
      a.mov(W(t - 1), x::ecx);
      a.mov(W(t), x::eax);
      depth_ = t + 1;
      return true;
    case kOpDupX2:  // c b a -> a c b a
      a.mov(x::eax, W(t - 1));
      a.mov(x::ecx, W(t - 2));
      a.mov(x::edx, W(t - 3));
      a.mov(W(t - 3), x::eax);
      a.mov(W(t - 2), x::edx);
      a.mov(W(t - 1), x::ecx);
      a.mov(W(t), x::eax);
      depth_ = t + 1;
      return true;
    case kOpDup2:
      a.mov(x::rax, Q(t - 2));
      a.mov(Q(t), x::rax);
      depth_ = t + 2;
      return true;
    case kOpDup2X1:  // c b a -> b a c b a
      a.mov(x::eax, W(t - 1));
      a.mov(x::ecx, W(t - 2));
      a.mov(x::edx, W(t - 3));
      a.mov(W(t - 3), x::ecx);
      a.mov(W(t - 2), x::eax);
      a.mov(W(t - 1), x::edx);
      a.mov(W(t), x::ecx);
      a.mov(W(t + 1), x::eax);
      depth_ = t + 2;
      return true;
    case kOpDup2X2:  // d c b a -> b a d c b a
      a.mov(x::eax, W(t - 1));
      a.mov(x::ecx, W(t - 2));
      a.mov(x::edx, W(t - 3));
      a.mov(x::r11d, W(t - 4));
      a.mov(W(t - 4), x::ecx);
      a.mov(W(t - 3), x::eax);
      a.mov(W(t - 2), x::r11d);
      a.mov(W(t - 1), x::edx);
      a.mov(W(t), x::ecx);
      a.mov(W(t + 1), x::eax);
      depth_ = t + 2;
      return true;
    case kOpSwap:
      a.mov(x::eax, W(t - 1));
      a.mov(x::ecx, W(t - 2));
      a.mov(W(t - 1), x::ecx);
      a.mov(W(t - 2), x::eax);
      return true;

    // float and double arithmetic.
    case kOpFAdd: case kOpFSub: case kOpFMul: case kOpFDiv:
      a.movss(x::xmm0, W(t - 2));
      if (op == kOpFAdd) a.addss(x::xmm0, W(t - 1));
      if (op == kOpFSub) a.subss(x::xmm0, W(t - 1));
      if (op == kOpFMul) a.mulss(x::xmm0, W(t - 1));
      if (op == kOpFDiv) a.divss(x::xmm0, W(t - 1));
      a.movss(W(t - 2), x::xmm0);
      depth_ = t - 1;
      return true;
    case kOpFRem:
      a.movss(x::xmm0, W(t - 2));
      a.movss(x::xmm1, W(t - 1));
      callHelper(kSymbolFRem, reinterpret_cast<const void*>(&helperFRem));
      reloadVolatilePins();
      a.movss(W(t - 2), x::xmm0);
      depth_ = t - 1;
      return true;
    case kOpDAdd: case kOpDSub: case kOpDMul: case kOpDDiv:
      a.movsd(x::xmm0, Q(t - 4));
      if (op == kOpDAdd) a.addsd(x::xmm0, Q(t - 2));
      if (op == kOpDSub) a.subsd(x::xmm0, Q(t - 2));
      if (op == kOpDMul) a.mulsd(x::xmm0, Q(t - 2));
      if (op == kOpDDiv) a.divsd(x::xmm0, Q(t - 2));
      a.movsd(Q(t - 4), x::xmm0);
      depth_ = t - 2;
      return true;
    case kOpDRem:
      a.movsd(x::xmm0, Q(t - 4));
      a.movsd(x::xmm1, Q(t - 2));
      callHelper(kSymbolDRem, reinterpret_cast<const void*>(&helperDRem));
      reloadVolatilePins();
      a.movsd(Q(t - 4), x::xmm0);
      depth_ = t - 2;
      return true;
    case kOpFNeg:
      a.xor_(W(t - 1), static_cast<int32_t>(0x80000000u));
      return true;
    case kOpDNeg:  // the sign lies in the high word
      a.xor_(W(t - 1), static_cast<int32_t>(0x80000000u));
      return true;

    // Conversions.
    case kOpI2F:
      a.mov(x::eax, W(t - 1));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2ss(x::xmm0, x::eax);
      a.movss(W(t - 1), x::xmm0);
      return true;
    case kOpI2D:
      a.mov(x::eax, W(t - 1));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2sd(x::xmm0, x::eax);
      a.movsd(Q(t - 1), x::xmm0);
      depth_ = t + 1;
      return true;
    case kOpL2F:
      a.mov(x::rax, Q(t - 2));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2ss(x::xmm0, x::rax);
      a.movss(W(t - 2), x::xmm0);
      depth_ = t - 1;
      return true;
    case kOpL2D:
      a.mov(x::rax, Q(t - 2));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2sd(x::xmm0, x::rax);
      a.movsd(Q(t - 2), x::xmm0);
      return true;
    case kOpF2I:
      a.movss(x::xmm0, W(t - 1));
      callHelper(kSymbolF2I, reinterpret_cast<const void*>(&helperF2I));
      reloadVolatilePins();
      a.mov(W(t - 1), x::eax);
      return true;
    case kOpF2L:
      a.movss(x::xmm0, W(t - 1));
      callHelper(kSymbolF2L, reinterpret_cast<const void*>(&helperF2L));
      reloadVolatilePins();
      a.mov(Q(t - 1), x::rax);
      depth_ = t + 1;
      return true;
    case kOpF2D:
      a.movss(x::xmm0, W(t - 1));
      a.cvtss2sd(x::xmm0, x::xmm0);
      a.movsd(Q(t - 1), x::xmm0);
      depth_ = t + 1;
      return true;
    case kOpD2I:
      a.movsd(x::xmm0, Q(t - 2));
      callHelper(kSymbolD2I, reinterpret_cast<const void*>(&helperD2I));
      reloadVolatilePins();
      a.mov(W(t - 2), x::eax);
      depth_ = t - 1;
      return true;
    case kOpD2L:
      a.movsd(x::xmm0, Q(t - 2));
      callHelper(kSymbolD2L, reinterpret_cast<const void*>(&helperD2L));
      reloadVolatilePins();
      a.mov(Q(t - 2), x::rax);
      return true;
    case kOpD2F:
      a.movsd(x::xmm0, Q(t - 2));
      a.cvtsd2ss(x::xmm0, x::xmm0);
      a.movss(W(t - 2), x::xmm0);
      depth_ = t - 1;
      return true;

    // Comparisons.
    case kOpFCmpL: case kOpFCmpG:
      a.movss(x::xmm0, W(t - 2));
      a.movss(x::xmm1, W(t - 1));
      floatCompare(false, op == kOpFCmpL ? -1 : 1);
      a.mov(W(t - 2), x::ecx);
      depth_ = t - 1;
      return true;
    case kOpDCmpL: case kOpDCmpG:
      a.movsd(x::xmm0, Q(t - 4));
      a.movsd(x::xmm1, Q(t - 2));
      floatCompare(true, op == kOpDCmpL ? -1 : 1);
      a.mov(W(t - 4), x::ecx);
      depth_ = t - 3;
      return true;

    // Jumps and switches.
    case kOpGoto:
      flush();
      jumpTo(0);
      return true;
    case kOpIIncGoto:
      flush();
      if (in.displacement[0] <= 0) {
        a.cmp(x::dword_ptr(x::r13), 0);
        a.jne(leave());
      }
      a.add(local(operand(word)), static_cast<int32_t>(pc[1]));
      pinWritten(operand(word));
      if (pin(operand(word)) != kNoPin) a.add(x::gpd(pin(operand(word))), static_cast<int32_t>(pc[1]));
      a.jmp(labels_[static_cast<size_t>(in.target[0])]);
      return true;
    case kOpTableSwitch: case kOpLookupSwitch: {
      const bool table = op == kOpTableSwitch;
      const uint32_t count = table ? in.words - 4 : pc[2];
      if (!table && count > 64) return false;
      const uint32_t* base = pc;
      auto targetOf = [&](uint32_t w) {
        const int64_t to = int64_t{in.index} + static_cast<int32_t>(base[w]) / 4;
        return labels_[static_cast<size_t>(to)];
      };
      bool backward = static_cast<int32_t>(pc[1]) <= 0;
      for (uint32_t k = 0; k < count; ++k) backward |= static_cast<int32_t>(pc[table ? 4 + k : 4 + 2 * k]) <= 0;
      a.mov(x::eax, W(t - 1));
      depth_ = t - 1;
      flush();
      if (backward) {
        a.cmp(x::dword_ptr(x::r13), 0);
        a.jne(leave());
      }
      if (table) {
        Label jumpTable = a.newLabel();
        a.sub(x::eax, static_cast<int32_t>(pc[2]));
        a.cmp(x::eax, static_cast<int32_t>(count - 1));
        a.ja(targetOf(1));
        a.lea(x::rcx, x::ptr(jumpTable));
        a.movsxd(x::rax, x::dword_ptr(x::rcx, x::rax, 2));
        a.add(x::rax, x::rcx);
        a.jmp(x::rax);
        a.align(asmjit::AlignMode::kData, 4);
        a.bind(jumpTable);
        for (uint32_t k = 0; k < count; ++k) a.embedLabelDelta(targetOf(4 + k), jumpTable, 4);
      } else {
        for (uint32_t k = 0; k < count; ++k) {
          a.cmp(x::eax, static_cast<int32_t>(pc[3 + 2 * k]));
          a.je(targetOf(4 + 2 * k));
        }
        a.jmp(targetOf(1));
      }
      return true;
    }

    // Checks the loop makes when they fail.
    case kOpCheckCast: case kOpInstanceOf:
      return compileTypeTest(in);
    // Allocations, athrow and monitors: the engine runs them for compiled code.
    case kOpNew: case kOpNewArray: case kOpMultiNewArray: case kOpAthrow:
      return runInEngine(in);
    case kOpMonitorEnter: case kOpMonitorExit:
      return compileMonitor(in);
    case kOpInitClass: {
      const auto* cls = pointerFromWord<const ClassObject>(pc[1]);
      const uint8_t* state = cls->classStatic.get();
      if (state == nullptr) return false;
      if (calls_ && runtime_.callInitialiser != nullptr) return initialiseClass(in, state);
      a.movabs(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(state)));
      relocateAddress(8, reinterpret_cast<uint64_t>(state));
      a.cmp(x::byte_ptr(x::rax), kClassStateReady);
      a.jne(leave());
      return true;
    }

    // Superinstructions.
    case kOpGetFieldL32Store:
      a.mov(x::eax, local(localA(word)));
      a.test(x::eax, x::eax);
      a.jz(leaveToThrow());
      a.mov(x::edx, x::dword_ptr(x::rax, static_cast<int32_t>(word >> 16)));
      a.mov(local(pc[1]), x::edx);
      pinWritten(pc[1]);
      if (pin(pc[1]) != kNoPin) a.mov(x::gpd(pin(pc[1])), x::edx);
      return true;
    case kOpFAddK: case kOpFMulK:
      a.movss(x::xmm0, W(t - 1));
      a.mov(x::eax, pc[1]);
      a.movd(x::xmm1, x::eax);
      if (op == kOpFAddK) {
        a.addss(x::xmm0, x::xmm1);
      } else {
        a.mulss(x::xmm0, x::xmm1);
      }
      a.movss(W(t - 1), x::xmm0);
      return true;
    case kOpFMulLK: case kOpFAddLK:
      a.movss(x::xmm0, local(operand(word)));
      a.mov(x::eax, pc[1]);
      a.movd(x::xmm1, x::eax);
      if (op == kOpFAddLK) {
        a.addss(x::xmm0, x::xmm1);
      } else {
        a.mulss(x::xmm0, x::xmm1);
      }
      a.movss(W(t), x::xmm0);
      depth_ = t + 1;
      return true;
    case kOpFAddStore:
      a.movss(x::xmm0, W(t - 2));
      a.addss(x::xmm0, W(t - 1));
      setLocalFloat(operand(word));
      depth_ = t - 2;
      return true;
    case kOpFMulKStore:
      a.movss(x::xmm0, W(t - 1));
      a.mov(x::eax, pc[1]);
      a.movd(x::xmm1, x::eax);
      a.mulss(x::xmm0, x::xmm1);
      setLocalFloat(operand(word));
      depth_ = t - 1;
      return true;

    // Calls and returns.
    case kOpInvokeStatic: case kOpInvokeSpecial: case kOpInvokeVirtual: case kOpInvokeInterface:
      return compileCall(in);
    case kOpReturnVoid: case kOpReturnWord: case kOpReturnRef: case kOpReturnWide:
    case kOpReturnFieldThis32: case kOpReturnFieldThisRef:
      return compileReturn(in);

    default:
      return false;
  }
}

// A call of a bytecode method, made as the loop makes it: out to the loop at the call (the loop
// then makes it) while the yield request is set, for a null receiver, a callee that only the loop
// calls, and a new frame below the stack limit.
bool X64Backend::compileCall(const Instruction& in) {
  if (!calls_) return false;
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const uint32_t word = in.word;
  const uint32_t* next = in.pc + in.words;
  flush();
  if (op == kOpInvokeStatic || op == kOpInvokeSpecial) {
    const auto* callee = pointerFromWord<const MethodCode>(in.pc[1]);
    const uint32_t n = operand(word);
    if (callee != nullptr && callee->kind != kCodeBytecode && runtime_.isIntrinsic != nullptr &&
        runtime_.isIntrinsic(callee)) {
      return callIntrinsic(in, callee, n);
    }
    if (callee != nullptr && callee->kind != kCodeBytecode) return callNative(in, callee, n);
    if (callee == nullptr || callee->kind != kCodeBytecode || !canSynchronize(callee) ||
        n != callee->argWords || runtime_.callEntryOf(callee) == nullptr) {
      return false;
    }
    // Calls that name their callee keep their own sequence: it is the hot one, with the callee's
    // frame known.
    a.cmp(x::dword_ptr(x::r13), 0);
    a.jne(leave());
    if (op == kOpInvokeSpecial) {
      a.cmp(W(-static_cast<int32_t>(n)), 0);
      a.je(leave());
    }
    pushFrameAndCall(callee, n, next);
    return true;
  }
  // Virtual and interface calls: the callee from the site's cache, keyed by the vtable's code
  // address or by the receiver's descriptor.
  const bool interface = op == kOpInvokeInterface;
  if (interface && runtime_.interfaceTarget == nullptr) return false;
  const uint32_t n = interface ? operand(word) & 0xff : operand(word) >> 16;
  if (n == 0) return false;
  sites_.push_back(std::make_unique<CallSite>());
  const auto site = static_cast<uint32_t>(sites_.size() - 1);
  const RuntimeSymbol stub = interface ? kSymbolCallInterface : kSymbolCallVirtual;
  callThroughStub(stub, operand(word));
  moveSite(x::r10, site);
  if (interface) {
    a.mov(x::edx, in.pc[1]);
    relocateAddress(4, in.pc[1]);
  }
  endCallThroughStub(stub);
  return true;
}

// A native named by the call: called through the engine with the frame saved at the call's site.
// The call keeps the entry sequence's host stack pointer, which compiled code run by a nested
// loop (a native that calls Java) changes.
bool X64Backend::callNative(const Instruction& in, const MethodCode* callee, uint32_t n) {
  if (runtime_.callNative == nullptr || (callee->flags & kCodeSynchronized) != 0 || n != callee->argWords) {
    return false;
  }
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  if (in.op == kOpInvokeSpecial) {
    a.cmp(W(-static_cast<int32_t>(n)), 0);
    a.je(leave());
  }
  a.movabs(x::rdi, asmjit::imm(reinterpret_cast<uint64_t>(callee)));
  relocateAddress(8, reinterpret_cast<uint64_t>(callee));
  callNativeIn(n, next);
  return true;
}

// A call of an intrinsic (a native standing for the Java call of a method its arguments name): the
// engine pushes the named method's frame, and its code is called as a compiled callee's is. Out to
// the loop at the call while the yield request is set and when the engine leaves the call to it.
bool X64Backend::callIntrinsic(const Instruction& in, const MethodCode* callee, uint32_t n) {
  if (runtime_.callIntrinsic == nullptr || in.op != kOpInvokeStatic || n != callee->argWords) return false;
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  a.cmp(x::dword_ptr(x::r13), 0);
  a.jne(leave());
  a.movabs(x::rdi, asmjit::imm(reinterpret_cast<uint64_t>(callee)));
  relocateAddress(8, reinterpret_cast<uint64_t>(callee));
  a.lea(x::rsi, x::ptr(x::r12, -4 * static_cast<int32_t>(n)));
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::r8d, wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  callHelper(kSymbolCallIntrinsic, reinterpret_cast<const void*>(runtime_.callIntrinsic));
  a.test(x::rax, x::rax);
  a.jz(leave());
  callPushedFrame();
  return true;
}

// A class not ready yet at the instruction: the engine pushes the frame of the kernel's class
// initialiser, the class its argument, and its code is called as a compiled callee's is. Out to
// the loop at the instruction while the yield request is set and when the engine leaves the call
// to it. Nothing is held across it: the held values go to the frame first, where the ways out
// find them (the registers do not survive the engine's routine).
bool X64Backend::initialiseClass(const Instruction& in, const uint8_t* state) {
  x::Assembler& a = *a_;
  flush();
  atStart_.clear();
  Label ready = a.newLabel();
  a.movabs(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(state)));
  relocateAddress(8, reinterpret_cast<uint64_t>(state));
  a.cmp(x::byte_ptr(x::rax), kClassStateReady);
  a.je(ready);
  a.cmp(x::dword_ptr(x::r13), 0);
  a.jne(leave());
  a.mov(x::edi, wordFromPointer(in.pc));
  relocateAddress(4, wordFromPointer(in.pc));
  a.mov(x::rsi, x::r12);
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  callHelper(kSymbolCallInitialiser, reinterpret_cast<const void*>(runtime_.callInitialiser));
  a.test(x::rax, x::rax);
  a.jz(leave());
  callPushedFrame();
  a.bind(ready);
  return true;
}

// The call itself, its callee's frame ready: rcx this frame's pointer, rbx the callee's (r8), through
// the call-entry word at rax. Nothing is held in registers after it.
void X64Backend::enterCallee() {
  x::Assembler& a = *a_;
  a.mov(x::rcx, x::rbx);
  a.mov(x::rbx, x::r8);
  a.call(x::qword_ptr(x::rax));
  // Back with the result pushed: rbx and r12 are this frame's again.
  loadPins();
  depth_ = 0;
  start_ = 0;
}

// Calls the callee whose frame the engine pushed below this one's slot 0 (its frame pointer): rax
// its call-entry word, rdx its slot 0. The callee in rdx, its operand top in r12.
void X64Backend::callPushedFrame() {
  x::Assembler& a = *a_;
  a.mov(x::r8, x::rdx);
  a.mov(x::edx, x::dword_ptr(x::rbx, 4 * engine::kFrameMethod));
  a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.lea(x::r12, x::ptr(x::r8, x::r9, 2));
  enterCallee();
}

// A call through the shared sequence of its kind: the words every kind takes (the frame pointer,
// the call's offset and operand); the site then loads its own, and endCallThroughStub calls.
void X64Backend::callThroughStub(RuntimeSymbol stub, uint32_t operandWord) {
  (void)stub;
  x::Assembler& a = *a_;
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::esi, static_cast<uint32_t>(4 * (in_->pc - method_->instructions())));
  a.mov(x::edi, operandWord);
}
void X64Backend::endCallThroughStub(RuntimeSymbol stub) {
  // The symbol word's value as made: the sequence's address in the program that places the code.
  a_->call(symbolSlot(stub, 0x5354554200000000u + stub));
  // The loop may go on after the call; back with the result pushed.
  resumes_ = true;
  loadPins();
  depth_ = 0;
  start_ = 0;
}

// Pushes the frame of callee (null: the code address in rcx's site, read at run time), and calls
// it. r12 is the caller's operand top, with the argWords arguments at its top.
void X64Backend::pushFrameAndCall(const MethodCode* callee, uint32_t argWords, const uint32_t* next) {
  x::Assembler& a = *a_;
  const auto n = static_cast<int32_t>(argWords);
  // edx: the callee; r8: its slot 0 (rbx less its frame's bytes), r9d: its locals.
  if (callee != nullptr) {
    a.mov(x::edx, wordFromPointer(callee));
    relocateAddress(4, wordFromPointer(callee));
    a.lea(x::r8, x::ptr(x::rbx, -static_cast<int32_t>(4 * engine::frameWords(callee))));
  } else {
    // r10: the word to call through.
    a.mov(x::r10, x::qword_ptr(x::rcx, offsetof(CallSite, entry)));
    a.mov(x::edx, x::dword_ptr(x::rcx, offsetof(CallSite, callee)));
    a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
    a.movzx(x::eax, x::word_ptr(x::rdx, offsetof(MethodCode, maxStack)));
    a.add(x::eax, x::r9d);
    a.shl(x::eax, 2);
    a.add(x::eax, static_cast<int32_t>(4 * engine::kFrameHeaderWords));
    a.mov(x::r8, x::rbx);
    a.sub(x::r8, x::rax);
  }
  moveSymbolHere(x::rax, kSymbolStackLimit, reinterpret_cast<uint64_t>(runtime_.stackLimit));
  a.cmp(x::r8, x::qword_ptr(x::rax));
  a.jb(leave());
  enterCalleeMonitor(callee, n);
  // The caller's frame keeps its operand top below the arguments; the callee's frame words.
  a.lea(x::rax, x::ptr(x::r12, -4 * n));
  a.mov(x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameSavedTop), x::eax);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress), wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp), x::ecx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), 0);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMethod), x::edx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameSavedTop), 0);
  if (callee != nullptr) {
    const uint32_t handlers = callee->handlers.word();
    if (handlers != 0) {
      a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), handlers | engine::kMarkHandlers);
      relocateAddress(4, handlers | engine::kMarkHandlers);
    } else {
      a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r8d);
    }
  } else {
    Label none = a.newLabel();
    Label marked = a.newLabel();
    a.mov(x::eax, x::dword_ptr(x::rdx, offsetof(MethodCode, handlers)));
    a.test(x::eax, x::eax);
    a.jz(none);
    a.or_(x::eax, engine::kMarkHandlers);
    a.jmp(marked);
    a.bind(none);
    a.mov(x::eax, x::r8d);
    a.bind(marked);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::eax);
  }
  markSynchronizedFrame(callee, n);
  // The arguments become the callee's first locals, word by word: the caller has just written
  // them a word at a time, and a wider load of two such stores waits for both to reach memory.
  for (int32_t i = 0; i < n; ++i) {
    a.mov(x::eax, W(i - n));
    a.mov(x::dword_ptr(x::r8, 4 * i), x::eax);
  }
  // The call: rcx the callee's frame pointer (this frame's slot 0), rdx the callee.
  if (callee != nullptr) {
    const auto entry = reinterpret_cast<uint64_t>(runtime_.callEntryOf(callee));
    a.movabs(x::rax, asmjit::imm(entry));
    relocateLast(a, &relocations_, RelocationKind::kCallEntry, 8, wordFromPointer(callee), entry);
    a.lea(x::r12, x::ptr(x::r8, static_cast<int32_t>(4 * callee->maxLocals)));
  } else {
    a.mov(x::rax, x::r10);
    a.lea(x::r12, x::ptr(x::r8, x::r9, 2));
  }
  enterCallee();
}

// An instruction that may allocate, throw or switch threads, run by the engine with the frame
// saved at its site (every held value written to the frame first, nothing held after it): it
// may collect, so the frame's references are read from their slots again afterwards. When it
// threw or a thread switch is due, out after it: the loop throws or switches as after its own.
// The call keeps the entry sequence's host stack pointer (a collection may run finalizers, Java
// code that a nested loop runs).
bool X64Backend::runInEngine(const Instruction& in) {
  if (runtime_.runInstruction == nullptr) return false;
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  flush();
  a.mov(x::edi, wordFromPointer(in.pc));
  relocateAddress(4, wordFromPointer(in.pc));
  a.mov(x::rsi, x::r12);
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  callKeepingEntryStack(kSymbolRunInstruction, reinterpret_cast<const void*>(runtime_.runInstruction));
  takeOperandTop(next);
  loadPins();  // the routine may have collected, and the call took the volatile ones
  return true;
}

// After a native or an engine routine: rax the operand top it left, or null to leave to the loop
// after the instruction (next), from what the engine kept. r12 is the operand top afterwards.
void X64Backend::takeOperandTop(const uint32_t* next) {
  x::Assembler& a = *a_;
  Label done = a.newLabel();
  a.test(x::rax, x::rax);
  a.jnz(done);
  resumes_ = true;
  instructionOffset(next);
  a.mov(x::rdx, x::r12);
  a.jmp(epilogue_);
  a.bind(done);
  a.mov(x::r12, x::rax);
  depth_ = 0;
  start_ = 0;
}

// Calls an engine routine that may run Java on a nested loop (whose compiled code moves the entry
// sequence's host stack pointer): the word is kept on the host stack meanwhile (two pushes keep
// its alignment) and put back.
void X64Backend::callKeepingEntryStack(RuntimeSymbol symbol, const void* function) {
  x::Assembler& a = *a_;
  moveSymbolHere(x::rax, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.push(x::qword_ptr(x::rax));
  a.push(x::rax);
  callHelper(symbol, function);
  a.pop(x::rcx);
  a.pop(x::qword_ptr(x::rcx));
}

// Calls the native in rdi through the engine, its argWords arguments at the operand top, with the
// frame saved at the call's site (next the instruction after it); out to the loop at the call
// when the engine leaves the call to it, after it when the native threw or blocked.
void X64Backend::callNativeIn(uint32_t argWords, const uint32_t* next) {
  x::Assembler& a = *a_;
  a.lea(x::rsi, x::ptr(x::r12, -4 * static_cast<int32_t>(argWords)));
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::r8d, wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  callKeepingEntryStack(kSymbolCallNative, reinterpret_cast<const void*>(runtime_.callNative));
  a.cmp(x::rax, reinterpret_cast<uintptr_t>(kNativeLeftToLoop));
  a.je(leave());
  takeOperandTop(next);
  loadPins();
}

// The running thread's lock word value (its low 32 bits) in into.
void X64Backend::loadRunningThread(const Gp& into) {
  moveSymbolHere(into.r64(), kSymbolRunningThread, reinterpret_cast<uint64_t>(runtime_.runningThread));
  a_->mov(into.r64(), x::qword_ptr(into.r64()));
}

// monitorenter and monitorexit: a free object entered, or a thin lock of the running thread left,
// inline; every other case (a null object, a monitor, an image object's lock, contention) as the
// loop runs it, by the engine.
bool X64Backend::compileMonitor(const Instruction& in) {
  if (runtime_.runInstruction == nullptr || runtime_.runningThread == nullptr) return false;
  x::Assembler& a = *a_;
  flush();
  Label slow = a.newLabel();
  Label done = a.newLabel();
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  a.mov(x::eax, W(-1));
  a.test(x::eax, x::eax);
  a.jz(slow);
  loadRunningThread(x::rcx);
  if (in.op == kOpMonitorEnter) {
    a.cmp(lockWord, 0);
    a.jne(slow);
    a.mov(lockWord, x::ecx);
  } else {
    a.cmp(lockWord, x::ecx);
    a.jne(slow);
    a.mov(lockWord, 0);
  }
  a.sub(x::r12, 4);
  a.jmp(done);
  a.bind(slow);
  runInEngine(in);
  a.bind(done);
  return true;
}

// checkcast and instanceof: null and an object of the class itself inline; any other object is
// tested against the class's hierarchy by the engine's plain test. A failed cast leaves at its
// start (the loop throws).
bool X64Backend::compileTypeTest(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  const bool cast = in.op == kOpCheckCast;
  if (!cast && runtime_.instanceOf == nullptr) return false;
  Label done = a.newLabel();
  Label other = a.newLabel();
  a.mov(x::eax, W(t - 1));
  a.test(x::eax, x::eax);
  a.jz(done);  // null: a cast passes it, instanceof gives 0 (the word itself)
  a.mov(x::ecx, x::dword_ptr(x::rax, offsetof(ObjectHeader, descriptor)));
  a.mov(x::edx, in.pc[1]);
  relocateAddress(4, in.pc[1]);
  a.cmp(x::ecx, x::dword_ptr(x::rdx, offsetof(ClassObject, descriptor)));
  a.jne(other);
  if (!cast) a.mov(W(t - 1), 1);
  a.jmp(done);
  a.bind(other);
  if (runtime_.instanceOf == nullptr) {
    a.jmp(leave());
  } else {
    a.mov(x::edi, x::eax);
    a.mov(x::esi, in.pc[1]);
    relocateAddress(4, in.pc[1]);
    callHelper(kSymbolInstanceOf, reinterpret_cast<const void*>(runtime_.instanceOf));
    reloadVolatilePins();
    if (cast) {
      a.test(x::eax, x::eax);
      a.jz(leaveToThrow());
    } else {
      a.mov(W(t - 1), x::eax);
    }
  }
  a.bind(done);
  return true;
}

// The array-store test of aastore (the array's null and bound tests passed): null, a value of the
// element class itself and any value for an Object[] inline; any other value is tested against
// the element class by the engine's plain test, every value register kept across the call. A
// failed test leaves at the instruction's start (the loop throws ArrayStoreException).
void X64Backend::storeCheck(uint8_t array, uint8_t value, bool mayBeNull) {
  x::Assembler& a = *a_;
  Label store = a.newLabel();
  Label other = a.newLabel();
  if (mayBeNull) {
    a.test(x::gpd(value), x::gpd(value));
    a.jz(store);
  }
  // rax: the element class (the array class's superclass word).
  a.mov(x::eax, x::dword_ptr(x::gpq(array), offsetof(ObjectHeader, descriptor)));
  a.mov(x::eax, x::dword_ptr(x::rax, offsetof(TypeDescriptor, classObject)));
  a.mov(x::eax, x::dword_ptr(x::rax, offsetof(ClassObject, superclass)));
  a.mov(x::ecx, x::dword_ptr(x::gpq(value), offsetof(ObjectHeader, descriptor)));
  a.cmp(x::ecx, x::dword_ptr(x::rax, offsetof(ClassObject, descriptor)));
  a.je(store);
  // java/lang/Object: no superclass, and neither an interface, an array nor a primitive type.
  a.cmp(x::dword_ptr(x::rax, offsetof(ClassObject, superclass)), 0);
  a.jne(other);
  a.test(x::dword_ptr(x::rax, offsetof(ClassObject, flags)), kAccInterface | kClassArray | kClassPrimitive);
  a.jz(store);
  a.bind(other);
  // Six pushes keep the host stack's alignment.
  static constexpr uint8_t kSaved[] = {8, 9, 10, 11, 6, 7};
  a.mov(x::ecx, x::gpd(value));
  for (const uint8_t r : kSaved) a.push(x::gpq(r));
  a.mov(x::edi, x::ecx);
  a.mov(x::esi, x::eax);
  callHelper(kSymbolInstanceOf, reinterpret_cast<const void*>(runtime_.instanceOf));
  for (auto r = std::rbegin(kSaved); r != std::rend(kSaved); ++r) a.pop(x::gpq(*r));
  a.test(x::eax, x::eax);
  a.jz(leave());
  a.bind(store);
}

// Whether compiled code can call the method as far as its monitor goes (callee null: any method):
// it enters a synchronized method's monitor itself when it has the engine's quick routine.
bool X64Backend::canSynchronize(const MethodCode* callee) const {
  return (callee != nullptr && (callee->flags & kCodeSynchronized) == 0) ||
         (runtime_.enterMonitorQuick != nullptr && runtime_.runningThread != nullptr);
}

// A synchronized callee's monitor (its class's for a static method, else the receiver, argWords
// below the operand top), entered before its frame is pushed, in the common cases only: a free
// object inline, a monitor the thread may enter at once by the engine's quick routine. Otherwise
// nothing is done and out at the call (the loop enters, blocking as always). callee null: the
// callee at rdx, read at run time (a virtual or interface call), tested for the flag. Keeps rdx
// and r8-r10.
void X64Backend::enterCalleeMonitor(const MethodCode* callee, int32_t argWords) {
  if (callee != nullptr && (callee->flags & kCodeSynchronized) == 0) return;
  x::Assembler& a = *a_;
  if (!canSynchronize(nullptr)) {
    // No quick routine: the loop calls every synchronized method (compileCall refused a named one).
    if (callee == nullptr) {
      a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
      a.jnz(leave());
    }
    return;
  }
  Label entered = a.newLabel();
  Label slow = a.newLabel();
  if (callee == nullptr) {
    a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
    a.jz(entered);
  }
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  if (callee != nullptr && (callee->flags & kCodeStatic) != 0) {
    a.mov(x::eax, wordFromPointer(&callee->owner->header));
    relocateAddress(4, wordFromPointer(&callee->owner->header));
  } else {
    a.mov(x::eax, W(-argWords));
  }
  loadRunningThread(x::rsi);
  a.cmp(lockWord, 0);
  a.jne(slow);
  a.mov(lockWord, x::esi);
  a.jmp(entered);
  a.bind(slow);
  // Four pushes keep the host stack's alignment.
  a.push(x::rdx);
  a.push(x::r8);
  a.push(x::r9);
  a.push(x::r10);
  a.mov(x::edi, x::eax);
  callHelper(kSymbolEnterMonitorQuick, reinterpret_cast<const void*>(runtime_.enterMonitorQuick));
  a.pop(x::r10);
  a.pop(x::r9);
  a.pop(x::r8);
  a.pop(x::rdx);
  a.test(x::al, x::al);
  a.jz(leave());
  a.bind(entered);
}

// The frame words of a synchronized callee, as the loop writes them: its monitor, and the mark
// with the synchronized bit (the handler table's address kept). rbx is the callee's frame
// pointer, rdx the callee (callee null: tested at run time).
void X64Backend::markSynchronizedFrame(const MethodCode* callee, int32_t argWords) {
  x::Assembler& a = *a_;
  const Mem monitor = x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor);
  const Mem mark = x::dword_ptr(x::rbx, 4 * engine::kFrameMark);
  if (callee != nullptr) {
    if ((callee->flags & kCodeSynchronized) == 0) return;
    if ((callee->flags & kCodeStatic) != 0) {
      a.mov(monitor, wordFromPointer(&callee->owner->header));
      relocateAddress(4, wordFromPointer(&callee->owner->header));
    } else {
      a.mov(x::eax, W(-argWords));
      a.mov(monitor, x::eax);
    }
    const uint32_t handlers = callee->handlers.word();
    a.mov(mark, (handlers != 0 ? handlers | engine::kMarkHandlers : 0) | engine::kMarkSynchronized);
    if (handlers != 0) relocateAddress(4, handlers | engine::kMarkHandlers | engine::kMarkSynchronized);
    return;
  }
  if (!canSynchronize(nullptr)) return;
  Label plain = a.newLabel();
  Label keep = a.newLabel();
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jz(plain);
  a.mov(x::eax, W(-argWords));
  a.mov(monitor, x::eax);
  a.mov(x::eax, mark);
  a.test(x::eax, engine::kMarkHandlers);
  a.jnz(keep);
  a.xor_(x::eax, x::eax);
  a.bind(keep);
  a.or_(x::eax, engine::kMarkSynchronized);
  a.mov(mark, x::eax);
  a.bind(plain);
}

// Before a synchronized method's return: its monitor left in the common cases (a thin lock of the
// running thread inline, else the engine's quick routine); otherwise out at the return, which
// the loop makes. The loop's entry frame goes to entryReturn with its monitor held (the loop
// leaves it as its own return of that frame does). False when it cannot.
bool X64Backend::exitFrameMonitor(const Label& entryReturn) {
  if (runtime_.exitMonitorQuick == nullptr || runtime_.runningThread == nullptr) return false;
  x::Assembler& a = *a_;
  Label slow = a.newLabel();
  Label done = a.newLabel();
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  a.cmp(x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameCallerFp), 0);
  a.je(entryReturn);
  a.mov(x::eax, x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameMonitor));
  a.test(x::eax, x::eax);
  a.jz(leave());
  loadRunningThread(x::rcx);
  a.cmp(lockWord, x::ecx);
  a.jne(slow);
  a.mov(lockWord, 0);
  a.jmp(done);
  a.bind(slow);
  a.mov(x::edi, x::eax);
  callHelper(kSymbolExitMonitorQuick, reinterpret_cast<const void*>(runtime_.exitMonitorQuick));
  a.test(x::al, x::al);
  a.jz(leave());
  a.bind(done);
  return true;
}

// A return: the result goes to the caller's operand stack below the frame, and the host return
// goes into the caller's compiled code (or the entry sequence). The loop returns from a frame
// that native code entered (no caller) and from a synchronized method.
bool X64Backend::compileReturn(const Instruction& in) {
  if (!calls_) return false;
  x::Assembler& a = *a_;
  // The loop's entry frame (no caller: native code called the method) returns through the loop.
  const Label entryReturn = a.newLabel();
  if ((method_->flags & kCodeSynchronized) != 0 && !exitFrameMonitor(entryReturn)) return false;
  const int32_t t = depth_;
  int32_t count = 0;
  switch (in.op) {
    case kOpReturnVoid: break;
    case kOpReturnWord: case kOpReturnRef: a.mov(x::eax, W(t - 1)); count = 1; break;
    case kOpReturnWide: a.mov(x::rax, Q(t - 2)); count = 2; break;
    default:  // a field of `this`
      a.mov(x::eax, local(0));
      a.mov(x::eax, x::dword_ptr(x::rax, static_cast<int32_t>(operand(in.word))));
      count = 1;
      break;
  }
  a.mov(x::ecx, x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameCallerFp));
  a.test(x::ecx, x::ecx);
  a.jz(entryReturn);
  a.mov(x::r12d, x::dword_ptr(x::rcx, 4 * engine::kFrameSavedTop));
  if (count == 1) a.mov(x::dword_ptr(x::r12), x::eax);
  if (count == 2) a.mov(x::qword_ptr(x::r12), x::rax);
  if (count != 0) a.add(x::r12, 4 * count);
  a.add(x::rbx, frameBytes_);
  a.add(x::rsp, 8);
  a.ret();
  returnToNative(entryReturn, in.pc, t);
  return true;
}

// The return of the loop's entry frame, which native code called: its result stays on the
// operand stack (top at r12 + 4 x tos), a synchronized frame keeps its monitor, and the way out
// names the return with the low bit of its address set, which tells the loop that the return
// ran (the loop hands the result to the native caller and leaves the monitor as its own return
// does). It never leaves at the return's start: nothing is left to the loop to run.
void X64Backend::returnToNative(const Label& at, const uint32_t* pc, int32_t tos) {
  x::Assembler& a = *a_;
  a.bind(at);
  a.lea(x::rdx, x::ptr(x::r12, 4 * tos));
  a.mov(x::eax, static_cast<uint32_t>(4 * (pc - method_->instructions())) | codegen::kResumeReturned);
  a.jmp(epilogue_);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The shared call sequences: one routine a kind of call, made once a run, that a call site calls
// with the site's few words in registers (its code names the routine through its symbol word):
//   rcx  the caller's frame pointer (rbx + its frame's bytes), rbx and r12 the caller's slot 0 and
//        operand top, the call's arguments at the top;
//   esi  the call's byte offset in the caller's instructions;
//   edi  the call's operand (argument words, and a virtual call's vtable slot or an interface
//        call's method index, as the instruction packs them);
//   static and special calls: edx the callee, rax the word holding where compiled callers call it;
//   virtual and interface calls: r10 the site's cache; interface calls: edx the interface.
// The routine makes the call as the site's own code would: out to the loop at the call (the
// yield request set, a null receiver, a callee only the loop calls, a frame below the stack
// limit, a monitor not to be had at once) or after it (a native that threw or blocked); else it
// pushes the callee's frame and calls it, and returns to the site with rbx and r12 the caller's
// again, the result pushed. Every other register is lost.
namespace {

enum CallStub : uint8_t { kStubStatic, kStubSpecial, kStubVirtual, kStubInterface, kStubEnter, kStubLeave,
                          kCallStubs };

constexpr uint32_t kCallWords[] = {kOpcodeWords[kOpInvokeStatic], kOpcodeWords[kOpInvokeSpecial],
                                   kOpcodeWords[kOpInvokeVirtual], kOpcodeWords[kOpInvokeInterface]};

// r11 = the argument words of the call's operand in edi.
void argumentWords(x::Assembler& a, CallStub kind) {
  if (kind == kStubVirtual) {
    a.mov(x::r11d, x::edi);
    a.shr(x::r11d, 16);
  } else if (kind == kStubInterface) {
    a.movzx(x::r11d, x::dil);
  } else {
    a.mov(x::r11d, x::edi);
  }
}

// into = the caller's instruction at esi's offset plus extra bytes (rcx its frame pointer).
void callerInstruction(x::Assembler& a, int32_t extra, const Gp& into = x::eax) {
  a.mov(into.r32(), x::dword_ptr(x::rcx, 4 * engine::kFrameMethod));
  a.lea(into.r32(), x::ptr(into.r64(), x::rsi, 0, static_cast<int32_t>(sizeof(MethodCode)) + extra));
}

bool makeCallStub(x::Assembler& a, CallStub kind, const RuntimeAddresses& runtime, std::vector<Relocation>* relocations) {
  const int32_t words = static_cast<int32_t>(4 * kCallWords[kind]);
  const bool dispatch = kind == kStubVirtual || kind == kStubInterface;
  const bool synchronize = runtime.enterMonitorQuick != nullptr && runtime.runningThread != nullptr;
  Label leaveAtCall = a.newLabel(), leaveAfter = a.newLabel(), leave = a.newLabel();
  Label generic = a.newLabel(), entered = a.newLabel(), marked = a.newLabel();
  Label sync = a.newLabel(), markSync = a.newLabel();
  Label retry = a.newLabel(), miss = a.newLabel(), native = a.newLabel();
  // On entry the host stack is 8 bytes below a 16-byte boundary (the site's call).
  a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(runtime.yieldRequest)));
  a.cmp(x::dword_ptr(x::r11), 0);
  a.jne(leaveAtCall);
  if (kind != kStubStatic) {
    // The receiver: null out to the loop (it throws).
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r9d, x::dword_ptr(x::r12, x::r11, 2));
    a.test(x::r9d, x::r9d);
    a.jz(leaveAtCall);
  }
  if (dispatch) {
    // The key: the vtable's code word, or the receiver's descriptor.
    a.mov(x::r9d, x::dword_ptr(x::r9, offsetof(ObjectHeader, descriptor)));
    if (kind == kStubVirtual) {
      a.movzx(x::r11d, x::di);
      a.mov(x::r9d, x::dword_ptr(x::r9, x::r11, 2, 8));
    }
    a.bind(retry);
    a.cmp(x::r9d, x::dword_ptr(x::r10, offsetof(CallSite, key)));
    a.jne(miss);
    a.mov(x::rax, x::qword_ptr(x::r10, offsetof(CallSite, entry)));
    a.mov(x::edx, x::dword_ptr(x::r10, offsetof(CallSite, callee)));
    if (runtime.callNative != nullptr) {
      a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(&g_nativeSiteEntry)));
      a.cmp(x::rax, x::r11);
      a.je(native);
    }
  }
  // rax the callee's call-entry word, edx the callee. r8: its slot 0.
  a.bind(generic);
  a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.movzx(x::r11d, x::word_ptr(x::rdx, offsetof(MethodCode, maxStack)));
  a.add(x::r11d, x::r9d);
  a.shl(x::r11d, 2);
  a.add(x::r11d, static_cast<int32_t>(4 * engine::kFrameHeaderWords));
  a.mov(x::r8, x::rbx);
  a.sub(x::r8, x::r11);
  a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(runtime.stackLimit)));
  a.cmp(x::r8, x::qword_ptr(x::r11));
  a.jb(leaveAtCall);
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jnz(sync);
  a.bind(entered);
  // The caller keeps its operand top below the arguments (r9 their first word); the callee's
  // frame words as the loop writes them.
  argumentWords(a, kind);
  a.shl(x::r11d, 2);
  a.mov(x::r9, x::r12);
  a.sub(x::r9, x::r11);
  a.mov(x::dword_ptr(x::rcx, 4 * engine::kFrameSavedTop), x::r9d);
  callerInstruction(a, words, x::r11d);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress), x::r11d);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp), x::ecx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), 0);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMethod), x::edx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameSavedTop), 0);
  {
    Label none = a.newLabel(), done = a.newLabel();
    a.mov(x::r11d, x::dword_ptr(x::rdx, offsetof(MethodCode, handlers)));
    a.test(x::r11d, x::r11d);
    a.jz(none);
    a.or_(x::r11d, engine::kMarkHandlers);
    a.jmp(done);
    a.bind(none);
    a.mov(x::r11d, x::r8d);
    a.bind(done);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r11d);
  }
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jnz(markSync);
  a.bind(marked);
  // The arguments become the callee's first locals, word by word.
  {
    Label copy = a.newLabel(), copied = a.newLabel();
    argumentWords(a, kind);
    a.xor_(x::esi, x::esi);
    a.test(x::r11d, x::r11d);
    a.jz(copied);
    a.bind(copy);
    a.mov(x::edi, x::dword_ptr(x::r9, x::rsi, 2));
    a.mov(x::dword_ptr(x::r8, x::rsi, 2), x::edi);
    a.inc(x::esi);
    a.cmp(x::esi, x::r11d);
    a.jb(copy);
    a.bind(copied);
  }
  a.movzx(x::r11d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.lea(x::r12, x::ptr(x::r8, x::r11, 2));
  a.mov(x::rcx, x::rbx);
  a.mov(x::rbx, x::r8);
  a.sub(x::rsp, 8);
  a.call(x::qword_ptr(x::rax));
  // Back with the result pushed: rbx and r12 are the caller's again.
  a.add(x::rsp, 8);
  a.ret();

  // A synchronized callee (never a static one: those sites have their own code): its receiver's
  // monitor entered at once, a free object inline, else by the engine's quick routine.
  a.bind(sync);
  if (!synchronize || !dispatch) {
    a.jmp(leaveAtCall);
  } else {
    Label slow = a.newLabel();
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r11d, x::dword_ptr(x::r12, x::r11, 2));
    a.mov(x::r9, asmjit::imm(reinterpret_cast<uint64_t>(runtime.runningThread)));
    a.mov(x::r9, x::qword_ptr(x::r9));
    a.cmp(x::dword_ptr(x::r11, offsetof(ObjectHeader, lockWord)), 0);
    a.jne(slow);
    a.mov(x::dword_ptr(x::r11, offsetof(ObjectHeader, lockWord)), x::r9d);
    a.jmp(entered);
    a.bind(slow);
    // Six pushes and 8 bytes: aligned for the routine.
    for (const Gp& r : {x::rax, x::rcx, x::rdx, x::rsi, x::rdi, x::r8}) a.push(r);
    a.sub(x::rsp, 8);
    a.mov(x::edi, x::r11d);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(runtime.enterMonitorQuick)));
    a.call(x::rax);
    a.add(x::rsp, 8);
    a.movzx(x::r9d, x::al);
    for (const Gp& r : {x::r8, x::rdi, x::rsi, x::rdx, x::rcx, x::rax}) a.pop(r);
    a.test(x::r9d, x::r9d);
    a.jz(leaveAtCall);
    a.jmp(entered);
  }
  // Its frame's monitor and mark (the handler table's address kept).
  a.bind(markSync);
  {
    Label keep = a.newLabel();
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r11d, x::dword_ptr(x::r12, x::r11, 2));
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), x::r11d);
    a.mov(x::r11d, x::dword_ptr(x::rbx, 4 * engine::kFrameMark));
    a.test(x::r11d, engine::kMarkHandlers);
    a.jnz(keep);
    a.xor_(x::r11d, x::r11d);
    a.bind(keep);
    a.or_(x::r11d, engine::kMarkSynchronized);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r11d);
    a.jmp(marked);
  }

  if (dispatch) {
    // The site's miss: the engine's side finds the callee and fills the cache (or leaves it to
    // the loop). Six pushes and 8 bytes: aligned for it.
    a.bind(miss);
    for (const Gp& r : {x::rcx, x::rsi, x::rdi, x::rdx, x::r9, x::r10}) a.push(r);
    a.sub(x::rsp, 8);
    if (kind == kStubInterface) {
      a.mov(x::ecx, x::edi);
      a.shr(x::ecx, 8);
      a.mov(x::esi, x::r9d);
      a.mov(x::rdi, x::r10);
      a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&interfaceMiss)));
    } else {
      a.mov(x::esi, x::r9d);
      a.mov(x::rdi, x::r10);
      a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&virtualMiss)));
    }
    a.call(x::rax);
    a.add(x::rsp, 8);
    for (const Gp& r : {x::r10, x::r9, x::rdx, x::rdi, x::rsi, x::rcx}) a.pop(r);
    a.test(x::rax, x::rax);
    a.jz(leaveAtCall);
    a.jmp(retry);
  }
  if (dispatch && runtime.callNative != nullptr) {
    // A native the site cached: called through the engine with the frame saved at the call's site,
    // keeping the entry sequence's host stack pointer (a native may run Java on a nested loop).
    a.bind(native);
    a.push(x::rcx);
    a.push(x::rsi);
    callerInstruction(a, words);
    a.mov(x::r8d, x::eax);
    argumentWords(a, kind);
    a.shl(x::r11d, 2);
    a.mov(x::rsi, x::r12);
    a.sub(x::rsi, x::r11);
    a.mov(x::edi, x::edx);
    a.mov(x::rdx, x::rbx);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&g_entryStack)));
    a.push(x::qword_ptr(x::rax));
    a.push(x::rax);
    a.sub(x::rsp, 8);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(runtime.callNative)));
    a.call(x::rax);
    a.add(x::rsp, 8);
    a.pop(x::rcx);
    a.pop(x::qword_ptr(x::rcx));
    a.pop(x::rsi);
    a.pop(x::rcx);
    a.cmp(x::rax, reinterpret_cast<uintptr_t>(kNativeLeftToLoop));
    a.je(leaveAtCall);
    a.test(x::rax, x::rax);
    a.jz(leaveAfter);
    a.mov(x::r12, x::rax);
    a.ret();
  }
  // Out to the loop at the call or after it, the caller's frame as it stands.
  a.bind(leaveAfter);
  callerInstruction(a, words);
  a.jmp(leave);
  a.bind(leaveAtCall);
  callerInstruction(a, 0);
  a.bind(leave);
  a.mov(x::rdx, x::r12);
  emitLeave(a, relocations);
  return true;
}

// Code of the program's own, made and placed at once (its runtime words are this program's): null
// when it cannot be.
const void* placeStub(const std::function<bool(x::Assembler&, std::vector<Relocation>*)>& make) {
  CodeHolder code;
  ErrorFlag errors;
  code.init(asmjit::Environment::host());
  code.setErrorHandler(&errors);
  x::Assembler a(&code);
  std::vector<Relocation> relocations;
  if (!make(a, &relocations) || errors.failed || code.flatten() != asmjit::kErrorOk ||
      code.resolveUnresolvedLinks() != asmjit::kErrorOk || !code.relocEntries().empty()) {
    return nullptr;
  }
  std::vector<uint8_t> bytes(code.codeSize());
  if (code.copyFlattenedData(bytes.data(), bytes.size(), asmjit::CopySectionFlags::kPadTargetBuffer) !=
      asmjit::kErrorOk) {
    return nullptr;
  }
  for (const Relocation& r : relocations) {
    if (uint64_t{r.offset} + r.width > bytes.size()) return nullptr;
    writeRelocation(bytes.data(), r, r.value);
  }
  return placeCode(bytes.data(), bytes.size());
}

struct CallStubs {
  uint32_t generation = UINT32_MAX;
  RuntimeAddresses runtime;
  const void* stub[kCallStubs] = {};
};
CallStubs g_callStubs;

bool sameRuntime(const RuntimeAddresses& l, const RuntimeAddresses& r) {
  return l.yieldRequest == r.yieldRequest && l.stackLimit == r.stackLimit && l.callNative == r.callNative &&
         l.runningThread == r.runningThread && l.enterMonitorQuick == r.enterMonitorQuick;
}

// The shared call sequence of a kind for runtime, made at its first use after the code memory
// was last released (null when it cannot be).
const void* callStub(const RuntimeAddresses& runtime, CallStub kind) {
  CallStubs& s = g_callStubs;
  if (s.generation != codeMemoryReleases() || !sameRuntime(s.runtime, runtime)) {
    s = CallStubs{};
    s.generation = codeMemoryReleases();
    s.runtime = runtime;
  }
  if (s.stub[kind] == nullptr) {
    s.stub[kind] = placeStub([&](x::Assembler& a, std::vector<Relocation>* relocations) {
      if (kind == kStubEnter) {
        emitEnter(a, relocations, runtime.yieldRequest);
        return true;
      }
      if (kind == kStubLeave) {
        emitLeave(a, relocations);
        return true;
      }
      return makeCallStub(a, kind, runtime, relocations);
    });
  }
  return s.stub[kind];
}

}  // namespace

const void* makeInterpretCallStub() {
  // Called as a callee's call entry: rbx its slot 0, r12 its operand top, rdx its code address and
  // rcx its frame pointer. Out to the loop at its first instruction.
  return placeStub([](x::Assembler& a, std::vector<Relocation>* relocations) {
    a.lea(x::eax, x::ptr(x::rdx, static_cast<int32_t>(sizeof(MethodCode))));
    a.mov(x::rdx, x::r12);
    emitLeave(a, relocations);
    return true;
  });
}

void useRuntime(const RuntimeAddresses& runtime) {
  g_callEntryOf = runtime.callEntryOf;
  g_interfaceTarget = runtime.interfaceTarget;
  g_nativesThroughSites = runtime.callNative != nullptr;
}

uint64_t runtimeSymbolAddress(const RuntimeAddresses& runtime, uint32_t symbol) {
  const void* address = nullptr;
  switch (symbol) {
    case kSymbolYieldRequest: address = runtime.yieldRequest; break;
    case kSymbolEntryStack: address = &g_entryStack; break;
    case kSymbolStackLimit: address = runtime.stackLimit; break;
    case kSymbolCallNative: address = reinterpret_cast<const void*>(runtime.callNative); break;
    case kSymbolVirtualMiss: address = reinterpret_cast<const void*>(&virtualMiss); break;
    case kSymbolInterfaceMiss: address = reinterpret_cast<const void*>(&interfaceMiss); break;
    case kSymbolF2I: address = reinterpret_cast<const void*>(&helperF2I); break;
    case kSymbolF2L: address = reinterpret_cast<const void*>(&helperF2L); break;
    case kSymbolD2I: address = reinterpret_cast<const void*>(&helperD2I); break;
    case kSymbolD2L: address = reinterpret_cast<const void*>(&helperD2L); break;
    case kSymbolFRem: address = reinterpret_cast<const void*>(&helperFRem); break;
    case kSymbolDRem: address = reinterpret_cast<const void*>(&helperDRem); break;
    case kSymbolRunInstruction: address = reinterpret_cast<const void*>(runtime.runInstruction); break;
    case kSymbolNativeSiteEntry: address = &g_nativeSiteEntry; break;
    case kSymbolRunningThread: address = runtime.runningThread; break;
    case kSymbolInstanceOf: address = reinterpret_cast<const void*>(runtime.instanceOf); break;
    case kSymbolEnterMonitorQuick: address = reinterpret_cast<const void*>(runtime.enterMonitorQuick); break;
    case kSymbolExitMonitorQuick: address = reinterpret_cast<const void*>(runtime.exitMonitorQuick); break;
    case kSymbolCallStatic: address = callStub(runtime, kStubStatic); break;
    case kSymbolCallSpecial: address = callStub(runtime, kStubSpecial); break;
    case kSymbolCallVirtual: address = callStub(runtime, kStubVirtual); break;
    case kSymbolCallInterface: address = callStub(runtime, kStubInterface); break;
    case kSymbolEnter: address = callStub(runtime, kStubEnter); break;
    case kSymbolLeave: address = callStub(runtime, kStubLeave); break;
    case kSymbolCallIntrinsic: address = reinterpret_cast<const void*>(runtime.callIntrinsic); break;
    case kSymbolCallInitialiser: address = reinterpret_cast<const void*>(runtime.callInitialiser); break;
    default: break;
  }
  return reinterpret_cast<uint64_t>(address);
}

std::unique_ptr<Backend> makeHostBackend(const RuntimeAddresses& runtime) {
  return std::make_unique<X64Backend>(runtime);
}

}  // namespace vorn::codegen
