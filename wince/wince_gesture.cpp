// SHRecognizeGesture: no pen is held on this machine, so the answer is the one a test has set.
#include <aygshell.h>

#include "wince_ui_testing.h"

#include <mutex>

namespace {

std::mutex g_gestureLock;
DWORD g_answer = 0;
WinceUi_GestureRecord g_last;

}  // namespace

void WinceUi_SetGestureAnswer(DWORD gesture) {
  std::lock_guard<std::mutex> lk(g_gestureLock);
  g_answer = gesture;
}

WinceUi_GestureRecord WinceUi_LastGesture() {
  std::lock_guard<std::mutex> lk(g_gestureLock);
  return g_last;
}

DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SHRGINFO)) return 0;
  DWORD answer;
  {
    std::lock_guard<std::mutex> lk(g_gestureLock);
    answer = g_answer;
    ++g_last.count;
    g_last.client = info->hwndClient;
    g_last.point = info->ptDown;
    g_last.flags = info->dwFlags;
  }
  if (info->dwFlags & SHRG_RETURNCMD) return answer;
  if (answer == 0 || !(info->dwFlags & SHRG_NOTIFYPARENT)) return 0;
  HWND parent = GetParent(info->hwndClient);
  if (parent == nullptr) return 0;
  NMRGINFO nm{};
  nm.hdr.hwndFrom = info->hwndClient;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(info->hwndClient));
  nm.hdr.code = answer;
  nm.ptAction = info->ptDown;
  ClientToScreen(info->hwndClient, &nm.ptAction);
  SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  return TRUE;
}
