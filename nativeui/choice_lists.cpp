#include "nativeui/choice_lists.h"

#include <aygshell.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/ref.h"
#include "nativeui/command_manager.h"
#include "nativeui/item_manager.h"
#include "nativeui/nativeui_posters.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"

namespace vorn::nativeui {

namespace {

constexpr DWORD kListExStyle = 0x20010021;
constexpr DWORD kChoiceGroupExStyle = 0x20;
constexpr DWORD kNoBackgroundExStyle = 0x20000000;
constexpr char16_t kIndentMark = 7;
constexpr int32_t kPopupArrowRoom = 10;

HWND g_popupDialog = nullptr;

int32_t widthOf(HDC hdc, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

RECT clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

void setItemState(HWND hwnd, int32_t row, UINT state) {
  LVITEMW item{};
  item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  item.state = state;
  SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// ---- Launcher icons ----

namespace {
int32_t g_iconSize = 0;  // 0 until computed
}  // namespace

int32_t iconSizeFromProperty(const char* value, int32_t rowHeight) {
  if (value == nullptr) return rowHeight;
  const auto size = static_cast<uint32_t>(std::atoi(value));
  if (size <= 16) return 16;
  if (size >= 48) return 48;
  return static_cast<int32_t>(size);
}

int32_t launcherIconSize(int32_t rowHeight) {
  if (g_iconSize == 0) {
    char value[32] = {};
    const bool present = Vorn_copyProperty("microedition.ams.iconsize", value, sizeof value) >= 0;
    g_iconSize = iconSizeFromProperty(present ? value : nullptr, rowHeight);
  }
  return std::max(g_iconSize, rowHeight);
}

void resetLauncherIconSizeForTesting() { g_iconSize = 0; }

// ---- ChoiceListBaseT ----

template <class T, class B>
bool ChoiceListBaseT<T, B>::launcherRows() const {
  return T::kKind == ItemKind::kList && type_ == kImplicit && nativeForm_isLauncherMode() != 0;
}

template <class T, class B>
int32_t ChoiceListBaseT<T, B>::rowHeight() const {
  const int32_t line = std::max(itemLineHeight(), 1);
  return launcherRows() ? launcherIconSize(line) : line;
}

template <class T, class B>
void ChoiceListBaseT<T, B>::createColumn(int32_t width) {
  const auto ex = static_cast<DWORD>(SendMessageW(this->m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const DWORD add = T::kKind == ItemKind::kChoiceGroup ? kChoiceGroupExStyle : kListExStyle;
  SendMessageW(this->m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex | add));
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH;
  column.fmt = LVCFMT_LEFT;
  column.cx = std::max(width, 0);
  SendMessageW(this->m_hWnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

template <class T, class B>
void ChoiceListBaseT<T, B>::setRowState(int32_t row) {
  setItemState(this->m_hWnd, row, LVIS_FOCUSED | LVIS_SELECTED);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::updateElement(const char16_t* text, int32_t textCount, bool hasText, HBITMAP image,
                                          int32_t width, int32_t height, int32_t index, int32_t count) {
  // Index and count come from Java: clamped to the elements there are.
  const auto size = static_cast<int64_t>(elements_.size());
  const auto first = std::clamp<int64_t>(index, 0, size);
  const auto n = std::clamp<int64_t>(count, 0, size - first);
  elements_.erase(elements_.begin() + first, elements_.begin() + first + n);
  if (hasText) {
    ItemIdRecord record;
    if (image != nullptr && width > 0 && height > 0) {
      record.image = image;
      record.width = width;
      record.height = height;
    }
    if (text != nullptr && textCount > 0) record.text.assign(text, static_cast<size_t>(textCount));
    elements_.insert(elements_.begin() + first, std::move(record));
  }
  // The flags stay with the records: the current element is the last one flagged, so an
  // EXCLUSIVE list keeps exactly the mark it shows.
  current_ = -1;
  if (type_ != kMultiple) {
    for (size_t i = 0; i < elements_.size(); ++i) {
      if (elements_[i].selected != 0) current_ = static_cast<int32_t>(i);
    }
  }
  const auto firstRow = static_cast<int32_t>(first);
  if (hasText && n == 1) {
    redrawRows(firstRow, firstRow);
  } else {
    const auto total = static_cast<int32_t>(elements_.size());
    SendMessageW(this->m_hWnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(type_ == kPopup ? std::min(total, 1) : total), 0);
    if (total > 0) redrawRows(std::min(firstRow, total - 1), total - 1);
    if (type_ == kPopup) InvalidateRect(this->m_hWnd, nullptr, TRUE);
  }
}

template <class T, class B>
void ChoiceListBaseT<T, B>::setSelected(int32_t index, int32_t flag) {
  if (!validRow(index)) return;
  ItemIdRecord& element = elements_[static_cast<size_t>(index)];
  if (type_ == kMultiple) {
    element.selected = flag;
    redrawRows(index, index);
    return;
  }
  if (flag != 1) return;
  if (index == current_ && element.selected != 0) return;
  element.selected = 1;
  if (validRow(current_) && current_ != index) {
    elements_[static_cast<size_t>(current_)].selected = 0;
    redrawRows(current_, current_);
  }
  current_ = index;
  if (type_ == kImplicit) {
    setRowState(index);
  } else if (type_ == kPopup) {
    InvalidateRect(this->m_hWnd, nullptr, TRUE);
  } else {
    redrawRows(index, index);
  }
}

template <class T, class B>
void ChoiceListBaseT<T, B>::setRecords(std::vector<ItemIdRecord> records) {
  elements_ = std::move(records);
  current_ = -1;
  if (type_ != kMultiple) {
    for (size_t i = 0; i < elements_.size(); ++i) {
      if (elements_[i].selected != 0) current_ = static_cast<int32_t>(i);
    }
    // One mark at most: flags before the current one are cleared.
    for (size_t i = 0; current_ >= 0 && i < static_cast<size_t>(current_); ++i) elements_[i].selected = 0;
  }
}

template <class T, class B>
void ChoiceListBaseT<T, B>::clearElements() {
  stopMarquee();
  elements_.clear();
  current_ = -1;
  SendMessageW(this->m_hWnd, LVM_SETITEMCOUNT, 0, 0);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::stopMarquee() {
  if (marqueeText_.empty()) return;
  marqueeText_.clear();
  KillTimer(this->m_hWnd, kMarqueeTimerId);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::OnListSetFocus(HWND) {
  if (!marqueeText_.empty()) SetTimer(this->m_hWnd, kMarqueeTimerId, kMarqueeIntervalMs, nullptr);
  SetMsgHandled(FALSE);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::OnListKillFocus(HWND) {
  stopMarquee();
  SetMsgHandled(FALSE);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::activateMarkedRow() {
  const int32_t row = selectionMark();
  if (!validRow(row)) return;
  if (type_ == kMultiple) {
    setSelected(row, elements_[static_cast<size_t>(row)].selected != 0 ? 0 : 1);
  } else {
    setSelected(row, 1);
  }
  static_cast<T*>(this)->selectReport(row);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::OnListChar(UINT character, UINT, UINT) {
  if (character != VK_RETURN) {
    SetMsgHandled(FALSE);
    return;
  }
  activateMarkedRow();
}

template <class T, class B>
LRESULT ChoiceListBaseT<T, B>::OnClick(LPNMHDR header) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  LVHITTESTINFO hit{};
  hit.pt = activate->ptAction;
  const auto row = static_cast<int32_t>(SendMessageW(this->m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (row >= 0) activateMarkedRow();
  return 0;
}

template <class T, class B>
void ChoiceListBaseT<T, B>::OnListTimer(UINT_PTR id) {
  if (id != kMarqueeTimerId || marqueeText_.empty()) {
    SetMsgHandled(FALSE);
    return;
  }
  if (marqueePause_ > 0) {
    --marqueePause_;
    return;
  }
  HDC hdc = GetDC(this->m_hWnd);
  RECT fill = marqueeRect_;
  fill.top += 1;
  FillRect(hdc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
  marqueeOffset_ += marqueeStep_;
  HGDIOBJ oldFont = SelectObject(hdc, itemFont());
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  const int32_t y = marqueeRect_.top + (marqueeRect_.bottom - marqueeRect_.top - tm.tmHeight) / 2;
  ExtTextOutW(hdc, marqueeRect_.left + marqueeOffset_, y, ETO_CLIPPED, &marqueeRect_, marqueeText_.data(),
              static_cast<UINT>(marqueeText_.size()), nullptr);
  SelectObject(hdc, oldFont);
  ReleaseDC(this->m_hWnd, hdc);
  const int32_t room = marqueeRect_.right - marqueeRect_.left;
  if (marqueeOffset_ < room - marqueeWidth_ || marqueeOffset_ >= 0) {
    marqueeStep_ = -marqueeStep_;
    marqueePause_ = kMarqueePause;
  }
}

template <class T, class B>
void ChoiceListBaseT<T, B>::drawRow(HDC hdc, const RECT& rect, int32_t row, bool highlighted) {
  const ItemIdRecord& element = elements_[static_cast<size_t>(row)];
  if (highlighted) {
    FillRect(hdc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    const auto ex = static_cast<DWORD>(SendMessageW(this->m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    if ((ex & kNoBackgroundExStyle) == 0) FillRect(hdc, &rect, GetSysColorBrush(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  }
  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(hdc, itemFont());
  const int32_t height = rect.bottom - rect.top;
  int32_t x = rect.left;
  if (type_ == kExclusive || type_ == kMultiple) {
    RECT mark{x, rect.top, x + height, rect.bottom};
    UINT state = type_ == kMultiple ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO;
    if (element.selected != 0) state |= DFCS_CHECKED;
    DrawFrameControl(hdc, &mark, DFC_BUTTON, state);
    x += height + 1;
  }
  std::u16string text = element.text;
  if (text.size() >= 2 && text[0] == kIndentMark) {
    x = std::min<int32_t>(x + text[1], static_cast<int32_t>(rect.right) - 1);
    text.erase(0, 2);
  }
  if (element.image != nullptr) {
    HDC source = CreateCompatibleDC(hdc);
    HGDIOBJ oldBitmap = SelectObject(source, element.image);
    if (launcherRows()) {
      // Scaled into a square of the row height, its aspect ratio kept.
      const int64_t side = height;
      const int64_t w = element.width;
      const int64_t h = element.height;
      RECT square{x, rect.top, x + height, rect.bottom};
      if (w < h) {
        const auto inset = static_cast<LONG>((h - w) * side / (2 * h));
        square.left += inset;
        square.right -= inset;
      } else {
        const auto inset = static_cast<LONG>((w - h) * side / (2 * w));
        square.top += inset;
        square.bottom -= inset;
      }
      StretchBlt(hdc, square.left, square.top, square.right - square.left, square.bottom - square.top, source, 0, 0,
                 element.width, element.height, SRCCOPY);
      x += height + 1;
    } else {
      const int32_t shown = std::min(element.height, height);
      BitBlt(hdc, x, rect.top + (height - shown) / 2, element.width, shown, source, 0, (element.height - shown) / 2,
             SRCCOPY);
      x += element.width + 1;
    }
    SelectObject(source, oldBitmap);
    DeleteDC(source);
  }
  x += 1;
  const int32_t textWidth = widthOf(hdc, text);
  if (highlighted && textWidth > rect.right - x && marqueeText_.empty()) {
    marqueeText_ = text;
    marqueeWidth_ = textWidth;
    marqueeOffset_ = 0;
    marqueeStep_ = kMarqueeStep;
    marqueePause_ = kMarqueePause;
    marqueeRect_ = RECT{x, rect.top, rect.right, rect.bottom};
    SetTimer(this->m_hWnd, kMarqueeTimerId, kMarqueeIntervalMs, nullptr);
  }
  if (element.image == nullptr) x += 3;
  RECT textRect{x, rect.top, rect.right, rect.bottom};
  DrawTextW(hdc, text.data(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(hdc, oldFont);
}

template <class T, class B>
void ChoiceListBaseT<T, B>::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  if ((dis->itemAction & ODA_DRAWENTIRE) == 0) return;
  const auto row = static_cast<int32_t>(dis->itemID);
  if (!validRow(row)) return;
  const bool highlighted = (dis->itemState & ODS_SELECTED) != 0 && GetFocus() == this->m_hWnd;
  drawRow(dis->hDC, dis->rcItem, row, highlighted);
}

template class ChoiceListBaseT<NativeList, SimpleItemImpl<NativeList, WTL::CListViewCtrl, ListTraits>>;
template class ChoiceListBaseT<NativeChoiceGroup, CommonItemImpl<NativeChoiceGroup, WTL::CListViewCtrl, ListTraits>>;
template class ChoiceListBaseT<NativeListForPopup, SimpleItemImpl<NativeListForPopup, WTL::CListViewCtrl, ListTraits>>;

// ---- NativeList ----

NativeList* NativeList::create(HWND parent, int32_t type, int32_t controlId) {
  auto* list = lowNew<NativeList>();
  if (list == nullptr) return nullptr;
  list->type_ = type;
  list->layout = kLayoutFill;
  RECT client = clientOf(parent);
  if (list->Create(parent, &client, nullptr, 0, 0, static_cast<UINT_PTR>(controlId)) == nullptr) {
    lowDelete(list);
    return nullptr;
  }
  list->createColumn(client.right - client.left - GetSystemMetrics(SM_CXVSCROLL));
  return list;
}

void NativeList::setSelectCommand(ObjectHeader* command) {
  if (command == nullptr) {
    selectCommandId_ = 0;
    return;
  }
  const CommandInfo info = CommandInfo::fromCommand(command);
  if (info.type == 1) selectCommandId_ = info.id;
}

void NativeList::setElements(std::vector<ItemIdRecord> records) {
  setRecords(std::move(records));
  const auto count = static_cast<int32_t>(elements_.size());
  ::SendMessageW(m_hWnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
  if (type_ == kImplicit && current_ >= 0) {
    setRowState(current_);
  } else if (count > 0) {
    setRowState(0);
  }
  ::SetFocus(m_hWnd);
}

void NativeList::fireStateChanged() {
  if (type_ != kImplicit) return;
  const int32_t row = selectionMark();
  if (row < 0) return;
  setSelected(row, 1);
  const int32_t peer = g_commandManager != nullptr ? g_commandManager->displayablePeer : 0;
  if (peer != 0) jpl_nativeui_postListSelect(peer, row, 1);
  OPL_os_wakeup();
}

void NativeList::selectReport(int32_t row) {
  if (validRow(row)) {
    const int32_t peer = g_commandManager != nullptr ? g_commandManager->displayablePeer : 0;
    if (peer != 0) jpl_nativeui_postListSelect(peer, row, elements_[static_cast<size_t>(row)].selected & 0xff);
    OPL_os_wakeup();
  }
  if (type_ == kImplicit && selectCommandId_ != 0 && g_commandManager != nullptr) {
    g_commandManager->onCommand(selectCommandId_);
  }
}

LRESULT NativeList::OnItemChanged(LPNMHDR header) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if ((change->uChanged & LVIF_STATE) != 0 && validRow(change->iItem) && (change->uOldState & LVIS_FOCUSED) == 0 &&
      (change->uNewState & LVIS_FOCUSED) != 0) {
    const int32_t peer = g_commandManager != nullptr ? g_commandManager->displayablePeer : 0;
    if (peer != 0) jpl_nativeui_postListFocus(peer, change->iItem);
  }
  SetMsgHandled(FALSE);
  return 0;
}

void NativeList::OnLButtonDown(UINT, POINT point) {
  LVHITTESTINFO hit{};
  hit.pt = point;
  hit.flags = LVHT_ONITEMICON | LVHT_ONITEMLABEL;
  const auto row = static_cast<int32_t>(::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (!validRow(row)) {
    SetMsgHandled(FALSE);
    return;
  }
  LVITEMW item{};
  item.stateMask = LVIS_FOCUSED;
  item.state = LVIS_FOCUSED;
  ::SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  ::SendMessageW(m_hWnd, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(row));
  fireStateChanged();
  bool held = false;
  if (type_ == kImplicit) {
    SHRGINFO gesture{};
    gesture.cbSize = sizeof gesture;
    gesture.hwndClient = m_hWnd;
    gesture.ptDown = point;
    gesture.dwFlags = SHRG_RETURNCMD;
    held = SHRecognizeGesture(&gesture) == GN_CONTEXTMENU;
  }
  if (!held) {
    SetMsgHandled(FALSE);
    return;
  }
  POINT screen = point;
  ::ClientToScreen(m_hWnd, &screen);
  if (g_commandManager != nullptr) g_commandManager->trackPopupMenu(screen);
}

LRESULT NativeList::OnSetItemCount(UINT, WPARAM count, LPARAM) {
  const RECT client = clientOf(m_hWnd);
  int32_t width = client.right - client.left;
  if (static_cast<int64_t>(count) * rowHeight() > client.bottom - client.top) width -= GetSystemMetrics(SM_CXVSCROLL);
  ::SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 0, static_cast<LPARAM>(std::max(width, 0)));
  SetMsgHandled(FALSE);
  return 0;
}

// ---- NativeChoiceGroup ----

NativeChoiceGroup* NativeChoiceGroup::create(HWND parent, int32_t type, int32_t controlId, int32_t width) {
  auto* group = lowNew<NativeChoiceGroup>();
  if (group == nullptr) return nullptr;
  group->type_ = type;
  const RECT rect{0, 1000, std::max<LONG>(width, 1), 1000 + itemLineHeight()};
  const DWORD style = type == kPopup ? ListTraits::GetWndStyle(0) & ~static_cast<DWORD>(LVS_OWNERDATA) : 0;
  if (group->Create(parent, &rect, nullptr, style, 0, static_cast<UINT_PTR>(controlId)) == nullptr) {
    lowDelete(group);
    return nullptr;
  }
  group->createColumn(rect.right - rect.left);
  return group;
}

void NativeChoiceGroup::setElements(std::vector<ItemIdRecord> records) {
  setRecords(std::move(records));
  const auto count = static_cast<int32_t>(elements_.size());
  ::SendMessageW(m_hWnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(type_ == kPopup ? std::min(count, 1) : count), 0);
  if (count > 0) setRowState(0);
}

void NativeChoiceGroup::clearCommands() {
  NativeItem::clearCommands();
  clearElements();
}

void NativeChoiceGroup::selectReport(int32_t row) {
  if (!validRow(row)) return;
  jpl_nativeui_postChoiceSelect(static_cast<int32_t>(wordFromPointer(static_cast<NativeItem*>(this))), row,
                                elements_[static_cast<size_t>(row)].selected & 0xff);
  OPL_os_wakeup();
}

void NativeChoiceGroup::OnLButtonDown(UINT, POINT) {
  if (type_ == kPopup && ::GetFocus() == m_hWnd) {
    openPopup();
    return;
  }
  SetMsgHandled(FALSE);  // the first tap focuses it
}

void NativeChoiceGroup::choose(int32_t row) {
  if (!validRow(row)) return;
  setSelected(row, 1);
  jpl_nativeui_postChoiceSelect(static_cast<int32_t>(wordFromPointer(static_cast<NativeItem*>(this))), row,
                                elements_[static_cast<size_t>(row)].selected & 0xff);
  OPL_os_wakeup();
}

void NativeChoiceGroup::openPopup() {
  if (elements_.empty()) return;
  SipShowIM(SIPF_OFF);
  // The user sees what is chosen: the group's label, else the title of the screen it is on.
  std::u16string title = label;
  if (title.empty()) {
    const HWND form = ::GetParent(m_hWnd);
    title.resize(static_cast<size_t>(std::max(::GetWindowTextLengthW(form), 0)) + 1);
    title.resize(static_cast<size_t>(std::max(::GetWindowTextW(form, title.data(), static_cast<int>(title.size())), 0)));
  }
  PopupChoiceGroupDlg dialog(elements_, current_ >= 0 ? current_ : 0, std::move(title));
  const INT_PTR result = dialog.DoModal(::GetActiveWindow());
  g_popupDialog = nullptr;
  if (result >= 0 && result <= INT32_MAX) choose(static_cast<int32_t>(result));
  ::SetFocus(m_hWnd);
}

void NativeChoiceGroup::OnKeyDown(UINT key, UINT, UINT) {
  // Left and Right step a POPUP group through its elements, round from the last to the first.
  if (type_ == kPopup && (key == VK_LEFT || key == VK_RIGHT) && !elements_.empty()) {
    const auto count = static_cast<int32_t>(elements_.size());
    const int32_t from = current_ >= 0 ? current_ : 0;
    choose((from + (key == VK_RIGHT ? 1 : count - 1)) % count);
    return;
  }
  SetMsgHandled(FALSE);
  if ((key != VK_UP && key != VK_DOWN) || type_ == kPopup) return;
  const int32_t row = selectionMark();
  const auto last = static_cast<int32_t>(elements_.size()) - 1;
  const bool stays = key == VK_UP ? row > 0 : row >= 0 && row < last;
  if (!stays) return;  // on to the item traversal
  HWND form = ::GetParent(m_hWnd);
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&window), 2);
  const RECT client = clientOf(form);
  if (key == VK_UP) {
    const int32_t y = window.top + (row - 1) * rowHeight();
    if (y < client.top) nativeForm_scrollBy(form, y - client.top);
  } else {
    const int32_t y = window.top + (row + 2) * rowHeight();
    if (y > client.bottom) nativeForm_scrollBy(form, y - client.bottom);
  }
  // The list view moves the selection itself.
  DefWindowProc();
  SetMsgHandled(TRUE);
}

void NativeChoiceGroup::OnChar(UINT character, UINT, UINT) {
  if (character == VK_RETURN && type_ == kPopup) {
    openPopup();
    return;
  }
  SetMsgHandled(FALSE);
}

void NativeChoiceGroup::OnPaint(HDC) {
  if (type_ != kPopup) {
    SetMsgHandled(FALSE);
    return;
  }
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  RECT client = clientOf(m_hWnd);
  const int32_t mid = (client.top + client.bottom) / 2;
  RECT area = client;
  area.right -= kPopupArrowRoom;
  if (elements_.empty()) {
    FillRect(hdc, &area, GetSysColorBrush(COLOR_WINDOW));
  } else {
    drawRow(hdc, area, current_ >= 0 ? current_ : 0, false);
  }
  POINT arrow[3] = {{client.right - 4, mid}, {client.right - 7, mid - 3}, {client.right - 7, mid + 3}};
  HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(COLOR_WINDOWTEXT));
  Polygon(hdc, arrow, 3);
  SelectObject(hdc, oldBrush);
  if (::GetFocus() == m_hWnd) DrawFocusRect(hdc, &client);
  ::EndPaint(m_hWnd, &ps);
}

void NativeChoiceGroup::OnFocusChange(HWND) {
  if (type_ == kPopup) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  } else {
    const int32_t row = selectionMark();
    if (row >= 0) redrawRows(row, row);
  }
  SetMsgHandled(FALSE);
}

LRESULT NativeChoiceGroup::OnSetItemCount(UINT, WPARAM count, LPARAM) {
  const int32_t rows = type_ == kPopup ? 1 : static_cast<int32_t>(std::min<WPARAM>(count, 0x10000));
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT client = clientOf(m_hWnd);
  const int32_t frame = (window.bottom - window.top) - (client.bottom - client.top);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, std::max(rows, 1) * rowHeight() + frame,
               SWP_NOMOVE | SWP_NOZORDER);
  if (type_ == kPopup) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  SetMsgHandled(FALSE);
  return 0;
}

// ---- The popup dialog ----

HWND currentPopupDialog() { return g_popupDialog != nullptr && ::IsWindow(g_popupDialog) ? g_popupDialog : nullptr; }

// The handle stays stored until the form window is active again, so that the activation the
// dialog's end causes is known as the dialog's (the window may be gone by then).
HWND popupDialogHandle() { return g_popupDialog; }
void forgetPopupDialog() { g_popupDialog = nullptr; }

NativeListForPopup* NativeListForPopup::create(HWND parent, std::vector<ItemIdRecord> records) {
  auto* list = lowNew<NativeListForPopup>();
  if (list == nullptr) return nullptr;
  list->type_ = kImplicit;
  RECT client = clientOf(parent);
  if (list->Create(parent, &client, nullptr, 0, 0, static_cast<UINT_PTR>(kPopupDialogId)) == nullptr) {
    lowDelete(list);
    return nullptr;
  }
  ::SendMessageW(list->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(itemFont()), TRUE);
  list->createColumn(client.right - client.left);
  list->setRecords(std::move(records));
  return list;
}

void NativeListForPopup::selectReport(int32_t) { ::EndDialog(::GetParent(m_hWnd), current_); }

BOOL PopupChoiceGroupDlg::OnInitDialog(HWND, LPARAM) {
  g_popupDialog = m_hWnd;
  if (!title_.empty()) ::SetWindowTextW(m_hWnd, title_.c_str());
  SHINITDLGINFO info{SHIDIM_FLAGS, m_hWnd, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
  SHInitDialog(&info);
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = m_hWnd;
  bar.dwFlags = SHCMBF_EMPTYBAR;
  SHCreateMenuBar(&bar);
  list_ = NativeListForPopup::create(m_hWnd, std::move(records_));
  if (list_ != nullptr) {
    const auto count = static_cast<int32_t>(list_->elements().size());
    ::SendMessageW(list_->getHwnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
    ::SetFocus(list_->getHwnd());
    if (initial_ >= 0 && initial_ < count) setItemState(list_->getHwnd(), initial_, LVIS_FOCUSED | LVIS_SELECTED);
  }
  return FALSE;  // the focus is set
}

void PopupChoiceGroupDlg::OnCommand(UINT, int id, HWND) {
  if (id == IDOK || id == IDCANCEL) EndDialog(-1);
}

}  // namespace vorn::nativeui
