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

// isText(x, y): whether the pixel has the text's colour. The picture is width x height.
template <class IsText>
void expectInkLinesUp(const int32_t* record, int32_t width, int32_t height, const IsText& isText) {
  constexpr int32_t kHCenter = 1, kRight = 8, kBottom = 32, kBaseline = 64;
  const int32_t x = record[0], y = record[1], anchor = record[2], textWidth = record[3], textHeight = record[4];
  const int32_t baseline = record[5];
  const bool underlined = record[6] != 0;
  SCOPED_TRACE("string at " + std::to_string(x) + "," + std::to_string(y) + " anchor " + std::to_string(anchor));
  // The text's cell, with room around it: strings are further apart than that.
  int32_t left = x, top = y;
  if ((anchor & kHCenter) != 0) left = x - textWidth / 2;
  if ((anchor & kRight) != 0) left = x - textWidth;
  if ((anchor & kBaseline) != 0) top = y - baseline;
  if ((anchor & kBottom) != 0) top = y - textHeight;
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  for (int32_t py = std::max(top - 3, 0); py < std::min(top + textHeight + 3, height); ++py) {
    for (int32_t px = std::max(left - 6, 0); px < std::min(left + textWidth + 6, width); ++px) {
      if (!isText(px, py)) continue;
      x1 = std::min(x1, px);
      y1 = std::min(y1, py);
      x2 = std::max(x2, px + 1);
      y2 = std::max(y2, py + 1);
    }
  }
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
