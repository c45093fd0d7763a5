// The widget of a MIDP CustomItem: a plain window that shows what the Java paint drew into the
// item's off-screen image, and hands keys, the pointer and traversal to Java.
//
// The off-screen image belongs to the Java CustomItem. Its pixel-buffer descriptor lives in the
// Java heap, which may move while the VM thread runs, so the widget never reads the Java Graphics
// or Image while painting: the form message that shows a picture (VM thread waiting) takes the
// image's bitmap handle and size, and WM_PAINT paints from those. The bitmap itself stays put
// while the Java image lives, and the Java item keeps its image while it is shown.
#pragma once

#include <windows.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include <cstdint>

#include "nativeui/native_item_impl.h"

namespace vorn::nativeui {

// Traversal directions, as MIDP's Canvas game actions.
enum TraverseDirection : int32_t {
  kTraverseNone = 0,
  kTraverseUp = 1,
  kTraverseLeft = 2,
  kTraverseRight = 5,
  kTraverseDown = 6,
};

using CustomItemTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0>;

class NativeCustomItem final : public CommonItemImpl<NativeCustomItem, ATL::CWindow, CustomItemTraits> {
 public:
  static constexpr ItemKind kKind = ItemKind::kCustomItem;
  DECLARE_WND_CLASS(nullptr)
  using Common = CommonItemImpl<NativeCustomItem, ATL::CWindow, CustomItemTraits>;

  BEGIN_MSG_MAP_EX(NativeCustomItem)
    MSG_WM_SETFOCUS(OnSetFocus)
    MSG_WM_KILLFOCUS(OnKillFocus)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_KEYUP(OnKeyUp)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    MSG_WM_LBUTTONUP(OnLButtonUp)
    MSG_WM_MOUSEMOVE(OnMouseMove)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_PAINT(OnPaint)
    CHAIN_MSG_MAP(Common)
  END_MSG_MAP()

  // A new (or pooled) item starts with no picture, no key down and no traversal pending.
  void reset();
  // The picture to show: the bitmap of the Java image (null: none) and its size. The whole image
  // is shown and the window repainted.
  void show(HBITMAP bitmap, int32_t width, int32_t height);
  // As show, for a part of the image that changed: only that rectangle (within the image) is
  // repainted. A null bitmap keeps the picture there is.
  void showRegion(HBITMAP bitmap, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h);
  // Java's answer to a traversal request: when it did not keep the traversal inside the item, the
  // focus leaves it that way (NONE: back to the window it came from). The answer to the request
  // that came with the focus itself only ends that request.
  void onTraverseResult(int32_t traversed, int32_t direction);
  // Posts the geometry event (the traversal request) with this direction, and wakes the VM.
  void postGeometry(int32_t direction);

  HBITMAP bitmap() const { return bitmap_; }
  RECT region() const { return region_; }
  bool traverseIn() const { return traverseIn_; }

 private:
  void OnSetFocus(HWND previous);
  void OnKillFocus(HWND gaining);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnLButtonDown(UINT flags, POINT p);
  void OnLButtonUp(UINT flags, POINT p);
  void OnMouseMove(UINT flags, POINT p);
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  void OnPaint(HDC);
  // The MIDP code of a key, 0 for keys that are not reported (none, the soft keys).
  static int32_t reportedKeyCode(UINT key);
  void postPointer(POINT p, int32_t how);

  bool traverseIn_ = false;
  HWND previousFocus_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  RECT region_{};
  DWORD lastDragTick_ = 0;
  int32_t lastKey_ = 0;
};

}  // namespace vorn::nativeui
