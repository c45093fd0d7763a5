// A second instance for the tests: finds the first instance's window by class name in the given
// folder, brings it forward and hands it a text with WM_COPYDATA, as a second start of the
// program hands over an install URL.
//   ipc_sender <folder> <class name> <text> [wide]
// With "wide", every value that crosses is pointer-wide and beyond 32 bits: the WM_COPYDATA
// dwData, and a WM_APP + 1 sent and a WM_APP + 2 posted with wide parameters, whose answer must
// come back whole.
// Exit code: 0 when the window answered 1234 (and, with "wide", WM_APP + 1 answered
// kWideAnswer), 2 when no window was found, 3 for another answer, 4 when the wide messages failed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wince_ui_testing.h"

constexpr ULONG_PTR kWideData = 0xFEDCBA9876543210u;
constexpr LRESULT kWideAnswer = -0x123456789A;

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "wide") == 0)) return 64;
  const bool wide = argc == 5;
  WinceUi_SetIpcFolder(argv[1]);
  std::u16string cls(argv[2], argv[2] + std::strlen(argv[2]));
  HWND hwnd = FindWindowW(cls.c_str(), nullptr);
  if (hwnd == nullptr) {
    std::fprintf(stderr, "no window of class %s in %s\n", argv[2], argv[1]);
    return 2;
  }
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) | 1));
  COPYDATASTRUCT cds{wide ? kWideData : 0x8002, static_cast<DWORD>(std::strlen(argv[3])), argv[3]};
  LRESULT r = SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  std::printf("answer %lld\n", static_cast<long long>(r));
  if (r != 1234) return 3;
  if (wide) {
    LRESULT a = SendMessageW(hwnd, WM_APP + 1, 0x8000000000000001u, -2);
    std::printf("wide answer %lld\n", static_cast<long long>(a));
    if (a != kWideAnswer) return 4;
    if (!PostMessageW(hwnd, WM_APP + 2, 0x1122334455667788u, INT64_MIN)) return 4;
  }
  return 0;
}
