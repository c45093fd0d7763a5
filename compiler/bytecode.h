// JVM bytecode as the builder reads it: opcodes by their mnemonics, what the plain instructions
// take from and leave on the operand stack, instruction lengths and big-endian operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagebuild {

// Opcodes by their mnemonics; the three that are C++ keywords carry a trailing underscore.
namespace op {
enum : uint8_t {
  nop, aconst_null, iconst_m1, iconst_0, iconst_1, iconst_2, iconst_3, iconst_4, iconst_5, lconst_0, lconst_1,
  fconst_0, fconst_1, fconst_2, dconst_0, dconst_1, bipush, sipush, ldc, ldc_w, ldc2_w, iload, lload, fload,
  dload, aload, iload_0, iload_1, iload_2, iload_3, lload_0, lload_1, lload_2, lload_3, fload_0, fload_1,
  fload_2, fload_3, dload_0, dload_1, dload_2, dload_3, aload_0, aload_1, aload_2, aload_3, iaload, laload,
  faload, daload, aaload, baload, caload, saload, istore, lstore, fstore, dstore, astore, istore_0, istore_1,
  istore_2, istore_3, lstore_0, lstore_1, lstore_2, lstore_3, fstore_0, fstore_1, fstore_2, fstore_3,
  dstore_0, dstore_1, dstore_2, dstore_3, astore_0, astore_1, astore_2, astore_3, iastore, lastore, fastore,
  dastore, aastore, bastore, castore, sastore, pop, pop2, dup, dup_x1, dup_x2, dup2, dup2_x1, dup2_x2, swap,
  iadd, ladd, fadd, dadd, isub, lsub, fsub, dsub, imul, lmul, fmul, dmul, idiv, ldiv, fdiv, ddiv, irem, lrem,
  frem, drem, ineg, lneg, fneg, dneg, ishl, lshl, ishr, lshr, iushr, lushr, iand, land, ior, lor, ixor, lxor,
  iinc, i2l, i2f, i2d, l2i, l2f, l2d, f2i, f2l, f2d, d2i, d2l, d2f, i2b, i2c, i2s, lcmp, fcmpl, fcmpg, dcmpl,
  dcmpg, ifeq, ifne, iflt, ifge, ifgt, ifle, if_icmpeq, if_icmpne, if_icmplt, if_icmpge, if_icmpgt, if_icmple,
  if_acmpeq, if_acmpne, goto_, jsr, ret, tableswitch, lookupswitch, ireturn, lreturn, freturn, dreturn,
  areturn, return_, getstatic, putstatic, getfield, putfield, invokevirtual, invokespecial, invokestatic,
  invokeinterface, invokedynamic, new_, newarray, anewarray, arraylength, athrow, checkcast, instanceof,
  monitorenter, monitorexit, wide, multianewarray, ifnull, ifnonnull, goto_w, jsr_w,
  count  // one past the last opcode
};
}  // namespace op

// One opcode. For the plain instructions, whose effect on the operand stack depends on nothing
// but the opcode, `pops` and `pushes` spell it, deepest value first, a letter a value: I int, F
// float, J long, D double (both two words), A an initialised reference or null, R a reference
// that may be uninitialised, N (pushed only) null. Instructions that read operands, locals, the
// constant pool or the method's own type have nullptr there and are handled one by one.
struct OpcodeInfo {
  const char* name;
  const char* pops;
  const char* pushes;
};
const OpcodeInfo& opcodeInfo(uint8_t opcode);  // opcodes from op::count on: name "(unknown)", no effect

// Big-endian operands of bytecode (bounds-checked by vector::at).
inline uint32_t u2at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at) << 8 | b.at(at + 1));
}
inline int32_t s4at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 |
                              b.at(at + 3));
}

// Length in bytes of the JVM instruction at pc (0 when it is malformed or runs past the code).
uint32_t instructionLength(const std::vector<uint8_t>& code, uint32_t pc);

// Whether control may go on at the next instruction after the instruction at pc (false after
// goto, jsr, ret, the switches, the returns and athrow).
bool fallsThrough(const std::vector<uint8_t>& code, uint32_t pc);

// The branch targets of the instruction at pc, as signed offsets from the start of the code
// (outside it when the bytecode says so): a branch's or jsr's target, a switch's default and then
// its cases in the order of the bytecode. The instruction must be well formed (instructionLength).
void branchTargets(const std::vector<uint8_t>& code, uint32_t pc, std::vector<int64_t>& out);

// The local a ret or wide ret reads, or -1 for any other instruction.
int64_t retLocal(const std::vector<uint8_t>& code, uint32_t pc);

}  // namespace imagebuild
