// The x86-64 back end's frames and calls (codegen_x64.h): calls of bytecode methods (their frames
// pushed as the loop pushes them), of natives and intrinsics, a class's initialisation, the
// instructions the engine runs for compiled code, and returns.
#include "compiler/codegen_x64.h"

namespace vorn::codegen::x64 {

// A call of a bytecode method, made as the loop makes it: out to the loop at the call (the loop
// then makes it) while the yield request is set, for a null receiver, a callee that only the loop
// calls, and a new frame below the stack limit.
bool X64Backend::compileCall(const Instruction& in) {
  if (!calls_) return false;
  x::Assembler& a = *a_;
  const uint8_t op = in.op;
  const uint32_t word = in.word;
  const uint32_t* next = in.pc + in.words;
  flush();
  if (op == kOpInvokeStatic || op == kOpInvokeSpecial) {
    const auto* callee = pointerFromWord<const MethodCode>(in.pc[1]);
    const uint32_t n = operand(word);
    if (callee != nullptr && callee->kind != kCodeBytecode && runtime_.isIntrinsic != nullptr &&
        runtime_.isIntrinsic(callee)) {
      return callIntrinsic(in, callee, n);
    }
    if (callee != nullptr && callee->kind != kCodeBytecode) return callNative(in, callee, n);
    if (callee == nullptr || callee->kind != kCodeBytecode || !canSynchronize(callee) ||
        n != callee->argWords || runtime_.callEntryOf(callee) == nullptr) {
      return false;
    }
    // Calls that name their callee keep their own sequence: it is the hot one, with the callee's
    // frame known.
    a.cmp(x::dword_ptr(x::r13), 0);
    a.jne(leave());
    if (op == kOpInvokeSpecial) {
      a.cmp(W(-static_cast<int32_t>(n)), 0);
      a.je(leave());
    }
    pushFrameAndCall(callee, n, next);
    return true;
  }
  // Virtual and interface calls: the callee from the site's cache, keyed by the vtable's code
  // address or by the receiver's descriptor.
  const bool interface = op == kOpInvokeInterface;
  if (interface && runtime_.interfaceTarget == nullptr) return false;
  const uint32_t n = interface ? operand(word) & 0xff : operand(word) >> 16;
  if (n == 0) return false;
  sites_.push_back(std::make_unique<CallSite>());
  const auto site = static_cast<uint32_t>(sites_.size() - 1);
  const RuntimeSymbol stub = interface ? kSymbolCallInterface : kSymbolCallVirtual;
  callThroughStub(stub, operand(word));
  moveSite(x::r10, site);
  if (interface) {
    a.mov(x::edx, in.pc[1]);
    relocateAddress(4, in.pc[1]);
  }
  endCallThroughStub(stub);
  return true;
}

// A class made ready before the instruction: inline while it is ready, else its initialiser called
// (or out to the loop, which calls it).
bool X64Backend::emitInitClass(const Instruction& in) {
  x::Assembler& a = *a_;
  const uint32_t* pc = in.pc;
  const auto* cls = pointerFromWord<const ClassObject>(pc[1]);
  const uint8_t* state = cls->classStatic.get();
  if (state == nullptr) return false;
  if (calls_ && runtime_.callInitialiser != nullptr) return initialiseClass(in, state);
  a.movabs(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(state)));
  relocateAddress(8, reinterpret_cast<uint64_t>(state));
  a.cmp(x::byte_ptr(x::rax), kClassStateReady);
  a.jne(leave());
  return true;
}

// A native named by the call: called through the engine with the frame saved at the call's site.
// The call keeps the entry sequence's host stack pointer, which compiled code run by a nested
// loop (a native that calls Java) changes.
bool X64Backend::callNative(const Instruction& in, const MethodCode* callee, uint32_t n) {
  if (runtime_.callNative == nullptr || (callee->flags & kCodeSynchronized) != 0 || n != callee->argWords) {
    return false;
  }
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  if (in.op == kOpInvokeSpecial) {
    a.cmp(W(-static_cast<int32_t>(n)), 0);
    a.je(leave());
  }
  a.movabs(x::rdi, asmjit::imm(reinterpret_cast<uint64_t>(callee)));
  relocateAddress(8, reinterpret_cast<uint64_t>(callee));
  callNativeIn(n, next);
  return true;
}

// A call of an intrinsic (a native standing for the Java call of a method its arguments name): the
// engine pushes the named method's frame, and its code is called as a compiled callee's is. Out to
// the loop at the call while the yield request is set and when the engine leaves the call to it.
bool X64Backend::callIntrinsic(const Instruction& in, const MethodCode* callee, uint32_t n) {
  if (runtime_.callIntrinsic == nullptr || in.op != kOpInvokeStatic || n != callee->argWords) return false;
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  a.cmp(x::dword_ptr(x::r13), 0);
  a.jne(leave());
  a.movabs(x::rdi, asmjit::imm(reinterpret_cast<uint64_t>(callee)));
  relocateAddress(8, reinterpret_cast<uint64_t>(callee));
  a.lea(x::rsi, x::ptr(x::r12, -4 * static_cast<int32_t>(n)));
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::r8d, wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  callHelper(kSymbolCallIntrinsic, reinterpret_cast<const void*>(runtime_.callIntrinsic));
  a.test(x::rax, x::rax);
  a.jz(leave());
  callPushedFrame();
  return true;
}

// A class not ready yet at the instruction: the engine pushes the frame of the kernel's class
// initialiser, the class its argument, and its code is called as a compiled callee's is. Out to
// the loop at the instruction while the yield request is set and when the engine leaves the call
// to it. Nothing is held across it: the held values go to the frame first, where the ways out
// find them (the registers do not survive the engine's routine).
bool X64Backend::initialiseClass(const Instruction& in, const uint8_t* state) {
  x::Assembler& a = *a_;
  flush();
  atStart_.clear();
  Label ready = a.newLabel();
  a.movabs(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(state)));
  relocateAddress(8, reinterpret_cast<uint64_t>(state));
  a.cmp(x::byte_ptr(x::rax), kClassStateReady);
  a.je(ready);
  a.cmp(x::dword_ptr(x::r13), 0);
  a.jne(leave());
  a.mov(x::edi, wordFromPointer(in.pc));
  relocateAddress(4, wordFromPointer(in.pc));
  a.mov(x::rsi, x::r12);
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  callHelper(kSymbolCallInitialiser, reinterpret_cast<const void*>(runtime_.callInitialiser));
  a.test(x::rax, x::rax);
  a.jz(leave());
  callPushedFrame();
  a.bind(ready);
  return true;
}

// The call itself, its callee's frame ready: rcx this frame's pointer, rbx the callee's (r8), through
// the call-entry word at rax. Nothing is held in registers after it.
void X64Backend::enterCallee() {
  x::Assembler& a = *a_;
  a.mov(x::rcx, x::rbx);
  a.mov(x::rbx, x::r8);
  a.call(x::qword_ptr(x::rax));
  // Back with the result pushed: rbx and r12 are this frame's again.
  loadPins();
  depth_ = 0;
  start_ = 0;
}

// Calls the callee whose frame the engine pushed below this one's slot 0 (its frame pointer): rax
// its call-entry word, rdx its slot 0. The callee in rdx, its operand top in r12.
void X64Backend::callPushedFrame() {
  x::Assembler& a = *a_;
  a.mov(x::r8, x::rdx);
  a.mov(x::edx, x::dword_ptr(x::rbx, 4 * engine::kFrameMethod));
  a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.lea(x::r12, x::ptr(x::r8, x::r9, 2));
  enterCallee();
}

// A call through the shared sequence of its kind: the words every kind takes (the frame pointer,
// the call's offset and operand); the site then loads its own, and endCallThroughStub calls.
void X64Backend::callThroughStub(RuntimeSymbol stub, uint32_t operandWord) {
  (void)stub;
  x::Assembler& a = *a_;
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::esi, static_cast<uint32_t>(4 * (in_->pc - method_->instructions())));
  a.mov(x::edi, operandWord);
}
void X64Backend::endCallThroughStub(RuntimeSymbol stub) {
  // The symbol word's value as made: the sequence's address in the program that places the code.
  a_->call(symbolSlot(stub, sharedSequenceWord(stub)));
  // The loop may go on after the call; back with the result pushed.
  resumes_ = true;
  loadPins();
  depth_ = 0;
  start_ = 0;
}

// Pushes the frame of callee (null: the code address in rcx's site, read at run time), and calls
// it. r12 is the caller's operand top, with the argWords arguments at its top.
void X64Backend::pushFrameAndCall(const MethodCode* callee, uint32_t argWords, const uint32_t* next) {
  x::Assembler& a = *a_;
  const auto n = static_cast<int32_t>(argWords);
  // edx: the callee; r8: its slot 0 (rbx less its frame's bytes), r9d: its locals.
  if (callee != nullptr) {
    a.mov(x::edx, wordFromPointer(callee));
    relocateAddress(4, wordFromPointer(callee));
    a.lea(x::r8, x::ptr(x::rbx, -static_cast<int32_t>(4 * engine::frameWords(callee))));
  } else {
    // r10: the word to call through.
    a.mov(x::r10, x::qword_ptr(x::rcx, offsetof(CallSite, entry)));
    a.mov(x::edx, x::dword_ptr(x::rcx, offsetof(CallSite, callee)));
    a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
    a.movzx(x::eax, x::word_ptr(x::rdx, offsetof(MethodCode, maxStack)));
    a.add(x::eax, x::r9d);
    a.shl(x::eax, 2);
    a.add(x::eax, static_cast<int32_t>(4 * engine::kFrameHeaderWords));
    a.mov(x::r8, x::rbx);
    a.sub(x::r8, x::rax);
  }
  moveSymbolHere(x::rax, kSymbolStackLimit, reinterpret_cast<uint64_t>(runtime_.stackLimit));
  a.cmp(x::r8, x::qword_ptr(x::rax));
  a.jb(leave());
  enterCalleeMonitor(callee, n);
  // The caller's frame keeps its operand top below the arguments; the callee's frame words.
  a.lea(x::rax, x::ptr(x::r12, -4 * n));
  a.mov(x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameSavedTop), x::eax);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress), wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp), x::ecx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), 0);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMethod), x::edx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameSavedTop), 0);
  if (callee != nullptr) {
    const uint32_t handlers = callee->handlers.word();
    if (handlers != 0) {
      a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), handlers | engine::kMarkHandlers);
      relocateAddress(4, handlers | engine::kMarkHandlers);
    } else {
      a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r8d);
    }
  } else {
    Label none = a.newLabel();
    Label marked = a.newLabel();
    a.mov(x::eax, x::dword_ptr(x::rdx, offsetof(MethodCode, handlers)));
    a.test(x::eax, x::eax);
    a.jz(none);
    a.or_(x::eax, engine::kMarkHandlers);
    a.jmp(marked);
    a.bind(none);
    a.mov(x::eax, x::r8d);
    a.bind(marked);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::eax);
  }
  markSynchronizedFrame(callee, n);
  // The arguments become the callee's first locals, word by word: the caller has just written
  // them a word at a time, and a wider load of two such stores waits for both to reach memory.
  for (int32_t i = 0; i < n; ++i) {
    a.mov(x::eax, W(i - n));
    a.mov(x::dword_ptr(x::r8, 4 * i), x::eax);
  }
  // The call: rcx the callee's frame pointer (this frame's slot 0), rdx the callee.
  if (callee != nullptr) {
    const auto entry = reinterpret_cast<uint64_t>(runtime_.callEntryOf(callee));
    a.movabs(x::rax, asmjit::imm(entry));
    relocation(a.offset(), RelocationKind::kCallEntry, 8, wordFromPointer(callee), entry);
    a.lea(x::r12, x::ptr(x::r8, static_cast<int32_t>(4 * callee->maxLocals)));
  } else {
    a.mov(x::rax, x::r10);
    a.lea(x::r12, x::ptr(x::r8, x::r9, 2));
  }
  enterCallee();
}

// An instruction that may allocate, throw or switch threads, run by the engine with the frame
// saved at its site (every held value written to the frame first, nothing held after it): it
// may collect, so the frame's references are read from their slots again afterwards. When it
// threw or a thread switch is due, out after it: the loop throws or switches as after its own.
// The call keeps the entry sequence's host stack pointer (a collection may run finalizers, Java
// code that a nested loop runs).
bool X64Backend::runInEngine(const Instruction& in) {
  if (runtime_.runInstruction == nullptr) return false;
  x::Assembler& a = *a_;
  const uint32_t* next = in.pc + in.words;
  flush();
  a.mov(x::edi, wordFromPointer(in.pc));
  relocateAddress(4, wordFromPointer(in.pc));
  a.mov(x::rsi, x::r12);
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  callKeepingEntryStack(kSymbolRunInstruction, reinterpret_cast<const void*>(runtime_.runInstruction));
  takeOperandTop(next);
  loadPins();  // the routine may have collected, and the call took the volatile ones
  return true;
}

// After a native or an engine routine: rax the operand top it left, or null to leave to the loop
// after the instruction (next), from what the engine kept. r12 is the operand top afterwards.
void X64Backend::takeOperandTop(const uint32_t* next) {
  x::Assembler& a = *a_;
  Label done = a.newLabel();
  a.test(x::rax, x::rax);
  a.jnz(done);
  resumes_ = true;
  instructionOffset(next);
  a.mov(x::rdx, x::r12);
  a.jmp(epilogue_);
  a.bind(done);
  a.mov(x::r12, x::rax);
  depth_ = 0;
  start_ = 0;
}

// Calls an engine routine that may run Java on a nested loop (whose compiled code moves the entry
// sequence's host stack pointer): the word is kept on the host stack meanwhile (two pushes keep
// its alignment) and put back.
void X64Backend::callKeepingEntryStack(RuntimeSymbol symbol, const void* function) {
  x::Assembler& a = *a_;
  moveSymbolHere(x::rax, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.push(x::qword_ptr(x::rax));
  a.push(x::rax);
  callHelper(symbol, function);
  a.pop(x::rcx);
  a.pop(x::qword_ptr(x::rcx));
}

// Calls the native in rdi through the engine, its argWords arguments at the operand top, with the
// frame saved at the call's site (next the instruction after it); out to the loop at the call
// when the engine leaves the call to it, after it when the native threw or blocked.
void X64Backend::callNativeIn(uint32_t argWords, const uint32_t* next) {
  x::Assembler& a = *a_;
  a.lea(x::rsi, x::ptr(x::r12, -4 * static_cast<int32_t>(argWords)));
  a.mov(x::rdx, x::rbx);
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.mov(x::r8d, wordFromPointer(next));
  relocateAddress(4, wordFromPointer(next));
  callKeepingEntryStack(kSymbolCallNative, reinterpret_cast<const void*>(runtime_.callNative));
  a.cmp(x::rax, reinterpret_cast<uintptr_t>(kNativeLeftToLoop));
  a.je(leave());
  takeOperandTop(next);
  loadPins();
}

// A return: the result goes to the caller's operand stack below the frame, and the host return
// goes into the caller's compiled code (or the entry sequence). The loop returns from a frame
// that native code entered (no caller) and from a synchronized method.
bool X64Backend::compileReturn(const Instruction& in) {
  if (!calls_) return false;
  x::Assembler& a = *a_;
  // The loop's entry frame (no caller: native code called the method) returns through the loop.
  const Label entryReturn = a.newLabel();
  if ((method_->flags & kCodeSynchronized) != 0 && !exitFrameMonitor(entryReturn)) return false;
  const int32_t t = depth_;
  int32_t count = 0;
  switch (in.op) {
    case kOpReturnVoid: break;
    case kOpReturnWord: case kOpReturnRef: a.mov(x::eax, W(t - 1)); count = 1; break;
    case kOpReturnWide: a.mov(x::rax, Q(t - 2)); count = 2; break;
    default:  // a field of `this`
      a.mov(x::eax, local(0));
      a.mov(x::eax, x::dword_ptr(x::rax, static_cast<int32_t>(operand(in.word))));
      count = 1;
      break;
  }
  a.mov(x::ecx, x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameCallerFp));
  a.test(x::ecx, x::ecx);
  a.jz(entryReturn);
  a.mov(x::r12d, x::dword_ptr(x::rcx, 4 * engine::kFrameSavedTop));
  if (count == 1) a.mov(x::dword_ptr(x::r12), x::eax);
  if (count == 2) a.mov(x::qword_ptr(x::r12), x::rax);
  if (count != 0) a.add(x::r12, 4 * count);
  a.add(x::rbx, frameBytes_);
  a.add(x::rsp, 8);
  a.ret();
  returnToNative(entryReturn, in.pc, t);
  return true;
}

// The return of the loop's entry frame, which native code called: its result stays on the
// operand stack (top at r12 + 4 x tos), a synchronized frame keeps its monitor, and the way out
// names the return with the low bit of its address set, which tells the loop that the return
// ran (the loop hands the result to the native caller and leaves the monitor as its own return
// does). It never leaves at the return's start: nothing is left to the loop to run.
void X64Backend::returnToNative(const Label& at, const uint32_t* pc, int32_t tos) {
  x::Assembler& a = *a_;
  a.bind(at);
  a.lea(x::rdx, x::ptr(x::r12, 4 * tos));
  a.mov(x::eax, static_cast<uint32_t>(4 * (pc - method_->instructions())) | codegen::kResumeReturned);
  a.jmp(epilogue_);
}

}  // namespace vorn::codegen::x64
