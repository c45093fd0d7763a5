// Settings of the display (screen size, system colours), key input translation and the screen
// written as a PNG.
#include "tests/wince/ui_support.h"
#include "wince_testing.h"

#include <png.h>

#include <string>
#include <vector>

namespace {

TEST(Settings, ScreenSizeComesFromTheEnvironmentAndScalesTheMetrics) {
  setenv("VORN_SCREEN", "480x640", 1);
  WinceUi_ReloadSettings();  // read when first needed: perhaps already, by an earlier test
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 26);
  WinceUi_SetScreenSize(240, 320);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 13);
  EXPECT_EQ(GetSystemMetrics(9999), 0);
  unsetenv("VORN_SCREEN");
  WinceUi_ReloadSettings();
}

TEST(Settings, SystemColoursComeFromTheRegistryAndFollowChanges) {
  wince::registryReset();
  // COLOR_SCROLLBAR and COLOR_BACKGROUND from the platform's own key; the rest keep the defaults.
  wince::registryLoadSeedText(
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\GWE]\n\"SysColor\"=hex:11,22,33,00,44,55,66,00\n");
  WinceUi_ReloadSettings();
  EXPECT_EQ(GetSysColor(COLOR_SCROLLBAR), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(GetSysColor(COLOR_BACKGROUND | SYS_COLOR_INDEX_FLAG), RGB(0x44, 0x55, 0x66));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  HBRUSH b = GetSysColorBrush(COLOR_HIGHLIGHT);
  EXPECT_EQ(GetSysColorBrush(COLOR_HIGHLIGHT), b);
  EXPECT_TRUE(DeleteObject(b));  // ignored: system brushes stay
  WinceUi_SetSysColor(COLOR_HIGHLIGHT, RGB(1, 2, 3));
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectW(b, sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  EXPECT_EQ(GetSysColorBrush(99), nullptr);
  wince::registryReset();
  WinceUi_ReloadSettings();
  ASSERT_EQ(GetObjectW(b, sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_HIGHLIGHT)) << "the brush follows the colours read again";
}

TEST(Input, TranslateMessagePostsTheCharacterOfAKey) {
  struct Case {
    UINT vk;
    bool shift;
    WCHAR ch;  // 0: no WM_CHAR
  } cases[] = {{'5', false, u'5'}, {'3', true, u'#'}, {'A', false, u'a'}, {'A', true, u'A'},
               {VK_BACK, false, 8},  {VK_UP, false, 0}, {VK_F1, false, 0}};
  for (const Case& c : cases) {
    WinceUi_SetKeyState(VK_SHIFT, c.shift);
    MSG key{nullptr, WM_KEYDOWN, c.vk, 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&key));
    MSG out;
    BOOL got = PeekMessageW(&out, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(got != FALSE, c.ch != 0) << c.vk;
    if (got) {
      EXPECT_EQ(out.message, static_cast<UINT>(WM_CHAR));
      EXPECT_EQ(out.wParam, c.ch);
    }
  }
  WinceUi_SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

LRESULT CALLBACK paintRed(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    RECT r{0, 0, 8, 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(ps.hdc, &r, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(Screen, WrittenPngHoldsTheComposedPixels) {
  uitest::registerClass(u"Red", paintRed, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  // Below the task bar, which the shell draws over the top 26 rows.
  HWND h = CreateWindowExW(0, u"Red", u"", WS_VISIBLE, 4, 46, 20, 10, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  WinceUi_Frame f = WinceUi_ComposeScreen();
  char dir[] = "/tmp/wince-png-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/screen.png";
  ASSERT_TRUE(WinceUi_WritePng(path.c_str(), nullptr));
  // Read back with libpng's own reader.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(img.width, 240u);
  ASSERT_EQ(img.height, 320u);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x) {
      uint16_t p = f.at(x, y);
      const png_byte* px = &rgb[(static_cast<size_t>(y) * 240 + x) * 3];
      ASSERT_EQ(px[0], (p >> 11) << 3);
      ASSERT_EQ(px[1], ((p >> 5) & 0x3F) << 2);
      ASSERT_EQ(px[2], (p & 0x1F) << 3);
    }
  EXPECT_EQ(f.at(4, 46), 0xF800);     // red corner of the window
  EXPECT_EQ(f.at(12, 46), 0xFFFF);    // the class background
  EXPECT_EQ(f.at(3, 46), 0x0410);     // the desktop
  EXPECT_FALSE(WinceUi_WritePng("/nonexistent-folder/x.png", nullptr));
  std::remove(path.c_str());
  rmdir(dir);
  DestroyWindow(h);
}

TEST(Screen, TheScreenSettingWritesAPngWhenTheLoopGoesIdle) {
  char dir[] = "/tmp/wince-png-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/live.png";
  setenv("VORN_SCREEN_PNG", path.c_str(), 1);
  WinceUi_ReloadSettings();  // read when first needed: perhaps already, by an earlier test
  uitest::registerClass(u"Red", paintRed, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  HWND h = CreateWindowExW(0, u"Red", u"", WS_VISIBLE, 0, 40, 30, 30, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // The last PeekMessage found nothing to do: the picture is there, showing the painted window.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
  const png_byte* corner = &rgb[static_cast<size_t>(40) * 240 * 3];
  EXPECT_EQ(corner[0], 0xF8);  // red at (0, 40), below the task bar
  EXPECT_EQ(corner[1], 0);
  DestroyWindow(h);
  unsetenv("VORN_SCREEN_PNG");
  WinceUi_ReloadSettings();
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

TEST(MessageBox, AnswersWithTheDefaultButtonOrTheAnswerSetAndRecordsTheBox) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_OK, IDOK},
               {MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
               {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}};
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.answer) << c.type;
  WinceUi_SetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"http://example.com", u"Open URL ?", MB_YESNO), IDNO);
  WinceUi_MessageBoxRecord r = WinceUi_LastMessageBox();
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.text, u"http://example.com");
  EXPECT_EQ(r.caption, u"Open URL ?");
  EXPECT_EQ(r.type, static_cast<UINT>(MB_YESNO));
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(101)), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
}

}  // namespace
