#include "nativeui/item_manager.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "kernel/low_memory.h"
#include "kernel/ref.h"
#include "nativeui/choice_lists.h"
#include "nativeui/command_manager.h"
#include "nativeui/custom_item.h"
#include "nativeui/form_protocol.h"
#include "nativeui/simple_items.h"
#include "nativeui/text_editor.h"
#include "nativeui/value_items.h"
#include "port/jpl_deviceinfo.h"

namespace vorn::nativeui {

namespace {

constexpr int32_t kMarginLeft = 3;   // left of every item but the ticker
constexpr int32_t kMarginTop = 5;    // above every item (and label) but the ticker
constexpr int32_t kSideMargins = 6;  // taken off the usable width
constexpr int32_t kRangeMargin = 5;  // above the first and below the last item in the scroll range
constexpr int32_t kLayoutExpand = 0x800;
constexpr int32_t kAlignRight = 2;
constexpr int32_t kAlignCenter = 3;
constexpr int32_t kNarrowScreen = 320;
constexpr int32_t kLowestFontHeight = -500;
const RECT kHiddenRect{0, 1000, 1, 1001};  // below the visible area until the layout places it

HFONT g_itemFont = nullptr;
bool g_ownFont = false;
int32_t g_itemLineHeight = 0;

HFONT makeItemFont() {
  LOGFONTW lf{};
  const int32_t size = jpl_deviceinfo_fontSize();
  lf.lfHeight = size >= 0 ? -size : std::max(size, kLowestFontHeight);
  const int32_t style = jpl_deviceinfo_fontStyle();
  lf.lfWeight = (style & 1) != 0 ? 800 : 400;
  lf.lfItalic = (style & 2) != 0 ? 1 : 0;
  lf.lfUnderline = (style & 4) != 0 ? 1 : 0;
  switch (jpl_deviceinfo_fontFace()) {
    case 32:  // MONOSPACE
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      break;
    case 64:  // PROPORTIONAL
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      std::memcpy(lf.lfFaceName, u"Tahoma", sizeof u"Tahoma");
      break;
    default:
      std::memcpy(lf.lfFaceName, u"Tahoma", sizeof u"Tahoma");
      break;
  }
  return CreateFontIndirectW(&lf);
}

// A rectangle of a window in the client coordinates of another.
RECT rectIn(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

}  // namespace

HFONT itemFont() { return g_itemFont; }
int32_t itemLineHeight() { return g_itemLineHeight; }

// ---- Scrolling ----

void nativeForm_scrollBy(HWND form, int32_t dy) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (!GetScrollInfo(form, SB_VERT, &si)) return;
  // The position stays within min .. max - page + 1 (min for a range shorter than a page).
  const int64_t lowest = si.nMin;
  const int64_t highest = std::max<int64_t>(lowest, static_cast<int64_t>(si.nMax) - si.nPage + 1);
  const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(si.nPos) + dy, lowest, highest);
  const auto delta = static_cast<int32_t>(target - si.nPos);
  if (delta == 0) return;
  ScrollWindowEx(form, 0, -delta, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
  SetScrollPos(form, SB_VERT, static_cast<int>(target), TRUE);
}

void scrollIntoView(HWND form, HWND window) {
  if (form == nullptr || window == nullptr) return;
  const RECT client = clientOf(form);
  const RECT r = rectIn(window, form);
  int32_t dy = 0;
  if (r.top < client.top) {
    dy = r.top - client.top;
  } else if (r.bottom > client.bottom) {
    dy = std::min(r.bottom - client.bottom, r.top - client.top);
  }
  if (dy != 0) nativeForm_scrollBy(form, dy);
}

void traverseFromItem(NativeItem* item, UINT key) {
  HWND self = item->getHwnd();
  HWND form = GetParent(self);
  if (form == nullptr) return;
  const RECT client = clientOf(form);
  RECT r{};
  item->getItemRect(&r);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  HWND next = GetNextDlgTabItem(form, self, key == VK_UP);
  RECT n = r;
  if (next != nullptr) n = rectIn(next, form);
  const int32_t third = (client.bottom - client.top) / 3;
  int32_t scroll = 0;
  bool move = false;
  if (key == VK_UP) {
    if (r.top < client.top) {
      scroll = -third;
    } else if (n.top <= r.top) {
      move = true;
      if (n.top < client.top) scroll = -std::min(client.bottom - n.bottom, third);
    }
  } else {
    if (r.bottom > client.bottom) {
      scroll = third;
    } else if (n.bottom >= r.bottom) {
      move = true;
      if (n.bottom > client.bottom) scroll = std::min(n.top - client.top, third);
    }
  }
  if (scroll != 0) nativeForm_scrollBy(form, scroll);
  if (move && next != nullptr && next != self) SetFocus(next);
}

SIZE customItemSize(const RECT& client, int32_t minWidth, int32_t minHeight, int32_t preferredWidth,
                    int32_t preferredHeight, int32_t layoutWord) {
  const int32_t available = (client.right - client.left) - ((layoutWord & kLayoutNoMargins) != 0 ? 0 : kSideMargins);
  const int32_t heightLimit = 2 * (client.bottom - client.top) / 3;
  int32_t width = (layoutWord & kLayoutExpand) != 0 || preferredWidth < 1 || preferredWidth > available
                      ? available
                      : preferredWidth;
  width = std::max(width, minWidth);
  const int32_t height = preferredHeight >= 1 && preferredHeight <= heightLimit ? std::max(preferredHeight, minHeight)
                                                                                 : std::max(heightLimit, minHeight);
  return SIZE{width, height};
}

namespace {

// A text laid out as a string item of this appearance lays it out, in the item font.
SIZE itemTextSize(const std::u16string& text, int32_t maxWidth, int32_t appearance) {
  HDC dc = GetDC(nullptr);
  HFONT base = g_itemFont != nullptr ? g_itemFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  HFONT own = makeAppearanceFont(base, appearance);
  HGDIOBJ previous = SelectObject(dc, own != nullptr ? own : base);
  std::u16string shown;
  const SIZE size = layOutItemText(dc, text, maxWidth, appearance, &shown);
  SelectObject(dc, previous);
  if (own != nullptr) DeleteObject(own);
  ReleaseDC(nullptr, dc);
  return size;
}

}  // namespace

SIZE itemSize(int32_t formWidth, const std::u16string& label, int32_t kind, const std::u16string& text,
              int32_t appearance, int32_t a, int32_t b) {
  // As recomputeUsableWidth: room for the scroll bar and the side margins.
  const int32_t usable = std::max(formWidth - GetSystemMetrics(SM_CXVSCROLL) - kSideMargins, 1);
  const int32_t row = std::max(g_itemLineHeight, 1);
  const int32_t frame = appearance == kButton ? 2 * kButtonFrame : 0;
  SIZE content{0, 0};
  switch (kind) {
    case kPeerStringItem:
      content = itemTextSize(text, appearance == kButton ? usable - kSideMargins : usable, appearance);
      break;
    case kPeerImageItem:
      content = SIZE{std::max(a, 0) + frame, std::max(b, 0) + frame};
      break;
    case kPeerTextField:
      content = SIZE{usable, row + 5};
      break;
    case kPeerDateField:
      content = SIZE{usable, row};
      break;
    case kPeerChoiceGroup:
      content = SIZE{usable, (a == kPopup ? 1 : std::clamp(b, 1, 0x10000)) * row};
      break;
    case kPeerGauge:
      content = a == -1 ? SIZE{2 * row, 2 * row} : SIZE{formWidth * 2 / 3, row};
      break;
    case kPeerCustomItem:
    case kPeerSpacer:
      content = SIZE{std::max(a, 0), std::max(b, 0)};
      break;
    default:
      break;
  }
  if (label.empty()) return content;
  // The label's window stands above the item's, a line and a margin apart (layout()).
  const SIZE labelSize = itemTextSize(label, usable, kLabel);
  return SIZE{std::max(labelSize.cx, content.cx), labelSize.cy + 1 + kMarginTop + content.cy};
}

bool traverseOutOfCustomItem(NativeItem* item, UINT key) {
  if (key != VK_UP && key != VK_DOWN) return false;
  traverseFromItem(item, key);
  return true;
}

// ---- NativeItem ----

void NativeItem::getItemRect(RECT* out) const {
  *out = RECT{};
  HWND hwnd = getHwnd();
  if (hwnd == nullptr) return;
  GetWindowRect(hwnd, out);
  if (labelWindow != nullptr) {
    RECT label{};
    GetWindowRect(labelWindow, &label);
    out->left = std::min(out->left, label.left);
    out->right = std::max(out->right, label.right);
    out->top = label.top;
  }
}

// ---- ItemManager ----

ItemManager::ItemManager(HWND parent) : parent_(parent) {
  recomputeUsableWidth();
  g_itemFont = makeItemFont();
  g_ownFont = g_itemFont != nullptr;
  if (g_itemFont == nullptr) g_itemFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, g_itemFont);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  g_itemLineHeight = tm.tmHeight + tm.tmExternalLeading + 3;
}

ItemManager::~ItemManager() {
  clear();
  if (g_ownFont) DeleteObject(g_itemFont);
  g_itemFont = nullptr;
  g_ownFont = false;
}

void ItemManager::recomputeUsableWidth() {
  if (parent_ == nullptr) return;
  const RECT rc = clientOf(parent_);
  usableWidth_ = (rc.right - rc.left) - (scrollBarShown_ == 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0) - kSideMargins;
}

void ItemManager::followWidth() {
  if (parent_ == nullptr) return;
  recomputeUsableWidth();
  const RECT client = clientOf(parent_);
  const auto spanUsableWidth = [this](HWND hwnd) {
    const RECT r = rectIn(hwnd, parent_);
    SetWindowPos(hwnd, nullptr, 0, 0, std::max(usableWidth_, 1), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (NativeItem* item : items_) {
    HWND hwnd = item->getHwnd();
    if (hwnd == nullptr) continue;
    switch (item->kind()) {
      case ItemKind::kTicker:
        static_cast<NativeTicker*>(item)->setWidth(client.right - client.left);
        break;
      case ItemKind::kStringItem: {
        auto* text = static_cast<NativeStringItem*>(item);
        text->rewrap(text->appearance() == kButton ? usableWidth_ - kSideMargins : usableWidth_);
        break;
      }
      case ItemKind::kTextField:
      case ItemKind::kDateField:
        spanUsableWidth(hwnd);
        break;
      case ItemKind::kChoiceGroup:
        spanUsableWidth(hwnd);
        SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, 0, static_cast<LPARAM>(std::max(usableWidth_, 1)));
        break;
      case ItemKind::kGauge:
        static_cast<NativeGauge*>(item)->followWidth();
        break;
      default:  // sized by their content (images, spacers, custom items) or filling the form
        break;
    }
  }
  for (auto& [item, label] : labels_) label->rewrap(usableWidth_);
  layout(0);
}

NativeItem* ItemManager::takeFromPool(Pool pool) {
  auto& windows = pools_[static_cast<size_t>(pool)];
  if (windows.empty()) return nullptr;
  NativeItem* item = windows.back();
  windows.pop_back();
  ShowWindow(item->getHwnd(), SW_SHOWNORMAL);
  return item;
}

// Makes the window of a new widget of class T; null (and nothing kept) when that fails.
template <class T>
T* createWidget(HWND parent, const RECT& rect, DWORD style = 0) {
  T* widget = lowNew<T>();
  if (widget == nullptr) return nullptr;
  if (widget->Create(parent, &rect, nullptr, style) == nullptr) {
    lowDelete(widget);
    return nullptr;
  }
  return widget;
}

NativeItem* ItemManager::add(NativeItem* item, bool takesFocus) {
  SendMessageW(item->getHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(g_itemFont), TRUE);
  items_.push_back(item);
  if (takesFocus && focused_ == nullptr) {
    focused_ = item;
    SetFocus(item->getHwnd());
  }
  layout(itemCount() - 1);
  return item;
}

NativeItem* ItemManager::createStringItem(const char16_t* text, int32_t count, int32_t appearance, int32_t layoutWord) {
  auto* item = static_cast<NativeStringItem*>(takeFromPool(kPoolString));
  if (item == nullptr) item = createWidget<NativeStringItem>(parent_, kHiddenRect);
  if (item == nullptr) return nullptr;
  item->setAppearance(appearance);
  item->setMaxWidth(appearance == kButton ? usableWidth_ - kSideMargins : usableWidth_);
  item->layout = layoutWord;
  item->setText(text, count);
  return add(item, true);
}

NativeItem* ItemManager::createImageItem(HBITMAP bitmap, int32_t width, int32_t height, int32_t appearance,
                                         int32_t layoutWord) {
  auto* item = static_cast<NativeImageItem*>(takeFromPool(kPoolImage));
  if (item == nullptr) item = createWidget<NativeImageItem>(parent_, kHiddenRect);
  if (item == nullptr) return nullptr;
  item->layout = layoutWord;
  item->setAppearance(appearance);
  item->setImage(bitmap, width, height);
  return add(item, true);
}

NativeItem* ItemManager::createSpacer(int32_t minWidth, int32_t minHeight, int32_t layoutWord) {
  const RECT rect{0, 1000, std::max(minWidth, 0), 1000 + std::max(minHeight, 0)};
  auto* item = createWidget<NativeSpacer>(parent_, rect);
  if (item == nullptr) return nullptr;
  item->layout = layoutWord;
  return add(item, false);
}

int32_t tickerBandHeight() { return (GetSystemMetrics(SM_CXSCREEN) <= kNarrowScreen ? 3 : 5) + g_itemLineHeight; }

NativeItem* ItemManager::createTicker(const char16_t* text, int32_t count, int32_t position) {
  const RECT client = clientOf(parent_);
  const RECT rect{client.left, client.top, client.right, client.top + tickerBandHeight()};
  auto* ticker = createWidget<NativeTicker>(parent_, rect);
  if (ticker == nullptr) return nullptr;
  ticker->layout = kLayoutNoMargins;
  ticker->setText(text, count, position, false);
  items_.push_back(ticker);
  insertItem(ticker, 0, 0);
  return ticker;
}

// Control ids of the list views: the owner-draw reflection finds a list by its id.
static int32_t nextListControlId() {
  static int32_t next = 0x7100;
  next = next >= 0x7fff ? 0x7100 : next + 1;
  return next;
}

NativeItem* ItemManager::createList(int32_t choiceType) {
  NativeList* list = NativeList::create(parent_, choiceType, nextListControlId());
  if (list == nullptr) return nullptr;
  return add(list, false);
}

NativeItem* ItemManager::createChoiceGroup(int32_t choiceType, int32_t layoutWord) {
  const Pool pool = choiceType == kPopup ? kPoolPopupChoice : kPoolChoice;
  auto* group = static_cast<NativeChoiceGroup*>(takeFromPool(pool));
  if (group != nullptr && group->choiceType() != choiceType) {
    DestroyWindow(group->getHwnd());
    group = nullptr;
  }
  if (group == nullptr) group = NativeChoiceGroup::create(parent_, choiceType, nextListControlId(), usableWidth_);
  if (group == nullptr) return nullptr;
  group->layout = layoutWord;
  return add(group, true);
}


// The editors: the TextBox over the whole client area (the fill layout), a TextField one line
// high across the usable width. Neither takes the focus here.
NativeItem* ItemManager::createTextBox() {
  auto* box = createWidget<NativeTextBox>(parent_, clientOf(parent_));
  if (box == nullptr) return nullptr;
  box->layout = kLayoutFill;
  return add(box, false);
}

NativeItem* ItemManager::createTextField(int32_t layoutWord) {
  const RECT rect{0, 1000, usableWidth_, 1005 + g_itemLineHeight};
  auto* field = createWidget<NativeTextField>(parent_, rect);
  if (field == nullptr) return nullptr;
  field->layout = layoutWord;
  return add(field, false);
}

NativeItem* ItemManager::createGauge(int32_t interactive, int32_t maximum, int32_t value, int32_t layoutWord) {
  auto* gauge = static_cast<NativeGauge*>(takeFromPool(kPoolGauge));
  if (gauge != nullptr) {
    gauge->reset(interactive != 0);
  } else {
    gauge = lowNew<NativeGauge>();
    if (gauge == nullptr) return nullptr;
    gauge->reset(interactive != 0);
    if (gauge->Create(parent_, &kHiddenRect, nullptr) == nullptr) {
      lowDelete(gauge);
      return nullptr;
    }
  }
  gauge->layout = layoutWord;
  gauge->setMaxValue(maximum);
  gauge->setValue(value);
  return add(gauge, true);
}

NativeItem* ItemManager::createDateField(int32_t mode, int32_t dateHigh, int32_t dateLow, int32_t hasValue,
                                         int32_t layoutWord) {
  const auto millis = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(dateHigh)) << 32) |
                                           static_cast<uint32_t>(dateLow));
  auto* field = lowNew<NativeDateField>();
  if (field == nullptr) return nullptr;
  field->reset(mode, millis, hasValue != 0);
  // One row across the usable width, below the visible area until the layout places it.
  const RECT rect{0, 1000, usableWidth_, 1000 + g_itemLineHeight};
  if (field->Create(parent_, &rect, nullptr) == nullptr) {
    lowDelete(field);
    return nullptr;
  }
  field->layout = layoutWord;
  return add(field, true);
}

NativeItem* ItemManager::createCustomItem(int32_t width, int32_t height, int32_t layoutWord) {
  auto* item = static_cast<NativeCustomItem*>(takeFromPool(kPoolCustom));
  if (item == nullptr) item = createWidget<NativeCustomItem>(parent_, kHiddenRect);
  if (item == nullptr) return nullptr;
  item->reset();
  item->layout = layoutWord;
  SetWindowPos(item->getHwnd(), nullptr, 0, 0, std::max(width, 0), std::max(height, 0),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
  return add(item, true);
}

void ItemManager::destroyLabel(NativeItem* item) {
  auto at = labels_.find(item);
  if (at != labels_.end()) {
    DestroyWindow(at->second->getHwnd());
    labels_.erase(at);
  }
  item->labelWindow = nullptr;
  item->label.clear();
}

void ItemManager::release(NativeItem* item) {
  if (item == focused_) focused_ = nullptr;
  if (g_commandManager != nullptr && g_commandManager->focusedItem() == item) g_commandManager->setItemCommands(nullptr, {});
  destroyLabel(item);
  HWND hwnd = item->getHwnd();
  if (hwnd == nullptr) return;
  Pool pool = kPoolCount;
  switch (item->kind()) {
    case ItemKind::kStringItem: pool = kPoolString; break;
    case ItemKind::kImageItem: pool = kPoolImage; break;
    case ItemKind::kChoiceGroup:
      pool = static_cast<NativeChoiceGroup*>(item)->choiceType() == kPopup ? kPoolPopupChoice : kPoolChoice;
      break;
    case ItemKind::kGauge: pool = kPoolGauge; break;
    case ItemKind::kCustomItem: pool = kPoolCustom; break;
    default: break;
  }
  auto* windows = pool == kPoolCount ? nullptr : &pools_[static_cast<size_t>(pool)];
  if (windows == nullptr || windows->size() >= kPoolLimit) {
    DestroyWindow(hwnd);  // the window takes its item with it
    return;
  }
  item->clearCommands();
  item->defaultCommandId = 0;
  ShowWindow(hwnd, SW_HIDE);
  windows->push_back(item);
}

int32_t ItemManager::insertItem(NativeItem* item, int32_t index, int32_t count) {
  if (item != nullptr) {
    // Taken from wherever it stands; its creation appended it.
    auto at = std::find(items_.begin(), items_.end(), item);
    if (at != items_.end()) items_.erase(at);
  }
  const auto size = static_cast<int64_t>(items_.size());
  const auto first = static_cast<int32_t>(std::clamp<int64_t>(index, 0, size));
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(count, 0, size - first));
  std::vector<NativeItem*> removed(items_.begin() + first, items_.begin() + first + n);
  items_.erase(items_.begin() + first, items_.begin() + first + n);
  for (NativeItem* gone : removed) release(gone);
  if (item != nullptr) items_.insert(items_.begin() + first, item);
  layout(first);
  return 1;
}

void ItemManager::setItemLabel(NativeItem* item, const char16_t* chars, int32_t count) {
  if (indexOf(item) < 0) return;
  if (chars == nullptr) count = 0;
  if (count == -1) count = static_cast<int32_t>(std::char_traits<char16_t>::length(chars));
  if (count < 0) return;
  const std::u16string text(chars == nullptr ? u"" : chars, static_cast<size_t>(count));
  auto at = labels_.find(item);
  if (at == labels_.end()) {
    auto* label = createWidget<NativeStringItem>(parent_, kHiddenRect, WS_CHILD | WS_VISIBLE);
    if (label == nullptr) return;
    label->setAppearance(kLabel);
    label->setMaxWidth(usableWidth_);
    label->setText(text.data(), static_cast<int32_t>(text.size()));
    labels_[item] = label;
    item->label = text;
    item->labelWindow = label->getHwnd();
    SendMessageW(label->getHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(g_itemFont), TRUE);
  } else {
    if (text == item->label) return;
    item->label = text;
    at->second->setText(text.data(), static_cast<int32_t>(text.size()));
  }
  layoutFrom(item);
}

void ItemManager::clear() {
  if (g_commandManager != nullptr && g_commandManager->focusedItem() != nullptr) {
    g_commandManager->setItemCommands(nullptr, {});
  }
  for (auto& [item, label] : labels_) {
    item->labelWindow = nullptr;
    DestroyWindow(label->getHwnd());
  }
  labels_.clear();
  std::vector<NativeItem*> items;
  items.swap(items_);
  for (NativeItem* item : items) {
    if (HWND hwnd = item->getHwnd()) DestroyWindow(hwnd);
  }
  for (auto& pool : pools_) {
    std::vector<NativeItem*> windows;
    windows.swap(pool);
    for (NativeItem* item : windows) DestroyWindow(item->getHwnd());
  }
  focused_ = nullptr;
  alignment_ = 0;
  // No content, no scroll bar: the next displayable is laid out from the top, not at the
  // position the previous Form was scrolled to.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SetScrollInfo(parent_, SB_VERT, &si, TRUE);
  scrollBarShown_ = 0;
}

void ItemManager::layoutFrom(const NativeItem* item) {
  const int32_t index = indexOf(item);
  layout(index < 0 ? itemCount() : index);
}

bool ItemManager::layout(int32_t from) {
  if (parent_ == nullptr) return false;
  const RECT client = clientOf(parent_);
  if (from >= 0 && from < itemCount()) {
    // The content keeps its scroll position: item windows stand at content y - position.
    const int32_t position = scrollBarShown_ != 0 ? GetScrollPos(parent_, SB_VERT) : 0;
    int32_t y = client.top - position;
    HWND anchor = HWND_BOTTOM;
    if (from > 0) {
      HWND previous = items_[static_cast<size_t>(from - 1)]->getHwnd();
      if (previous != nullptr) {
        y = rectIn(previous, parent_).bottom;
        anchor = previous;
      }
    }
    if (from == 0) alignment_ = 0;
    for (size_t i = static_cast<size_t>(from); i < items_.size(); ++i) {
      NativeItem* item = items_[i];
      HWND hwnd = item->getHwnd();
      if (hwnd == nullptr) continue;
      int32_t a = item->layout;
      if ((a & 3) != 0) {
        alignment_ = a & 3;
      } else {
        a |= alignment_;
      }
      if (a == kLayoutFill) {
        SetWindowPos(hwnd, anchor, client.left, y, client.right - client.left, client.bottom - y, SWP_SHOWWINDOW);
        InvalidateRect(hwnd, nullptr, TRUE);
        y = client.bottom;
        anchor = hwnd;
        continue;
      }
      const bool margins = (a & kLayoutNoMargins) == 0;
      auto place = [&](HWND window) {
        const RECT r = rectIn(window, parent_);
        const int32_t w = r.right - r.left;
        const int32_t h = r.bottom - r.top;
        int32_t x = client.left + (margins ? kMarginLeft : 0);
        if ((a & kLayoutExpand) == 0) {
          if ((a & 3) == kAlignRight) x += usableWidth_ - w;
          if ((a & 3) == kAlignCenter) x += (usableWidth_ - w) / 2;
        }
        const int32_t top = y + (margins ? kMarginTop : 0);
        SetWindowPos(window, anchor, x, top, w, h, SWP_SHOWWINDOW);
        anchor = window;
        return top + h;
      };
      if (item->labelWindow != nullptr) y = place(item->labelWindow) + 1;
      y = place(hwnd);
    }
  }
  updateScrollRange(client);
  return scrollBarShown_ != 0;
}

void ItemManager::updateScrollRange(const RECT& client) {
  const int32_t oldPosition = scrollBarShown_ != 0 ? GetScrollPos(parent_, SB_VERT) : 0;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  bool shown = false;
  if (!items_.empty() && items_.front()->getHwnd() != nullptr && items_.back()->getHwnd() != nullptr) {
    NativeItem* first = items_.front();
    const int32_t page = client.bottom - client.top;
    // In content coordinates: where the windows stand plus the current position.
    const int32_t top = rectIn(first->labelWindow != nullptr ? first->labelWindow : first->getHwnd(), parent_).top +
                        oldPosition;
    const int32_t bottom = rectIn(items_.back()->getHwnd(), parent_).bottom + oldPosition;
    if (bottom - top > page) {
      shown = true;
      si.nMin = top - kRangeMargin;
      si.nMax = bottom + kRangeMargin;
      si.nPage = static_cast<UINT>(page);
      // The position stays where the content is, within the new range.
      const int32_t highest = std::max(si.nMin, si.nMax - page + 1);
      si.nPos = std::clamp(oldPosition, si.nMin, highest);
    }
  }
  const int32_t newPosition = shown ? si.nPos : 0;
  scrollBarShown_ = shown ? 1 : 0;
  SetScrollInfo(parent_, SB_VERT, &si, TRUE);
  // The windows follow the position where it had to change.
  if (newPosition != oldPosition) {
    ScrollWindowEx(parent_, 0, oldPosition - newPosition, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
  }
  recomputeUsableWidth();
}

NativeItem* ItemManager::findItemByHwnd(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  for (NativeItem* item : items_) {
    if (item->getHwnd() == hwnd) return item;
  }
  return nullptr;
}

NativeItem* ItemManager::itemFromHandle(uint32_t handle) const {
  if (handle == 0) return nullptr;
  for (NativeItem* item : items_) {
    if (wordFromPointer(item) == handle) return item;
  }
  return nullptr;
}

int32_t ItemManager::indexOf(const NativeItem* item) const {
  auto at = std::find(items_.begin(), items_.end(), item);
  return at == items_.end() ? -1 : static_cast<int32_t>(at - items_.begin());
}

}  // namespace vorn::nativeui
