// Translation of a method's bytecode into the image's pre-linked code (code_translator.h): the
// method's header, the walk of its flow, the instructions that name no constant of the pool, the
// superinstructions and the layout of its code and handler table.
#include "compiler/code_translator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

#include "compiler/code_translator_impl.h"
#include "compiler/code_units.h"
#include "compiler/superinstructions.h"

namespace imagebuild {

using namespace vorn;

namespace {

// The instructions of this format that do what a JVM instruction without operands does, by the
// JVM's opcode (0: none).
constexpr std::array<uint8_t, 256> kPlainOpcodes = [] {
  std::array<uint8_t, 256> t{};
  const std::pair<uint8_t, uint8_t> rows[] = {
      {0x2e, kOpALoad32},  {0x2f, kOpALoad64}, {0x30, kOpALoad32},   {0x31, kOpALoad64},  {0x32, kOpALoad32},
      {0x33, kOpALoadI8},  {0x34, kOpALoadU16}, {0x35, kOpALoadI16}, {0x4f, kOpAStore32}, {0x50, kOpAStore64},
      {0x51, kOpAStore32}, {0x52, kOpAStore64}, {0x53, kOpAStoreRef}, {0x54, kOpAStoreI8}, {0x55, kOpAStore16},
      {0x56, kOpAStore16}, {0x57, kOpPop},     {0x58, kOpPop2},      {0x59, kOpDup},      {0x5a, kOpDupX1},
      {0x5b, kOpDupX2},    {0x5c, kOpDup2},    {0x5d, kOpDup2X1},    {0x5e, kOpDup2X2},   {0x5f, kOpSwap},
      {0x60, kOpIAdd},     {0x61, kOpLAdd},    {0x62, kOpFAdd},      {0x63, kOpDAdd},     {0x64, kOpISub},
      {0x65, kOpLSub},     {0x66, kOpFSub},    {0x67, kOpDSub},      {0x68, kOpIMul},     {0x69, kOpLMul},
      {0x6a, kOpFMul},     {0x6b, kOpDMul},    {0x6c, kOpIDiv},      {0x6d, kOpLDiv},     {0x6e, kOpFDiv},
      {0x6f, kOpDDiv},     {0x70, kOpIRem},    {0x71, kOpLRem},      {0x72, kOpFRem},     {0x73, kOpDRem},
      {0x74, kOpINeg},     {0x75, kOpLNeg},    {0x76, kOpFNeg},      {0x77, kOpDNeg},     {0x78, kOpIShl},
      {0x79, kOpLShl},     {0x7a, kOpIShr},    {0x7b, kOpLShr},      {0x7c, kOpIUShr},    {0x7d, kOpLUShr},
      {0x7e, kOpIAnd},     {0x7f, kOpLAnd},    {0x80, kOpIOr},       {0x81, kOpLOr},      {0x82, kOpIXor},
      {0x83, kOpLXor},     {0x85, kOpI2L},     {0x86, kOpI2F},       {0x87, kOpI2D},      {0x88, kOpL2I},
      {0x89, kOpL2F},      {0x8a, kOpL2D},     {0x8b, kOpF2I},       {0x8c, kOpF2L},      {0x8d, kOpF2D},
      {0x8e, kOpD2I},      {0x8f, kOpD2L},     {0x90, kOpD2F},       {0x91, kOpI2B},      {0x92, kOpI2C},
      {0x93, kOpI2S},      {0x94, kOpLCmp},    {0x95, kOpFCmpL},     {0x96, kOpFCmpG},    {0x97, kOpDCmpL},
      {0x98, kOpDCmpG},    {0x99, kOpIfEq},    {0x9a, kOpIfNe},      {0x9b, kOpIfLt},     {0x9c, kOpIfGe},
      {0x9d, kOpIfGt},     {0x9e, kOpIfLe},    {0x9f, kOpIfICmpEq},  {0xa0, kOpIfICmpNe},  {0xa1, kOpIfICmpLt},
      {0xa2, kOpIfICmpGe}, {0xa3, kOpIfICmpGt}, {0xa4, kOpIfICmpLe}, {0xa5, kOpIfACmpEq}, {0xa6, kOpIfACmpNe},
      {0xa7, kOpGoto},     {0xc8, kOpGoto},    {0xaa, kOpTableSwitch}, {0xab, kOpLookupSwitch},
      {0xac, kOpReturnWord}, {0xad, kOpReturnWide}, {0xae, kOpReturnWord}, {0xaf, kOpReturnWide},
      {0xb0, kOpReturnRef}, {0xb1, kOpReturnVoid}, {0xbe, kOpArrayLength}, {0xbf, kOpAthrow},
      {0xc2, kOpMonitorEnter}, {0xc3, kOpMonitorExit}, {0xc6, kOpIfNull}, {0xc7, kOpIfNonNull},
  };
  for (const auto& [jvm, op] : rows) t[jvm] = op;
  return t;
}();

uint32_t plainOpcode(uint8_t jvm) {
  const uint32_t op = kPlainOpcodes[jvm];
  if (op == 0) throw std::logic_error("no instruction for a JVM opcode");
  return op;
}

// iload, lload, fload, dload, aload (0 to 4) and their stores: one-word or two-word forms.
uint32_t loadOpcode(uint32_t kind) { return kind == 1 || kind == 3 ? kOpLoad2 : kOpLoad; }
uint32_t storeOpcode(uint32_t kind) { return kind == 1 || kind == 3 ? kOpStore2 : kOpStore; }

}  // namespace

// Every array class that translating the class, writing its records or signing its methods may
// ask for is made here, before the class table is laid out: the arrays its constant pool names,
// the types in every descriptor it holds (its own members' and those of the fields and methods it
// refers to, of whatever class, found or not) and those its newarray and anewarray make. An
// erroneous class counts as any other: its methods are signed and its code is translated, though
// it never runs.
void collectArrayClasses(Model& model, ClassInfo& c) {
  const ClassFile& cf = *c.file;
  auto types = [&](const std::string& descriptor) {
    std::vector<std::string> params;
    std::string ret;
    if (descriptor.empty()) return;
    if (descriptor[0] == '(') {
      // A malformed one is refused where the code uses it.
      if (!splitMethodDescriptor(descriptor, params, ret)) return;
      params.push_back(ret);
    } else {
      if (!splitMethodDescriptor("()" + descriptor, params, ret) || ret == "V") return;
      params.push_back(ret);
    }
    for (const std::string& t : params)
      if (t[0] == '[' || t[0] == 'L') model.classOfType(t, c.name);
  };
  for (const Constant& k : cf.pool) {
    if (k.tag == kTagClass && cf.utf8(k.a)[0] == '[') model.linkable(cf.utf8(k.a));
    if (k.tag == kTagNameAndType) types(cf.utf8(k.b));
  }
  for (const MemberInfo& f : cf.fields) types(f.descriptor());
  for (const MemberInfo& m : cf.methods) {
    types(m.descriptor());
    if (!m.hasCode) continue;
    const std::vector<uint8_t>& code = m.code().code;
    for (uint32_t pc = 0; pc < code.size();) {
      const uint32_t len = instructionLength(code, pc);
      if (len == 0) throw BuildError(c.name + "." + m.name() + ": malformed bytecode at " + std::to_string(pc));
      if (code[pc] == 0xbc) {
        const uint8_t atype = code[pc + 1];
        if (atype < 4 || atype > 11) throw BuildError(c.name + "." + m.name() + ": bad newarray type");
        model.arrayClass(std::string("[") + "ZCFDBSIJ"[atype - 4]);
      } else if (code[pc] == 0xbd) {
        const std::string& e = cf.className(static_cast<uint16_t>(u2at(code, pc + 1)));
        model.linkable(e[0] == '[' ? "[" + e : "[L" + e + ";");
      }
      pc += len;
    }
  }
}

void SiteList::add(uint32_t offset, const std::vector<bool>& mask) {
  size_t used = mask.size();
  while (used > 0 && !mask[used - 1]) --used;
  const size_t first = words_.size();
  words_.resize(first + (used + 31) / 32, 0);
  for (size_t k = 0; k < used; ++k)
    if (mask[k]) words_[first + k / 32] |= 1u << (k % 32);
  offsets_.push_back(offset);
  wordEnds_.push_back(static_cast<uint32_t>(words_.size()));
}

std::vector<bool> SiteList::mask(size_t i) const {
  const uint32_t first = i == 0 ? 0 : wordEnds_[i - 1];
  std::vector<bool> bits(32 * (wordEnds_[i] - first), false);
  for (size_t k = 0; k < bits.size(); ++k) bits[k] = (words_[first + k / 32] >> (k % 32)) & 1;
  while (!bits.empty() && !bits.back()) bits.pop_back();
  return bits;
}

void SiteList::shrinkToFit() {
  offsets_.shrink_to_fit();
  wordEnds_.shrink_to_fit();
  words_.shrink_to_fit();
}

namespace {

// Writes the header of the method's code chunk as far as every kind of method has it; true when
// the method is native (its chunk is then whole).
bool writeMethodHeader(Image& image, Linker& linker, MethodInfo& method) {
  ClassInfo& owner = *method.owner;
  const MemberInfo& m = *method.member;
  const int chunk = method.chunk;
  image.putRef(chunk, linker.classObject(&owner));
  image.put16(chunk, method.nameId);
  image.put16(chunk, method.signatureId);
  image.put8(chunk, !method.isNative ? kCodeBytecode : method.isStub ? kCodeStubNative : kCodeNative);
  uint8_t flags = 0;
  if (method.isStatic) flags |= kCodeStatic;
  if (m.access & 0x0020) flags |= kCodeSynchronized;
  if (m.name() == "<init>") flags |= kCodeConstructor;
  image.put8(chunk, flags);
  image.put8(chunk, static_cast<uint32_t>(method.argWords));
  image.put8(chunk, method.returnKind);
  if (!method.isNative) return false;
  image.put16(chunk, static_cast<uint32_t>(method.argWords));
  image.put16(chunk, method.callerShape);
  image.put32(chunk, 0);
  image.put32(chunk, 0);
  image.putRef(chunk, Target{-1, image.symbols[method.symbol], 0});
  return true;
}

}  // namespace

std::string dotted(std::string name) {
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

SiteList translateMethod(Model& model, Image& image, Linker& linker, MethodInfo& method) {
  const MemberInfo& m = *method.member;
  const std::string where = method.owner->name + "." + m.name() + m.descriptor();
  if (writeMethodHeader(image, linker, method)) return {};
  if (m.code().maxLocals < method.argWords) throw BuildError(where + ": max_locals below the argument words");
  return MethodTranslator(model, image, linker, method, where).translate();
}

MethodTranslator::MethodTranslator(Model& model, Image& image, Linker& linker, MethodInfo& method,
                                   const std::string& where)
    : model_(model),
      image_(image),
      linker_(linker),
      method_(method),
      owner_(*method.owner),
      cf_(*owner_.file),
      m_(*method.member),
      where_(where),
      chunk_(method.chunk),
      lazy_(owner_.suite >= 0),
      flow_(analyseMethod(cf_, m_, method.isStatic, where)),
      frames_(cf_, m_, flow_, where),
      code_(m_.code().code) {}

SiteList MethodTranslator::translate() {
  // Room for two units an instruction, more than most methods take: a large method's units are
  // not copied to a larger store, the old one still held, as they grow.
  units_.reserve(2 * flow_.code.size());
  start_.assign(flow_.code.size() + 1, 0);
  for (uint32_t i = 0; i < flow_.code.size(); ++i) translateInstruction(i);
  start_[flow_.code.size()] = units_.size();
  fuse();
  const std::vector<uint32_t> unitOffset = unitOffsets();
  const uint32_t codeLength = unitOffset.back();

  // The check's call, and the error of a reference that cannot be linked, take one operand word
  // more than the method's own.
  const CodeAttribute& ca = m_.code();
  const uint32_t maxStack = ca.maxStack + (hasChecks_ || hasLinkErrors_ ? 1u : 0u);
  if (maxStack > 0xffff) throw fail("operand stack too deep");
  image_.put16(chunk_, ca.maxLocals);
  image_.put16(chunk_, maxStack);
  const uint32_t headerSize = sizeof(MethodCode);
  const bool hasHandlers = !flow_.handlers.empty();
  image_.putRef(chunk_, hasHandlers ? Target{chunk_, "", headerSize + codeLength} : Target{});
  image_.put32(chunk_, codeLength);
  SiteList sites = writeCode(unitOffset);
  if (hasHandlers) writeHandlers(unitOffset);
  // Kept until the code maps are written: every method's at once, so without the room to grow.
  sites.shrinkToFit();
  image_.body(chunk_).bytes.shrink_to_fit();
  image_.body(chunk_).relocs.shrink_to_fit();
  return sites;
}

void MethodTranslator::translateInstruction(uint32_t i) {
  const FlowInstruction& fi = flow_.code[i];
  i_ = i;
  targets_ = flow_.targets(fi);
  start_[i] = units_.size();
  if (fi.form != FlowInstruction::kBytecode) {
    translateJump(fi);
    return;
  }
  pc_ = fi.pc;
  op_ = code_[pc_];
  e_ = Unit{};
  linkFailed_ = false;
  translateBytecode();
  if (!linkFailed_) units_.push_back(std::move(e_));
}

// A jsr pushes its return address (null: never read) and jumps; a ret jumps back.
void MethodTranslator::translateJump(const FlowInstruction& fi) {
  if (fi.form == FlowInstruction::kCall) {
    Unit u;
    u.words.push_back(kOpPushImm);
    units_.push_back(std::move(u));
  }
  Unit u;
  u.words.push_back(kOpGoto);
  u.branches.push_back(Unit::Branch{0, targets_[0]});
  if (targets_[0] <= i_) {
    u.site = true;
    u.mask = maskWithout(0);
    if (fi.form == FlowInstruction::kCall) u.mask.push_back(false);
  }
  units_.push_back(std::move(u));
}

// Each JVM instruction is one call, by its opcode.
void MethodTranslator::translateBytecode() {
  switch (op_) {
    case 0x00: word0(kOpNop); break;
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x0e: case 0x0f: case 0x10: case 0x11:
      translateConstant();
      break;
    case 0x12: case 0x13: case 0x14: translateLdc(); break;
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1a: case 0x1b: case 0x1c: case 0x1d:
    case 0x1e: case 0x1f: case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x27: case 0x28: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d:
    case 0x36: case 0x37: case 0x38: case 0x39: case 0x3a: case 0x3b: case 0x3c: case 0x3d: case 0x3e:
    case 0x3f: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
    case 0x48: case 0x49: case 0x4a: case 0x4b: case 0x4c: case 0x4d: case 0x4e: case 0x84:
      translateLocal();
      break;
    case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
    case 0x4f: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56:
      translateArrayAccess();
      break;
    case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: case 0x9f: case 0xa0: case 0xa1:
    case 0xa2: case 0xa3: case 0xa4: case 0xa5: case 0xa6: case 0xa7: case 0xc6: case 0xc7: case 0xc8:
      translateBranch();
      break;
    case 0xaa: case 0xab: translateSwitch(); break;
    case 0xac: case 0xad: case 0xae: case 0xaf: case 0xb0: case 0xb1: word0(plainOpcode(op_)); break;
    case 0xb2: case 0xb3: case 0xb4: case 0xb5: translateField(); break;
    case 0xb6: case 0xb7: case 0xb8: case 0xb9: translateInvoke(); break;
    case 0xba: throw fail("invokedynamic is not supported (string concatenation with + or lambdas)");
    case 0xbb: translateNew(); break;
    case 0xbc: case 0xbd: translateNewArray(); break;
    case 0xbe: case 0xbf: case 0xc2: case 0xc3: word0(plainOpcode(op_)); site(1); break;
    case 0xc0: case 0xc1: translateTypeCheck(); break;
    case 0xc4: translateWide(); break;
    case 0xc5: translateMultiNewArray(); break;
    default: translatePlain(); break;
  }
}

// The mask of a site: every local, and the stack entries below the instruction's own operands.
std::vector<bool> MethodTranslator::maskWithout(size_t popped) {
  const FlowFrame& frame = frames_.at(i_);
  std::vector<bool> mask;
  for (uint8_t k : frame.locals) mask.push_back(k == kSlotReference);
  if (popped > frame.stack.size()) throw fail("operand stack underflow");
  for (size_t s = 0; s + popped < frame.stack.size(); ++s) mask.push_back(frame.stack[s] == kSlotReference);
  return mask;
}

void MethodTranslator::site(size_t popped) {
  e_.site = true;
  e_.mask = maskWithout(popped);
}

void MethodTranslator::imm(int32_t v) {
  if (v >= kImmediateMin && v <= kImmediateMax) {
    word0(kOpPushImm, static_cast<uint32_t>(v) & 0xffffff);
  } else {
    word0(kOpPush32);
    e_.words.push_back(static_cast<uint32_t>(v));
  }
}

void MethodTranslator::push32(uint32_t v) {
  word0(kOpPush32);
  e_.words.push_back(v);
}

void MethodTranslator::push64(uint32_t lo, uint32_t hi) {
  word0(kOpPush64);
  e_.words.push_back(lo);
  e_.words.push_back(hi);
}

void MethodTranslator::withRef(uint32_t opcode, uint32_t a, const Target& t) {
  word0(opcode, a);
  e_.relocs.emplace_back(e_.words.size(), t);
  e_.words.push_back(0);
}

uint16_t MethodTranslator::poolIndex() const { return static_cast<uint16_t>(u2at(code_, pc_ + 1)); }

// aconst_null, iconst, lconst, fconst, dconst, bipush and sipush.
void MethodTranslator::translateConstant() {
  const uint8_t op = op_;
  switch (op) {
    case 0x01: word0(kOpPushImm); break;
    case 0x09: case 0x0a: push64(op - 9, 0); break;
    case 0x0b: case 0x0c: case 0x0d: {
      const float v = static_cast<float>(op - 0x0b);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      push32(bits);
      break;
    }
    case 0x0e: case 0x0f: {
      const double v = static_cast<double>(op - 0x0e);
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      push64(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      break;
    }
    case 0x10: imm(static_cast<int8_t>(code_[pc_ + 1])); break;
    case 0x11: imm(static_cast<int16_t>(u2at(code_, pc_ + 1))); break;
    default: imm(op - 3); break;  // iconst_m1 to iconst_5
  }
}

// The loads and stores of locals, and iinc.
void MethodTranslator::translateLocal() {
  const uint8_t op = op_;
  if (op >= 0x15 && op <= 0x19) {
    word0(loadOpcode(op - 0x15u), code_[pc_ + 1]);
  } else if (op >= 0x1a && op <= 0x2d) {
    word0(loadOpcode((op - 0x1au) / 4), (op - 0x1au) % 4);
  } else if (op >= 0x36 && op <= 0x3a) {
    word0(storeOpcode(op - 0x36u), code_[pc_ + 1]);
  } else if (op >= 0x3b && op <= 0x4e) {
    word0(storeOpcode((op - 0x3bu) / 4), (op - 0x3bu) % 4);
  } else {
    translateIInc(code_[pc_ + 1], static_cast<int8_t>(code_[pc_ + 2]));
  }
}

void MethodTranslator::translateIInc(uint32_t index, int32_t increment) {
  word0(kOpIInc, index);
  e_.words.push_back(static_cast<uint32_t>(increment));
}

// The array loads (their array and index popped at the site) and stores (the value too).
void MethodTranslator::translateArrayAccess() {
  word0(plainOpcode(op_));
  if (op_ <= 0x35) {
    site(2);
  } else {
    site((op_ == 0x50 || op_ == 0x52) ? 4 : 3);
  }
}

// The conditional branches and goto: a backward one is a site (it polls).
void MethodTranslator::translateBranch() {
  const uint8_t op = op_;
  const size_t pops = op == 0xa7 || op == 0xc8 ? 0 : (op >= 0x9f && op <= 0xa6) ? 2 : 1;
  word0(plainOpcode(op));
  e_.branches.push_back(Unit::Branch{0, targets_[0]});
  if (targets_[0] <= i_) site(pops);
}

// tableswitch and lookupswitch: the default, then the table or the sorted pairs; a site when any
// target lies behind.
void MethodTranslator::translateSwitch() {
  const uint32_t base = pc_ + 1 + (4 - (pc_ + 1) % 4) % 4;
  word0(plainOpcode(op_));
  bool backward = false;
  size_t next = 0;
  auto target = [&]() {
    const uint32_t t = targets_[next++];
    if (t <= i_) backward = true;
    e_.branches.push_back(Unit::Branch{e_.words.size(), t});
    e_.words.push_back(0);
  };
  target();
  if (op_ == 0xaa) {
    const int32_t low = s4at(code_, base + 4), high = s4at(code_, base + 8);
    e_.words.push_back(static_cast<uint32_t>(low));
    e_.words.push_back(static_cast<uint32_t>(high));
    for (int64_t k = 0; k <= static_cast<int64_t>(high) - low; ++k) target();
  } else {
    const int32_t pairs = s4at(code_, base + 4);
    e_.words.push_back(static_cast<uint32_t>(pairs));
    for (int32_t k = 0; k < pairs; ++k) {
      const int32_t match = s4at(code_, base + 8 + 8 * static_cast<size_t>(k));
      if (k > 0 && match <= s4at(code_, base + 8 + 8 * static_cast<size_t>(k - 1)))
        throw fail("lookupswitch keys out of order");
      e_.words.push_back(static_cast<uint32_t>(match));
      target();
    }
  }
  if (backward) site(1);
}

// wide: a load, store or iinc of a local beyond 255.
void MethodTranslator::translateWide() {
  const uint8_t wop = code_[pc_ + 1];
  const uint32_t index = u2at(code_, pc_ + 2);
  if (wop == 0x84) {
    translateIInc(index, static_cast<int16_t>(u2at(code_, pc_ + 4)));
  } else if (wop >= 0x15 && wop <= 0x19) {
    word0(loadOpcode(wop - 0x15u), index);
  } else if (wop >= 0x36 && wop <= 0x3a) {
    word0(storeOpcode(wop - 0x36u), index);
  } else {
    throw fail("unsupported wide instruction");
  }
}

// Stack shuffles, arithmetic, conversions and comparisons; a division is a site (it may throw).
void MethodTranslator::translatePlain() {
  const uint8_t op = op_;
  if ((op >= 0x57 && op <= 0x83) || (op >= 0x85 && op <= 0x98)) {
    word0(plainOpcode(op));
    if (op == 0x6c || op == 0x6d || op == 0x70 || op == 0x71) site((op == 0x6d || op == 0x71) ? 4 : 2);
  } else {
    throw fail("unsupported opcode " + std::to_string(op));
  }
}

// Superinstructions, inside straight runs of code: a run begins at the method's entry, at every
// branch target and handler, and where a handler's range begins or ends.
void MethodTranslator::fuse() {
  std::vector<bool> leader(flow_.code.size() + 1, false);
  leader[0] = true;
  for (const FlowInstruction& fi : flow_.code)
    for (uint32_t t : flow_.targets(fi)) leader[t] = true;
  for (const FlowHandler& h : flow_.handlers) leader[h.start] = leader[h.end] = leader[h.handler] = true;
  for (uint32_t i = 0; i < flow_.code.size(); ++i)
    if (leader[i] && start_[i] < units_.size()) units_[start_[i]].leader = true;
  // Local 0 of an instance method is `this` unless the method stores into it.
  bool thisIsFixed = !method_.isStatic;
  for (const Unit& u : units_) {
    const uint32_t op = u.opcode();
    if ((op == kOpStore || op == kOpStore2 || op == kOpIInc) && operand(u.words[0]) == 0) thisIsFixed = false;
  }
  fuseSuperinstructions(units_, start_, thisIsFixed);
}

// Offsets of the units from the first instruction, and the code's length after the last.
std::vector<uint32_t> MethodTranslator::unitOffsets() {
  std::vector<uint32_t> unitOffset(units_.size() + 1);
  uint64_t at = 0;
  for (size_t u = 0; u < units_.size(); ++u) {
    unitOffset[u] = static_cast<uint32_t>(at);
    at += 4 * static_cast<uint64_t>(units_[u].words.size());
    if (at > kImmediateMax) throw fail("translated code beyond " + std::to_string(kImmediateMax) + " bytes");
  }
  unitOffset[units_.size()] = static_cast<uint32_t>(at);
  return unitOffset;
}

// The units' words, their branches' displacements filled in, and the sites.
SiteList MethodTranslator::writeCode(const std::vector<uint32_t>& unitOffset) {
  SiteList sites;
  for (size_t u = 0; u < units_.size(); ++u) {
    Unit& e = units_[u];
    const uint32_t self = unitOffset[u];
    for (const Unit::Branch& b : e.branches) {
      const int64_t disp = static_cast<int64_t>(unitOffset[start_[b.target]]) - self;
      if (b.word == 0) {
        e.words[0] |= (static_cast<uint32_t>(disp) & 0xffffff) << 8;
      } else {
        e.words[b.word] = static_cast<uint32_t>(disp);
      }
    }
    size_t nextReloc = 0;
    for (size_t w = 0; w < e.words.size(); ++w) {
      if (nextReloc < e.relocs.size() && e.relocs[nextReloc].first == w) {
        image_.putRef(chunk_, e.relocs[nextReloc].second);
        ++nextReloc;
      } else {
        image_.put32(chunk_, e.words[w]);
      }
    }
    if (e.site) sites.add(image_.size(chunk_), e.mask);
  }
  return sites;
}

// The handler table after the code, ended by a zero entry.
void MethodTranslator::writeHandlers(const std::vector<uint32_t>& unitOffset) {
  const uint32_t headerSize = sizeof(MethodCode);
  auto offsetOf = [&](uint32_t index) { return unitOffset[start_[index]]; };
  for (const FlowHandler& h : flow_.handlers) {
    image_.putRef(chunk_, Target{chunk_, "", headerSize + offsetOf(h.start)});
    image_.putRef(chunk_, Target{chunk_, "", headerSize + offsetOf(h.end)});
    image_.putRef(chunk_, Target{chunk_, "", headerSize + offsetOf(h.handler)});
    // A catch type that a suite cannot link catches nothing: no object is of that type.
    ClassInfo* caught = h.catchType == 0 ? nullptr
                        : lazy_        ? model_.linkable(cf_.className(h.catchType))
                                       : model_.need(cf_.className(h.catchType), where_);
    image_.putRef(chunk_, h.catchType == 0 ? Target{} : caught != nullptr ? linker_.classObject(caught) : linker_.neverCaught());
  }
  for (int k = 0; k < 4; ++k) image_.put32(chunk_, 0);
}

}  // namespace imagebuild
