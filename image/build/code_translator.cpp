#include "image/build/code_translator.h"

#include <cstring>
#include <map>

namespace imagebuild {

using namespace vorn;

namespace {

constexpr uint8_t N = 0;  // a slot that holds no reference (int, float, half a long, top)
constexpr uint8_t R = 1;  // a slot that holds a reference or null

uint32_t u2at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at) << 8 | b.at(at + 1));
}
int32_t s4at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 |
                              b.at(at + 2) << 8 | b.at(at + 3));
}

struct Frame {
  std::vector<uint8_t> locals;
  std::vector<uint8_t> stack;
};

std::vector<uint8_t> kindsOfType(const std::string& type) {
  if (type == "J" || type == "D") return {N, N};
  if (type[0] == 'L' || type[0] == '[') return {R};
  return {N};
}

// The frames of the StackMapTable, by bytecode offset. The slots of locals and stack are reduced
// to "reference or not".
std::map<uint32_t, Frame> parseFrames(const ClassFile& cf, const MemberInfo& m,
                                      const std::vector<std::vector<uint8_t>>& initial) {
  std::map<uint32_t, Frame> frames;
  const CodeAttribute& code = m.code;
  const std::string where = cf.name + "." + m.name + m.descriptor;
  if (!code.hasStackMap) return frames;
  const std::vector<uint8_t>& b = code.stackMap;
  size_t p = 0;
  auto u1 = [&]() -> uint32_t {
    if (p >= b.size()) throw BuildError(where + ": truncated StackMapTable");
    return b[p++];
  };
  auto u2 = [&]() -> uint32_t {
    const uint32_t hi = u1();
    return hi << 8 | u1();
  };
  auto vt = [&]() -> std::vector<uint8_t> {
    const uint32_t tag = u1();
    switch (tag) {
      case 0: case 1: case 2: return {N};
      case 3: case 4: return {N, N};
      case 5: case 6: return {R};
      case 7: case 8: u2(); return {R};
      default: throw BuildError(where + ": bad verification type " + std::to_string(tag));
    }
  };
  auto expand = [&](const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> locals;
    for (const auto& e : entries) locals.insert(locals.end(), e.begin(), e.end());
    if (locals.size() > code.maxLocals) throw BuildError(where + ": frame exceeds max_locals");
    locals.resize(code.maxLocals, N);
    return locals;
  };
  std::vector<std::vector<uint8_t>> entries = initial;
  int64_t offset = -1;
  for (uint32_t i = 0; i < code.stackMapEntries; ++i) {
    const uint32_t type = u1();
    uint32_t delta;
    std::vector<uint8_t> stack;
    if (type <= 63) {
      delta = type;
    } else if (type <= 127) {
      delta = type - 64;
      stack = vt();
    } else if (type == 247) {
      delta = u2();
      stack = vt();
    } else if (type >= 248 && type <= 250) {
      delta = u2();
      const uint32_t chop = 251 - type;
      if (chop > entries.size()) throw BuildError(where + ": bad chop frame");
      entries.resize(entries.size() - chop);
    } else if (type == 251) {
      delta = u2();
    } else if (type >= 252 && type <= 254) {
      delta = u2();
      for (uint32_t k = 0; k < type - 251; ++k) entries.push_back(vt());
    } else if (type == 255) {
      delta = u2();
      entries.clear();
      for (uint32_t k = u2(); k > 0; --k) entries.push_back(vt());
      for (uint32_t k = u2(); k > 0; --k) {
        auto v = vt();
        stack.insert(stack.end(), v.begin(), v.end());
      }
    } else {
      throw BuildError(where + ": bad frame type " + std::to_string(type));
    }
    offset = offset < 0 ? delta : offset + delta + 1;
    frames[static_cast<uint32_t>(offset)] = Frame{expand(entries), stack};
  }
  return frames;
}

struct Emitted {
  uint32_t pc = 0;
  std::vector<uint32_t> words;
  std::vector<std::pair<int, Target>> relocs;
  std::vector<std::pair<int, uint32_t>> branches;  // word index (0: the A field), target pc
  bool site = false;
  int popped = 0;
  std::vector<bool> mask;
};

}  // namespace

uint32_t instructionLength(const std::vector<uint8_t>& code, uint32_t pc) {
  const uint8_t op = code[pc];
  auto within = [&](uint64_t n) { return static_cast<uint64_t>(pc) + n <= code.size() ? static_cast<uint32_t>(n) : 0; };
  if (op == 0xaa || op == 0xab) {
    const uint32_t pad = (4 - (pc + 1) % 4) % 4;
    const uint64_t base = static_cast<uint64_t>(pc) + 1 + pad;
    if (base + 12 > code.size()) return 0;
    if (op == 0xaa) {
      const int64_t low = s4at(code, base + 4), high = s4at(code, base + 8);
      if (high < low) return 0;
      return within(1 + pad + 12 + 4 * static_cast<uint64_t>(high - low + 1));
    }
    const int64_t pairs = s4at(code, base + 4);
    if (pairs < 0) return 0;
    return within(1 + pad + 8 + 8 * static_cast<uint64_t>(pairs));
  }
  if (op == 0xc4) {
    if (pc + 1 >= code.size()) return 0;
    return within(code[pc + 1] == 0x84 ? 6 : 4);
  }
  uint32_t n = 1;
  if (op == 0x10 || op == 0x12 || (op >= 0x15 && op <= 0x19) || (op >= 0x36 && op <= 0x3a) ||
      op == 0xa9 || op == 0xbc)
    n = 2;
  else if (op == 0x11 || op == 0x13 || op == 0x14 || op == 0x84 || (op >= 0x99 && op <= 0xa8) ||
           (op >= 0xb2 && op <= 0xb8) || op == 0xbb || op == 0xbd || op == 0xc0 || op == 0xc1 ||
           op == 0xc6 || op == 0xc7)
    n = 3;
  else if (op == 0xc5)
    n = 4;
  else if (op == 0xb9 || op == 0xba || op == 0xc8 || op == 0xc9)
    n = 5;
  else if (op > 0xc9)
    return 0;
  return within(n);
}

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
  image.put16(chunk, ca.maxLocals);
  image.put16(chunk, ca.maxStack);

  // Initial frame from the descriptor.
  std::vector<std::string> params;
  std::string ret;
  splitMethodDescriptor(m.descriptor, params, ret);
  std::vector<std::vector<uint8_t>> initial;
  if (!method.isStatic) initial.push_back({R});
  for (const std::string& p : params) initial.push_back(kindsOfType(p));
  const std::map<uint32_t, Frame> frames = parseFrames(cf, m, initial);
  Frame st;
  for (const auto& e : initial) st.locals.insert(st.locals.end(), e.begin(), e.end());
  st.locals.resize(ca.maxLocals, N);

  const std::vector<uint8_t>& code = ca.code;
  std::vector<Emitted> out;

  auto pop = [&](int n) {
    if (static_cast<int>(st.stack.size()) < n) throw fail("operand stack underflow");
    st.stack.resize(st.stack.size() - static_cast<size_t>(n));
  };
  auto push = [&](const std::vector<uint8_t>& kinds) {
    st.stack.insert(st.stack.end(), kinds.begin(), kinds.end());
    if (st.stack.size() > ca.maxStack) throw fail("operand stack overflow");
  };
  auto pushN = [&](int n) { push(std::vector<uint8_t>(static_cast<size_t>(n), N)); };
  auto popKind = [&]() -> uint8_t {
    if (st.stack.empty()) throw fail("operand stack underflow");
    const uint8_t k = st.stack.back();
    st.stack.pop_back();
    return k;
  };
  auto local = [&](uint32_t index, uint32_t width) {
    if (index + width > ca.maxLocals) throw fail("local index beyond max_locals");
  };

  for (uint32_t pc = 0; pc < code.size();) {
    const uint32_t len = instructionLength(code, pc);
    if (len == 0) throw fail("malformed bytecode at " + std::to_string(pc));
    auto f = frames.find(pc);
    if (f != frames.end()) st = f->second;
    const Frame before = st;
    Emitted e;
    e.pc = pc;
    const uint8_t op = code[pc];
    auto word0 = [&](uint32_t opcode, uint32_t a = 0) { e.words.push_back(opcode | a << 8); };
    // Loads and stores of a local: type 0 int, 1 long, 2 float, 3 double, 4 reference, in the
    // JVM's opcode order; long and double take two slots.
    auto loadLocal = [&](uint32_t type, uint32_t index) {
      const uint32_t width = (type == 1 || type == 3) ? 2 : 1;
      local(index, width);
      word0(kOpIload + type, index);
      push(type == 4 ? std::vector<uint8_t>{R} : std::vector<uint8_t>(width, N));
    };
    auto storeLocal = [&](uint32_t type, uint32_t index) {
      const uint32_t width = (type == 1 || type == 3) ? 2 : 1;
      local(index, width);
      word0(kOpIstore + type, index);
      if (type == 4) {
        st.locals[index] = popKind();
      } else {
        pop(static_cast<int>(width));
        for (uint32_t w = 0; w < width; ++w) st.locals[index + w] = N;
      }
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
    auto pushRef = [&](const Target& t) {
      word0(kOpPush32);
      e.relocs.emplace_back(1, t);
      e.words.push_back(0);
    };
    auto withRef = [&](uint32_t opcode, uint32_t a, const Target& t) {
      word0(opcode, a);
      e.relocs.emplace_back(1, t);
      e.words.push_back(0);
    };
    auto site = [&](int popped) {
      e.site = true;
      e.popped = popped;
    };
    auto branch = [&](int pops) {
      const int32_t disp = op == 0xc8 ? s4at(code, pc + 1)
                                      : static_cast<int16_t>(u2at(code, pc + 1));
      const int64_t target = static_cast<int64_t>(pc) + disp;
      if (target < 0 || target >= static_cast<int64_t>(code.size())) throw fail("branch outside the code");
      word0(op == 0xc8 ? kOpGoto : op);
      e.branches.emplace_back(0, static_cast<uint32_t>(target));
      if (disp <= 0) site(pops);
      pop(pops);
    };
    auto poolIndex = [&]() { return static_cast<uint16_t>(u2at(code, pc + 1)); };

    switch (op) {
      case 0x00: word0(kOpNop); break;
      case 0x01: word0(kOpAconstNull); push({R}); break;
      case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
        imm(op - 3); pushN(1); break;
      case 0x09: case 0x0a: push64(op - 9, 0); pushN(2); break;
      case 0x0b: case 0x0c: case 0x0d: {
        const float v = static_cast<float>(op - 0x0b);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        push32(bits);
        pushN(1);
        break;
      }
      case 0x0e: case 0x0f: {
        const double v = static_cast<double>(op - 0x0e);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        push64(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
        pushN(2);
        break;
      }
      case 0x10: imm(static_cast<int8_t>(code[pc + 1])); pushN(1); break;
      case 0x11: imm(static_cast<int16_t>(u2at(code, pc + 1))); pushN(1); break;
      case 0x12: case 0x13: case 0x14: {
        const uint16_t index = op == 0x12 ? code[pc + 1] : poolIndex();
        if (index == 0 || index >= cf.pool.size()) throw fail("bad ldc index");
        const Constant& k = cf.pool[index];
        switch (k.tag) {
          case kTagInteger: imm(static_cast<int32_t>(k.value)); pushN(1); break;
          case kTagFloat: push32(k.value); pushN(1); break;
          case kTagLong: case kTagDouble: push64(k.value, k.high); pushN(2); break;
          case kTagString: pushRef(linker.stringLiteral(cf.utf8(k.a))); push({R}); break;
          case kTagClass:
            pushRef(linker.classObject(model.need(cf.utf8(k.a), where)));
            push({R});
            break;
          default: throw fail("unsupported ldc constant");
        }
        break;
      }
      case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: {
        const uint32_t index = code[pc + 1];
        const uint32_t type = op - 0x15;
        loadLocal(type, index);
        break;
      }
      case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x1f: case 0x20: case 0x21:
      case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
      case 0x2a: case 0x2b: case 0x2c: case 0x2d: {
        const uint32_t index = (op - 0x1a) % 4, type = (op - 0x1a) / 4;
        loadLocal(type, index);
        break;
      }
      case 0x2e: case 0x2f: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
        word0(op);
        site(2);
        pop(2);
        if (op == 0x32) push({R});
        else pushN((op == 0x2f || op == 0x31) ? 2 : 1);
        break;
      case 0x36: case 0x37: case 0x38: case 0x39: case 0x3a:
      case 0x3b: case 0x3c: case 0x3d: case 0x3e: case 0x3f: case 0x40: case 0x41: case 0x42:
      case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4a:
      case 0x4b: case 0x4c: case 0x4d: case 0x4e: {
        uint32_t index, type;
        if (op <= 0x3a) {
          index = code[pc + 1];
          type = op - 0x36;
        } else {
          index = (op - 0x3b) % 4;
          type = (op - 0x3b) / 4;
        }
        storeLocal(type, index);
        break;
      }
      case 0x4f: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: {
        const int n = (op == 0x50 || op == 0x52) ? 4 : 3;
        word0(op);
        site(n);
        pop(n);
        break;
      }
      case 0x57: word0(op); pop(1); break;
      case 0x58: word0(op); pop(2); break;
      case 0x59: case 0x5a: case 0x5b: case 0x5c: case 0x5d: case 0x5e: case 0x5f: {
        word0(op);
        const int takes[] = {1, 2, 3, 2, 3, 4, 2};
        const int n = takes[op - 0x59];
        if (static_cast<int>(st.stack.size()) < n) throw fail("operand stack underflow");
        std::vector<uint8_t> v(st.stack.end() - n, st.stack.end());  // v[n-1] is the top
        pop(n);
        switch (op) {
          case 0x59: push({v[0], v[0]}); break;
          case 0x5a: push({v[1], v[0], v[1]}); break;
          case 0x5b: push({v[2], v[0], v[1], v[2]}); break;
          case 0x5c: push({v[0], v[1], v[0], v[1]}); break;
          case 0x5d: push({v[1], v[2], v[0], v[1], v[2]}); break;
          case 0x5e: push({v[2], v[3], v[0], v[1], v[2], v[3]}); break;
          case 0x5f: push({v[1], v[0]}); break;
        }
        break;
      }
      default:
        if (op >= 0x60 && op <= 0x73) {
          const int t = (op - 0x60) % 4;
          const int w = (t == 1 || t == 3) ? 2 : 1;
          word0(op);
          if (op == 0x6c || op == 0x6d || op == 0x70 || op == 0x71) site(2 * w);
          pop(2 * w);
          pushN(w);
        } else if (op >= 0x74 && op <= 0x77) {
          const int t = op - 0x74;
          const int w = (t == 1 || t == 3) ? 2 : 1;
          word0(op);
          pop(w);
          pushN(w);
        } else if (op >= 0x78 && op <= 0x83) {
          const bool isLong = (op - 0x78) % 2 == 1;
          const bool shift = op <= 0x7d;
          word0(op);
          pop(isLong ? (shift ? 3 : 4) : 2);
          pushN(isLong ? 2 : 1);
        } else if (op == 0x84) {
          local(code[pc + 1], 1);
          word0(kOpIinc, code[pc + 1]);
          e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code[pc + 2]))));
        } else if (op >= 0x85 && op <= 0x98) {
          static const int8_t io[][2] = {{1, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 1}, {2, 2}, {1, 1},
                                         {1, 2}, {1, 2}, {2, 1}, {2, 2}, {2, 1}, {1, 1}, {1, 1},
                                         {1, 1}, {4, 1}, {2, 1}, {2, 1}, {4, 1}, {4, 1}};
          word0(op);
          pop(io[op - 0x85][0]);
          pushN(io[op - 0x85][1]);
        } else if (op >= 0x99 && op <= 0x9e) {
          branch(1);
        } else if (op >= 0x9f && op <= 0xa6) {
          branch(2);
        } else if (op == 0xa7 || op == 0xc8) {
          branch(0);
        } else if (op == 0xc6 || op == 0xc7) {
          branch(1);
        } else if (op == 0xaa || op == 0xab) {
          const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
          word0(op);
          bool backward = false;
          auto target = [&](int32_t disp) {
            const int64_t t = static_cast<int64_t>(pc) + disp;
            if (t < 0 || t >= static_cast<int64_t>(code.size())) throw fail("switch target outside the code");
            if (disp <= 0) backward = true;
            e.branches.emplace_back(static_cast<int>(e.words.size()), static_cast<uint32_t>(t));
            e.words.push_back(0);
          };
          target(s4at(code, base));
          if (op == 0xaa) {
            const int32_t low = s4at(code, base + 4), high = s4at(code, base + 8);
            e.words.push_back(static_cast<uint32_t>(low));
            e.words.push_back(static_cast<uint32_t>(high));
            for (int64_t i = 0; i <= static_cast<int64_t>(high) - low; ++i)
              target(s4at(code, base + 12 + 4 * static_cast<size_t>(i)));
          } else {
            const int32_t pairs = s4at(code, base + 4);
            e.words.push_back(static_cast<uint32_t>(pairs));
            for (int32_t i = 0; i < pairs; ++i) {
              const int32_t match = s4at(code, base + 8 + 8 * static_cast<size_t>(i));
              if (i > 0 && match <= s4at(code, base + 8 + 8 * static_cast<size_t>(i - 1)))
                throw fail("lookupswitch keys out of order");
              e.words.push_back(static_cast<uint32_t>(match));
              target(s4at(code, base + 12 + 8 * static_cast<size_t>(i)));
            }
          }
          if (backward) site(1);
          pop(1);
        } else if (op >= 0xac && op <= 0xb1) {
          word0(op);
        } else if (op >= 0xb2 && op <= 0xb5) {
          const Constant& ref = cf.at(poolIndex(), kTagFieldref);
          const Constant& nat = cf.at(ref.b, kTagNameAndType);
          ClassInfo* c = model.need(cf.className(ref.a), where);
          const std::string& name = cf.utf8(nat.a);
          const std::string& desc = cf.utf8(nat.b);
          FieldInfo* fi = model.resolveField(c, name, desc);
          if (fi == nullptr) throw fail("no field " + c->name + "." + name + " " + desc);
          const bool wantStatic = op <= 0xb3;
          if (fi->isStatic != wantStatic) throw fail("field " + name + " static-ness mismatch");
          const int w = fi->kind == kFieldW64 ? 2 : 1;
          const std::vector<uint8_t> kinds = fi->kind == kFieldRef ? std::vector<uint8_t>{R}
                                                                   : std::vector<uint8_t>(static_cast<size_t>(w), N);
          switch (op) {
            case 0xb2:
              withRef(kOpGetStatic + fi->kind, 0, linker.staticField(fi));
              push(kinds);
              break;
            case 0xb3:
              if (fi->isConstant) throw fail("stores into the constant " + name);
              withRef(kOpPutStatic + fi->kind, 0, linker.staticField(fi));
              pop(w);
              break;
            case 0xb4:
              word0(kOpGetField + fi->kind, fi->offset);
              site(1);
              pop(1);
              push(kinds);
              break;
            case 0xb5:
              word0(kOpPutField + fi->kind, fi->offset);
              site(1 + w);
              pop(1 + w);
              break;
          }
        } else if (op >= 0xb6 && op <= 0xb9) {
          const Constant& ref = cf.pool.at(poolIndex());
          if (ref.tag != kTagMethodref && ref.tag != kTagInterfaceMethodref) throw fail("bad method reference");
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
          site(args);
          pop(args);
          if (r != "V") push(kindsOfType(r));
        } else if (op == 0xba) {
          throw fail("invokedynamic is not supported (string concatenation with + or lambdas)");
        } else if (op == 0xbb) {
          ClassInfo* c = model.need(cf.className(poolIndex()), where);
          if (!c->concrete() || c->isArray) throw fail("new of the abstract class or interface " + c->name);
          withRef(kOpNew, 0, linker.classObject(c));
          site(0);
          push({R});
        } else if (op == 0xbc || op == 0xbd) {
          ClassInfo* arr;
          if (op == 0xbc) {
            arr = model.arrayClass(std::string("[") + "ZCFDBSIJ"[code[pc + 1] - 4]);
          } else {
            const std::string& el = cf.className(poolIndex());
            arr = model.arrayClass(el[0] == '[' ? "[" + el : "[L" + el + ";");
          }
          withRef(kOpNewArray, 0, linker.classObject(arr));
          site(1);
          pop(1);
          push({R});
        } else if (op == 0xbe) {
          word0(op);
          site(1);
          pop(1);
          pushN(1);
        } else if (op == 0xbf) {
          word0(op);
          site(1);
          pop(1);
        } else if (op == 0xc0 || op == 0xc1) {
          ClassInfo* c = model.need(cf.className(poolIndex()), where);
          withRef(op == 0xc0 ? kOpCheckCast : kOpInstanceOf, 0, linker.classObject(c));
          if (op == 0xc0) site(1);
          pop(1);
          if (op == 0xc0) push({R});
          else pushN(1);
        } else if (op == 0xc2 || op == 0xc3) {
          word0(op);
          site(1);
          pop(1);
        } else if (op == 0xc4) {
          const uint8_t wop = code[pc + 1];
          const uint32_t index = u2at(code, pc + 2);
          if (wop == 0x84) {
            local(index, 1);
            word0(kOpIinc, index);
            e.words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u2at(code, pc + 4)))));
          } else if (wop >= 0x15 && wop <= 0x19) {
            const uint32_t type = wop - 0x15;
            loadLocal(type, index);
          } else if (wop >= 0x36 && wop <= 0x3a) {
            const uint32_t type = wop - 0x36;
            storeLocal(type, index);
          } else {
            throw fail("unsupported wide instruction");
          }
        } else if (op == 0xc5) {
          ClassInfo* c = model.need(cf.className(poolIndex()), where);
          const uint32_t dims = code[pc + 3];
          if (!c->isArray || dims == 0 || static_cast<int>(dims) > c->dims) throw fail("bad multianewarray");
          withRef(kOpMultiNewArray, dims, linker.classObject(c));
          site(static_cast<int>(dims));
          pop(static_cast<int>(dims));
          push({R});
        } else if (op == 0xa8 || op == 0xa9 || op == 0xc9) {
          throw fail("jsr and ret are not supported (compile with -target 8)");
        } else {
          throw fail("unsupported opcode " + std::to_string(op));
        }
    }
    if (e.site) {
      // Locals and the operand stack below the instruction's own operands, before it runs.
      e.mask.assign(before.locals.begin(), before.locals.end());
      e.mask.insert(e.mask.end(), before.stack.begin(), before.stack.end() - e.popped);
    }
    out.push_back(std::move(e));
    pc += len;
  }

  // Offsets of the translated instructions from the first instruction.
  std::map<uint32_t, uint32_t> offsetOf;
  uint32_t at = 0;
  for (const Emitted& e : out) {
    offsetOf[e.pc] = at;
    at += static_cast<uint32_t>(4 * e.words.size());
  }
  offsetOf[static_cast<uint32_t>(code.size())] = at;
  const uint32_t codeLength = at;
  const uint32_t headerSize = sizeof(MethodCode);
  auto offsetAt = [&](uint32_t pc) {
    auto it = offsetOf.find(pc);
    if (it == offsetOf.end()) throw fail("jump into the middle of an instruction at " + std::to_string(pc));
    return it->second;
  };
  const bool hasHandlers = !ca.handlers.empty();
  image.putRef(chunk, hasHandlers ? Target{chunk, "", headerSize + codeLength} : Target{});
  image.put32(chunk, codeLength);

  std::vector<Site> sites;
  for (Emitted& e : out) {
    const uint32_t self = offsetAt(e.pc);
    for (const auto& [index, targetPc] : e.branches) {
      const int64_t disp = static_cast<int64_t>(offsetAt(targetPc)) - self;
      if (index == 0) {
        if (disp < kImmediateMin || disp > kImmediateMax) throw fail("branch too far");
        e.words[0] |= (static_cast<uint32_t>(disp) & 0xffffff) << 8;
      } else {
        e.words[static_cast<size_t>(index)] = static_cast<uint32_t>(disp);
      }
    }
    size_t nextReloc = 0;
    for (size_t w = 0; w < e.words.size(); ++w) {
      if (nextReloc < e.relocs.size() && e.relocs[nextReloc].first == static_cast<int>(w)) {
        image.putRef(chunk, e.relocs[nextReloc].second);
        ++nextReloc;
      } else {
        image.put32(chunk, e.words[w]);
      }
    }
    if (e.site) sites.push_back(Site{image.size(chunk), e.mask});
  }
  if (hasHandlers) {
    for (const ExceptionEntry& h : ca.handlers) {
      if (h.start >= h.end) throw fail("empty handler range");
      image.putRef(chunk, Target{chunk, "", headerSize + offsetAt(h.start)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetAt(h.end)});
      image.putRef(chunk, Target{chunk, "", headerSize + offsetAt(h.handler)});
      image.putRef(chunk, h.catchType == 0 ? Target{}
                                           : linker.classObject(model.need(cf.className(h.catchType), where)));
    }
    for (int i = 0; i < 4; ++i) image.put32(chunk, 0);
  }
  return sites;
}

}  // namespace imagebuild
