// Test hooks of the stand-in's hardware models (notification LEDs, power requests, display
// orientation, phone calls) and of its record of program starts. Only tests use this header; the
// system itself never does.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace wince {

// Every model back to its start: two LEDs, all off, nothing refused; no power request, phone call
// or program start recorded; orientation DMDO_0; no program missing; phone calls succeed.
void resetHardware();

// ---- Notification LEDs ----
void setLedCount(UINT count);
// While on, NLedSetDevice refuses every setting.
void setLedRefusal(bool refuse);
// The last settings given to the LED (all zero until one was given).
NLED_SETTINGS_INFO ledSettings(UINT led);
// Every setting accepted, in order.
std::vector<NLED_SETTINGS_INFO> ledHistory();

// ---- Power requests ----
struct PowerRequest {
  std::u16string device;
  CEDEVICE_POWER_STATE state;
  DWORD flags;
};
std::vector<PowerRequest> powerRequests();

// ---- Display ----
DWORD displayOrientation();

// ---- Phone calls ----
struct PhoneCall {
  DWORD flags;
  std::u16string number;
  bool hasAppName;
  bool hasCalledParty;
  bool hasComment;
};
std::vector<PhoneCall> phoneCalls();
// The result of later calls (0: they succeed); a failing call is recorded too.
void setPhoneCallResult(LONG result);

// ---- Program starts ----
struct ProcessStart {
  bool shellExecute;          // ShellExecuteEx, else CreateProcessW
  std::u16string program;     // the application or lpFile
  std::u16string commandLine; // the command line or lpParameters (empty for null)
  std::u16string verb;        // ShellExecuteEx's verb ("open" for null)
  DWORD creationFlags;        // CreateProcessW
  int show;                   // ShellExecuteEx's nShow
  bool started;               // false when the program was missing
};
std::vector<ProcessStart> processStarts();
// Starts of this program (compared with the application or lpFile as given, case ignored) fail.
void setProgramMissing(std::u16string_view program, bool missing);

}  // namespace wince
