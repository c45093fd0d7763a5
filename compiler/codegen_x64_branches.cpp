// The x86-64 back end's emitters of jumps (codegen_x64.h): compare-and-branch on held values and on
// locals, the loop tests, goto and the switches. A backward jump polls the yield request first.
#include "compiler/codegen_x64.h"

namespace vorn::codegen::x64 {

// ifeq to ifle on a held int.
bool X64Backend::emitIfZero(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const uint8_t r = use(popInt());
  flush();
  a.test(d(r), d(r));
  branchIf(kConditions[op - kOpIfEq]);
  return true;
}

// if_icmp and if_acmp on held values.
bool X64Backend::emitIfCompare(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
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

bool X64Backend::emitIfNull(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const uint8_t r = use(popInt());
  flush();
  a.test(d(r), d(r));
  branchIf(op == kOpIfNull ? CondCode::kE : CondCode::kNE);
  return true;
}

// if_icmp of two locals.
bool X64Backend::emitIfLocals(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint8_t op = in.op;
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

// if_icmp of a local and a constant.
bool X64Backend::emitIfLocalConstant(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  flush();
  a.emit(x::Inst::kIdCmp, localOperand(operand(word)), asmjit::imm(static_cast<int32_t>(pc[1])));
  branchIf(kConditions[op - kOpIfICmpEqLK]);
  return true;
}

// ifeq to ifle on a local.
bool X64Backend::emitIfLocalZero(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  flush();
  a.emit(x::Inst::kIdCmp, localOperand(operand(word)), asmjit::imm(0));
  branchIf(kConditions[op - kOpIfEqL]);
  return true;
}

// A float local compared with a constant, and the branch on the comparison.
bool X64Backend::emitIfFloatLocal(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  a.movss(x::xmm0, local(word >> 9));
  a.mov(x::eax, pc[1]);
  a.movd(x::xmm1, x::eax);
  floatCompare(false, (word & 0x100) != 0 ? 1 : -1);
  flush();
  a.cmp(x::ecx, 0);
  branchIf(kConditions[op - kOpIfFCmpEqLK]);
  return true;
}

bool X64Backend::emitLoopTest(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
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

bool X64Backend::emitGoto(const Instruction&) {
  flush();
  jumpTo(0);
  return true;
}

bool X64Backend::emitIIncGoto(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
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
}

// tableswitch (a jump table) and lookupswitch (a comparison a key, up to 64 keys).
bool X64Backend::emitSwitch(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t* pc = in.pc;
  const uint8_t op = in.op;
  const int32_t t = depth_;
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

}  // namespace vorn::codegen::x64
