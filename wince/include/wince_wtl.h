// The window framework of the native widgets, WTL part: message filters and idle handlers, the
// message loop, the application module that keeps one loop per thread, the frame window, and the
// control wrappers that window implementation classes build on (their GetWndClassName is the
// class that CWindowImpl superclasses). Written for this project after the framework's public
// documentation.
#pragma once

#include "wince_atl.h"

#include <map>
#include <mutex>
#include <vector>

namespace WTL {

// A message filter sees every message of a loop before it is translated and dispatched; TRUE
// swallows it.
class CMessageFilter {
 public:
  virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

// Idle handlers run when the loop's queue has become empty.
class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;
};

// The message loop of one thread: GetMessage, the filters (most recently added first), then
// TranslateMessage and DispatchMessage, until WM_QUIT, whose exit code Run returns.
class CMessageLoop {
 public:
  std::vector<CMessageFilter*> m_aMsgFilter;
  std::vector<CIdleHandler*> m_aIdleHandler;
  MSG m_msg{};

  virtual ~CMessageLoop() = default;
  BOOL AddMessageFilter(CMessageFilter* filter);
  BOOL RemoveMessageFilter(CMessageFilter* filter);
  BOOL AddIdleHandler(CIdleHandler* handler);
  BOOL RemoveIdleHandler(CIdleHandler* handler);
  int Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL OnIdle(int idleCount);
  // Messages after which the loop goes idle (not timers or paints of the blinking caret kind).
  static BOOL IsIdleMessage(const MSG* pMsg);
};

// The application module: the program instance for the framework and the message loop of each
// thread, looked up by thread id under the module's lock.
class CAppModule {
 public:
  HINSTANCE m_hInst = nullptr;
  DWORD m_dwMainThreadID = 0;

  HRESULT Init(void* objectMap, HINSTANCE instance, const void* libId = nullptr);
  void Term();
  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInst; }
  BOOL AddMessageLoop(CMessageLoop* loop);  // for the calling thread; FALSE when it has one
  BOOL RemoveMessageLoop();                  // the calling thread's
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) const;
  // Windows told of WM_SETTINGCHANGE; the list is released by Term.
  BOOL AddSettingChangeNotify(HWND hwnd);
  BOOL RemoveSettingChangeNotify(HWND hwnd);

 private:
  mutable std::mutex m_lock;
  std::map<DWORD, CMessageLoop*> m_loops;
  std::vector<HWND> m_settingChange;
};

// ---- Frame windows ----
// A top-level window with the frame styles (WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0x06000000, used
// only when no style is given), an accelerator table, an optional client window that WM_SIZE
// keeps filling the client area, and the quit rule: when a frame that is neither a child nor a
// pop-up window is destroyed it posts WM_QUIT with exit code 1. Its map must chain to
// CFrameWindowImpl (CHAIN_MSG_MAP) for that handling.
template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CFrameWinTraits>
class CFrameWindowImplBase : public ATL::CWindowImpl<T, TBase, TWinTraits> {
 public:
  using ATL::CWindowImpl<T, TBase, TWinTraits>::m_hWnd;
  HACCEL m_hAccel = nullptr;
  HWND m_hWndClient = nullptr;

  // The client window, when there is one, covers the whole client area.
  void UpdateLayout(BOOL = TRUE) {
    if (m_hWndClient == nullptr) return;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    ::SetWindowPos(m_hWndClient, nullptr, rc.left, rc.top, rc.right - rc.left,
                   rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  BEGIN_MSG_MAP(CFrameWindowImplBase)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
  END_MSG_MAP()

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if ((::GetWindowLongW(m_hWnd, GWL_STYLE) & (WS_CHILD | WS_POPUP)) == 0) ::PostQuitMessage(1);
    bHandled = FALSE;
    return 1;
  }
  LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam != 1 /* SIZE_MINIMIZED */) static_cast<T*>(this)->UpdateLayout();
    bHandled = FALSE;
    return 1;
  }
};

template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CFrameWinTraits>
class CFrameWindowImpl : public CFrameWindowImplBase<T, TBase, TWinTraits> {
 public:
  // The window's title; a frame class may hide this with its own (the platform reads it from the
  // string resource named by the class declaration).
  static LPCWSTR GetWndCaption() { return nullptr; }

  // Creates the frame as a top-level window (or owned by hWndParent) with the given rectangle
  // (the screen without one), style and extended style, then loads its accelerator table
  // (the program has none, so m_hAccel stays null).
  HWND CreateEx(HWND hWndParent = nullptr, const RECT* rect = nullptr, DWORD style = 0,
                DWORD exStyle = 0, LPVOID param = nullptr) {
    RECT r = rect ? *rect : RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    HWND h = this->Create(hWndParent, &r, T::GetWndCaption(), style, exStyle, 0, param);
    this->m_hAccel = nullptr;
    return h;
  }
};

// The frame class's registration: class style 0, the COLOR_WINDOW background and the arrow
// cursor. The resource id names the title string on the platform; here GetWndCaption gives it.
#define DECLARE_FRAME_WND_CLASS(WndClassName, uCommonResourceID) \
  DECLARE_WND_CLASS_EX(WndClassName, 0, COLOR_WINDOW)

// ---- Control wrappers: the control classes that window implementations superclass ----
template <class TBase>
class CStaticT : public TBase {
 public:
  CStaticT(HWND hwnd = nullptr) : TBase(hwnd) {}
  static LPCWSTR GetWndClassName() { return u"STATIC"; }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(::SendMessageW(this->m_hWnd, STM_SETIMAGE, IMAGE_BITMAP,
                                                    reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const {
    return reinterpret_cast<HBITMAP>(::SendMessageW(this->m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
  }
};
typedef CStaticT<ATL::CWindow> CStatic;

// The other controls the widgets build on; their classes come with the controls themselves.
template <class TBase>
class CEditT : public TBase {
 public:
  CEditT(HWND hwnd = nullptr) : TBase(hwnd) {}
  static LPCWSTR GetWndClassName() { return WC_EDITW; }
};
typedef CEditT<ATL::CWindow> CEdit;
template <class TBase>
class CListViewCtrlT : public TBase {
 public:
  CListViewCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
  static LPCWSTR GetWndClassName() { return WC_LISTVIEWW; }
};
typedef CListViewCtrlT<ATL::CWindow> CListViewCtrl;
template <class TBase>
class CDateTimePickerCtrlT : public TBase {
 public:
  CDateTimePickerCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
  static LPCWSTR GetWndClassName() { return DATETIMEPICK_CLASSW; }
};
typedef CDateTimePickerCtrlT<ATL::CWindow> CDateTimePickerCtrl;
template <class TBase>
class CProgressBarCtrlT : public TBase {
 public:
  CProgressBarCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
  static LPCWSTR GetWndClassName() { return PROGRESS_CLASSW; }
};
typedef CProgressBarCtrlT<ATL::CWindow> CProgressBarCtrl;

}  // namespace WTL
