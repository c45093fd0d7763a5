// Modal dialog boxes made from the program's dialog templates.
#include "winsys_internal.h"

#include <map>

namespace winsys {

const char16_t kDialogClass[] = u"Dialog";

namespace {

struct DialogState {
  bool ended = false;
  INT_PTR result = 0;
};
std::mutex g_dialogLock;
std::map<HWND, DialogState>& g_dialogs = *new std::map<HWND, DialogState>;

bool dialogEnded(HWND dialog) {
  std::lock_guard<std::mutex> lk(g_dialogLock);
  auto it = g_dialogs.find(dialog);
  return it == g_dialogs.end() || it->second.ended;
}

// What a dialog procedure returns straight, not through DWLP_MSGRESULT.
bool returnsDirectly(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORLISTBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == WM_CTLCOLOREDIT;
}

}  // namespace
}  // namespace winsys

using namespace winsys;

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc != nullptr) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    if (handled) return returnsDirectly(msg) ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
  }
  switch (msg) {
    case WM_CLOSE:
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_INITDIALOG:
      return 0;
    default:
      return DefWindowProcW(dialog, msg, wParam, lParam);
  }
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
  uintptr_t id = reinterpret_cast<uintptr_t>(templateName);
  DialogTemplate t;
  if (id == 0 || id >= 0x10000 || !findDialogTemplate(static_cast<UINT>(id), &t)) return -1;
  // Dialog units: a quarter of the base character width and an eighth of its height.
  int s = GetSystemMetrics(SM_CXSCREEN) > 320 ? 2 : 1;
  int x = t.x * 3 * s / 2, y = t.y * 13 * s / 8, w = t.cx * 3 * s / 2, h = t.cy * 13 * s / 8;
  bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  HWND dialog = CreateWindowExW(t.exStyle, kDialogClass, t.caption.c_str(), style, x, y, w, h, owner,
                                nullptr, instance, nullptr);
  if (dialog == nullptr) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  {
    std::lock_guard<std::mutex> lk(g_dialogLock);
    g_dialogs[dialog] = DialogState{};
  }
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && first)
    SetFocus(first);
  if (!dialogEnded(dialog)) ShowWindow(dialog, SW_SHOW);
  bool quit = false;
  WPARAM quitCode = 0;
  while (!dialogEnded(dialog)) {
    MSG m;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = m.wParam;
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  INT_PTR result;
  {
    std::lock_guard<std::mutex> lk(g_dialogLock);
    result = quit ? 0 : g_dialogs[dialog].result;
    g_dialogs.erase(dialog);
  }
  if (ownerWasEnabled) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  DestroyWindow(dialog);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  {
    std::lock_guard<std::mutex> lk(g_dialogLock);
    auto it = g_dialogs.find(dialog);
    if (it == g_dialogs.end()) return FALSE;
    it->second.ended = true;
    it->second.result = result;
  }
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
  return TRUE;
}
