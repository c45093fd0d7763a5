#include "compiler/code_translator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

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

SiteList translateMethod(Model& model, Image& image, Linker& linker, MethodInfo& method) {
  ClassInfo& owner = *method.owner;
  const ClassFile& cf = *owner.file;
  const MemberInfo& m = *method.member;
  const std::string where = owner.name + "." + m.name() + m.descriptor();
  const int chunk = method.chunk;
  auto fail = [&](const std::string& what) -> BuildError { return BuildError(where + ": " + what); };

  // Header.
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
  if (method.isNative) {
    image.put16(chunk, static_cast<uint32_t>(method.argWords));
    image.put16(chunk, method.callerShape);
    image.put32(chunk, 0);
    image.put32(chunk, 0);
    image.putRef(chunk, Target{-1, image.symbols[method.symbol], 0});
    return {};
  }
  const CodeAttribute& ca = m.code();
  if (ca.maxLocals < method.argWords) throw fail("max_locals below the argument words");
  const MethodFlow flow = analyseMethod(cf, m, method.isStatic, where);
  FlowFrames frames(cf, m, flow, where);
  const std::vector<uint8_t>& code = ca.code;

  // The units of each flow instruction, in order; start[i] is the first unit of instruction i.
  std::vector<Unit> units;
  // Room for two units an instruction, more than most methods take: a large method's units are
  // not copied to a larger store, the old one still held, as they grow.
  units.reserve(2 * flow.code.size());
  std::vector<size_t> start(flow.code.size() + 1);
  bool hasChecks = false;
  // A suite's code is linked lazily: a reference it cannot link becomes code that throws the
  // error where the instruction runs. The library's own must link, or the image is not built.
  const bool lazy = owner.suite >= 0;
  bool hasLinkErrors = false;
  auto dotted = [](std::string name) {
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
  };
  // Whether code of the method's class may reach a member of `declaring` with these access flags.
  auto accessible = [&](const ClassInfo* declaring, uint16_t access) {
    if (!lazy || (access & kAccPublic) != 0) return true;
    if ((access & 0x0002) != 0) return declaring == &owner;
    const bool samePackage = !declaring->external && declaring->packageName() == owner.packageName();
    if ((access & 0x0004) != 0) return samePackage || owner.isSubclassOf(declaring);
    return samePackage;
  };
  for (uint32_t i = 0; i < flow.code.size(); ++i) {
    const FlowInstruction& fi = flow.code[i];
    const std::span<const uint32_t> targets = flow.targets(fi);
    start[i] = units.size();
    // The mask of a site: every local, and the stack entries below the instruction's own operands.
    auto maskWithout = [&](size_t popped) {
      const FlowFrame& frame = frames.at(i);
      std::vector<bool> mask;
      for (uint8_t k : frame.locals) mask.push_back(k == kSlotReference);
      if (popped > frame.stack.size()) throw fail("operand stack underflow");
      for (size_t s = 0; s + popped < frame.stack.size(); ++s) mask.push_back(frame.stack[s] == kSlotReference);
      return mask;
    };
    if (fi.form != FlowInstruction::kBytecode) {
      // A jsr pushes its return address (null: never read) and jumps; a ret jumps back.
      if (fi.form == FlowInstruction::kCall) {
        Unit u;
        u.words.push_back(kOpPushImm);
        units.push_back(std::move(u));
      }
      Unit u;
      u.words.push_back(kOpGoto);
      u.branches.push_back(Unit::Branch{0, targets[0]});
      if (targets[0] <= i) {
        u.site = true;
        u.mask = maskWithout(0);
        if (fi.form == FlowInstruction::kCall) u.mask.push_back(false);
      }
      units.push_back(std::move(u));
      continue;
    }
    const uint32_t pc = fi.pc;
    const uint8_t op = code[pc];
    Unit e;
    bool linkFailed = false;
    // The instruction cannot be linked: a suite's code gets, in its place, a call of the linkage
    // helper that makes the error (`maker`, with the message) and a throw of it; the library's is
    // refused with the reason.
    auto linkError = [&](const char* maker, const std::string& message, const std::string& reason) {
      if (!lazy) throw fail(reason);
      Unit text;
      text.words = {kOpPush32, 0};
      text.relocs.emplace_back(1, linker.stringLiteral(message));
      units.push_back(std::move(text));
      Unit call;
      call.words = {kOpInvokeStatic | 1u << 8, 0};
      call.relocs.emplace_back(1, linker.linkageHelper(maker, "(Ljava/lang/String;)Ljava/lang/Error;"));
      call.site = true;
      call.mask = maskWithout(0);
      units.push_back(std::move(call));
      Unit raise;
      raise.words = {kOpAthrow};
      raise.site = true;
      raise.mask = maskWithout(0);
      units.push_back(std::move(raise));
      hasLinkErrors = true;
      linkFailed = true;
    };
    // The class a reference names, or null when the suite's code cannot link it (its error is
    // then in place of the instruction).
    auto classRef = [&](const std::string& name) -> ClassInfo* {
      if (!lazy) return model.need(name, where);
      ClassInfo* c = model.linkable(name);
      if (c == nullptr) {
        // Named as the JVM names it: the class missing, by its internal name.
        linkError("noClass", model.missingClass(name), where + " refers to class " + name);
        return nullptr;
      }
      const ClassInfo* base = c->isArray ? c->base : c;
      if (!base->isPrimitive && !base->external && (base->file->access & kAccPublic) == 0 &&
          base->packageName() != owner.packageName()) {
        linkError("illegalAccess", dotted(base->name), where + " cannot reach class " + base->name);
        return nullptr;
      }
      return c;
    };
    auto word0 = [&](uint32_t opcode, uint32_t a = 0) { e.words.push_back(opcode | a << 8); };
    auto site = [&](size_t popped) {
      e.site = true;
      e.mask = maskWithout(popped);
    };
    auto imm = [&](int32_t v) {
      if (v >= kImmediateMin && v <= kImmediateMax) {
        word0(kOpPushImm, static_cast<uint32_t>(v) & 0xffffff);
      } else {
        word0(kOpPush32);
        e.words.push_back(static_cast<uint32_t>(v));
      }
    };
    auto push32 = [&](uint32_t v) {
      word0(kOpPush32);
      e.words.push_back(v);
    };
    auto push64 = [&](uint32_t lo, uint32_t hi) {
      word0(kOpPush64);
      e.words.push_back(lo);
      e.words.push_back(hi);
    };
    auto withRef = [&](uint32_t opcode, uint32_t a, const Target& t) {
      word0(opcode, a);
      e.relocs.emplace_back(e.words.size(), t);
      e.words.push_back(0);
    };
    // An initialisation check before the instruction: a unit of its own, whose call of the class
    // initialiser sees every local and the whole operand stack.
    auto initialise = [&](ClassInfo* target) {
      if (!linker.needsInitialisationCheck(&owner, target)) return;
      Unit check;
      check.words = {kOpInitClass, 0, 0};
      check.relocs.emplace_back(1, linker.classObject(target));
      check.relocs.emplace_back(2, linker.classInitialiser());
      check.site = true;
      check.mask = maskWithout(0);
      units.push_back(std::move(check));
      hasChecks = true;
    };
    auto branch = [&](size_t pops) {
      word0(plainOpcode(op));
      e.branches.push_back(Unit::Branch{0, targets[0]});
      if (targets[0] <= i) site(pops);
    };
    auto poolIndex = [&]() { return static_cast<uint16_t>(u2at(code, pc + 1)); };
    auto localOp = [&](uint32_t opcode, uint32_t index) { word0(opcode, index); };

    switch (op) {
      case 0x00: word0(kOpNop); break;
      case 0x01: word0(kOpPushImm); break;
      case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: imm(op - 3); break;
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
      case 0x10: imm(static_cast<int8_t>(code[pc + 1])); break;
      case 0x11: imm(static_cast<int16_t>(u2at(code, pc + 1))); break;
      case 0x12: case 0x13: case 0x14: {
        const uint16_t index = op == 0x12 ? code[pc + 1] : poolIndex();
        if (index == 0 || index >= cf.pool.size()) throw fail("bad ldc index");
        const Constant& k = cf.pool[index];
        switch (k.tag) {
          case kTagInteger: imm(static_cast<int32_t>(k.value)); break;
          case kTagFloat: push32(k.value); break;
          case kTagLong: case kTagDouble: push64(k.value, k.high); break;
          case kTagString: withRef(kOpPush32, 0, linker.stringLiteral(cf.utf8(k.a))); break;
          case kTagClass:
            if (ClassInfo* c = classRef(cf.utf8(k.a))) withRef(kOpPush32, 0, linker.classObject(c));
            break;
          default: throw fail("unsupported ldc constant");
        }
        break;
      }
      case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: localOp(loadOpcode(op - 0x15u), code[pc + 1]); break;
      case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x1f: case 0x20: case 0x21:
      case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
      case 0x2a: case 0x2b: case 0x2c: case 0x2d:
        localOp(loadOpcode((op - 0x1au) / 4), (op - 0x1au) % 4);
        break;
      case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
        word0(plainOpcode(op));
        site(2);
        break;
      case 0x36: case 0x37: case 0x38: case 0x39: case 0x3a: localOp(storeOpcode(op - 0x36u), code[pc + 1]); break;
      case 0x3b: case 0x3c: case 0x3d: case 0x3e: case 0x3f: case 0x40: case 0x41: case 0x42:
      case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4a:
      case 0x4b: case 0x4c: case 0x4d: case 0x4e:
        localOp(storeOpcode((op - 0x3bu) / 4), (op - 0x3bu) % 4);
        break;
      case 0x4f: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56:
        word0(plainOpcode(op));
        site((op == 0x50 || op == 0x52) ? 4 : 3);
        break;
      case 0x84:
        word0(kOpIInc, code[pc + 1]);
        e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code[pc + 2]))));
        break;
      case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: case 0xc6: case 0xc7: branch(1); break;
      case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4: case 0xa5: case 0xa6: branch(2); break;
      case 0xa7: case 0xc8: branch(0); break;
      case 0xaa: case 0xab: {
        const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
        word0(plainOpcode(op));
        bool backward = false;
        size_t next = 0;
        auto target = [&]() {
          const uint32_t t = targets[next++];
          if (t <= i) backward = true;
          e.branches.push_back(Unit::Branch{e.words.size(), t});
          e.words.push_back(0);
        };
        target();
        if (op == 0xaa) {
          const int32_t low = s4at(code, base + 4), high = s4at(code, base + 8);
          e.words.push_back(static_cast<uint32_t>(low));
          e.words.push_back(static_cast<uint32_t>(high));
          for (int64_t k = 0; k <= static_cast<int64_t>(high) - low; ++k) target();
        } else {
          const int32_t pairs = s4at(code, base + 4);
          e.words.push_back(static_cast<uint32_t>(pairs));
          for (int32_t k = 0; k < pairs; ++k) {
            const int32_t match = s4at(code, base + 8 + 8 * static_cast<size_t>(k));
            if (k > 0 && match <= s4at(code, base + 8 + 8 * static_cast<size_t>(k - 1)))
              throw fail("lookupswitch keys out of order");
            e.words.push_back(static_cast<uint32_t>(match));
            target();
          }
        }
        if (backward) site(1);
        break;
      }
      case 0xac: case 0xad: case 0xae: case 0xaf: case 0xb0: case 0xb1: word0(plainOpcode(op)); break;
      case 0xb2: case 0xb3: case 0xb4: case 0xb5: {
        const Constant& ref = cf.at(poolIndex(), kTagFieldref);
        const Constant& nat = cf.at(ref.b, kTagNameAndType);
        ClassInfo* c = classRef(cf.className(ref.a));
        if (c == nullptr) break;
        const std::string& name = cf.utf8(nat.a);
        const std::string& desc = cf.utf8(nat.b);
        const std::string member = dotted(c->name) + "." + name;
        FieldInfo* fi2 = model.resolveField(c, name, desc);
        if (fi2 == nullptr) {
          linkError("noField", member, "no field " + c->name + "." + name + " " + desc);
          break;
        }
        const bool wantStatic = op <= 0xb3;
        if (fi2->isStatic != wantStatic) {
          linkError("incompatible", member, "field " + name + " static-ness mismatch");
          break;
        }
        // A final field is written only by its own class.
        if (!accessible(fi2->owner, fi2->member->access) ||
            (lazy && (op == 0xb3 || op == 0xb5) && (fi2->member->access & kAccFinal) != 0 && fi2->owner != &owner)) {
          linkError("illegalAccess", member, "field " + name + " is out of reach");
          break;
        }
        const size_t w = fi2->kind == kFieldW64 ? 2 : 1;
        switch (op) {
          case 0xb2:
            if (!fi2->isConstant) initialise(fi2->owner);
            withRef(kOpGetStatic + fi2->kind, 0, linker.staticField(fi2));
            break;
          case 0xb3:
            if (fi2->isConstant) {
              linkError("illegalAccess", member, "stores into the constant " + name);
              break;
            }
            initialise(fi2->owner);
            withRef(kOpPutStatic + fi2->kind, 0, linker.staticField(fi2));
            break;
          case 0xb4:
            word0(kOpGetField + fi2->kind, fi2->offset);
            site(1);
            break;
          case 0xb5:
            word0(kOpPutField + fi2->kind, fi2->offset);
            site(1 + w);
            break;
        }
        break;
      }
      case 0xb6: case 0xb7: case 0xb8: case 0xb9: {
        const uint16_t index = poolIndex();
        if (index == 0 || index >= cf.pool.size() ||
            (cf.pool[index].tag != kTagMethodref && cf.pool[index].tag != kTagInterfaceMethodref))
          throw fail("bad method reference " + std::to_string(index));
        const Constant& ref = cf.pool[index];
        const Constant& nat = cf.at(ref.b, kTagNameAndType);
        ClassInfo* c = classRef(cf.className(ref.a));
        if (c == nullptr) break;
        const std::string& name = cf.utf8(nat.a);
        const std::string& desc = cf.utf8(nat.b);
        const std::string member = dotted(c->name) + "." + name + desc;
        std::vector<std::string> ps;
        std::string r;
        if (!splitMethodDescriptor(desc, ps, r)) throw fail("bad descriptor " + desc);
        int args = op == 0xb8 ? 0 : 1;
        for (const std::string& p : ps) args += wordsOf(p);
        // Every array has clone(), which the class library's Object does not declare.
        if (c->isArray && op == 0xb6 && name == "clone" && desc == "()Ljava/lang/Object;") {
          withRef(kOpInvokeStatic, 1, linker.linkageHelper("cloneArray", "(Ljava/lang/Object;)Ljava/lang/Object;"));
          site(1);
          break;
        }
        MethodInfo* target = model.resolveMethod(c, name, desc);
        if (target == nullptr) {
          linkError("noMethod", member, "no method " + c->name + "." + name + desc);
          break;
        }
        if (op == 0xb8 && !target->isStatic) {
          linkError("incompatible", member, name + " is not static");
          break;
        }
        if (op != 0xb8 && target->isStatic) {
          linkError("incompatible", member, name + " is static");
          break;
        }
        if (lazy && ((op == 0xb9) != c->isInterface || name == "<clinit>" || (name == "<init>" && op != 0xb7))) {
          linkError("incompatible", member, name + " is called the wrong way");
          break;
        }
        if (!accessible(target->owner, target->member->access)) {
          linkError("illegalAccess", member, name + " is out of reach");
          break;
        }
        auto direct = [&](uint32_t opcode) {
          if (target->owner->external ? target->codeAddress == 0 : target->chunk < 0) {
            linkError("abstractMethod", member, "calls the abstract method " + target->owner->name + "." + name);
            return;
          }
          withRef(opcode, static_cast<uint32_t>(args), linker.code(target));
        };
        if (op == 0xb8) {
          initialise(target->owner);
          direct(kOpInvokeStatic);
        } else if (op == 0xb7) {
          direct(kOpInvokeSpecial);
        } else if (target->owner->isInterface) {
          withRef(kOpInvokeInterface,
                  static_cast<uint32_t>(args) | static_cast<uint32_t>(target->interfaceIndex) << 8,
                  linker.classObject(target->owner));
        } else if (target->vtableSlot >= 0) {
          word0(kOpInvokeVirtual, static_cast<uint32_t>(target->vtableSlot) | static_cast<uint32_t>(args) << 16);
        } else {
          direct(kOpInvokeSpecial);
        }
        if (!linkFailed) site(static_cast<size_t>(args));
        break;
      }
      case 0xba: throw fail("invokedynamic is not supported (string concatenation with + or lambdas)");
      case 0xbb: {
        ClassInfo* c = classRef(cf.className(poolIndex()));
        if (c == nullptr) break;
        if (!c->concrete() || c->isArray) {
          linkError("instantiation", dotted(c->name), "new of the abstract class or interface " + c->name);
          break;
        }
        initialise(c);
        withRef(kOpNew, 0, linker.classObject(c));
        site(0);
        break;
      }
      case 0xbc: case 0xbd: {
        ClassInfo* arr;
        if (op == 0xbc) {
          arr = model.arrayClass(std::string("[") + "ZCFDBSIJ"[code[pc + 1] - 4]);
        } else {
          const std::string& el = cf.className(poolIndex());
          arr = classRef(el[0] == '[' ? "[" + el : "[L" + el + ";");
          if (arr == nullptr) break;
        }
        withRef(kOpNewArray, 0, linker.classObject(arr));
        site(1);
        break;
      }
      case 0xbe: case 0xbf: case 0xc2: case 0xc3: word0(plainOpcode(op)); site(1); break;
      case 0xc0: case 0xc1: {
        ClassInfo* c = classRef(cf.className(poolIndex()));
        if (c == nullptr) break;
        withRef(op == 0xc0 ? kOpCheckCast : kOpInstanceOf, 0, linker.classObject(c));
        if (op == 0xc0) site(1);
        break;
      }
      case 0xc4: {
        const uint8_t wop = code[pc + 1];
        const uint32_t index = u2at(code, pc + 2);
        if (wop == 0x84) {
          word0(kOpIInc, index);
          e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u2at(code, pc + 4)))));
        } else if (wop >= 0x15 && wop <= 0x19) {
          localOp(loadOpcode(wop - 0x15u), index);
        } else if (wop >= 0x36 && wop <= 0x3a) {
          localOp(storeOpcode(wop - 0x36u), index);
        } else {
          throw fail("unsupported wide instruction");
        }
        break;
      }
      case 0xc5: {
        ClassInfo* c = classRef(cf.className(poolIndex()));
        if (c == nullptr) break;
        const uint32_t dims = code[pc + 3];
        if (!c->isArray || dims == 0 || static_cast<int>(dims) > c->dims) throw fail("bad multianewarray");
        withRef(kOpMultiNewArray, dims, linker.classObject(c));
        site(dims);
        break;
      }
      default:
        if ((op >= 0x57 && op <= 0x83) || (op >= 0x85 && op <= 0x98)) {
          // Stack shuffles, arithmetic, conversions and comparisons.
          word0(plainOpcode(op));
          if (op == 0x6c || op == 0x6d || op == 0x70 || op == 0x71) site((op == 0x6d || op == 0x71) ? 4 : 2);
        } else {
          throw fail("unsupported opcode " + std::to_string(op));
        }
    }
    if (!linkFailed) units.push_back(std::move(e));
  }
  start[flow.code.size()] = units.size();

  // Superinstructions, inside straight runs of code: a run begins at the method's entry, at every
  // branch target and handler, and where a handler's range begins or ends.
  std::vector<bool> leader(flow.code.size() + 1, false);
  leader[0] = true;
  for (const FlowInstruction& fi : flow.code)
    for (uint32_t t : flow.targets(fi)) leader[t] = true;
  for (const FlowHandler& h : flow.handlers) leader[h.start] = leader[h.end] = leader[h.handler] = true;
  for (uint32_t i = 0; i < flow.code.size(); ++i)
    if (leader[i] && start[i] < units.size()) units[start[i]].leader = true;
  // Local 0 of an instance method is `this` unless the method stores into it.
  bool thisIsFixed = !method.isStatic;
  for (const Unit& u : units) {
    const uint32_t op = u.opcode();
    if ((op == kOpStore || op == kOpStore2 || op == kOpIInc) && operand(u.words[0]) == 0) thisIsFixed = false;
  }
  fuseSuperinstructions(units, start, thisIsFixed);

  // Offsets of the units from the first instruction, and of each flow instruction's first unit.
  std::vector<uint32_t> unitOffset(units.size() + 1);
  uint64_t at = 0;
  for (size_t u = 0; u < units.size(); ++u) {
    unitOffset[u] = static_cast<uint32_t>(at);
    at += 4 * static_cast<uint64_t>(units[u].words.size());
    if (at > kImmediateMax) throw fail("translated code beyond " + std::to_string(kImmediateMax) + " bytes");
  }
  unitOffset[units.size()] = static_cast<uint32_t>(at);
  const uint32_t codeLength = static_cast<uint32_t>(at);
  auto offsetOf = [&](uint32_t index) { return unitOffset[start[index]]; };

  // The check's call, and the error of a reference that cannot be linked, take one operand word
  // more than the method's own.
  const uint32_t maxStack = ca.maxStack + (hasChecks || hasLinkErrors ? 1u : 0u);
  if (maxStack > 0xffff) throw fail("operand stack too deep");
  image.put16(chunk, ca.maxLocals);
  image.put16(chunk, maxStack);
  const uint32_t headerSize = sizeof(MethodCode);
  const bool hasHandlers = !flow.handlers.empty();
  image.putRef(chunk, hasHandlers ? Target{chunk, "", headerSize + codeLength} : Target{});
  image.put32(chunk, codeLength);

  SiteList sites;
  for (size_t u = 0; u < units.size(); ++u) {
    Unit& e = units[u];
    const uint32_t self = unitOffset[u];
    for (const Unit::Branch& b : e.branches) {
      const int64_t disp = static_cast<int64_t>(offsetOf(b.target)) - self;
      if (b.word == 0) {
        e.words[0] |= (static_cast<uint32_t>(disp) & 0xffffff) << 8;
      } else {
        e.words[b.word] = static_cast<uint32_t>(disp);
      }
    }
    size_t nextReloc = 0;
    for (size_t w = 0; w < e.words.size(); ++w) {
      if (nextReloc < e.relocs.size() && e.relocs[nextReloc].first == w) {
        image.putRef(chunk, e.relocs[nextReloc].second);
        ++nextReloc;
      } else {
        image.put32(chunk, e.words[w]);
      }
    }
    if (e.site) sites.add(image.size(chunk), e.mask);
  }
  if (hasHandlers) {
    for (const FlowHandler& h : flow.handlers) {
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.start)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.end)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.handler)});
      // A catch type that a suite cannot link catches nothing: no object is of that type.
      ClassInfo* caught = h.catchType == 0 ? nullptr
                          : lazy         ? model.linkable(cf.className(h.catchType))
                                         : model.need(cf.className(h.catchType), where);
      image.putRef(chunk, h.catchType == 0 ? Target{} : caught != nullptr ? linker.classObject(caught) : linker.neverCaught());
    }
    for (int k = 0; k < 4; ++k) image.put32(chunk, 0);
  }
  // Kept until the code maps are written: every method's at once, so without the room to grow.
  sites.shrinkToFit();
  image.body(chunk).bytes.shrink_to_fit();
  image.body(chunk).relocs.shrink_to_fit();
  return sites;
}

}  // namespace imagebuild
