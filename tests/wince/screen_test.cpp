// When the screen PNG is written: after drawing, at most twice a second while the drawing goes on
// (the last drawing at most 500 ms late, also for a loop that waits in GetMessage), at once
// when a script's screen command asks, and before the program's last shown window goes.
#include "tests/support/bounded_wait.h"
#include "tests/wince/ui_support.h"
#include "wince_testing.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kIntervalMs = 500;

// The colour the window paints itself, as the PNG holds it (RGB565 expanded, low bits zero).
std::atomic<COLORREF> g_colour{RGB(248, 0, 0)};

LRESULT CALLBACK paintColour(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    RECT r{0, 0, 40, 40};
    HBRUSH brush = CreateSolidBrush(g_colour.load());
    FillRect(ps.hdc, &r, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

constexpr COLORREF kRed = RGB(248, 0, 0);
constexpr COLORREF kGreen = RGB(0, 252, 0);
constexpr COLORREF kBlue = RGB(0, 0, 248);

// A window at (0, 40) on the fake clock, with VORN_SCREEN_PNG naming a file of the test's own.
class ScreenWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("screen-png-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    png_ = (folder_ / "screen.png").string();
    setenv("VORN_SCREEN_PNG", png_.c_str(), 1);
    WinceUi_ReloadSettings();
    uitest::registerClass(u"ScreenPngColour", paintColour);
    g_colour = kRed;
    window_ = CreateWindowExW(0, u"ScreenPngColour", u"", WS_VISIBLE, 0, 40, 40, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
    unsetenv("VORN_SCREEN_PNG");
    WinceUi_ReloadSettings();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // The window paints the colour (the screen changes), and the thread's messages are handled.
  void paint(COLORREF colour) {
    g_colour = colour;
    InvalidateRect(window_, nullptr, FALSE);
    uitest::pumpWaiting();
  }
  // The colour the PNG shows where the window is; 0xFFFFFFFF without a readable PNG.
  COLORREF shown() const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png_.c_str())) return 0xFFFFFFFF;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return 0xFFFFFFFF;
    const png_byte* p = &rgb[(static_cast<size_t>(50) * image.width + 10) * 3];
    return RGB(p[0], p[1], p[2]);
  }

  wince::FakeClock clock_;
  wince::ScopedClock installed_{clock_};
  std::filesystem::path folder_;
  std::string png_;
  HWND window_ = nullptr;
};

TEST_F(ScreenWrites, DrawingIsWrittenAtMostTwiceASecond) {
  uitest::pumpWaiting();
  EXPECT_EQ(shown(), kRed) << "the first screen is written at once";
  paint(kGreen);
  EXPECT_EQ(shown(), kRed) << "not again within 500 ms";
  clock_.advance(kIntervalMs - 1);
  uitest::pumpWaiting();
  EXPECT_EQ(shown(), kRed);
  clock_.advance(1);
  uitest::pumpWaiting();
  EXPECT_EQ(shown(), kGreen) << "the drawing of the last 500 ms, once they have passed";
  // After a quiet spell the next drawing is written at once.
  clock_.advance(kIntervalMs * 4);
  paint(kBlue);
  EXPECT_EQ(shown(), kBlue);
}

// A loop that waits for its next message wakes for a drawing that is due later, as for a timer.
TEST_F(ScreenWrites, ALoopWaitingInGetMessageWritesTheDrawingWhenItIsDue) {
  uitest::Watchdog watchdog(20);
  uitest::pumpWaiting();
  paint(kGreen);
  ASSERT_EQ(shown(), kRed);
  const DWORD loop = GetCurrentThreadId();
  std::atomic<bool> seen{false};
  std::thread clockHand([&] {
    ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the loop's wait in GetMessage"));
    clock_.advance(kIntervalMs);
    seen = testsupport::waitUntil([&] { return shown() == kGreen; }, "the green screen in the PNG");
    PostThreadMessageW(loop, WM_USER, 0, 0);
  });
  MSG msg;
  EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  clockHand.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_TRUE(seen) << "written from within the waiting loop";
}

// The window that goes last takes the screen it showed into the PNG, whatever the rate.
TEST_F(ScreenWrites, TheLastWindowsEndWritesTheScreenItShowed) {
  uitest::pumpWaiting();
  paint(kGreen);
  ASSERT_EQ(shown(), kRed);
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_EQ(shown(), kGreen);
}

// The screen command: the PNG is written at the next idle moment whatever the rate, and the input
// after it waits until it has been.
TEST_F(ScreenWrites, AScriptsScreenCommandWritesAtOnceAndHoldsTheInputUntilThen) {
  uitest::Watchdog watchdog(20);
  uitest::pumpWaiting();
  paint(kGreen);
  ASSERT_EQ(shown(), kRed);
  SetFocus(window_);
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("screen\nkey 1\n", &steps, &error)) << error;
  HANDLE feeder = WinceUi_StartInputFeeder(steps, window_);
  ASSERT_NE(feeder, nullptr);
  // The loop goes idle, writes, and only then does the key come.
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN), 0);
  EXPECT_EQ(shown(), kGreen) << "written before the key was fed, with no time passed";
  EXPECT_EQ(WaitForSingleObject(feeder, 10000), WAIT_OBJECT_0) << "the feeder's end";
  CloseHandle(feeder);
  uitest::pumpWaiting();
}

// The writer's PNG as libpng reads it back, at odd sizes: every pixel of a picture that packs
// badly (noise), of one of long flat runs, and of screen-like pictures whose rows repeat the one
// above in whole or in part and hold runs of every length (over deflate's 258-byte limit, across
// row ends), in rows as long as a match can reach back over and one pixel longer.
TEST(PngWriter, LibpngReadsBackEveryPixel) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("png-writer-" + std::to_string(getpid()) + ".png");
  enum class Picture { Noise, Flat, Screen };
  struct Case {
    int width, height;
    Picture picture;
  };
  // 1 + 3 * 10922 bytes a row is the farthest deflate reaches back.
  for (const Case c : {Case{240, 320, Picture::Noise}, Case{241, 7, Picture::Noise}, Case{1, 1, Picture::Flat},
                       Case{480, 640, Picture::Flat}, Case{240, 320, Picture::Screen}, Case{1, 300, Picture::Screen},
                       Case{86, 40, Picture::Screen}, Case{10922, 6, Picture::Screen}, Case{10923, 6, Picture::Screen}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    WinceUi_Frame frame;
    frame.width = c.width;
    frame.height = c.height;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
      seed = seed * 1103515245 + 12345;
      return (seed >> 8) % below;
    };
    const uint16_t palette[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    for (int y = 0; y < c.height; ++y) {
      const size_t rowStart = frame.pixels.size();
      const uint32_t rowKind = next(4);  // the row above again, the row above in part, or new
      for (int x = 0; x < c.width;) {
        if (c.picture == Picture::Noise) {
          frame.pixels.push_back(static_cast<uint16_t>(next(65536)));
          ++x;
          continue;
        }
        if (c.picture == Picture::Flat) {
          frame.pixels.push_back(static_cast<uint16_t>((static_cast<size_t>(y) * c.width + x) / 1000 * 0x0821));
          ++x;
          continue;
        }
        const int run = std::min<int>(c.width - x, 1 + static_cast<int>(next(next(2) ? 4 : 200)));
        const bool fromAbove = y > 0 && (rowKind == 0 || (rowKind == 1 && next(2) == 0));
        const uint16_t colour = palette[next(std::size(palette))];
        for (int i = 0; i < run; ++i, ++x) {
          const uint16_t p = fromAbove ? frame.pixels[rowStart + x - c.width] : colour;
          frame.pixels.push_back(p);
        }
      }
    }
    ASSERT_TRUE(WinceUi_WritePng(path.c_str(), &frame));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, static_cast<png_uint_32>(c.width));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(c.height));
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
      const uint16_t p = frame.pixels[i];
      ASSERT_EQ(rgb[i * 3], (p >> 11) << 3) << i;
      ASSERT_EQ(rgb[i * 3 + 1], ((p >> 5) & 0x3F) << 2) << i;
      ASSERT_EQ(rgb[i * 3 + 2], (p & 0x1F) << 3) << i;
    }
  }
  std::filesystem::remove(path);
  WinceUi_Frame broken;
  broken.width = 2;
  broken.height = 2;
  broken.pixels.resize(3);
  EXPECT_FALSE(WinceUi_WritePng(path.c_str(), &broken)) << "pixels that do not fill the frame";
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScreenCommand, ParsesAloneAndGoesOnAtOnceWithoutAPng) {
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("wait 20\nSCREEN\n", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].await, WinceUi_Await::Screen);
  EXPECT_EQ(steps[0].delayMs, 20u);
  EXPECT_EQ(steps[0].limitMs, kWinceUi_AwaitDefaultMs);
  EXPECT_FALSE(WinceUi_ParseInputScript("screen now\n", &steps, &error));
  EXPECT_EQ(error, "line 1: screen takes nothing after it");

  // Without a PNG nothing is written and nothing holds the input back.
  uitest::Watchdog watchdog(20);
  unsetenv("VORN_SCREEN_PNG");
  WinceUi_ReloadSettings();
  ASSERT_TRUE(WinceUi_ParseInputScript("screen\n", &steps, &error)) << error;
  HANDLE feeder = WinceUi_StartInputFeeder(steps, nullptr);
  ASSERT_NE(feeder, nullptr);
  // No message loop of this process runs meanwhile.
  ASSERT_EQ(WaitForSingleObject(feeder, 10000), WAIT_OBJECT_0) << "the feeder's end";
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(feeder, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(feeder);
}

}  // namespace
