#include "image/build/superinstructions.h"

#include <stdexcept>

#include "kernel/image_code.h"

namespace imagebuild {

using namespace vorn;

namespace {

// The constant a unit pushes (an int of an iconst, bipush, sipush or ldc), if it pushes one.
bool pushedConstant(const Unit& u, int32_t* k) {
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

bool isLoad(const Unit& u) { return u.opcode() == kOpLoad; }
uint32_t localOf(const Unit& u) { return operand(u.words[0]); }
bool fitsPair(uint32_t a, uint32_t b) { return a < kLocalPairLimit && b < kLocalPairLimit; }
uint32_t pair(uint32_t op, uint32_t a, uint32_t b) { return op | a << 8 | b << 20; }

// The position of an int comparison among eq, ne, lt, ge, gt, le (the JVM's order), or -1. A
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

// The array element kind of a one-word array load, as its place among 32, I8, U16, I16, or -1.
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

// The superinstruction of `push k; i<op>`, with the constant it takes; false when there is none.
bool constantOperation(uint32_t op, int32_t k, uint32_t* fused, int32_t* operand) {
  *operand = k;
  switch (op) {
    case kOpIAdd: *fused = kOpIAddK; break;
    case kOpISub:
      // x - k is x + (-k) in wrapping arithmetic; -k must fit the field as well.
      if (k == kImmediateMin) return false;
      *fused = kOpIAddK;
      *operand = -k;
      break;
    case kOpIMul: *fused = kOpIMulK; break;
    case kOpIAnd: *fused = kOpIAndK; break;
    case kOpIOr: *fused = kOpIOrK; break;
    case kOpIXor: *fused = kOpIXorK; break;
    case kOpIShl: *fused = kOpIShlK; break;
    case kOpIShr: *fused = kOpIShrK; break;
    case kOpIUShr: *fused = kOpIUShrK; break;
    default: return false;
  }
  return *operand >= kImmediateMin && *operand <= kImmediateMax;
}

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

// Tries every superinstruction at u[0] over the n units of the straight run that start there.
// Returns how many units the best match takes (0: none), and the fused unit when out is given.
size_t match(const Unit* u, size_t n, bool thisIsFixed, Unit* out) {
  const uint32_t op0 = u[0].opcode();
  const uint32_t op1 = n > 1 ? u[1].opcode() : uint32_t{kOpNop};
  int32_t k = 0;
  // iload a; iload b; if_icmp<cond>: a comparison of two locals and its branch.
  if (n >= 3 && isLoad(u[0]) && isLoad(u[1]) && intComparison(u[2]) >= 0 && fitsPair(localOf(u[0]), localOf(u[1]))) {
    if (out) *out = fuse(u, 3, {pair(kOpIfICmpEqLL + intComparison(u[2]), localOf(u[0]), localOf(u[1])), 0});
    return 3;
  }
  // iload a; push k; if_icmp<cond>.
  if (n >= 3 && isLoad(u[0]) && pushedConstant(u[1], &k) && intComparison(u[2]) >= 0) {
    if (out) *out = fuse(u, 3, {(kOpIfICmpEqLK + intComparison(u[2])) | localOf(u[0]) << 8, static_cast<uint32_t>(k), 0});
    return 3;
  }
  // aload a; iload b; <x>aload: an element by locals.
  if (n >= 3 && isLoad(u[0]) && isLoad(u[1]) && arrayLoad(u[2]) >= 0 && fitsPair(localOf(u[0]), localOf(u[1]))) {
    if (out) *out = fuse(u, 3, {pair(kOpALoad32LL + arrayLoad(u[2]), localOf(u[0]), localOf(u[1]))});
    return 3;
  }
  if (n < 2) return 0;
  // iload a; if<cond> (and aload a; ifnull / ifnonnull).
  if (isLoad(u[0]) && zeroComparison(u[1]) >= 0) {
    if (out) *out = fuse(u, 2, {(kOpIfEqL + zeroComparison(u[1])) | localOf(u[0]) << 8, 0});
    return 2;
  }
  // iload b; <x>aload with the array on the stack.
  if (isLoad(u[0]) && arrayLoad(u[1]) >= 0) {
    if (out) *out = fuse(u, 2, {(kOpALoad32L + arrayLoad(u[1])) | localOf(u[0]) << 8});
    return 2;
  }
  // aload a; getfield of a word.
  if (isLoad(u[0]) && (op1 == kOpGetFieldW32 || op1 == kOpGetFieldRef) && operand(u[1].words[0]) <= 0xffff) {
    const uint32_t a = localOf(u[0]);
    const uint32_t offset = operand(u[1].words[0]);
    if (a == 0 && thisIsFixed) {
      // `this` is never null: no check, so no site either.
      if (out) {
        Unit plain = u[1];
        plain.site = false;
        const Unit parts[2] = {u[0], plain};
        *out = fuse(parts, 2, {kOpGetFieldThis32 | offset << 8});
      }
      return 2;
    }
    if (a <= 0xff) {
      if (out) *out = fuse(u, 2, {kOpGetFieldL32 | a << 8 | offset << 16});
      return 2;
    }
  }
  // iinc a k; goto: the end of a counted loop.
  if (op0 == kOpIInc && op1 == kOpGoto) {
    if (out) *out = fuse(u, 2, {u[0].words[0] - kOpIInc + kOpIIncGoto, u[0].words[1], 0});
    return 2;
  }
  // push k; i<op>.
  uint32_t fused = 0;
  int32_t operandK = 0;
  if (op0 == kOpPushImm && pushedConstant(u[0], &k) && constantOperation(op1, k, &fused, &operandK)) {
    if (out) *out = fuse(u, 2, {fused | (static_cast<uint32_t>(operandK) & 0xffffff) << 8});
    return 2;
  }
  // iload a; iload b.
  if (isLoad(u[0]) && isLoad(u[1]) && fitsPair(localOf(u[0]), localOf(u[1]))) {
    if (out) *out = fuse(u, 2, {pair(kOpLoadLL, localOf(u[0]), localOf(u[1]))});
    return 2;
  }
  return 0;
}

}  // namespace

std::vector<size_t> fuseSuperinstructions(std::vector<Unit>& units, bool thisIsFixed) {
  const size_t count = units.size();
  // The fewest instructions each straight run can take, from its end backwards: take[i] is how
  // many units the instruction that starts at i takes (1: unit i alone).
  std::vector<size_t> fewest(count + 1, 0);
  std::vector<size_t> take(count, 1);
  size_t runEnd = count;
  for (size_t i = count; i-- > 0;) {
    fewest[i] = 1 + fewest[i + 1];
    const size_t n = match(&units[i], runEnd - i, thisIsFixed, nullptr);
    if (n > 1 && 1 + fewest[i + n] < fewest[i]) {
      fewest[i] = 1 + fewest[i + n];
      take[i] = n;
    }
    if (units[i].leader) {
      runEnd = i;
    }
  }
  std::vector<Unit> out;
  std::vector<size_t> moved(count + 1);
  for (size_t i = 0; i < count;) {
    moved[i] = out.size();
    if (take[i] == 1) {
      out.push_back(std::move(units[i]));
      ++i;
      continue;
    }
    Unit f;
    match(&units[i], take[i], thisIsFixed, &f);
    for (size_t j = 1; j < take[i]; ++j) moved[i + j] = out.size();
    out.push_back(std::move(f));
    i += take[i];
  }
  moved[count] = out.size();
  units = std::move(out);
  return moved;
}

}  // namespace imagebuild
