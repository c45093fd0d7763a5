// The x86-64 back end's driver (codegen_x64.h): a method's start, its labels, the dispatch of
// every instruction to its emitter, and its end: the entries that load held values and pinned
// locals, the ways out, the epilogue and the symbol words.
#include "compiler/codegen_x64.h"

namespace vorn::codegen {
namespace x64 {

bool X64Backend::begin(const MethodCode* method, const std::vector<bool>& labelled) {
  if (!startMethod(method)) return false;
  a_ = std::make_unique<x::Assembler>(&code_);
  makeLabels(*a_, labelled);
  choosePins(method);
  x::Assembler& a = *a_;
  // The entry sequence, shared by every method.
  a.jmp(symbolSlot(kSymbolEnter, sharedSequenceWord(kSymbolEnter)));
  // The call entry, which falls into the first instruction.
  a.bind(callEntry_);
  a.sub(x::rsp, 8);
  loadPins();
  if (g_figures.on) g_figures.add(kFigurePrologue, a.offset());
  return !errors_.failed;
}

void X64Backend::label(uint32_t index, bool entry, bool target) {
  if (target || !entry) {
    flush();
    cached_.clear();
    knownNonNull_ = 0;
    a_->bind(labels_[index]);
    if (entry && pinned_.empty()) entries_.push_back({index, labels_[index]});
    if (entry && !pinned_.empty()) {
      // The loop comes in through code that loads the pinned locals from its frame.
      pinEntries_.push_back({a_->newLabel(), labels_[index]});
      entries_.push_back({index, pinEntries_.back().first});
    }
    return;
  }
  // Reached only from the instruction before: the held values stay in their registers, and the
  // loop comes in through code that loads them from its frame.
  HeldEntry r{a_->newLabel(), labels_[index], depth_, held_, cached_};
  heldEntries_.push_back(r);
  a_->bind(labels_[index]);
  entries_.push_back({index, r.label});
}

bool X64Backend::emit(const Instruction& in) {
  if (!g_figures.on) return emitOne(in);
  const size_t before = a_->offset();
  const bool compiled = emitOne(in);
  g_figures.add(in.op, a_->offset() - before);
  g_figures.instructionBytes += 4 * in.words;
  return compiled;
}

bool X64Backend::emitOne(const Instruction& in) {
  in_ = &in;
  resumes_ = false;
  busy_ = 0;
  // Values stay in registers only across the instructions that know them; the others find
  // every operand in the frame.
  if (!keepsValues(in.op)) {
    spill();
    cached_.clear();
  }
  if (freeRegisters() < registersNeeded(in.op)) spill();
  if (writesLocals(in.op)) detachPinned();
  atStart_ = held_;
  start_ = depth_;
  exitsHere_.clear();
  if (emitHeld(in)) return true;
  const bool compiled = emitFramed(in);
  // It may have written locals.
  cached_.clear();
  if (compiled) return true;
  // Left to the engine's loop: out at once, the frame as the instruction finds it. The code
  // after it is reached only from the loop (an entry point), with r12 the operand top.
  leaveNow();
  knownNonNull_ = 0;
  held_.clear();
  depth_ = 0;
  return false;
}

// Each instruction is one call: first the instructions that keep values held, then those that
// find every operand in the frame (emitFramed).
bool X64Backend::emitHeld(const Instruction& in) {
  switch (in.op) {
    case kOpIfEq: case kOpIfNe: case kOpIfLt: case kOpIfGe: case kOpIfGt: case kOpIfLe:
      return emitIfZero(in);
    case kOpIfICmpEq: case kOpIfICmpNe: case kOpIfICmpLt: case kOpIfICmpGe: case kOpIfICmpGt: case kOpIfICmpLe:
    case kOpIfACmpEq: case kOpIfACmpNe:
      return emitIfCompare(in);
    case kOpIfNull: case kOpIfNonNull:
      return emitIfNull(in);
    case kOpGetStaticI8: case kOpGetStaticU16: case kOpGetStaticI16: case kOpGetStaticW32: case kOpGetStaticW64:
    case kOpGetStaticRef:
      return emitGetStatic(in);
    case kOpPutStaticI8: case kOpPutStaticU16: case kOpPutStaticI16: case kOpPutStaticW32: case kOpPutStaticW64:
    case kOpPutStaticRef:
      return emitPutStatic(in);
    case kOpGetFieldI8: case kOpGetFieldU16: case kOpGetFieldI16: case kOpGetFieldW32: case kOpGetFieldW64:
    case kOpGetFieldRef:
      return emitGetField(in);
    case kOpPutFieldI8: case kOpPutFieldU16: case kOpPutFieldI16: case kOpPutFieldW32: case kOpPutFieldW64:
    case kOpPutFieldRef:
      return emitPutField(in);
    case kOpGetFieldL32: return emitGetFieldL32(in);
    case kOpGetFieldThis32: return emitGetFieldThis32(in);
    case kOpPushImm: return emitPushImm(in);
    case kOpPush32: return emitPush32(in);
    case kOpPush64: return emitPush64(in);
    case kOpLoad: case kOpLoad2: return emitLoad(in);
    case kOpLoadLL: return emitLoadLL(in);
    case kOpStore: case kOpStore2: return emitStore(in);
    case kOpPop: case kOpPop2: return emitPop(in);
    case kOpDup: return emitDup(in);
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64:
      return emitArrayLoad(in);
    case kOpALoad32LL: case kOpALoadI8LL: case kOpALoadU16LL: case kOpALoadI16LL:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L:
      return emitArrayLoadLocals(in);
    case kOpALoad32LLStore: return emitArrayLoadStore(in);
    case kOpAStore32: case kOpAStore64: case kOpAStoreI8: case kOpAStore16: case kOpAStoreRef:
      return emitArrayStore(in);
    case kOpAStore32LLK: case kOpAStoreI8LLK: case kOpAStore16LLK:
    case kOpAStore32LLL: case kOpAStoreI8LLL: case kOpAStore16LLL:
      return emitArrayStoreLocals(in);
    case kOpArrayLength: return emitArrayLength(in);
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl:
    case kOpIShr: case kOpIUShr:
      return emitIntOp(in);
    case kOpIDiv: case kOpIRem: return emitIntDivide(in);
    case kOpINeg: return emitINeg(in);
    case kOpI2B: case kOpI2C: case kOpI2S: return emitIntNarrow(in);
    case kOpIAddK: case kOpIMulK: case kOpIAndK: case kOpIOrK: case kOpIXorK: case kOpIShlK: case kOpIShrK:
    case kOpIUShrK:
      return emitIntOpK(in);
    case kOpIAddKStore: case kOpIMulKStore: case kOpIAndKStore: case kOpIOrKStore: case kOpIXorKStore:
    case kOpIShlKStore: case kOpIShrKStore: case kOpIUShrKStore:
      return emitIntOpKStore(in);
    case kOpIInc: case kOpIAddLKStore: case kOpIAddLLStore: case kOpISubLLStore:
      return emitLocalArith(in);
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLAddStore2:
      return emitLongOp(in);
    case kOpLDiv: case kOpLRem: return emitLongDivide(in);
    case kOpLNeg: return emitLNeg(in);
    case kOpLShl: case kOpLShr: case kOpLUShr: return emitLongShift(in);
    case kOpLAddK: case kOpLMulK: case kOpLAddKStore2: return emitLongOpK(in);
    case kOpLShlK: case kOpLShrK: case kOpLUShrK: return emitLongShiftK(in);
    case kOpLMulLK: return emitLMulLK(in);
    case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK: return emitLongShiftLK(in);
    case kOpI2L: return emitI2L(in);
    case kOpL2I: return emitL2I(in);
    case kOpLCmp: return emitLCmp(in);
    default:
      return false;
  }
}

bool X64Backend::emitFramed(const Instruction& in) {
  switch (in.op) {
    case kOpNop:
      return true;
    case kOpIfICmpEqLL: case kOpIfICmpNeLL: case kOpIfICmpLtLL: case kOpIfICmpGeLL: case kOpIfICmpGtLL:
    case kOpIfICmpLeLL:
      return emitIfLocals(in);
    case kOpIfICmpEqLK: case kOpIfICmpNeLK: case kOpIfICmpLtLK: case kOpIfICmpGeLK: case kOpIfICmpGtLK:
    case kOpIfICmpLeLK:
      return emitIfLocalConstant(in);
    case kOpIfEqL: case kOpIfNeL: case kOpIfLtL: case kOpIfGeL: case kOpIfGtL: case kOpIfLeL:
      return emitIfLocalZero(in);
    case kOpIfFCmpEqLK: case kOpIfFCmpNeLK: case kOpIfFCmpLtLK: case kOpIfFCmpGeLK: case kOpIfFCmpGtLK:
    case kOpIfFCmpLeLK:
      return emitIfFloatLocal(in);
    case kOpGotoIfEqLL: case kOpGotoIfLtLL: case kOpGotoIfLeLL: case kOpGotoIfEqLK: case kOpGotoIfLtLK:
    case kOpGotoIfLeLK: case kOpIIncGotoIfEqLL: case kOpIIncGotoIfLtLL: case kOpIIncGotoIfLeLL:
    case kOpIIncGotoIfEqLK: case kOpIIncGotoIfLtLK: case kOpIIncGotoIfLeLK:
      return emitLoopTest(in);
    case kOpGoto: return emitGoto(in);
    case kOpIIncGoto: return emitIIncGoto(in);
    case kOpTableSwitch: case kOpLookupSwitch: return emitSwitch(in);
    case kOpDupX1: return emitDupX1(in);
    case kOpDupX2: return emitDupX2(in);
    case kOpDup2: return emitDup2(in);
    case kOpDup2X1: return emitDup2X1(in);
    case kOpDup2X2: return emitDup2X2(in);
    case kOpSwap: return emitSwap(in);
    case kOpFAdd: case kOpFSub: case kOpFMul: case kOpFDiv: return emitFloatOp(in);
    case kOpDAdd: case kOpDSub: case kOpDMul: case kOpDDiv: return emitDoubleOp(in);
    case kOpFRem: case kOpDRem: return emitFloatRemainder(in);
    case kOpFNeg: case kOpDNeg: return emitSignFlip(in);
    case kOpI2F: case kOpI2D: case kOpL2F: case kOpL2D: return emitIntToFloat(in);
    case kOpF2I: case kOpF2L: case kOpD2I: case kOpD2L: return emitFloatToInt(in);
    case kOpF2D: return emitF2D(in);
    case kOpD2F: return emitD2F(in);
    case kOpFCmpL: case kOpFCmpG: case kOpDCmpL: case kOpDCmpG: return emitFloatCompare(in);
    case kOpFAddK: case kOpFMulK: return emitFloatOpK(in);
    case kOpFMulLK: case kOpFAddLK: return emitFloatLocalK(in);
    case kOpFAddStore: return emitFAddStore(in);
    case kOpFMulKStore: return emitFMulKStore(in);
    case kOpGetFieldL32Store: return emitGetFieldL32Store(in);
    // Checks the loop makes when they fail.
    case kOpCheckCast: case kOpInstanceOf: return compileTypeTest(in);
    // Allocations, athrow and monitors: the engine runs them for compiled code.
    case kOpNew: case kOpNewArray: case kOpMultiNewArray: case kOpAthrow: return runInEngine(in);
    case kOpMonitorEnter: case kOpMonitorExit: return compileMonitor(in);
    case kOpInitClass: return emitInitClass(in);
    case kOpInvokeStatic: case kOpInvokeSpecial: case kOpInvokeVirtual: case kOpInvokeInterface:
      return compileCall(in);
    case kOpReturnVoid: case kOpReturnWord: case kOpReturnRef: case kOpReturnWide:
    case kOpReturnFieldThis32: case kOpReturnFieldThisRef:
      return compileReturn(in);
    default:
      return false;
  }
}

// The most registers the instruction takes for its results and the operands it copies: one for
// those that compute in an operand's register (a constant or a pinned local's value takes one),
// two for a load of a local, kRegistersPerInstruction for the others.
int X64Backend::registersNeeded(uint8_t op) {
  if ((op >= kOpIfEq && op <= kOpIfLe) || (op >= kOpIfICmpEq && op <= kOpIfICmpLe) || op == kOpIfACmpEq ||
      op == kOpIfACmpNe || (op >= kOpGetFieldI8 && op <= kOpGetFieldW32) || op == kOpGetFieldRef ||
      (op >= kOpIAddK && op <= kOpIUShrK)) {
    return 1;
  }
  switch (op) {
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl: case kOpIShr:
    case kOpIUShr: case kOpINeg: case kOpI2B: case kOpI2C: case kOpI2S: case kOpArrayLength: case kOpStore:
    case kOpIfNull: case kOpIfNonNull: case kOpPushImm: case kOpPush32: case kOpPop:
      return 1;
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLNeg: case kOpI2L:
    case kOpL2I: case kOpLAddK: case kOpLMulK: case kOpLShlK: case kOpLShrK: case kOpLUShrK: case kOpLCmp:
    case kOpLShl: case kOpLShr: case kOpLUShr: case kOpLAddStore2: case kOpLAddKStore2: case kOpStore2:
      return 1;
    case kOpLoad: case kOpLoad2: case kOpGetFieldL32: case kOpGetFieldThis32:
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L:
      return 2;
    default:
      return kRegistersPerInstruction;
  }
}

bool X64Backend::finish(CompiledMethod* out) {
  x::Assembler& a = *a_;
  size_t mark = a.offset();
  const auto figure = [&](int kind) {
    if (g_figures.on) g_figures.add(kind, a.offset() - mark);
    mark = a.offset();
  };
  emitHeldEntries();
  figure(kFigureHeldEntries);
  for (const auto& [stub, next] : pinEntries_) {
    a.bind(stub);
    loadPins();
    a.jmp(next);
  }
  figure(kFigurePinEntries);
  emitExits();
  figure(kFigureExits);
  // eax the instruction's offset in the method's instructions: one relocated word for all the
  // ways out.
  a.bind(epilogue_);
  a.add(x::eax, wordFromPointer(method_->instructions()));
  relocateAddress(4, wordFromPointer(method_->instructions()));
  a.lea(x::rcx, x::ptr(x::rbx, frameBytes_));
  a.bind(leaveCode_);
  // The way out shared by every method.
  a.jmp(symbolSlot(kSymbolLeave, sharedSequenceWord(kSymbolLeave)));
  figure(kFigureEpilogue);
  a.align(asmjit::AlignMode::kData, 8);
  for (const PoolWord& w : pool_) {
    a.bind(w.label);
    a.embedUInt64(w.value);
    relocation(a.offset(), RelocationKind::kRuntime, 8, w.symbol, w.value);
  }
  figure(kFigurePool);
  if (g_figures.on) {
    ++g_figures.methods;
    g_figures.relocations += relocations_.size();
  }
  return finishCode(out);
}

// Where the loop comes in at an instruction reached only from the one before: the held values and
// the cached locals loaded from the frame, then the pinned locals.
void X64Backend::emitHeldEntries() {
  x::Assembler& a = *a_;
  for (const HeldEntry& r : heldEntries_) {
    a.bind(r.label);
    if (r.depth != 0) a.lea(x::r12, x::ptr(x::r12, -4 * r.depth));
    int32_t at = r.depth - wordsOf(r.values);
    for (const Value& v : r.values) {
      // (a pinned local's value is in its register once the pins are loaded)
      if (v.kind == Value::kInt) a.mov(x::gpd(v.reg), W(at));
      if (v.kind == Value::kWide) a.mov(x::gpq(v.reg), Q(at));
      at += v.words();
    }
    loadCached(r.cached);
    loadPins();
    a.jmp(r.next);
  }
}

// Each way out writes the constants the frame lacks and names its instruction; the ways out whose
// other values lie in the same registers at the same places share the rest.
void X64Backend::emitExits() {
  x::Assembler& a = *a_;
  std::vector<ExitTail> tails;
  const std::vector<size_t> tailOf = groupExits(a, &tails);
  for (size_t i = 0; i < exits_.size(); ++i) {
    const Exit& e = exits_[i];
    a.bind(e.label);
    int32_t at = e.tos - wordsOf(e.values);
    for (const Value& v : e.values) {
      if (v.kind == Value::kConstant) a.mov(W(at), v.constant);
      at += v.words();
    }
    instructionOffset(e.pc);
    a.jmp(tails[tailOf[i]].label);
  }
  for (const ExitTail& t : tails) {
    a.bind(t.label);
    for (const auto& [v, at] : t.values) {
      if (v.kind == Value::kWide) {
        a.mov(Q(at), x::gpq(v.reg));
      } else {
        a.mov(W(at), x::gpd(v.reg));
      }
    }
    a.lea(x::rdx, x::ptr(x::r12, 4 * t.tos));
    a.jmp(epilogue_);
  }
}

}  // namespace x64

std::unique_ptr<Backend> makeHostBackend(const RuntimeAddresses& runtime) {
  return std::make_unique<x64::X64Backend>(runtime);
}

}  // namespace vorn::codegen
