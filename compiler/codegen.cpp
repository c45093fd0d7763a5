// The code generator's front end: decodes a method's instructions, finds where control arrives
// from elsewhere (branch targets, handlers, the instructions after those that may leave compiled
// code) and drives the host's back end; and places the code it made.
#include "compiler/codegen.h"

#include <cstring>


namespace vorn::codegen {

bool neverLeaves(uint8_t op) {
  switch (op) {
    case kOpNop: case kOpPushImm: case kOpPush32: case kOpPush64: case kOpLoad: case kOpLoad2:
    case kOpStore: case kOpStore2: case kOpPop: case kOpPop2: case kOpDup: case kOpDupX1: case kOpDupX2:
    case kOpDup2: case kOpDup2X1: case kOpDup2X2: case kOpSwap:
    case kOpIAdd: case kOpISub: case kOpIMul: case kOpINeg: case kOpIShl: case kOpIShr: case kOpIUShr:
    case kOpIAnd: case kOpIOr: case kOpIXor:
    case kOpLAdd: case kOpLSub: case kOpLMul: case kOpLNeg: case kOpLShl: case kOpLShr: case kOpLUShr:
    case kOpLAnd: case kOpLOr: case kOpLXor:
    case kOpFAdd: case kOpFSub: case kOpFMul: case kOpFDiv: case kOpFRem: case kOpFNeg:
    case kOpDAdd: case kOpDSub: case kOpDMul: case kOpDDiv: case kOpDRem: case kOpDNeg:
    case kOpIInc: case kOpI2L: case kOpI2F: case kOpI2D: case kOpL2I: case kOpL2F: case kOpL2D:
    case kOpF2I: case kOpF2L: case kOpF2D: case kOpD2I: case kOpD2L: case kOpD2F:
    case kOpI2B: case kOpI2C: case kOpI2S:
    case kOpLCmp: case kOpFCmpL: case kOpFCmpG: case kOpDCmpL: case kOpDCmpG:
    case kOpGetStaticI8: case kOpGetStaticU16: case kOpGetStaticI16: case kOpGetStaticW32:
    case kOpGetStaticW64: case kOpGetStaticRef:
    case kOpPutStaticI8: case kOpPutStaticU16: case kOpPutStaticI16: case kOpPutStaticW32:
    case kOpPutStaticW64: case kOpPutStaticRef:
    case kOpLoadLL: case kOpGetFieldThis32: case kOpIAddLLStore: case kOpISubLLStore: case kOpIAddLKStore:
    case kOpIAddK: case kOpIMulK: case kOpIAndK: case kOpIOrK: case kOpIXorK: case kOpIShlK: case kOpIShrK:
    case kOpIUShrK:
    case kOpIAddKStore: case kOpIMulKStore: case kOpIAndKStore: case kOpIOrKStore: case kOpIXorKStore:
    case kOpIShlKStore: case kOpIShrKStore: case kOpIUShrKStore:
    case kOpFAddK: case kOpFMulK: case kOpLAddK: case kOpLMulK: case kOpLShlK: case kOpLShrK: case kOpLUShrK:
    case kOpFMulLK: case kOpFAddLK: case kOpLMulLK: case kOpLShlLK: case kOpLShrLK: case kOpLUShrLK:
    case kOpFAddStore: case kOpFMulKStore: case kOpLAddStore2: case kOpLAddKStore2:
      return true;
    default:
      return false;
  }
}

namespace {

// Whether control goes on to the next instruction after op (not a jump, switch, return or throw).
bool fallsThrough(uint8_t op) {
  switch (op) {
    case kOpGoto: case kOpTableSwitch: case kOpLookupSwitch: case kOpReturnVoid: case kOpReturnWord:
    case kOpReturnRef: case kOpReturnWide: case kOpReturnFieldThis32: case kOpReturnFieldThisRef:
    case kOpAthrow: case kOpIIncGoto:
    case kOpGotoIfEqLL: case kOpGotoIfLtLL: case kOpGotoIfLeLL: case kOpGotoIfEqLK: case kOpGotoIfLtLK:
    case kOpGotoIfLeLK: case kOpIIncGotoIfEqLL: case kOpIIncGotoIfLtLL: case kOpIIncGotoIfLeLL:
    case kOpIIncGotoIfEqLK: case kOpIIncGotoIfLtLK: case kOpIIncGotoIfLeLK:
      return false;
    default:
      return true;
  }
}

// The word index a byte displacement from instruction `from` reaches, or -1 outside the code.
int32_t targetIndex(uint32_t from, int32_t displacement, uint32_t codeWords) {
  if (displacement % 4 != 0) return -1;
  const int64_t to = int64_t{from} + displacement / 4;
  return to >= 0 && to < codeWords ? static_cast<int32_t>(to) : -1;
}

}  // namespace

// Compiled instructions per instruction left to the loop below which a method with instructions
// left to the loop is not worth entering (unless it loops): each way in and out costs about as
// much as a few instructions of the loop.
constexpr uint32_t kStretch = 4;

std::unique_ptr<CompiledMethod> compileMethod(const MethodCode* method, const RuntimeAddresses& runtime) {
  if (method->kind != kCodeBytecode || method->codeLength == 0 || method->codeLength % 4 != 0) return nullptr;
  const uint32_t* const code = method->instructions();
  const uint32_t codeWords = method->codeLength / 4;
  // Pass 1: the instructions, where each starts, and which words control reaches from elsewhere.
  std::vector<Instruction> instructions;
  std::vector<bool> starts(codeWords, false);
  std::vector<bool> labelled(codeWords, false);
  std::vector<bool> entry(codeWords, false);
  std::vector<bool> target(codeWords, false);
  for (uint32_t i = 0; i < codeWords;) {
    Instruction in;
    in.pc = code + i;
    in.index = i;
    in.word = code[i];
    in.op = static_cast<uint8_t>(opcodeOf(in.word));
    if (in.op >= kOpcodeCount) return nullptr;
    if (in.op == kOpTableSwitch || in.op == kOpLookupSwitch) {
      if (i + 3 > codeWords) return nullptr;
      const uint64_t words = in.op == kOpTableSwitch
                                 ? 4 + (uint64_t{static_cast<uint32_t>(static_cast<int32_t>(code[i + 3]) -
                                                                       static_cast<int32_t>(code[i + 2]))} + 1)
                                 : 3 + 2 * uint64_t{code[i + 2]};
      if (words > codeWords - i) return nullptr;
      in.words = static_cast<uint32_t>(words);
      // Every target of a switch is a branch target.
      // Word 1 the default, then from word 4 every displacement (a table's) or every second word
      // (a lookup's pairs).
      const uint32_t step = in.op == kOpTableSwitch ? 1 : 2;
      for (uint32_t w = 1; w < in.words; w = w == 1 ? 4 : w + step) {
        const int32_t t = targetIndex(i, static_cast<int32_t>(code[i + w]), codeWords);
        if (t < 0) return nullptr;
        labelled[static_cast<size_t>(t)] = true;
        entry[static_cast<size_t>(t)] = true;
        target[static_cast<size_t>(t)] = true;
      }
    } else {
      in.words = kOpcodeWords[in.op];
      if (in.words == 0 || in.words > codeWords - i) return nullptr;
      const int8_t branch[2] = {kOpcodeBranch[in.op], kOpcodeSecondBranch[in.op]};
      for (int b = 0; b < 2; ++b) {
        if (branch[b] < 0) continue;
        in.displacement[b] = branch[b] == 0 ? signedOperand(in.word) : static_cast<int32_t>(code[i + branch[b]]);
        in.target[b] = targetIndex(i, in.displacement[b], codeWords);
        if (in.target[b] < 0) return nullptr;
        labelled[static_cast<size_t>(in.target[b])] = true;
        target[static_cast<size_t>(in.target[b])] = true;
        // The loop may take a branch itself (a poll), and goes on at its target.
        entry[static_cast<size_t>(in.target[b])] = true;
      }
    }
    starts[i] = true;
    const uint32_t next = i + in.words;
    if (next < codeWords && fallsThrough(in.op) && !neverLeaves(in.op)) {
      labelled[next] = true;
      entry[next] = true;
    }
    instructions.push_back(in);
    i = next;
  }
  labelled[0] = true;
  entry[0] = true;
  target[0] = true;
  // Handlers: the loop resumes there after an exception.
  if (method->handlers != nullptr) {
    const auto* base = reinterpret_cast<const uint8_t*>(code);
    for (const HandlerEntry* h = method->handlers.get(); h->start != nullptr; ++h) {
      const auto offset = reinterpret_cast<const uint8_t*>(h->handler.get()) - base;
      if (offset < 0 || offset % 4 != 0 || offset / 4 >= codeWords) return nullptr;
      labelled[static_cast<size_t>(offset / 4)] = true;
      entry[static_cast<size_t>(offset / 4)] = true;
      target[static_cast<size_t>(offset / 4)] = true;
    }
  }
  // A branch into the middle of an instruction is not code this generator understands.
  for (uint32_t i = 0; i < codeWords; ++i) {
    if (labelled[i] && !starts[i]) return nullptr;
  }
  // Pass 2: the back end.
  std::unique_ptr<Backend> backend = makeHostBackend(runtime);
  if (backend == nullptr) return nullptr;
  backend->survey(instructions);
  if (!backend->begin(method, labelled)) return nullptr;
  auto compiled = std::make_unique<CompiledMethod>();
  bool loops = false;
  bool resumes = true;  // whether the loop may go on after the instruction before
  for (const Instruction& in : instructions) {
    // An instruction reached only from the one before is an entry point only when the loop may
    // go on there.
    if (labelled[in.index] && (target[in.index] || resumes)) {
      backend->label(in.index, entry[in.index], target[in.index]);
    }
    resumes = true;
    if (!backend->emit(in)) {
      ++compiled->interpreted;
      compiled->interpretedOps.push_back(in.op);
      continue;
    }
    resumes = backend->resumesAfter();
    ++compiled->compiledInstructions;
    // A backward branch, or a switch (whose targets may lie behind it).
    loops |= (in.target[0] >= 0 && in.displacement[0] <= 0) || (in.target[1] >= 0 && in.displacement[1] <= 0) ||
             in.op == kOpTableSwitch || in.op == kOpLookupSwitch;
  }
  if (!backend->finish(compiled.get())) return nullptr;
  // A method compiled whole is always entered: nothing of it is left to the loop.
  compiled->worthEntering = loops || compiled->interpreted == 0 ||
                            compiled->compiledInstructions >= kStretch * (compiled->interpreted + 1);
  if (!runtime.forStorage && !placeCompiled(compiled.get(), runtime)) return nullptr;
  return compiled;
}

void writeRelocation(uint8_t* code, const Relocation& relocation, uint64_t value) {
  std::memcpy(code + relocation.offset, &value, relocation.width);  // little-endian: the low bytes
}

bool placeCompiled(CompiledMethod* compiled, const RuntimeAddresses& runtime) {
  std::vector<uint8_t>& bytes = compiled->bytes;
  for (const Relocation& r : compiled->relocations) {
    uint64_t value = 0;
    switch (r.kind) {
      case RelocationKind::kAddress:
        value = r.value;
        break;
      case RelocationKind::kRuntime:
        value = runtimeSymbolAddress(runtime, r.target);
        break;
      case RelocationKind::kCallEntry:
        value = runtime.callEntryOf != nullptr
                    ? reinterpret_cast<uint64_t>(runtime.callEntryOf(pointerFromWord<const MethodCode>(r.target)))
                    : 0;
        break;
      case RelocationKind::kCallSite:
        value = r.target < compiled->sites.size() ? reinterpret_cast<uint64_t>(compiled->sites[r.target].get()) : 0;
        break;
    }
    if (value == 0 || uint64_t{r.offset} + r.width > bytes.size()) return false;
    writeRelocation(bytes.data(), r, value);
  }
  const uint8_t* placed = placeCode(bytes.data(), bytes.size());
  if (placed == nullptr) return false;
  compiled->code = placed;
  compiled->enter = reinterpret_cast<EnterFunction>(const_cast<uint8_t*>(placed));
  compiled->callEntry = placed + compiled->callEntryOffset;
  std::vector<uint8_t>().swap(bytes);
  std::vector<Relocation>().swap(compiled->relocations);
  return true;
}

}  // namespace vorn::codegen
