// The device natives' port side over the stand-in's models: vibration under an injected clock, the
// backlight's power states, display rotation, the UI thread's platform requests, the browser, the
// dialler and the help viewer, and long registry strings.
#include "port/wince_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kernel/vorn_assert.h"
#include "port/jpl_deviceinfo.h"
#include "port/jpl_platform_request.h"
#include "port/jpl_registry.h"
#include "port/jpl_zip.h"
#include "port/vorn_os_locale.h"
#include "port/vorn_properties.h"
#include "tests/port/main_window_thread.h"
#include "tests/support/temp_device_root.h"
#include "wince_hardware_testing.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

namespace {

constexpr int kOff = 0;
constexpr int kOn = 1;

// The states LED 1 went through (1 on, 0 off), with the on-times of the "on" settings.
std::vector<std::pair<int, LONG>> vibratorHistory() {
  std::vector<std::pair<int, LONG>> out;
  for (const NLED_SETTINGS_INFO& s : wince::ledHistory()) {
    if (s.LedNum == 1) out.emplace_back(s.OffOnBlink, s.OffOnBlink == kOn ? s.OnTime : 0);
  }
  return out;
}

// Waits (in real time, at most 5 s) until LED 1 has gone through `count` settings.
bool awaitVibratorSettings(size_t count) {
  for (int i = 0; i < 5000; ++i) {
    if (vibratorHistory().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Whether the named event exists (opening it would find it).
bool vibrateEventExists() {
  HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, u"Vibrate Event");
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(probe);
  return existed;
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_resetDevicesForTesting();
    wince::resetHardware();
    WinceUi_ResetMessageBoxes();
  }
  void TearDown() override {
    Vorn_resetDevicesForTesting();
    wince::resetHardware();
  }
  wince::FakeClock clock_;
};

TEST_F(Devices, VibrationUntilStoppedRunsUntilTheStop) {
  wince::ScopedClock scoped(clock_);
  EXPECT_EQ(OPL_os_deviceSetState(nullptr, kDeviceVibrator, 1), 1);
  ASSERT_EQ(vibratorHistory().size(), 2u) << "the stop before it, then on";
  EXPECT_EQ(vibratorHistory()[1], std::make_pair(kOn, LONG{-1}));
  clock_.advance(3600 * 1000);
  // The timer thread waits without a time limit: nothing blocks on the clock, and an hour changes
  // nothing.
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kOn) << "no time limit";
  EXPECT_TRUE(vibrateEventExists());
  EXPECT_EQ(OPL_os_deviceSetState(nullptr, kDeviceVibrator, 0), 1);
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kOff) << "off when the stop returns: the timer thread has ended";
  using History = std::vector<std::pair<int, LONG>>;
  EXPECT_EQ(vibratorHistory(), History({{kOff, 0}, {kOn, -1}, {kOff, 0}})) << "switched off by the stop only";
  EXPECT_FALSE(vibrateEventExists()) << "the event and thread handles are closed";
}

TEST_F(Devices, ASecondVibrationStopsTheFirstAndRunsItsOwnTime) {
  wince::ScopedClock scoped(clock_);
  EXPECT_EQ(OPL_os_deviceActivate(nullptr, kDeviceVibrator, 500), 1);
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the first vibration's timer"));
  clock_.advance(100);
  EXPECT_EQ(OPL_os_deviceActivate(nullptr, kDeviceVibrator, 500), 1);
  // The first request's stop finds no vibration and switches the LED off; the second's stop ends
  // the first timer thread (which switches it off), then switches on again.
  using History = std::vector<std::pair<int, LONG>>;
  EXPECT_EQ(vibratorHistory(), History({{kOff, 0}, {kOn, 500}, {kOff, 0}, {kOn, 500}}));
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the second vibration's timer"));
  clock_.advance(499);
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the second vibration's timer with 1 ms left"));
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kOn) << "the second vibration runs its full 500 ms";
  clock_.advance(1);
  ASSERT_TRUE(awaitVibratorSettings(5));
  EXPECT_EQ(vibratorHistory().back(), std::make_pair(kOff, LONG{0}));
}

TEST_F(Devices, AVibrationThatCannotRunLeavesTheLedOff) {
  wince::setLedCount(1);
  EXPECT_EQ(jpl_vibrate(500), 0) << "one LED: no vibrator";
  wince::setLedCount(2);
  wince::setLedRefusal(true);
  EXPECT_EQ(jpl_vibrate(500), 0) << "the setting refused";
  wince::setLedRefusal(false);
  // The event's name held by a mutex: the event cannot be made after the LED went on.
  HANDLE squatter = CreateMutexW(nullptr, FALSE, u"Vibrate Event");
  ASSERT_NE(squatter, nullptr);
  EXPECT_EQ(jpl_vibrate(500), 0);
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kOff) << "switched off again";
  EXPECT_EQ(vibratorHistory().back(), std::make_pair(kOff, LONG{0}));
  CloseHandle(squatter);
  EXPECT_EQ(jpl_vibrate(500), 1);
  EXPECT_EQ(jpl_vibrate(0), 1) << "0 stops";
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kOff);
}

TEST_F(Devices, TheBacklightKeepsItsRecordedState) {
  EXPECT_EQ(OPL_os_deviceIsSupported(nullptr, kDeviceVibrator), 1);
  EXPECT_EQ(OPL_os_deviceIsSupported(nullptr, kDeviceBacklight), 1);
  for (int32_t kind : {0, 2, 5, 7, -1}) EXPECT_EQ(OPL_os_deviceIsSupported(nullptr, kind), 0) << kind;
  EXPECT_EQ(OPL_os_deviceActivate(nullptr, kDeviceBacklight, 1000), 1);
  EXPECT_EQ(OPL_os_deviceSetState(nullptr, kDeviceBacklight, 0), 1);
  EXPECT_EQ(OPL_os_deviceActivate(nullptr, kDeviceBacklight, 1000), 1);
  EXPECT_EQ(OPL_os_deviceSetState(nullptr, kDeviceBacklight, 7), 1);
  EXPECT_EQ(OPL_os_deviceSetState(nullptr, kDeviceBacklight, 1), 1);
  EXPECT_EQ(OPL_os_deviceActivate(nullptr, kDeviceVibrator, 0), 1) << "no vibration: the backlight again";
  std::vector<CEDEVICE_POWER_STATE> states;
  for (const wince::PowerRequest& r : wince::powerRequests()) {
    EXPECT_EQ(r.device, u"BKL1:");
    EXPECT_EQ(r.flags, static_cast<DWORD>(POWER_NAME));
    states.push_back(r.state);
  }
  EXPECT_EQ(states, std::vector<CEDEVICE_POWER_STATE>({D0, D3, D3, D3, D0, D0})) << "off stays off when flashed";
}

TEST_F(Devices, RotationInDegrees) {
  const struct {
    int32_t degrees;
    DWORD orientation;
  } table[] = {{90, DMDO_90}, {180, DMDO_180}, {270, DMDO_270}, {0, DMDO_0}};
  for (const auto& row : table) {
    jpl_setScreenRotation(row.degrees);
    EXPECT_EQ(wince::displayOrientation(), row.orientation);
    EXPECT_EQ(jpl_getScreenRotation(), row.degrees);
  }
  EXPECT_EXIT(jpl_setScreenRotation(45), ::testing::ExitedWithCode(kVornAssertExitStatus),
              "ASSERTION FAILED in src/wince_utils\\(252\\)");
}

// ---- The UI thread's side of platform requests ----

char16_t* block(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text);
  auto* b = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  std::memcpy(b, text, (n + 1) * sizeof(char16_t));
  return b;
}

class PlatformRequests : public Devices {
 protected:
  void SetUp() override {
    Devices::SetUp();
    Vorn_resetLocaleForTesting();
    wince::registryReset(false);
    root_.write("Windows/vorn.exe.0409.mui", "VORN RESOURCE MODULE 1\n4065 5 \"Open\\0\"\n");
    Vorn_removeProperty("deviceinfo.defaultbrowser");
    WinceUi_SetMessageBoxAnswer(0);
  }
  void TearDown() override {
    WinceUi_SetMessageBoxAnswer(0);
    Vorn_resetLocaleForTesting();
    Devices::TearDown();
  }
  testsupport::TempDeviceRoot root_;
};

TEST_F(PlatformRequests, TelDialsTheNumberAfterTheUsersConsent) {
  porttest::MainWindowThread ui;
  ASSERT_TRUE(PostMessageW(ui.window(), kVornPlatformRequest, reinterpret_cast<WPARAM>(block(u"tel:123")), 0));
  ui.sync();
  const auto calls = wince::phoneCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].number, u"123");
  EXPECT_EQ(calls[0].flags, static_cast<DWORD>(PMCF_PROMPTBEFORECALLING));
  wince::setPhoneCallResult(1);
  EXPECT_EQ(jpl_makePhoneCall(u"5"), -1);
  EXPECT_EQ(WinceUi_LastMessageBox().count, 0) << "a failed call is not shown";
}

TEST_F(PlatformRequests, WebUrlsAskFirstAndOpenTheBrowserWithOneArgument) {
  porttest::MainWindowThread ui;
  PostMessageW(ui.window(), kVornPlatformRequest, reinterpret_cast<WPARAM>(block(u"http://a.example/x y")), 0);
  ui.sync();
  WinceUi_MessageBoxRecord box = WinceUi_LastMessageBox();
  EXPECT_EQ(box.count, 1);
  EXPECT_EQ(box.owner, ui.window());
  EXPECT_EQ(box.caption, u"Open URL ?");
  EXPECT_EQ(box.text, u"http://a.example/x y");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST));
  auto starts = wince::processStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, u"iexplore.exe");
  EXPECT_EQ(starts[0].commandLine, u"\"http://a.example/x y\"") << "the URL is one argument";
  EXPECT_EQ(starts[0].creationFlags, static_cast<DWORD>(CREATE_NEW_CONSOLE));

  WinceUi_SetMessageBoxAnswer(IDNO);
  PostMessageW(ui.window(), kVornPlatformRequest, reinterpret_cast<WPARAM>(block(u"https://b.example/")), 0);
  ui.sync();
  EXPECT_EQ(WinceUi_LastMessageBox().count, 2);
  EXPECT_EQ(wince::processStarts().size(), 1u) << "No: no browser";

  WinceUi_SetMessageBoxAnswer(0);
  Vorn_setProperty("deviceinfo.defaultbrowser", "Opera");
  PostMessageW(ui.window(), kVornPlatformRequest, reinterpret_cast<WPARAM>(block(u"https://b.example/")), 0);
  ui.sync();
  starts = wince::processStarts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].program, u"OperaL.exe");
  EXPECT_TRUE(wince::phoneCalls().empty());
}

TEST_F(PlatformRequests, TheCaptionComesFromTheLanguageModule) {
  root_.write("Windows/vorn.exe.0409.mui", "VORN RESOURCE MODULE 1\n4065 7 \"\\u00d6ffnen\\0\"\n");
  Vorn_onPlatformRequest(nullptr, reinterpret_cast<WPARAM>(block(u"http://x/")));
  EXPECT_EQ(WinceUi_LastMessageBox().caption, u"\u00d6ffnen URL ?");
  root_.write("Windows/vorn.exe.0409.mui", "VORN RESOURCE MODULE 1\n");
  Vorn_resetLocaleForTesting();
  Vorn_onPlatformRequest(nullptr, reinterpret_cast<WPARAM>(block(u"http://x/")));
  EXPECT_EQ(WinceUi_LastMessageBox().caption, u"<unknown> URL ?") << "the module lacks the string";
  root_.write("Windows/vorn.exe.0409.mui", "VORN RESOURCE MODULE 1\n4065 1 \"\\0\"\n");
  Vorn_resetLocaleForTesting();
  Vorn_onPlatformRequest(nullptr, reinterpret_cast<WPARAM>(block(u"http://x/")));
  EXPECT_EQ(WinceUi_LastMessageBox().caption, u"Open URL ?") << "no text at all";
  Vorn_onPlatformRequest(nullptr, reinterpret_cast<WPARAM>(block(u"mailto:a@b")));
  EXPECT_EQ(WinceUi_LastMessageBox().count, 3) << "other URLs are only freed";
  Vorn_onPlatformRequest(nullptr, 0);
}

TEST_F(PlatformRequests, TheBrowserRefusesUnsafeUrlsAndReportsAFailedStart) {
  for (const char16_t* url : {u"http://a/\"x\"", u"http://a/\x01", u"http://a/\r\nb", u"http://a/\x7f"}) {
    EXPECT_EQ(jpl_launchBrowser(url), -1);
  }
  EXPECT_TRUE(wince::processStarts().empty()) << "nothing started for them";
  WinceUi_MessageBoxRecord box = WinceUi_LastMessageBox();
  EXPECT_EQ(box.caption, u"Sorry");
  EXPECT_EQ(box.text, u"PIE Invoke error");
  EXPECT_EQ(box.owner, nullptr);
  wince::setProgramMissing(u"OperaL.exe", true);
  Vorn_setProperty("deviceinfo.defaultbrowser", "Opera");
  EXPECT_EQ(jpl_launchBrowser(u"http://a/"), -1);
  box = WinceUi_LastMessageBox();
  EXPECT_EQ(box.text, u"Opera Invoke error");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  Vorn_removeProperty("deviceinfo.defaultbrowser");
  EXPECT_EQ(jpl_launchBrowser(u"http://a/"), 0);
}

TEST_F(PlatformRequests, TheLauncherOpensTheBrowserThroughTheShell) {
  AmsNatives_launchBrowser(nullptr);
  Vorn_setProperty("deviceinfo.defaultbrowser", "Opera");
  AmsNatives_launchBrowser(nullptr);
  const auto starts = wince::processStarts();
  ASSERT_EQ(starts.size(), 2u);
  for (const wince::ProcessStart& s : starts) {
    EXPECT_TRUE(s.shellExecute);
    EXPECT_EQ(s.verb, u"open");
    EXPECT_EQ(s.commandLine, u"") << "no parameters";
    EXPECT_EQ(s.show, SW_SHOW);
  }
  EXPECT_EQ(starts[0].program, u"\\Windows\\iexplore.exe");
  EXPECT_EQ(starts[1].program, u"\\Windows\\OperaL.exe");
}

TEST_F(PlatformRequests, HelpOpensTheProgramsFolderFileInTheUiLanguage) {
  wince::registryLoadSeedText("[HKCU\\MUI]\n\"CurLang\"=dword:00000407\n");
  porttest::MainWindowThread ui;
  SendMessageW(ui.window(), WM_HELP, 0, 0);
  const auto starts = wince::processStarts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, u"peghelp.exe");
  EXPECT_EQ(starts[0].commandLine, u"file://\\Windows\\Vorn-help.0407.htm");
}

// ---- The zlib routines the PNG decoder shares ----

TEST(ZlibRoutines, ZlibFormatForTheImageDecoderAndEndsWithoutState) {
  const char text[] = "IDAT data, IDAT data, IDAT data";
  uint8_t packed[128];
  uLongf packedLength = sizeof packed;
  ASSERT_EQ(compress2(packed, &packedLength, reinterpret_cast<const Bytef*>(text), sizeof text, 6), Z_OK);
  z_stream z{};
  ASSERT_EQ(jpl_inflate_init(&z, kInflateZlib), 0);
  uint8_t out[64];
  int32_t consumed = 0;
  int32_t produced = 0;
  // Split input: the first half asks for more, the rest ends the stream.
  const auto half = static_cast<int32_t>(packedLength / 2);
  EXPECT_EQ(jpl_inflate_run(&z, packed, half, out, 64, &consumed, &produced), kZipMore);
  EXPECT_EQ(consumed, half);
  const int32_t first = produced;
  EXPECT_EQ(jpl_inflate_run(&z, packed + half, static_cast<int32_t>(packedLength) - half, out + first, 64 - first,
                            &consumed, &produced),
            kZipStreamEnd);
  EXPECT_EQ(first + produced, static_cast<int32_t>(sizeof text));
  EXPECT_STREQ(reinterpret_cast<const char*>(out), text);
  EXPECT_EQ(jpl_inflate_end(&z), 0);
  z_stream empty{};
  EXPECT_EQ(jpl_deflate_end(&empty), -1) << "no state";
  EXPECT_EQ(jpl_deflate_end(nullptr), -1);
}

// ---- Registry strings ----

TEST(RegistryStrings, GrowTheBufferUpToTenReads) {
  wince::registryReset(false);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Opera\\Downloads\\URL", 0, nullptr, 0, 0, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const auto setLength = [&](size_t units) {
    std::u16string value(units, u'a');
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((units + 1) * 2));
  };
  // 1,000 units at first, doubled up to 512,000 at the tenth read; the terminator takes a unit.
  for (size_t units : {0ul, 5ul, 999ul, 1000ul, 1999ul, 511999ul, 512000ul}) {
    setLength(units);
    WCHAR* text = jpl_registryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Opera\\Downloads\\URL\\", nullptr);
    if (units < 512000) {
      ASSERT_NE(text, nullptr) << units;
      EXPECT_EQ(std::char_traits<char16_t>::length(text), units);
    } else {
      EXPECT_EQ(text, nullptr) << "longer than the largest buffer";
    }
    std::free(text);
  }
  const DWORD number = 5;
  RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  EXPECT_EQ(jpl_registryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Opera\\Downloads\\URL\\", nullptr), nullptr);
  EXPECT_EQ(jpl_registryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", nullptr), nullptr);
  RegCloseKey(key);
}

}  // namespace
