// The item manager of the form window: the child windows of the current Form, List, TextBox or
// Alert (their creation, order, labels and layout) and the lookup of a Java handle among them.
// This is the interface the form window calls; the widgets themselves come with their own code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "kernel/object_model.h"
#include "nativeui/native_item.h"

namespace vorn::nativeui {

class ItemManager {
 public:
  explicit ItemManager(HWND parent);
  ItemManager(const ItemManager&) = delete;
  ItemManager& operator=(const ItemManager&) = delete;
  ~ItemManager();

  // Creation. Each makes a widget window, appends it to the items and returns it; null when the
  // kind cannot be made.
  NativeItem* createList(int32_t choiceType);
  NativeItem* createTextBox();
  NativeItem* createStringItem(const char16_t* text, int32_t count, int32_t appearance, int32_t layout);
  NativeItem* createImageItem(HBITMAP bitmap, int32_t width, int32_t height, int32_t appearance, int32_t layout);
  NativeItem* createChoiceGroup(int32_t choiceType, int32_t layout);
  NativeItem* createGauge(int32_t interactive, int32_t maximum, int32_t value, int32_t layout);
  NativeItem* createCustomItem(int32_t width, int32_t height, int32_t layout);
  NativeItem* createDateField(int32_t mode, int32_t w3, int32_t w2, int32_t w1, int32_t layout);
  NativeItem* createTextField(int32_t layout);
  NativeItem* createSpacer(int32_t minWidth, int32_t minHeight, int32_t layout);
  NativeItem* createTicker(ObjectHeader* ticker);

  // Replaces count items from index by item (null: removes them); 1.
  int32_t insertItem(NativeItem* item, int32_t index, int32_t count);
  void setItemLabel(NativeItem* item, const char16_t* chars, int32_t count);
  // Destroys every item, label and pooled window.
  void clear();
  void layout(int32_t from);
  void recomputeUsableWidth();

  // The live item whose window is this one, or null.
  NativeItem* findItemByHwnd(HWND hwnd) const;
  // The live item whose handle word this is, or null: the only way from a Java word to an item.
  NativeItem* itemFromHandle(uint32_t handle) const;
  int32_t indexOf(const NativeItem* item) const;
  int32_t itemCount() const { return static_cast<int32_t>(items_.size()); }
  NativeItem* focused() const { return focused_; }
  void setFocused(NativeItem* item) { focused_ = item; }
  int32_t usableWidth() const { return usableWidth_; }

  // Adds an item made elsewhere (the widgets' own creation, tests).
  void appendItem(NativeItem* item) { items_.push_back(item); }

 private:
  HWND parent_;
  std::vector<NativeItem*> items_;
  NativeItem* focused_ = nullptr;
  int32_t usableWidth_ = 0;
};

}  // namespace vorn::nativeui
