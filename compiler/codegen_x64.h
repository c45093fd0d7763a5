// The code generator's x86-64 back end (System V calling convention), encoded with asmjit: the
// back end's state and its small helpers, shared by its files, one by concern:
//   codegen_x64.cpp           the method's code: its start, labels, the dispatch of every
//                             instruction to its emitter, and its end (entries, ways out, pool)
//   codegen_x64_locals.cpp    constants, locals, stack shuffles, statics, fields and arrays
//   codegen_x64_arith.cpp     int, long, float and double arithmetic, conversions, comparisons
//   codegen_x64_branches.cpp  jumps, compare-and-branch, the loop tests and switches
//   codegen_x64_calls.cpp     frames and calls: calls, natives, intrinsics, class initialisation,
//                             returns and the engine's routines
//   codegen_x64_checks.cpp    type tests, the array-store test and the monitors
//   codegen_x64_stubs.cpp     the sequences every method shares: entry, way out, shared calls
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
#pragma once

#include <asmjit/x86.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "compiler/codegen_backend.h"
#include "kernel/engine.h"
#include "kernel/object_model.h"

namespace vorn::codegen::x64 {

using asmjit::Label;
using asmjit::x86::CondCode;
using asmjit::x86::Gp;
using asmjit::x86::Mem;
namespace x = asmjit::x86;

// The conditions of the six comparisons in the instruction table's order: eq, ne, lt, ge, gt, le.
inline constexpr CondCode kConditions[6] = {CondCode::kE, CondCode::kNE, CondCode::kL,
                                            CondCode::kGE, CondCode::kG, CondCode::kLE};

// Element kinds of the array instructions (and of fields and statics).
enum Element { kE32, kEI8, kEU16, kEI16, kE64 };

// The callee-saved registers the entry sequence keeps, in the order it pushes them.
inline const Gp kEntrySaved[] = {x::rbx, x::r12, x::r13, x::r14, x::r15, x::rbp};

// Notes that the instruction just emitted ends with a word of `width` bytes that the relocation
// fills in (an x86 instruction's immediate is its last field).
inline void relocateLast(x::Assembler& a, std::vector<Relocation>* out, RelocationKind kind, uint8_t width,
                         uint32_t target, uint64_t value) {
  out->push_back(Relocation{static_cast<uint32_t>(a.offset() - width), kind, width, target, value});
}

// The way out shared by every method (codegen_x64_stubs.cpp).
void emitLeave(x::Assembler& a, std::vector<Relocation>* relocations);

class X64Backend final : public BackendBase {
 public:
  explicit X64Backend(const RuntimeAddresses& runtime) : BackendBase(runtime, std::size(kPinRegisters)) {}

  bool begin(const MethodCode* method, const std::vector<bool>& labelled) override;
  void label(uint32_t index, bool entry, bool target) override;
  bool emit(const Instruction& in) override;
  bool finish(CompiledMethod* out) override;

 private:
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

  static Gp d(uint8_t r) { return x::gpd(r); }
  static Gp q(uint8_t r) { return x::gpq(r); }

  bool emitOne(const Instruction& in);
  // The dispatch: the instructions that take their operands from held values (or the frame) and
  // leave their results held, and then those that find every operand in the frame; each false for
  // the instructions it does not emit.
  bool emitHeld(const Instruction& in);
  bool emitFramed(const Instruction& in);
  void emitHeldEntries();
  void emitExits();

  static int registersNeeded(uint8_t op);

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
  Label leaveToThrow() { return exitAt(*a_, start_); }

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
  Mem symbolSlot(RuntimeSymbol symbol, uint64_t value) { return x::qword_ptr(poolWord(*a_, symbol, value)); }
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
    relocation(a_->offset(), RelocationKind::kAddress, 4, 0, value);
  }
  // The instruction just emitted ends with an address of the image or of a static area.
  void relocateAddress(uint8_t width, uint64_t value) {
    relocation(a_->offset(), RelocationKind::kAddress, width, 0, value);
  }
  // reg = the address of the method's call-site cache number site.
  void moveSite(const Gp& reg, uint32_t site) {
    const auto value = reinterpret_cast<uint64_t>(sites_[site].get());
    a_->movabs(reg, asmjit::imm(value));
    relocation(a_->offset(), RelocationKind::kCallSite, 8, site, value);
  }

  // ecx = the Java comparison of xmm0 and xmm1 (floats or doubles), nanResult when unordered.
  void floatCompare(bool isDouble, int32_t nanResult);

  static uint64_t wide(const uint32_t* p) { return uint64_t{p[1]} << 32 | p[0]; }

  // codegen_x64_locals.cpp: constants, locals, stack shuffles, statics, fields and arrays.
  void nullTest(uint8_t r);
  void arrayTest(uint8_t array, uint8_t index);
  static Mem element(uint8_t array, uint8_t index, Element kind);
  void loadInto(uint8_t r, Mem m, Element kind);
  void storeTo(Mem m, const Value& v, Element kind);
  bool emitPushImm(const Instruction& in);
  bool emitPush32(const Instruction& in);
  bool emitPush64(const Instruction& in);
  bool emitLoad(const Instruction& in);
  bool emitLoadLL(const Instruction& in);
  bool emitStore(const Instruction& in);
  bool emitPop(const Instruction& in);
  bool emitDup(const Instruction& in);
  bool emitDupX1(const Instruction& in);
  bool emitDupX2(const Instruction& in);
  bool emitDup2(const Instruction& in);
  bool emitDup2X1(const Instruction& in);
  bool emitDup2X2(const Instruction& in);
  bool emitSwap(const Instruction& in);
  bool emitGetStatic(const Instruction& in);
  bool emitPutStatic(const Instruction& in);
  bool emitGetField(const Instruction& in);
  bool emitPutField(const Instruction& in);
  bool emitGetFieldL32(const Instruction& in);
  bool emitGetFieldThis32(const Instruction& in);
  bool emitGetFieldL32Store(const Instruction& in);
  bool emitArrayLoad(const Instruction& in);
  bool emitArrayLoadLocals(const Instruction& in);
  bool emitArrayLoadStore(const Instruction& in);
  bool emitArrayStore(const Instruction& in);
  bool emitArrayStoreLocals(const Instruction& in);
  bool emitArrayLength(const Instruction& in);

  // codegen_x64_arith.cpp: arithmetic, conversions and comparisons.
  void intOp(int which, uint8_t r, const Value& v);
  void longShift(uint8_t r, uint8_t kind, uint32_t n);
  void load64(uint8_t r, uint64_t k);
  bool emitIntOp(const Instruction& in);
  bool emitIntDivide(const Instruction& in);
  bool emitINeg(const Instruction& in);
  bool emitIntNarrow(const Instruction& in);
  bool emitIntOpK(const Instruction& in);
  bool emitIntOpKStore(const Instruction& in);
  bool emitLocalArith(const Instruction& in);
  bool emitLongOp(const Instruction& in);
  bool emitLongDivide(const Instruction& in);
  bool emitLNeg(const Instruction& in);
  bool emitLongShift(const Instruction& in);
  bool emitLongOpK(const Instruction& in);
  bool emitLongShiftK(const Instruction& in);
  bool emitLMulLK(const Instruction& in);
  bool emitLongShiftLK(const Instruction& in);
  bool emitI2L(const Instruction& in);
  bool emitL2I(const Instruction& in);
  bool emitLCmp(const Instruction& in);
  bool emitFloatOp(const Instruction& in);
  bool emitDoubleOp(const Instruction& in);
  bool emitFloatRemainder(const Instruction& in);
  bool emitSignFlip(const Instruction& in);
  bool emitIntToFloat(const Instruction& in);
  bool emitFloatToInt(const Instruction& in);
  bool emitF2D(const Instruction& in);
  bool emitD2F(const Instruction& in);
  bool emitFloatCompare(const Instruction& in);
  bool emitFloatOpK(const Instruction& in);
  bool emitFloatLocalK(const Instruction& in);
  bool emitFAddStore(const Instruction& in);
  bool emitFMulKStore(const Instruction& in);

  // codegen_x64_branches.cpp: jumps, compare-and-branch, the loop tests and switches.
  bool emitIfZero(const Instruction& in);
  bool emitIfCompare(const Instruction& in);
  bool emitIfNull(const Instruction& in);
  bool emitIfLocals(const Instruction& in);
  bool emitIfLocalConstant(const Instruction& in);
  bool emitIfLocalZero(const Instruction& in);
  bool emitIfFloatLocal(const Instruction& in);
  bool emitLoopTest(const Instruction& in);
  bool emitGoto(const Instruction& in);
  bool emitIIncGoto(const Instruction& in);
  bool emitSwitch(const Instruction& in);

  // codegen_x64_calls.cpp: frames and calls.
  bool compileCall(const Instruction& in);
  bool compileReturn(const Instruction& in);
  bool emitInitClass(const Instruction& in);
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
  void returnToNative(const Label& at, const uint32_t* pc, int32_t tos);

  // codegen_x64_checks.cpp: type tests, the array-store test and the monitors.
  bool compileMonitor(const Instruction& in);
  bool compileTypeTest(const Instruction& in);
  void storeCheck(uint8_t array, uint8_t value, bool mayBeNull);
  void loadRunningThread(const Gp& into);
  bool canSynchronize(const MethodCode* callee) const;
  void enterCalleeMonitor(const MethodCode* callee, int32_t argWords);
  void markSynchronizedFrame(const MethodCode* callee, int32_t argWords);
  bool exitFrameMonitor(const Label& entryReturn);

  std::unique_ptr<x::Assembler> a_;
  // The register of each local (kNoPin: none); the pinned locals.
  std::vector<uint8_t> pins_;
  std::vector<uint32_t> pinned_;
  uint32_t pinMask_ = 0;  // the registers of pinned locals
  // The registers of pinned locals whose values a null test passed since the last place that
  // other code reaches (every way there passes that test) and since they were last written.
  uint32_t knownNonNull_ = 0;
  uint32_t busy_ = 0;  // registers taken by the current instruction
};

}  // namespace vorn::codegen::x64
