#include "compiler/code_flow.h"

#include <algorithm>
#include <unordered_map>

namespace imagebuild {

CodeError::CodeError(const std::string& where, int64_t at, const std::string& why)
    : BuildError(where + (at >= 0 ? " at offset " + std::to_string(at) : std::string()) + ": " + why),
      pc(at),
      reason(why) {}

// ---------------------------------------------------------------------------------------------
// Decoding

DecodedCode::DecodedCode(const CodeAttribute& ca, const std::string& where) : code_(&ca.code) {
  const std::vector<uint8_t>& code = ca.code;
  auto fail = [&](int64_t pc, const std::string& why) { throw CodeError(where, pc, why); };
  if (static_cast<uint32_t>(ca.maxLocals) + ca.maxStack > kMaxFrameWords)
    fail(-1, "max_locals " + std::to_string(ca.maxLocals) + " and max_stack " + std::to_string(ca.maxStack) +
                 " take more than the " + std::to_string(kMaxFrameWords) + " frame words a method may have");
  if (code.empty() || code.size() > 0xffff) fail(-1, "code of " + std::to_string(code.size()) + " bytes");
  length_.assign(code.size(), 0);
  ordinal_.assign(code.size(), 0);
  for (uint32_t pc = 0; pc < code.size();) {
    const uint32_t len = instructionLength(code, pc);
    if (len == 0) fail(pc, "malformed instruction " + std::string(opcodeInfo(code[pc]).name));
    length_[pc] = static_cast<uint16_t>(len);
    ordinal_[pc] = static_cast<uint32_t>(starts_.size());
    starts_.push_back(pc);
    if (retLocal(code, pc) >= 0 || code[pc] == op::jsr || code[pc] == op::jsr_w) hasSubroutines_ = true;
    pc += len;
  }
  std::vector<int64_t> targets;
  for (uint32_t pc : starts_) {
    branchTargets(code, pc, targets);
    for (int64_t t : targets) {
      if (t < 0 || t >= static_cast<int64_t>(code.size())) fail(pc, "branch to " + std::to_string(t) + ", outside the code");
      if (!isInstruction(static_cast<uint64_t>(t)))
        fail(pc, "branch to " + std::to_string(t) + ", inside an instruction");
    }
  }
  // Which instructions each handler covers, counted first (before anything is allocated for them)
  // from the number of instructions that start below each offset.
  std::vector<uint32_t> below(code.size() + 1, 0);
  for (size_t pc = 0; pc < code.size(); ++pc) below[pc + 1] = below[pc] + (length_[pc] != 0 ? 1 : 0);
  uint64_t coverage = 0;
  for (const ExceptionEntry& h : ca.handlers) {
    if (h.start >= h.end || h.end > code.size() || !isInstruction(h.start) ||
        (h.end < code.size() && !isInstruction(h.end)))
      fail(-1, "exception handler range [" + std::to_string(h.start) + ", " + std::to_string(h.end) +
                   ") is not a range of its instructions");
    if (!isInstruction(h.handler))
      fail(-1, "exception handler at " + std::to_string(h.handler) + ", which is not an instruction of the code");
    coverage += below[h.end] - below[h.start];
  }
  if (coverage > kMaxHandlerCoverage)
    fail(-1, "its exception handlers cover " + std::to_string(coverage) + " instructions in all, more than " +
                 std::to_string(kMaxHandlerCoverage));
  coverFirst_.assign(starts_.size() + 1, 0);
  for (const ExceptionEntry& h : ca.handlers)
    for (uint32_t k = below[h.start]; k < below[h.end]; ++k) ++coverFirst_[k + 1];
  for (size_t k = 0; k < starts_.size(); ++k) coverFirst_[k + 1] += coverFirst_[k];
  cover_.resize(coverage);
  std::vector<uint32_t> fill(coverFirst_.begin(), coverFirst_.end() - 1);
  for (size_t i = 0; i < ca.handlers.size(); ++i) {
    const ExceptionEntry& h = ca.handlers[i];
    for (uint32_t k = below[h.start]; k < below[h.end]; ++k) cover_[fill[k]++] = static_cast<uint16_t>(i);
  }
}

std::span<const uint16_t> DecodedCode::handlersAt(uint32_t pc) const {
  const uint32_t k = ordinal_[pc];
  return {cover_.data() + coverFirst_[k], coverFirst_[k + 1] - coverFirst_[k]};
}

namespace {

constexpr uint8_t N = kSlotOther;
constexpr uint8_t R = kSlotReference;

bool isReturnAddress(uint8_t kind) { return kind >= kSlotReturnAddress; }
uint32_t depthOf(uint8_t kind) { return kind - kSlotReturnAddress; }

// The slot kinds of a value of the type whose descriptor starts with `type`.
void appendKinds(char type, std::vector<uint8_t>& to) {
  if (type == 'J' || type == 'D') to.insert(to.end(), {N, N});
  else if (type == 'L' || type == '[') to.push_back(R);
  else if (type != 'V') to.push_back(N);
}

// What one instruction does to the slot kinds of a frame. jsr and ret leave the frame as it is:
// their return addresses are the analysis's business.
class Simulator {
 public:
  Simulator(const ClassFile& cf, const CodeAttribute& code, const std::string& where)
      : cf_(cf), ca_(code), code_(code.code), where_(where) {}

  [[noreturn]] void fail(uint32_t pc, const std::string& what) const { throw CodeError(where_, pc, what); }

  void run(uint32_t pc, FlowFrame& f) const {
    const uint8_t o = code_[pc];
    const char* name = opcodeInfo(o).name;
    auto pop = [&](size_t n) {
      if (f.stack.size() < n) fail(pc, std::string(name) + " pops more than the operand stack holds");
      f.stack.resize(f.stack.size() - n);
    };
    auto checkDepth = [&]() {
      if (f.stack.size() > ca_.maxStack)
        fail(pc, std::string(name) + " overflows the operand stack (max_stack " + std::to_string(ca_.maxStack) + ")");
    };
    auto push = [&](std::initializer_list<uint8_t> kinds) {
      f.stack.insert(f.stack.end(), kinds);
      checkDepth();
    };
    auto local = [&](uint32_t index, uint32_t width) {
      if (static_cast<uint64_t>(index) + width > ca_.maxLocals)
        fail(pc, std::string(name) + " uses local " + std::to_string(index) + ", beyond max_locals " +
                     std::to_string(ca_.maxLocals));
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
      if (f.stack.size() < width) pop(width);
      const uint8_t kind = f.stack.back();
      pop(width);
      for (uint32_t w = 0; w < width; ++w) f.locals[index + w] = type == 4 ? kind : N;
    };

    if (const OpcodeInfo& info = opcodeInfo(o); info.pops != nullptr) {
      size_t words = 0;
      for (const char* p = info.pops; *p; ++p) words += (*p == 'J' || *p == 'D') ? 2 : 1;
      pop(words);
      for (const char* p = info.pushes; *p; ++p) appendKinds(*p == 'N' ? 'L' : *p, f.stack);
      checkDepth();
      return;
    }
    switch (o) {
      case op::ldc: case op::ldc_w: case op::ldc2_w: {
        const uint32_t index = o == op::ldc ? code_[pc + 1] : u2at(code_, pc + 1);
        const uint8_t tag = constant(pc, index).tag;
        if ((tag == kTagLong || tag == kTagDouble) != (o == op::ldc2_w))
          fail(pc, std::string(name) + " of constant-pool entry " + std::to_string(index) + ", which it cannot load");
        if (tag == kTagString || tag == kTagClass) push({R});
        else if (tag == kTagLong || tag == kTagDouble) push({N, N});
        else push({N});
        break;
      }
      case op::iload: case op::lload: case op::fload: case op::dload: case op::aload:
        load(o - op::iload, code_[pc + 1]);
        break;
      case op::istore: case op::lstore: case op::fstore: case op::dstore: case op::astore:
        store(o - op::istore, code_[pc + 1]);
        break;
      case op::iaload: case op::faload: case op::baload: case op::caload: case op::saload: pop(2); push({N}); break;
      case op::laload: case op::daload: pop(2); push({N, N}); break;
      case op::aaload: pop(2); push({R}); break;
      case op::iastore: case op::fastore: case op::aastore: case op::bastore: case op::castore: case op::sastore:
        pop(3);
        break;
      case op::lastore: case op::dastore: pop(4); break;
      case op::pop: pop(1); break;
      case op::pop2: pop(2); break;
      case op::dup: case op::dup_x1: case op::dup_x2: case op::dup2: case op::dup2_x1: case op::dup2_x2:
      case op::swap: {
        static const size_t kTakes[] = {1, 2, 3, 2, 3, 4, 2};
        const size_t n = kTakes[o - op::dup];
        if (f.stack.size() < n) pop(n);
        const uint8_t* v = f.stack.data() + f.stack.size() - n;  // v[n - 1] is the top
        uint8_t w[4];
        std::copy(v, v + n, w);
        pop(n);
        switch (o) {
          case op::dup: push({w[0], w[0]}); break;
          case op::dup_x1: push({w[1], w[0], w[1]}); break;
          case op::dup_x2: push({w[2], w[0], w[1], w[2]}); break;
          case op::dup2: push({w[0], w[1], w[0], w[1]}); break;
          case op::dup2_x1: push({w[1], w[2], w[0], w[1], w[2]}); break;
          case op::dup2_x2: push({w[2], w[3], w[0], w[1], w[2], w[3]}); break;
          case op::swap: push({w[1], w[0]}); break;
        }
        break;
      }
      case op::iinc: local(code_[pc + 1], 1); f.locals[code_[pc + 1]] = N; break;
      case op::jsr: case op::jsr_w: case op::ret: break;
      case op::ireturn: case op::freturn: case op::areturn: case op::athrow: pop(1); break;
      case op::lreturn: case op::dreturn: pop(2); break;
      case op::return_: break;
      case op::getstatic: case op::putstatic: case op::getfield: case op::putfield: {
        std::vector<uint8_t> kinds;
        appendKinds(descriptor(pc, false)[0], kinds);
        if (o == op::putstatic || o == op::putfield) pop(kinds.size());
        if (o == op::getfield || o == op::putfield) pop(1);
        if (o == op::getstatic || o == op::getfield) {
          f.stack.insert(f.stack.end(), kinds.begin(), kinds.end());
          checkDepth();
        }
        break;
      }
      case op::invokevirtual: case op::invokespecial: case op::invokestatic: case op::invokeinterface: {
        const std::string& desc = descriptor(pc, true);
        std::vector<std::string> params;
        std::string ret;
        if (!splitMethodDescriptor(desc, params, ret))
          fail(pc, std::string(name) + " names a method with the bad descriptor " + desc);
        size_t words = o == op::invokestatic ? 0 : 1;
        for (const std::string& p : params) words += static_cast<size_t>(wordsOf(p));
        pop(words);
        appendKinds(ret[0], f.stack);
        checkDepth();
        break;
      }
      case op::invokedynamic: fail(pc, "invokedynamic is not supported (string concatenation with + or lambdas)");
      case op::new_: push({R}); break;
      case op::newarray: case op::anewarray: case op::checkcast: pop(1); push({R}); break;
      case op::arraylength: pop(1); push({N}); break;
      case op::wide: {
        const uint8_t w = code_[pc + 1];
        const uint32_t index = u2at(code_, pc + 2);
        if (w == op::iinc) {
          local(index, 1);
          f.locals[index] = N;
        } else if (w >= op::iload && w <= op::aload) {
          load(w - op::iload, index);
        } else if (w >= op::istore && w <= op::astore) {
          store(w - op::istore, index);
        }
        break;
      }
      case op::multianewarray: pop(code_[pc + 3]); push({R}); break;
      default:
        if (o >= op::iload_0 && o <= op::aload_3) load((o - op::iload_0) / 4u, (o - op::iload_0) % 4u);
        else if (o >= op::istore_0 && o <= op::astore_3) store((o - op::istore_0) / 4u, (o - op::istore_0) % 4u);
        else fail(pc, "unsupported opcode " + std::to_string(o));
    }
  }

  // The constant at index, any kind, or a refusal.
  const Constant& constant(uint32_t pc, uint32_t index) const {
    if (index == 0 || index >= cf_.pool.size() || cf_.pool[index].tag == 0)
      fail(pc, std::string(opcodeInfo(code_[pc]).name) + " names constant-pool entry " + std::to_string(index) +
                   ", which does not exist");
    return cf_.pool[index];
  }

  // The descriptor of the field or method reference the instruction at pc names.
  const std::string& descriptor(uint32_t pc, bool method) const {
    const Constant& ref = constant(pc, u2at(code_, pc + 1));
    const Constant* nat = nullptr;
    if (ref.tag == (method ? kTagMethodref : kTagFieldref) || (method && ref.tag == kTagInterfaceMethodref))
      nat = ref.b < cf_.pool.size() && cf_.pool[ref.b].tag == kTagNameAndType ? &cf_.pool[ref.b] : nullptr;
    if (nat == nullptr || nat->b >= cf_.pool.size() || cf_.pool[nat->b].tag != kTagUtf8 || cf_.pool[nat->b].utf8.empty())
      fail(pc, std::string(opcodeInfo(code_[pc]).name) + " names constant-pool entry " +
                   std::to_string(u2at(code_, pc + 1)) + ", which is no " + (method ? "method" : "field") + " reference");
    return cf_.pool[nat->b].utf8;
  }

 private:
  const ClassFile& cf_;
  const CodeAttribute& ca_;
  const std::vector<uint8_t>& code_;
  const std::string& where_;
};

// The first frame of a method: its receiver and arguments, then unused locals.
FlowFrame entryFrame(const MemberInfo& m, bool isStatic, const std::string& where) {
  FlowFrame entry;
  if (!isStatic) entry.locals.push_back(R);
  std::vector<std::string> params;
  std::string ret;
  if (!splitMethodDescriptor(m.descriptor(), params, ret)) throw CodeError(where, -1, "bad descriptor " + m.descriptor());
  for (const std::string& p : params) appendKinds(p[0], entry.locals);
  if (entry.locals.size() > m.code().maxLocals) throw CodeError(where, -1, "max_locals below the argument words");
  entry.locals.resize(m.code().maxLocals, N);
  return entry;
}

// A chain of subroutine calls, outermost first, interned: the context of the copy of the code an
// instruction belongs to. Context 0 is the method's own code.
struct Context {
  uint32_t parent;    // the context of the jsr that entered this one
  uint32_t entry;     // the subroutine entered
  uint32_t returnPc;  // where its ret goes back to
  uint32_t depth;     // calls in the chain
};

// A block of the expanded code: the instructions from pc up to the first that branches, ends
// the flow or is followed by another block's start, in one context.
struct Node {
  uint32_t context;
  uint32_t pc;
  FlowFrame frame;  // before the block's first instruction, merged over every path into it
  bool queued = false;
  bool processed = false;
  // Successors as of the last pass over the node, by node index.
  std::vector<uint32_t> branches;
  int64_t fallThrough = -1;
  struct HandlerEdge {
    uint32_t pc;       // the covered instruction
    uint32_t handler;  // index into the exception table
    uint32_t node;
    bool operator==(const HandlerEdge&) const = default;
  };
  std::vector<HandlerEdge> handlers;
  bool endsInJsr = false, endsInRet = false;
};

class Analysis {
 public:
  Analysis(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where)
      : m_(m), ca_(m.code()), code_(m.code().code), isStatic_(isStatic), where_(where), decoded_(m.code(), where),
        sim_(cf, m.code(), where) {}

  MethodFlow run();

 private:
  [[noreturn]] void fail(int64_t pc, const std::string& what) const { throw CodeError(where_, pc, what); }
  void findBlocks();
  void computeLiveness();
  uint32_t contextOf(uint32_t parent, uint32_t entry, uint32_t returnPc);
  uint32_t ancestor(uint32_t context, uint32_t depth) const;
  uint32_t canonicalise(uint32_t context, FlowFrame& frame, uint32_t pc) const;
  uint32_t nodeFor(uint32_t context, uint32_t pc, const std::vector<uint8_t>& locals, std::span<const uint8_t> stack);
  uint32_t successor(uint32_t context, uint32_t pc, const std::vector<uint8_t>& locals, std::span<const uint8_t> stack);
  void process(uint32_t index);
  MethodFlow layout();

  const MemberInfo& m_;
  const CodeAttribute& ca_;
  const std::vector<uint8_t>& code_;
  bool isStatic_;
  const std::string& where_;
  DecodedCode decoded_;
  Simulator sim_;

  std::vector<bool> blockStart_;            // by pc
  std::vector<uint32_t> blockInstructions_; // by pc of a block start
  // Liveness of the locals that ret instructions read, only for methods with subroutines: bit k
  // of live_[pc] stands for retLocals_[k].
  std::vector<uint32_t> retLocals_;
  size_t liveWords_ = 0;
  std::vector<uint64_t> live_;

  std::vector<Context> contexts_;
  std::unordered_map<uint64_t, uint32_t> contextIds_;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, uint32_t> nodeIds_;
  std::vector<uint32_t> work_;
  uint64_t expandedInstructions_ = 0, expandedFrameWords_ = 0, expandedCoverage_ = 0, visits_ = 0;
  FlowFrame scratch_;
};

// A block starts at the method's entry, at every branch target and exception handler, and after
// every instruction that branches or ends the flow.
void Analysis::findBlocks() {
  blockStart_.assign(code_.size(), false);
  blockStart_[0] = true;
  std::vector<int64_t> targets;
  for (uint32_t pc : decoded_.starts()) {
    branchTargets(code_, pc, targets);
    for (int64_t t : targets) blockStart_[static_cast<size_t>(t)] = true;
    const uint32_t next = pc + decoded_.length(pc);
    if ((!targets.empty() || !fallsThrough(code_, pc)) && next < code_.size()) blockStart_[next] = true;
  }
  for (const ExceptionEntry& h : ca_.handlers) blockStart_[h.handler] = true;
  blockInstructions_.assign(code_.size(), 0);
  uint32_t start = 0;
  for (uint32_t pc : decoded_.starts()) {
    if (blockStart_[pc]) start = pc;
    ++blockInstructions_[start];
  }
}

// Backward liveness of the locals that ret reads, over the bytecode: a jsr may go on at its
// subroutine or (when the subroutine returns) after itself, and a ret at the instruction after any
// jsr. A return address held in a local that is dead is forgotten, which lets the code after a
// subroutine that never returns, or a handler outside it, be shared by all the calls.
void Analysis::computeLiveness() {
  for (uint32_t pc : decoded_.starts())
    if (int64_t local = retLocal(code_, pc); local >= 0) retLocals_.push_back(static_cast<uint32_t>(local));
  std::sort(retLocals_.begin(), retLocals_.end());
  retLocals_.erase(std::unique(retLocals_.begin(), retLocals_.end()), retLocals_.end());
  liveWords_ = (retLocals_.size() + 63) / 64;
  auto position = [&](uint64_t local) -> int64_t {
    auto it = std::lower_bound(retLocals_.begin(), retLocals_.end(), local);
    return it != retLocals_.end() && *it == local ? it - retLocals_.begin() : -1;
  };
  // The flow graph over the instructions by ordinal, with one extra node standing for "after
  // some jsr", which every ret goes to: so the edges stay linear in the code.
  const std::vector<uint32_t>& starts = decoded_.starts();
  const uint32_t afterAnyJsr = static_cast<uint32_t>(starts.size());
  std::vector<uint32_t> ordinal(code_.size() + 1, 0);
  for (uint32_t k = 0; k < starts.size(); ++k) ordinal[starts[k]] = k;
  std::vector<std::pair<uint32_t, uint32_t>> edges;  // (from, to)
  std::vector<int64_t> targets;
  for (uint32_t k = 0; k < starts.size(); ++k) {
    const uint32_t pc = starts[k];
    const uint32_t next = pc + decoded_.length(pc);
    const uint8_t o = code_[pc];
    if (retLocal(code_, pc) >= 0) {
      edges.emplace_back(k, afterAnyJsr);
    } else {
      if ((fallsThrough(code_, pc) || o == op::jsr || o == op::jsr_w) && next < code_.size())
        edges.emplace_back(k, ordinal[next]);
      if ((o == op::jsr || o == op::jsr_w) && next < code_.size()) edges.emplace_back(afterAnyJsr, ordinal[next]);
      branchTargets(code_, pc, targets);
      for (int64_t t : targets) edges.emplace_back(k, ordinal[static_cast<size_t>(t)]);
    }
    for (uint16_t h : decoded_.handlersAt(pc)) edges.emplace_back(k, ordinal[ca_.handlers[h].handler]);
  }
  const size_t nodes = starts.size() + 1;
  std::vector<uint32_t> succFirst(nodes + 1, 0), predFirst(nodes + 1, 0);
  for (const auto& [from, to] : edges) ++succFirst[from + 1], ++predFirst[to + 1];
  for (size_t k = 0; k < nodes; ++k) succFirst[k + 1] += succFirst[k], predFirst[k + 1] += predFirst[k];
  std::vector<uint32_t> succ(edges.size()), pred(edges.size());
  {
    std::vector<uint32_t> s(succFirst.begin(), succFirst.end() - 1), p(predFirst.begin(), predFirst.end() - 1);
    for (const auto& [from, to] : edges) succ[s[from]++] = to, pred[p[to]++] = from;
  }
  std::vector<uint64_t> live(nodes * liveWords_, 0), in(liveWords_);
  std::vector<bool> queued(nodes, true);
  std::vector<uint32_t> work;
  for (uint32_t k = 0; k < nodes; ++k) work.push_back(k);
  while (!work.empty()) {
    const uint32_t k = work.back();
    work.pop_back();
    queued[k] = false;
    std::fill(in.begin(), in.end(), 0);
    for (uint32_t e = succFirst[k]; e < succFirst[k + 1]; ++e)
      for (size_t w = 0; w < liveWords_; ++w) in[w] |= live[succ[e] * liveWords_ + w];
    if (k < starts.size()) {
      // What the instruction writes is dead before it; what ret reads is live.
      const uint32_t pc = starts[k];
      const uint8_t o = code_[pc];
      int64_t written = -1;
      uint32_t width = 1;
      if (o >= op::istore && o <= op::astore) written = code_[pc + 1], width = (o == op::lstore || o == op::dstore) ? 2 : 1;
      else if (o >= op::istore_0 && o <= op::astore_3)
        written = (o - op::istore_0) % 4, width = ((o - op::istore_0) / 4 == 1 || (o - op::istore_0) / 4 == 3) ? 2 : 1;
      else if (o == op::iinc) written = code_[pc + 1];
      else if (o == op::wide && ((code_[pc + 1] >= op::istore && code_[pc + 1] <= op::astore) || code_[pc + 1] == op::iinc))
        written = u2at(code_, pc + 2), width = (code_[pc + 1] == op::lstore || code_[pc + 1] == op::dstore) ? 2 : 1;
      for (uint32_t w = 0; written >= 0 && w < width; ++w)
        if (int64_t p = position(static_cast<uint64_t>(written) + w); p >= 0) in[p / 64] &= ~(1ull << (p % 64));
      if (int64_t local = retLocal(code_, pc); local >= 0) {
        const int64_t p = position(static_cast<uint64_t>(local));
        in[p / 64] |= 1ull << (p % 64);
      }
    }
    uint64_t* mine = live.data() + k * liveWords_;
    if (std::equal(in.begin(), in.end(), mine)) continue;
    std::copy(in.begin(), in.end(), mine);
    for (uint32_t e = predFirst[k]; e < predFirst[k + 1]; ++e)
      if (!queued[pred[e]]) queued[pred[e]] = true, work.push_back(pred[e]);
  }
  live_.assign(code_.size() * liveWords_, 0);
  for (uint32_t k = 0; k < starts.size(); ++k)
    std::copy_n(live.data() + k * liveWords_, liveWords_, live_.data() + starts[k] * liveWords_);
}

uint32_t Analysis::contextOf(uint32_t parent, uint32_t entry, uint32_t returnPc) {
  const uint64_t key = static_cast<uint64_t>(parent) << 32 | entry << 16 | returnPc;
  auto [it, fresh] = contextIds_.emplace(key, static_cast<uint32_t>(contexts_.size()));
  if (fresh) contexts_.push_back(Context{parent, entry, returnPc, contexts_[parent].depth + 1});
  return it->second;
}

// The context's own ancestor with `depth` calls.
uint32_t Analysis::ancestor(uint32_t context, uint32_t depth) const {
  while (contexts_[context].depth > depth) context = contexts_[context].parent;
  return context;
}

// Forgets return addresses in dead locals and leaves the subroutines that no remaining return
// address can return from.
uint32_t Analysis::canonicalise(uint32_t context, FlowFrame& frame, uint32_t pc) const {
  if (!decoded_.hasSubroutines()) return context;
  const uint32_t calls = contexts_[context].depth;
  int64_t deepest = -1;
  for (size_t k = 0; k < frame.locals.size(); ++k) {
    uint8_t& kind = frame.locals[k];
    if (!isReturnAddress(kind)) continue;
    auto it = std::lower_bound(retLocals_.begin(), retLocals_.end(), static_cast<uint32_t>(k));
    const size_t p = static_cast<size_t>(it - retLocals_.begin());
    const bool live = it != retLocals_.end() && *it == k && (live_[pc * liveWords_ + p / 64] >> (p % 64) & 1);
    if (!live || depthOf(kind) >= calls) {
      kind = N;
      continue;
    }
    deepest = std::max<int64_t>(deepest, depthOf(kind));
  }
  for (uint8_t& kind : frame.stack) {
    if (!isReturnAddress(kind)) continue;
    if (depthOf(kind) >= calls) kind = N;
    else deepest = std::max<int64_t>(deepest, depthOf(kind));
  }
  return ancestor(context, static_cast<uint32_t>(deepest + 1));
}

uint32_t Analysis::nodeFor(uint32_t context, uint32_t pc, const std::vector<uint8_t>& locals,
                           std::span<const uint8_t> stack) {
  const uint64_t key = static_cast<uint64_t>(context) << 32 | pc;
  auto it = nodeIds_.find(key);
  if (it == nodeIds_.end()) {
    expandedInstructions_ += blockInstructions_[pc];
    expandedFrameWords_ += ca_.maxLocals + ca_.maxStack;
    if (expandedInstructions_ > kMaxExpandedInstructions)
      fail(pc, "its subroutines expand the method to more than " + std::to_string(kMaxExpandedInstructions) +
                   " instructions");
    if (expandedFrameWords_ > kMaxExpandedFrameWords)
      fail(pc, "its subroutines expand the method to more than " + std::to_string(kMaxExpandedFrameWords) +
                   " frame words where blocks start");
    const uint32_t id = static_cast<uint32_t>(nodes_.size());
    nodeIds_.emplace(key, id);
    Node n;
    n.context = context;
    n.pc = pc;
    n.frame.locals = locals;
    n.frame.stack.assign(stack.begin(), stack.end());
    n.queued = true;
    nodes_.push_back(std::move(n));
    work_.push_back(id);
    return id;
  }
  Node& n = nodes_[it->second];
  if (n.frame.stack.size() != stack.size())
    fail(pc, "the operand stack holds " + std::to_string(n.frame.stack.size()) + " words on one path here and " +
                 std::to_string(stack.size()) + " on another");
  bool changed = false;
  auto merge = [&](std::vector<uint8_t>& into, std::span<const uint8_t> from) {
    for (size_t i = 0; i < into.size(); ++i) {
      if (into[i] != from[i] && into[i] != N) {
        into[i] = N;
        changed = true;
      }
    }
  };
  merge(n.frame.locals, locals);
  merge(n.frame.stack, stack);
  if (changed && !n.queued) {
    n.queued = true;
    work_.push_back(it->second);
  }
  return it->second;
}

uint32_t Analysis::successor(uint32_t context, uint32_t pc, const std::vector<uint8_t>& locals,
                             std::span<const uint8_t> stack) {
  if (!decoded_.hasSubroutines()) return nodeFor(context, pc, locals, stack);
  FlowFrame frame{locals, {stack.begin(), stack.end()}};
  const uint32_t c = canonicalise(context, frame, pc);
  return nodeFor(c, pc, frame.locals, frame.stack);
}

void Analysis::process(uint32_t index) {
  nodes_[index].queued = false;
  const uint32_t context = nodes_[index].context;
  FlowFrame& f = scratch_;
  f = nodes_[index].frame;
  std::vector<uint32_t> branches;
  int64_t fallThrough = -1;
  std::vector<Node::HandlerEdge> handlers;
  bool endsInJsr = false, endsInRet = false;
  std::vector<int64_t> targets;
  for (uint32_t pc = nodes_[index].pc;;) {
    if (++visits_ > kMaxFlowPasses * (expandedInstructions_ + 256))
      fail(pc, "its data flow does not settle within " + std::to_string(kMaxFlowPasses) + " passes over its code");
    if (!decoded_.handlersAt(pc).empty() && ca_.maxStack == 0)
      fail(pc, "an exception handler takes a word of operand stack, and max_stack is 0");
    for (uint16_t h : decoded_.handlersAt(pc)) {
      if (++expandedCoverage_ > kMaxHandlerCoverage)
        fail(pc, "its exception handlers cover more than " + std::to_string(kMaxHandlerCoverage) +
                     " instructions of the expanded code");
      static constexpr uint8_t kException[] = {R};
      handlers.push_back(Node::HandlerEdge{pc, h, successor(context, ca_.handlers[h].handler, f.locals, kException)});
    }
    sim_.run(pc, f);
    const uint8_t o = code_[pc];
    const uint32_t next = pc + decoded_.length(pc);
    if (o == op::jsr || o == op::jsr_w) {
      branchTargets(code_, pc, targets);
      const uint32_t entry = static_cast<uint32_t>(targets[0]);
      for (uint32_t c = context; c != 0; c = contexts_[c].parent)
        if (contexts_[c].entry == entry) fail(pc, "the subroutine at " + std::to_string(entry) + " calls itself");
      if (contexts_[context].depth >= kMaxSubroutineDepth)
        fail(pc, "subroutines nested more than " + std::to_string(kMaxSubroutineDepth) + " deep");
      if (next >= code_.size()) fail(pc, "a jsr ends the code");
      f.stack.push_back(static_cast<uint8_t>(kSlotReturnAddress + contexts_[context].depth));
      if (f.stack.size() > ca_.maxStack) fail(pc, "jsr overflows the operand stack");
      branches.push_back(successor(contextOf(context, entry, next), entry, f.locals, f.stack));
      endsInJsr = true;
      break;
    }
    if (const int64_t local = retLocal(code_, pc); local >= 0) {
      if (local >= ca_.maxLocals) fail(pc, "ret of local " + std::to_string(local) + ", beyond max_locals");
      const uint8_t kind = f.locals[static_cast<size_t>(local)];
      if (!isReturnAddress(kind) || depthOf(kind) >= contexts_[context].depth)
        fail(pc, "ret of local " + std::to_string(local) + ", which holds no return address");
      const uint32_t depth = depthOf(kind);
      for (uint8_t& k : f.locals)
        if (isReturnAddress(k) && depthOf(k) >= depth) k = N;
      for (uint8_t& k : f.stack)
        if (isReturnAddress(k) && depthOf(k) >= depth) k = N;
      const uint32_t returning = ancestor(context, depth + 1);
      branches.push_back(successor(contexts_[returning].parent, contexts_[returning].returnPc, f.locals, f.stack));
      endsInRet = true;
      break;
    }
    branchTargets(code_, pc, targets);
    for (int64_t t : targets) branches.push_back(successor(context, static_cast<uint32_t>(t), f.locals, f.stack));
    if (!fallsThrough(code_, pc)) break;
    if (next >= code_.size()) fail(pc, "the code ends where the flow goes on");
    if (!targets.empty() || blockStart_[next]) {
      fallThrough = successor(context, next, f.locals, f.stack);
      break;
    }
    pc = next;
  }
  Node& n = nodes_[index];
  // A subroutine call resolves to the same instructions whenever the node is looked at again;
  // anything else would mean return addresses that the analysis cannot follow.
  if (n.processed && (n.branches != branches || n.fallThrough != fallThrough || n.handlers != handlers))
    fail(n.pc, "subroutine returns that cannot be followed");
  n.processed = true;
  n.branches = std::move(branches);
  n.fallThrough = fallThrough;
  n.handlers = std::move(handlers);
  n.endsInJsr = endsInJsr;
  n.endsInRet = endsInRet;
}

// The blocks in the order the translator writes them: the method's own code first, each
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
  std::vector<int64_t> indexOf(nodes_.size(), -1);  // a node's first instruction in the list
  struct PendingTargets {
    size_t at;  // instruction of the list
    const std::vector<uint32_t>* nodes;
    uint32_t jumpTo;  // a stand-in jump's node
  };
  std::vector<PendingTargets> pending;
  // Handler runs by handler: consecutive instructions of the list that go to one node.
  struct Run {
    uint32_t start, end, node;
  };
  std::vector<std::vector<Run>> runs(ca_.handlers.size());
  for (uint32_t start : order) {
    for (int64_t id = start; id >= 0;) {
      const size_t nodeIndex = static_cast<size_t>(id);
      if (indexOf[nodeIndex] >= 0) break;
      Node& n = nodes_[nodeIndex];
      indexOf[nodeIndex] = static_cast<int64_t>(flow.code.size());
      const uint32_t firstIndex = static_cast<uint32_t>(flow.code.size());
      size_t edge = 0;
      for (uint32_t pc = n.pc;;) {
        FlowInstruction fi;
        fi.pc = pc;
        const uint32_t at = static_cast<uint32_t>(flow.code.size());
        for (; edge < n.handlers.size() && n.handlers[edge].pc == pc; ++edge) {
          std::vector<Run>& r = runs[n.handlers[edge].handler];
          if (!r.empty() && r.back().end == at && r.back().node == n.handlers[edge].node) ++r.back().end;
          else r.push_back(Run{at, at + 1, n.handlers[edge].node});
        }
        // The block ends where process() ended it.
        const uint32_t next = pc + decoded_.length(pc);
        const bool last = next >= code_.size() || blockStart_[next] || !fallsThrough(code_, pc) ||
                          code_[pc] == op::jsr || code_[pc] == op::jsr_w;
        if (last) {
          fi.form = n.endsInJsr ? FlowInstruction::kCall : n.endsInRet ? FlowInstruction::kReturn : FlowInstruction::kBytecode;
          pending.push_back(PendingTargets{at, &n.branches, UINT32_MAX});
        }
        flow.code.push_back(fi);
        if (last) break;
        pc = next;
      }
      flow.code[firstIndex].frame = static_cast<int32_t>(flow.frames.size());
      flow.frames.push_back(std::move(n.frame));
      if (n.fallThrough < 0) break;
      if (indexOf[static_cast<size_t>(n.fallThrough)] >= 0) {
        // Falls through to code already laid out: jump there.
        FlowInstruction jump;
        jump.form = FlowInstruction::kJump;
        pending.push_back(PendingTargets{flow.code.size(), nullptr, static_cast<uint32_t>(n.fallThrough)});
        flow.code.push_back(jump);
        break;
      }
      id = n.fallThrough;
    }
  }
  for (const PendingTargets& p : pending) {
    FlowInstruction& fi = flow.code[p.at];
    fi.firstTarget = static_cast<uint32_t>(flow.targetList.size());
    if (p.nodes == nullptr) {
      flow.targetList.push_back(static_cast<uint32_t>(indexOf[p.jumpTo]));
    } else {
      for (uint32_t b : *p.nodes) flow.targetList.push_back(static_cast<uint32_t>(indexOf[b]));
    }
    fi.targetCount = static_cast<uint32_t>(flow.targetList.size()) - fi.firstTarget;
  }
  for (size_t h = 0; h < runs.size(); ++h)
    for (const Run& r : runs[h])
      flow.handlers.push_back(FlowHandler{r.start, r.end, static_cast<uint32_t>(indexOf[r.node]), ca_.handlers[h].catchType});
  return flow;
}

MethodFlow Analysis::run() {
  findBlocks();
  if (decoded_.hasSubroutines()) computeLiveness();
  contexts_.push_back(Context{0, 0, 0, 0});
  const FlowFrame entry = entryFrame(m_, isStatic_, where_);
  nodeFor(0, 0, entry.locals, entry.stack);
  while (!work_.empty()) {
    const uint32_t id = work_.back();
    work_.pop_back();
    process(id);
  }
  return layout();
}

}  // namespace

MethodFlow analyseMethod(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where) {
  Analysis a(cf, m, isStatic, where);
  return a.run();
}

// ---------------------------------------------------------------------------------------------
// Frames of a flow's instructions

struct FlowFrames::Walker {
  Walker(const ClassFile& cf, const MemberInfo& m, const MethodFlow& f, const std::string& w)
      : code(m.code().code), flow(f), sim(cf, m.code(), w) {}
  const std::vector<uint8_t>& code;
  const MethodFlow& flow;
  Simulator sim;
  FlowFrame frame;
  int64_t current = -1;
};

FlowFrames::FlowFrames(const ClassFile& cf, const MemberInfo& m, const MethodFlow& flow, const std::string& where)
    : walker_(std::make_unique<Walker>(cf, m, flow, where)) {}

FlowFrames::~FlowFrames() = default;

const FlowFrame& FlowFrames::at(uint32_t index) {
  Walker& w = *walker_;
  if (static_cast<int64_t>(index) < w.current) throw BuildError("internal: flow frames walked backwards");
  while (w.current < static_cast<int64_t>(index)) {
    const FlowInstruction& next = w.flow.code[static_cast<size_t>(++w.current)];
    if (next.frame >= 0) {
      w.frame = w.flow.frames[static_cast<size_t>(next.frame)];
    } else {
      // Inside a block: the instruction before falls through to this one.
      const FlowInstruction& before = w.flow.code[static_cast<size_t>(w.current - 1)];
      w.sim.run(before.pc, w.frame);
    }
  }
  return w.frame;
}

}  // namespace imagebuild
