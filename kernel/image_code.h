// The compiled code of the class image: pre-linked JVM bytecode.
//
// The image builder translates each method's bytecode into the form below, and the execution
// engine runs it. Everything the engine would otherwise look up at run time is resolved in place by
// the builder: constant-pool entries become image addresses, field references become byte offsets
// or absolute static addresses together with an opcode that fixes the field's width, virtual calls
// become vtable slots and interface calls interface method indices. Every instruction is a whole
// number of 32-bit words and starts on a word boundary, so the engine reads one word, switches on
// its low byte and finds any further operands in the words that follow. Nothing in an instruction
// needs a table lookup before it can run.
//
// A method's code address (MethodRecord.code, vtable and interface-table words, the boot
// initialiser list) is the address of its MethodCode header:
//
//   MethodCode header (24 bytes)
//   instructions (codeLength bytes), only for kind kCodeBytecode
//   handler table, only when handlers != 0: 4-word entries {start, end (exclusive), handler,
//     catch Class or 0 for any}, addresses of instructions of this method, in source order,
//     ending with an entry whose first word is 0
//
// A native method's header has kind kCodeNative (or kCodeStubNative) and is followed by one word:
// the address of the C++ function (an extern "C" symbol, see "Native symbols" below). Its maxStack
// halfword holds the native's caller shape: the index of the caller, among the image's native
// callers, that passes the function the arguments of the method's descriptor with their C++ types
// (kernel/native_caller.h). Native stubs lie at the end of the image's third code segment.
//
// Instruction word 0: bits 0-7 the opcode, bits 8-31 the operand A (24 bits; signed where noted).
// Opcodes keep the JVM's numbers where the meaning is unchanged; the shorthand forms
// (iload_0, iconst_1, wide, goto_w, ...) are folded into their general form.
//
// Frame slots: slot k < maxLocals is local k; slot maxLocals + j is operand stack entry j
// (j = 0 the bottom). long and double take two slots.
//
// Code map (kernel/image_format.h): every instruction marked kSite in the table below has a site
// entry whose position is the address of the next instruction ("the return address"). Its mask
// has bit 6 + k set when frame slot k holds a reference while the instruction is in progress:
// every local, and the operand stack entries below the instruction's own operands (the call's
// arguments, the object of getfield, the array and index of xaload, ...). The instruction's own
// operands are not in the mask: the engine pops them, or keeps them reachable itself, before it
// calls anything that may collect. Register bits 0-5 are always 0. Sites are: every invoke, every
// allocation, athrow, every instruction that may throw a runtime exception (field and array
// access, arraylength, integer division, checkcast, monitor operations), class initialisation
// checks, and backward branches and switches with a backward target, at which the engine polls
// the yield request after the branch has popped its operands.
//
// Native symbols: a native method is linked to the extern "C" function named
// <simple class name>_<method name> (the class name after its last '/', '$' becoming '_'), e.g.
// java/lang/Object.getClass -> Object_getClass. A natives list given to the builder names a native
// explicitly ("java/lang/Thread.sleep(J)V VornRT_sleep", or without the descriptor for every
// overload), which is how natives with the `jpl_`, `m3g_` or `OPL_os_` prefixes are bound. A
// trailing word `stub` ("... m3g_Node_align stub") marks a stub native (kind kCodeStubNative, the 3D
// engine's natives): its function takes no arguments, reads them from the engine's argument area
// (word 0 the receiver or class, then the arguments; 32-bit words as on the operand stack) and
// reports failure by a pending exception; its result has the C++ type of the descriptor's. Two
// natives never share a symbol, and the builder refuses a symbol that the native libraries do not
// define.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

enum CodeKind : uint8_t {
  kCodeBytecode = 0,
  kCodeNative = 1,
  kCodeStubNative = 2,  // a native of the stub convention, see "Native symbols"
};

// MethodCode.flags
inline constexpr uint8_t kCodeStatic = 0x01;
inline constexpr uint8_t kCodeSynchronized = 0x02;
inline constexpr uint8_t kCodeConstructor = 0x04;

// What a method returns (MethodCode.returnKind).
enum ReturnKind : uint8_t {
  kReturnVoid = 0,
  kReturnWord = 1,       // int, float, boolean, byte, char, short
  kReturnReference = 2,
  kReturnWide = 3,       // long, double: two words, low word first
};

struct HandlerEntry {
  Ref<const uint32_t> start;
  Ref<const uint32_t> end;  // exclusive
  Ref<const uint32_t> handler;
  Ref<ClassObject> catchClass;  // 0 catches everything
};
static_assert(sizeof(HandlerEntry) == 16);

struct MethodCode {
  Ref<ClassObject> owner;         // 0x00: the declaring class
  uint16_t nameId;                // 0x04: methods name table
  uint16_t signatureId;           // 0x06
  uint8_t kind;                   // 0x08: CodeKind
  uint8_t flags;                  // 0x09: kCodeStatic, kCodeSynchronized, kCodeConstructor
  uint8_t argWords;               // 0x0a: argument words including the receiver
  uint8_t returnKind;             // 0x0b: ReturnKind
  uint16_t maxLocals;             // 0x0c: frame slots of the locals (>= argWords)
  uint16_t maxStack;              // 0x0e: operand stack words; natives: their caller shape
  Ref<const HandlerEntry> handlers;  // 0x10: 0 when the method has no handler
  uint32_t codeLength;            // 0x14: bytes of instructions (a multiple of 4)

  const uint32_t* instructions() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  // Natives: the C++ function, and the index of the caller that passes it the arguments of the
  // method's descriptor (kernel/native_caller.h).
  const void* nativeFunction() const { return pointerFromWord<const void>(instructions()[0]); }
  uint16_t nativeCallerShape() const { return maxStack; }
};
static_assert(sizeof(MethodCode) == 24);

// Field access kinds: the width and signedness of the value. Statics are stored at their natural
// width too.
enum FieldKind : uint8_t {
  kFieldI8 = 0,    // byte, boolean: sign-extended
  kFieldU16 = 1,   // char: zero-extended
  kFieldI16 = 2,   // short: sign-extended
  kFieldW32 = 3,   // int, float
  kFieldW64 = 4,   // long, double
  kFieldRef = 5,   // reference
  kFieldKinds = 6,
};

// Opcodes of the pre-linked code. Operand layout per opcode (A = bits 8-31 of word 0; words after
// word 0 numbered 1, 2, ...):
inline constexpr uint32_t kOpNop = 0x00;
inline constexpr uint32_t kOpAconstNull = 0x01;
inline constexpr uint32_t kOpPushImm = 0x10;      // push A (signed 24-bit); iconst_*, bipush, sipush
inline constexpr uint32_t kOpPush32 = 0x12;       // push word 1; ldc of int, float, String (the literal's address), Class
inline constexpr uint32_t kOpPush64 = 0x14;       // push words 1 (low), 2 (high); lconst, dconst, ldc2_w
inline constexpr uint32_t kOpIload = 0x15;        // A = local index; lload, fload, dload, aload below
inline constexpr uint32_t kOpLload = 0x16;
inline constexpr uint32_t kOpFload = 0x17;
inline constexpr uint32_t kOpDload = 0x18;
inline constexpr uint32_t kOpAload = 0x19;
// 0x2e-0x35 iaload..saload: no operands
inline constexpr uint32_t kOpIstore = 0x36;       // A = local index
inline constexpr uint32_t kOpLstore = 0x37;
inline constexpr uint32_t kOpFstore = 0x38;
inline constexpr uint32_t kOpDstore = 0x39;
inline constexpr uint32_t kOpAstore = 0x3a;
// 0x4f-0x56 iastore..sastore, 0x57-0x5f stack, 0x60-0x83 arithmetic: no operands
inline constexpr uint32_t kOpIinc = 0x84;         // A = local index, word 1 = signed increment
// 0x85-0x98 conversions and comparisons: no operands
// 0x99-0xa7 if<cond>, if_icmp<cond>, if_acmp<cond>, goto; 0xc6 ifnull, 0xc7 ifnonnull:
//   A = signed byte displacement of the target from this instruction's address
inline constexpr uint32_t kOpGoto = 0xa7;
inline constexpr uint32_t kOpTableSwitch = 0xaa;  // word 1 default displacement, 2 low, 3 high, then high-low+1 disps
inline constexpr uint32_t kOpLookupSwitch = 0xab; // word 1 default displacement, 2 npairs, then (match, disp) sorted
// 0xac-0xb1 ireturn..return: no operands
inline constexpr uint32_t kOpInvokeVirtual = 0xb6;    // A = vtable slot (bits 8-23) | argument words << 16 (bits 24-31)
inline constexpr uint32_t kOpInvokeSpecial = 0xb7;    // A = argument words; word 1 = code address; receiver null-checked
inline constexpr uint32_t kOpInvokeStatic = 0xb8;     // A = argument words; word 1 = code address
inline constexpr uint32_t kOpInvokeInterface = 0xb9;  // A = argument words (bits 8-15) | method index << 8 (bits 16-31);
                              // word 1 = the interface's Class
inline constexpr uint32_t kOpNew = 0xbb;              // word 1 = Class
inline constexpr uint32_t kOpNewArray = 0xbc;         // word 1 = the array Class (newarray and anewarray)
inline constexpr uint32_t kOpArrayLength = 0xbe;
inline constexpr uint32_t kOpAthrow = 0xbf;
inline constexpr uint32_t kOpCheckCast = 0xc0;        // word 1 = Class
inline constexpr uint32_t kOpInstanceOf = 0xc1;       // word 1 = Class
inline constexpr uint32_t kOpMonitorEnter = 0xc2;
inline constexpr uint32_t kOpMonitorExit = 0xc3;
inline constexpr uint32_t kOpMultiNewArray = 0xc5;    // A = dimensions given; word 1 = the array Class
inline constexpr uint32_t kOpIfNull = 0xc6;
inline constexpr uint32_t kOpIfNonNull = 0xc7;
// Field access, one opcode per FieldKind K:
inline constexpr uint32_t kOpGetStatic = 0xd0;        // + K; word 1 = absolute address of the static
inline constexpr uint32_t kOpPutStatic = 0xd6;        // + K; word 1 = absolute address of the static
inline constexpr uint32_t kOpGetField = 0xdc;         // + K; A = byte offset in the object
inline constexpr uint32_t kOpPutField = 0xe2;         // + K; A = byte offset in the object
// A class of a suite is initialised on first use: before such a use, code that cannot know the
// class to be ready checks the class's state byte (ClassObject.classStatic) and, while the class
// is not ready, calls the kernel's class initialiser with the class (a Java call: the site of the
// instruction covers it), then goes on after the check.
inline constexpr uint32_t kOpInitClass = 0xe8;        // word 1 = the Class, word 2 = code of the initialiser
// The states of a suite's class in its state byte.
inline constexpr uint8_t kClassStateNew = 0;
inline constexpr uint8_t kClassStateBusy = 1;     // its initialiser runs
inline constexpr uint8_t kClassStateReady = 2;
inline constexpr uint8_t kClassStateFailed = 3;   // its initialiser threw: every later use fails

static_assert(kOpPutField + kFieldKinds <= kOpInitClass);

inline constexpr int32_t kImmediateMin = -(1 << 23);
inline constexpr int32_t kImmediateMax = (1 << 23) - 1;

inline uint32_t opcodeOf(uint32_t word) { return word & 0xff; }

// The number of words of the instruction at p.
inline uint32_t instructionWords(const uint32_t* p) {
  const uint32_t op = p[0] & 0xff;
  switch (op) {
    case kOpPush32: case kOpIinc: case kOpInvokeSpecial: case kOpInvokeStatic:
    case kOpInvokeInterface: case kOpNew: case kOpNewArray: case kOpCheckCast:
    case kOpInstanceOf: case kOpMultiNewArray:
      return 2;
    case kOpPush64:
      return 3;
    case kOpInitClass:
      return 3;
    case kOpTableSwitch:
      return 4 + (p[3] - p[2] + 1);
    case kOpLookupSwitch:
      return 3 + 2 * p[2];
    default:
      return (op >= kOpGetStatic && op < kOpGetField) ? 2 : 1;
  }
}
inline int32_t signedOperand(uint32_t word) { return static_cast<int32_t>(word) >> 8; }
inline uint32_t operand(uint32_t word) { return word >> 8; }

}  // namespace vorn
