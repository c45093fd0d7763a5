// Included through <windows.h>.
//
// Device hardware: the notification LEDs (the vibrator is one of them), power requests of devices,
// the display's orientation and the phone's make-call entry. The stand-in keeps an in-process model
// of each, which wince_hardware_testing.h lets tests set up and read.
#pragma once

// ---- Notification LEDs ----
#define NLED_COUNT_INFO_ID 0
#define NLED_SUPPORTS_INFO_ID 1
#define NLED_SETTINGS_INFO_ID 2

typedef struct NLED_COUNT_INFO {
  UINT cLeds;
} NLED_COUNT_INFO;

// OffOnBlink: 0 off, 1 on, 2 blinking. Times in microseconds; the meta cycles count blinks.
typedef struct NLED_SETTINGS_INFO {
  UINT LedNum;
  INT OffOnBlink;
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  INT MetaCycleOn;
  INT MetaCycleOff;
} NLED_SETTINGS_INFO;
static_assert(sizeof(NLED_SETTINGS_INFO) == 28, "seven 32-bit fields");

// NLED_COUNT_INFO_ID fills an NLED_COUNT_INFO (the model has two LEDs unless a test says
// otherwise). FALSE with ERROR_INVALID_PARAMETER for a null record or another id.
BOOL NLedGetDeviceInfo(UINT infoId, void* info);
// NLED_SETTINGS_INFO_ID with an NLED_SETTINGS_INFO: sets that LED. FALSE with
// ERROR_INVALID_PARAMETER for an LED number past the count, an OffOnBlink outside 0 to 2, a null
// record or another id; FALSE with ERROR_NOT_SUPPORTED while a test makes the model refuse.
BOOL NLedSetDevice(UINT infoId, void* info);

// ---- Power management ----
typedef enum CEDEVICE_POWER_STATE {
  PwrDeviceUnspecified = -1,
  D0 = 0,  // full on
  D1 = 1,
  D2 = 2,
  D3 = 3,  // off, wakes on request
  D4 = 4,  // off
  PwrDeviceMaximum = 5
} CEDEVICE_POWER_STATE;
#define POWER_NAME 0x00000001
#define POWER_FORCE 0x00001000

// Asks the power manager to keep the device named by `device` (a UTF-16 name such as "BKL1:",
// given with POWER_NAME) in `state`. ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a null or empty
// name, flags without POWER_NAME or a state outside D0 to D4.
DWORD DevicePowerNotify(void* device, CEDEVICE_POWER_STATE state, DWORD flags);

// ---- Display settings ----
#define DM_BITSPERPEL 0x00040000
#define DM_PELSWIDTH 0x00080000
#define DM_PELSHEIGHT 0x00100000
#define DM_DISPLAYORIENTATION 0x00800000
#define DM_DISPLAYQUERYORIENTATION 0x01000000

// Orientations: quarter turns counter-clockwise as bits.
#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4

#define CDS_TEST 0x00000002
#define CDS_RESET 0x40000000

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

// The display mode record, with the fields that the display settings read and write here.
typedef struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFrequency;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayQuality;
} DEVMODEW, *LPDEVMODEW;

// The primary display only (a null device name). dmSize must be sizeof(DEVMODEW).
// - With CDS_TEST: DM_DISPLAYORIENTATION in dmFields reads the current orientation into
//   dmDisplayOrientation; DM_DISPLAYQUERYORIENTATION reads the supported ones (DMDO_90 | DMDO_180
//   | DMDO_270) into dmDisplayOrientation; DM_PELSWIDTH, DM_PELSHEIGHT and DM_BITSPERPEL read the
//   screen's size and depth. Nothing changes.
// - Otherwise (flags 0 or CDS_RESET): DM_DISPLAYORIENTATION sets the orientation to
//   dmDisplayOrientation (DMDO_0, DMDO_90, DMDO_180 or DMDO_270; another value gives
//   DISP_CHANGE_BADMODE); a quarter turn that changes between upright and sideways swaps the
//   screen's width and height (GetSystemMetrics).
// DISP_CHANGE_BADPARAM for a device name, a null record or a wrong dmSize; DISP_CHANGE_BADFLAGS
// for other flags.
LONG ChangeDisplaySettingsEx(LPCWSTR deviceName, LPDEVMODEW mode, HWND window, DWORD flags,
                             LPVOID parameter);

// ---- Phone calls ----
#define PMCF_DEFAULT 0x00000001
#define PMCF_PROMPTBEFORECALLING 0x00000002

typedef struct PHONEMAKECALLINFO {
  DWORD cbSize;
  DWORD dwFlags;
  LPCWSTR pszDestAddress;
  LPCWSTR pszAppName;
  LPCWSTR pszCalledParty;
  LPCWSTR pszComment;
} PHONEMAKECALLINFO;

// The phone library's make-call entry: dials pszDestAddress (after asking the user with
// PMCF_PROMPTBEFORECALLING). 0 when the call was placed; ERROR_INVALID_PARAMETER for a null
// record, a cbSize other than sizeof(PHONEMAKECALLINFO) or an empty number; the model's failure
// code while a test sets one.
LONG PhoneMakeCall(PHONEMAKECALLINFO* info);
