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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/build/class_file.h"
#include "image/build/image_model.h"

namespace imagebuild {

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
    kBytecode,  // the bytecode instruction at pc, its branches going to `targets`
    kCall,      // a jsr: pushes its (never read) return address and jumps to targets[0]
    kJump,      // a ret, or a jump that stands in for a fall-through: jumps to targets[0]
  };
  Form form = kBytecode;
  uint32_t pc = 0;  // the bytecode instruction this one stands for (kJump of a fall-through: 0)
  FlowFrame frame;  // before the instruction
  // Branch targets as indices into MethodFlow::code: the target of a branch; a switch's default
  // and then its cases in the order of the bytecode. Conditional branches fall through to the
  // next instruction of the list.
  std::vector<uint32_t> targets;
};

// A handler over instructions [start, end) of the list, in the order the handlers are searched.
struct FlowHandler {
  uint32_t start, end, handler;
  uint16_t catchType;  // constant-pool index, 0 for any
};

struct MethodFlow {
  std::vector<FlowInstruction> code;
  std::vector<FlowHandler> handlers;
};

// Expands the method's subroutines and works out its frames; unreachable code is left out.
// Throws BuildError("<where>: <reason>") for code that cannot run: a malformed instruction, a
// branch outside the code, an operand stack that underflows, overflows or differs in depth where
// paths meet, a local beyond max_locals, a ret of something other than a return address, a
// recursive subroutine, flow falling off the end of the code, or an expansion beyond the limit.
MethodFlow analyseMethod(const ClassFile& cf, const MemberInfo& m, bool isStatic, const std::string& where);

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

// Instructions a method may grow to when its subroutines are expanded.
inline constexpr uint32_t kMaxExpandedInstructions = 1u << 20;

}  // namespace imagebuild
