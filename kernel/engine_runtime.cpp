// Engine start and stop, and the collector's walk of the Java frames.
#include "kernel/code_map.h"
#include "kernel/compiled_methods.h"
#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/image_format.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"

namespace vorn::engine {

namespace {

// The argument slots of a frame that holds references, from its method's signature.
void visitArgumentSlots(const MethodCode* method, uint32_t* sp, heap::SlotVisitor visit, void* context) {
  uint32_t word = 0;
  if (!(method->flags & kCodeStatic)) visit(reinterpret_cast<ObjectRef*>(sp + word++), context);
  SignatureWalker walker(imageDictionary(), imageNames().signatures, method->signatureId);
  for (;;) {
    const SignatureWalker::Step step = walker.next();
    if (step.kind != SignatureWalker::kParameter) break;
    if (step.type >= kFirstClassTypeId) {
      visit(reinterpret_cast<ObjectRef*>(sp + word++), context);
    } else {
      word += (step.type == kTypeLong || step.type == kTypeDouble) ? 2 : 1;
    }
  }
}

// Every reference slot of the frames of one context: the slots that the site's code map names,
// and the monitor of a synchronized frame. A site without a code-map entry is a broken image or
// engine: the walk halts.
void visitContextFrames(NativeCallWord* top, NativeCallWord* record, NativeCallWord* base, heap::SlotVisitor visit,
                        void* context) {
  forEachFrameOfContext(top, record, base, [&](uint32_t* fp, uint32_t ret) {
    const auto* method = pointerFromWord<const MethodCode>(fp[kFrameMethod]);
    uint32_t* sp = fp - frameWords(method);
    if (pointerFromWord<const uint32_t>(ret) == method->instructions()) {
      // A frame stopped at its method's entry (a thread that waits for the monitor of its
      // synchronized method, or gave way at the call's poll): its arguments are its first locals.
      visitArgumentSlots(method, sp, visit, context);
      if (fp[kFrameMark] & kMarkSynchronized) visit(reinterpret_cast<ObjectRef*>(fp + kFrameMonitor), context);
      return;
    }
    SiteMask mask;
    if (!siteMaskAt(pointerFromWord<const void>(ret), &mask)) VornRT_fatalError("MarkStack");
    const int slots = method->maxLocals + method->maxStack;
    for (int k = 0; k < slots; ++k) {
      if (mask.test(kMaskRegisterBits + k)) visit(reinterpret_cast<ObjectRef*>(sp + k), context);
    }
    if (fp[kFrameMark] & kMarkSynchronized) visit(reinterpret_cast<ObjectRef*>(fp + kFrameMonitor), context);
  });
}

void forEachFrameSlot(heap::SlotVisitor visit, void* visitContext, void*) {
  for (NativeContext* c = Vorn_liveContexts(); c != nullptr; c = c->nextLive) {
    const bool current = c->base == Vorn_nativeCallStateBase;
    visitContextFrames(current ? Vorn_nativeCallStateAdr : c->savedTop,
                       current ? Vorn_nativeFrameRecord : c->savedFrameRecord, c->base, visit, visitContext);
  }
}

// The collector's call of an object's finalizer: the finalization interface's one method,
// finalize(), found up the object's class chain (native or Java). An exception a finalizer leaves
// is dropped, as Java drops it: it must not unwind through the collection that runs it.
void runFinalizer(ObjectHeader* object) {
  static const uint16_t finalizeName = imageNames().methods.lookupCString("finalize");
  for (const ClassObject* c = object->descriptor->classObject; c != nullptr; c = c->superclass) {
    for (uint32_t i = 0; i < c->methodCount; ++i) {
      const MethodRecord& m = c->methods()[i];
      if (m.nameId != finalizeName || m.code == nullptr || m.code->argWords != 1) continue;
      const uint32_t receiver = wordFromPointer(object);
      try {
        callJava(m.code, &receiver);
      } catch (const JavaThrow&) {
      }
      return;
    }
  }
}

ObjectHeader* preallocate(ClassObject* cls) {
  if (cls == nullptr) return nullptr;
  ObjectHeader* object = heap::allocateRaw(cls);
  VORN_ASSERT(object != nullptr);
  return object;
}

}  // namespace

void engineStart() {
  EngineState& g = state();
  VORN_ASSERT(!g.started);
  g = EngineState{};
  registerCodeMaps(reinterpret_cast<const CodeSegmentTable*>(vorn_image.segmentTable.get()));
  heap::setThreadRootWalker({&forEachFrameSlot, nullptr});
  g.backtraceClass = findClassBySlashName("java/lang/Backtrace");
  heap::state().recordBacktrace = &recordBacktrace;
  heap::state().runFinalizer = &runFinalizer;
  heap::addKernelRoot(reinterpret_cast<ObjectHeader**>(&g.stack.array));
  heap::addKernelRoot(&g.stackOverflowError);
  heap::addKernelRoot(&g.illegalMonitorState);
  heap::addKernelRoot(&g.unwinding);

  // The preallocated errors carry no backtrace: they are made before any Java frame exists.
  ClassObject* overflow = findClassBySlashName("java/lang/StackOverflow");
  g.stackOverflowError = preallocate(overflow != nullptr ? overflow : kernelClasses().outOfMemoryError);
  g.illegalMonitorState = preallocate(findClassBySlashName("java/lang/IllegalMonitorStateException"));

  // The primordial thread's Java stack.
  heap::lockNextAllocation();
  ArrayObject* stack = heap::tryNewArray(static_cast<int32_t>(kThreadStackSize), kernelClasses().byteArray);
  VORN_ASSERT(stack != nullptr);
  g.stack.array = stack;
  g.stack.top = stack->elements<uint8_t>() + kThreadStackSize;
  g.stack.base = stack->elements<uint8_t>() + kReservedStackBytes;
  installStackLimits();
  startCompiledCode();
  g.started = true;
}

void engineStop() {
  EngineState& g = state();
  if (!g.started) return;
  heap::setThreadRootWalker({nullptr, nullptr});
  heap::state().recordBacktrace = nullptr;
  heap::state().runFinalizer = nullptr;
  heap::removeKernelRoot(&g.unwinding);
  heap::removeKernelRoot(&g.illegalMonitorState);
  heap::removeKernelRoot(&g.stackOverflowError);
  heap::removeKernelRoot(reinterpret_cast<ObjectHeader**>(&g.stack.array));
  clearCodeMaps();
  stopCompiledCode();
  g = EngineState{};
}

}  // namespace vorn::engine
