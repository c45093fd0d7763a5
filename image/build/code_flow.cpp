#include "image/build/code_flow.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace imagebuild {

namespace {

constexpr uint8_t N = kSlotOther;
constexpr uint8_t R = kSlotReference;

// Return addresses carry their depth in a slot kind byte.
constexpr size_t kMaxSubroutineDepth = 200;

bool isReturnAddress(uint8_t kind) { return kind >= kSlotReturnAddress; }
uint32_t depthOf(uint8_t kind) { return kind - kSlotReturnAddress; }

std::vector<uint8_t> kindsOfType(const std::string& type) {
  if (type == "J" || type == "D") return {N, N};
  if (type[0] == 'L' || type[0] == '[') return {R};
  if (type == "V") return {};
  return {N};
}

// What one instruction does to the frame, and where control goes after it.
struct Step {
  FlowFrame out;
  bool fallsThrough = true;
  std::vector<uint32_t> branches;  // target pcs in operand order
  bool isJsr = false;              // branches[0] is the subroutine; `out` lacks the return address
  bool isRet = false;
  uint32_t retLocal = 0;
};

class Simulator {
 public:
  Simulator(const ClassFile& cf, const CodeAttribute& code, const std::string& where)
      : cf_(cf), ca_(code), code_(code.code), where_(where) {}

  [[noreturn]] void fail(const std::string& what) const { throw BuildError(where_ + ": " + what); }

  Step run(uint32_t pc, uint32_t len, const FlowFrame& in) const {
    Step s;
    s.out = in;
    FlowFrame& f = s.out;
    const uint8_t op = code_[pc];
    auto pop = [&](int n) {
      if (static_cast<int>(f.stack.size()) < n) fail("operand stack underflow at " + std::to_string(pc));
      f.stack.resize(f.stack.size() - static_cast<size_t>(n));
    };
    auto push = [&](std::initializer_list<uint8_t> kinds) {
      f.stack.insert(f.stack.end(), kinds.begin(), kinds.end());
      if (f.stack.size() > ca_.maxStack) fail("operand stack overflow at " + std::to_string(pc));
    };
    auto pushKinds = [&](const std::vector<uint8_t>& kinds) {
      f.stack.insert(f.stack.end(), kinds.begin(), kinds.end());
      if (f.stack.size() > ca_.maxStack) fail("operand stack overflow at " + std::to_string(pc));
    };
    auto local = [&](uint32_t index, uint32_t width) {
      if (static_cast<uint64_t>(index) + width > ca_.maxLocals) fail("local " + std::to_string(index) + " beyond max_locals");
    };
    // Loads and stores of type 0 int, 1 long, 2 float, 3 double, 4 reference.
    auto load = [&](uint32_t type, uint32_t index) {
      const uint32_t width = (type == 1 || type == 3) ? 2 : 1;
      local(index, width);
      if (type == 4) push({R});
      else if (width == 2) push({N, N});
      else push({N});
    };
    auto store = [&](uint32_t type, uint32_t index) {
      const uint32_t width = (type == 1 || type == 3) ? 2 : 1;
      local(index, width);
      if (f.stack.size() < width) fail("operand stack underflow at " + std::to_string(pc));
      const uint8_t kind = f.stack.back();
      pop(static_cast<int>(width));
      for (uint32_t w = 0; w < width; ++w) f.locals[index + w] = type == 4 ? kind : N;
    };
    auto branch = [&](int64_t disp) {
      const int64_t target = static_cast<int64_t>(pc) + disp;
      if (target < 0 || target >= static_cast<int64_t>(code_.size())) fail("branch outside the code at " + std::to_string(pc));
      s.branches.push_back(static_cast<uint32_t>(target));
    };
    auto fieldKinds = [&]() {
      const Constant& ref = cf_.at(static_cast<uint16_t>(u2at(code_, pc + 1)), kTagFieldref);
      return kindsOfType(cf_.utf8(cf_.at(ref.b, kTagNameAndType).b));
    };

    switch (op) {
      case 0x00: break;
      case 0x01: push({R}); break;
      case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
      case 0x0b: case 0x0c: case 0x0d: case 0x10: case 0x11:
        push({N});
        break;
      case 0x09: case 0x0a: case 0x0e: case 0x0f: case 0x14: push({N, N}); break;
      case 0x12: case 0x13: {
        const uint16_t index = op == 0x12 ? code_[pc + 1] : static_cast<uint16_t>(u2at(code_, pc + 1));
        if (index == 0 || index >= cf_.pool.size()) fail("bad ldc index at " + std::to_string(pc));
        const uint8_t tag = cf_.pool[index].tag;
        if (tag == kTagString || tag == kTagClass) push({R});
        else push({N});
        break;
      }
      case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: load(op - 0x15u, code_[pc + 1]); break;
      case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x1f: case 0x20: case 0x21:
      case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
      case 0x2a: case 0x2b: case 0x2c: case 0x2d:
        load((op - 0x1au) / 4, (op - 0x1au) % 4);
        break;
      case 0x2e: case 0x30: case 0x33: case 0x34: case 0x35: pop(2); push({N}); break;
      case 0x2f: case 0x31: pop(2); push({N, N}); break;
      case 0x32: pop(2); push({R}); break;
      case 0x36: case 0x37: case 0x38: case 0x39: case 0x3a: store(op - 0x36u, code_[pc + 1]); break;
      case 0x3b: case 0x3c: case 0x3d: case 0x3e: case 0x3f: case 0x40: case 0x41: case 0x42:
      case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4a:
      case 0x4b: case 0x4c: case 0x4d: case 0x4e:
        store((op - 0x3bu) / 4, (op - 0x3bu) % 4);
        break;
      case 0x4f: case 0x51: case 0x53: case 0x54: case 0x55: case 0x56: pop(3); break;
      case 0x50: case 0x52: pop(4); break;
      case 0x57: pop(1); break;
      case 0x58: pop(2); break;
      case 0x59: case 0x5a: case 0x5b: case 0x5c: case 0x5d: case 0x5e: case 0x5f: {
        static const int kTakes[] = {1, 2, 3, 2, 3, 4, 2};
        const int n = kTakes[op - 0x59];
        if (static_cast<int>(f.stack.size()) < n) fail("operand stack underflow at " + std::to_string(pc));
        const std::vector<uint8_t> v(f.stack.end() - n, f.stack.end());  // v[n - 1] is the top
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
      case 0x84: local(code_[pc + 1], 1); f.locals[code_[pc + 1]] = N; break;
      case 0x94: pop(4); push({N}); break;
      case 0x95: case 0x96: pop(2); push({N}); break;
      case 0x97: case 0x98: pop(4); push({N}); break;
      case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: case 0xc6: case 0xc7:
        pop(1);
        branch(static_cast<int16_t>(u2at(code_, pc + 1)));
        break;
      case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4: case 0xa5: case 0xa6:
        pop(2);
        branch(static_cast<int16_t>(u2at(code_, pc + 1)));
        break;
      case 0xa7: case 0xc8:
        branch(op == 0xa7 ? static_cast<int16_t>(u2at(code_, pc + 1)) : s4at(code_, pc + 1));
        s.fallsThrough = false;
        break;
      case 0xa8: case 0xc9:
        branch(op == 0xa8 ? static_cast<int16_t>(u2at(code_, pc + 1)) : s4at(code_, pc + 1));
        s.isJsr = true;
        s.fallsThrough = false;
        break;
      case 0xa9:
        local(code_[pc + 1], 1);
        s.isRet = true;
        s.retLocal = code_[pc + 1];
        s.fallsThrough = false;
        break;
      case 0xaa: case 0xab: {
        pop(1);
        const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
        branch(s4at(code_, base));
        if (op == 0xaa) {
          const int32_t low = s4at(code_, base + 4), high = s4at(code_, base + 8);
          for (int64_t i = 0; i <= static_cast<int64_t>(high) - low; ++i) branch(s4at(code_, base + 12 + 4 * static_cast<size_t>(i)));
        } else {
          const int32_t pairs = s4at(code_, base + 4);
          for (int32_t i = 0; i < pairs; ++i) branch(s4at(code_, base + 12 + 8 * static_cast<size_t>(i)));
        }
        s.fallsThrough = false;
        break;
      }
      case 0xac: case 0xad: case 0xae: case 0xaf: case 0xb0: case 0xb1: case 0xbf:
        s.fallsThrough = false;
        break;
      case 0xb2: pushKinds(fieldKinds()); break;
      case 0xb3: pop(static_cast<int>(fieldKinds().size())); break;
      case 0xb4: {
        const auto kinds = fieldKinds();
        pop(1);
        pushKinds(kinds);
        break;
      }
      case 0xb5: pop(1 + static_cast<int>(fieldKinds().size())); break;
      case 0xb6: case 0xb7: case 0xb8: case 0xb9: {
        const Constant& ref = cf_.pool.at(u2at(code_, pc + 1));
        if (ref.tag != kTagMethodref && ref.tag != kTagInterfaceMethodref) fail("bad method reference at " + std::to_string(pc));
        const std::string& desc = cf_.utf8(cf_.at(ref.b, kTagNameAndType).b);
        std::vector<std::string> params;
        std::string ret;
        if (!splitMethodDescriptor(desc, params, ret)) fail("bad descriptor " + desc);
        int words = op == 0xb8 ? 0 : 1;
        for (const std::string& p : params) words += wordsOf(p);
        pop(words);
        pushKinds(kindsOfType(ret));
        break;
      }
      case 0xba: fail("invokedynamic is not supported (string concatenation with + or lambdas)");
      case 0xbb: push({R}); break;
      case 0xbc: case 0xbd: case 0xc0: pop(1); push({R}); break;
      case 0xbe: case 0xc1: pop(1); push({N}); break;
      case 0xc2: case 0xc3: pop(1); break;
      case 0xc4: {
        const uint8_t wop = code_[pc + 1];
        const uint32_t index = u2at(code_, pc + 2);
        if (wop == 0x84) {
          local(index, 1);
          f.locals[index] = N;
        } else if (wop >= 0x15 && wop <= 0x19) {
          load(wop - 0x15u, index);
        } else if (wop >= 0x36 && wop <= 0x3a) {
          store(wop - 0x36u, index);
        } else if (wop == 0xa9) {
          local(index, 1);
          s.isRet = true;
          s.retLocal = index;
          s.fallsThrough = false;
        } else {
          fail("unsupported wide instruction at " + std::to_string(pc));
        }
        break;
      }
      case 0xc5: pop(code_[pc + 3]); push({R}); break;
      default:
        if (op >= 0x60 && op <= 0x73) {
          const int t = (op - 0x60) % 4;
          const bool wide = t == 1 || t == 3;
          pop(wide ? 4 : 2);
          if (wide) push({N, N});
          else push({N});
        } else if (op >= 0x74 && op <= 0x77) {
          const int t = op - 0x74;
          if (t == 1 || t == 3) {
            pop(2);
            push({N, N});
          } else {
            pop(1);
            push({N});
          }
        } else if (op >= 0x78 && op <= 0x83) {
          const bool isLong = (op - 0x78) % 2 == 1;
          const bool shift = op <= 0x7d;
          pop(isLong ? (shift ? 3 : 4) : 2);
          if (isLong) push({N, N});
          else push({N});
        } else if (op >= 0x85 && op <= 0x93) {
          // i2l i2f i2d l2i l2f l2d f2i f2l f2d d2i d2l d2f i2b i2c i2s: words in, words out.
          static const int8_t kIo[][2] = {{1, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 1}, {2, 2}, {1, 1}, {1, 2},
                                          {1, 2}, {2, 1}, {2, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 1}};
          pop(kIo[op - 0x85][0]);
          if (kIo[op - 0x85][1] == 2) push({N, N});
          else push({N});
        } else {
          fail("unsupported opcode " + std::to_string(op) + " at " + std::to_string(pc));
        }
    }
    if (s.fallsThrough && pc + len >= code_.size()) fail("the code ends inside the flow at " + std::to_string(pc));
    return s;
  }

 private:
  const ClassFile& cf_;
  const CodeAttribute& ca_;
  const std::vector<uint8_t>& code_;
  const std::string& where_;
};

// A chain of subroutine calls: the entry of each subroutine entered and the instruction its ret
// goes back to, outermost first.
struct Call {
  uint32_t entry;
  uint32_t returnPc;
  bool operator<(const Call& o) const { return entry != o.entry ? entry < o.entry : returnPc < o.returnPc; }
};

struct Node {
  uint32_t context;
  uint32_t pc;
  FlowFrame frame;
  bool queued = false;
  bool processed = false;
  // Successors as of the last pass over the node, by node index.
  std::vector<uint32_t> branches;
  int64_t fallThrough = -1;
  std::vector<std::pair<uint32_t, uint32_t>> handlers;  // (handler index, node)
  bool isJsr = false, isRet = false;
};

class Analysis {
 public:
  Analysis(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where)
      : m_(m), ca_(m.code), code_(m.code.code), isStatic_(isStatic), where_(where), sim_(cf, m.code, where) {}

  MethodFlow run();

 private:
  [[noreturn]] void fail(const std::string& what) const { throw BuildError(where_ + ": " + what); }
  void decode();
  void computeLiveness();
  uint32_t contextOf(const std::vector<Call>& calls);
  uint32_t nodeFor(uint32_t context, uint32_t pc, FlowFrame frame);
  void canonicalise(std::vector<Call>& calls, FlowFrame& frame, uint32_t pc) const;
  void process(uint32_t index);
  MethodFlow layout();

  const MemberInfo& m_;
  const CodeAttribute& ca_;
  const std::vector<uint8_t>& code_;
  bool isStatic_;
  const std::string& where_;
  Simulator sim_;

  std::vector<uint32_t> length_;  // instruction length at each instruction start, 0 elsewhere
  bool hasSubroutines_ = false;
  // Liveness of the locals that ret instructions read, only for methods with subroutines.
  std::vector<uint32_t> retLocals_;
  std::vector<std::vector<bool>> live_;  // by pc, by position in retLocals_

  std::vector<std::vector<Call>> contexts_;
  std::map<std::vector<Call>, uint32_t> contextIds_;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, uint32_t> nodeIds_;
  std::vector<uint32_t> work_;
};

void Analysis::decode() {
  length_.assign(code_.size(), 0);
  for (uint32_t pc = 0; pc < code_.size();) {
    const uint32_t len = instructionLength(code_, pc);
    if (len == 0) fail("malformed bytecode at " + std::to_string(pc));
    length_[pc] = len;
    const uint8_t op = code_[pc];
    if (op == 0xa8 || op == 0xc9 || op == 0xa9 || (op == 0xc4 && code_[pc + 1] == 0xa9)) hasSubroutines_ = true;
    if (op == 0xa9) retLocals_.push_back(code_[pc + 1]);
    if (op == 0xc4 && code_[pc + 1] == 0xa9) retLocals_.push_back(u2at(code_, pc + 2));
    pc += len;
  }
  std::sort(retLocals_.begin(), retLocals_.end());
  retLocals_.erase(std::unique(retLocals_.begin(), retLocals_.end()), retLocals_.end());
  for (const ExceptionEntry& h : ca_.handlers) {
    if (h.start >= h.end || h.end > code_.size() || length_[h.start] == 0 ||
        (h.end < code_.size() && length_[h.end] == 0) || h.handler >= code_.size() || length_[h.handler] == 0)
      fail("bad exception handler range");
  }
}

// Backward liveness of the locals that ret reads, over the bytecode: a jsr may go on at its
// subroutine or (when the subroutine returns) after itself, and a ret at the instruction after any
// jsr. A return address held in a local that is dead is forgotten, which lets the code after a
// subroutine that never returns, or a handler outside it, be shared by all the calls.
void Analysis::computeLiveness() {
  const size_t n = retLocals_.size();
  live_.assign(code_.size(), std::vector<bool>(n, false));
  std::vector<uint32_t> afterJsr;
  for (uint32_t pc = 0; pc < code_.size(); pc += length_[pc])
    if (code_[pc] == 0xa8 || code_[pc] == 0xc9) afterJsr.push_back(pc + length_[pc]);
  auto position = [&](uint32_t local) -> int {
    auto it = std::lower_bound(retLocals_.begin(), retLocals_.end(), local);
    return it != retLocals_.end() && *it == local ? static_cast<int>(it - retLocals_.begin()) : -1;
  };
  auto successors = [&](uint32_t pc) {
    std::vector<uint32_t> out;
    const uint8_t op = code_[pc];
    const uint32_t next = pc + length_[pc];
    const bool isRet = op == 0xa9 || (op == 0xc4 && code_[pc + 1] == 0xa9);
    if (isRet) return afterJsr;
    const bool ends = (op >= 0xac && op <= 0xb1) || op == 0xbf || op == 0xa7 || op == 0xc8 || op == 0xaa || op == 0xab;
    if (!ends && next < code_.size()) out.push_back(next);
    if ((op >= 0x99 && op <= 0xa8) || op == 0xc6 || op == 0xc7) {
      const int64_t t = static_cast<int64_t>(pc) + static_cast<int16_t>(u2at(code_, pc + 1));
      if (t >= 0 && t < static_cast<int64_t>(code_.size())) out.push_back(static_cast<uint32_t>(t));
    } else if (op == 0xc8 || op == 0xc9) {
      const int64_t t = static_cast<int64_t>(pc) + s4at(code_, pc + 1);
      if (t >= 0 && t < static_cast<int64_t>(code_.size())) out.push_back(static_cast<uint32_t>(t));
    } else if (op == 0xaa || op == 0xab) {
      const uint32_t base = pc + 1 + (4 - (pc + 1) % 4) % 4;
      auto add = [&](int32_t disp) {
        const int64_t t = static_cast<int64_t>(pc) + disp;
        if (t >= 0 && t < static_cast<int64_t>(code_.size())) out.push_back(static_cast<uint32_t>(t));
      };
      add(s4at(code_, base));
      if (op == 0xaa) {
        const int32_t low = s4at(code_, base + 4), high = s4at(code_, base + 8);
        for (int64_t i = 0; i <= static_cast<int64_t>(high) - low; ++i) add(s4at(code_, base + 12 + 4 * static_cast<size_t>(i)));
      } else {
        for (int32_t i = 0; i < s4at(code_, base + 4); ++i) add(s4at(code_, base + 12 + 8 * static_cast<size_t>(i)));
      }
    }
    for (const ExceptionEntry& h : ca_.handlers)
      if (pc >= h.start && pc < h.end) out.push_back(h.handler);
    return out;
  };
  std::vector<uint32_t> starts;
  for (uint32_t pc = 0; pc < code_.size(); pc += length_[pc]) starts.push_back(pc);
  std::vector<std::vector<uint32_t>> succ(code_.size());
  for (uint32_t pc : starts) succ[pc] = successors(pc);
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      const uint32_t pc = *it;
      std::vector<bool> in(n, false);
      for (uint32_t s : succ[pc])
        for (size_t i = 0; i < n; ++i) in[i] = in[i] || live_[s][i];
      // What the instruction writes is dead before it; what ret reads is live.
      const uint8_t op = code_[pc];
      int written = -1, width = 1;
      if (op >= 0x36 && op <= 0x3a) written = code_[pc + 1], width = (op == 0x37 || op == 0x39) ? 2 : 1;
      else if (op >= 0x3b && op <= 0x4e) written = (op - 0x3b) % 4, width = ((op - 0x3b) / 4 == 1 || (op - 0x3b) / 4 == 3) ? 2 : 1;
      else if (op == 0x84) written = code_[pc + 1];
      else if (op == 0xc4 && ((code_[pc + 1] >= 0x36 && code_[pc + 1] <= 0x3a) || code_[pc + 1] == 0x84)) {
        written = static_cast<int>(u2at(code_, pc + 2));
        width = (code_[pc + 1] == 0x37 || code_[pc + 1] == 0x39) ? 2 : 1;
      }
      for (int w = 0; written >= 0 && w < width; ++w)
        if (int p = position(static_cast<uint32_t>(written + w)); p >= 0) in[static_cast<size_t>(p)] = false;
      if (op == 0xa9) in[static_cast<size_t>(position(code_[pc + 1]))] = true;
      if (op == 0xc4 && code_[pc + 1] == 0xa9) in[static_cast<size_t>(position(u2at(code_, pc + 2)))] = true;
      if (in != live_[pc]) {
        live_[pc] = std::move(in);
        changed = true;
      }
    }
  }
}

uint32_t Analysis::contextOf(const std::vector<Call>& calls) {
  auto [it, fresh] = contextIds_.emplace(calls, static_cast<uint32_t>(contexts_.size()));
  if (fresh) contexts_.push_back(calls);
  return it->second;
}

// Forgets return addresses in dead locals and leaves the subroutines that no remaining return
// address can return from.
void Analysis::canonicalise(std::vector<Call>& calls, FlowFrame& frame, uint32_t pc) const {
  if (!hasSubroutines_) return;
  int64_t deepest = -1;
  for (size_t k = 0; k < frame.locals.size(); ++k) {
    uint8_t& kind = frame.locals[k];
    if (!isReturnAddress(kind)) continue;
    auto it = std::lower_bound(retLocals_.begin(), retLocals_.end(), static_cast<uint32_t>(k));
    const bool live = it != retLocals_.end() && *it == k && live_[pc][static_cast<size_t>(it - retLocals_.begin())];
    if (!live || depthOf(kind) >= calls.size()) {
      kind = N;
      continue;
    }
    deepest = std::max<int64_t>(deepest, depthOf(kind));
  }
  for (uint8_t& kind : frame.stack) {
    if (!isReturnAddress(kind)) continue;
    if (depthOf(kind) >= calls.size()) kind = N;
    else deepest = std::max<int64_t>(deepest, depthOf(kind));
  }
  calls.resize(static_cast<size_t>(deepest + 1));
}

uint32_t Analysis::nodeFor(uint32_t context, uint32_t pc, FlowFrame frame) {
  if (pc >= code_.size() || length_[pc] == 0) fail("jump into the middle of an instruction at " + std::to_string(pc));
  const uint64_t key = static_cast<uint64_t>(context) << 32 | pc;
  auto it = nodeIds_.find(key);
  if (it == nodeIds_.end()) {
    if (nodes_.size() >= kMaxExpandedInstructions)
      fail("its subroutines expand to more than " + std::to_string(kMaxExpandedInstructions) + " instructions");
    const uint32_t id = static_cast<uint32_t>(nodes_.size());
    nodeIds_.emplace(key, id);
    Node n;
    n.context = context;
    n.pc = pc;
    n.frame = std::move(frame);
    n.queued = true;
    nodes_.push_back(std::move(n));
    work_.push_back(id);
    return id;
  }
  Node& n = nodes_[it->second];
  if (n.frame.stack.size() != frame.stack.size())
    fail("the operand stack differs in depth where paths meet at " + std::to_string(pc));
  bool changed = false;
  auto merge = [&](std::vector<uint8_t>& into, const std::vector<uint8_t>& from) {
    for (size_t i = 0; i < into.size(); ++i) {
      if (into[i] != from[i] && into[i] != N) {
        into[i] = N;
        changed = true;
      }
    }
  };
  merge(n.frame.locals, frame.locals);
  merge(n.frame.stack, frame.stack);
  if (changed && !n.queued) {
    n.queued = true;
    work_.push_back(it->second);
  }
  return it->second;
}

void Analysis::process(uint32_t index) {
  nodes_[index].queued = false;
  const uint32_t pc = nodes_[index].pc;
  const FlowFrame in = nodes_[index].frame;
  const std::vector<Call> calls = contexts_[nodes_[index].context];
  const Step s = sim_.run(pc, length_[pc], in);

  auto successor = [&](std::vector<Call> c, uint32_t target, FlowFrame frame) {
    canonicalise(c, frame, target);
    return nodeFor(contextOf(c), target, std::move(frame));
  };
  std::vector<uint32_t> branches;
  int64_t fallThrough = -1;
  if (s.isJsr) {
    const uint32_t entry = s.branches[0];
    for (const Call& c : calls)
      if (c.entry == entry) fail("the subroutine at " + std::to_string(entry) + " calls itself");
    if (calls.size() >= kMaxSubroutineDepth) fail("subroutines nested more than " + std::to_string(kMaxSubroutineDepth) + " deep");
    std::vector<Call> inner = calls;
    inner.push_back(Call{entry, pc + length_[pc]});
    FlowFrame frame = s.out;
    frame.stack.push_back(static_cast<uint8_t>(kSlotReturnAddress + calls.size()));
    if (frame.stack.size() > ca_.maxStack) fail("operand stack overflow at " + std::to_string(pc));
    if (inner.back().returnPc >= code_.size()) fail("a jsr ends the code at " + std::to_string(pc));
    branches.push_back(successor(inner, entry, std::move(frame)));
  } else if (s.isRet) {
    const uint8_t kind = in.locals[s.retLocal];
    if (!isReturnAddress(kind) || depthOf(kind) >= calls.size())
      fail("ret of local " + std::to_string(s.retLocal) + ", which holds no return address, at " + std::to_string(pc));
    const uint32_t depth = depthOf(kind);
    FlowFrame frame = s.out;
    for (uint8_t& k : frame.locals)
      if (isReturnAddress(k) && depthOf(k) >= depth) k = N;
    for (uint8_t& k : frame.stack)
      if (isReturnAddress(k) && depthOf(k) >= depth) k = N;
    std::vector<Call> outer(calls.begin(), calls.begin() + depth);
    branches.push_back(successor(outer, calls[depth].returnPc, std::move(frame)));
  } else {
    for (uint32_t target : s.branches) branches.push_back(successor(calls, target, s.out));
    if (s.fallsThrough) fallThrough = successor(calls, pc + length_[pc], s.out);
  }
  std::vector<std::pair<uint32_t, uint32_t>> handlers;
  for (size_t h = 0; h < ca_.handlers.size(); ++h) {
    const ExceptionEntry& e = ca_.handlers[h];
    if (pc < e.start || pc >= e.end) continue;
    FlowFrame frame{in.locals, {R}};
    handlers.emplace_back(static_cast<uint32_t>(h), successor(calls, e.handler, std::move(frame)));
  }
  Node& n = nodes_[index];
  // A subroutine call resolves to the same instructions whenever the node is looked at again;
  // anything else would mean return addresses that the analysis cannot follow.
  if (n.processed && (n.branches != branches || n.fallThrough != fallThrough || n.handlers != handlers))
    fail("subroutine returns that cannot be followed at " + std::to_string(pc));
  n.processed = true;
  n.branches = std::move(branches);
  n.fallThrough = fallThrough;
  n.handlers = std::move(handlers);
  n.isJsr = s.isJsr;
  n.isRet = s.isRet;
}

// The nodes in the order the translator writes them: the method's own code first, each
// subroutine copy after it, in bytecode order within each; a fall-through that does not land on
// the next instruction becomes a jump.
MethodFlow Analysis::layout() {
  std::vector<uint32_t> order(nodes_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Node& x = nodes_[a];
    const Node& y = nodes_[b];
    return x.context != y.context ? x.context < y.context : x.pc < y.pc;
  });
  MethodFlow flow;
  std::vector<int64_t> indexOf(nodes_.size(), -1);
  struct PendingJump {
    size_t at;
    uint32_t node;
  };
  std::vector<PendingJump> jumps;
  for (uint32_t start : order) {
    for (int64_t id = start; id >= 0;) {
      const Node& n = nodes_[static_cast<size_t>(id)];
      if (indexOf[static_cast<size_t>(id)] >= 0) break;
      indexOf[static_cast<size_t>(id)] = static_cast<int64_t>(flow.code.size());
      FlowInstruction fi;
      fi.form = n.isJsr ? FlowInstruction::kCall : n.isRet ? FlowInstruction::kJump : FlowInstruction::kBytecode;
      fi.pc = n.pc;
      fi.frame = n.frame;
      flow.code.push_back(std::move(fi));
      if (n.fallThrough < 0) break;
      if (indexOf[static_cast<size_t>(n.fallThrough)] >= 0) {
        // Falls through to code already laid out: jump there.
        FlowInstruction jump;
        jump.form = FlowInstruction::kJump;
        jump.frame = nodes_[static_cast<size_t>(n.fallThrough)].frame;
        jumps.push_back(PendingJump{flow.code.size(), static_cast<uint32_t>(n.fallThrough)});
        flow.code.push_back(std::move(jump));
        break;
      }
      id = n.fallThrough;
    }
  }
  // Branch targets by list index.
  std::vector<uint32_t> nodeAt(flow.code.size(), UINT32_MAX);
  for (size_t id = 0; id < nodes_.size(); ++id) nodeAt[static_cast<size_t>(indexOf[id])] = static_cast<uint32_t>(id);
  for (size_t i = 0; i < flow.code.size(); ++i) {
    if (nodeAt[i] == UINT32_MAX) continue;
    for (uint32_t b : nodes_[nodeAt[i]].branches) flow.code[i].targets.push_back(static_cast<uint32_t>(indexOf[b]));
  }
  for (const PendingJump& j : jumps) flow.code[j.at].targets.push_back(static_cast<uint32_t>(indexOf[j.node]));
  // Each handler of the bytecode covers runs of the list's instructions that stand for code in
  // its range and go to the same copy of the handler.
  for (size_t h = 0; h < ca_.handlers.size(); ++h) {
    int64_t runStart = -1, runTarget = -1;
    auto close = [&](size_t end) {
      if (runStart >= 0)
        flow.handlers.push_back(FlowHandler{static_cast<uint32_t>(runStart), static_cast<uint32_t>(end),
                                            static_cast<uint32_t>(indexOf[static_cast<size_t>(runTarget)]),
                                            ca_.handlers[h].catchType});
      runStart = runTarget = -1;
    };
    for (size_t i = 0; i < flow.code.size(); ++i) {
      int64_t target = -1;
      if (nodeAt[i] != UINT32_MAX) {
        for (const auto& [index, node] : nodes_[nodeAt[i]].handlers)
          if (index == h) target = node;
      }
      if (target != runTarget) close(i);
      if (target >= 0 && runStart < 0) {
        runStart = static_cast<int64_t>(i);
        runTarget = target;
      }
    }
    close(flow.code.size());
  }
  return flow;
}

MethodFlow Analysis::run() {
  decode();
  if (hasSubroutines_) computeLiveness();
  FlowFrame entry;
  if (!isStatic_) entry.locals.push_back(R);
  std::vector<std::string> params;
  std::string ret;
  if (!splitMethodDescriptor(m_.descriptor, params, ret)) fail("bad descriptor");
  for (const std::string& p : params) {
    const auto kinds = kindsOfType(p);
    entry.locals.insert(entry.locals.end(), kinds.begin(), kinds.end());
  }
  if (entry.locals.size() > ca_.maxLocals) fail("max_locals below the argument words");
  entry.locals.resize(ca_.maxLocals, N);
  nodeFor(contextOf({}), 0, std::move(entry));
  while (!work_.empty()) {
    const uint32_t id = work_.back();
    work_.pop_back();
    process(id);
  }
  return layout();
}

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
    const uint8_t wop = code[pc + 1];
    if (wop == 0x84) return within(6);
    if ((wop >= 0x15 && wop <= 0x19) || (wop >= 0x36 && wop <= 0x3a) || wop == 0xa9) return within(4);
    return 0;
  }
  uint32_t n = 1;
  if (op == 0x10 || op == 0x12 || (op >= 0x15 && op <= 0x19) || (op >= 0x36 && op <= 0x3a) || op == 0xa9 ||
      op == 0xbc)
    n = 2;
  else if (op == 0x11 || op == 0x13 || op == 0x14 || op == 0x84 || (op >= 0x99 && op <= 0xa8) ||
           (op >= 0xb2 && op <= 0xb8) || op == 0xbb || op == 0xbd || op == 0xc0 || op == 0xc1 || op == 0xc6 ||
           op == 0xc7)
    n = 3;
  else if (op == 0xc5)
    n = 4;
  else if (op == 0xb9 || op == 0xba || op == 0xc8 || op == 0xc9)
    n = 5;
  else if (op > 0xc9)
    return 0;
  return within(n);
}

MethodFlow analyseMethod(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where) {
  Analysis a(cf, m, isStatic, where);
  return a.run();
}

}  // namespace imagebuild
