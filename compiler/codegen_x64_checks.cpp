// The x86-64 back end's checks (codegen_x64.h): checkcast and instanceof, the array-store test, and
// the monitors' common cases inline (monitorenter and monitorexit, a synchronized callee's, a
// synchronized method's at its return).
#include "compiler/codegen_x64.h"

namespace vorn::codegen::x64 {

// The running thread's lock word value (its low 32 bits) in into.
void X64Backend::loadRunningThread(const Gp& into) {
  moveSymbolHere(into.r64(), kSymbolRunningThread, reinterpret_cast<uint64_t>(runtime_.runningThread));
  a_->mov(into.r64(), x::qword_ptr(into.r64()));
}

// monitorenter and monitorexit: a free object entered, or a thin lock of the running thread left,
// inline; every other case (a null object, a monitor, an image object's lock, contention) as the
// loop runs it, by the engine.
bool X64Backend::compileMonitor(const Instruction& in) {
  if (runtime_.runInstruction == nullptr || runtime_.runningThread == nullptr) return false;
  x::Assembler& a = *a_;
  flush();
  Label slow = a.newLabel();
  Label done = a.newLabel();
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  a.mov(x::eax, W(-1));
  a.test(x::eax, x::eax);
  a.jz(slow);
  loadRunningThread(x::rcx);
  if (in.op == kOpMonitorEnter) {
    a.cmp(lockWord, 0);
    a.jne(slow);
    a.mov(lockWord, x::ecx);
  } else {
    a.cmp(lockWord, x::ecx);
    a.jne(slow);
    a.mov(lockWord, 0);
  }
  a.sub(x::r12, 4);
  a.jmp(done);
  a.bind(slow);
  runInEngine(in);
  a.bind(done);
  return true;
}

// checkcast and instanceof: null and an object of the class itself inline; any other object is
// tested against the class's hierarchy by the engine's plain test. A failed cast leaves at its
// start (the loop throws).
bool X64Backend::compileTypeTest(const Instruction& in) {
  x::Assembler& a = *a_;
  const int32_t t = depth_;
  const bool cast = in.op == kOpCheckCast;
  if (!cast && runtime_.instanceOf == nullptr) return false;
  Label done = a.newLabel();
  Label other = a.newLabel();
  a.mov(x::eax, W(t - 1));
  a.test(x::eax, x::eax);
  a.jz(done);  // null: a cast passes it, instanceof gives 0 (the word itself)
  a.mov(x::ecx, x::dword_ptr(x::rax, offsetof(ObjectHeader, descriptor)));
  a.mov(x::edx, in.pc[1]);
  relocateAddress(4, in.pc[1]);
  a.cmp(x::ecx, x::dword_ptr(x::rdx, offsetof(ClassObject, descriptor)));
  a.jne(other);
  if (!cast) a.mov(W(t - 1), 1);
  a.jmp(done);
  a.bind(other);
  if (runtime_.instanceOf == nullptr) {
    a.jmp(leave());
  } else {
    a.mov(x::edi, x::eax);
    a.mov(x::esi, in.pc[1]);
    relocateAddress(4, in.pc[1]);
    callHelper(kSymbolInstanceOf, reinterpret_cast<const void*>(runtime_.instanceOf));
    reloadVolatilePins();
    if (cast) {
      a.test(x::eax, x::eax);
      a.jz(leaveToThrow());
    } else {
      a.mov(W(t - 1), x::eax);
    }
  }
  a.bind(done);
  return true;
}

// The array-store test of aastore (the array's null and bound tests passed): null, a value of the
// element class itself and any value for an Object[] inline; any other value is tested against
// the element class by the engine's plain test, every value register kept across the call. A
// failed test leaves at the instruction's start (the loop throws ArrayStoreException).
void X64Backend::storeCheck(uint8_t array, uint8_t value, bool mayBeNull) {
  x::Assembler& a = *a_;
  Label store = a.newLabel();
  Label other = a.newLabel();
  if (mayBeNull) {
    a.test(x::gpd(value), x::gpd(value));
    a.jz(store);
  }
  // rax: the element class (the array class's superclass word).
  a.mov(x::eax, x::dword_ptr(x::gpq(array), offsetof(ObjectHeader, descriptor)));
  a.mov(x::eax, x::dword_ptr(x::rax, offsetof(TypeDescriptor, classObject)));
  a.mov(x::eax, x::dword_ptr(x::rax, offsetof(ClassObject, superclass)));
  a.mov(x::ecx, x::dword_ptr(x::gpq(value), offsetof(ObjectHeader, descriptor)));
  a.cmp(x::ecx, x::dword_ptr(x::rax, offsetof(ClassObject, descriptor)));
  a.je(store);
  // java/lang/Object: no superclass, and neither an interface, an array nor a primitive type.
  a.cmp(x::dword_ptr(x::rax, offsetof(ClassObject, superclass)), 0);
  a.jne(other);
  a.test(x::dword_ptr(x::rax, offsetof(ClassObject, flags)), kAccInterface | kClassArray | kClassPrimitive);
  a.jz(store);
  a.bind(other);
  // Six pushes keep the host stack's alignment.
  static constexpr uint8_t kSaved[] = {8, 9, 10, 11, 6, 7};
  a.mov(x::ecx, x::gpd(value));
  for (const uint8_t r : kSaved) a.push(x::gpq(r));
  a.mov(x::edi, x::ecx);
  a.mov(x::esi, x::eax);
  callHelper(kSymbolInstanceOf, reinterpret_cast<const void*>(runtime_.instanceOf));
  for (auto r = std::rbegin(kSaved); r != std::rend(kSaved); ++r) a.pop(x::gpq(*r));
  a.test(x::eax, x::eax);
  a.jz(leave());
  a.bind(store);
}

// Whether compiled code can call the method as far as its monitor goes (callee null: any method):
// it enters a synchronized method's monitor itself when it has the engine's quick routine.
bool X64Backend::canSynchronize(const MethodCode* callee) const {
  return (callee != nullptr && (callee->flags & kCodeSynchronized) == 0) ||
         (runtime_.enterMonitorQuick != nullptr && runtime_.runningThread != nullptr);
}

// A synchronized callee's monitor (its class's for a static method, else the receiver, argWords
// below the operand top), entered before its frame is pushed, in the common cases only: a free
// object inline, a monitor the thread may enter at once by the engine's quick routine. Otherwise
// nothing is done and out at the call (the loop enters, blocking as always). callee null: the
// callee at rdx, read at run time (a virtual or interface call), tested for the flag. Keeps rdx
// and r8-r10.
void X64Backend::enterCalleeMonitor(const MethodCode* callee, int32_t argWords) {
  if (callee != nullptr && (callee->flags & kCodeSynchronized) == 0) return;
  x::Assembler& a = *a_;
  if (!canSynchronize(nullptr)) {
    // No quick routine: the loop calls every synchronized method (compileCall refused a named one).
    if (callee == nullptr) {
      a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
      a.jnz(leave());
    }
    return;
  }
  Label entered = a.newLabel();
  Label slow = a.newLabel();
  if (callee == nullptr) {
    a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
    a.jz(entered);
  }
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  if (callee != nullptr && (callee->flags & kCodeStatic) != 0) {
    a.mov(x::eax, wordFromPointer(&callee->owner->header));
    relocateAddress(4, wordFromPointer(&callee->owner->header));
  } else {
    a.mov(x::eax, W(-argWords));
  }
  loadRunningThread(x::rsi);
  a.cmp(lockWord, 0);
  a.jne(slow);
  a.mov(lockWord, x::esi);
  a.jmp(entered);
  a.bind(slow);
  // Four pushes keep the host stack's alignment.
  a.push(x::rdx);
  a.push(x::r8);
  a.push(x::r9);
  a.push(x::r10);
  a.mov(x::edi, x::eax);
  callHelper(kSymbolEnterMonitorQuick, reinterpret_cast<const void*>(runtime_.enterMonitorQuick));
  a.pop(x::r10);
  a.pop(x::r9);
  a.pop(x::r8);
  a.pop(x::rdx);
  a.test(x::al, x::al);
  a.jz(leave());
  a.bind(entered);
}

// The frame words of a synchronized callee, as the loop writes them: its monitor, and the mark
// with the synchronized bit (the handler table's address kept). rbx is the callee's frame
// pointer, rdx the callee (callee null: tested at run time).
void X64Backend::markSynchronizedFrame(const MethodCode* callee, int32_t argWords) {
  x::Assembler& a = *a_;
  const Mem monitor = x::dword_ptr(x::rbx, 4 * engine::kFrameMonitor);
  const Mem mark = x::dword_ptr(x::rbx, 4 * engine::kFrameMark);
  if (callee != nullptr) {
    if ((callee->flags & kCodeSynchronized) == 0) return;
    if ((callee->flags & kCodeStatic) != 0) {
      a.mov(monitor, wordFromPointer(&callee->owner->header));
      relocateAddress(4, wordFromPointer(&callee->owner->header));
    } else {
      a.mov(x::eax, W(-argWords));
      a.mov(monitor, x::eax);
    }
    const uint32_t handlers = callee->handlers.word();
    a.mov(mark, (handlers != 0 ? handlers | engine::kMarkHandlers : 0) | engine::kMarkSynchronized);
    if (handlers != 0) relocateAddress(4, handlers | engine::kMarkHandlers | engine::kMarkSynchronized);
    return;
  }
  if (!canSynchronize(nullptr)) return;
  Label plain = a.newLabel();
  Label keep = a.newLabel();
  a.test(x::byte_ptr(x::rdx, offsetof(MethodCode, flags)), kCodeSynchronized);
  a.jz(plain);
  a.mov(x::eax, W(-argWords));
  a.mov(monitor, x::eax);
  a.mov(x::eax, mark);
  a.test(x::eax, engine::kMarkHandlers);
  a.jnz(keep);
  a.xor_(x::eax, x::eax);
  a.bind(keep);
  a.or_(x::eax, engine::kMarkSynchronized);
  a.mov(mark, x::eax);
  a.bind(plain);
}

// Before a synchronized method's return: its monitor left in the common cases (a thin lock of the
// running thread inline, else the engine's quick routine); otherwise out at the return, which
// the loop makes. The loop's entry frame goes to entryReturn with its monitor held (the loop
// leaves it as its own return of that frame does). False when it cannot.
bool X64Backend::exitFrameMonitor(const Label& entryReturn) {
  if (runtime_.exitMonitorQuick == nullptr || runtime_.runningThread == nullptr) return false;
  x::Assembler& a = *a_;
  Label slow = a.newLabel();
  Label done = a.newLabel();
  const Mem lockWord = x::dword_ptr(x::rax, offsetof(ObjectHeader, lockWord));
  a.cmp(x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameCallerFp), 0);
  a.je(entryReturn);
  a.mov(x::eax, x::dword_ptr(x::rbx, frameBytes_ + 4 * engine::kFrameMonitor));
  a.test(x::eax, x::eax);
  a.jz(leave());
  loadRunningThread(x::rcx);
  a.cmp(lockWord, x::ecx);
  a.jne(slow);
  a.mov(lockWord, 0);
  a.jmp(done);
  a.bind(slow);
  a.mov(x::edi, x::eax);
  callHelper(kSymbolExitMonitorQuick, reinterpret_cast<const void*>(runtime_.exitMonitorQuick));
  a.test(x::al, x::al);
  a.jz(leave());
  a.bind(done);
  return true;
}

}  // namespace vorn::codegen::x64
