// The x86-64 back end's emitters of arithmetic, conversions and comparisons (codegen_x64.h): ints
// and longs on held values (a long in one register), floats and doubles on the frame's words.
#include "compiler/codegen_x64.h"

namespace vorn::codegen::x64 {

// One of the int operations on r with the int operand v. which: 0 add, 1 mul, 2 and, 3 or, 4 xor,
// 5 shl, 6 shr, 7 ushr (the order of the instructions with a constant), 8 sub.
void X64Backend::intOp(int which, uint8_t r, const Value& v) {
  // The constant path uses each instruction's immediate form, so nothing is loaded into a scratch
  // register; the register path below does use ecx.
  x::Assembler& a = *a_;
  if (v.kind == Value::kConstant) {
    const int32_t k = v.constant;
    switch (which) {
      case 0: a.add(d(r), k); break;
      case 1: a.imul(d(r), d(r), k); break;
      case 2: a.and_(d(r), k); break;
      case 3: a.or_(d(r), k); break;
      case 4: a.xor_(d(r), k); break;
      // The count is masked to five bits, as Java does for int shifts: a constant 33 shifts by 1.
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
    // A variable count has to sit in cl, so ecx is overwritten. The hardware also masks a 32-bit
    // shift count to five bits, which matches the constant path.
    case 5: case 6: case 7:
      a.mov(x::ecx, d(v.reg));
      if (which == 5) a.shl(d(r), x::cl);
      if (which == 6) a.sar(d(r), x::cl);
      if (which == 7) a.shr(d(r), x::cl);
      break;
    default: a.sub(d(r), d(v.reg)); break;
  }
}

// A long shift of r by a constant. kind: 0 shl, 1 shr, 2 ushr.
void X64Backend::longShift(uint8_t r, uint8_t kind, uint32_t n) {
  if (kind == 0) a_->shl(q(r), n);
  if (kind == 1) a_->sar(q(r), n);
  if (kind == 2) a_->shr(q(r), n);
}

// r = the long constant k.
void X64Backend::load64(uint8_t r, uint64_t k) {
  // Takes the short form when k survives sign extension from 32 bits. For example, k of all ones
  // is -1 both ways and takes the short form, while k = 0x80000000 reads as 2147483648 against
  // -2147483648 and takes the full 64-bit immediate.
  if (static_cast<int64_t>(k) == static_cast<int32_t>(k)) {
    a_->mov(q(r), static_cast<int32_t>(k));  // sign-extended
  } else {
    a_->mov(q(r), asmjit::imm(k));
  }
}

// ecx = the Java comparison of xmm0 and xmm1 (floats or doubles), nanResult when unordered.
void X64Backend::floatCompare(bool isDouble, int32_t nanResult) {
  x::Assembler& a = *a_;
  Label done = a.newLabel();
  if (isDouble) {
    a.ucomisd(x::xmm0, x::xmm1);
  } else {
    a.ucomiss(x::xmm0, x::xmm1);
  }
  // None of the mov instructions between the jumps changes the flags, so every jump still tests
  // the flags left by ucomis. An unordered comparison sets PF, which the first jump catches before
  // the equal and above tests run.
  a.mov(x::ecx, nanResult);
  a.jp(done);
  a.mov(x::ecx, 0);
  a.je(done);
  // ja is taken only when neither CF nor ZF is set. So with xmm0 = 1.0 and xmm1 = 2.0, CF is set,
  // the jump falls through, and ecx ends at -1.
  a.mov(x::ecx, 1);
  a.ja(done);
  a.mov(x::ecx, -1);
  a.bind(done);
}

// ---------------------------------------------------------------------------------------------
// int arithmetic.

bool X64Backend::emitIntOp(const Instruction& in) {
  const uint8_t op = in.op;
  // The mapping follows intOp's numbering. Any other opcode, including isub, falls to 8, the
  // subtraction.
  const int which = op == kOpIAdd ? 0 : op == kOpIMul ? 1 : op == kOpIAnd ? 2 : op == kOpIOr ? 3
                  : op == kOpIXor ? 4 : op == kOpIShl ? 5 : op == kOpIShr ? 6 : op == kOpIUShr ? 7 : 8;
  // The top of the stack is the right operand, so it is popped first. The left operand's register
  // receives the result.
  const Value b = popInt();
  const uint8_t r = own(popInt());
  intOp(which, r, b);
  pushInt(r);
  return true;
}

// x / 0 leaves to the loop (it throws).
bool X64Backend::emitIntDivide(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  Label normal = a.newLabel(), done = a.newLabel();
  const Value b = popInt();
  const Value v = popInt();
  if (b.kind == Value::kConstant) {
    // The divisor always goes into ecx, even when it is a constant, because idiv takes no
    // immediate operand.
    a.mov(x::ecx, b.constant);
  } else {
    a.mov(x::ecx, d(b.reg));
  }
  a.test(x::ecx, x::ecx);
  // A zero divisor branches out before idiv, which would otherwise fault.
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
  // cdq sign-extends eax into edx, forming the 64-bit dividend that idiv expects. idiv truncates
  // toward zero, as Java does: -7 / 2 gives -3 with a remainder of -1 left in edx.
  a.cdq();
  a.idiv(x::ecx);
  if (op == kOpIRem) a.mov(x::eax, x::edx);
  a.bind(done);
  // Both paths meet here with the result in eax, so eax, ecx and edx are all overwritten by this
  // operation.
  a.mov(d(r), x::eax);
  pushInt(r);
  return true;
}

bool X64Backend::emitINeg(const Instruction&) {
  x::Assembler& a = *a_;
  const uint8_t r = own(popInt());
  a.neg(d(r));
  pushInt(r);
  return true;
}

bool X64Backend::emitIntNarrow(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const uint8_t r = own(popInt());
  // i2b sign-extends the low byte, so 0x1FF becomes -1. i2c zero-extends the low 16 bits, so
  // 0x18000 becomes 32768, while i2s on the same value gives -32768.
  if (op == kOpI2B) a.movsx(d(r), x::gpb(r));
  if (op == kOpI2C) a.movzx(d(r), x::gpw(r));
  if (op == kOpI2S) a.movsx(d(r), x::gpw(r));
  pushInt(r);
  return true;
}

bool X64Backend::emitIntOpK(const Instruction& in) {
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  const uint8_t r = own(popInt());
  // The offset from kOpIAddK becomes intOp's operation number, so these opcodes must keep the
  // order of intOp's cases.
  intOp(op - kOpIAddK, r, Value{Value::kConstant, 0, signedOperand(word)});
  pushInt(r);
  return true;
}

bool X64Backend::emitIntOpKStore(const Instruction& in) {
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  const uint8_t r = own(popInt());
  intOp(op - kOpIAddKStore, r, Value{Value::kConstant, 0, signedOperand(word)});
  // The result goes to the local named by the word after the instruction instead of back onto the
  // stack.
  setLocal(pc[1], Value{Value::kInt, r, 0});
  return true;
}

// Locals to locals: iinc, and a sum or difference of locals (or a local and a constant) stored.
bool X64Backend::emitLocalArith(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  const bool increment = op == kOpIInc;
  const uint32_t from = increment ? operand(word) : op == kOpIAddLKStore ? firstLocal(word) : localA(word);
  const uint32_t to = increment ? from : op == kOpIAddLKStore ? secondLocal(word) : localC(word);
  // If an iinc's local is pinned, the constant is added in place. The new value is then written to
  // the local's frame slot so that the slot and the pin stay equal.
  if (increment && pin(from) != kNoPin) {
    pinWritten(from);
    a.add(d(pin(from)), static_cast<int32_t>(pc[1]));
    a.mov(local(from), d(pin(from)));
    forgetLocal(from, false);
    return true;
  }
  const uint8_t l = localRegister(from, false);
  const uint8_t r = take();
  // The sum is built in a fresh register r, so the registers holding the source locals keep their
  // values.
  if (op == kOpIAddLLStore || op == kOpISubLLStore) {
    const uint8_t m = localRegister(localB(word), false);
    a.mov(d(r), d(l));
    if (op == kOpIAddLLStore) {
      a.add(d(r), d(m));
    } else {
      a.sub(d(r), d(m));
    }
  } else {
    // lea adds the constant without changing l or the flags. Only the low 32 bits land in d(r), so
    // 0x7FFFFFFF + 1 wraps to 0x80000000, as a Java int does.
    a.lea(d(r), x::ptr(q(l), static_cast<int32_t>(pc[1])));
  }
  setLocal(to, Value{Value::kInt, r, 0});
  return true;
}

// ---------------------------------------------------------------------------------------------
// long arithmetic, each long in one register.

bool X64Backend::emitLongOp(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  const uint8_t b = popWide().reg;
  const uint8_t r = ownWide(popWide());
  switch (op) {
    case kOpLSub: a.sub(q(r), q(b)); break;
    case kOpLMul: a.imul(q(r), q(b)); break;
    case kOpLAnd: a.and_(q(r), q(b)); break;
    case kOpLOr: a.or_(q(r), q(b)); break;
    case kOpLXor: a.xor_(q(r), q(b)); break;
    // The default case covers ladd and also kOpLAddStore2, whose sum is then stored to a local
    // instead of being pushed.
    default: a.add(q(r), q(b)); break;
  }
  if (op == kOpLAddStore2) {
    setLocal64(operand(word), r);
  } else {
    pushWide(r);
  }
  return true;
}

bool X64Backend::emitLongDivide(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  Label normal = a.newLabel(), done = a.newLabel();
  const uint8_t b = popWide().reg;
  const uint8_t r = ownWide(popWide());
  // As in the int case, a zero divisor leaves to throw, and -1 is handled apart from idiv to avoid
  // the overflow fault.
  a.test(q(b), q(b));
  a.jz(leaveToThrow());
  a.mov(x::rax, q(r));
  a.cmp(q(b), -1);
  a.jne(normal);
  if (op == kOpLDiv) {
    a.neg(x::rax);
  } else {
    // A 32-bit xor also clears the upper half of rax, so lrem by -1 yields a full 64-bit zero.
    a.xor_(x::eax, x::eax);
  }
  a.jmp(done);
  a.bind(normal);
  // cqo sign-extends rax into rdx to form the 128-bit dividend. rax, rdx and the divisor's
  // register stay as idiv leaves them.
  a.cqo();
  a.idiv(q(b));
  if (op == kOpLRem) a.mov(x::rax, x::rdx);
  a.bind(done);
  a.mov(q(r), x::rax);
  pushWide(r);
  return true;
}

bool X64Backend::emitLNeg(const Instruction&) {
  x::Assembler& a = *a_;
  const uint8_t r = ownWide(popWide());
  a.neg(q(r));
  pushWide(r);
  return true;
}

bool X64Backend::emitLongShift(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const Value n = popInt();
  const uint8_t r = ownWide(popWide());
  if (n.kind == Value::kConstant) {
    // The offset from kOpLShl selects longShift's kind, so lshl, lshr and lushr must stay
    // consecutive. A constant count is masked to six bits, so a count of 65 shifts by 1.
    longShift(r, static_cast<uint8_t>(op - kOpLShl), static_cast<uint32_t>(n.constant) & 63);
  } else {
    // The hardware masks a 64-bit shift count held in cl to six bits, which matches the constant
    // path.
    a.mov(x::ecx, d(n.reg));
    if (op == kOpLShl) a.shl(q(r), x::cl);
    if (op == kOpLShr) a.sar(q(r), x::cl);
    if (op == kOpLUShr) a.shr(q(r), x::cl);
  }
  pushWide(r);
  return true;
}

bool X64Backend::emitLongOpK(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  const uint8_t r = ownWide(popWide());
  const uint64_t k = wide(pc + 1);
  // The immediate forms of imul and add accept only a sign-extended 32-bit value. Larger constants
  // go through rcx, which this overwrites.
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
  // Any opcode other than kOpLMulK is treated as an add. The store variant sends its sum to a
  // local instead of the stack.
  if (op == kOpLAddKStore2) {
    setLocal64(operand(word), r);
  } else {
    pushWide(r);
  }
  return true;
}

bool X64Backend::emitLongShiftK(const Instruction& in) {
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  const uint8_t r = ownWide(popWide());
  longShift(r, static_cast<uint8_t>(op - kOpLShlK), operand(word) & 63);
  pushWide(r);
  return true;
}

bool X64Backend::emitLMulLK(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t l = localRegister(operand(word), true);
  const uint8_t r = take();
  // The local's register is copied into a fresh register first, so the local keeps its value. The
  // constant always goes through rcx, whatever its size.
  a.mov(q(r), q(l));
  a.mov(x::rcx, asmjit::imm(wide(pc + 1)));
  a.imul(q(r), x::rcx);
  pushWide(r);
  return true;
}

bool X64Backend::emitLongShiftLK(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  // The local's index and the shift count are both taken from bit fields of the same word, and the
  // count is masked to six bits.
  const uint8_t l = localRegister(word >> 14, true);
  const uint8_t r = take();
  a.mov(q(r), q(l));
  longShift(r, static_cast<uint8_t>(op - kOpLShlLK), (word >> 8) & 63);
  pushWide(r);
  return true;
}

bool X64Backend::emitI2L(const Instruction&) {
  x::Assembler& a = *a_;
  const Value v = popInt();
  const uint8_t r = v.kind == Value::kConstant ? take() : own(v);
  if (v.kind == Value::kConstant) {
    // Moving a 32-bit immediate to a 64-bit register sign-extends it, so a constant of -5 becomes
    // the long -5.
    a.mov(q(r), v.constant);
  } else {
    a.movsxd(q(r), d(r));
  }
  pushWide(r);
  return true;
}

bool X64Backend::emitL2I(const Instruction&) {
  x::Assembler& a = *a_;
  const uint8_t r = ownWide(popWide());
  a.mov(d(r), d(r));  // the high half zero, as every held int has it
  pushInt(r);
  return true;
}

bool X64Backend::emitLCmp(const Instruction&) {
  x::Assembler& a = *a_;
  const uint8_t b = popWide().reg;
  const uint8_t r = ownWide(popWide());
  // setg and setl each leave a 0 or 1, and their difference is the result. For example, 5 against
  // 3 gives 1 - 0 = 1, equal values give 0, and 3 against 5 gives 0 - 1 = -1.
  a.cmp(q(r), q(b));
  a.setg(x::cl);
  a.setl(x::dl);
  a.movzx(d(r), x::cl);
  a.movzx(x::edx, x::dl);
  a.sub(d(r), x::edx);
  pushInt(r);
  return true;
}

// ---------------------------------------------------------------------------------------------
// float and double arithmetic, conversions and comparisons, on the frame's words.

bool X64Backend::emitFloatOp(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const int32_t t = depth_;
  // The left operand sits one word below the right one. Its word receives the result, and the
  // stack shrinks by one.
  a.movss(x::xmm0, W(t - 2));
  if (op == kOpFAdd) a.addss(x::xmm0, W(t - 1));
  if (op == kOpFSub) a.subss(x::xmm0, W(t - 1));
  if (op == kOpFMul) a.mulss(x::xmm0, W(t - 1));
  if (op == kOpFDiv) a.divss(x::xmm0, W(t - 1));
  a.movss(W(t - 2), x::xmm0);
  depth_ = t - 1;
  return true;
}

bool X64Backend::emitDoubleOp(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const int32_t t = depth_;
  // Each double takes two words, so the left operand begins four words down and the right one two
  // words down. Four words become two.
  a.movsd(x::xmm0, Q(t - 4));
  if (op == kOpDAdd) a.addsd(x::xmm0, Q(t - 2));
  if (op == kOpDSub) a.subsd(x::xmm0, Q(t - 2));
  if (op == kOpDMul) a.mulsd(x::xmm0, Q(t - 2));
  if (op == kOpDDiv) a.divsd(x::xmm0, Q(t - 2));
  a.movsd(Q(t - 4), x::xmm0);
  depth_ = t - 2;
  return true;
}

// frem and drem, by the helpers.
bool X64Backend::emitFloatRemainder(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  if (in.op == kOpFRem) {
    a.movss(x::xmm0, W(t - 2));
    a.movss(x::xmm1, W(t - 1));
    // The operands are passed in xmm0 and xmm1, and the result comes back in xmm0. Under the
    // platform's calling convention the call may overwrite caller-saved registers, so pins are
    // reloaded before the result is stored.
    callHelper(kSymbolFRem, reinterpret_cast<const void*>(&helperFRem));
    reloadVolatilePins();
    a.movss(W(t - 2), x::xmm0);
    depth_ = t - 1;
  } else {
    a.movsd(x::xmm0, Q(t - 4));
    a.movsd(x::xmm1, Q(t - 2));
    callHelper(kSymbolDRem, reinterpret_cast<const void*>(&helperDRem));
    reloadVolatilePins();
    a.movsd(Q(t - 4), x::xmm0);
    depth_ = t - 2;
  }
  return true;
}

// fneg and dneg: the sign bit flipped (a double's lies in its high word, the top one).
bool X64Backend::emitSignFlip(const Instruction&) {
  // Only the sign bit is flipped, so 1.0f (0x3F800000) becomes 0xBF800000, which is -1.0f. A NaN
  // keeps its payload.
  a_->xor_(W(depth_ - 1), static_cast<int32_t>(0x80000000u));
  return true;
}

// i2f, i2d, l2f and l2d.
bool X64Backend::emitIntToFloat(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  switch (in.op) {
    case kOpI2F:
      a.mov(x::eax, W(t - 1));
      // cvtsi2ss and cvtsi2sd write only the low lane of xmm0. Zeroing the register first removes
      // the dependence on whatever it held before.
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2ss(x::xmm0, x::eax);
      a.movss(W(t - 1), x::xmm0);
      break;
    case kOpI2D:
      a.mov(x::eax, W(t - 1));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2sd(x::xmm0, x::eax);
      // An int takes one word and a double two, so the double is written from the int's word
      // upward and the stack grows by one.
      a.movsd(Q(t - 1), x::xmm0);
      depth_ = t + 1;
      break;
    case kOpL2F:
      a.mov(x::rax, Q(t - 2));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2ss(x::xmm0, x::rax);
      a.movss(W(t - 2), x::xmm0);
      // A long takes two words and a float one, so the stack shrinks by one. For l2d, the two
      // words are simply reused in place.
      depth_ = t - 1;
      break;
    default:  // l2d
      a.mov(x::rax, Q(t - 2));
      a.xorps(x::xmm0, x::xmm0);
      a.cvtsi2sd(x::xmm0, x::rax);
      a.movsd(Q(t - 2), x::xmm0);
      break;
  }
  return true;
}

// f2i, f2l, d2i and d2l, by the helpers (Java's saturating conversions, NaN to 0).
bool X64Backend::emitFloatToInt(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  switch (in.op) {
    case kOpF2I:
      a.movss(x::xmm0, W(t - 1));
      callHelper(kSymbolF2I, reinterpret_cast<const void*>(&helperF2I));
      reloadVolatilePins();
      a.mov(W(t - 1), x::eax);
      break;
    case kOpF2L:
      a.movss(x::xmm0, W(t - 1));
      callHelper(kSymbolF2L, reinterpret_cast<const void*>(&helperF2L));
      reloadVolatilePins();
      // A float takes one word and a long two, so the long is written from the float's word and
      // depth_ rises by one. d2i does the reverse.
      a.mov(Q(t - 1), x::rax);
      depth_ = t + 1;
      break;
    case kOpD2I:
      a.movsd(x::xmm0, Q(t - 2));
      callHelper(kSymbolD2I, reinterpret_cast<const void*>(&helperD2I));
      reloadVolatilePins();
      a.mov(W(t - 2), x::eax);
      depth_ = t - 1;
      break;
    default:  // d2l
      a.movsd(x::xmm0, Q(t - 2));
      callHelper(kSymbolD2L, reinterpret_cast<const void*>(&helperD2L));
      reloadVolatilePins();
      a.mov(Q(t - 2), x::rax);
      break;
  }
  return true;
}

bool X64Backend::emitF2D(const Instruction&) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movss(x::xmm0, W(t - 1));
  a.cvtss2sd(x::xmm0, x::xmm0);
  a.movsd(Q(t - 1), x::xmm0);
  // A float takes one word and a double two, so the stack grows by one word; emitD2F below shrinks
  // it by one.
  depth_ = t + 1;
  return true;
}

bool X64Backend::emitD2F(const Instruction&) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movsd(x::xmm0, Q(t - 2));
  a.cvtsd2ss(x::xmm0, x::xmm0);
  a.movss(W(t - 2), x::xmm0);
  depth_ = t - 1;
  return true;
}

// fcmpl, fcmpg, dcmpl and dcmpg: -1, 0 or 1, the l forms -1 and the g forms 1 for NaN.
bool X64Backend::emitFloatCompare(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const int32_t t = depth_;
  if (op == kOpFCmpL || op == kOpFCmpG) {
    a.movss(x::xmm0, W(t - 2));
    a.movss(x::xmm1, W(t - 1));
    floatCompare(false, op == kOpFCmpL ? -1 : 1);
    // The int result overwrites the left operand's first word. Two float words become one, and
    // four double words become one.
    a.mov(W(t - 2), x::ecx);
    depth_ = t - 1;
  } else {
    a.movsd(x::xmm0, Q(t - 4));
    a.movsd(x::xmm1, Q(t - 2));
    floatCompare(true, op == kOpDCmpL ? -1 : 1);
    a.mov(W(t - 4), x::ecx);
    depth_ = t - 3;
  }
  return true;
}

// The top float plus or times a constant.
bool X64Backend::emitFloatOpK(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movss(x::xmm0, W(t - 1));
  // The constant's raw bits in the next word pass through eax into xmm1 unconverted. The stack's
  // depth is left unchanged.
  a.mov(x::eax, in.pc[1]);
  a.movd(x::xmm1, x::eax);
  if (in.op == kOpFAddK) {
    a.addss(x::xmm0, x::xmm1);
  } else {
    a.mulss(x::xmm0, x::xmm1);
  }
  a.movss(W(t - 1), x::xmm0);
  return true;
}

// A float local times or plus a constant, pushed.
bool X64Backend::emitFloatLocalK(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movss(x::xmm0, local(operand(in.word)));
  a.mov(x::eax, in.pc[1]);
  a.movd(x::xmm1, x::eax);
  if (in.op == kOpFAddLK) {
    a.addss(x::xmm0, x::xmm1);
  } else {
    a.mulss(x::xmm0, x::xmm1);
  }
  // The result is written one word above the current top and becomes the new top.
  a.movss(W(t), x::xmm0);
  depth_ = t + 1;
  return true;
}

bool X64Backend::emitFAddStore(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movss(x::xmm0, W(t - 2));
  a.addss(x::xmm0, W(t - 1));
  // xmm0 holds the sum when setLocalFloat runs. Both operands are popped and nothing is pushed.
  setLocalFloat(operand(in.word));
  depth_ = t - 2;
  return true;
}

bool X64Backend::emitFMulKStore(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.movss(x::xmm0, W(t - 1));
  a.mov(x::eax, in.pc[1]);
  a.movd(x::xmm1, x::eax);
  a.mulss(x::xmm0, x::xmm1);
  // xmm0 holds the product when setLocalFloat runs. The operand is popped and nothing is pushed.
  setLocalFloat(operand(in.word));
  depth_ = t - 1;
  return true;
}

}  // namespace vorn::codegen::x64
