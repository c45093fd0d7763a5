#include "nativeui/form_wnd.h"

#include <aygshell.h>
#include <commctrl.h>
#include <wince_com.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/ref.h"
#include "kernel/vorn_assert.h"
#include "lcdui/lcdui_services.h"
#include "nativeui/choice_lists.h"
#include "nativeui/custom_item.h"
#include "nativeui/java_peers.h"
#include "nativeui/native_form.h"
#include "nativeui/nativeui_posters.h"
#include "nativeui/simple_items.h"
#include "nativeui/text_editor.h"
#include "nativeui/value_items.h"
#include "port/jpl_ams_upcallevent.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_display.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os.h"
#include "port/vorn_properties.h"

#ifndef KF_REPEAT
#define KF_REPEAT 0x4000
#endif
#ifndef MOD_KEYUP
#define MOD_KEYUP 0x1000
#endif

namespace vorn::nativeui {

namespace {

constexpr int kEditClassChars = 20;
constexpr DWORD kFullScreenHideAll = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON;  // 0x2A
constexpr DWORD kFullScreenHideTaskBar = SHFS_HIDETASKBAR | SHFS_HIDESTARTICON;                    // 0x22
constexpr DWORD kFullScreenShowAll = SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON;   // 0x15
constexpr int kSoftKeyLeftCommand = 102;
constexpr int kSoftKeyRightCommand = 103;

bool testRunnerMode() { return Vorn_getProperty("TCKRunnerMIDP.URL") != nullptr; }

// Soft keys shown by the program itself: with the device's soft-key support, or outside the test
// runner.
bool ownSoftKeys() { return jpl_deviceinfo_supportSoftKey() != 0 || !testRunnerMode(); }

bool equalsIgnoreCase(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// The classes of windows that edit text: the platform's edit control, the phone's caps edit, and
// the text editors of TextField and TextBox. A Back key or a deactivation belongs to them.
bool isEditWindow(HWND hwnd) {
  if (hwnd == nullptr) return false;
  char16_t name[kEditClassChars + 1] = {};
  if (::GetClassNameW(hwnd, name, kEditClassChars + 1) == 0) return false;
  return equalsIgnoreCase(name, u"Edit") || std::u16string_view(name) == u"CAPEDIT" ||
         equalsIgnoreCase(name, u"VORN_TEXTBOX") || equalsIgnoreCase(name, u"VORN_TEXTFIELD");
}

ObjectHeader* objectOf(Word word) { return pointerFromWord<ObjectHeader>(word); }

// The bitmap and size of a Java Image, borrowed for showing (none for null or a failed image).
struct ImageBits {
  HBITMAP bitmap = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};
ImageBits imageBits(ObjectHeader* image) {
  const ImageBuffer* buffer = image == nullptr ? nullptr : Vorn_getImageBuffer(image);
  if (buffer == nullptr || buffer->bitmap == 0) return {};
  return {pointerFromWord<HBITMAP__>(buffer->bitmap), static_cast<int32_t>(buffer->width),
          static_cast<int32_t>(buffer->height)};
}

// The element records of a List or ChoiceGroup: texts, images (borrowed; the Java object keeps
// them) and the selection flags (one byte each), read for min(flags, elements) rows.
std::vector<ItemIdRecord> choiceRecords(const ChoiceElements& elements, ObjectHeader* flags) {
  std::vector<ItemIdRecord> records(elements.strings.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].text = javaString(elements.strings[i]);
    if (i < elements.images.size()) {
      const ImageBits bits = imageBits(elements.images[i]);
      records[i].image = bits.bitmap;
      records[i].width = bits.width;
      records[i].height = bits.height;
    }
  }
  const auto* array = reinterpret_cast<const ArrayObject*>(flags);
  const size_t n = array == nullptr ? 0 : std::min(records.size(), static_cast<size_t>(std::max(array->length, 0)));
  const uint8_t* values = n == 0 ? nullptr : array->elements<uint8_t>();
  for (size_t i = 0; i < n; ++i) records[i].selected = values[i] != 0 ? 1 : 0;
  return records;
}

// The element operations of a List or ChoiceGroup: 0 select command (List only), 1 setSelected,
// 2 updateElement. Indexes and counts from Java are checked by the widget.
template <class TList>
void elementOp(TList* list, const Word* block) {
  switch (block[0]) {
    case 1:
      list->setSelected(static_cast<int32_t>(block[1]), static_cast<int32_t>(block[2]));
      break;
    case 2: {
      const JavaText text = javaText(objectOf(block[1]));
      const ImageBits bits = imageBits(objectOf(block[2]));
      list->updateElement(text.chars, text.count, !text.isNull, bits.bitmap, bits.width, bits.height,
                          static_cast<int32_t>(block[3]), static_cast<int32_t>(block[4]));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// ---- KeyCharMap ----

void KeyCharMap::recordChar(uint16_t character) {
  if (pending_ == 0) return;
  pairs_.emplace_back(static_cast<uint16_t>(pending_), character);
  pending_ = 0;
}

uint16_t KeyCharMap::takeChar(uint16_t virtualKey) {
  uint16_t found = 0;
  bool first = true;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->first != virtualKey) {
      ++it;
      continue;
    }
    if (first) found = it->second;
    first = false;
    it = pairs_.erase(it);
  }
  return found;
}

int32_t formKeyCode(UINT virtualKey) {
  switch (virtualKey) {
    case VK_BACK:
    case VK_ESCAPE: return -8;
    case VK_RETURN:
    case VK_ACTION: return -5;
    case VK_LEFT: return -3;
    case VK_UP: return -1;
    case VK_RIGHT: return -4;
    case VK_DOWN: return -2;
    case VK_F1: return -6;
    case VK_F2: return -7;
    case VK_F3: return -10;
    case VK_F4: return -11;
    case VK_F8: return 42;
    case VK_F9: return 35;
    default: return 0;
  }
}

// ---- The window ----

FormWnd::FormWnd() {
  const int32_t width = GetSystemMetrics(SM_CXSCREEN);
  screenWidth_.store(width);
  barHeight_ = Vorn_softKeyBarHeight(width);
  barHeight2_ = barHeight_;
}

FormWnd::~FormWnd() = default;

FormWnd& formWindow() {
  static FormWnd* const window = new FormWnd();  // lives as long as the process
  return *window;
}

void FormWnd::setScreenSize(int32_t width, int32_t height) {
  screenWidth_.store(width);
  screenHeight_.store(height);
  if (itemManager_) itemManager_->recomputeUsableWidth();
}

CommandManager& FormWnd::commands() {
  VORN_ASSERT_AT(commandManager_ != nullptr, "inc/nativeui/nativeFormDlg", __LINE__, "_commandManager");
  return *commandManager_;
}

void FormWnd::wakeVm() { wakeVmThread(); }

RECT FormWnd::frameRect() const {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  work.bottom -= barHeight_;
  return work;
}

bool FormWnd::hasVScroll() const { return (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VSCROLL) != 0; }

BOOL FormWnd::PreTranslateMessage(MSG* msg) {
  // SEND and END belong to the main window wherever they are aimed.
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && (msg->wParam == VK_F3 || msg->wParam == VK_F4) &&
      msg->hwnd != g_mainWindow) {
    ::SendMessageW(g_mainWindow, msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  return FALSE;  // the program has no accelerator table
}

int FormWnd::OnCreate(LPCREATESTRUCTW) {
  int32_t height = GetSystemMetrics(SM_CYSCREEN);
  if (jpl_deviceinfo_supportSoftKey() == 0 && testRunnerMode()) height -= barHeight_;
  screenHeight_.store(height);
  commandManager_ = std::make_unique<CommandManager>(m_hWnd);
  g_commandManager = commandManager_.get();
  itemManager_ = std::make_unique<ItemManager>(m_hWnd);
  HDC dc = ::GetDC(m_hWnd);
  memoryDC_ = CreateCompatibleDC(dc);
  ::ReleaseDC(m_hWnd, dc);
  extern WTL::CAppModule& formModule();
  if (WTL::CMessageLoop* loop = formModule().GetMessageLoop()) loop->AddMessageFilter(this);
  keyChars_ = std::make_unique<KeyCharMap>();
  return 1;
}

void FormWnd::OnDestroy() {
  keyChars_.reset();
  if (memoryDC_ != nullptr) DeleteDC(memoryDC_);
  memoryDC_ = nullptr;
  extern WTL::CAppModule& formModule();
  if (WTL::CMessageLoop* loop = formModule().GetMessageLoop()) loop->RemoveMessageFilter(this);
  itemManager_.reset();
  g_commandManager = nullptr;
  commandManager_.reset();
  screenCommands_.clear();
  currentKind_ = kKindNone;
  fullScreen_ = 0;
  ticker_ = list_ = textBox_ = alertImage_ = alertText_ = alertIndicator_ = nullptr;
  tickerBand_.store(0);
  savedFocus_ = nullptr;
  repeating_ = 0;
  SetMsgHandled(FALSE);
  // The main window starts the shutdown; the frame's own handling then ends the message loop.
  if (g_mainWindow != nullptr) ::SendMessageW(g_mainWindow, WM_DESTROY, 0, 0);
}

// ---- Keys ----

void FormWnd::OnKeyDown(UINT key, UINT, UINT flags) {
  if (!canvasShown()) {
    // Only while no child has the focus: DOWN enters the form's items.
    if (key == VK_DOWN) {
      HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
      if (first != nullptr) {
        ::SetFocus(first);
        if (itemManager_) itemManager_->layout(0);
        return;
      }
    }
    SetMsgHandled(FALSE);
    return;
  }
  if (key == VK_ACTION) return;  // its VK_RETURN pair follows
  const int32_t code = formKeyCode(key);
  if (code == -8 || code == -5 || code == -6 || code == -7) {
    if (repeating_ != 0) return;
    repeatKey_ = code;
    jpl_nativeui_postKey(peer(), code, kPressed);
    wakeVm();
    repeating_ = 1;
    ::SetTimer(m_hWnd, kRepeatTimerId, kRepeatIntervalMs, nullptr);
  } else if (code != 0) {
    jpl_nativeui_postKey(peer(), code, (flags & KF_REPEAT) != 0 ? kRepeated : kPressed);
    wakeVm();
  } else if (keyChars_) {
    keyChars_->setPending(static_cast<uint16_t>(key));
  }
}

void FormWnd::OnChar(UINT character, UINT, UINT flags) {
  if (!canvasShown()) {
    SetMsgHandled(FALSE);
    return;
  }
  if (character == 13 || character == VK_ACTION || character == 8) return;  // they came as keys
  if (flags == 0 && keyChars_) keyChars_->recordChar(static_cast<uint16_t>(character));
  jpl_nativeui_postKey(peer(), static_cast<int32_t>(character), (flags & KF_REPEAT) != 0 ? kRepeated : kPressed);
  wakeVm();
}

void FormWnd::OnKeyUp(UINT key, UINT repeat, UINT) {
  ::KillTimer(m_hWnd, kRepeatTimerId);
  repeating_ = 0;
  if (!canvasShown()) {
    SetMsgHandled(FALSE);
    return;
  }
  if (key == VK_ACTION) return;
  int32_t code = formKeyCode(key);
  if (code == 0) {
    code = keyChars_ ? keyChars_->takeChar(static_cast<uint16_t>(key)) : 0;
    if (code == 0) return;
  }
  // The real soft keys arrive as hot keys, whose releases come with no repeat count.
  if ((code == -6 || code == -7) && repeat != 0) return;
  jpl_nativeui_postKey(peer(), code, kReleased);
  wakeVm();
}

void FormWnd::OnTimer(UINT_PTR id) {
  if (id != kRepeatTimerId) {
    SetMsgHandled(FALSE);
    return;
  }
  if (canvasShown()) {
    jpl_nativeui_postKey(peer(), repeatKey_, kRepeated);
    wakeVm();
  }
}

void FormWnd::OnHotKey(int id, UINT modifiers, UINT key) {
  if (key == VK_ESCAPE) {
    // The Back key deletes a character in an editor.
    if (isEditWindow(::GetFocus())) {
      SHSendBackToFocusWindow(WM_HOTKEY, static_cast<WPARAM>(id), static_cast<LPARAM>(modifiers | (VK_ESCAPE << 16)));
    }
    return;
  }
  if (key != VK_F1 && key != VK_F2) return;
  const bool left = key == VK_F1;
  const bool canvasSees = left ? !commands().hasCommands() : !commands().hasMenu();
  if ((modifiers & MOD_KEYUP) == 0) {
    if (canvasSees) ::PostMessageW(m_hWnd, WM_KEYDOWN, key, 0);
    ::PostMessageW(m_hWnd, WM_COMMAND, left ? kSoftKeyLeftCommand : kSoftKeyRightCommand, 0);
    return;
  }
  if (fullScreen_ != 0 && commands().hasCommands()) commands().showMenuBar(commands().menuBarShown());
  if (canvasSees) ::PostMessageW(m_hWnd, WM_KEYUP, key, 0);
}

// ---- Pointer ----

// The pen's point on a Canvas is the canvas's own: below a ticker's band it starts lower.
void FormWnd::OnLButtonDown(UINT, POINT p) {
  if (!canvasShown()) {
    SetMsgHandled(FALSE);
    return;
  }
  jpl_nativeui_postPointer(peer(), p.x, p.y - tickerBand(), kPressed);
  wakeVm();
}

void FormWnd::OnLButtonUp(UINT, POINT p) {
  if (!canvasShown()) {
    SetMsgHandled(FALSE);
    return;
  }
  jpl_nativeui_postPointer(peer(), p.x, p.y - tickerBand(), kReleased);
  wakeVm();
}

void FormWnd::OnMouseMove(UINT, POINT p) {
  if (!canvasShown()) {
    SetMsgHandled(FALSE);
    return;
  }
  const DWORD now = GetTickCount();
  if (now - lastDragTick_ < kDragIntervalMs) return;
  lastDragTick_ = now;
  jpl_nativeui_postPointer(peer(), p.x, p.y - tickerBand(), kRepeated);
  wakeVm();
}

// ---- Scrolling ----

void FormWnd::OnVScroll(UINT code, UINT thumb, HWND) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!::GetScrollInfo(m_hWnd, SB_VERT, &si)) return;
  const int32_t span = si.nMax - static_cast<int32_t>(si.nPage) - si.nMin;
  const int32_t position = si.nPos;
  int32_t delta = 0;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: {
      if (code == SB_LINEUP ? position < si.nMin : position <= si.nMin) return;
      const int32_t step = std::max(code == SB_LINEUP ? span / 20 : span / 10, 5);
      delta = -(step >= position - si.nMin ? position - si.nMin : step);
      break;
    }
    case SB_LINEDOWN:
    case SB_PAGEDOWN: {
      if (position - span >= si.nMin) return;
      const int32_t step = std::max(code == SB_LINEDOWN ? span / 20 : span / 10, 5);
      const int32_t rest = span - position;
      delta = step >= rest ? rest : step;
      break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      delta = static_cast<int32_t>(static_cast<int16_t>(thumb)) - position;
      break;
    default:
      return;
  }
  // Kept within min .. max - page + 1, the children moving with the bar.
  nativeForm_scrollBy(m_hWnd, delta);
}

// ---- Input panel, activation ----

void FormWnd::OnSettingChangeMessage(UINT flag, LPCWSTR) {
  if (flag == SETTINGCHANGE_RESET) {
    OnDisplayTurned();
    return;
  }
  if (flag != SPI_SETSIPINFO) {
    SetMsgHandled(FALSE);
    return;
  }
  OnSettingChange();
}

void FormWnd::OnDisplayTurned() {
  const int32_t width = GetSystemMetrics(SM_CXSCREEN);
  barHeight_ = Vorn_softKeyBarHeight(width);
  barHeight2_ = barHeight_;
  if (fullScreen_ != 0) {
    int32_t height = GetSystemMetrics(SM_CYSCREEN);
    if (!ownSoftKeys()) height -= barHeight_;
    ::MoveWindow(m_hWnd, 0, 0, width, height, TRUE);
    screenWidth_.store(width);
    screenHeight_.store(height);
    if (canvasShown()) {
      jpl_nativeui_postSizeChanged(peer(), width, height);
      jpl_nativeui_postRepaint(peer());
      wakeVm();
    }
  } else {
    // Between the task bar and the soft keys (above the input panel when it is up), as at a change
    // of the input panel; a shown canvas hears of its size there.
    OnSettingChange();
  }
  if (itemManager_) itemManager_->followWidth();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void FormWnd::OnSettingChange() {
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  if (!SipGetInfo(&sip)) return;
  RECT rect{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0);
  rect.bottom -= barHeight_;
  if ((sip.fdwFlags & SIPF_ON) != 0) {
    const int32_t panel = sip.rcSipRect.bottom - sip.rcSipRect.top;
    rect.bottom -= panel;
    sipHeight_.store(panel);
  } else {
    sipHeight_.store(0);
  }
  ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  if (canvasShown()) {
    jpl_nativeui_postSizeChanged(peer(), rect.right - rect.left, rect.bottom - rect.top - tickerBand());
    jpl_nativeui_postRepaint(peer());
    wakeVm();
  } else {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_PAGE;
    si.nPage = static_cast<UINT>(rect.bottom - rect.top);
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    if (itemManager_) itemManager_->layout(0);
  }
  screenWidth_.store(rect.right - rect.left);
  const int32_t tall = rect.bottom - rect.top + barHeight_;
  screenHeight_.store(ownSoftKeys() ? tall + barHeight2_ : tall);
  if (itemManager_) itemManager_->recomputeUsableWidth();
}

void FormWnd::OnActivate(UINT state, BOOL minimized, HWND other) {
  if (state == WA_INACTIVE) {
    sipWasVisible_ = Vorn_isSipVisible();
    HWND focus = ::GetFocus();
    NativeItem* item = itemManager_ ? itemManager_->findItemByHwnd(focus) : nullptr;
    if (item != nullptr) {
      if (isEditWindow(focus)) {
        // Typing goes on after the interruption: the VM is not paused.
        savedFocus_ = focus;
        return;
      }
      savedFocus_ = nullptr;
      item->fireStateChanged();
    }
  } else {
    if (sipWasVisible_ != 0) {
      OnSettingChange();
      sipWasVisible_ = 0;
    }
    if (savedFocus_ != nullptr && ::IsWindow(savedFocus_)) {
      ::SetFocus(savedFocus_);
      savedFocus_ = nullptr;
      return;
    }
    if (fullScreen_ != 0) SHFullScreen(m_hWnd, kFullScreenHideAll);
  }
  SetMsgHandled(FALSE);
  // The POPUP choice group's dialog belongs to the form: opening and closing it pauses nothing.
  if (other != nullptr && other == popupDialogHandle()) {
    if (state == WA_ACTIVE) forgetPopupDialog();
    return;
  }
  ::SendMessageW(g_mainWindow, WM_ACTIVATE, MAKEWPARAM(state, minimized ? 1 : 0), reinterpret_cast<LPARAM>(other));
}

// ---- Commands, copy data, help, paint ----

void FormWnd::OnCommand(UINT code, int id, HWND) {
  CommandManager& manager = commands();
  if (code != 0) {
    SetMsgHandled(FALSE);
    return;
  }
  if (fullScreen_ != 0) applyFullScreenShell();
  if (itemManager_) {
    if (NativeItem* item = itemManager_->findItemByHwnd(::GetFocus())) item->fireStateChanged();
  }
  manager.onCommand(id);
}

BOOL FormWnd::OnCopyData(HWND, PCOPYDATASTRUCT data) {
  // Another program hands over a URL to install. Its size is the sender's word: nothing is taken
  // without data or beyond what a URL may be.
  if (data == nullptr || data->dwData != kInstallHandOver) return 0;
  if (data->cbData > kMaxInstallUrlBytes || (data->cbData != 0 && data->lpData == nullptr)) return 0;
  std::string url(static_cast<size_t>(data->cbData), '\0');
  if (data->cbData != 0) std::memcpy(url.data(), data->lpData, data->cbData);
  jpl_ams_postInstallRequest(url.c_str());
  return 0;
}

LRESULT FormWnd::OnHelp(UINT message, WPARAM wParam, LPARAM lParam) {
  ::SendMessageW(g_mainWindow, message, wParam, lParam);
  return 1;
}

LRESULT FormWnd::OnPaint(UINT, WPARAM, LPARAM) {
  if (canvasShown()) {
    jpl_nativeui_postRepaint(peer());
    wakeVm();
  }
  SetMsgHandled(FALSE);
  return 0;
}

// ---- The form protocol ----

LRESULT FormWnd::OnFormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* block = reinterpret_cast<Word*>(lParam);
  const auto handle = static_cast<uint32_t>(wParam);
  auto item = [&]() { return itemManager_ ? itemManager_->itemFromHandle(handle) : nullptr; };
  switch (message) {
    case kMsgSetCurrent:
      currentKind_ = static_cast<int32_t>(lParam);
      commands().becameCurrent(static_cast<int32_t>(wParam));
      return 1;
    case kMsgListOp:
      return OnListOp(block);
    case kMsgAlertPart:
      return OnAlertPart(static_cast<int32_t>(wParam), lParam);
    case kMsgTextBoxOp:
      return OnTextOp(textBox_ != nullptr && wordFromPointer(textBox_) == handle ? textBox_ : nullptr, block);
    case kMsgAddCommand:
      return OnAddCommand(static_cast<int32_t>(wParam), objectOf(static_cast<Word>(lParam)));
    case kMsgRemoveCommand:
      return OnRemoveCommand(static_cast<int32_t>(wParam), objectOf(static_cast<Word>(lParam)));
    case kMsgClearForm:
      return OnClearForm();
    case kMsgCreatePeer:
      return OnCreatePeer(static_cast<int32_t>(wParam), lParam);
    case kMsgSetItem: {
      if (itemManager_ == nullptr) return 0;
      NativeItem* inserted = itemManager_->itemFromHandle(block[0]);
      if (block[0] != 0 && inserted == nullptr) return 0;  // not a live item
      // Java counts the Form's items; the ticker, when shown, stands before them.
      const int64_t first = static_cast<int64_t>(static_cast<int32_t>(block[1])) +
                            (ticker_ != nullptr && itemManager_->indexOf(ticker_) == 0 ? 1 : 0);
      itemManager_->insertItem(inserted, static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX)),
                               static_cast<int32_t>(block[2]));
      return 0;
    }
    case kMsgSetFocusItem:
      if (NativeItem* i = item()) {
        ::SetFocus(i->getHwnd());
        itemManager_->layout(itemManager_->indexOf(i));
        scrollIntoView(m_hWnd, i->labelWindow != nullptr ? i->labelWindow : i->getHwnd());
      }
      return 0;
    case kMsgAddItemCommand: {
      CommandManager& manager = commands();
      NativeItem* i = item();
      return i == nullptr ? 1 : manager.addItemCommand(i, objectOf(static_cast<Word>(lParam)));
    }
    case kMsgRemoveItemCommand: {
      NativeItem* i = item();
      return i == nullptr ? 1 : commands().removeItemCommand(i, objectOf(static_cast<Word>(lParam)));
    }
    case kMsgSetItemDefaultCommand:
      if (NativeItem* i = item()) i->setDefaultCommand(objectOf(static_cast<Word>(lParam)));
      return 0;
    case kMsgSetTicker:
      return OnSetTicker(objectOf(static_cast<Word>(lParam)));
    case kMsgSetStringItemText:
      if (auto* i = itemAs<NativeStringItem>(item())) {
        const JavaText t = javaText(objectOf(static_cast<Word>(lParam)));
        i->setText(t.chars, t.count);
        itemManager_->layoutFrom(i);
      }
      return 1;
    case kMsgSetImageItemImage:
      if (auto* i = itemAs<NativeImageItem>(item())) {
        const ImageBits bits = imageBits(objectOf(static_cast<Word>(lParam)));
        i->setImage(bits.bitmap, bits.width, bits.height);
        itemManager_->layoutFrom(i);
      }
      return 1;
    case kMsgSetDateField:
      if (auto* i = itemAs<NativeDateField>(item()); i != nullptr && block != nullptr) {
        // {op, mode, date high, date low}: op 0 sets the mode (and the date when the field has
        // one), op 1 the date, which gives the field its value.
        if (block[0] == 0) i->setInputMode(static_cast<int32_t>(block[1]));
        if (block[0] == 1 || i->hasValue()) {
          i->setDate(static_cast<int64_t>((static_cast<uint64_t>(block[2]) << 32) | block[3]));
        }
      }
      return 1;
    case kMsgSetGauge:
      if (auto* i = itemAs<NativeGauge>(item()); i != nullptr && block != nullptr) {
        // {maximum (-1 INDEFINITE) or kGaugeKeepMaximum, value or state}
        if (static_cast<int32_t>(block[0]) != kGaugeKeepMaximum) i->setMaxValue(static_cast<int32_t>(block[0]));
        i->setValue(static_cast<int32_t>(block[1]));
      }
      return 1;
    case kMsgChoiceOp:
      if (auto* group = itemAs<NativeChoiceGroup>(item()); group != nullptr && block != nullptr) {
        elementOp(group, block);
      }
      return 1;
    case kMsgTextFieldOp:
      return OnTextOp(itemAs<NativeTextField>(item()), block);
    case kMsgCustomItemOp:
      return OnCustomItemOp(itemAs<NativeCustomItem>(item()), block);
    case kMsgCommitItem:
      if (NativeItem* i = item()) i->fireStateChanged();
      return 0;
    case kMsgSetFullScreenMode:
      return OnSetFullScreenMode(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    case kMsgFlushGraphics:
      return flushCanvas(reinterpret_cast<const FlushBlock*>(lParam));
    case kMsgSetSpacerSize:
      if (auto* i = itemAs<NativeSpacer>(item()); i != nullptr && block != nullptr) {
        const auto w = static_cast<int32_t>(block[0]);
        const auto h = static_cast<int32_t>(block[1]);
        ::SetWindowPos(i->getHwnd(), nullptr, 0, 0, std::max(w, 0), std::max(h, 0),
                       SWP_NOZORDER | SWP_NOREDRAW);
        itemManager_->layoutFrom(i);
      }
      return 0;
    case kMsgSetItemLabel:
      if (NativeItem* i = item()) {
        const JavaText t = javaText(objectOf(static_cast<Word>(lParam)));
        itemManager_->setItemLabel(i, t.isNull ? u"" : t.chars, t.count);
      }
      return 0;
    default:
      return 0;
  }
}

RECT FormWnd::clientRect() const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  return client;
}

LRESULT FormWnd::OnCustomItemOp(NativeCustomItem* custom, const Word* block) {
  if (block != nullptr && block[0] == 6) {  // {6}: the item's window (a video shows in it), 0 without
    return custom != nullptr ? static_cast<LRESULT>(reinterpret_cast<uintptr_t>(custom->getHwnd())) : 0;
  }
  if (custom == nullptr || block == nullptr) return 1;
  switch (block[0]) {
    case 0: {  // {0, Graphics}: the whole picture
      // The Graphics and its Image may move once the VM thread runs again: their bitmap and size
      // are taken now, while it waits.
      const ImageBits bits = imageBits(graphicsTarget(objectOf(block[1])));
      custom->show(bits.bitmap, bits.width, bits.height);
      return 1;
    }
    case 1: {  // {1, Graphics or 0, x, y, w, h}: a part of it
      const ImageBits bits = imageBits(graphicsTarget(objectOf(block[1])));
      custom->showRegion(bits.bitmap, bits.width, bits.height, static_cast<int32_t>(block[2]),
                         static_cast<int32_t>(block[3]), static_cast<int32_t>(block[4]), static_cast<int32_t>(block[5]));
      return 1;
    }
    case 2:  // {2, traversed, direction}: Java's answer to a traversal request
      custom->onTraverseResult(static_cast<int32_t>(block[1]), static_cast<int32_t>(block[2]));
      return 1;
    case 3: {  // {3, minimum width, minimum height, preferred width, preferred height}
      custom->postGeometry(kTraverseNone);
      const SIZE size = customItemSize(clientRect(), static_cast<int32_t>(block[1]), static_cast<int32_t>(block[2]),
                                       static_cast<int32_t>(block[3]), static_cast<int32_t>(block[4]), custom->layout);
      ::SetWindowPos(custom->getHwnd(), nullptr, 0, 0, std::max<LONG>(size.cx, 0), std::max<LONG>(size.cy, 0),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
      if (itemManager_) itemManager_->layoutFrom(custom);
      return 1;
    }
    case 4:
    case 5: {
      RECT client{};
      ::GetClientRect(custom->getHwnd(), &client);
      return block[0] == 4 ? client.right - client.left : client.bottom - client.top;
    }
    default:
      return 1;
  }
}

LRESULT FormWnd::OnListOp(const Word* block) {
  // Only on the List that is shown.
  auto* list = itemAs<NativeList>(list_);
  if (list == nullptr || block == nullptr) return 1;
  if (block[0] == 0) {
    list->setSelectCommand(objectOf(block[1]));
  } else {
    elementOp(list, block);
  }
  return 1;
}

LRESULT FormWnd::OnAlertPart(int32_t part, LPARAM value) {
  switch (part) {
    case kAlertString:
      setAlertText(objectOf(static_cast<Word>(value)));
      return hasVScroll() ? 1 : 0;
    case kAlertImage:
      setAlertImage(objectOf(static_cast<Word>(value)));
      return hasVScroll() ? 1 : 0;
    case kAlertHasScrollBar:
      return hasVScroll() ? 1 : 0;
    case kAlertIndicator: {
      if (itemManager_ == nullptr) return 0;
      // One indicator at a time: a kept one goes before another is made or when it is removed.
      if (alertIndicator_ != nullptr) {
        const int32_t index = itemManager_->indexOf(alertIndicator_);
        if (index >= 0) itemManager_->insertItem(nullptr, index, 1);
        alertIndicator_ = nullptr;
      }
      if (value != 0) {
        ObjectHeader* gauge = objectOf(static_cast<Word>(value));
        alertIndicator_ = itemManager_->createGauge(0, gaugeMaxValue(gauge), gaugeValue(gauge), 0);
      }
      return 0;
    }
    case kAlertClear:
      if (itemManager_) itemManager_->clear();
      alertImage_ = alertText_ = alertIndicator_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

// The current Alert's text and image go into its string and image items, which are laid out
// again (a longer text may need the scroll bar).
void FormWnd::setAlertText(ObjectHeader* text) {
  auto* item = itemAs<NativeStringItem>(alertText_);
  if (item == nullptr) return;
  const JavaText t = javaText(text);
  item->setText(t.isNull ? u"" : t.chars, t.count);
  itemManager_->layoutFrom(item);
}

void FormWnd::setAlertImage(ObjectHeader* image) {
  auto* item = itemAs<NativeImageItem>(alertImage_);
  if (item == nullptr) return;
  const ImageBits bits = imageBits(image);
  item->setImage(bits.bitmap, bits.width, bits.height);
  itemManager_->layoutFrom(item);
}

LRESULT FormWnd::OnTextOp(NativeItem* item, Word* block) {
  // No editor (none shown, or a handle that is not a live editor): nothing is done.
  TextEditor* editor = textEditorOf(item);
  if (editor == nullptr || block == nullptr) return 1;
  switch (block[0]) {
    case 0: {  // replace: position and length in Java characters, the String (null: empty)
      const JavaText t = javaText(objectOf(block[3]));
      editor->replaceText(static_cast<int32_t>(block[1]), static_cast<int32_t>(block[2]), t.chars, t.count);
      break;
    }
    case 1:
      editor->setConstraints(static_cast<int32_t>(block[1]));
      break;
    case 3:
      editor->setMaxSize(static_cast<int32_t>(block[1]));
      break;
    case 4:
      block[1] = static_cast<Word>(editor->caretPosition());
      break;
    default:  // 2, the initial input mode: nothing
      break;
  }
  return 1;
}

// The editor's start: its maximum size, its constraints and its text (a null String is empty).
static void startEditor(TextEditor* editor, int32_t maxSize, int32_t constraints, ObjectHeader* text) {
  editor->setMaxSize(maxSize);
  editor->setConstraints(constraints);
  const JavaText t = javaText(text);
  editor->setText(t.isNull ? u"" : t.chars, t.isNull ? 0 : t.count);
}

LRESULT FormWnd::OnAddCommand(int32_t last, ObjectHeader* command) {
  screenCommands_.push_back(CommandInfo::fromCommand(command));
  if (last != 0) commands().setScreenCommands(screenCommands_);
  return 1;
}

LRESULT FormWnd::OnRemoveCommand(int32_t refresh, ObjectHeader* command) {
  if (command == nullptr) {
    screenCommands_.clear();
  } else {
    const int32_t id = commandId(command);
    auto at = std::find_if(screenCommands_.begin(), screenCommands_.end(),
                           [id](const CommandInfo& c) { return c.id == id; });
    if (at != screenCommands_.end()) screenCommands_.erase(at);
  }
  if (refresh != 0) commands().setScreenCommands(screenCommands_);
  return 1;
}

LRESULT FormWnd::OnClearForm() {
  rememberTicker();
  screenCommands_.clear();
  commands().setItemCommands(nullptr, {});
  commands().setScreenCommands(screenCommands_);
  commands().forgetCurrent();
  commands().setMenuOnly(0);
  if (itemManager_) itemManager_->clear();
  ticker_ = list_ = textBox_ = alertImage_ = alertText_ = alertIndicator_ = nullptr;
  tickerBand_.store(0);
  savedFocus_ = nullptr;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, ::GetWindowLongW(m_hWnd, GWL_STYLE) & ~WS_VSCROLL);
  currentKind_ = kKindNone;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return 1;
}

LRESULT FormWnd::OnCreatePeer(int32_t kind, LPARAM argument) {
  if (itemManager_ == nullptr) return 0;
  const auto* block = reinterpret_cast<const Word*>(argument);
  NativeItem* created = nullptr;
  switch (kind) {
    case kPeerList: {
      ObjectHeader* javaList = block == nullptr ? nullptr : objectOf(block[0]);
      const ChoiceElements elements = choiceElements(javaList, true);
      auto* list = itemAs<NativeList>(itemManager_->createList(elements.type));
      if (list != nullptr) {
        // The List's select command, whatever its type at this point.
        if (elements.selectCommand != nullptr) list->setSelectCommandId(commandId(elements.selectCommand));
        list->setElements(choiceRecords(elements, block == nullptr ? nullptr : objectOf(block[1])));
      }
      created = list_ = list;
      break;
    }
    case kPeerTextBox: {
      if (block == nullptr) return 0;
      created = textBox_ = itemManager_->createTextBox();
      TextEditor* editor = textEditorOf(created);
      if (editor == nullptr) break;
      ObjectHeader* box = objectOf(block[0]);
      startEditor(editor, textBoxMaxSize(box), textBoxConstraints(box), objectOf(block[1]));
      ::SetFocus(created->getHwnd());
      break;
    }
    case kPeerTextField: {
      if (block == nullptr) return 0;
      ObjectHeader* field = objectOf(block[0]);
      created = itemManager_->createTextField(itemLayout(field));
      TextEditor* editor = textEditorOf(created);
      if (editor == nullptr) break;
      startEditor(editor, textFieldMaxSize(field), textFieldConstraints(field), objectOf(block[1]));
      if (itemManager_->focused() == nullptr) {
        itemManager_->setFocused(created);
        ::SetFocus(created->getHwnd());
      }
      break;
    }
    case kPeerAlert: {
      // The image above the text, both centred; each is given the Alert's own.
      ObjectHeader* alert = objectOf(static_cast<Word>(argument));
      alertImage_ = itemManager_->createImageItem(nullptr, 0, 0, 0, 3);
      setAlertImage(alertImage(alert));
      alertText_ = itemManager_->createStringItem(u"", 0, 0, 3);
      setAlertText(alertText(alert));
      return 1;
    }
    case kPeerStringItem: {
      ObjectHeader* item = objectOf(static_cast<Word>(argument));
      const JavaText text = javaText(stringItemText(item));
      created = itemManager_->createStringItem(text.chars, text.count, stringItemAppearance(item), itemLayout(item));
      break;
    }
    case kPeerImageItem: {
      ObjectHeader* item = objectOf(static_cast<Word>(argument));
      const ImageBits bits = imageBits(imageItemImage(item));
      created = itemManager_->createImageItem(bits.bitmap, bits.width, bits.height, imageItemAppearance(item),
                                              itemLayout(item));
      break;
    }
    case kPeerSpacer: {
      ObjectHeader* item = objectOf(static_cast<Word>(argument));
      created = itemManager_->createSpacer(spacerMinWidth(item), spacerMinHeight(item), itemLayout(item));
      break;
    }
    case kPeerChoiceGroup: {
      ObjectHeader* item = block == nullptr ? nullptr : objectOf(block[0]);
      const ChoiceElements elements = choiceElements(item, false);
      auto* group = itemAs<NativeChoiceGroup>(itemManager_->createChoiceGroup(elements.type, itemLayout(item)));
      if (group != nullptr) group->setElements(choiceRecords(elements, block == nullptr ? nullptr : objectOf(block[1])));
      created = group;
      break;
    }
    case kPeerGauge: {
      ObjectHeader* item = objectOf(static_cast<Word>(argument));
      created = itemManager_->createGauge(gaugeInteractive(item), gaugeMaxValue(item), gaugeValue(item), itemLayout(item));
      break;
    }
    case kPeerDateField:
      // {DateField, mode with 0x100 when it has a date, date high, date low}
      if (block != nullptr) {
        created = itemManager_->createDateField(static_cast<int32_t>(block[1] & 0xFF), static_cast<int32_t>(block[2]),
                                                static_cast<int32_t>(block[3]), (block[1] & 0x100) != 0 ? 1 : 0,
                                                itemLayout(objectOf(block[0])));
      }
      break;
    case kPeerCustomItem:
      // {CustomItem, minimum width, minimum height, preferred width, preferred height}
      if (block != nullptr) {
        const int32_t layoutWord = itemLayout(objectOf(block[0]));
        const SIZE size = customItemSize(clientRect(), static_cast<int32_t>(block[1]), static_cast<int32_t>(block[2]),
                                         static_cast<int32_t>(block[3]), static_cast<int32_t>(block[4]), layoutWord);
        created = itemManager_->createCustomItem(size.cx, size.cy, layoutWord);
      }
      break;
    default:
      return 0;
  }
  return created == nullptr ? 0 : static_cast<LRESULT>(wordFromPointer(created));
}

void FormWnd::rememberTicker() {
  auto* shown = itemAs<NativeTicker>(ticker_);
  if (shown == nullptr) return;
  auto at = std::find_if(tickerPositions_.begin(), tickerPositions_.end(),
                         [this](const auto& p) { return p.first == shownTickerId_; });
  if (at != tickerPositions_.end()) tickerPositions_.erase(at);
  if (tickerPositions_.size() >= kRememberedTickers) tickerPositions_.erase(tickerPositions_.begin());
  tickerPositions_.emplace_back(shownTickerId_, shown->offset());
}

LRESULT FormWnd::OnSetTicker(ObjectHeader* ticker) {
  VORN_ASSERT_AT(itemManager_ != nullptr, "inc/nativeui/nativeFormDlg", __LINE__, "_itemManager");
  const JavaText text = javaText(tickerText(ticker));
  const int32_t id = tickerId(ticker);
  auto* shown = itemAs<NativeTicker>(ticker_);
  if (!text.isNull && shown != nullptr && shownTickerId_ == id) {
    shown->setText(text.chars, text.count, -1, true);  // a new text starts at the right edge
    return 1;
  }
  if (ticker_ != nullptr) {
    rememberTicker();
    const int32_t index = itemManager_->indexOf(ticker_);
    if (index >= 0) itemManager_->insertItem(nullptr, index, 1);
    ticker_ = nullptr;
  }
  if (text.isNull) {
    tickerBandChanged();
    return 1;
  }
  // A Ticker shown again resumes where it was taken off. The position goes into the Java Ticker
  // here, while the VM thread waits for this message; the timer only moves the native one.
  int32_t position = tickerPosition(ticker);
  auto at = std::find_if(tickerPositions_.begin(), tickerPositions_.end(),
                         [id](const auto& p) { return p.first == id; });
  if (at != tickerPositions_.end()) position = at->second;
  setTickerPosition(ticker, position);
  ticker_ = itemManager_->createTicker(text.chars, text.count, position);
  shownTickerId_ = id;
  // Full screen shows no ticker.
  if (auto* ticker = itemAs<NativeTicker>(ticker_); ticker != nullptr && fullScreen_ != 0) ticker->setHidden(true);
  tickerBandChanged();
  return 1;
}

void FormWnd::tickerBandChanged() {
  const auto* ticker = itemAs<NativeTicker>(ticker_);
  const int32_t band = ticker != nullptr && !ticker->hidden() ? tickerBandHeight() : 0;
  if (tickerBand_.exchange(band) == band || !canvasShown() || fullScreen_ != 0) return;
  const RECT client = clientRect();
  jpl_nativeui_postSizeChanged(peer(), client.right - client.left, client.bottom - client.top - band);
  jpl_nativeui_postRepaint(peer());
  wakeVm();
}

void FormWnd::applyFullScreenShell() {
  if (ownSoftKeys()) {
    SHFullScreen(m_hWnd, kFullScreenHideAll);
  } else {
    SHFullScreen(m_hWnd, kFullScreenHideTaskBar);
  }
}

LRESULT FormWnd::OnSetFullScreenMode(int32_t target, int32_t on) {
  on = on != 0 ? 1 : 0;
  if (on == fullScreen_) return 1;
  fullScreen_ = on;
  if (on != 0) {
    ::MoveWindow(m_hWnd, 0, 0, screenWidth(), screenHeight(), TRUE);
    ::SetForegroundWindow(m_hWnd);
    applyFullScreenShell();
    if (ownSoftKeys()) commands().setMenuOnly(1);
    if (auto* ticker = itemAs<NativeTicker>(ticker_)) ticker->setHidden(true);
    tickerBand_.store(0);
    if (itemManager_) itemManager_->layout(0);
    if (target != 0) {
      jpl_nativeui_postSizeChanged(target, screenWidth(), screenHeight());
      jpl_nativeui_postRepaint(target);
      wakeVm();
    }
  } else {
    SHFullScreen(m_hWnd, kFullScreenShowAll);
    const RECT rect = frameRect();
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    commands().setMenuOnly(0);
    commands().showMenuBar(commands().menuBarShown());
    if (auto* ticker = itemAs<NativeTicker>(ticker_)) {
      ticker->setHidden(false);
      tickerBand_.store(tickerBandHeight());
    }
    if (itemManager_) itemManager_->layout(0);
    if (target != 0) {
      jpl_nativeui_postSizeChanged(target, screenWidth(), rect.bottom - rect.top - tickerBand());
      jpl_nativeui_postRepaint(target);
      wakeVm();
    }
  }
  return 1;
}

LRESULT FormWnd::flushCanvas(const FlushBlock* block) {
  if (block == nullptr || memoryDC_ == nullptr) return 0;
  const ImageBuffer* buffer = Vorn_getImageBuffer(objectOf(block->image));
  if (buffer == nullptr || buffer->bitmap == 0) return 0;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ previous = SelectObject(memoryDC_, pointerFromWord<HBITMAP__>(buffer->bitmap));
  // A shown ticker runs across the top: the picture, as tall as the rows left below it, starts
  // below its band.
  BitBlt(dc, block->x, block->y + tickerBand(), block->w, block->h, memoryDC_, block->x, block->y, SRCCOPY);
  if (previous != nullptr) SelectObject(memoryDC_, previous);
  ::ReleaseDC(m_hWnd, dc);
  return 0;
}

}  // namespace vorn::nativeui
