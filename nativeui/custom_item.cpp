#include "nativeui/custom_item.h"

#include <algorithm>

#include "kernel/ref.h"
#include "nativeui/form_protocol.h"
#include "nativeui/form_wnd.h"
#include "nativeui/item_manager.h"
#include "nativeui/native_form.h"
#include "nativeui/nativeui_posters.h"
#include "port/vorn_display.h"

#ifndef KF_REPEAT
#define KF_REPEAT 0x4000
#endif

namespace vorn::nativeui {
namespace {

int32_t handleOf(const NativeItem* item) { return static_cast<int32_t>(wordFromPointer(item)); }

// The traversal an arrow key asks for; NONE for other keys.
int32_t arrowDirection(UINT key) {
  switch (key) {
    case VK_LEFT: return kTraverseLeft;
    case VK_UP: return kTraverseUp;
    case VK_RIGHT: return kTraverseRight;
    case VK_DOWN: return kTraverseDown;
    default: return kTraverseNone;
  }
}

// The part of the rectangle (x, y, w, h) that lies within an image of this size; empty when none.
RECT withinImage(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t left = std::clamp<int64_t>(x, 0, width);
  const int64_t top = std::clamp<int64_t>(y, 0, height);
  const int64_t right = std::clamp<int64_t>(static_cast<int64_t>(x) + std::max(w, 0), left, width);
  const int64_t bottom = std::clamp<int64_t>(static_cast<int64_t>(y) + std::max(h, 0), top, height);
  return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

}  // namespace

void NativeCustomItem::reset() {
  traverseIn_ = false;
  previousFocus_ = nullptr;
  bitmap_ = nullptr;
  imageWidth_ = imageHeight_ = 0;
  region_ = RECT{};
  lastDragTick_ = 0;
  lastKey_ = 0;
}

void NativeCustomItem::show(HBITMAP bitmap, int32_t width, int32_t height) {
  bitmap_ = bitmap;
  imageWidth_ = bitmap == nullptr ? 0 : std::max(width, 0);
  imageHeight_ = bitmap == nullptr ? 0 : std::max(height, 0);
  region_ = RECT{0, 0, imageWidth_, imageHeight_};
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void NativeCustomItem::showRegion(HBITMAP bitmap, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                                  int32_t h) {
  if (bitmap != nullptr) {
    bitmap_ = bitmap;
    imageWidth_ = std::max(width, 0);
    imageHeight_ = std::max(height, 0);
  }
  region_ = withinImage(imageWidth_, imageHeight_, x, y, w, h);
  // Only the changed part is repainted; a later exposure repaints the whole picture, which the
  // image holds entire.
  if (m_hWnd != nullptr && !::IsRectEmpty(&region_)) ::InvalidateRect(m_hWnd, &region_, FALSE);
}

void NativeCustomItem::postGeometry(int32_t direction) {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  jpl_nativeui_postGeometry(handleOf(this), direction, nativeForm_getScreenWidth(), nativeForm_getScreenHeight(),
                            client.left, client.top, client.right - client.left, client.bottom - client.top);
  wakeVmThread();
}

void NativeCustomItem::onTraverseResult(int32_t traversed, int32_t direction) {
  // Answers come in the order of the requests: the first after the focus came answers the
  // request made with it, and whatever Java said, the item keeps the focus it was given.
  const bool answersFocus = traverseIn_;
  traverseIn_ = false;
  if (traversed != 0 || answersFocus) return;  // Java moved inside the item, or it just came in
  if (::GetFocus() != m_hWnd) return;
  switch (direction) {
    case kTraverseUp:
    case kTraverseLeft:
      traverseOutOfCustomItem(this, VK_UP);
      break;
    case kTraverseRight:
    case kTraverseDown:
      traverseOutOfCustomItem(this, VK_DOWN);
      break;
    case kTraverseNone:
      if (previousFocus_ != nullptr && previousFocus_ != ::GetParent(m_hWnd) && ::IsWindow(previousFocus_)) {
        ::SetFocus(previousFocus_);
      }
      break;
    default:
      break;
  }
}

void NativeCustomItem::OnSetFocus(HWND previous) {
  previousFocus_ = previous;
  traverseIn_ = true;
  int32_t direction = kTraverseNone;
  HWND form = ::GetParent(m_hWnd);
  if (previous != nullptr && form != nullptr && previous != m_hWnd) {
    if (::GetNextDlgTabItem(form, m_hWnd, TRUE) == previous) {
      direction = kTraverseDown;  // coming down from the item before
    } else if (::GetNextDlgTabItem(form, m_hWnd, FALSE) == previous) {
      direction = kTraverseUp;  // coming up from the item after
    }
  }
  postGeometry(direction);
  SetMsgHandled(FALSE);  // the command manager hears of it, and the focus is drawn
}

void NativeCustomItem::OnKillFocus(HWND) {
  if (formWindow().currentKind() != kKindNone) {
    jpl_nativeui_postEvent33(handleOf(this));
    wakeVmThread();
  }
  SetMsgHandled(FALSE);
}

int32_t NativeCustomItem::reportedKeyCode(UINT key) {
  const int32_t code = Vorn_mapVirtualKey(static_cast<int32_t>(key), 0);
  return code == -6 || code == -7 ? 0 : code;
}

void NativeCustomItem::OnKeyDown(UINT key, UINT, UINT flags) {
  // Every key-down is the item's: the arrows ask Java to traverse, the others are reported.
  if (const int32_t direction = arrowDirection(key); direction != kTraverseNone) {
    postGeometry(direction);
    return;
  }
  const int32_t code = reportedKeyCode(key);
  if (code == 0) return;
  lastKey_ = code;
  jpl_nativeui_postCustomItemKey(handleOf(this), code, (flags & KF_REPEAT) != 0 ? kRepeated : kPressed);
  wakeVmThread();
}

void NativeCustomItem::OnKeyUp(UINT key, UINT, UINT) {
  if (arrowDirection(key) != kTraverseNone) return;
  if (lastKey_ == 0 || reportedKeyCode(key) == 0) return;
  jpl_nativeui_postCustomItemKey(handleOf(this), lastKey_, kReleased);
  lastKey_ = 0;
  wakeVmThread();
}

void NativeCustomItem::postPointer(POINT p, int32_t how) {
  jpl_nativeui_postCustomItemPointer(handleOf(this), p.x, p.y, how);
  wakeVmThread();
}

void NativeCustomItem::OnLButtonDown(UINT, POINT p) {
  if ((::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_TABSTOP) != 0 && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
  postPointer(p, kPressed);
}

void NativeCustomItem::OnLButtonUp(UINT, POINT p) { postPointer(p, kReleased); }

void NativeCustomItem::OnMouseMove(UINT, POINT p) {
  // At most one drag every 41 ms (about 24 a second); the moves between are dropped.
  const DWORD now = ::GetTickCount();
  if (now - lastDragTick_ < kDragIntervalMs) return;
  lastDragTick_ = now;
  postPointer(p, kRepeated);
}

void NativeCustomItem::OnPaint(HDC) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (dc == nullptr) return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // What the picture does not cover (all of it without one) shows the window colour.
  if (bitmap_ == nullptr || imageWidth_ < client.right || imageHeight_ < client.bottom) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  }
  if (bitmap_ != nullptr) {
    HDC memory = ::CreateCompatibleDC(dc);
    if (memory != nullptr) {
      HGDIOBJ previous = ::SelectObject(memory, bitmap_);
      ::BitBlt(dc, 0, 0, std::min<LONG>(imageWidth_, client.right), std::min<LONG>(imageHeight_, client.bottom), memory,
               0, 0, SRCCOPY);
      if (previous != nullptr) ::SelectObject(memory, previous);
      ::DeleteDC(memory);
    }
  }
  if (::GetFocus() == m_hWnd) ::DrawFocusRect(dc, &client);
  ::EndPaint(m_hWnd, &ps);
}

}  // namespace vorn::nativeui
