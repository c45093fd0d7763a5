// A second instance for the tests: finds the first instance's window by class name in the given
// folder, brings it forward and hands it a text with WM_COPYDATA, as a second start of the
// program hands over an install URL.
//   ipc_sender <folder> <class name> <text>
// Exit code: 0 when the window answered 1234, 2 when no window was found, 3 for another answer.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wince_ui_testing.h"

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  WinceUi_SetIpcFolder(argv[1]);
  std::u16string cls(argv[2], argv[2] + std::strlen(argv[2]));
  HWND hwnd = FindWindowW(cls.c_str(), nullptr);
  if (hwnd == nullptr) {
    std::fprintf(stderr, "no window of class %s in %s\n", argv[2], argv[1]);
    return 2;
  }
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) | 1));
  COPYDATASTRUCT cds{0x8002, static_cast<DWORD>(std::strlen(argv[3])), argv[3]};
  LRESULT r = SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  std::printf("answer %ld\n", static_cast<long>(r));
  return r == 1234 ? 0 : 3;
}
