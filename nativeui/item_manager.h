// The item manager of the form window: the child windows of the current Form, List, TextBox or
// Alert (their creation, display order, labels and layout from top to bottom), the form's vertical
// scroll range, and pools of hidden item windows for reuse. It also owns the item font and line
// height that every widget uses. UI thread only.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/object_model.h"
#include "nativeui/native_item.h"

namespace vorn::nativeui {

class NativeStringItem;

// The item font and the height of one item row (its tmHeight + tmExternalLeading + 3), set when
// the item manager is made.
HFONT itemFont();
int32_t itemLineHeight();
// The height of the ticker's band at the top of the form: the item line and a margin.
int32_t tickerBandHeight();

// Scrolls the form window by dy pixels, kept within its scroll range (min .. max - page + 1); the
// children move with the content and the bar follows.
void nativeForm_scrollBy(HWND form, int32_t dy);
// Scrolls the form so that the child window is visible (its top first when it is taller).
void scrollIntoView(HWND form, HWND window);
// Up or Down on a focusable item: moves the focus to the next item that way, scrolling by at most
// a third of the page, or scrolls by a third while the item itself is cut off that way.
void traverseFromItem(NativeItem* item, UINT key);

// The size a custom item gets on a form with this client rectangle: the preferred width unless it
// is below 1, beyond the available width or the item expands; the preferred height unless it is
// below 1 or above two thirds of the form; never below the minimum.
SIZE customItemSize(const RECT& client, int32_t minWidth, int32_t minHeight, int32_t preferredWidth,
                    int32_t preferredHeight, int32_t layout);
// The size of an item on a form window of this client width, as the item manager lays it out:
// its label's lines (bold, wrapped at the usable width) over its window, which each kind (PeerKind)
// makes for its content: a string item its text wrapped at the usable width (a button's in its
// frame), an image item its image of a x b pixels (a button's in its frame), a text field one
// line and a date field one row across the usable width, a choice group one row per element
// across it (b elements, one row for a POPUP group, a: its type), a gauge two thirds of the
// width one row high (two rows square when its maximum, a, is INDEFINITE), a custom item and a
// spacer a x b. Any thread: it reads only the item font and its line height.
SIZE itemSize(int32_t formWidth, const std::u16string& label, int32_t kind, const std::u16string& text,
              int32_t appearance, int32_t a, int32_t b);

// Up or Down out of a custom item (traverseFromItem); false for any other key, which the custom
// item then handles itself.
bool traverseOutOfCustomItem(NativeItem* item, UINT key);

class ItemManager {
 public:
  // The pools of hidden windows, by kind.
  enum Pool : int32_t { kPoolString, kPoolChoice, kPoolPopupChoice, kPoolImage, kPoolGauge, kPoolCustom, kPoolCount };
  static constexpr size_t kPoolLimit = 15;

  explicit ItemManager(HWND parent);
  ItemManager(const ItemManager&) = delete;
  ItemManager& operator=(const ItemManager&) = delete;
  ~ItemManager();

  // Creation. Each makes (or takes from its pool) a widget window, appends it to the items, lays
  // the form out from it and returns it; null when the kind cannot be made.
  NativeItem* createList(int32_t choiceType);
  NativeItem* createTextBox();
  NativeItem* createStringItem(const char16_t* text, int32_t count, int32_t appearance, int32_t layout);
  NativeItem* createImageItem(HBITMAP bitmap, int32_t width, int32_t height, int32_t appearance, int32_t layout);
  NativeItem* createChoiceGroup(int32_t choiceType, int32_t layout);
  NativeItem* createGauge(int32_t interactive, int32_t maximum, int32_t value, int32_t layout);
  NativeItem* createCustomItem(int32_t width, int32_t height, int32_t layout);
  // A date field: its mode, the date's milliseconds (high and low word), whether it has a value.
  NativeItem* createDateField(int32_t mode, int32_t dateHigh, int32_t dateLow, int32_t hasValue, int32_t layout);
  NativeItem* createTextField(int32_t layout);
  NativeItem* createSpacer(int32_t minWidth, int32_t minHeight, int32_t layout);
  // The ticker at the top of the form, showing the text from `position` (-1: from the right edge).
  NativeItem* createTicker(const char16_t* text, int32_t count, int32_t position);

  // Replaces count items from index by item (null: removes them); the item is first taken from
  // wherever it stands (its creation appended it). Index and count are clamped to the items
  // there are. 1.
  int32_t insertItem(NativeItem* item, int32_t index, int32_t count);
  // The item's label (count -1: zero-terminated); made on first use, kept until the item goes.
  void setItemLabel(NativeItem* item, const char16_t* chars, int32_t count);
  // Destroys every item, label and pooled window.
  void clear();
  // Places the items from index on, then updates the scroll range; the scroll bar is shown.
  bool layout(int32_t from);
  // Lays the form out from this item (the end when it is not an item).
  void layoutFrom(const NativeItem* item);
  void recomputeUsableWidth();
  // The form window's width changed (the display turned): the items made across the usable width
  // (editors, date fields, choice groups) take the new one, texts and labels wrap at it, the
  // ticker and the gauges follow, and the form is laid out again from the top.
  void followWidth();

  // The live item whose window is this one, or null.
  NativeItem* findItemByHwnd(HWND hwnd) const;
  // The live item whose handle word this is, or null: the only way from a Java word to an item.
  NativeItem* itemFromHandle(uint32_t handle) const;
  int32_t indexOf(const NativeItem* item) const;
  int32_t itemCount() const { return static_cast<int32_t>(items_.size()); }
  NativeItem* itemAt(int32_t index) const { return items_[static_cast<size_t>(index)]; }
  NativeItem* focused() const { return focused_; }
  void setFocused(NativeItem* item) { focused_ = item; }
  int32_t usableWidth() const { return usableWidth_; }
  bool scrollBarShown() const { return scrollBarShown_ != 0; }
  size_t poolSize(Pool pool) const { return pools_[static_cast<size_t>(pool)].size(); }

  // Adds an item made elsewhere (the widgets' own creation, tests).
  void appendItem(NativeItem* item) { items_.push_back(item); }

 private:
  // The new window joins the items (with the item font) and takes the first focus.
  NativeItem* add(NativeItem* item, bool takesFocus);
  NativeItem* takeFromPool(Pool pool);
  void release(NativeItem* item);
  void destroyLabel(NativeItem* item);
  void updateScrollRange(const RECT& client);

  int32_t scrollBarShown_ = 0;
  int32_t usableWidth_ = 0;
  HWND parent_;
  int32_t alignment_ = 0;
  std::vector<NativeItem*> items_;
  std::map<NativeItem*, NativeStringItem*> labels_;
  NativeItem* focused_ = nullptr;
  std::array<std::vector<NativeItem*>, kPoolCount> pools_;
};

}  // namespace vorn::nativeui
