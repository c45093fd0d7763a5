// Windows of other processes: found by class name and reached through local sockets.
#include "winsys_internal.h"

namespace winsys {
bool ipcIsProxy(HWND) { return false; }
HWND ipcFindWindow(const std::u16string&) { return nullptr; }
LRESULT ipcSend(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL ipcPost(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL ipcForeground(HWND) { return FALSE; }
void ipcEnsureListening() {}
}  // namespace winsys
