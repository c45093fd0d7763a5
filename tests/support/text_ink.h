// The ink of a drawn string held against what its Font reported: right-anchored ink ends exactly
// at x, left-anchored ink starts at x (up to a left bearing) and ends within a pixel or two of
// x + stringWidth, centred ink is centred, and the ink stays inside the string's cell; baseline-
// anchored ink (not underlined) sits on y, bottom-anchored ink above it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace testsupport {

// One string as the text picture records it: x, y, anchor, stringWidth, height, baseline position,
// underlined (0 or 1).
inline constexpr int kTextRecord = 7;
// The Graphics anchors the records use.
inline constexpr int32_t kHCenter = 1, kRight = 8, kBottom = 32, kBaseline = 64;

// Where the ink of one recorded string lies: the box of the text-coloured pixels in and around
// its cell (cells are further apart than the margin). isText(x, y): whether the pixel has the
// text's colour; the picture is width x height.
struct InkBox {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;  // right, bottom exclusive
  bool empty() const { return left >= right; }
};

// The string's cell: its top-left corner from the anchor.
inline void textCell(const int32_t* record, int32_t* left, int32_t* top) {
  const int32_t x = record[0], y = record[1], anchor = record[2], textWidth = record[3], textHeight = record[4];
  *left = x;
  *top = y;
  if ((anchor & kHCenter) != 0) *left = x - textWidth / 2;
  if ((anchor & kRight) != 0) *left = x - textWidth;
  if ((anchor & kBaseline) != 0) *top = y - record[5];
  if ((anchor & kBottom) != 0) *top = y - textHeight;
}

template <class IsText>
InkBox inkOf(const int32_t* record, int32_t width, int32_t height, const IsText& isText) {
  const int32_t textWidth = record[3], textHeight = record[4];
  int32_t left = 0, top = 0;
  textCell(record, &left, &top);
  InkBox box;
  for (int32_t py = std::max(top - 3, 0); py < std::min(top + textHeight + 3, height); ++py) {
    for (int32_t px = std::max(left - 6, 0); px < std::min(left + textWidth + 6, width); ++px) {
      if (!isText(px, py)) continue;
      box.left = std::min(box.left, px);
      box.top = std::min(box.top, py);
      box.right = std::max(box.right, px + 1);
      box.bottom = std::max(box.bottom, py + 1);
    }
  }
  return box;
}

template <class IsText>
void expectInkLinesUp(const int32_t* record, int32_t width, int32_t height, const IsText& isText) {
  const int32_t x = record[0], y = record[1], anchor = record[2], textWidth = record[3], textHeight = record[4];
  const bool underlined = record[6] != 0;
  SCOPED_TRACE("string at " + std::to_string(x) + "," + std::to_string(y) + " anchor " + std::to_string(anchor));
  int32_t left = 0, top = 0;
  textCell(record, &left, &top);
  const InkBox ink = inkOf(record, width, height, isText);
  const int32_t x1 = ink.left, y1 = ink.top, x2 = ink.right, y2 = ink.bottom;
  ASSERT_LT(x1, x2) << "no ink";
  if ((anchor & kRight) != 0) {
    EXPECT_EQ(x2, x);
    EXPECT_NEAR(x1, x - textWidth, 3);
  } else if ((anchor & kHCenter) != 0) {
    EXPECT_NEAR(x1 + x2, 2 * x, 3);
    EXPECT_NEAR(x2 - x1, textWidth, 4);
  } else {
    EXPECT_GE(x1, x);
    EXPECT_LE(x1, x + 2);
    EXPECT_NEAR(x2, x + textWidth, 2);
  }
  EXPECT_GE(y1, top);
  EXPECT_LE(y2, top + textHeight);
  if ((anchor & kBaseline) != 0 && !underlined) {
    EXPECT_EQ(y2, y);
  }
  if ((anchor & kBottom) != 0) {
    EXPECT_LE(y2, y);
  }
}

}  // namespace testsupport
