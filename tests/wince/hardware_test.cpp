// The hardware models (notification LEDs, power requests, display orientation, phone calls) and
// the record of program starts, which never run a host program.
#include <windows.h>

#include <gtest/gtest.h>

#include "wince_hardware_testing.h"
#include "wince_ui_testing.h"

namespace {

class Hardware : public ::testing::Test {
 protected:
  void SetUp() override { wince::resetHardware(); }
  void TearDown() override { wince::resetHardware(); }
};

TEST_F(Hardware, LedsTakeValidSettingsAndRecordThem) {
  NLED_COUNT_INFO count{};
  ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
  EXPECT_EQ(count.cLeds, 2u);
  EXPECT_FALSE(NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &count));
  EXPECT_FALSE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, nullptr));

  NLED_SETTINGS_INFO on{1, 1, 0, 500, 0, 1, 0};
  EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &on));
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, 1);
  EXPECT_EQ(wince::ledSettings(1).OnTime, 500);
  EXPECT_EQ(wince::ledSettings(0).OffOnBlink, 0) << "the other LED is untouched";
  NLED_SETTINGS_INFO bad[] = {{2, 1, 0, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0, 0}};
  for (NLED_SETTINGS_INFO& b : bad) {
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  wince::setLedRefusal(true);
  NLED_SETTINGS_INFO off{1, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &off));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(wince::ledHistory().size(), 1u) << "refused settings are not recorded";
  wince::setLedCount(1);
  wince::setLedRefusal(false);
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &off)) << "LED 1 is gone";
}

TEST_F(Hardware, PowerRequestsNeedANameAndAState) {
  EXPECT_EQ(DevicePowerNotify(const_cast<char16_t*>(u"BKL1:"), D3, POWER_NAME), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(DevicePowerNotify(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME | POWER_FORCE),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(DevicePowerNotify(const_cast<char16_t*>(u"BKL1:"), D0, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DevicePowerNotify(nullptr, D0, POWER_NAME), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DevicePowerNotify(const_cast<char16_t*>(u"BKL1:"), PwrDeviceMaximum, POWER_NAME),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const auto requests = wince::powerRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].device, u"BKL1:");
  EXPECT_EQ(requests[0].state, D3);
  EXPECT_EQ(requests[1].state, D0);
}

TEST_F(Hardware, DisplayOrientationIsReadInTestModeAndSetOtherwise) {
  WinceUi_SetScreenSize(240, 320);
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmDisplayOrientation = 77;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(mode.dmDisplayOrientation, static_cast<DWORD>(DMDO_0));
  EXPECT_EQ(mode.dmPelsWidth, 240u);
  EXPECT_EQ(mode.dmPelsHeight, 320u);

  const struct {
    DWORD orientation;
    LONG result;
    int width;
  } steps[] = {{DMDO_90, DISP_CHANGE_SUCCESSFUL, 320},  {DMDO_270, DISP_CHANGE_SUCCESSFUL, 320},
               {DMDO_180, DISP_CHANGE_SUCCESSFUL, 240}, {3, DISP_CHANGE_BADMODE, 240},
               {DMDO_0, DISP_CHANGE_SUCCESSFUL, 240}};
  for (const auto& step : steps) {
    DEVMODEW set{};
    set.dmSize = sizeof set;
    set.dmFields = DM_DISPLAYORIENTATION;
    set.dmDisplayOrientation = step.orientation;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &set, nullptr, 0, nullptr), step.result) << step.orientation;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), step.width) << step.orientation;
  }
  EXPECT_EQ(wince::displayOrientation(), static_cast<DWORD>(DMDO_0));
  mode.dmSize = 4;
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
  mode.dmSize = sizeof mode;
  EXPECT_EQ(ChangeDisplaySettingsEx(u"DISPLAY2", &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0x100, nullptr), DISP_CHANGE_BADFLAGS);
}

TEST_F(Hardware, PhoneCallsAreRecordedWithTheirRequest) {
  PHONEMAKECALLINFO call{};
  call.cbSize = sizeof call;
  call.dwFlags = PMCF_PROMPTBEFORECALLING;
  call.pszDestAddress = u"123";
  EXPECT_EQ(PhoneMakeCall(&call), 0);
  wince::setPhoneCallResult(5);
  EXPECT_EQ(PhoneMakeCall(&call), 5);
  call.pszDestAddress = u"";
  EXPECT_EQ(PhoneMakeCall(&call), ERROR_INVALID_PARAMETER);
  call.pszDestAddress = u"1";
  call.cbSize = 28;
  EXPECT_EQ(PhoneMakeCall(&call), ERROR_INVALID_PARAMETER);
  const auto calls = wince::phoneCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].number, u"123");
  EXPECT_EQ(calls[0].flags, static_cast<DWORD>(PMCF_PROMPTBEFORECALLING));
  EXPECT_FALSE(calls[0].hasAppName || calls[0].hasCalledParty || calls[0].hasComment);
}

TEST_F(Hardware, ProgramStartsAreRecordedNeverRun) {
  WCHAR commandLine[] = u"\"http://a/b c\"";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(u"iexplore.exe", commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                             nullptr, nullptr, &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "it has ended";
  EXPECT_TRUE(CloseHandle(process.hProcess));
  EXPECT_TRUE(CloseHandle(process.hThread));
  EXPECT_NE(process.dwProcessId, 0u);

  wince::setProgramMissing(u"OperaL.exe", true);
  EXPECT_FALSE(CreateProcessW(u"operal.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CreateProcessW(u"", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
  EXPECT_FALSE(CreateProcessW(u"a.exe", nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, nullptr, &process));

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\Windows\\iexplore.exe";
  info.nShow = SW_SHOW;
  ASSERT_TRUE(ShellExecuteEx(&info));
  EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  info.lpFile = u"\\Windows\\OperaL.exe";
  wince::setProgramMissing(u"\\Windows\\OperaL.exe", true);
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(info.hProcess, nullptr);

  const auto starts = wince::processStarts();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_FALSE(starts[0].shellExecute);
  EXPECT_EQ(starts[0].program, u"iexplore.exe");
  EXPECT_EQ(starts[0].commandLine, u"\"http://a/b c\"");
  EXPECT_EQ(starts[0].creationFlags, static_cast<DWORD>(CREATE_NEW_CONSOLE));
  EXPECT_TRUE(starts[0].started);
  EXPECT_FALSE(starts[1].started);
  EXPECT_TRUE(starts[2].shellExecute);
  EXPECT_EQ(starts[2].verb, u"open") << "a null verb opens";
  EXPECT_EQ(starts[2].show, SW_SHOW);
  EXPECT_FALSE(starts[3].started);
}

}  // namespace
