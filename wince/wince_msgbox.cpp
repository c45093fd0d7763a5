// Icons, cursors and message boxes of the headless window system.
#include "winsys_internal.h"
#include "wince_ui_testing.h"

#include <cstdio>

namespace {

std::mutex g_boxLock;
int g_answer = 0;
WinceUi_MessageBoxRecord& lastBox() {
  static auto* r = new WinceUi_MessageBoxRecord;
  return *r;
}

// The button a box of this type gives when nobody chooses: its default button.
int defaultAnswer(UINT type) {
  static const int kButtons[6][3] = {{IDOK, IDOK, IDOK},       {IDOK, IDCANCEL, IDCANCEL},
                                     {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                     {IDYES, IDNO, IDNO},      {IDRETRY, IDCANCEL, IDCANCEL}};
  UINT kind = type & 0xF;
  if (kind > 5) kind = 0;
  UINT def = (type >> 8) & 0xF;
  if (def > 2) def = 0;
  return kButtons[kind][def];
}

// Icons and cursors are numbers that stand for the resource; they are never drawn.
constexpr uintptr_t kIconBase = 0x00600000;

}  // namespace

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  return reinterpret_cast<HICON>(kIconBase + ((reinterpret_cast<uintptr_t>(name) & 0xFFFF) << 2));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return LoadIconW(instance, name); }

BOOL DestroyIcon(HICON icon) { return icon != nullptr; }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string t = winsys::toU16(text), c = winsys::toU16(caption);
  std::u16string line = u"[message box] " + c + u": " + t + u"\n";
  OutputDebugStringW(line.c_str());
  std::lock_guard<std::mutex> lk(g_boxLock);
  WinceUi_MessageBoxRecord& r = lastBox();
  ++r.count;
  r.owner = owner;
  r.text = t;
  r.caption = c;
  r.type = type;
  return g_answer != 0 ? g_answer : defaultAnswer(type);
}

void WinceUi_SetMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lk(g_boxLock);
  g_answer = answer;
}

void WinceUi_ResetMessageBoxes() {
  std::lock_guard<std::mutex> lk(g_boxLock);
  g_answer = 0;
  lastBox() = WinceUi_MessageBoxRecord{};
}

WinceUi_MessageBoxRecord WinceUi_LastMessageBox() {
  std::lock_guard<std::mutex> lk(g_boxLock);
  return lastBox();
}
