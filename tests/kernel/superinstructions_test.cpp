// The translator's superinstruction pass over made-up runs of translated units: which sequences it
// fuses, where it must not (across a leader, with locals beyond an operand field), which site and
// branch a fused unit keeps, and the loop back edges that make the loop's test themselves.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/code_units.h"
#include "compiler/superinstructions.h"
#include "kernel/image_code.h"

namespace imagebuild {
namespace {

using namespace vorn;

Unit unit(uint32_t op, uint32_t a = 0, std::vector<uint32_t> more = {}) {
  Unit u;
  u.words.push_back(op | a << 8);
  u.words.insert(u.words.end(), more.begin(), more.end());
  return u;
}
Unit load(uint32_t local) { return unit(kOpLoad, local); }
Unit store(uint32_t local) { return unit(kOpStore, local); }
Unit push(int32_t k) { return unit(kOpPushImm, static_cast<uint32_t>(k) & 0xffffff); }
Unit branch(uint32_t op, uint32_t target) {
  Unit u = unit(op);
  u.branches.push_back(Unit::Branch{0, target});
  return u;
}
Unit site(Unit u, std::vector<bool> mask) {
  u.site = true;
  u.mask = std::move(mask);
  return u;
}
Unit leader(Unit u) {
  u.leader = true;
  return u;
}

// The units as flow instructions of one unit each (start[i] = i).
struct Fused {
  std::vector<Unit> units;
  std::vector<size_t> start;
  explicit Fused(std::vector<Unit> u, bool thisIsFixed = false) : units(std::move(u)) {
    for (size_t i = 0; i <= units.size(); ++i) start.push_back(i);
    fuseSuperinstructions(units, start, thisIsFixed);
  }
  std::vector<uint32_t> opcodes() const {
    std::vector<uint32_t> ops;
    for (const Unit& u : units) ops.push_back(u.opcode());
    return ops;
  }
};

TEST(SuperinstructionTest, CommonSequencesBecomeOneInstruction) {
  struct Case {
    const char* what;
    std::vector<Unit> in;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"iload; iload; if_icmplt", {load(3), load(4095), branch(kOpIfICmpLt, 0)},
       {kOpIfICmpLtLL | 3 << 8 | 4095u << 20, 0}},
      {"iload; bipush; if_icmpge", {load(7), push(-100), branch(kOpIfICmpGe, 0)},
       {kOpIfICmpGeLK | 7 << 8, static_cast<uint32_t>(-100), 0}},
      {"aload; ifnonnull", {load(2), branch(kOpIfNonNull, 0)}, {kOpIfNeL | 2 << 8, 0}},
      {"if_acmpeq", {load(1), load(2), branch(kOpIfACmpEq, 0)}, {kOpIfICmpEqLL | 1 << 8 | 2 << 20, 0}},
      {"aload; iload; caload", {load(1), load(2), unit(kOpALoadU16)}, {kOpALoadU16LL | 1 << 8 | 2 << 20}},
      {"aload; iload; iaload; istore", {load(1), load(2), unit(kOpALoad32), store(3)},
       {kOpALoad32LLStore | 1 << 8 | 2 << 16 | 3u << 24}},
      {"aload; iload; iconst; bastore", {load(1), load(2), push(1), unit(kOpAStoreI8)},
       {kOpAStoreI8LLK | 1 << 8 | 2 << 20, 1}},
      {"aload; iload; iload; sastore", {load(1), load(2), load(3), unit(kOpAStore16)},
       {kOpAStore16LLL | 1 << 8 | 2 << 16 | 3u << 24}},
      {"iload; iload; isub; istore", {load(1), load(2), unit(kOpISub), store(3)},
       {kOpISubLLStore | 1 << 8 | 2 << 16 | 3u << 24}},
      {"iload; iconst; isub; istore", {load(1), push(5), unit(kOpISub), store(9)},
       {kOpIAddLKStore | 1 << 8 | 9 << 20, static_cast<uint32_t>(-5)}},
      {"bipush; ishr; istore", {push(8), unit(kOpIShr), store(4)}, {kOpIShrKStore | 8 << 8, 4}},
      {"sipush; isub", {push(300), unit(kOpISub)}, {kOpIAddK | (static_cast<uint32_t>(-300) & 0xffffff) << 8}},
      {"iinc; goto forward", {unit(kOpIInc, 5, {static_cast<uint32_t>(-1)}), branch(kOpGoto, 0)},
       {kOpIIncGoto | 5 << 8, static_cast<uint32_t>(-1), 0}},
      {"lload; bipush 70; lushr", {unit(kOpLoad2, 6), push(70), unit(kOpLUShr)}, {kOpLUShrLK | 6 << 8 | 6 << 14}},
      {"fload; fconst_2; fsub", {load(1), unit(kOpPush32, 0, {0x40000000}), unit(kOpFSub)},
       {kOpFAddLK | 1 << 8, 0xc0000000}},
      {"fload; ldc; fcmpg; ifge", {load(3), unit(kOpPush32, 0, {0x42c80000}), unit(kOpFCmpG), branch(kOpIfGe, 0)},
       {kOpIfFCmpGeLK | 1 << 8 | 3 << 9, 0x42c80000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fused r(c.in);
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0].words, c.words);
    EXPECT_EQ(r.start.back(), 1u);
  }
}

TEST(SuperinstructionTest, NothingIsFusedAcrossALeaderOrBeyondAnOperandField) {
  // The second load is a branch target: the comparison cannot take it.
  EXPECT_EQ(Fused({load(1), leader(load(2)), branch(kOpIfICmpLt, 0)}).opcodes(),
            (std::vector<uint32_t>{kOpLoad, kOpLoad, kOpIfICmpLt}));
  // Local 4096 does not fit the 12-bit fields of an LL instruction, 256 not the byte fields.
  EXPECT_EQ(Fused({load(4096), load(1), branch(kOpIfICmpLt, 0)}).opcodes(),
            (std::vector<uint32_t>{kOpLoad, kOpLoad, kOpIfICmpLt}));
  EXPECT_EQ(Fused({load(1), load(2), unit(kOpIAdd), store(256)}).opcodes(),
            (std::vector<uint32_t>{kOpLoadLL, kOpIAdd, kOpStore}));
  // A String literal is an image address, never a constant operand.
  Unit literal = unit(kOpPush32, 0, {0});
  literal.relocs.emplace_back(1, Target{});
  EXPECT_EQ(Fused({load(1), literal, branch(kOpIfACmpEq, 0)}).opcodes(),
            (std::vector<uint32_t>{kOpLoad, kOpPush32, kOpIfACmpEq}));
  // A shift of a constant too large for the field stays as it was.
  EXPECT_EQ(Fused({unit(kOpPush32, 0, {0x01000000}), unit(kOpIAdd)}).opcodes(),
            (std::vector<uint32_t>{kOpPush32, kOpIAdd}));
}

TEST(SuperinstructionTest, TheFewestInstructionsWinAndTheFusedUnitKeepsItsSiteAndBranch) {
  // Not iload 5; iload 1 fused first: the comparison of 1 and 2 makes two instructions of four.
  Fused r({load(5), load(1), load(2), branch(kOpIfICmpLt, 7)});
  EXPECT_EQ(r.opcodes(), (std::vector<uint32_t>{kOpLoad, kOpIfICmpLtLL}));
  ASSERT_EQ(r.units[1].branches.size(), 1u);
  EXPECT_EQ(r.units[1].branches[0].word, 1u);
  EXPECT_EQ(r.units[1].branches[0].target, 7u);
  EXPECT_EQ(r.start, (std::vector<size_t>{0, 1, 1, 1, 2}));
  // The array load's site, with its mask, is the fused instruction's.
  const std::vector<bool> mask = {true, false, true};
  Fused a({load(0), load(1), site(unit(kOpALoad32), mask)});
  ASSERT_EQ(a.units.size(), 1u);
  EXPECT_TRUE(a.units[0].site);
  EXPECT_EQ(a.units[0].mask, mask);
}

TEST(SuperinstructionTest, AFieldOfThisNeedsNoNullTestOnlyWhereLocalZeroStaysThis) {
  const std::vector<bool> mask = {true};
  Fused fixed({load(0), site(unit(kOpGetFieldW32, 20), mask)}, true);
  ASSERT_EQ(fixed.units.size(), 1u);
  EXPECT_EQ(fixed.units[0].words[0], kOpGetFieldThis32 | 20u << 8);
  EXPECT_FALSE(fixed.units[0].site);
  Fused other({load(0), site(unit(kOpGetFieldRef, 20), mask)}, false);
  ASSERT_EQ(other.units.size(), 1u);
  EXPECT_EQ(other.units[0].words[0], kOpGetFieldL32 | 0u << 8 | 20u << 16);
  EXPECT_TRUE(other.units[0].site);
  EXPECT_EQ(Fused({load(0), site(unit(kOpGetFieldW32, 12), mask), unit(kOpReturnRef)}, true).opcodes(),
            (std::vector<uint32_t>{kOpReturnFieldThisRef}));
}

TEST(SuperinstructionTest, ALoopsBackEdgeMakesTheTestAtItsTop) {
  // 0: iload i; 1: iload n; 2: if_icmpge 6; 3: body; 4: iinc i 1; 5: goto 0 (backward: a site);
  // 6: after the loop.
  const std::vector<bool> mask = {false, false};
  std::vector<Unit> loop = {leader(load(1)),
                            load(2),
                            branch(kOpIfICmpGe, 6),
                            leader(unit(kOpNop)),
                            unit(kOpIInc, 1, {1}),
                            site(branch(kOpGoto, 0), mask),
                            leader(unit(kOpReturnVoid))};
  Fused r(loop);
  ASSERT_EQ(r.opcodes(), (std::vector<uint32_t>{kOpIfICmpGeLL, kOpNop, kOpIIncGotoIfLtLL, kOpReturnVoid}));
  const Unit& edge = r.units[2];
  // i += 1; then i < n goes on with the body (flow instruction 3), else out of the loop (6).
  EXPECT_EQ(edge.words[0], kOpIIncGotoIfLtLL | 1u << 8);
  EXPECT_EQ(edge.words[1], 1u);
  EXPECT_EQ(edge.words[2], 1u << 8 | 2u << 20);
  ASSERT_EQ(edge.branches.size(), 2u);
  EXPECT_EQ(edge.branches[0].word, 3u);
  EXPECT_EQ(edge.branches[0].target, 3u);
  EXPECT_EQ(edge.branches[1].word, 4u);
  EXPECT_EQ(edge.branches[1].target, 6u);
  EXPECT_TRUE(edge.site);
  EXPECT_EQ(edge.mask, mask);
  // A forward goto is no back edge; nor is one whose target is no comparison of locals.
  loop[5] = branch(kOpGoto, 0);
  EXPECT_EQ(Fused(loop).opcodes()[2], kOpIIncGoto);
  EXPECT_EQ(Fused({leader(load(1)), site(branch(kOpGoto, 0), mask)}).opcodes(),
            (std::vector<uint32_t>{kOpLoad, kOpGoto}));
}

}  // namespace
}  // namespace imagebuild
