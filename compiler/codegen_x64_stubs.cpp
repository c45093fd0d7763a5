// The x86-64 back end's sequences that every method shares (codegen_x64.h), made once a run: the
// entry sequence the engine calls, the way out, the shared call sequences and the stub that leaves
// to the loop at a callee's first instruction.
#include "compiler/codegen_x64.h"

#include <functional>

namespace vorn::codegen {
namespace x64 {

namespace {

// rax-class register = a runtime symbol, always as a 64-bit immediate (the form a relocation fills).
void moveSymbol(x::Assembler& a, std::vector<Relocation>* out, const Gp& reg, RuntimeSymbol symbol, uint64_t value) {
  a.movabs(reg, asmjit::imm(value));
  relocateLast(a, out, RelocationKind::kRuntime, 8, symbol, value);
}

}  // namespace

// The way out shared by every method: eax the instruction, rdx the operand top, rbx the frame's
// slot 0 and rcx its frame pointer, packed as a Resume {pc, sp | tos, fp}; back to the entry
// sequence's host stack and its saved registers.
void emitLeave(x::Assembler& a, std::vector<Relocation>* relocations) {
  a.shl(x::rcx, 32);
  a.or_(x::rdx, x::rcx);
  a.mov(x::rcx, x::rbx);
  a.shl(x::rcx, 32);
  a.or_(x::rax, x::rcx);
  moveSymbol(a, relocations, x::rcx, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.mov(x::rsp, x::qword_ptr(x::rcx));
  a.add(x::rsp, 8);
  for (size_t i = std::size(kEntrySaved); i-- > 0;) a.pop(kEntrySaved[i]);
  a.ret();
}

namespace {

// The entry sequence that the engine calls as EnterFunction (rdi the frame's slot 0, rsi the
// operand top, rdx the entry point), shared by every method: six pushes and 8 bytes after the
// return address (16-byte aligned there, and in a method's body below the return address of the
// call and 8 bytes more), rbx, r12 and r13 loaded, the host stack pointer kept, and the entry
// point called, so that a return of the method entered comes back here.
void emitEnter(x::Assembler& a, std::vector<Relocation>* relocations, const std::atomic<uint32_t>* yieldRequest) {
  for (const Gp& r : kEntrySaved) a.push(r);
  a.sub(x::rsp, 8);
  a.mov(x::rbx, x::rdi);
  a.mov(x::r12, x::rsi);
  moveSymbol(a, relocations, x::r13, kSymbolYieldRequest, reinterpret_cast<uint64_t>(yieldRequest));
  moveSymbol(a, relocations, x::rax, kSymbolEntryStack, reinterpret_cast<uint64_t>(&g_entryStack));
  a.mov(x::qword_ptr(x::rax), x::rsp);
  Label body = a.newLabel();
  a.call(body);
  // The method entered returned here: rbx and r12 are its caller's, and the words of the frame it
  // popped (just below rbx) still give the instruction after the call and the caller's frame.
  a.mov(x::eax, x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress));
  a.mov(x::ecx, x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp));
  a.mov(x::rdx, x::r12);
  emitLeave(a, relocations);
  a.bind(body);
  a.sub(x::rsp, 8);
  a.jmp(x::rdx);
}

// ---------------------------------------------------------------------------------------------
// The shared call sequences: one routine a kind of call, made once a run, that a call site calls
// with the site's few words in registers (its code names the routine through its symbol word):
//   rcx  the caller's frame pointer (rbx + its frame's bytes), rbx and r12 the caller's slot 0 and
//        operand top, the call's arguments at the top;
//   esi  the call's byte offset in the caller's instructions;
//   edi  the call's operand (argument words, and a virtual call's vtable slot or an interface
//        call's method index, as the instruction packs them);
//   static and special calls: edx the callee, rax the word holding where compiled callers call it;
//   virtual and interface calls: r10 the site's cache; interface calls: edx the interface.
// The routine makes the call as the site's own code would: out to the loop at the call (the
// yield request set, a null receiver, a callee only the loop calls, a frame below the stack
// limit, a monitor not to be had at once) or after it (a native that threw or blocked); else it
// pushes the callee's frame and calls it, and returns to the site with rbx and r12 the caller's
// again, the result pushed. Every other register is lost.
constexpr uint32_t kCallWords[] = {kOpcodeWords[kOpInvokeStatic], kOpcodeWords[kOpInvokeSpecial],
                                   kOpcodeWords[kOpInvokeVirtual], kOpcodeWords[kOpInvokeInterface]};

// r11 = the argument words of the call's operand in edi.
void argumentWords(x::Assembler& a, CallStub kind) {
  if (kind == kStubVirtual) {
    a.mov(x::r11d, x::edi);
    a.shr(x::r11d, 16);
  } else if (kind == kStubInterface) {
    a.movzx(x::r11d, x::dil);
  } else {
    a.mov(x::r11d, x::edi);
  }
}

// into = the caller's instruction at esi's offset plus extra bytes (rcx its frame pointer).
void callerInstruction(x::Assembler& a, int32_t extra, const Gp& into = x::eax) {
  a.mov(into.r32(), x::dword_ptr(x::rcx, 4 * engine::kFrameMethod));
  a.lea(into.r32(), x::ptr(into.r64(), x::rsi, 0, static_cast<int32_t>(sizeof(MethodCode)) + extra));
}

// One shared call sequence of a kind, emitted in its parts.
class CallStubMaker {
 public:
  CallStubMaker(x::Assembler& a, CallStub kind, const RuntimeAddresses& runtime)
      : a(a), kind(kind), runtime(runtime), words(static_cast<int32_t>(4 * kCallWords[kind])),
        dispatch(kind == kStubVirtual || kind == kStubInterface),
        synchronize(runtime.enterMonitorQuick != nullptr && runtime.runningThread != nullptr) {}

  void make(std::vector<Relocation>* relocations) {
    emitCallee();
    emitFrameAndCall();
    emitMonitorEntry();
    emitSynchronizedMark();
    emitMiss();
    emitNativeCall();
    emitLeaveToLoop(relocations);
  }

 private:
  void emitCallee();
  void emitFrameAndCall();
  void emitMonitorEntry();
  void emitSynchronizedMark();
  void emitMiss();
  void emitNativeCall();
  void emitLeaveToLoop(std::vector<Relocation>* relocations);

  x::Assembler& a;
  const CallStub kind;
  const RuntimeAddresses& runtime;
  const int32_t words;  // the call instruction's bytes
  const bool dispatch;  // a virtual or interface call: the callee from the site's cache
  const bool synchronize;  // the engine has the quick routine that enters a monitor
  Label leaveAtCall = a.newLabel(), leaveAfter = a.newLabel(), leave = a.newLabel();
  Label generic = a.newLabel(), entered = a.newLabel(), marked = a.newLabel();
  Label sync = a.newLabel(), markSync = a.newLabel();
  Label retry = a.newLabel(), miss = a.newLabel(), native = a.newLabel();
};

// Out to the loop at the call while the yield request is set and for a null receiver; a virtual or
// interface call takes its callee from the site's cache.
void CallStubMaker::emitCallee() {
  // On entry the host stack is 8 bytes below a 16-byte boundary (the site's call).
  a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(runtime.yieldRequest)));
  a.cmp(x::dword_ptr(x::r11), 0);
  a.jne(leaveAtCall);
  if (kind != kStubStatic) {
    // The receiver: null out to the loop (it throws).
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r9d, x::dword_ptr(x::r12, x::r11, 2));
    a.test(x::r9d, x::r9d);
    a.jz(leaveAtCall);
  }
  if (dispatch) {
    // The key: the vtable's code word, or the receiver's descriptor.
    a.mov(x::r9d, x::dword_ptr(x::r9, offsetof(ObjectHeader, descriptor)));
    if (kind == kStubVirtual) {
      a.movzx(x::r11d, x::di);
      a.mov(x::r9d, x::dword_ptr(x::r9, x::r11, 2, 8));
    }
    a.bind(retry);
    a.cmp(x::r9d, x::dword_ptr(x::r10, offsetof(CallSite, key)));
    a.jne(miss);
    a.mov(x::rax, x::qword_ptr(x::r10, offsetof(CallSite, entry)));
    a.mov(x::edx, x::dword_ptr(x::r10, offsetof(CallSite, callee)));
    if (runtime.callNative != nullptr) {
      a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(&g_nativeSiteEntry)));
      a.cmp(x::rax, x::r11);
      a.je(native);
    }
  }
}

// Pushes the callee's frame as the loop pushes it and calls the callee; out to the loop at the
// call for a frame below the stack limit.
void CallStubMaker::emitFrameAndCall() {
  // rax the callee's call-entry word, edx the callee. r8: its slot 0.
  a.bind(generic);
  a.movzx(x::r9d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.movzx(x::r11d, x::word_ptr(x::rdx, offsetof(MethodCode, maxStack)));
  a.add(x::r11d, x::r9d);
  a.shl(x::r11d, 2);
  a.add(x::r11d, static_cast<int32_t>(4 * engine::kFrameHeaderWords));
  a.mov(x::r8, x::rbx);
  a.sub(x::r8, x::r11);
  a.mov(x::r11, asmjit::imm(reinterpret_cast<uint64_t>(runtime.stackLimit)));
  a.cmp(x::r8, x::qword_ptr(x::r11));
  a.jb(leaveAtCall);
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jnz(sync);
  a.bind(entered);
  // The caller keeps its operand top below the arguments (r9 their first word); the callee's
  // frame words as the loop writes them.
  argumentWords(a, kind);
  a.shl(x::r11d, 2);
  a.mov(x::r9, x::r12);
  a.sub(x::r9, x::r11);
  a.mov(x::dword_ptr(x::rcx, 4 * engine::kFrameSavedTop), x::r9d);
  callerInstruction(a, words, x::r11d);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameReturnAddress), x::r11d);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameCallerFp), x::ecx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), 0);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMethod), x::edx);
  a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameSavedTop), 0);
  {
    Label none = a.newLabel(), done = a.newLabel();
    a.mov(x::r11d, x::dword_ptr(x::rdx, offsetof(MethodCode, handlers)));
    a.test(x::r11d, x::r11d);
    a.jz(none);
    a.or_(x::r11d, engine::kMarkHandlers);
    a.jmp(done);
    a.bind(none);
    a.mov(x::r11d, x::r8d);
    a.bind(done);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r11d);
  }
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jnz(markSync);
  a.bind(marked);
  // The arguments become the callee's first locals, word by word.
  {
    Label copy = a.newLabel(), copied = a.newLabel();
    argumentWords(a, kind);
    a.xor_(x::esi, x::esi);
    a.test(x::r11d, x::r11d);
    a.jz(copied);
    a.bind(copy);
    a.mov(x::edi, x::dword_ptr(x::r9, x::rsi, 2));
    a.mov(x::dword_ptr(x::r8, x::rsi, 2), x::edi);
    a.inc(x::esi);
    a.cmp(x::esi, x::r11d);
    a.jb(copy);
    a.bind(copied);
  }
  a.movzx(x::r11d, x::word_ptr(x::rdx, offsetof(MethodCode, maxLocals)));
  a.lea(x::r12, x::ptr(x::r8, x::r11, 2));
  a.mov(x::rcx, x::rbx);
  a.mov(x::rbx, x::r8);
  a.sub(x::rsp, 8);
  a.call(x::qword_ptr(x::rax));
  // Back with the result pushed: rbx and r12 are the caller's again.
  a.add(x::rsp, 8);
  a.ret();
}

void CallStubMaker::emitMonitorEntry() {
  // A synchronized callee (never a static one: those sites have their own code): its receiver's
  // monitor entered at once, a free object inline, else by the engine's quick routine.
  a.bind(sync);
  if (!synchronize || !dispatch) {
    a.jmp(leaveAtCall);
  } else {
    Label slow = a.newLabel();
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r11d, x::dword_ptr(x::r12, x::r11, 2));
    a.mov(x::r9, asmjit::imm(reinterpret_cast<uint64_t>(runtime.runningThread)));
    a.mov(x::r9, x::qword_ptr(x::r9));
    a.cmp(x::dword_ptr(x::r11, offsetof(ObjectHeader, lockWord)), 0);
    a.jne(slow);
    a.mov(x::dword_ptr(x::r11, offsetof(ObjectHeader, lockWord)), x::r9d);
    a.jmp(entered);
    a.bind(slow);
    // Six pushes and 8 bytes: aligned for the routine.
    for (const Gp& r : {x::rax, x::rcx, x::rdx, x::rsi, x::rdi, x::r8}) a.push(r);
    a.sub(x::rsp, 8);
    a.mov(x::edi, x::r11d);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(runtime.enterMonitorQuick)));
    a.call(x::rax);
    a.add(x::rsp, 8);
    a.movzx(x::r9d, x::al);
    for (const Gp& r : {x::r8, x::rdi, x::rsi, x::rdx, x::rcx, x::rax}) a.pop(r);
    a.test(x::r9d, x::r9d);
    a.jz(leaveAtCall);
    a.jmp(entered);
  }
}

void CallStubMaker::emitSynchronizedMark() {
  // Its frame's monitor and mark (the handler table's address kept).
  a.bind(markSync);
  {
    Label keep = a.newLabel();
    argumentWords(a, kind);
    a.neg(x::r11);
    a.mov(x::r11d, x::dword_ptr(x::r12, x::r11, 2));
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor), x::r11d);
    a.mov(x::r11d, x::dword_ptr(x::rbx, 4 * engine::kFrameMark));
    a.test(x::r11d, engine::kMarkHandlers);
    a.jnz(keep);
    a.xor_(x::r11d, x::r11d);
    a.bind(keep);
    a.or_(x::r11d, engine::kMarkSynchronized);
    a.mov(x::dword_ptr(x::rbx, 4 * engine::kFrameMark), x::r11d);
    a.jmp(marked);
  }

}

void CallStubMaker::emitMiss() {
  if (dispatch) {
    // The site's miss: the engine's side finds the callee and fills the cache (or leaves it to
    // the loop). Six pushes and 8 bytes: aligned for it.
    a.bind(miss);
    for (const Gp& r : {x::rcx, x::rsi, x::rdi, x::rdx, x::r9, x::r10}) a.push(r);
    a.sub(x::rsp, 8);
    if (kind == kStubInterface) {
      a.mov(x::ecx, x::edi);
      a.shr(x::ecx, 8);
      a.mov(x::esi, x::r9d);
      a.mov(x::rdi, x::r10);
      a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&interfaceMiss)));
    } else {
      a.mov(x::esi, x::r9d);
      a.mov(x::rdi, x::r10);
      a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&virtualMiss)));
    }
    a.call(x::rax);
    a.add(x::rsp, 8);
    for (const Gp& r : {x::r10, x::r9, x::rdx, x::rdi, x::rsi, x::rcx}) a.pop(r);
    a.test(x::rax, x::rax);
    a.jz(leaveAtCall);
    a.jmp(retry);
  }
}

void CallStubMaker::emitNativeCall() {
  if (dispatch && runtime.callNative != nullptr) {
    // A native the site cached: called through the engine with the frame saved at the call's site,
    // keeping the entry sequence's host stack pointer (a native may run Java on a nested loop).
    a.bind(native);
    a.push(x::rcx);
    a.push(x::rsi);
    callerInstruction(a, words);
    a.mov(x::r8d, x::eax);
    argumentWords(a, kind);
    a.shl(x::r11d, 2);
    a.mov(x::rsi, x::r12);
    a.sub(x::rsi, x::r11);
    a.mov(x::edi, x::edx);
    a.mov(x::rdx, x::rbx);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(&g_entryStack)));
    a.push(x::qword_ptr(x::rax));
    a.push(x::rax);
    a.sub(x::rsp, 8);
    a.mov(x::rax, asmjit::imm(reinterpret_cast<uint64_t>(runtime.callNative)));
    a.call(x::rax);
    a.add(x::rsp, 8);
    a.pop(x::rcx);
    a.pop(x::qword_ptr(x::rcx));
    a.pop(x::rsi);
    a.pop(x::rcx);
    a.cmp(x::rax, reinterpret_cast<uintptr_t>(kNativeLeftToLoop));
    a.je(leaveAtCall);
    a.test(x::rax, x::rax);
    a.jz(leaveAfter);
    a.mov(x::r12, x::rax);
    a.ret();
  }
}

void CallStubMaker::emitLeaveToLoop(std::vector<Relocation>* relocations) {
  // Out to the loop at the call or after it, the caller's frame as it stands.
  a.bind(leaveAfter);
  callerInstruction(a, words);
  a.jmp(leave);
  a.bind(leaveAtCall);
  callerInstruction(a, 0);
  a.bind(leave);
  a.mov(x::rdx, x::r12);
  emitLeave(a, relocations);
}

// Code of the program's own, made and placed at once (its runtime words are this program's): null
// when it cannot be.
const void* placeStub(const std::function<bool(x::Assembler&, std::vector<Relocation>*)>& make) {
  asmjit::CodeHolder code;
  ErrorFlag errors;
  code.init(asmjit::Environment::host());
  code.setErrorHandler(&errors);
  x::Assembler a(&code);
  std::vector<Relocation> relocations;
  if (!make(a, &relocations) || errors.failed || code.flatten() != asmjit::kErrorOk ||
      code.resolveUnresolvedLinks() != asmjit::kErrorOk || !code.relocEntries().empty()) {
    return nullptr;
  }
  std::vector<uint8_t> bytes(code.codeSize());
  if (code.copyFlattenedData(bytes.data(), bytes.size(), asmjit::CopySectionFlags::kPadTargetBuffer) !=
      asmjit::kErrorOk) {
    return nullptr;
  }
  for (const Relocation& r : relocations) {
    if (uint64_t{r.offset} + r.width > bytes.size()) return nullptr;
    writeRelocation(bytes.data(), r, r.value);
  }
  return placeCode(bytes.data(), bytes.size());
}

}  // namespace

}  // namespace x64

namespace x = asmjit::x86;

const void* makeHostStub(CallStub kind, const RuntimeAddresses& runtime) {
  return x64::placeStub([&](x::Assembler& a, std::vector<Relocation>* relocations) {
    if (kind == kStubEnter) {
      x64::emitEnter(a, relocations, runtime.yieldRequest);
      return true;
    }
    if (kind == kStubLeave) {
      x64::emitLeave(a, relocations);
      return true;
    }
    x64::CallStubMaker(a, kind, runtime).make(relocations);
    return true;
  });
}

const void* makeInterpretCallStub() {
  // Called as a callee's call entry: rbx its slot 0, r12 its operand top, rdx its code address and
  // rcx its frame pointer. Out to the loop at its first instruction.
  return x64::placeStub([](x::Assembler& a, std::vector<Relocation>* relocations) {
    a.lea(x::eax, x::ptr(x::rdx, static_cast<int32_t>(sizeof(MethodCode))));
    a.mov(x::rdx, x::r12);
    x64::emitLeave(a, relocations);
    return true;
  });
}

}  // namespace vorn::codegen
