// The x86-64 back end's emitters of constants, locals, stack shuffles, statics, fields and arrays
// (codegen_x64.h).
#include "compiler/codegen_x64.h"

namespace vorn::codegen::x64 {

namespace {

// The element kind of each field kind (FieldKind's order).
constexpr Element kFieldElement[] = {kEI8, kEU16, kEI16, kE32, kE64, kE32};

}  // namespace

// The null test of a reference operand: out at the instruction's start when it fails.
void X64Backend::nullTest(uint8_t r) {
  if ((knownNonNull_ >> r & 1) != 0) return;
  a_->test(d(r), d(r));
  a_->jz(leaveToThrow());
  knownNonNull_ |= 1u << r & pinMask_;
}

// The null and bound tests of an array and an index: out when either fails.
void X64Backend::arrayTest(uint8_t array, uint8_t index) {
  nullTest(array);
  a_->cmp(d(index), x::dword_ptr(q(array), offsetof(ArrayObject, length)));
  a_->jae(leaveToThrow());
}

Mem X64Backend::element(uint8_t array, uint8_t index, Element kind) {
  static constexpr uint32_t kShift[] = {2, 0, 1, 1, 3};
  return x::ptr(q(array), q(index), kShift[kind], ArrayObject::kElementsOffset);
}

// Loads an element (a field) into r, the low half for the narrow kinds.
void X64Backend::loadInto(uint8_t r, Mem m, Element kind) {
  x::Assembler& a = *a_;
  switch (kind) {
    case kE32: m.setSize(4); a.mov(d(r), m); break;
    case kEI8: m.setSize(1); a.movsx(d(r), m); break;
    case kEU16: m.setSize(2); a.movzx(d(r), m); break;
    case kEI16: m.setSize(2); a.movsx(d(r), m); break;
    case kE64: m.setSize(8); a.mov(q(r), m); break;
  }
}

// Stores v (an int of the given kind, or a long) at m.
void X64Backend::storeTo(Mem m, const Value& v, Element kind) {
  x::Assembler& a = *a_;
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
}

// ---------------------------------------------------------------------------------------------
// Constants and locals.

bool X64Backend::emitPushImm(const Instruction& in) {
  push(Value{Value::kConstant, 0, signedOperand(in.word)});
  return true;
}

bool X64Backend::emitPush32(const Instruction& in) {
  const uint32_t* pc = in.pc;
  if (runtime_.isAddressWord != nullptr && runtime_.isAddressWord(pc + 1)) {
    // A literal's or a class's address: moved with the image it lies in.
    const uint8_t r = take();
    a_->mov(d(r), pc[1]);
    relocateAddress(4, pc[1]);
    push(Value{Value::kInt, r, 0});
    return true;
  }
  push(Value{Value::kConstant, 0, static_cast<int32_t>(pc[1])});
  return true;
}

bool X64Backend::emitPush64(const Instruction& in) {
  const uint8_t r = take();
  load64(r, wide(in.pc + 1));
  pushWide(r);
  return true;
}

// load and load2.
bool X64Backend::emitLoad(const Instruction& in) {
  pushLocal(operand(in.word), in.op == kOpLoad2);
  return true;
}

bool X64Backend::emitLoadLL(const Instruction& in) {
  pushLocal(firstLocal(in.word), false);
  pushLocal(secondLocal(in.word), false);
  return true;
}

// store and store2.
bool X64Backend::emitStore(const Instruction& in) {
  if (in.op == kOpStore2) {
    setLocal64(operand(in.word), popWide().reg);
  } else {
    setLocal(operand(in.word), popInt());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Stack shuffles: pop and dup on held values, the others on the frame's words (the held values
// know nothing of them).

bool X64Backend::emitPop(const Instruction& in) {
  drop(in.op == kOpPop2 ? 2 : 1);
  return true;
}

bool X64Backend::emitDup(const Instruction&) {
  const Value v = popInt();
  push(v);
  if (v.kind == Value::kConstant || v.kind == Value::kPinned) {
    push(v);
  } else {
    const uint8_t r = take();
    a_->mov(d(r), d(v.reg));
    pushInt(r);
  }
  return true;
}

bool X64Backend::emitDupX1(const Instruction&) {  // b a -> a b a
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.mov(x::eax, W(t - 1));
  a.mov(x::ecx, W(t - 2));
  a.mov(W(t - 2), x::eax);
  a.mov(W(t - 1), x::ecx);
  a.mov(W(t), x::eax);
  depth_ = t + 1;
  return true;
}

bool X64Backend::emitDupX2(const Instruction&) {  // c b a -> a c b a
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.mov(x::eax, W(t - 1));
  a.mov(x::ecx, W(t - 2));
  a.mov(x::edx, W(t - 3));
  a.mov(W(t - 3), x::eax);
  a.mov(W(t - 2), x::edx);
  a.mov(W(t - 1), x::ecx);
  a.mov(W(t), x::eax);
  depth_ = t + 1;
  return true;
}

bool X64Backend::emitDup2(const Instruction&) {
  const int32_t t = depth_;
  a_->mov(x::rax, Q(t - 2));
  a_->mov(Q(t), x::rax);
  depth_ = t + 2;
  return true;
}

bool X64Backend::emitDup2X1(const Instruction&) {  // c b a -> b a c b a
  x::Assembler& a = *a_;
  const int32_t t = depth_;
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
}

bool X64Backend::emitDup2X2(const Instruction&) {  // d c b a -> b a d c b a
  x::Assembler& a = *a_;
  const int32_t t = depth_;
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
}

bool X64Backend::emitSwap(const Instruction&) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  a.mov(x::eax, W(t - 1));
  a.mov(x::ecx, W(t - 2));
  a.mov(W(t - 1), x::ecx);
  a.mov(W(t - 2), x::eax);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Statics and fields.

bool X64Backend::emitGetStatic(const Instruction& in) {
  const auto kind = static_cast<FieldKind>(in.op - kOpGetStaticI8);
  const uint8_t r = take();
  address32(in.pc[1]);
  loadInto(r, x::ptr(x::rax), kFieldElement[kind]);
  push(Value{kind == kFieldW64 ? Value::kWide : Value::kInt, r, 0});
  return true;
}

bool X64Backend::emitPutStatic(const Instruction& in) {
  const auto kind = static_cast<FieldKind>(in.op - kOpPutStaticI8);
  const Value v = kind == kFieldW64 ? popWide() : popInt();
  address32(in.pc[1]);
  storeTo(x::ptr(x::rax), v, kFieldElement[kind]);
  return true;
}

bool X64Backend::emitGetField(const Instruction& in) {
  const auto kind = static_cast<FieldKind>(in.op - kOpGetFieldI8);
  const uint8_t object = own(popInt());
  nullTest(object);
  const uint8_t r = kind == kFieldW64 ? take() : object;
  loadInto(r, x::ptr(q(object), static_cast<int32_t>(operand(in.word))), kFieldElement[kind]);
  push(Value{kind == kFieldW64 ? Value::kWide : Value::kInt, r, 0});
  return true;
}

bool X64Backend::emitPutField(const Instruction& in) {
  const auto kind = static_cast<FieldKind>(in.op - kOpPutFieldI8);
  const Value v = kind == kFieldW64 ? popWide() : popInt();
  const uint8_t object = use(popInt());
  nullTest(object);
  storeTo(x::ptr(q(object), static_cast<int32_t>(operand(in.word))), v, kFieldElement[kind]);
  return true;
}

bool X64Backend::emitGetFieldL32(const Instruction& in) {
  const uint8_t object = localRegister(localA(in.word), false);
  nullTest(object);
  const uint8_t r = take();
  a_->mov(d(r), x::dword_ptr(q(object), static_cast<int32_t>(in.word >> 16)));
  pushInt(r);
  return true;
}

bool X64Backend::emitGetFieldThis32(const Instruction& in) {  // local 0 is `this` throughout: never null
  const uint8_t object = localRegister(0, false);
  const uint8_t r = take();
  a_->mov(d(r), x::dword_ptr(q(object), static_cast<int32_t>(operand(in.word))));
  pushInt(r);
  return true;
}

// A field of a local's object into another local, on the frame's words.
bool X64Backend::emitGetFieldL32Store(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t word = in.word;
  const uint32_t* pc = in.pc;
  a.mov(x::eax, local(localA(word)));
  a.test(x::eax, x::eax);
  a.jz(leaveToThrow());
  a.mov(x::edx, x::dword_ptr(x::rax, static_cast<int32_t>(word >> 16)));
  a.mov(local(pc[1]), x::edx);
  pinWritten(pc[1]);
  if (pin(pc[1]) != kNoPin) a.mov(x::gpd(pin(pc[1])), x::edx);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Arrays.

bool X64Backend::emitArrayLoad(const Instruction& in) {
  static constexpr Element kKinds[] = {kE32, kE64, kEI8, kEU16, kEI16};
  const Element kind = kKinds[in.op - kOpALoad32];
  const uint8_t index = use(popInt());
  const uint8_t array = own(popInt());
  arrayTest(array, index);
  loadInto(array, element(array, index, kind), kind);
  push(Value{kind == kE64 ? Value::kWide : Value::kInt, array, 0});
  return true;
}

// An element of an array in a local at an index in a local (LL), or of the array on the stack at
// an index in a local (L).
bool X64Backend::emitArrayLoadLocals(const Instruction& in) {
  static constexpr Element kKinds[] = {kE32, kEI8, kEU16, kEI16};
  const uint8_t op = in.op;
  const uint32_t word = in.word;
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

bool X64Backend::emitArrayLoadStore(const Instruction& in) {
  const uint32_t word = in.word;
  const uint8_t array = localRegister(localA(word), false);
  const uint8_t index = localRegister(localB(word), false);
  arrayTest(array, index);
  const uint8_t r = take();
  loadInto(r, element(array, index, kE32), kE32);
  setLocal(localC(word), Value{Value::kInt, r, 0});
  return true;
}

bool X64Backend::emitArrayStore(const Instruction& in) {
  const uint8_t op = in.op;
  const Element kind = op == kOpAStore64 ? kE64 : op == kOpAStoreI8 ? kEI8 : op == kOpAStore16 ? kEU16 : kE32;
  const Value v = kind == kE64 ? popWide() : popInt();
  const uint8_t index = use(popInt());
  const uint8_t array = use(popInt());
  if (op == kOpAStoreRef && !(v.kind == Value::kConstant && v.constant == 0)) {
    const uint8_t r = use(v);
    if (runtime_.instanceOf == nullptr) {
      // No type test to call: only null inline, any other value left to the loop.
      a_->test(d(r), d(r));
      a_->jnz(leave());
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

// A constant (LLK) or a local's value (LLL) into an array in a local at an index in a local.
bool X64Backend::emitArrayStoreLocals(const Instruction& in) {
  const uint8_t op = in.op;
  const uint32_t word = in.word;
  const bool constant = op <= kOpAStore16LLK;
  const uint32_t n = constant ? op - kOpAStore32LLK : op - kOpAStore32LLL;
  const Element kind = n == 0 ? kE32 : n == 1 ? kEI8 : kEU16;
  const uint8_t array = localRegister(constant ? firstLocal(word) : localA(word), false);
  const uint8_t index = localRegister(constant ? secondLocal(word) : localB(word), false);
  arrayTest(array, index);
  const Value v = constant ? Value{Value::kConstant, 0, static_cast<int32_t>(in.pc[1])}
                           : Value{Value::kInt, localRegister(localC(word), false), 0};
  storeTo(element(array, index, kind), v, kind);
  return true;
}

bool X64Backend::emitArrayLength(const Instruction&) {
  const uint8_t array = own(popInt());
  nullTest(array);
  a_->mov(d(array), x::dword_ptr(q(array), offsetof(ArrayObject, length)));
  pushInt(array);
  return true;
}

}  // namespace vorn::codegen::x64
