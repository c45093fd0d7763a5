// The window framework of the widgets: window implementations with message maps and chaining,
// superclassing, self-deleting windows, notification reflection, the frame window with its
// message loop and filters, and modal dialogs.
#include "tests/wince/ui_support.h"
#include "wince_ui_resources.h"
#include "wince_wtl.h"

#include <aygshell.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using uitest::Watchdog;

// ---- An item-like class hierarchy: a shared map level that the item class chains to ----

int g_destroyed = 0;
std::vector<std::string> g_trace;

template <class T, class TBase>
class CommonImpl : public ATL::CWindowImpl<T, TBase> {
 public:
  BEGIN_MSG_MAP_EX(CommonImpl)
    MSG_WM_GETDLGCODE(OnGetDlgCode)
    MSG_WM_SETFOCUS(OnSetFocus)
    MSG_WM_CHAR(OnChar)
  END_MSG_MAP()

  UINT OnGetDlgCode(LPMSG) { return DLGC_WANTALLKEYS; }
  void OnSetFocus(HWND) {
    g_trace.push_back("common focus");
    SetMsgHandled(FALSE);  // the control's own handling follows
  }
  void OnChar(UINT c, UINT, UINT) {
    if (c == '\r') g_trace.push_back("common enter");
    else SetMsgHandled(FALSE);
  }
  void OnFinalMessage(HWND) override { delete static_cast<T*>(this); }
};

class Label : public CommonImpl<Label, WTL::CStatic> {
 public:
  typedef CommonImpl<Label, WTL::CStatic> Common;
  DECLARE_WND_SUPERCLASS(nullptr, WTL::CStatic::GetWndClassName())
  ~Label() { ++g_destroyed; }

  BEGIN_MSG_MAP_EX(Label)
    MSG_WM_CHAR(OnChar)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  void OnChar(UINT c, UINT, UINT) {
    if (c == 'x') {
      // Destroying the window inside one of its own messages: the object must stay alive until
      // the message returns.
      DestroyWindow();
      alive_ = 42;
      g_trace.push_back("destroyed inside");
      return;
    }
    g_trace.push_back("label passes");
    SetMsgHandled(FALSE);
  }

 private:
  int alive_ = 0;
};

LRESULT CALLBACK plainParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(WindowFramework, SuperclassChainsMapsAndDeletesItselfWithItsWindow) {
  uitest::registerClass(u"PlainParent", plainParentProc);
  HWND parent = CreateWindowExW(0, u"PlainParent", u"", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                                nullptr, nullptr);
  auto* label = new Label;
  RECT r{10, 10, 110, 40};
  HWND h = label->Create(parent, &r, u"Hello", WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  ASSERT_NE(h, nullptr);
  WCHAR cls[40];
  GetClassNameW(h, cls, 40);
  EXPECT_NE(std::u16string(cls), u"STATIC");  // a class of its own, made from STATIC's
  EXPECT_EQ(std::u16string(cls).rfind(u"Vorn:", 0), 0u);
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(h, text, 16), 5);  // the superclass's procedure keeps the text
  EXPECT_EQ(std::u16string(text), u"Hello");
  EXPECT_EQ(SendMessageW(h, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);  // from the chained map
  EXPECT_EQ(label->m_hWnd, h);

  SendMessageW(h, WM_CHAR, '\r', 0);  // passed on by the label's level, taken by the common one
  SendMessageW(h, WM_CHAR, 'a', 0);   // passed on by both: the STATIC handles it
  SetFocus(h);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"label passes", "common enter", "label passes",
                                                "common focus"}));
  // The handled flag of each level is restored after the message.
  EXPECT_FALSE(label->IsMsgHandled());

  SendMessageW(h, WM_CHAR, 'x', 0);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_trace.back(), "destroyed inside");

  // A second item goes with its parent.
  auto* other = new Label;
  other->Create(parent, &r, u"Other", WS_CHILD | WS_VISIBLE);
  DestroyWindow(parent);
  EXPECT_EQ(g_destroyed, 2);
}

// ---- Reflection ----

class ReflectingParent : public ATL::CWindowImpl<ReflectingParent, ATL::CWindow, ATL::CFrameWinTraits> {
 public:
  BEGIN_MSG_MAP(ReflectingParent)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
};

class ReflectedChild : public ATL::CWindowImpl<ReflectedChild> {
 public:
  std::vector<UINT> got;
  BEGIN_MSG_MAP(ReflectedChild)
    MESSAGE_HANDLER(ATL::OCM__BASE + WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(ATL::OCM__BASE + WM_DRAWITEM, OnDrawItem)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  LRESULT OnCommand(UINT m, WPARAM, LPARAM, BOOL&) {
    got.push_back(m);
    return 77;
  }
  LRESULT OnDrawItem(UINT m, WPARAM, LPARAM, BOOL&) {
    got.push_back(m);
    return TRUE;
  }
};

TEST(WindowFramework, ParentReflectsNotificationsToTheChildThatSentThem) {
  ReflectingParent parent;
  RECT pr{0, 26, 240, 294};
  ASSERT_NE(parent.Create(nullptr, &pr, u"P", WS_VISIBLE), nullptr);
  ReflectedChild child;
  RECT cr{0, 0, 50, 50};
  HWND c = child.Create(parent, &cr, nullptr, 0, 0, 7);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(SendMessageW(parent, WM_COMMAND, MAKEWPARAM(7, 0), reinterpret_cast<LPARAM>(c)), 77);
  DRAWITEMSTRUCT dis{};
  dis.CtlID = 7;
  dis.hwndItem = c;
  EXPECT_EQ(SendMessageW(parent, WM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&dis)), TRUE);
  // A reflected notification that the child's map does not take gets the default handling.
  NMHDR nm{c, 7, NM_CLICK};
  EXPECT_EQ(SendMessageW(parent, WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&nm)), 0);
  // Not from a child (a menu command): not reflected.
  EXPECT_EQ(SendMessageW(parent, WM_COMMAND, MAKEWPARAM(102, 0), 0), 0);
  EXPECT_EQ(child.got, (std::vector<UINT>{ATL::OCM__BASE + WM_COMMAND, ATL::OCM__BASE + WM_DRAWITEM}));
  parent.DestroyWindow();
}

// ---- Frame window, message loop and filters ----

WTL::CAppModule g_module;

class Frame : public WTL::CFrameWindowImpl<Frame>, public WTL::CMessageFilter {
 public:
  DECLARE_FRAME_WND_CLASS(u"Test_Frame", 128)
  static LPCWSTR GetWndCaption() { return u"Vorn NativeUI"; }

  int swallowed = 0;
  std::vector<UINT> keys;

  BOOL PreTranslateMessage(MSG* m) override {
    if ((m->message == WM_KEYDOWN || m->message == WM_KEYUP) && m->wParam == VK_F3) {
      ++swallowed;
      return TRUE;
    }
    return FALSE;
  }

  BEGIN_MSG_MAP_EX(Frame)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_CHAR(OnChar)
    CHAIN_MSG_MAP(WTL::CFrameWindowImpl<Frame>)
  END_MSG_MAP()

  int OnCreate(LPCREATESTRUCTW) {
    if (WTL::CMessageLoop* loop = g_module.GetMessageLoop()) loop->AddMessageFilter(this);
    return 1;
  }
  void OnKeyDown(UINT key, UINT, UINT) {
    keys.push_back(key);
    if (key == VK_ESCAPE) PostMessage(WM_CLOSE);
  }
  void OnChar(UINT c, UINT, UINT flags) { keys.push_back(0x10000 | c | (flags << 20)); }
};

TEST(WindowFramework, FrameRunsTheLoopWithFiltersAndQuitsWithOneWhenDestroyed) {
  Watchdog dog(30);
  g_module.Init(nullptr, reinterpret_cast<HINSTANCE>(0x400000));
  WTL::CMessageLoop loop;
  ASSERT_TRUE(g_module.AddMessageLoop(&loop));
  EXPECT_FALSE(g_module.AddMessageLoop(&loop));  // one loop per thread
  Frame frame;
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  wa.bottom -= 26;
  HWND h = frame.CreateEx(nullptr, &wa, WS_VISIBLE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(frame.GetStyle() & 0x06000000u, 0u);  // a given style replaces the frame's default
  WCHAR title[32];
  GetWindowTextW(h, title, 32);
  EXPECT_EQ(std::u16string(title), u"Vorn NativeUI");
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"Test_Frame", &wc));
  EXPECT_EQ(wc.style, 0u);
  EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(frame.m_hAccel, nullptr);

  WinceUi_KeyPress(VK_F3);  // swallowed by the filter
  WinceUi_KeyPress('A');    // dispatched and translated into a character
  WinceUi_KeyPress(VK_ESCAPE);
  EXPECT_EQ(loop.Run(), 1);  // the frame's WM_DESTROY posted WM_QUIT with 1
  EXPECT_EQ(frame.swallowed, 2);
  ASSERT_EQ(frame.keys.size(), 4u);
  EXPECT_EQ(frame.keys[0], static_cast<UINT>('A'));
  EXPECT_EQ(frame.keys[1], 0x10000u | 'a');  // the translated character, first press: flags 0
  EXPECT_EQ(frame.keys[2], static_cast<UINT>(VK_ESCAPE));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_module.GetMessageLoop(), &loop);
  EXPECT_TRUE(g_module.RemoveMessageLoop());
  EXPECT_EQ(g_module.GetMessageLoop(), nullptr);
  g_module.Term();

  Frame plain;  // no style given: the frame's default style applies
  HWND p = plain.CreateEx(nullptr, &wa);
  EXPECT_EQ(plain.GetStyle() & 0x06000000u, 0x06000000u);
  DestroyWindow(p);
  MSG m;
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 1u);
}

// ---- Modal dialog ----

// Set when the owner has answered the other thread's message.
std::atomic<bool> g_ownerAnswered{false};

class PopupDialog : public ATL::CDialogImpl<PopupDialog> {
 public:
  enum { IDD = 107 };
  RECT rect{};
  bool ownerDisabled = false;
  bool doneShown = false;
  HWND owner = nullptr;

  BEGIN_MSG_MAP_EX(PopupDialog)
    MSG_WM_INITDIALOG(OnInitDialog)
    MESSAGE_HANDLER_EX(WM_APP, OnTapDone)
    COMMAND_ID_HANDLER_EX(IDOK, OnDone)
    COMMAND_ID_HANDLER_EX(IDCANCEL, OnDone)
  END_MSG_MAP()

  BOOL OnInitDialog(HWND, LPARAM) {
    SHINITDLGINFO init{SHIDIM_FLAGS, m_hWnd, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    SHInitDialog(&init);
    SHMENUBARINFO mb{};
    mb.cbSize = sizeof(mb);
    mb.hwndParent = m_hWnd;
    mb.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&mb);
    GetWindowRect(&rect);
    ownerDisabled = !::IsWindowEnabled(owner);
    PostMessage(WM_APP);
    return TRUE;
  }
  LRESULT OnTapDone(UINT, WPARAM, LPARAM) {
    // The dialog stays until its loop has answered the other thread's message, which may arrive
    // late: a loop that ended first would leave the sender waiting for good.
    if (!g_ownerAnswered.load()) {
      Sleep(1);
      PostMessage(WM_APP);
      return 0;
    }
    doneShown = WinceUi_Shell().doneButton && WinceUi_Shell().title == u"Popup Choicegroup";
    WinceUi_Tap(230, 10);  // the task bar's "ok"
    return 0;
  }
  void OnDone(UINT, int, HWND) { EndDialog(-1); }
};

LRESULT CALLBACK answeringProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    g_ownerAnswered.store(true);
    return 1234;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowFramework, ModalDialogRunsItsOwnLoopAndAnswersOtherThreads) {
  Watchdog dog(30);
  WinceRes_Dialog t{WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 130, 98, u"Popup Choicegroup", 10, u"Nina"};
  WinceRes_SetDialog(107, t);
  uitest::registerClass(u"Owner", answeringProc);
  HWND owner = CreateWindowExW(0, u"Owner", u"Demo", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                               nullptr, nullptr);
  SipShowIM(SIPF_ON);
  LRESULT answer = 0;
  std::thread other([&] { answer = SendMessageW(owner, WM_USER, 0, 0); });
  PopupDialog dlg;
  dlg.owner = owner;
  EXPECT_EQ(dlg.DoModal(owner), -1);
  other.join();
  EXPECT_EQ(answer, 1234);  // answered inside the dialog's loop
  EXPECT_TRUE(dlg.ownerDisabled);
  EXPECT_TRUE(dlg.doneShown);
  RECT full{0, 26, 240, 294};
  EXPECT_TRUE(EqualRect(&dlg.rect, &full));
  EXPECT_FALSE(WinceUi_Shell().sipShown);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone and the object let go of it
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), owner, nullptr, 0), -1);
  DestroyWindow(owner);
}

}  // namespace
