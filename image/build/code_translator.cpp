#include "image/build/code_translator.h"

#include <cstring>
#include <map>

namespace imagebuild {

using namespace vorn;

namespace {

// One piece of translated code: an instruction, or an initialisation check before one. Branch
// displacements count from the unit's first word.
struct Unit {
  std::vector<uint32_t> words;
  std::vector<std::pair<size_t, Target>> relocs;  // word index, target
  struct Branch {
    size_t word;      // 0: the A field of word 0; otherwise the whole word
    uint32_t target;  // index of the flow instruction branched to
  };
  std::vector<Branch> branches;
  bool site = false;
  std::vector<bool> mask;
};

}  // namespace

void collectArrayClasses(Model& model, ClassInfo& c) {
  const ClassFile& cf = *c.file;
  for (const Constant& k : cf.pool)
    if (k.tag == kTagClass && cf.utf8(k.a)[0] == '[') model.arrayClass(cf.utf8(k.a));
  auto types = [&](const std::string& descriptor, bool method) {
    std::vector<std::string> params;
    std::string ret;
    if (method) {
      splitMethodDescriptor(descriptor, params, ret);
      params.push_back(ret);
    } else {
      params.push_back(descriptor);
    }
    for (const std::string& t : params)
      if (t[0] == '[' || t[0] == 'L') model.classOfType(t, c.name);
  };
  for (const MemberInfo& f : cf.fields) types(f.descriptor, false);
  for (const MemberInfo& m : cf.methods) {
    types(m.descriptor, true);
    if (!m.hasCode) continue;
    const std::vector<uint8_t>& code = m.code.code;
    for (uint32_t pc = 0; pc < code.size();) {
      const uint32_t len = instructionLength(code, pc);
      if (len == 0) throw BuildError(c.name + "." + m.name + ": malformed bytecode at " + std::to_string(pc));
      if (code[pc] == 0xbc) {
        const uint8_t atype = code[pc + 1];
        if (atype < 4 || atype > 11) throw BuildError(c.name + "." + m.name + ": bad newarray type");
        model.arrayClass(std::string("[") + "ZCFDBSIJ"[atype - 4]);
      } else if (code[pc] == 0xbd) {
        const std::string& e = cf.className(static_cast<uint16_t>(u2at(code, pc + 1)));
        model.arrayClass(e[0] == '[' ? "[" + e : "[L" + e + ";");
      }
      pc += len;
    }
  }
}

std::vector<Site> translateMethod(Model& model, Image& image, Linker& linker, MethodInfo& method) {
  ClassInfo& owner = *method.owner;
  const ClassFile& cf = *owner.file;
  const MemberInfo& m = *method.member;
  const std::string where = owner.name + "." + m.name + m.descriptor;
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
  if (m.name == "<init>") flags |= kCodeConstructor;
  image.put8(chunk, flags);
  image.put8(chunk, static_cast<uint32_t>(method.argWords));
  image.put8(chunk, method.returnKind);
  if (method.isNative) {
    image.put16(chunk, static_cast<uint32_t>(method.argWords));
    image.put16(chunk, method.callerShape);
    image.put32(chunk, 0);
    image.put32(chunk, 0);
    image.putRef(chunk, Target{-1, method.symbol, 0});
    return {};
  }
  const CodeAttribute& ca = m.code;
  if (ca.maxLocals < method.argWords) throw fail("max_locals below the argument words");
  const MethodFlow flow = analyseMethod(cf, m, method.isStatic, where);
  FlowFrames frames(cf, m, flow, where);
  const std::vector<uint8_t>& code = ca.code;

  // The units of each flow instruction, in order; start[i] is the first unit of instruction i.
  std::vector<Unit> units;
  std::vector<size_t> start(flow.code.size() + 1);
  bool hasChecks = false;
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
        u.words.push_back(kOpAconstNull);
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
      word0(op == 0xc8 ? kOpGoto : op);
      e.branches.push_back(Unit::Branch{0, targets[0]});
      if (targets[0] <= i) site(pops);
    };
    auto poolIndex = [&]() { return static_cast<uint16_t>(u2at(code, pc + 1)); };
    auto localOp = [&](uint32_t opcode, uint32_t index) { word0(opcode, index); };

    switch (op) {
      case 0x00: word0(kOpNop); break;
      case 0x01: word0(kOpAconstNull); break;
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
          case kTagClass: withRef(kOpPush32, 0, linker.classObject(model.need(cf.utf8(k.a), where))); break;
          default: throw fail("unsupported ldc constant");
        }
        break;
      }
      case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: localOp(kOpIload + (op - 0x15u), code[pc + 1]); break;
      case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x1f: case 0x20: case 0x21:
      case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
      case 0x2a: case 0x2b: case 0x2c: case 0x2d:
        localOp(kOpIload + (op - 0x1au) / 4, (op - 0x1au) % 4);
        break;
      case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
        word0(op);
        site(2);
        break;
      case 0x36: case 0x37: case 0x38: case 0x39: case 0x3a: localOp(kOpIstore + (op - 0x36u), code[pc + 1]); break;
      case 0x3b: case 0x3c: case 0x3d: case 0x3e: case 0x3f: case 0x40: case 0x41: case 0x42:
      case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4a:
      case 0x4b: case 0x4c: case 0x4d: case 0x4e:
        localOp(kOpIstore + (op - 0x3bu) / 4, (op - 0x3bu) % 4);
        break;
      case 0x4f: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56:
        word0(op);
        site((op == 0x50 || op == 0x52) ? 4 : 3);
        break;
      case 0x84:
        word0(kOpIinc, code[pc + 1]);
        e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code[pc + 2]))));
        break;
      case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: case 0xc6: case 0xc7: branch(1); break;
      case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4: case 0xa5: case 0xa6: branch(2); break;
      case 0xa7: case 0xc8: branch(0); break;
      case 0xaa: case 0xab: {
        const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
        word0(op);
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
      case 0xac: case 0xad: case 0xae: case 0xaf: case 0xb0: case 0xb1: word0(op); break;
      case 0xb2: case 0xb3: case 0xb4: case 0xb5: {
        const Constant& ref = cf.at(poolIndex(), kTagFieldref);
        const Constant& nat = cf.at(ref.b, kTagNameAndType);
        ClassInfo* c = model.need(cf.className(ref.a), where);
        const std::string& name = cf.utf8(nat.a);
        const std::string& desc = cf.utf8(nat.b);
        FieldInfo* fi2 = model.resolveField(c, name, desc);
        if (fi2 == nullptr) throw fail("no field " + c->name + "." + name + " " + desc);
        const bool wantStatic = op <= 0xb3;
        if (fi2->isStatic != wantStatic) throw fail("field " + name + " static-ness mismatch");
        const size_t w = fi2->kind == kFieldW64 ? 2 : 1;
        switch (op) {
          case 0xb2:
            if (!fi2->isConstant) initialise(fi2->owner);
            withRef(kOpGetStatic + fi2->kind, 0, linker.staticField(fi2));
            break;
          case 0xb3:
            if (fi2->isConstant) throw fail("stores into the constant " + name);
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
        ClassInfo* c = model.need(cf.className(ref.a), where);
        const std::string& name = cf.utf8(nat.a);
        const std::string& desc = cf.utf8(nat.b);
        MethodInfo* target = model.resolveMethod(c, name, desc);
        if (target == nullptr) throw fail("no method " + c->name + "." + name + desc);
        std::vector<std::string> ps;
        std::string r;
        if (!splitMethodDescriptor(desc, ps, r)) throw fail("bad descriptor " + desc);
        int args = op == 0xb8 ? 0 : 1;
        for (const std::string& p : ps) args += wordsOf(p);
        if (op == 0xb8 && !target->isStatic) throw fail(name + " is not static");
        if (op != 0xb8 && target->isStatic) throw fail(name + " is static");
        auto direct = [&](uint32_t opcode) {
          if (target->chunk < 0) throw fail("calls the abstract method " + target->owner->name + "." + name);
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
        site(static_cast<size_t>(args));
        break;
      }
      case 0xba: throw fail("invokedynamic is not supported (string concatenation with + or lambdas)");
      case 0xbb: {
        ClassInfo* c = model.need(cf.className(poolIndex()), where);
        if (!c->concrete() || c->isArray) throw fail("new of the abstract class or interface " + c->name);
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
          arr = model.arrayClass(el[0] == '[' ? "[" + el : "[L" + el + ";");
        }
        withRef(kOpNewArray, 0, linker.classObject(arr));
        site(1);
        break;
      }
      case 0xbe: case 0xbf: case 0xc2: case 0xc3: word0(op); site(1); break;
      case 0xc0: case 0xc1: {
        ClassInfo* c = model.need(cf.className(poolIndex()), where);
        withRef(op == 0xc0 ? kOpCheckCast : kOpInstanceOf, 0, linker.classObject(c));
        if (op == 0xc0) site(1);
        break;
      }
      case 0xc4: {
        const uint8_t wop = code[pc + 1];
        const uint32_t index = u2at(code, pc + 2);
        if (wop == 0x84) {
          word0(kOpIinc, index);
          e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u2at(code, pc + 4)))));
        } else if (wop >= 0x15 && wop <= 0x19) {
          localOp(kOpIload + (wop - 0x15u), index);
        } else if (wop >= 0x36 && wop <= 0x3a) {
          localOp(kOpIstore + (wop - 0x36u), index);
        } else {
          throw fail("unsupported wide instruction");
        }
        break;
      }
      case 0xc5: {
        ClassInfo* c = model.need(cf.className(poolIndex()), where);
        const uint32_t dims = code[pc + 3];
        if (!c->isArray || dims == 0 || static_cast<int>(dims) > c->dims) throw fail("bad multianewarray");
        withRef(kOpMultiNewArray, dims, linker.classObject(c));
        site(dims);
        break;
      }
      default:
        if ((op >= 0x57 && op <= 0x83) || (op >= 0x85 && op <= 0x98)) {
          // Stack shuffles, arithmetic, conversions and comparisons keep the JVM's opcodes.
          word0(op);
          if (op == 0x6c || op == 0x6d || op == 0x70 || op == 0x71) site((op == 0x6d || op == 0x71) ? 4 : 2);
        } else {
          throw fail("unsupported opcode " + std::to_string(op));
        }
    }
    units.push_back(std::move(e));
  }
  start[flow.code.size()] = units.size();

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

  // The check's call takes one operand word more than the method's own.
  const uint32_t maxStack = ca.maxStack + (hasChecks ? 1u : 0u);
  if (maxStack > 0xffff) throw fail("operand stack too deep");
  image.put16(chunk, ca.maxLocals);
  image.put16(chunk, maxStack);
  const uint32_t headerSize = sizeof(MethodCode);
  const bool hasHandlers = !flow.handlers.empty();
  image.putRef(chunk, hasHandlers ? Target{chunk, "", headerSize + codeLength} : Target{});
  image.put32(chunk, codeLength);

  std::vector<Site> sites;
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
    if (e.site) sites.push_back(Site{image.size(chunk), e.mask});
  }
  if (hasHandlers) {
    for (const FlowHandler& h : flow.handlers) {
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.start)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.end)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetOf(h.handler)});
      image.putRef(chunk, h.catchType == 0 ? Target{}
                                           : linker.classObject(model.need(cf.className(h.catchType), where)));
    }
    for (int k = 0; k < 4; ++k) image.put32(chunk, 0);
  }
  return sites;
}

}  // namespace imagebuild
