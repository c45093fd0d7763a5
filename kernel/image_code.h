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
// Instruction word 0: bits 0-7 the opcode, bits 8-31 its operands (the opcode table below gives
// each instruction's layout). Opcodes are dense numbers of this format, not the JVM's: the engine
// dispatches on the opcode byte through a table of handlers, so the number is the handler's index.
// Every JVM instruction has a general form here (the shorthand forms such as iload_0, iconst_1,
// wide and goto_w are folded into it), and the translator replaces common sequences of JVM
// instructions by one instruction that does the work of the whole sequence (the superinstructions
// at the end of the table: a comparison of two locals with its branch, an array element by locals,
// a field of a local object, an increment with the loop's backward jump, ...). A sequence is fused
// only inside a straight run of code: none of its instructions but the first is a branch target,
// a handler or the start or end of a handler's range.
//
// Frame slots: slot k < maxLocals is local k; slot maxLocals + j is operand stack entry j
// (j = 0 the bottom). long and double take two slots.
//
// Code map (kernel/image_format.h): every instruction that is a site has a site entry whose
// position is the address of the next instruction ("the return address"). Its mask has bit 6 + k
// set when frame slot k holds a reference while the instruction is in progress: every local, and
// the operand stack entries below the instruction's own operands (the call's arguments, the object
// of getfield, the array and index of xaload, ...). The instruction's own operands are not in the
// mask: the engine pops them, or keeps them reachable itself, before it calls anything that may
// collect. Register bits 0-5 are always 0. Sites are: every invoke, every allocation, athrow,
// every instruction that may throw a runtime exception (field and array access, arraylength,
// integer division, checkcast, monitor operations), class initialisation checks, and backward
// branches and switches with a backward target, at which the engine polls the yield request after
// the branch has popped its operands. A superinstruction is a site when one of the instructions it
// stands for is, with that instruction's mask; the values the sequence passes from one of its
// instructions to the next never reach the frame, and no mask names them.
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

// The opcode table: one row per instruction, X(name, words, branch, branch2) with
//   words    the instruction's length in words (0: a switch, whose length its operands give);
//   branch   where its branch displacement lies: -1 none, 0 in bits 8-31 of word 0 (signed),
//            n > 0 in word n. A displacement counts in bytes from the instruction's first word;
//   branch2  the word of a second displacement (the instructions that choose between two
//            targets), or -1.
// Operands: A = bits 8-31 of word 0; L, L2 = local indices in bits 8-19 and 20-31; K = a constant.
#define VORN_OPCODES(X)                                                                                    \
  X(Nop, 1, -1, -1)                                                                                        \
  X(PushImm, 1, -1, -1)         /* push A (signed 24-bit): iconst_*, bipush, sipush, aconst_null */        \
  X(Push32, 2, -1, -1)          /* push word 1: ldc of int, float, String (the literal), Class */          \
  X(Push64, 3, -1, -1)          /* push words 1 (low), 2 (high): lconst, dconst, ldc2_w */                 \
  X(Load, 1, -1, -1)            /* A = local: iload, fload, aload */                                       \
  X(Load2, 1, -1, -1)           /* A = local: lload, dload */                                              \
  X(Store, 1, -1, -1)           /* A = local: istore, fstore, astore */                                    \
  X(Store2, 1, -1, -1)          /* A = local: lstore, dstore */                                            \
  X(ALoad32, 1, -1, -1)         /* iaload, faload, aaload */                                               \
  X(ALoad64, 1, -1, -1)         /* laload, daload */                                                       \
  X(ALoadI8, 1, -1, -1)         /* baload */                                                               \
  X(ALoadU16, 1, -1, -1)        /* caload */                                                               \
  X(ALoadI16, 1, -1, -1)        /* saload */                                                               \
  X(AStore32, 1, -1, -1)        /* iastore, fastore */                                                     \
  X(AStore64, 1, -1, -1)        /* lastore, dastore */                                                     \
  X(AStoreRef, 1, -1, -1)       /* aastore */                                                              \
  X(AStoreI8, 1, -1, -1)        /* bastore */                                                              \
  X(AStore16, 1, -1, -1)        /* castore, sastore */                                                     \
  X(Pop, 1, -1, -1) X(Pop2, 1, -1, -1) X(Dup, 1, -1, -1) X(DupX1, 1, -1, -1) X(DupX2, 1, -1, -1)           \
  X(Dup2, 1, -1, -1) X(Dup2X1, 1, -1, -1) X(Dup2X2, 1, -1, -1) X(Swap, 1, -1, -1)                          \
  X(IAdd, 1, -1, -1) X(ISub, 1, -1, -1) X(IMul, 1, -1, -1) X(IDiv, 1, -1, -1) X(IRem, 1, -1, -1)           \
  X(INeg, 1, -1, -1) X(IShl, 1, -1, -1) X(IShr, 1, -1, -1) X(IUShr, 1, -1, -1) X(IAnd, 1, -1, -1)          \
  X(IOr, 1, -1, -1) X(IXor, 1, -1, -1)                                                                     \
  X(LAdd, 1, -1, -1) X(LSub, 1, -1, -1) X(LMul, 1, -1, -1) X(LDiv, 1, -1, -1) X(LRem, 1, -1, -1)           \
  X(LNeg, 1, -1, -1) X(LShl, 1, -1, -1) X(LShr, 1, -1, -1) X(LUShr, 1, -1, -1) X(LAnd, 1, -1, -1)          \
  X(LOr, 1, -1, -1) X(LXor, 1, -1, -1)                                                                     \
  X(FAdd, 1, -1, -1) X(FSub, 1, -1, -1) X(FMul, 1, -1, -1) X(FDiv, 1, -1, -1) X(FRem, 1, -1, -1)           \
  X(FNeg, 1, -1, -1)                                                                                       \
  X(DAdd, 1, -1, -1) X(DSub, 1, -1, -1) X(DMul, 1, -1, -1) X(DDiv, 1, -1, -1) X(DRem, 1, -1, -1)           \
  X(DNeg, 1, -1, -1)                                                                                       \
  X(IInc, 2, -1, -1)            /* A = local, word 1 = signed increment */                                 \
  X(I2L, 1, -1, -1) X(I2F, 1, -1, -1) X(I2D, 1, -1, -1) X(L2I, 1, -1, -1) X(L2F, 1, -1, -1)                \
  X(L2D, 1, -1, -1) X(F2I, 1, -1, -1) X(F2L, 1, -1, -1) X(F2D, 1, -1, -1) X(D2I, 1, -1, -1)                \
  X(D2L, 1, -1, -1) X(D2F, 1, -1, -1) X(I2B, 1, -1, -1) X(I2C, 1, -1, -1) X(I2S, 1, -1, -1)                \
  X(LCmp, 1, -1, -1) X(FCmpL, 1, -1, -1) X(FCmpG, 1, -1, -1) X(DCmpL, 1, -1, -1) X(DCmpG, 1, -1, -1)       \
  /* Conditional branches in the JVM's order: eq, ne, lt, ge, gt, le. */                                   \
  X(IfEq, 1, 0, -1) X(IfNe, 1, 0, -1) X(IfLt, 1, 0, -1) X(IfGe, 1, 0, -1) X(IfGt, 1, 0, -1)                \
  X(IfLe, 1, 0, -1) X(IfICmpEq, 1, 0, -1) X(IfICmpNe, 1, 0, -1) X(IfICmpLt, 1, 0, -1)                      \
  X(IfICmpGe, 1, 0, -1) X(IfICmpGt, 1, 0, -1) X(IfICmpLe, 1, 0, -1) X(IfACmpEq, 1, 0, -1)                  \
  X(IfACmpNe, 1, 0, -1) X(Goto, 1, 0, -1) X(IfNull, 1, 0, -1) X(IfNonNull, 1, 0, -1)                       \
  X(TableSwitch, 0, -1, -1)     /* word 1 default displacement, 2 low, 3 high, then high-low+1 disps */    \
  X(LookupSwitch, 0, -1, -1)    /* word 1 default displacement, 2 npairs, then (match, disp) sorted */     \
  X(ReturnVoid, 1, -1, -1) X(ReturnWord, 1, -1, -1) X(ReturnRef, 1, -1, -1) X(ReturnWide, 1, -1, -1)       \
  /* Field access, one opcode per FieldKind: statics with the static's address in word 1, */               \
  /* instance fields with the byte offset in A. */                                                         \
  X(GetStaticI8, 2, -1, -1) X(GetStaticU16, 2, -1, -1) X(GetStaticI16, 2, -1, -1)                          \
  X(GetStaticW32, 2, -1, -1) X(GetStaticW64, 2, -1, -1) X(GetStaticRef, 2, -1, -1)                         \
  X(PutStaticI8, 2, -1, -1) X(PutStaticU16, 2, -1, -1) X(PutStaticI16, 2, -1, -1)                          \
  X(PutStaticW32, 2, -1, -1) X(PutStaticW64, 2, -1, -1) X(PutStaticRef, 2, -1, -1)                         \
  X(GetFieldI8, 1, -1, -1) X(GetFieldU16, 1, -1, -1) X(GetFieldI16, 1, -1, -1)                             \
  X(GetFieldW32, 1, -1, -1) X(GetFieldW64, 1, -1, -1) X(GetFieldRef, 1, -1, -1)                            \
  X(PutFieldI8, 1, -1, -1) X(PutFieldU16, 1, -1, -1) X(PutFieldI16, 1, -1, -1)                             \
  X(PutFieldW32, 1, -1, -1) X(PutFieldW64, 1, -1, -1) X(PutFieldRef, 1, -1, -1)                            \
  X(InvokeVirtual, 1, -1, -1)   /* A = vtable slot (bits 8-23) | argument words << 16 (bits 24-31) */      \
  X(InvokeSpecial, 2, -1, -1)   /* A = argument words; word 1 = code address; receiver null-checked */     \
  X(InvokeStatic, 2, -1, -1)    /* A = argument words; word 1 = code address */                            \
  X(InvokeInterface, 2, -1, -1) /* A = argument words (bits 8-15) | method index << 8 (bits 16-31); */     \
  /* word 1 = the interface's Class */                                                                     \
  X(New, 2, -1, -1)             /* word 1 = Class */                                                       \
  X(NewArray, 2, -1, -1)        /* word 1 = the array Class (newarray and anewarray) */                    \
  X(ArrayLength, 1, -1, -1) X(Athrow, 1, -1, -1)                                                           \
  X(CheckCast, 2, -1, -1)       /* word 1 = Class */                                                       \
  X(InstanceOf, 2, -1, -1)      /* word 1 = Class */                                                       \
  X(MonitorEnter, 1, -1, -1) X(MonitorExit, 1, -1, -1)                                                     \
  X(MultiNewArray, 2, -1, -1)   /* A = dimensions given; word 1 = the array Class */                       \
  X(InitClass, 3, -1, -1)       /* word 1 = the Class, word 2 = code of the initialiser (see below) */     \
  /* Superinstructions. L, L2: locals in bits 8-19 and 20-31; a, b, c: locals in bits 8-15, 16-23 */       \
  /* and 24-31. */                                                                                         \
  /* iload L; iload L2; if_icmp<cond> (also if_acmpeq, if_acmpne): word 1 = displacement. */               \
  X(IfICmpEqLL, 2, 1, -1) X(IfICmpNeLL, 2, 1, -1) X(IfICmpLtLL, 2, 1, -1) X(IfICmpGeLL, 2, 1, -1)          \
  X(IfICmpGtLL, 2, 1, -1) X(IfICmpLeLL, 2, 1, -1)                                                          \
  /* iload A; push word 1; if_icmp<cond>: word 2 = displacement. */                                        \
  X(IfICmpEqLK, 3, 2, -1) X(IfICmpNeLK, 3, 2, -1) X(IfICmpLtLK, 3, 2, -1) X(IfICmpGeLK, 3, 2, -1)          \
  X(IfICmpGtLK, 3, 2, -1) X(IfICmpLeLK, 3, 2, -1)                                                          \
  /* iload A; if<cond>: word 1 = displacement (aload A; ifnull / ifnonnull are IfEqL, IfNeL). */           \
  X(IfEqL, 2, 1, -1) X(IfNeL, 2, 1, -1) X(IfLtL, 2, 1, -1) X(IfGeL, 2, 1, -1) X(IfGtL, 2, 1, -1)           \
  X(IfLeL, 2, 1, -1)                                                                                       \
  X(IIncGoto, 3, 2, -1)         /* iinc A by word 1; goto: word 2 = displacement */                        \
  /* The back edge of a loop whose test stands at its top: a backward goto (or iinc A by word 1; */        \
  /* goto) to an int comparison of locals, done here: the comparison eq, lt or le of locals L and L2 */    \
  /* (or of local A and the constant in word 1) chooses the first displacement when it holds, the */       \
  /* second when not. (ne, ge and gt are the others with the displacements swapped.) */                    \
  X(GotoIfEqLL, 3, 1, 2) X(GotoIfLtLL, 3, 1, 2) X(GotoIfLeLL, 3, 1, 2)                                     \
  X(GotoIfEqLK, 4, 2, 3) X(GotoIfLtLK, 4, 2, 3) X(GotoIfLeLK, 4, 2, 3)                                     \
  /* The same after iinc A by word 1: word 2 holds L and L2 in its bits 8-19 and 20-31 (or the local, */   \
  /* and word 3 the constant). */                                                                          \
  X(IIncGotoIfEqLL, 5, 3, 4) X(IIncGotoIfLtLL, 5, 3, 4) X(IIncGotoIfLeLL, 5, 3, 4)                         \
  X(IIncGotoIfEqLK, 6, 4, 5) X(IIncGotoIfLtLK, 6, 4, 5) X(IIncGotoIfLeLK, 6, 4, 5)                         \
  X(LoadLL, 1, -1, -1)          /* iload L; iload L2 (any one-word loads) */                               \
  X(GetFieldL32, 1, -1, -1)     /* aload a; getfield of a word at the offset in bits 16-31 */              \
  X(GetFieldThis32, 1, -1, -1)  /* the same on local 0 of a method where it is always `this` (A offset) */ \
  X(GetFieldL32Store, 2, -1, -1) /* GetFieldL32; istore/astore word 1 */                                   \
  /* aload L; iload L2; <x>aload, and iload A; <x>aload with the array on the stack. */                    \
  X(ALoad32LL, 1, -1, -1) X(ALoadI8LL, 1, -1, -1) X(ALoadU16LL, 1, -1, -1) X(ALoadI16LL, 1, -1, -1)        \
  X(ALoad32L, 1, -1, -1) X(ALoadI8L, 1, -1, -1) X(ALoadU16L, 1, -1, -1) X(ALoadI16L, 1, -1, -1)            \
  X(ALoad32LLStore, 1, -1, -1)  /* aload a; iload b; iaload/faload/aaload; istore/.../astore c */          \
  /* aload L; iload L2; push word 1; <x>astore, and aload a; iload b; iload c; <x>astore. */               \
  X(AStore32LLK, 2, -1, -1) X(AStoreI8LLK, 2, -1, -1) X(AStore16LLK, 2, -1, -1)                            \
  X(AStore32LLL, 1, -1, -1) X(AStoreI8LLL, 1, -1, -1) X(AStore16LLL, 1, -1, -1)                            \
  /* iload a; iload b; iadd / isub; istore c. */                                                           \
  X(IAddLLStore, 1, -1, -1) X(ISubLLStore, 1, -1, -1)                                                      \
  /* iload L; push word 1; iadd (or isub of its negation); istore L2. */                                   \
  X(IAddLKStore, 2, -1, -1)                                                                                \
  /* push A (signed 24-bit); i<op>: the top of the stack combined with the constant. */                    \
  X(IAddK, 1, -1, -1) X(IMulK, 1, -1, -1) X(IAndK, 1, -1, -1) X(IOrK, 1, -1, -1) X(IXorK, 1, -1, -1)       \
  X(IShlK, 1, -1, -1) X(IShrK, 1, -1, -1) X(IUShrK, 1, -1, -1)                                             \
  /* The same followed by istore of the local in word 1. */                                                \
  X(IAddKStore, 2, -1, -1) X(IMulKStore, 2, -1, -1) X(IAndKStore, 2, -1, -1) X(IOrKStore, 2, -1, -1)       \
  X(IXorKStore, 2, -1, -1) X(IShlKStore, 2, -1, -1) X(IShrKStore, 2, -1, -1) X(IUShrKStore, 2, -1, -1)     \
  /* push word 1 (a float); fadd / fmul (fsub as fadd of the negation), and push words 1-2 (a long); */    \
  /* ladd / lmul, and push A; lshl / lshr / lushr. */                                                      \
  X(FAddK, 2, -1, -1) X(FMulK, 2, -1, -1) X(LAddK, 3, -1, -1) X(LMulK, 3, -1, -1) X(LShlK, 1, -1, -1)      \
  X(LShrK, 1, -1, -1) X(LUShrK, 1, -1, -1)                                                                 \
  /* getfield of a word on `this` (A offset); ireturn / freturn, or areturn. */                            \
  X(ReturnFieldThis32, 1, -1, -1) X(ReturnFieldThisRef, 1, -1, -1)                                         \
  /* Float and long operations on locals and constants: fload A; push word 1 (a float); fmul, or */        \
  /* fadd / fsub; lload A; push words 1-2; lmul. */                                                        \
  X(FMulLK, 2, -1, -1) X(FAddLK, 2, -1, -1) X(LMulLK, 3, -1, -1)                                           \
  /* lload of the local in bits 14-31; push the count in bits 8-13; lshl / lshr / lushr. */                \
  X(LShlLK, 1, -1, -1) X(LShrLK, 1, -1, -1) X(LUShrLK, 1, -1, -1)                                          \
  /* fadd, or push word 1; fmul, or ladd, or push words 1-2; ladd: then fstore or lstore A. */             \
  X(FAddStore, 1, -1, -1) X(FMulKStore, 2, -1, -1) X(LAddStore2, 1, -1, -1) X(LAddKStore2, 3, -1, -1)      \
  /* fload of the local in bits 9-31; push word 1 (a float); fcmpl (bit 8 clear) or fcmpg (bit 8 */        \
  /* set); if<cond>: word 2 = displacement. */                                                             \
  X(IfFCmpEqLK, 3, 2, -1) X(IfFCmpNeLK, 3, 2, -1) X(IfFCmpLtLK, 3, 2, -1) X(IfFCmpGeLK, 3, 2, -1)          \
  X(IfFCmpGtLK, 3, 2, -1) X(IfFCmpLeLK, 3, 2, -1)

enum Opcode : uint8_t {
#define VORN_OPCODE_ENUM(name, words, branch, branch2) kOp##name,
  VORN_OPCODES(VORN_OPCODE_ENUM)
#undef VORN_OPCODE_ENUM
  kOpcodeCount
};
static_assert(kOpcodeCount <= 256, "opcodes are one byte");

inline constexpr uint8_t kOpcodeWords[] = {
#define VORN_OPCODE_WORDS(name, words, branch, branch2) words,
    VORN_OPCODES(VORN_OPCODE_WORDS)
#undef VORN_OPCODE_WORDS
};
inline constexpr int8_t kOpcodeBranch[] = {
#define VORN_OPCODE_BRANCH(name, words, branch, branch2) branch,
    VORN_OPCODES(VORN_OPCODE_BRANCH)
#undef VORN_OPCODE_BRANCH
};
inline constexpr int8_t kOpcodeSecondBranch[] = {
#define VORN_OPCODE_BRANCH2(name, words, branch, branch2) branch2,
    VORN_OPCODES(VORN_OPCODE_BRANCH2)
#undef VORN_OPCODE_BRANCH2
};
static_assert(sizeof kOpcodeWords == kOpcodeCount && sizeof kOpcodeBranch == kOpcodeCount &&
              sizeof kOpcodeSecondBranch == kOpcodeCount);

// Field access opcodes by FieldKind: kOpGetStatic + K and so on.
inline constexpr uint32_t kOpGetStatic = kOpGetStaticI8;
inline constexpr uint32_t kOpPutStatic = kOpPutStaticI8;
inline constexpr uint32_t kOpGetField = kOpGetFieldI8;
inline constexpr uint32_t kOpPutField = kOpPutFieldI8;
static_assert(kOpGetStaticRef - kOpGetStatic == kFieldRef && kOpPutFieldRef - kOpPutField == kFieldRef);
static_assert(kOpPutStatic - kOpGetStatic == kFieldKinds && kOpGetField - kOpPutStatic == kFieldKinds &&
              kOpPutField - kOpGetField == kFieldKinds);

// A class of a suite is initialised on first use: before such a use, code that cannot know the
// class to be ready checks the class's state byte (ClassObject.classStatic) and, while the class
// is not ready, calls the kernel's class initialiser with the class (a Java call: the site of the
// instruction covers it), then goes on after the check (kOpInitClass).
// The states of a suite's class in its state byte.
inline constexpr uint8_t kClassStateNew = 0;
inline constexpr uint8_t kClassStateBusy = 1;     // its initialiser runs
inline constexpr uint8_t kClassStateReady = 2;
inline constexpr uint8_t kClassStateFailed = 3;   // its initialiser threw: every later use fails

inline constexpr int32_t kImmediateMin = -(1 << 23);
inline constexpr int32_t kImmediateMax = (1 << 23) - 1;

inline uint32_t opcodeOf(uint32_t word) { return word & 0xff; }

// The number of words of the instruction at p.
inline uint32_t instructionWords(const uint32_t* p) {
  const uint32_t op = p[0] & 0xff;
  if (op == kOpTableSwitch) return 4 + (p[3] - p[2] + 1);
  if (op == kOpLookupSwitch) return 3 + 2 * p[2];
  return kOpcodeWords[op];
}
// The two local indices of an LL superinstruction (bits 8-19 and 20-31), and the three of an
// instruction with locals a, b and c (bits 8-15, 16-23 and 24-31).
inline constexpr uint32_t kLocalPairLimit = 1u << 12;
inline uint32_t firstLocal(uint32_t word) { return (word >> 8) & 0xfff; }
inline uint32_t secondLocal(uint32_t word) { return word >> 20; }
inline constexpr uint32_t kLocalByteLimit = 1u << 8;
inline uint32_t localA(uint32_t word) { return (word >> 8) & 0xff; }
inline uint32_t localB(uint32_t word) { return (word >> 16) & 0xff; }
inline uint32_t localC(uint32_t word) { return word >> 24; }
inline int32_t signedOperand(uint32_t word) { return static_cast<int32_t>(word) >> 8; }
inline uint32_t operand(uint32_t word) { return word >> 8; }

}  // namespace vorn
