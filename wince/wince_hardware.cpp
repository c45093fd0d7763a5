// The hardware models (notification LEDs, power requests, display orientation, phone calls) and
// the record of program starts.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wince_handles.h"
#include "wince_hardware_testing.h"
#include "wince_ui_testing.h"
#include "winsys_internal.h"

namespace {

constexpr UINT kDefaultLedCount = 2;

struct Hardware {
  std::mutex lock;
  UINT ledCount = kDefaultLedCount;
  bool refuseLeds = false;
  std::vector<NLED_SETTINGS_INFO> leds = std::vector<NLED_SETTINGS_INFO>(kDefaultLedCount);
  std::vector<NLED_SETTINGS_INFO> ledHistory;
  std::vector<wince::PowerRequest> power;
  DWORD orientation = DMDO_0;
  std::vector<wince::PhoneCall> calls;
  LONG callResult = 0;
  std::vector<wince::ProcessStart> starts;
  std::vector<std::u16string> missing;
  DWORD nextProcessId = 0x100;
};

Hardware& hardware() {
  static auto* h = new Hardware;
  return *h;
}

std::u16string textOf(LPCWSTR text) {
  if (text == nullptr) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  return std::u16string(text, n);
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// A process that has already ended: its handle is signalled for every waiter.
class EndedProcess : public wince::WaitableObject {
 public:
  bool isSignalledFor(DWORD) const override { return true; }
  void acquire(DWORD) override {}
};

// Records a start; true when the program may start (it is not marked missing).
bool recordStart(wince::ProcessStart start) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  start.started = std::none_of(h.missing.begin(), h.missing.end(),
                               [&](const std::u16string& m) { return sameIgnoringCase(m, start.program); });
  h.starts.push_back(start);
  // On the phone the other program comes to the front; here the debug output says what started.
  std::u16string line = u"[program start] " + start.program;
  if (!start.commandLine.empty()) line += u" " + start.commandLine;
  line += start.started ? u"\n" : u" (missing)\n";
  OutputDebugStringW(line.c_str());
  return start.started;
}

DWORD nextProcessId() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.nextProcessId += 4;
  return h.nextProcessId;
}

int quarterTurns(DWORD orientation) { return orientation == DMDO_90 || orientation == DMDO_270 ? 1 : 0; }

}  // namespace

// ---- Notification LEDs ----

BOOL NLedGetDeviceInfo(UINT infoId, void* info) {
  if (info == nullptr || infoId != NLED_COUNT_INFO_ID) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  static_cast<NLED_COUNT_INFO*>(info)->cLeds = h.ledCount;
  return TRUE;
}

BOOL NLedSetDevice(UINT infoId, void* info) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  if (info == nullptr || infoId != NLED_SETTINGS_INFO_ID) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NLED_SETTINGS_INFO settings;
  std::memcpy(&settings, info, sizeof settings);
  if (settings.LedNum >= h.ledCount || settings.OffOnBlink < 0 || settings.OffOnBlink > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (h.refuseLeds) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  h.leds[settings.LedNum] = settings;
  h.ledHistory.push_back(settings);
  return TRUE;
}

// ---- Power ----

DWORD DevicePowerNotify(void* device, CEDEVICE_POWER_STATE state, DWORD flags) {
  const std::u16string name = textOf(static_cast<LPCWSTR>(device));
  if (name.empty() || (flags & POWER_NAME) == 0 || state < D0 || state > D4) return ERROR_INVALID_PARAMETER;
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.power.push_back({name, state, flags});
  return ERROR_SUCCESS;
}

// ---- Display ----

LONG ChangeDisplaySettingsEx(LPCWSTR deviceName, LPDEVMODEW mode, HWND, DWORD flags, LPVOID) {
  if (deviceName != nullptr || mode == nullptr || mode->dmSize != sizeof(DEVMODEW)) return DISP_CHANGE_BADPARAM;
  Hardware& h = hardware();
  if (flags == CDS_TEST) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    std::lock_guard<std::mutex> lock(h.lock);
    if (mode->dmFields & DM_DISPLAYORIENTATION) mode->dmDisplayOrientation = h.orientation;
    if (mode->dmFields & DM_DISPLAYQUERYORIENTATION) mode->dmDisplayOrientation = DMDO_90 | DMDO_180 | DMDO_270;
    if (mode->dmFields & DM_PELSWIDTH) mode->dmPelsWidth = static_cast<DWORD>(width);
    if (mode->dmFields & DM_PELSHEIGHT) mode->dmPelsHeight = static_cast<DWORD>(height);
    if (mode->dmFields & DM_BITSPERPEL) mode->dmBitsPerPel = 16;
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (flags != 0 && flags != CDS_RESET) return DISP_CHANGE_BADFLAGS;
  if ((mode->dmFields & DM_DISPLAYORIENTATION) == 0) return DISP_CHANGE_SUCCESSFUL;
  const DWORD wanted = mode->dmDisplayOrientation;
  if (wanted != DMDO_0 && wanted != DMDO_90 && wanted != DMDO_180 && wanted != DMDO_270) return DISP_CHANGE_BADMODE;
  bool swap;
  {
    std::lock_guard<std::mutex> lock(h.lock);
    swap = quarterTurns(wanted) != quarterTurns(h.orientation);
    h.orientation = wanted;
  }
  if (swap) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    WinceUi_SetScreenSize(height, width);
    winsys::displayTurned(width, height);
  }
  return DISP_CHANGE_SUCCESSFUL;
}

BOOL WinceUi_TurnDisplay(int degrees) {
  static constexpr DWORD kOrientations[4] = {DMDO_0, DMDO_90, DMDO_180, DMDO_270};
  DWORD wanted;
  if (degrees == -1) {
    DWORD now;
    {
      Hardware& h = hardware();
      std::lock_guard<std::mutex> lock(h.lock);
      now = h.orientation;
    }
    const auto at = std::find(std::begin(kOrientations), std::end(kOrientations), now) - std::begin(kOrientations);
    wanted = kOrientations[(at + 1) % 4];
  } else if (degrees >= 0 && degrees < 360 && degrees % 90 == 0) {
    wanted = kOrientations[degrees / 90];
  } else {
    return FALSE;
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = wanted;
  return ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL ? TRUE : FALSE;
}

// ---- Phone ----

LONG PhoneMakeCall(PHONEMAKECALLINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(PHONEMAKECALLINFO) || textOf(info->pszDestAddress).empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.calls.push_back({info->dwFlags, textOf(info->pszDestAddress), info->pszAppName != nullptr,
                     info->pszCalledParty != nullptr, info->pszComment != nullptr});
  const std::u16string line = u"[phone call] " + textOf(info->pszDestAddress) + u"\n";
  OutputDebugStringW(line.c_str());
  return h.callResult;
}

// ---- Processes ----

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION information) {
  if (textOf(application).empty() || processAttributes != nullptr || threadAttributes != nullptr || inheritHandles ||
      environment != nullptr || currentDirectory != nullptr || startupInfo != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wince::ProcessStart start{};
  start.program = textOf(application);
  start.commandLine = textOf(commandLine);
  start.creationFlags = creationFlags;
  if (!recordStart(start)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (information != nullptr) {
    information->hProcess = wince::insertHandle(std::make_shared<EndedProcess>());
    information->hThread = wince::insertHandle(std::make_shared<EndedProcess>());
    information->dwProcessId = nextProcessId();
    information->dwThreadId = nextProcessId();
  }
  return TRUE;
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info) {
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW) || textOf(info->lpFile).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wince::ProcessStart start{};
  start.shellExecute = true;
  start.program = textOf(info->lpFile);
  start.commandLine = textOf(info->lpParameters);
  start.verb = info->lpVerb != nullptr ? textOf(info->lpVerb) : u"open";
  start.show = info->nShow;
  info->hProcess = nullptr;
  if (!recordStart(start)) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ERROR_FILE_NOT_FOUND));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = wince::insertHandle(std::make_shared<EndedProcess>());
  return TRUE;
}

// ---- Test hooks ----

namespace wince {

void resetHardware() {
  Hardware& h = hardware();
  bool swap;
  {
    std::lock_guard<std::mutex> lock(h.lock);
    swap = quarterTurns(h.orientation) != 0;
    h.ledCount = kDefaultLedCount;
    h.refuseLeds = false;
    h.leds.assign(kDefaultLedCount, NLED_SETTINGS_INFO{});
    h.ledHistory.clear();
    h.power.clear();
    h.orientation = DMDO_0;
    h.calls.clear();
    h.callResult = 0;
    h.starts.clear();
    h.missing.clear();
  }
  if (swap) WinceUi_SetScreenSize(GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXSCREEN));
}

void setLedCount(UINT count) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.ledCount = count;
  h.leds.resize(count);
}

void setLedRefusal(bool refuse) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.refuseLeds = refuse;
}

NLED_SETTINGS_INFO ledSettings(UINT led) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return led < h.leds.size() ? h.leds[led] : NLED_SETTINGS_INFO{};
}

std::vector<NLED_SETTINGS_INFO> ledHistory() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.ledHistory;
}

std::vector<PowerRequest> powerRequests() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.power;
}

DWORD displayOrientation() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.orientation;
}

std::vector<PhoneCall> phoneCalls() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.calls;
}

void setPhoneCallResult(LONG result) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  h.callResult = result;
}

std::vector<ProcessStart> processStarts() {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.starts;
}

void setProgramMissing(std::u16string_view program, bool missing) {
  Hardware& h = hardware();
  std::lock_guard<std::mutex> lock(h.lock);
  std::erase_if(h.missing, [&](const std::u16string& m) { return sameIgnoringCase(m, program); });
  if (missing) h.missing.emplace_back(program);
}

}  // namespace wince
