#include "compiler/superinstructions.h"

#include <bit>
#include <stdexcept>

#include "kernel/image_code.h"

namespace imagebuild {

using namespace vorn;

namespace {

// ---- What a unit does -------------------------------------------------------------------------

// The int constant a unit pushes (iconst, bipush, sipush, ldc), if it pushes one.
bool pushedInt(const Unit& u, int32_t* k) {
  if (u.opcode() == kOpPushImm) {
    *k = signedOperand(u.words[0]);
    return true;
  }
  if (u.opcode() == kOpPush32 && u.relocs.empty()) {
    *k = static_cast<int32_t>(u.words[1]);
    return true;
  }
  return false;
}
bool fitsImmediate(int64_t k) { return k >= kImmediateMin && k <= kImmediateMax; }
uint32_t immediate(int32_t k) { return (static_cast<uint32_t>(k) & 0xffffff) << 8; }

bool isLoad(const Unit& u) { return u.opcode() == kOpLoad; }
bool isStore(const Unit& u) { return u.opcode() == kOpStore; }
uint32_t localOf(const Unit& u) { return operand(u.words[0]); }
bool fitsPair(uint32_t a, uint32_t b) { return a < kLocalPairLimit && b < kLocalPairLimit; }
uint32_t pair(uint32_t op, uint32_t a, uint32_t b) { return op | a << 8 | b << 20; }
bool fitBytes(std::initializer_list<uint32_t> locals) {
  for (uint32_t l : locals)
    if (l >= kLocalByteLimit) return false;
  return true;
}
uint32_t triple(uint32_t op, uint32_t a, uint32_t b, uint32_t c) { return op | a << 8 | b << 16 | c << 24; }

// The place of an int comparison among eq, ne, lt, ge, gt, le (the JVM's order), or -1. A
// comparison of two references is one of their words.
int intComparison(const Unit& u) {
  const uint32_t op = u.opcode();
  if (op >= kOpIfICmpEq && op <= kOpIfICmpLe) return static_cast<int>(op - kOpIfICmpEq);
  if (op == kOpIfACmpEq) return 0;
  if (op == kOpIfACmpNe) return 1;
  return -1;
}

// The same for a comparison with zero; ifnull and ifnonnull compare the word with 0.
int zeroComparison(const Unit& u) {
  const uint32_t op = u.opcode();
  if (op >= kOpIfEq && op <= kOpIfLe) return static_cast<int>(op - kOpIfEq);
  if (op == kOpIfNull) return 0;
  if (op == kOpIfNonNull) return 1;
  return -1;
}

// The place of a one-word array load among 32, I8, U16, I16, or -1.
int arrayLoad(const Unit& u) {
  switch (u.opcode()) {
    case kOpALoad32: return 0;
    case kOpALoadI8: return 1;
    case kOpALoadU16: return 2;
    case kOpALoadI16: return 3;
    default: return -1;
  }
}
static_assert(kOpALoadI8LL - kOpALoad32LL == 1 && kOpALoadI16LL - kOpALoad32LL == 3);
static_assert(kOpALoadI8L - kOpALoad32L == 1 && kOpALoadI16L - kOpALoad32L == 3);

// The place of a one-word primitive array store among 32, I8, 16, or -1.
int arrayStore(const Unit& u) {
  switch (u.opcode()) {
    case kOpAStore32: return 0;
    case kOpAStoreI8: return 1;
    case kOpAStore16: return 2;
    default: return -1;
  }
}
static_assert(kOpAStoreI8LLK - kOpAStore32LLK == 1 && kOpAStore16LLK - kOpAStore32LLK == 2);
static_assert(kOpAStoreI8LLL - kOpAStore32LLL == 1 && kOpAStore16LLL - kOpAStore32LLL == 2);

// The int operations that take a constant: the place of `op` among them, with the constant it
// takes (isub of k is iadd of -k in wrapping arithmetic), or -1.
int constantOperation(uint32_t op, int32_t* k) {
  constexpr uint32_t kOperations[] = {kOpIAdd, kOpIMul, kOpIAnd, kOpIOr, kOpIXor, kOpIShl, kOpIShr, kOpIUShr};
  if (op == kOpISub) {
    *k = static_cast<int32_t>(0u - static_cast<uint32_t>(*k));
    return 0;
  }
  for (int i = 0; i < 8; ++i)
    if (kOperations[i] == op) return i;
  return -1;
}
static_assert(kOpIUShrK - kOpIAddK == 7 && kOpIUShrKStore - kOpIAddKStore == 7);

// The bits of a float constant a unit pushes (ldc of a float, fconst), if it pushes one.
bool pushedBits(const Unit& u, uint32_t* bits) {
  if (u.opcode() != kOpPush32 || !u.relocs.empty()) return false;
  *bits = u.words[1];
  return true;
}
// The long constant of lconst or ldc2_w (the two words, low first), if the unit pushes one.
bool pushedLong(const Unit& u, uint64_t* v) {
  if (u.opcode() != kOpPush64 || !u.relocs.empty()) return false;
  *v = uint64_t{u.words[2]} << 32 | u.words[1];
  return true;
}
uint32_t low(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t high(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
// a - k is a + (-k) exactly, for floats as for wrapping ints and longs.
constexpr uint32_t kFloatSign = 0x80000000u;

// The place of lshl, lshr, lushr, or -1.
int longShift(const Unit& u) {
  switch (u.opcode()) {
    case kOpLShl: return 0;
    case kOpLShr: return 1;
    case kOpLUShr: return 2;
    default: return -1;
  }
}
static_assert(kOpLShrK - kOpLShlK == 1 && kOpLUShrK - kOpLShlK == 2);
static_assert(kOpLShrLK - kOpLShlLK == 1 && kOpLUShrLK - kOpLShlLK == 2);
// Locals of lload with a shift count in bits 8-13 lie in bits 14-31.
inline constexpr uint32_t kShiftedLocalLimit = 1u << 18;
// Locals of fload with the fcmpg bit 8 lie in bits 9-31.
inline constexpr uint32_t kFlaggedLocalLimit = 1u << 23;

bool isWordField(const Unit& u) { return u.opcode() == kOpGetFieldW32 || u.opcode() == kOpGetFieldRef; }
uint32_t fieldOffset(const Unit& u) { return operand(u.words[0]); }

// ---- Fusing -----------------------------------------------------------------------------------

// The fused unit of parts[0 .. count): the given words, the branch and the site of the parts
// (each at most once), the leader mark of the first part.
Unit fuse(const Unit* parts, size_t count, std::vector<uint32_t> words) {
  Unit f;
  f.words = std::move(words);
  f.leader = parts[0].leader;
  const int branchWord = kOpcodeBranch[f.opcode()];
  for (size_t i = 0; i < count; ++i) {
    const Unit& p = parts[i];
    if (!p.relocs.empty()) throw std::logic_error("a fused instruction with an image address");
    for (const Unit::Branch& b : p.branches) {
      if (branchWord < 0 || !f.branches.empty()) throw std::logic_error("a fused instruction with two branches");
      f.branches.push_back(Unit::Branch{static_cast<size_t>(branchWord), b.target});
    }
    if (p.site) {
      if (f.site) throw std::logic_error("a fused instruction with two sites");
      f.site = true;
      f.mask = p.mask;
    }
  }
  return f;
}

// The superinstruction of exactly `length` units at u[0], if there is one (u[0 .. length) lie in
// one straight run). Builds it into *out when out is given.
bool match(const Unit* u, size_t length, bool thisIsFixed, Unit* out) {
  int32_t k = 0;
  uint32_t bits = 0;
  uint64_t v = 0;
  int which = 0;
  auto make = [&](std::vector<uint32_t> words) {
    if (out != nullptr) *out = fuse(u, length, std::move(words));
    return true;
  };
  switch (length) {
    case 4:
      // aload a; iload i; push k; <x>astore, and aload a; iload i; iload v; <x>astore.
      if (isLoad(u[0]) && isLoad(u[1]) && (which = arrayStore(u[3])) >= 0) {
        const uint32_t a = localOf(u[0]), i = localOf(u[1]);
        if (pushedInt(u[2], &k) && fitsPair(a, i)) return make({pair(kOpAStore32LLK + which, a, i), static_cast<uint32_t>(k)});
        if (isLoad(u[2]) && fitBytes({a, i, localOf(u[2])})) return make({triple(kOpAStore32LLL + which, a, i, localOf(u[2]))});
      }
      // iload a; iload b; iadd / isub; istore c.
      if (isLoad(u[0]) && isLoad(u[1]) && (u[2].opcode() == kOpIAdd || u[2].opcode() == kOpISub) && isStore(u[3]) &&
          fitBytes({localOf(u[0]), localOf(u[1]), localOf(u[3])})) {
        const uint32_t op = u[2].opcode() == kOpIAdd ? kOpIAddLLStore : kOpISubLLStore;
        return make({triple(op, localOf(u[0]), localOf(u[1]), localOf(u[3]))});
      }
      // iload a; push k; iadd / isub; istore c.
      if (isLoad(u[0]) && pushedInt(u[1], &k) && (u[2].opcode() == kOpIAdd || u[2].opcode() == kOpISub) &&
          isStore(u[3]) && fitsPair(localOf(u[0]), localOf(u[3]))) {
        if (u[2].opcode() == kOpISub) k = static_cast<int32_t>(0u - static_cast<uint32_t>(k));
        return make({pair(kOpIAddLKStore, localOf(u[0]), localOf(u[3])), static_cast<uint32_t>(k)});
      }
      // fload a; push k; fcmpl / fcmpg; if<cond>.
      if (isLoad(u[0]) && pushedBits(u[1], &bits) && (u[2].opcode() == kOpFCmpL || u[2].opcode() == kOpFCmpG) &&
          (which = zeroComparison(u[3])) >= 0 && u[3].opcode() != kOpIfNull && u[3].opcode() != kOpIfNonNull &&
          localOf(u[0]) < kFlaggedLocalLimit) {
        const uint32_t greater = u[2].opcode() == kOpFCmpG ? 1 : 0;
        return make({(kOpIfFCmpEqLK + which) | greater << 8 | localOf(u[0]) << 9, bits, 0});
      }
      // aload a; iload i; iaload; istore c.
      if (isLoad(u[0]) && isLoad(u[1]) && u[2].opcode() == kOpALoad32 && isStore(u[3]) &&
          fitBytes({localOf(u[0]), localOf(u[1]), localOf(u[3])})) {
        return make({triple(kOpALoad32LLStore, localOf(u[0]), localOf(u[1]), localOf(u[3]))});
      }
      return false;
    case 3:
      // iload a; iload b; if_icmp<cond>: a comparison of two locals and its branch.
      if (isLoad(u[0]) && isLoad(u[1]) && (which = intComparison(u[2])) >= 0 && fitsPair(localOf(u[0]), localOf(u[1]))) {
        return make({pair(kOpIfICmpEqLL + which, localOf(u[0]), localOf(u[1])), 0});
      }
      // iload a; push k; if_icmp<cond>.
      if (isLoad(u[0]) && pushedInt(u[1], &k) && (which = intComparison(u[2])) >= 0) {
        return make({(kOpIfICmpEqLK + which) | localOf(u[0]) << 8, static_cast<uint32_t>(k), 0});
      }
      // aload a; iload b; <x>aload: an element by locals.
      if (isLoad(u[0]) && isLoad(u[1]) && (which = arrayLoad(u[2])) >= 0 && fitsPair(localOf(u[0]), localOf(u[1]))) {
        return make({pair(kOpALoad32LL + which, localOf(u[0]), localOf(u[1]))});
      }
      // aload a; getfield of a word; istore c.
      if (isLoad(u[0]) && isWordField(u[1]) && isStore(u[2]) && localOf(u[0]) < kLocalByteLimit &&
          fieldOffset(u[1]) <= 0xffff) {
        return make({kOpGetFieldL32Store | localOf(u[0]) << 8 | fieldOffset(u[1]) << 16, localOf(u[2])});
      }
      // push k; i<op>; istore c.
      if (pushedInt(u[0], &k) && (which = constantOperation(u[1].opcode(), &k)) >= 0 && isStore(u[2]) &&
          fitsImmediate(k)) {
        return make({(kOpIAddKStore + which) | immediate(k), localOf(u[2])});
      }
      // fload a; push k; fmul, fadd or fsub, and lload a; push k; lmul.
      if (isLoad(u[0]) && pushedBits(u[1], &bits)) {
        if (u[2].opcode() == kOpFMul) return make({kOpFMulLK | localOf(u[0]) << 8, bits});
        if (u[2].opcode() == kOpFAdd) return make({kOpFAddLK | localOf(u[0]) << 8, bits});
        if (u[2].opcode() == kOpFSub) return make({kOpFAddLK | localOf(u[0]) << 8, bits ^ kFloatSign});
      }
      if (u[0].opcode() == kOpLoad2 && pushedLong(u[1], &v) && u[2].opcode() == kOpLMul) {
        return make({kOpLMulLK | localOf(u[0]) << 8, low(v), high(v)});
      }
      // lload a; push k; lshl / lshr / lushr.
      if (u[0].opcode() == kOpLoad2 && u[1].opcode() == kOpPushImm && (which = longShift(u[2])) >= 0 &&
          localOf(u[0]) < kShiftedLocalLimit) {
        return make({(kOpLShlLK + which) | (operand(u[1].words[0]) & 63) << 8 | localOf(u[0]) << 14});
      }
      // push k; fmul; fstore c, and push k; ladd / lsub; lstore c.
      if (pushedBits(u[0], &bits) && u[1].opcode() == kOpFMul && isStore(u[2])) {
        return make({kOpFMulKStore | localOf(u[2]) << 8, bits});
      }
      if (pushedLong(u[0], &v) && (u[1].opcode() == kOpLAdd || u[1].opcode() == kOpLSub) &&
          u[2].opcode() == kOpStore2) {
        if (u[1].opcode() == kOpLSub) v = 0 - v;
        return make({kOpLAddKStore2 | localOf(u[2]) << 8, low(v), high(v)});
      }
      // this.field; ireturn or areturn: a getter.
      if (thisIsFixed && isLoad(u[0]) && localOf(u[0]) == 0 && isWordField(u[1]) &&
          (u[2].opcode() == kOpReturnWord || u[2].opcode() == kOpReturnRef)) {
        if (out != nullptr) {
          // `this` is never null: no check, so no site either.
          Unit parts[3] = {u[0], u[1], u[2]};
          parts[1].site = false;
          const uint32_t op = u[2].opcode() == kOpReturnRef ? kOpReturnFieldThisRef : kOpReturnFieldThis32;
          *out = fuse(parts, 3, {op | fieldOffset(u[1]) << 8});
        }
        return true;
      }
      return false;
    case 2:
      // iload a; if<cond> (and aload a; ifnull / ifnonnull).
      if (isLoad(u[0]) && (which = zeroComparison(u[1])) >= 0) {
        return make({(kOpIfEqL + which) | localOf(u[0]) << 8, 0});
      }
      // iload i; <x>aload with the array on the stack.
      if (isLoad(u[0]) && (which = arrayLoad(u[1])) >= 0) {
        return make({(kOpALoad32L + which) | localOf(u[0]) << 8});
      }
      // aload a; getfield of a word.
      if (isLoad(u[0]) && isWordField(u[1]) && fieldOffset(u[1]) <= 0xffff) {
        const uint32_t a = localOf(u[0]);
        if (a == 0 && thisIsFixed) {
          if (out != nullptr) {
            Unit parts[2] = {u[0], u[1]};
            parts[1].site = false;
            *out = fuse(parts, 2, {kOpGetFieldThis32 | fieldOffset(u[1]) << 8});
          }
          return true;
        }
        if (a < kLocalByteLimit) return make({kOpGetFieldL32 | a << 8 | fieldOffset(u[1]) << 16});
      }
      // iinc a k; goto: the end of a counted loop.
      if (u[0].opcode() == kOpIInc && u[1].opcode() == kOpGoto) {
        return make({u[0].words[0] - kOpIInc + kOpIIncGoto, u[0].words[1], 0});
      }
      // push k; i<op>.
      if (pushedInt(u[0], &k) && (which = constantOperation(u[1].opcode(), &k)) >= 0 && fitsImmediate(k)) {
        return make({(kOpIAddK + which) | immediate(k)});
      }
      // Constants of float and long operations: push k; fadd / fsub / fmul, ladd / lsub / lmul,
      // lshl / lshr / lushr.
      if (pushedBits(u[0], &bits)) {
        if (u[1].opcode() == kOpFAdd) return make({kOpFAddK, bits});
        if (u[1].opcode() == kOpFSub) return make({kOpFAddK, bits ^ kFloatSign});
        if (u[1].opcode() == kOpFMul) return make({kOpFMulK, bits});
      }
      if (pushedLong(u[0], &v)) {
        if (u[1].opcode() == kOpLAdd) return make({kOpLAddK, low(v), high(v)});
        if (u[1].opcode() == kOpLSub) return make({kOpLAddK, low(0 - v), high(0 - v)});
        if (u[1].opcode() == kOpLMul) return make({kOpLMulK, low(v), high(v)});
      }
      if (u[0].opcode() == kOpPushImm && (which = longShift(u[1])) >= 0) {
        return make({(kOpLShlK + which) | (operand(u[0].words[0]) & 63) << 8});
      }
      // fadd; fstore c, and ladd; lstore c.
      if (u[0].opcode() == kOpFAdd && isStore(u[1])) return make({kOpFAddStore | localOf(u[1]) << 8});
      if (u[0].opcode() == kOpLAdd && u[1].opcode() == kOpStore2) return make({kOpLAddStore2 | localOf(u[1]) << 8});
      // iload a; iload b.
      if (isLoad(u[0]) && isLoad(u[1]) && fitsPair(localOf(u[0]), localOf(u[1]))) {
        return make({pair(kOpLoadLL, localOf(u[0]), localOf(u[1]))});
      }
      return false;
    default:
      return false;
  }
}
constexpr size_t kLongestPattern = 4;

// The back edge of a loop whose test stands at its top (javac's `for` and `while`): a backward
// goto, or iinc and goto, lands on an int comparison of locals; the back edge makes the comparison
// itself and goes to its target or to the instruction after it.
void fuseLoopBackEdges(std::vector<Unit>& units, const std::vector<size_t>& start) {
  std::vector<int64_t> flowAt(units.size() + 1, -1);
  // A unit that stands for several flow instructions begins the first of them.
  for (size_t i = 0; i + 1 < start.size(); ++i)
    if (flowAt[start[i]] < 0) flowAt[start[i]] = static_cast<int64_t>(i);
  for (Unit& edge : units) {
    const uint32_t op = edge.opcode();
    if ((op != kOpGoto && op != kOpIIncGoto) || !edge.site) continue;
    const size_t testUnit = start[edge.branches.at(0).target];
    const Unit& test = units[testUnit];
    const uint32_t t = test.opcode();
    const bool locals = t >= kOpIfICmpEqLL && t <= kOpIfICmpLeLL;
    const bool constant = t >= kOpIfICmpEqLK && t <= kOpIfICmpLeLK;
    if ((!locals && !constant) || flowAt[testUnit + 1] < 0) continue;
    // eq, ne, lt, ge, gt, le as eq, lt, le, the last three with the outcomes swapped.
    constexpr uint32_t kBase[] = {0, 0, 1, 1, 2, 2};
    constexpr bool kSwapped[] = {false, true, false, true, true, false};
    const uint32_t condition = t - (locals ? kOpIfICmpEqLL : kOpIfICmpEqLK);
    uint32_t holds = test.branches.at(0).target;
    uint32_t fails = static_cast<uint32_t>(flowAt[testUnit + 1]);
    if (kSwapped[condition]) std::swap(holds, fails);
    Unit fused;
    if (op == kOpGoto) {
      fused.words.push_back(((locals ? kOpGotoIfEqLL : kOpGotoIfEqLK) + kBase[condition]) | (test.words[0] & ~0xffu));
      if (constant) fused.words.push_back(test.words[1]);
    } else {
      fused.words = {((locals ? kOpIIncGotoIfEqLL : kOpIIncGotoIfEqLK) + kBase[condition]) | (edge.words[0] & ~0xffu),
                     edge.words[1], test.words[0] & ~0xffu};
      if (constant) fused.words.push_back(test.words[1]);
    }
    const size_t first = fused.words.size();
    fused.words.push_back(0);
    fused.words.push_back(0);
    fused.branches = {Unit::Branch{first, holds}, Unit::Branch{first + 1, fails}};
    fused.site = true;
    fused.mask = edge.mask;
    fused.leader = edge.leader;
    if (static_cast<int>(first) != kOpcodeBranch[fused.opcode()] || kOpcodeWords[fused.opcode()] != fused.words.size()) {
      throw std::logic_error("a loop back edge of the wrong layout");
    }
    edge = std::move(fused);
  }
}

}  // namespace

void fuseSuperinstructions(std::vector<Unit>& units, std::vector<size_t>& start, bool thisIsFixed) {
  const size_t count = units.size();
  // The fewest instructions each straight run can take, from its end backwards: take[i] is how
  // many units the instruction that starts at i takes (1: unit i alone).
  std::vector<size_t> fewest(count + 1, 0);
  std::vector<size_t> take(count, 1);
  size_t runEnd = count;
  for (size_t i = count; i-- > 0;) {
    fewest[i] = 1 + fewest[i + 1];
    for (size_t n = 2; n <= kLongestPattern && i + n <= runEnd; ++n) {
      if (1 + fewest[i + n] < fewest[i] && match(&units[i], n, thisIsFixed, nullptr)) {
        fewest[i] = 1 + fewest[i + n];
        take[i] = n;
      }
    }
    if (units[i].leader) runEnd = i;
  }
  // The units are rewritten in place (the k-th kept or fused unit never lies beyond the units it
  // comes from), so that a large method's units are never held twice.
  size_t kept = 0;
  std::vector<size_t> moved(count + 1);
  for (size_t i = 0; i < count; i += take[i]) {
    for (size_t j = 0; j < take[i]; ++j) moved[i + j] = kept;
    if (take[i] == 1) {
      if (kept != i) units[kept] = std::move(units[i]);
    } else {
      Unit f;
      match(&units[i], take[i], thisIsFixed, &f);
      units[kept] = std::move(f);
    }
    ++kept;
  }
  moved[count] = kept;
  units.resize(kept);
  for (size_t& first : start) first = moved[first];
  fuseLoopBackEdges(units, start);
}

}  // namespace imagebuild
