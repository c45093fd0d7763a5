// The item manager's core: the list of live items, the lookup of handles and windows, removal and
// clearing. The widget kinds and the form layout are built on top of this; until a kind exists
// its creation gives null, which the form window reports to Java as "nothing created".
#include "nativeui/item_manager.h"

#include <algorithm>

#include "kernel/ref.h"

namespace vorn::nativeui {

namespace {

void destroyItem(NativeItem* item) {
  // An item window deletes its object when it is destroyed.
  if (item != nullptr && item->getHwnd() != nullptr) DestroyWindow(item->getHwnd());
}

}  // namespace

ItemManager::ItemManager(HWND parent) : parent_(parent) { recomputeUsableWidth(); }

ItemManager::~ItemManager() { clear(); }

NativeItem* ItemManager::createList(int32_t) { return nullptr; }
NativeItem* ItemManager::createTextBox() { return nullptr; }
NativeItem* ItemManager::createStringItem(const char16_t*, int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createImageItem(HBITMAP, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createChoiceGroup(int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createGauge(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createCustomItem(int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createDateField(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createTextField(int32_t) { return nullptr; }
NativeItem* ItemManager::createSpacer(int32_t, int32_t, int32_t) { return nullptr; }
NativeItem* ItemManager::createTicker(ObjectHeader*) { return nullptr; }

int32_t ItemManager::insertItem(NativeItem* item, int32_t index, int32_t count) {
  if (item != nullptr) {
    // A new item waits at the end, where its creation appended it.
    auto at = std::find(items_.begin(), items_.end(), item);
    if (at != items_.end()) items_.erase(at);
  }
  const int32_t size = itemCount();
  const int32_t first = std::clamp(index, 0, size);
  const int32_t n = std::clamp(count, 0, size - first);
  for (int32_t i = first; i < first + n; ++i) {
    if (items_[static_cast<size_t>(i)] == focused_) focused_ = nullptr;
    destroyItem(items_[static_cast<size_t>(i)]);
  }
  items_.erase(items_.begin() + first, items_.begin() + first + n);
  if (item != nullptr) items_.insert(items_.begin() + first, item);
  layout(first);
  return 1;
}

void ItemManager::setItemLabel(NativeItem*, const char16_t*, int32_t) {}

void ItemManager::clear() {
  std::vector<NativeItem*> items;
  items.swap(items_);
  for (NativeItem* item : items) destroyItem(item);
  focused_ = nullptr;
}

void ItemManager::layout(int32_t) {}

void ItemManager::recomputeUsableWidth() {
  RECT rc{};
  if (parent_ != nullptr && GetClientRect(parent_, &rc)) usableWidth_ = rc.right - rc.left;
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
