// The flow of a method's bytecode: which instructions run, in which order the translator lays them
// out, and what every frame slot holds before each of them.
//
// The engine has no subroutine instructions, so jsr and ret are expanded here: a subroutine's code
// is copied for every chain of calls that reaches it (its context), a jsr becomes a jump into its
// copy and a ret a jump back to the instruction after the jsr the context returns to. Nested
// subroutines, a ret that leaves several of them at once and `wide ret` are covered; a subroutine
// that calls itself is refused. Whether each frame slot holds a reference is worked out by a
// data-flow pass over the expanded code, so class files with or without stack maps (versions 45.3
// to 52) are handled alike.
//
// Time and memory stay linear in the code: the pass works on basic blocks and keeps a frame only
// where a block starts (where paths meet); the frames of the other instructions are worked out
// again, one instruction after the other, by whoever walks the flow (FlowFrames). What subroutines
// may expand a method to and what its exception handlers may cover are bounded below.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compiler/bytecode.h"
#include "image/builder/class_file.h"
#include "image/builder/image_model.h"

namespace imagebuild {

// A method's code refused at one of its instructions (or, with pc -1, as a whole): what() is
// "<where> at offset <pc>: <reason>".
struct CodeError : BuildError {
  CodeError(const std::string& where, int64_t pc, const std::string& reason);
  int64_t pc;
  std::string reason;
};

// Words a method's frame may declare (max_locals + max_stack): the code map describes frames of
// up to 490 slots (16 mask words of 31 bits, six bits of them for registers), and the translator
// adds an operand word for class-initialisation checks.
inline constexpr uint32_t kMaxFrameWords = 489;
// Instructions a method may grow to when its subroutines are expanded (twice the largest method),
// and the frame words the expanded code may keep where its blocks start. Code without
// subroutines stays below both.
inline constexpr uint32_t kMaxExpandedInstructions = 1u << 17;
inline constexpr uint64_t kMaxExpandedFrameWords = 1u << 24;
// Pairs of an instruction and an exception handler that covers it, in the bytecode and in the
// expanded code: sixteen handlers over every instruction of the largest method.
inline constexpr uint64_t kMaxHandlerCoverage = 1u << 20;
// Visits of an instruction a data-flow pass over a method may make, on average, before it is
// refused: real code settles within a few passes over its loops.
inline constexpr uint32_t kMaxFlowPasses = 64;
// Subroutines nested in each other (a return address carries its depth in a slot kind byte).
inline constexpr uint32_t kMaxSubroutineDepth = 200;

// The instructions of a method's code, checked: each one well formed and inside the code, each
// branch target an instruction of the code, each exception handler's range and entry on
// instructions, the frame within kMaxFrameWords, the handlers' coverage within
// kMaxHandlerCoverage. Throws CodeError.
class DecodedCode {
 public:
  DecodedCode(const CodeAttribute& code, const std::string& where);

  const std::vector<uint8_t>& bytes() const { return *code_; }
  bool isInstruction(uint64_t pc) const { return pc < length_.size() && length_[pc] != 0; }
  uint32_t length(uint32_t pc) const { return length_[pc]; }
  const std::vector<uint32_t>& starts() const { return starts_; }  // every instruction's pc, in order
  // The handlers (indices into the exception table, in table order) whose range holds the
  // instruction at pc.
  std::span<const uint16_t> handlersAt(uint32_t pc) const;
  bool hasSubroutines() const { return hasSubroutines_; }

 private:
  const std::vector<uint8_t>* code_;
  std::vector<uint16_t> length_;       // by pc: the instruction's length, 0 inside one
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> ordinal_;      // by pc: the instruction's place in starts_
  std::vector<uint32_t> coverFirst_;   // by ordinal: where its handlers start in cover_
  std::vector<uint16_t> cover_;
  bool hasSubroutines_ = false;
};

// What a frame slot holds, as far as the collector is concerned.
inline constexpr uint8_t kSlotOther = 0;      // a primitive, half of a long or double, or unusable
inline constexpr uint8_t kSlotReference = 1;  // a reference or null
// 2 + d: the return address of the subroutine call at depth d of the instruction's context (held
// as null at run time: the expanded code never reads it).
inline constexpr uint8_t kSlotReturnAddress = 2;

struct FlowFrame {
  std::vector<uint8_t> locals;  // max_locals slots
  std::vector<uint8_t> stack;   // bottom first; long and double take two slots
  bool operator==(const FlowFrame&) const = default;
};

struct FlowInstruction {
  enum Form : uint8_t {
    kBytecode,  // the bytecode instruction at pc, its branches going to its targets
    kCall,      // a jsr: pushes its (never read) return address and jumps to its target
    kJump,      // a jump that stands in for a fall-through (pc 0): jumps to its target
    kReturn,    // a ret: jumps to its target, the instruction after the jsr it returns to
  };
  Form form = kBytecode;
  uint32_t pc = 0;  // the bytecode instruction this one stands for
  // Where a block starts (a place where paths may meet), its frame: an index into
  // MethodFlow::frames; -1 inside a block, where the frame follows from the instruction before.
  int32_t frame = -1;
  // Branch targets as indices into MethodFlow::code (MethodFlow::targets): the target of a
  // branch; a switch's default and then its cases in the order of the bytecode. Conditional
  // branches fall through to the next instruction of the list.
  uint32_t firstTarget = 0, targetCount = 0;
};

// A handler over instructions [start, end) of the list, in the order the handlers are searched.
struct FlowHandler {
  uint32_t start, end, handler;
  uint16_t catchType;  // constant-pool index, 0 for any
};

struct MethodFlow {
  std::vector<FlowInstruction> code;
  std::vector<uint32_t> targetList;
  std::vector<FlowHandler> handlers;
  std::vector<FlowFrame> frames;  // at the start of each block
  std::span<const uint32_t> targets(const FlowInstruction& fi) const {
    return {targetList.data() + fi.firstTarget, fi.targetCount};
  }
};

// Expands the method's subroutines and works out its frames; unreachable code is left out.
// Throws CodeError for code that cannot run: what DecodedCode refuses, an operand stack that
// underflows, overflows or differs in depth where paths meet, a local beyond max_locals, a bad
// constant-pool reference, a ret of something other than a return address, a recursive
// subroutine, flow falling off the end of the code, or an expansion beyond the limits.
MethodFlow analyseMethod(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where);

// The frame before each instruction of a flow, worked out in list order from the frames where
// blocks start: at(i) for i = 0, 1, 2, ... (indices may be skipped, never revisited).
class FlowFrames {
 public:
  FlowFrames(const ClassFile& cf, const MemberInfo& m, const MethodFlow& flow, const std::string& where);
  ~FlowFrames();
  const FlowFrame& at(uint32_t index);

 private:
  struct Walker;
  std::unique_ptr<Walker> walker_;
};

}  // namespace imagebuild
