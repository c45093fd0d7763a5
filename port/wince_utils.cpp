#include "port/wince_utils.h"

#include <cstdlib>
#include <cstring>

#include "kernel/kni.h"
#include "kernel/vorn_assert.h"

namespace {

constexpr UINT kVibratorLed = 1;
constexpr int32_t kVibrateUntilStopped = -1;
constexpr int32_t kClipboardStaticBytes = 4096;
constexpr char16_t kBacklightDevice[] = u"BKL1:";

// The running vibration: its event and timer thread (both null when none runs).
HANDLE g_vibrateEvent = nullptr;
HANDLE g_vibrateThread = nullptr;

// The backlight's recorded state: 1 on (at start), anything else off.
uint8_t g_backlightState = 1;

// The clipboard: its contents (the static buffer or a heap block) and their length, 0 when empty.
uint8_t g_clipboardStatic[kClipboardStaticBytes];
uint8_t* g_clipboardData = nullptr;
int32_t g_clipboardLength = 0;
uint8_t* g_clipboardHeap = nullptr;  // the heap block, when the contents live in one
void* (*g_clipboardAllocate)(size_t) = std::malloc;

bool setLed(UINT led, INT offOnBlink, LONG onTime) {
  NLED_SETTINGS_INFO settings{};
  settings.LedNum = led;
  settings.OffOnBlink = offOnBlink;
  settings.OnTime = onTime;
  settings.MetaCycleOn = offOnBlink == 1 ? 1 : 0;
  return NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings) != FALSE;
}

void applyBacklight() {
  DevicePowerNotify(const_cast<char16_t*>(kBacklightDevice), g_backlightState == 1 ? D0 : D3, POWER_NAME);
}

void clearClipboard() {
  std::free(g_clipboardHeap);
  g_clipboardHeap = nullptr;
  g_clipboardData = nullptr;
  g_clipboardLength = 0;
}

}  // namespace

extern "C" {

int32_t OPL_os_deviceIsSupported(vorn::ClassObject*, int32_t kind) {
  return kind == kDeviceVibrator || kind == kDeviceBacklight ? 1 : 0;
}

int32_t OPL_os_deviceSetState(vorn::ClassObject*, int32_t kind, int32_t state) {
  if (kind == kDeviceVibrator) {
    jpl_vibrate(state == 1 ? kVibrateUntilStopped : 0);
    return 1;
  }
  if (kind == kDeviceBacklight) {
    g_backlightState = state == 1 ? 1 : 0;
    applyBacklight();
    return 1;
  }
  vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
}

int32_t OPL_os_deviceActivate(vorn::ClassObject*, int32_t kind, int32_t duration) {
  if (kind == kDeviceVibrator && duration > 0) return jpl_vibrate(duration);
  if (kind == kDeviceVibrator || kind == kDeviceBacklight) {
    applyBacklight();
    return 1;
  }
  vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument);
}

int32_t OPL_os_deviceUnsupported(vorn::ClassObject*, int32_t) { vorn::VornKNI_ThrowByCode(vorn::kKniIllegalArgument); }

int32_t jpl_vibrate(int32_t duration) {
  jpl_vibrateStop();
  if (duration == 0) return 1;
  return jpl_vibrateStart(duration);
}

int32_t jpl_vibrateStart(int32_t duration) {
  NLED_COUNT_INFO count{};
  if (!NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count) || count.cLeds < 2) return 0;
  if (!setLed(kVibratorLed, 1, duration)) return 0;
  // The LED is on: without the event and the thread nothing would switch it off again.
  g_vibrateEvent = CreateEventW(nullptr, FALSE, FALSE, u"Vibrate Event");
  if (g_vibrateEvent != nullptr) {
    g_vibrateThread = CreateThread(nullptr, 0, jpl_vibrateTimerThread,
                                   reinterpret_cast<LPVOID>(static_cast<intptr_t>(duration)), 0, nullptr);
  }
  if (g_vibrateThread == nullptr) {
    if (g_vibrateEvent != nullptr) CloseHandle(g_vibrateEvent);
    g_vibrateEvent = nullptr;
    jpl_vibrateOff();
    return 0;
  }
  return 1;
}

DWORD jpl_vibrateTimerThread(LPVOID parameter) {
  const auto duration = static_cast<int32_t>(reinterpret_cast<intptr_t>(parameter));
  // The thread's own copy of the handle: the next stop clears the global only after this thread
  // has ended.
  WaitForSingleObject(g_vibrateEvent, duration < 0 ? INFINITE : static_cast<DWORD>(duration));
  jpl_vibrateOff();
  return 0;
}

void jpl_vibrateStop() {
  if (g_vibrateThread == nullptr) {
    jpl_vibrateOff();
    return;
  }
  SetEvent(g_vibrateEvent);
  WaitForSingleObject(g_vibrateThread, INFINITE);
  CloseHandle(g_vibrateThread);
  CloseHandle(g_vibrateEvent);
  g_vibrateThread = nullptr;
  g_vibrateEvent = nullptr;
}

void jpl_vibrateOff() { setLed(kVibratorLed, 0, 0); }

int32_t jpl_getScreenRotation() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  if (ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) return 0;
  switch (mode.dmDisplayOrientation) {
    case DMDO_90: return 90;
    case DMDO_180: return 180;
    case DMDO_270: return 270;
    default: return 0;
  }
}

void jpl_setScreenRotation(int32_t degrees) {
  DWORD orientation = DMDO_0;
  switch (degrees) {
    case 0: orientation = DMDO_0; break;
    case 90: orientation = DMDO_90; break;
    case 180: orientation = DMDO_180; break;
    case 270: orientation = DMDO_270; break;
    default: VORN_ASSERT_AT(false, "src/wince_utils", 252, "0");
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr);
}

int32_t OPL_os_clipboardSet(vorn::ClassObject*, vorn::ArrayObject* data) {
  if (data == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  clearClipboard();
  const int32_t length = data->length;
  uint8_t* target = g_clipboardStatic;
  if (length > kClipboardStaticBytes) {
    g_clipboardHeap = static_cast<uint8_t*>(g_clipboardAllocate(static_cast<size_t>(length)));
    if (g_clipboardHeap == nullptr) return 0;
    target = g_clipboardHeap;
  }
  std::memcpy(target, data->elements<uint8_t>(), static_cast<size_t>(length));
  g_clipboardData = target;
  g_clipboardLength = length;
  return 1;
}

vorn::ArrayObject* OPL_os_clipboardGet(vorn::ClassObject*) {
  if (g_clipboardLength == 0) return nullptr;
  vorn::ArrayObject* bytes = vorn::VornKNI_NewByteArray(g_clipboardLength);
  if (bytes == nullptr) return nullptr;
  std::memcpy(bytes->elements<uint8_t>(), g_clipboardData, static_cast<size_t>(g_clipboardLength));
  clearClipboard();
  return bytes;
}

}  // extern "C"

void Vorn_setClipboardAllocatorForTesting(void* (*allocate)(size_t)) {
  g_clipboardAllocate = allocate != nullptr ? allocate : std::malloc;
}

void Vorn_resetDevicesForTesting() {
  jpl_vibrateStop();
  g_backlightState = 1;
  clearClipboard();
  g_clipboardAllocate = std::malloc;
}
