// The main window's display services for the LCDUI: key-code maps, geometry, DIB sections.
#include <gtest/gtest.h>

#include <windows.h>

#include "kernel/low_memory.h"
#include "lcdui/image_buffer.h"
#include "port/vorn_display.h"
#include "port/vorn_properties.h"
#include "wince_ui_testing.h"

namespace {

TEST(Display, GameActionsAndKeyCodes) {
  const int32_t pairs[][2] = {{1, -1}, {2, -3}, {5, -4}, {6, -2}, {8, -5}, {9, '1'}, {10, '3'}, {11, '7'},
                              {12, '9'}, {100, -1}, {104, -5}, {105, -6}, {106, -7}, {107, -11}, {108, -8},
                              {3, 0}, {0, 0}, {109, 0}};
  for (const auto& p : pairs) EXPECT_EQ(Vorn_gameActionToKeyCode(p[0]), p[1]) << p[0];
  const int32_t actions[][2] = {{-1, 1}, {-2, 6}, {-3, 2}, {-4, 5}, {-5, 8}, {'2', 1}, {'4', 2}, {'6', 5},
                                {'8', 6}, {'5', 8}, {'1', 9}, {'3', 10}, {'7', 11}, {'9', 12}, {'0', 0},
                                {'#', 0}, {'*', 0}, {-6, 0}, {-12, 0}, {-9, -1}, {0, -1},
                                // Typed characters are keys without a game action; controls,
                                // surrogate halves and values beyond UTF-16 are none.
                                {'A', 0}, {'a', 0}, {' ', 0}, {0xE9, 0}, {0x1F, -1}, {0x7F, -1},
                                {0x9F, -1}, {0xD800, -1}, {0x10000, -1}};
  for (const auto& a : actions) EXPECT_EQ(Vorn_keyCodeToGameAction(a[0]), a[1]) << a[0];
  EXPECT_STREQ(Vorn_keyName(-12), "POWER");
  EXPECT_STREQ(Vorn_keyName(-5), "SELECT");
  EXPECT_STREQ(Vorn_keyName('#'), "#");
  EXPECT_STREQ(Vorn_keyName('0'), "0");
  EXPECT_STREQ(Vorn_keyName('9'), "9");
  EXPECT_EQ(Vorn_keyName(-9), nullptr);
  EXPECT_EQ(Vorn_keyName('A'), nullptr);
}

TEST(Display, GeometryLeavesRoomForTheSoftKeyBars) {
  WinceUi_SetScreenSize(480, 640);
  ScreenGeometry g = Vorn_screenGeometry();
  EXPECT_EQ(g.width, 480);
  EXPECT_EQ(g.canvasHeight, 536);
  EXPECT_EQ(g.fullScreenHeight, 640);
  EXPECT_EQ(g.background, 0xFFFFFF);
  EXPECT_EQ(g.flags, 0x1F);
  WinceUi_SetScreenSize(240, 320);
  g = Vorn_screenGeometry();
  EXPECT_EQ(g.canvasHeight, 268);
  // The test runner without soft keys loses one bar of the full screen.
  Vorn_setProperty("TCKRunnerMIDP.URL", "http://runner");
  EXPECT_EQ(Vorn_screenGeometry().fullScreenHeight, 294);
  Vorn_removeProperty("TCKRunnerMIDP.URL");
}

TEST(Display, DibSectionsOfImageBuffersHaveTheirPixelsInTheLowRegion) {
  for (const uint32_t width : {1u, 2u, 3u, 240u, 65535u}) {
    vorn::ImageBuffer b{};
    b.width = width;
    b.height = 3;
    Vorn_createDibSection(&b);
    ASSERT_NE(b.bitmap, 0u) << width;
    // The whole stride, also where it needs more than 16 bits.
    EXPECT_EQ(b.stride, (width * 2 + 3) & ~3u);
    EXPECT_TRUE(Vorn_isLowAddress(vorn::pointerFromWord<void>(b.pixels)));
    // The platform draws into the same pixels.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, vorn::pointerFromWord<HBITMAP__>(b.bitmap));
    SetPixel(dc, static_cast<int>(width) - 1, 2, RGB(255, 0, 0));
    EXPECT_EQ(vorn::imageRow(b, 2)[width - 1], 0xF800);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(Vorn_deleteDibSection(&b), 1);
    EXPECT_EQ(b.bitmap, 0u);
  }
}

TEST(Display, RgbConversions) {
  EXPECT_EQ(Vorn_rgb888To565(0x00FF8040), 0xFC08);
  EXPECT_EQ(Vorn_rgb565To888(0xFC08), 0x00F88040u);
  EXPECT_EQ(Vorn_rgb565To888(0xFFFF), 0x00F8FCF8u);
}

}  // namespace
