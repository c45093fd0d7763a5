// The window framework's shared parts: the window-to-object table, class registration with
// superclassing, notification reflection, the message loop and the application module.
#include "wince_wtl.h"

#include "winsys_internal.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace ATL {
namespace {

std::mutex g_atlLock;
std::unordered_map<HWND, void*>& g_objects = *new std::unordered_map<HWND, void*>;
HINSTANCE g_instance = nullptr;
thread_local void* t_creating = nullptr;

}  // namespace

namespace detail {

void setCreating(void* object) { t_creating = object; }
void* takeCreating() {
  void* o = t_creating;
  t_creating = nullptr;
  return o;
}

void bindWindow(HWND hwnd, void* object) {
  std::lock_guard<std::mutex> lk(g_atlLock);
  g_objects[hwnd] = object;
}

void* boundObject(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_atlLock);
  auto it = g_objects.find(hwnd);
  return it == g_objects.end() ? nullptr : it->second;
}

void unbindWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lk(g_atlLock);
  g_objects.erase(hwnd);
}

LRESULT reflectNotifications(HWND parent, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  HWND child = nullptr;
  switch (uMsg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam != 0) child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (wParam != 0 && lParam != 0) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      if (wParam != 0 && lParam != 0)
        child = ::GetDlgItem(parent, static_cast<int>(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID));
      break;
    default:
      break;
  }
  if (child == nullptr || !::IsWindow(child)) {
    bHandled = FALSE;
    return 1;
  }
  return ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
}

BOOL defaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  switch (uMsg) {
    case OCM__BASE + WM_COMMAND:
    case OCM__BASE + WM_NOTIFY:
    case OCM__BASE + WM_DRAWITEM:
    case OCM__BASE + WM_MEASUREITEM:
    case OCM__BASE + WM_HSCROLL:
    case OCM__BASE + WM_VSCROLL:
    case OCM__BASE + WM_CTLCOLOREDIT:
    case OCM__BASE + WM_CTLCOLORLISTBOX:
    case OCM__BASE + WM_CTLCOLORBTN:
    case OCM__BASE + WM_CTLCOLORDLG:
    case OCM__BASE + WM_CTLCOLORSCROLLBAR:
    case OCM__BASE + WM_CTLCOLORSTATIC:
      lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace detail

HINSTANCE AtlModuleInstance() {
  std::lock_guard<std::mutex> lk(g_atlLock);
  return g_instance;
}

void AtlSetModuleInstance(HINSTANCE instance) {
  std::lock_guard<std::mutex> lk(g_atlLock);
  g_instance = instance;
}

ATOM CWndClassInfo::Register(WNDPROC* superProc) {
  std::lock_guard<std::mutex> lk(g_atlLock);
  if (m_atom == 0) {
    WNDCLASSW wc = m_wc;
    WNDPROC start = m_wc.lpfnWndProc;
    if (m_lpszOrigName != nullptr) {
      // A superclass: the original class's registration with our name and procedure.
      WNDCLASSW orig{};
      if (!::GetClassInfoW(nullptr, m_lpszOrigName, &orig)) return 0;
      pWndProc = orig.lpfnWndProc;
      wc = orig;
      wc.lpfnWndProc = start;
    } else {
      pWndProc = ::DefWindowProcW;
    }
    if (m_wc.lpszClassName == nullptr) {
      // A generated name, unique for this record.
      char name[32];
      std::snprintf(name, sizeof(name), "Vorn:%llx",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
      size_t i = 0;
      for (; name[i] != 0 && i + 1 < sizeof(m_szAutoName) / sizeof(m_szAutoName[0]); ++i)
        m_szAutoName[i] = static_cast<WCHAR>(name[i]);
      m_szAutoName[i] = 0;
      wc.lpszClassName = m_szAutoName;
    } else {
      wc.lpszClassName = m_wc.lpszClassName;
    }
    if (m_bSystemCursor && m_lpszCursorID != nullptr) wc.hCursor = ::LoadCursorW(nullptr, m_lpszCursorID);
    wc.hInstance = g_instance;
    m_atom = ::RegisterClassW(&wc);  // 0 when the name is taken: creation then fails
    if (m_atom == 0) return 0;
  }
  if (superProc) *superProc = pWndProc;
  return m_atom;
}

}  // namespace ATL

namespace WTL {

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
  if (filter == nullptr) return FALSE;
  m_aMsgFilter.push_back(filter);
  return TRUE;
}

BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
  auto it = std::find(m_aMsgFilter.begin(), m_aMsgFilter.end(), filter);
  if (it == m_aMsgFilter.end()) return FALSE;
  m_aMsgFilter.erase(it);
  return TRUE;
}

BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
  if (handler == nullptr) return FALSE;
  m_aIdleHandler.push_back(handler);
  return TRUE;
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
  auto it = std::find(m_aIdleHandler.begin(), m_aIdleHandler.end(), handler);
  if (it == m_aIdleHandler.end()) return FALSE;
  m_aIdleHandler.erase(it);
  return TRUE;
}

BOOL CMessageLoop::PreTranslateMessage(MSG* pMsg) {
  // The most recently added filter first; a filter may remove itself while it runs.
  for (size_t i = m_aMsgFilter.size(); i-- > 0;) {
    if (i >= m_aMsgFilter.size()) continue;
    if (m_aMsgFilter[i] != nullptr && m_aMsgFilter[i]->PreTranslateMessage(pMsg)) return TRUE;
  }
  return FALSE;
}

BOOL CMessageLoop::OnIdle(int) {
  for (size_t i = 0; i < m_aIdleHandler.size(); ++i)
    if (m_aIdleHandler[i] != nullptr) m_aIdleHandler[i]->OnIdle();
  return FALSE;  // nothing more to do until the next message
}

BOOL CMessageLoop::IsIdleMessage(const MSG* pMsg) {
  return pMsg->message != WM_PAINT && pMsg->message != WM_TIMER;
}

int CMessageLoop::Run() {
  bool idle = true;
  int idleCount = 0;
  for (;;) {
    while (idle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
    if (!got) break;  // WM_QUIT
    if (!PreTranslateMessage(&m_msg)) {
      ::TranslateMessage(&m_msg);
      ::DispatchMessageW(&m_msg);
    }
    if (IsIdleMessage(&m_msg)) {
      idle = true;
      idleCount = 0;
    }
  }
  return static_cast<int>(m_msg.wParam);
}

HRESULT CAppModule::Init(void*, HINSTANCE instance, const void*) {
  m_hInst = instance;
  m_dwMainThreadID = ::GetCurrentThreadId();
  ATL::AtlSetModuleInstance(instance);
  return 0;
}

void CAppModule::Term() {
  std::lock_guard<std::mutex> lk(m_lock);
  m_settingChange.clear();
  m_settingChange.shrink_to_fit();
  m_loops.clear();
}

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
  std::lock_guard<std::mutex> lk(m_lock);
  if (loop == nullptr) return FALSE;
  return m_loops.emplace(::GetCurrentThreadId(), loop).second ? TRUE : FALSE;
}

BOOL CAppModule::RemoveMessageLoop() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_loops.erase(::GetCurrentThreadId()) != 0 ? TRUE : FALSE;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_loops.find(threadId);
  return it == m_loops.end() ? nullptr : it->second;
}

BOOL CAppModule::AddSettingChangeNotify(HWND hwnd) {
  std::lock_guard<std::mutex> lk(m_lock);
  if (hwnd == nullptr) return FALSE;
  m_settingChange.push_back(hwnd);
  return TRUE;
}

BOOL CAppModule::RemoveSettingChangeNotify(HWND hwnd) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = std::find(m_settingChange.begin(), m_settingChange.end(), hwnd);
  if (it == m_settingChange.end()) return FALSE;
  m_settingChange.erase(it);
  return TRUE;
}

}  // namespace WTL
