// The half of the code generator's back ends that does not depend on the processor
// (compiler/codegen_backend.h).
#include "compiler/codegen_backend.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kernel/engine.h"

namespace vorn::codegen {

bool keepsValues(uint8_t op) {
  // Each range test assumes the opcodes between its two ends are numbered contiguously, so adding
  // an opcode inside a range changes the answer for it.
  if ((op >= kOpIfEq && op <= kOpIfLe) || (op >= kOpIfICmpEq && op <= kOpIfICmpLe) || op == kOpIfACmpEq ||
      op == kOpIfACmpNe || (op >= kOpIfICmpEqLL && op <= kOpIfICmpLeLL) ||
      (op >= kOpIfICmpEqLK && op <= kOpIfICmpLeLK) || (op >= kOpIfEqL && op <= kOpIfLeL) ||
      (op >= kOpIfFCmpEqLK && op <= kOpIfFCmpLeLK) || (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK) ||
      (op >= kOpGetStaticI8 && op <= kOpGetStaticRef) || (op >= kOpPutStaticI8 && op <= kOpPutStaticRef) ||
      (op >= kOpGetFieldI8 && op <= kOpGetFieldRef) || (op >= kOpPutFieldI8 && op <= kOpPutFieldRef)) {
    return true;
  }
  // Whatever is neither in the ranges above nor listed here gets false, so a new opcode runs
  // without held values until it is added.
  switch (op) {
    case kOpNop: case kOpPushImm: case kOpPush32: case kOpPush64: case kOpLoad: case kOpLoad2: case kOpStore:
    case kOpStore2: case kOpPop: case kOpPop2: case kOpDup:
    case kOpALoad32: case kOpALoadI8: case kOpALoadU16: case kOpALoadI16: case kOpALoad64:
    case kOpAStore32: case kOpAStore64: case kOpAStoreI8: case kOpAStore16: case kOpAStoreRef: case kOpArrayLength:
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpIAnd: case kOpIOr: case kOpIXor: case kOpIShl: case kOpIShr:
    case kOpIUShr: case kOpIDiv: case kOpIRem: case kOpINeg: case kOpIInc:
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLAnd: case kOpLOr: case kOpLXor: case kOpLDiv: case kOpLRem:
    case kOpLNeg: case kOpLShl: case kOpLShr: case kOpLUShr:
    case kOpI2L: case kOpL2I: case kOpI2B: case kOpI2C: case kOpI2S: case kOpLCmp:
    case kOpIfNull: case kOpIfNonNull: case kOpGoto: case kOpIIncGoto: case kOpInitClass:
    case kOpLoadLL: case kOpGetFieldL32: case kOpGetFieldL32Store: case kOpGetFieldThis32:
    case kOpALoad32LL: case kOpALoadI8LL: case kOpALoadU16LL: case kOpALoadI16LL:
    case kOpALoad32L: case kOpALoadI8L: case kOpALoadU16L: case kOpALoadI16L: case kOpALoad32LLStore:
    case kOpAStore32LLK: case kOpAStoreI8LLK: case kOpAStore16LLK:
    case kOpAStore32LLL: case kOpAStoreI8LLL: case kOpAStore16LLL:
    case kOpIAddLLStore: case kOpISubLLStore: case kOpIAddLKStore:
    case kOpIAddK: case kOpIMulK: case kOpIAndK: case kOpIOrK: case kOpIXorK: case kOpIShlK: case kOpIShrK:
    case kOpIUShrK:
    case kOpIAddKStore: case kOpIMulKStore: case kOpIAndKStore: case kOpIOrKStore: case kOpIXorKStore:
    case kOpIShlKStore: case kOpIShrKStore: case kOpIUShrKStore:
    case kOpLAddK: case kOpLMulK: case kOpLShlK: case kOpLShrK: case kOpLUShrK:
    case kOpLMulLK: case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK: case kOpLAddStore2: case kOpLAddKStore2:
      return true;
    default:
      return false;
  }
}

bool writesLocals(uint8_t op) {
  // The first range is the K forms that store into a local. The second is every fused goto-if
  // form, counted whole by its bounds.
  if ((op >= kOpIAddKStore && op <= kOpIUShrKStore) || (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK)) return true;
  switch (op) {
    case kOpStore: case kOpStore2: case kOpIInc: case kOpIAddLKStore: case kOpIAddLLStore: case kOpISubLLStore:
    case kOpALoad32LLStore: case kOpLAddStore2: case kOpLAddKStore2: case kOpIIncGoto: case kOpFAddStore:
    case kOpFMulKStore: case kOpGetFieldL32Store:
      return true;
    default:
      return false;
  }
}

namespace {

// Calls use(local) for every int or reference local the instruction reads or writes in a way that
// a register serves (compare-and-branch, array and field access, arithmetic into locals), and
// other(local) for the locals it uses otherwise (longs, doubles, floats).
template <class Use, class Other>
void localsOf(const Instruction& in, Use&& use, Other&& other) {
  const uint32_t word = in.word;
  const uint8_t op = in.op;
  const uint32_t* pc = in.pc;
  // These forms pack two locals into the instruction word. firstLocal and secondLocal unpack them.
  if ((op >= kOpIfICmpEqLL && op <= kOpIfICmpLeLL) || (op >= kOpALoad32LL && op <= kOpALoadI16LL) ||
      (op >= kOpAStore32LLK && op <= kOpAStore16LLK) || op == kOpLoadLL || op == kOpIAddLKStore) {
    use(firstLocal(word));
    use(secondLocal(word));
    return;
  }
  if ((op >= kOpIfICmpEqLK && op <= kOpIfICmpLeLK) || (op >= kOpIfEqL && op <= kOpIfLeL) ||
      (op >= kOpALoad32L && op <= kOpALoadI16L) || op == kOpLoad || op == kOpStore || op == kOpIInc ||
      op == kOpIIncGoto) {
    use(operand(word));
    return;
  }
  // The three-local forms, such as array stores with index and value both from locals or two-local
  // arithmetic into a third, unpack localA, localB and localC.
  if ((op >= kOpAStore32LLL && op <= kOpAStore16LLL) || op == kOpIAddLLStore || op == kOpISubLLStore ||
      op == kOpALoad32LLStore) {
    use(localA(word));
    use(localB(word));
    use(localC(word));
    return;
  }
  // The K-store forms name their destination local in the word after the instruction, not in the
  // instruction word.
  if (op >= kOpIAddKStore && op <= kOpIUShrKStore) {
    use(pc[1]);
    return;
  }
  if (op >= kOpGotoIfEqLL && op <= kOpIIncGotoIfLeLK) {
    // n is the offset within the fused range, read as groups of six tests. n below 6 tests only.
    // From 6 on, the form also increments the local in its own word and keeps the test in pc[2].
    // Example: n = 7 increments, and 7 % 6 = 1 < 3, so pc[2] holds two locals.
    const uint32_t n = op - kOpGotoIfEqLL;
    const bool increments = n >= 6;
    const uint32_t testWord = increments ? pc[2] : word;
    if (increments) use(operand(word));
    // In each group of six, the first three compare two locals and the last three compare one
    // local, named by operand.
    if ((n % 6) >= 3) {
      use(operand(testWord));
    } else {
      use(firstLocal(testWord));
      use(secondLocal(testWord));
    }
    return;
  }
  switch (op) {
    case kOpGetFieldL32: use(localA(word)); return;
    // This form reads local 0 (the receiver slot) without naming it in its word.
    case kOpGetFieldThis32: use(0); return;
    case kOpGetFieldL32Store: use(localA(word)); use(pc[1]); return;
    // Wide values span two consecutive locals, so both go to other and neither can be pinned.
    case kOpLoad2: case kOpStore2: case kOpLAddStore2: case kOpLAddKStore2: case kOpLMulLK:
      other(operand(word));
      other(operand(word) + 1);
      return;
    case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK:
      // These long shift forms keep their local in the bits from 14 up.
      other(word >> 14);
      other((word >> 14) + 1);
      return;
    case kOpFAddStore: case kOpFMulKStore: case kOpFMulLK: case kOpFAddLK: other(operand(word)); return;
    default:
      // Float compares keep their local from bit 9 up.
      if (op >= kOpIfFCmpEqLK && op <= kOpIfFCmpLeLK) other(word >> 9);
      return;
  }
}

}  // namespace

std::vector<uint32_t> localsToPin(const std::vector<Instruction>& instructions, size_t most) {
  if (instructions.empty()) return {};
  const Instruction& last = instructions.back();
  // The array is a difference array over instruction indices. It is sized past the last
  // instruction's words, so index + 1 of any instruction stays inside it.
  std::vector<int32_t> depthChange(size_t{last.index} + last.words + 1, 0);
  bool loops = false;
  for (const Instruction& in : instructions) {
    for (int b = 0; b < 2; ++b) {
      // Only backward or self branches (displacement <= 0) with a target form loops. Example: a
      // branch at index 10 back to 4 adds 1 at 4 and subtracts 1 at 11, so the running sum is 1
      // for indices 4 through 10.
      if (in.target[b] < 0 || in.displacement[b] > 0) continue;
      depthChange[static_cast<size_t>(in.target[b])] += 1;
      depthChange[size_t{in.index} + 1] -= 1;
      loops = true;
    }
  }
  // Straight-line methods pin nothing; the back end's own caching serves them.
  if (!loops) return {};
  std::vector<uint64_t> weight;
  std::vector<bool> excluded;
  // weight and excluded grow together, so any local seen has both entries.
  auto grow = [&](uint32_t local) {
    if (local >= weight.size()) {
      weight.resize(size_t{local} + 1, 0);
      excluded.resize(size_t{local} + 1, false);
    }
  };
  int32_t depth = 0;
  size_t at = 0;
  for (const Instruction& in : instructions) {
    // The running sum over all indices up to this instruction is the number of loops around it.
    for (; at <= in.index; ++at) depth += depthChange[at];
    // Uses outside every loop neither add weight nor exclude a local.
    if (depth <= 0) continue;
    // The weight is 8 to the depth, capped at depth 6 (2^18). Depth 1 gives 8 and depth 2 gives
    // 64, so one use in an inner loop outweighs seven in the loop around it.
    const uint64_t w = uint64_t{1} << (3 * std::min(depth, 6));
    localsOf(
        in,
        [&](uint32_t local) {
          grow(local);
          weight[local] += w;
        },
        [&](uint32_t local) {
          grow(local);
          excluded[local] = true;
        });
  }
  std::vector<uint32_t> order;
  for (uint32_t local = 0; local < weight.size(); ++local) {
    // A local with any wide or float use inside a loop is left out, however many int uses it has.
    if (weight[local] != 0 && !excluded[local]) order.push_back(local);
  }
  // The stable sort keeps locals of equal weight in ascending local order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) { return weight[l] > weight[r]; });
  if (order.size() > most) order.resize(most);
  return order;
}

void BackendBase::survey(const std::vector<Instruction>& instructions) {
  // pinRegisters_ caps how many candidates are kept, one register each.
  candidates_ = localsToPin(instructions, pinRegisters_);
}

bool BackendBase::startMethod(const MethodCode* method) {
  // method_ is set even when the check below fails. makeLabels reads it for the frame size.
  method_ = method;
  const auto first = reinterpret_cast<uintptr_t>(method->instructions());
  // Instruction addresses leave as 32-bit immediates.
  if (first + method->codeLength > (uintptr_t{1} << 31)) return false;
  // Every assembler error then sets errors_.failed, which finishCode checks first.
  code_.init(asmjit::Environment::host());
  code_.setErrorHandler(&errors_);
  return true;
}

void BackendBase::makeLabels(asmjit::BaseEmitter& a, const std::vector<bool>& labelled) {
  // labels_ is indexed by instruction position. Unlabelled positions keep default labels that were
  // never made.
  labels_.resize(labelled.size());
  for (size_t i = 0; i < labelled.size(); ++i) {
    if (labelled[i]) labels_[i] = a.newLabel();
  }
  epilogue_ = a.newLabel();
  leaveCode_ = a.newLabel();
  callEntry_ = a.newLabel();
  // frameWords counts 4-byte words.
  frameBytes_ = static_cast<int32_t>(4 * engine::frameWords(method_));
  // Calls and returns are compiled only when the runtime supplies both the call entry lookup and
  // the stack limit.
  calls_ = runtime_.callEntryOf != nullptr && runtime_.stackLimit != nullptr;
  if (!runtime_.forStorage) useRuntime(runtime_);
}

asmjit::Label BackendBase::exitAt(asmjit::BaseEmitter& a, int32_t tos) {
  // Only the current instruction's exits are searched, so exits are shared per instruction and
  // top, never across instructions.
  for (const Exit& e : exitsHere_) {
    if (e.tos == tos) return e.label;
  }
  // The exit records atStart_, the values held when the instruction began, since it re-enters the
  // loop at that instruction's start.
  Exit e{a.newLabel(), in_->pc, tos, atStart_};
  exits_.push_back(e);
  exitsHere_.push_back(e);
  return e.label;
}

asmjit::Label BackendBase::poolWord(asmjit::BaseEmitter& a, RuntimeSymbol symbol, uint64_t value) {
  // Lookup is by symbol alone. A later call with the same symbol returns the first word, and its
  // value is not used.
  for (const PoolWord& w : pool_) {
    if (w.symbol == symbol) return w.label;
  }
  pool_.push_back(PoolWord{symbol, value, a.newLabel()});
  return pool_.back().label;
}

std::vector<size_t> BackendBase::groupExits(asmjit::BaseEmitter& a, std::vector<ExitTail>* tails) {
  std::vector<size_t> tailOf;
  tailOf.reserve(exits_.size());
  for (const Exit& e : exits_) {
    ExitTail t{{}, e.tos, asmjit::Label()};
    // at starts at the deepest held value's word. Example: tos 5 holding an int then a long gives
    // at = 5 - 3 = 2, with the int at 2 and the long at 3.
    int32_t at = e.tos - wordsOf(e.values);
    for (const Value& v : e.values) {
      // Constants are left out, so exits that differ only in constant values can share a tail.
      if (v.kind != Value::kConstant) t.values.push_back({v, at});
      at += v.words();
    }
    // Two tails match when the top, and each value's kind, register and word position, are equal.
    // The search is linear over the tails made so far.
    const auto same = [&](const ExitTail& o) {
      return o.tos == t.tos && std::equal(o.values.begin(), o.values.end(), t.values.begin(), t.values.end(),
                                          [](const auto& l, const auto& r) {
                                            return l.first.kind == r.first.kind && l.first.reg == r.first.reg &&
                                                   l.second == r.second;
                                          });
    };
    auto found = std::find_if(tails->begin(), tails->end(), same);
    if (found == tails->end()) {
      t.label = a.newLabel();
      tails->push_back(t);
      found = tails->end() - 1;
    }
    tailOf.push_back(static_cast<size_t>(found - tails->begin()));
  }
  return tailOf;
}

bool BackendBase::finishCode(CompiledMethod* out) {
  if (errors_.failed) return false;
  // Flattening assigns section offsets. Links to labels must all resolve, or the code is refused.
  if (code_.flatten() != asmjit::kErrorOk || code_.resolveUnresolvedLinks() != asmjit::kErrorOk) return false;
  // Nothing in the code depends on where it lies but what the relocations name, and the jump
  // tables' label differences, which come out the same at any base.
  if (code_.hasUnresolvedLinks()) return false;
  for (const asmjit::RelocEntry* r : code_.relocEntries()) {
    // Only expression relocations, such as jump-table label differences, are accepted; any other
    // kind refuses the code.
    if (r->relocType() != asmjit::RelocType::kExpression) return false;
  }
  // Resolving against base 0 fixes those expressions as offsets, which hold at any placement.
  if (!code_.relocEntries().empty() && code_.relocateToBase(0) != asmjit::kErrorOk) return false;
  const size_t size = code_.codeSize();
  // The size must fit the 32-bit offsets of relocations and entries, with room to spare.
  if (size > UINT32_MAX / 2) return false;
  out->bytes.assign(size, 0);
  if (code_.copyFlattenedData(out->bytes.data(), size, asmjit::CopySectionFlags::kPadTargetBuffer) !=
      asmjit::kErrorOk) {
    return false;
  }
  // Every relocation names the word its instruction ends with, as emitted.
  for (const Relocation& r : relocations_) {
    if (uint64_t{r.offset} + r.width > size) return false;
    uint64_t held = 0;
    std::memcpy(&held, out->bytes.data() + r.offset, r.width);
    // The bytes are copied into the low end of a zeroed word. For any width other than 8, only the
    // value's low 32 bits are compared.
    const uint64_t expected = r.width == 8 ? r.value : r.value & 0xffffffffu;
    if (held != expected) return false;
  }
  out->codeBytes = static_cast<uint32_t>(size);
  // Instructions without an entry point keep -1.
  out->entries.assign(labels_.size(), -1);
  for (const auto& [index, label] : entries_) {
    out->entries[index] = static_cast<int32_t>(code_.labelOffsetFromBase(label));
  }
  out->callEntryOffset = static_cast<uint32_t>(code_.labelOffsetFromBase(callEntry_));
  // relocations_ and sites_ are moved out, so this is the last use of them for the method.
  out->relocations = std::move(relocations_);
  out->siteCount = static_cast<uint32_t>(sites_.size());
  out->sites = std::move(sites_);
  return true;
}

}  // namespace vorn::codegen
