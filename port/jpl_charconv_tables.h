// The constant tables of the code-page converters (generated into jpl_charconv_tables.cpp by
// port/tools/gen_codepages.py).
#pragma once

#include <cstdint>

// One block of an encoding index: the code points base to base + 31; bit k of the bitmap is set
// when base + k is encodable, and its byte pair is codes[start + number of set bits below bit k].
struct DbcsIndexBlock {
  uint16_t base;
  uint16_t start;
  uint32_t bitmap;
};
static_assert(sizeof(DbcsIndexBlock) == 8 && alignof(DbcsIndexBlock) == 4);

// A single-byte page kept as a table: the UTF-16 value of byte 0xA1 + i in cells[i], 0xFFFD for a
// byte the page leaves undefined; the 96th cell is spare.
struct SingleBytePageTable {
  int id;
  uint16_t cells[96];
};

constexpr int kSingleByteTablePageCount = 9;
constexpr int kGb2312Rows = 81;
constexpr int kGb2312Columns = 94;
constexpr int kBig5Rows = 89;
constexpr int kBig5Columns = 157;
constexpr int kDbcsIndexBlocks_gb2312 = 589;
constexpr int kDbcsIndexCodes_gb2312 = 7445;
constexpr int kDbcsIndexBlocks_big5 = 975;
constexpr int kDbcsIndexCodes_big5 = 18455;

extern const SingleBytePageTable jpl_charconv_singleByteTables[kSingleByteTablePageCount];
extern const uint16_t jpl_charconv_gb2312Table[kGb2312Rows][kGb2312Columns];
extern const uint16_t jpl_charconv_big5Table[kBig5Rows][kBig5Columns];
extern const DbcsIndexBlock jpl_charconv_gb2312IndexBlocks[kDbcsIndexBlocks_gb2312];
extern const uint16_t jpl_charconv_gb2312IndexCodes[kDbcsIndexCodes_gb2312];
extern const DbcsIndexBlock jpl_charconv_big5IndexBlocks[kDbcsIndexBlocks_big5];
extern const uint16_t jpl_charconv_big5IndexCodes[kDbcsIndexCodes_big5];
