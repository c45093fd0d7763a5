// The window framework of the native widgets, ATL part: window wrappers, window implementation
// classes with message maps and chaining, superclassing, notification reflection, self-deleting
// windows and modal dialogs. Written for this project after the framework's public
// documentation; only the names and the behaviour that the widget code relies on are kept.
//
// How a window object finds its window: Create registers the class (once) with StartWindowProc as
// its procedure and remembers the object for the creating thread; the first message of the new
// window binds the window to the object and replaces the procedure by the object's WindowProc.
// Every message then runs the object's ProcessWindowMessage (its message map); what the map leaves
// unhandled goes to DefWindowProc, which calls the superclass's procedure (the original control's
// for a superclass, DefWindowProcW otherwise). After WM_NCDESTROY, once the outermost message of
// the window has returned, the object is unbound and OnFinalMessage runs: a class that deletes
// itself there (`delete this`) lives exactly as long as its window.
//
// Message maps:
//   BEGIN_MSG_MAP(Class) ... END_MSG_MAP()       handlers take (msg, wParam, lParam, BOOL& handled)
//   BEGIN_MSG_MAP_EX(Class) ... END_MSG_MAP()    also the MSG_WM_* crackers; the class gets its own
//        handled flag (m_bMsgHandled, SetMsgHandled, IsMsgHandled): ProcessWindowMessage saves the
//        flag, runs _ProcessWindowMessage (the map) and restores it, so every map level (a class
//        and each class it chains to) keeps a flag of its own. A cracker marks the message handled
//        before its handler runs; the handler calls SetMsgHandled(FALSE) to pass it on.
//   CHAIN_MSG_MAP(Base)                          runs Base's map; handled there ends the search
//   REFLECT_NOTIFICATIONS()                      a parent sends WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
//        WM_MEASUREITEM, WM_CTLCOLOR*, WM_HSCROLL and WM_VSCROLL from a child back to that child as
//        OCM__BASE + message
//   DEFAULT_REFLECTION_HANDLER()                 a reflected message that no entry took gets the
//        default handling of the original message
//   ALT_MSG_MAP(n)                               entries of alternate map n (dwMsgMapID)
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// Accelerator tables: the program has none; the frame keeps a null handle.
struct HACCEL__;
typedef HACCEL__* HACCEL;

namespace ATL {

// ---- Plumbing shared by every window class (wince_atl.cpp) ----
namespace detail {
// The object that the calling thread is creating a window for.
void setCreating(void* object);
void* takeCreating();
// HWND -> object of the window framework.
void bindWindow(HWND hwnd, void* object);
void* boundObject(HWND hwnd);
void unbindWindow(HWND hwnd);
// Notification reflection (CWindowImplRoot).
LRESULT reflectNotifications(HWND parent, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
BOOL defaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
}  // namespace detail

// The instance of the program (set by WTL::CAppModule::Init; null until then).
HINSTANCE AtlModuleInstance();
void AtlSetModuleInstance(HINSTANCE instance);

// A reflected message is the original message plus this.
constexpr UINT OCM__BASE = WM_USER + 0x1C00;

// ---- CWindow: a thin wrapper over a window handle ----
class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
  operator HWND() const { return m_hWnd; }
  static LPCWSTR GetWndClassName() { return nullptr; }

  void Attach(HWND hwnd) { m_hWnd = hwnd; }
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }
  HWND Create(LPCWSTR className, HWND parent, const RECT* rect, LPCWSTR name = nullptr,
              DWORD style = 0, DWORD exStyle = 0, UINT_PTR idOrMenu = 0, LPVOID param = nullptr) {
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    m_hWnd = ::CreateWindowExW(exStyle, className, name, style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, reinterpret_cast<HMENU>(idOrMenu),
                               AtlModuleInstance(), param);
    return m_hWnd;
  }
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h != nullptr && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return h;
  }
  BOOL IsChild(HWND hwnd) const { return ::IsChild(m_hWnd, hwnd); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) {
    DWORD style = GetStyle(), changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    if (flags != 0)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
  }
  LONG GetWindowLong(int index) const { return ::GetWindowLongW(m_hWnd, index); }
  LONG SetWindowLong(int index, LONG value) { return ::SetWindowLongW(m_hWnd, index, value); }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetNextDlgTabItem(HWND control, BOOL previous = FALSE) const {
    return ::GetNextDlgTabItem(m_hWnd, control, previous);
  }

  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR text, int size) const { return ::GetWindowTextW(m_hWnd, text, size); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetFont(HFONT font, BOOL redraw = TRUE) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw, 0));
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }

  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL ClientToScreen(LPPOINT p) const { return ::ClientToScreen(m_hWnd, p); }
  BOOL ScreenToClient(LPPOINT p) const { return ::ScreenToClient(m_hWnd, p); }
  BOOL ScreenToClient(LPRECT r) const {
    return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2) != 0 || ::IsWindow(m_hWnd);
  }
  int MapWindowPoints(HWND to, LPPOINT points, UINT count) const {
    return ::MapWindowPoints(m_hWnd, to, points, count);
  }
  int MapWindowPoints(HWND to, LPRECT rect) const {
    return ::MapWindowPoints(m_hWnd, to, reinterpret_cast<LPPOINT>(rect), 2);
  }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left,
                        rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND after, const RECT* rect, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, rect->left, rect->top, rect->right - rect->left,
                          rect->bottom - rect->top, flags);
  }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }

  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rect, erase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  HDC GetDC() { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC hdc) { return ::ReleaseDC(m_hWnd, hdc); }
  HDC BeginPaint(LPPAINTSTRUCT ps) { return ::BeginPaint(m_hWnd, ps); }
  void EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }

  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }

  BOOL GetScrollInfo(int bar, LPSCROLLINFO info) { return ::GetScrollInfo(m_hWnd, bar, info); }
  int SetScrollInfo(int bar, LPCSCROLLINFO info, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, bar, info, redraw);
  }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  int ScrollWindowEx(int dx, int dy, UINT flags, const RECT* scroll = nullptr,
                     const RECT* clip = nullptr, HRGN update = nullptr, LPRECT updateRect = nullptr) {
    return ::ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, update, updateRect, flags);
  }
};

// ---- Window traits: the default styles of a window class ----
template <DWORD Style = 0, DWORD ExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? Style : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? ExStyle : exStyle; }
};
// Adds its bits to those of another traits class (or to the given style).
template <DWORD Style = 0, DWORD ExStyle = 0, class Base = CWinTraits<>>
class CWinTraitsOR {
 public:
  static DWORD GetWndStyle(DWORD style) { return style | Style | Base::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle | ExStyle | Base::GetWndExStyle(exStyle); }
};
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CFrameWinTraits;  // 0x06000000
typedef CWinTraits<0, 0> CNullTraits;

// ---- The window-class record of a window implementation class ----
// Filled once on first use: the class's own registration (or, for a superclass, the name of the
// original class whose registration it copies), no cursor resource with the system cursor flag
// set, and no atom until the first Create registers it.
struct CWndClassInfo {
  WNDCLASSW m_wc;
  LPCWSTR m_lpszOrigName;  // the superclassed control's class, or null
  WNDPROC pWndProc;        // the original class's procedure once registered
  LPCWSTR m_lpszCursorID;
  BOOL m_bSystemCursor;
  ATOM m_atom;
  WCHAR m_szAutoName[32];  // the generated class name when none is given

  // Registers the class when not done yet; *superProc receives the procedure that unhandled
  // messages go to. 0 when registration fails (for a superclass: no such original class).
  ATOM Register(WNDPROC* superProc);
};

// ---- Message maps ----
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD dwMsgMapID) = 0;
};

// The root of window and dialog implementations: the control wrapper TBase (CWindow or a
// control class deriving from it) with its methods, and the message map.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  using TBase::m_hWnd;
  enum { WINSTATE_DESTROYED = 0x00000001 };
  const MSG* m_pCurrentMsg = nullptr;  // the message being handled, for nested messages
  DWORD m_dwState = 0;

  virtual ~CWindowImplRoot() = default;
  const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

  // Runs the message map for one message, which is the current message meanwhile.
  BOOL RunMessageMap(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    BOOL handled = this->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    m_pCurrentMsg = outer;
    return handled;
  }

  // After each message of the window: once WM_NCDESTROY has been seen, the object lets go of its
  // window when the outermost message returns (`outer` is null), and the caller then runs
  // OnFinalMessage, which may delete the object. True when that is due.
  bool EndMessage(HWND hWnd, UINT uMsg, const MSG* outer) {
    if (uMsg == WM_NCDESTROY) m_dwState |= WINSTATE_DESTROYED;
    if (!(m_dwState & WINSTATE_DESTROYED) || outer != nullptr) return false;
    m_dwState &= ~WINSTATE_DESTROYED;
    m_hWnd = nullptr;
    detail::unbindWindow(hWnd);
    return true;
  }

  // Sends a child's notification back to the child (OCM__BASE + message).
  LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return detail::reflectNotifications(m_hWnd, uMsg, wParam, lParam, bHandled);
  }
  // The default handling of a reflected message that the child's map did not take.
  static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& lResult) {
    return detail::defaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult);
  }
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  using CWindowImplRoot<TBase>::m_hWnd;
  using CWindowImplRoot<TBase>::m_pCurrentMsg;
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  virtual WNDPROC GetWindowProc() { return WindowProc; }
  virtual void OnFinalMessage(HWND) {}

  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, uMsg, wParam, lParam);
  }
  LRESULT DefWindowProc() {
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  HWND Create(HWND hWndParent, const RECT* rect, LPCWSTR name, DWORD style, DWORD exStyle,
              UINT_PTR idOrMenu, ATOM atom, LPVOID param) {
    if (atom == 0) return nullptr;
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    detail::setCreating(this);
    HWND h = ::CreateWindowExW(exStyle, MAKEINTATOM(atom), name, style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, hWndParent,
                               reinterpret_cast<HMENU>(idOrMenu), AtlModuleInstance(), param);
    detail::takeCreating();  // not taken when creation failed before the first message
    return h;
  }

  // The procedure of the class until the first message binds the window to its object.
  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(detail::takeCreating());
    if (self == nullptr) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    self->m_hWnd = hWnd;
    detail::bindWindow(hWnd, self);
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->GetWindowProc()));
    return WindowProc(hWnd, uMsg, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(detail::boundObject(hWnd));
    if (self == nullptr) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    const MSG* outer = self->m_pCurrentMsg;
    LRESULT lRes = 0;
    BOOL handled = self->RunMessageMap(hWnd, uMsg, wParam, lParam, lRes);
    if (!handled) lRes = self->DefWindowProc(uMsg, wParam, lParam);
    if (self->EndMessage(hWnd, uMsg, outer)) self->OnFinalMessage(hWnd);
    return lRes;
  }
};

// A window implementation class: T derives from it and declares its message map; TBase names the
// control it builds on (its GetWndClassName is the class that T superclasses unless T declares
// a class of its own with DECLARE_WND_CLASS); TWinTraits gives the default styles.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  static CWndClassInfo& GetWndClassInfo() {
    static CWndClassInfo info = {
        {0, CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc, 0, 0, nullptr, nullptr, nullptr,
         reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)), nullptr, nullptr},
        TBase::GetWndClassName(), nullptr, IDC_ARROW, TRUE, 0, {}};
    return info;
  }

  HWND Create(HWND hWndParent, const RECT* rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT_PTR idOrMenu = 0, LPVOID param = nullptr) {
    ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
    return CWindowImplBaseT<TBase, TWinTraits>::Create(
        hWndParent, rect, name, T::GetWndStyle(style), T::GetWndExStyle(exStyle), idOrMenu, atom,
        param);
  }
};

// ---- Modal dialogs ----
// T declares `enum { IDD = <dialog template id> };` and a message map. DoModal runs the dialog
// (DialogBoxParamW) with this object bound to it; EndDialog ends it with a result.
template <class T, class TBase = CWindow>
class CDialogImpl : public CWindowImplRoot<TBase> {
 public:
  using CWindowImplRoot<TBase>::m_hWnd;
  virtual void OnFinalMessage(HWND) {}

  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM initParam = 0) {
    detail::setCreating(this);
    INT_PTR r = ::DialogBoxParamW(AtlModuleInstance(), MAKEINTRESOURCEW(T::IDD), hWndParent,
                                  StartDialogProc, initParam);
    detail::takeCreating();
    return r;
  }
  BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }

  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImpl*>(detail::takeCreating());
    if (self == nullptr) return FALSE;
    self->m_hWnd = hWnd;
    detail::bindWindow(hWnd, self);
    ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    return DialogProc(hWnd, uMsg, wParam, lParam);
  }

  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImpl*>(detail::boundObject(hWnd));
    if (self == nullptr) return FALSE;
    const MSG* outer = self->m_pCurrentMsg;
    LRESULT lRes = 0;
    BOOL handled = self->RunMessageMap(hWnd, uMsg, wParam, lParam, lRes);
    if (self->EndMessage(hWnd, uMsg, outer)) {
      self->OnFinalMessage(hWnd);
      return FALSE;
    }
    if (!handled) return FALSE;
    if (uMsg == WM_INITDIALOG) return static_cast<INT_PTR>(lRes);
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
    return TRUE;
  }
};

}  // namespace ATL

// ---- Class declarations ----

// T registers a class of its own (no superclass); null for a generated name.
#define DECLARE_WND_CLASS(WndClassName) \
  DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
#define DECLARE_WND_CLASS_EX(WndClassName, classStyle, background)                              \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                               \
    static ATL::CWndClassInfo info = {                                                        \
        {classStyle, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,                          \
         reinterpret_cast<HBRUSH>(static_cast<intptr_t>((background) + 1)), nullptr,            \
         WndClassName},                                                                          \
        nullptr, nullptr, IDC_ARROW, TRUE, 0, {}};                                              \
    return info;                                                                                 \
  }
// T superclasses OrigWndClassName under the name WndClassName (null: a generated name).
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                  \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                               \
    static ATL::CWndClassInfo info = {                                                        \
        {0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, WndClassName}, \
        OrigWndClassName, nullptr, nullptr, TRUE, 0, {}};                                       \
    return info;                                                                                 \
  }

// ---- Message maps ----

// The start of a map's body: the names every entry uses, and the switch over the map ids.
#define VORN_MAP_START_   \
  BOOL bHandled = TRUE; \
  (void)hWnd;           \
  (void)uMsg;           \
  (void)wParam;         \
  (void)lParam;         \
  (void)lResult;        \
  (void)bHandled;       \
  switch (dwMsgMapID) { \
    case 0:

#define BEGIN_MSG_MAP(theClass)                                                               \
 public:                                                                                        \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,                 \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) {                           \
    VORN_MAP_START_

#define BEGIN_MSG_MAP_EX(theClass)                                                            \
 public:                                                                                        \
  BOOL m_bMsgHandled = FALSE;                                                                   \
  BOOL IsMsgHandled() const { return m_bMsgHandled; }                                           \
  void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }                                 \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,                 \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) {                           \
    BOOL saved = m_bMsgHandled;                                                                 \
    BOOL ret = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);          \
    m_bMsgHandled = saved;                                                                      \
    return ret;                                                                                 \
  }                                                                                             \
  BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,                \
                             LRESULT& lResult, DWORD dwMsgMapID) {                              \
    VORN_MAP_START_

#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:

#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

// Handlers of the classic form: LRESULT func(UINT msg, WPARAM, LPARAM, BOOL& bHandled).
#define MESSAGE_HANDLER(msg, func)                          \
  if (uMsg == (msg)) {                                      \
    bHandled = TRUE;                                        \
    lResult = func(uMsg, wParam, lParam, bHandled);         \
    if (bHandled) return TRUE;                              \
  }
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)      \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {            \
    bHandled = TRUE;                                        \
    lResult = func(uMsg, wParam, lParam, bHandled);         \
    if (bHandled) return TRUE;                              \
  }
// LRESULT func(WORD code, WORD id, HWND control, BOOL& bHandled)
#define COMMAND_ID_HANDLER(id, func)                                                   \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                  \
    bHandled = TRUE;                                                                   \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                         \
  }
// LRESULT func(int id, LPNMHDR, BOOL& bHandled)
#define NOTIFY_CODE_HANDLER(cd, func)                                                           \
  if (uMsg == WM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                   \
    bHandled = TRUE;                                                                            \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);      \
    if (bHandled) return TRUE;                                                                  \
  }
#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                 \
  if (uMsg == ATL::OCM__BASE + WM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {  \
    bHandled = TRUE;                                                                            \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);      \
    if (bHandled) return TRUE;                                                                  \
  }
#define CHAIN_MSG_MAP(theChainClass)                                                         \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                 \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define REFLECT_NOTIFICATIONS()                                        \
  {                                                                    \
    bHandled = TRUE;                                                   \
    lResult = ReflectNotifications(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                                         \
  }
#define DEFAULT_REFLECTION_HANDLER()                                                     \
  if (DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// ---- Crackers (BEGIN_MSG_MAP_EX maps): the message is marked handled, then the handler runs ----
#define VORN_CRACK_(msg, call)   \
  if (uMsg == (msg)) {           \
    SetMsgHandled(TRUE);         \
    call;                        \
    if (IsMsgHandled()) return TRUE; \
  }
// LRESULT func(UINT msg, WPARAM, LPARAM)
#define MESSAGE_HANDLER_EX(msg, func) VORN_CRACK_(msg, lResult = func(uMsg, wParam, lParam))
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func)       \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                \
    SetMsgHandled(TRUE);                                        \
    lResult = func(uMsg, wParam, lParam);                       \
    if (IsMsgHandled()) return TRUE;                            \
  }
// int func(LPCREATESTRUCTW)
#define MSG_WM_CREATE(func) \
  VORN_CRACK_(WM_CREATE, lResult = static_cast<LRESULT>(func(reinterpret_cast<LPCREATESTRUCTW>(lParam))))
// BOOL func(HWND focus, LPARAM init)
#define MSG_WM_INITDIALOG(func) \
  VORN_CRACK_(WM_INITDIALOG, lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), lParam)))
// void func()
#define MSG_WM_DESTROY(func) VORN_CRACK_(WM_DESTROY, (func(), lResult = 0))
#define MSG_WM_CLOSE(func) VORN_CRACK_(WM_CLOSE, (func(), lResult = 0))
// void func(HDC) (wParam: a DC to paint into, usually null)
#define MSG_WM_PAINT(func) VORN_CRACK_(WM_PAINT, (func(reinterpret_cast<HDC>(wParam)), lResult = 0))
// LRESULT func(HDC) (non-zero: erased)
#define MSG_WM_ERASEBKGND(func) VORN_CRACK_(WM_ERASEBKGND, lResult = func(reinterpret_cast<HDC>(wParam)))
// void func(UINT_PTR id)
#define MSG_WM_TIMER(func) VORN_CRACK_(WM_TIMER, (func(static_cast<UINT_PTR>(wParam)), lResult = 0))
// void func(UINT key, UINT repeatCount, UINT flags) (flags: the high word of lParam)
#define MSG_WM_KEYDOWN(func)                                                                        \
  VORN_CRACK_(WM_KEYDOWN, (func(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)), lResult = 0))
#define MSG_WM_KEYUP(func)                                                                          \
  VORN_CRACK_(WM_KEYUP, (func(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)), lResult = 0))
#define MSG_WM_CHAR(func)                                                                           \
  VORN_CRACK_(WM_CHAR, (func(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)), lResult = 0))
// void func(HWND other)
#define MSG_WM_SETFOCUS(func) VORN_CRACK_(WM_SETFOCUS, (func(reinterpret_cast<HWND>(wParam)), lResult = 0))
#define MSG_WM_KILLFOCUS(func) VORN_CRACK_(WM_KILLFOCUS, (func(reinterpret_cast<HWND>(wParam)), lResult = 0))
// UINT func(LPMSG)
#define MSG_WM_GETDLGCODE(func) \
  VORN_CRACK_(WM_GETDLGCODE, lResult = static_cast<LRESULT>(func(reinterpret_cast<LPMSG>(lParam))))
// void func(UINT flags, POINT p) (x and y as signed 16-bit values)
#define VORN_POINT_(l) POINT{static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l))}
#define MSG_WM_LBUTTONDOWN(func) \
  VORN_CRACK_(WM_LBUTTONDOWN, (func(static_cast<UINT>(wParam), VORN_POINT_(lParam)), lResult = 0))
#define MSG_WM_LBUTTONUP(func) \
  VORN_CRACK_(WM_LBUTTONUP, (func(static_cast<UINT>(wParam), VORN_POINT_(lParam)), lResult = 0))
#define MSG_WM_MOUSEMOVE(func) \
  VORN_CRACK_(WM_MOUSEMOVE, (func(static_cast<UINT>(wParam), VORN_POINT_(lParam)), lResult = 0))
// void func(UINT code, int id, HWND control)
#define MSG_WM_COMMAND(func)                                                              \
  VORN_CRACK_(WM_COMMAND, (func(HIWORD(wParam), static_cast<int>(LOWORD(wParam)),         \
                                reinterpret_cast<HWND>(lParam)), lResult = 0))
// LRESULT func(int id, LPNMHDR)
#define MSG_WM_NOTIFY(func) \
  VORN_CRACK_(WM_NOTIFY, lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam)))
// void func(int id, UINT modifiers, UINT key)
#define MSG_WM_HOTKEY(func)                                                                     \
  VORN_CRACK_(WM_HOTKEY, (func(static_cast<int>(wParam), LOWORD(lParam), HIWORD(lParam)), lResult = 0))
// void func(UINT state, BOOL minimized, HWND other)
#define MSG_WM_ACTIVATE(func)                                                                 \
  VORN_CRACK_(WM_ACTIVATE, (func(LOWORD(wParam), HIWORD(wParam) != 0, reinterpret_cast<HWND>(lParam)), \
                            lResult = 0))
// void func(UINT code, UINT thumbPosition, HWND scrollBar)
#define MSG_WM_VSCROLL(func)                                                                    \
  VORN_CRACK_(WM_VSCROLL, (func(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)), lResult = 0))
#define MSG_WM_HSCROLL(func)                                                                    \
  VORN_CRACK_(WM_HSCROLL, (func(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)), lResult = 0))
// void func(UINT flag, LPCWSTR section)
#define MSG_WM_SETTINGCHANGE(func) \
  VORN_CRACK_(WM_SETTINGCHANGE, (func(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam)), lResult = 0))
// BOOL func(HWND sender, PCOPYDATASTRUCT)
#define MSG_WM_COPYDATA(func)                                                                    \
  VORN_CRACK_(WM_COPYDATA, lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam),   \
                                                             reinterpret_cast<PCOPYDATASTRUCT>(lParam))))
// void func(UINT type, SIZE size)
#define MSG_WM_SIZE(func) \
  VORN_CRACK_(WM_SIZE, (func(static_cast<UINT>(wParam), SIZE{LOWORD(lParam), HIWORD(lParam)}), lResult = 0))
// void func(HFONT, BOOL redraw)
#define MSG_WM_SETFONT(func) \
  VORN_CRACK_(WM_SETFONT, (func(reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0), lResult = 0))
// HFONT func()
#define MSG_WM_GETFONT(func) VORN_CRACK_(WM_GETFONT, lResult = reinterpret_cast<LRESULT>(func()))
// void func(int id, LPDRAWITEMSTRUCT) / void func(int id, LPMEASUREITEMSTRUCT)
#define MSG_WM_DRAWITEM(func) \
  VORN_CRACK_(WM_DRAWITEM, (func(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)), lResult = TRUE))
#define MSG_WM_MEASUREITEM(func) \
  VORN_CRACK_(WM_MEASUREITEM, (func(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)), lResult = TRUE))
// Reflected owner drawing, as a control receives it.
#define MSG_OCM_DRAWITEM(func)                                                                  \
  VORN_CRACK_(ATL::OCM__BASE + WM_DRAWITEM,                                                     \
              (func(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)), lResult = TRUE))
#define MSG_OCM_MEASUREITEM(func)                                                               \
  VORN_CRACK_(ATL::OCM__BASE + WM_MEASUREITEM,                                                  \
              (func(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)), lResult = TRUE))
// void func(UINT code, int id, HWND control)
#define COMMAND_ID_HANDLER_EX(id, func)                                                          \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                            \
    SetMsgHandled(TRUE);                                                                         \
    func(HIWORD(wParam), static_cast<int>(LOWORD(wParam)), reinterpret_cast<HWND>(lParam));      \
    lResult = 0;                                                                                 \
    if (IsMsgHandled()) return TRUE;                                                             \
  }
// LRESULT func(LPNMHDR)
#define NOTIFY_CODE_HANDLER_EX(cd, func)                                          \
  if (uMsg == WM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {     \
    SetMsgHandled(TRUE);                                                          \
    lResult = func(reinterpret_cast<LPNMHDR>(lParam));                            \
    if (IsMsgHandled()) return TRUE;                                              \
  }
#define REFLECTED_NOTIFY_CODE_HANDLER_EX(cd, func)                                              \
  if (uMsg == ATL::OCM__BASE + WM_NOTIFY && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {  \
    SetMsgHandled(TRUE);                                                                        \
    lResult = func(reinterpret_cast<LPNMHDR>(lParam));                                          \
    if (IsMsgHandled()) return TRUE;                                                            \
  }
