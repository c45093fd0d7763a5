// Drawing of user-interface elements: the focus rectangle and button frames.
#include "winsys_internal.h"

#include <algorithm>

namespace {

// A system colour index plus one, cast to a brush, names that colour's system brush. Nothing is
// created, so nothing is deleted.
HBRUSH sysBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(index + 1)); }

// The rectangle is half-open: fill(hdc, 0, 0, 5, 1, c) paints one row of five pixels.
void fill(HDC hdc, int l, int t, int r, int b, int color) {
  RECT rc{l, t, r, b};
  FillRect(hdc, &rc, sysBrush(color));
}

// The 3-D edges of a push button: light top-left, dark bottom-right (swapped when pushed).
void buttonEdges(HDC hdc, RECT r, bool pushed) {
  int light = pushed ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT;
  int dark = pushed ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW;
  // The inner bevel runs one pixel inside the bottom and right edges.
  int midDark = pushed ? COLOR_3DLIGHT : COLOR_BTNSHADOW;
  fill(hdc, r.left, r.top, r.right, r.top + 1, light);
  fill(hdc, r.left, r.top, r.left + 1, r.bottom, light);
  fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, dark);
  fill(hdc, r.right - 1, r.top, r.right, r.bottom, dark);
  // With a width of two, r.right - 2 equals r.left, so the inner column would cover the light
  // edge.
  if (r.right - r.left > 2 && r.bottom - r.top > 2) {
    fill(hdc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, midDark);
    fill(hdc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, midDark);
  }
}

}  // namespace

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (rect == nullptr || IsRectEmpty(rect)) return FALSE;
  // Every other pixel along the edge, counted from the top-left corner, is inverted.
  auto invert = [&](int x, int y) {
    // Pixels whose offset sum from the top-left corner is even are inverted: (left, top) yes,
    // (left+1, top) no.
    if (((x - rect->left) + (y - rect->top)) % 2 != 0) return;
    COLORREF c = GetPixel(hdc, x, y);
    // XOR flips each channel, so a second call on the same rectangle restores it. Pixels GetPixel
    // cannot read stay as they are.
    if (c != CLR_INVALID) SetPixel(hdc, x, y, c ^ 0xFFFFFF);
  };
  for (int x = rect->left; x < rect->right; ++x) {
    invert(x, rect->top);
    // A one-row rectangle is inverted once, since a second pass would cancel the first.
    if (rect->bottom - 1 > rect->top) invert(x, rect->bottom - 1);
  }
  for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
    invert(rect->left, y);
    if (rect->right - 1 > rect->left) invert(rect->right - 1, y);
  }
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
  if (rect == nullptr || type != DFC_BUTTON) return FALSE;
  RECT r = *rect;
  // An empty rectangle succeeds with nothing drawn.
  if (IsRectEmpty(&r)) return TRUE;
  // The low five bits select the button kind; flags such as DFCS_PUSHED are tested on the whole
  // state.
  UINT kind = state & 0x1F;
  if (kind == DFCS_BUTTONPUSH) {
    FillRect(hdc, &r, sysBrush(COLOR_BTNFACE));
    buttonEdges(hdc, r, (state & DFCS_PUSHED) != 0);
    return TRUE;
  }
  // Check box and radio button: a square (or round) mark area in the rectangle's centre.
  int size = std::min(r.right - r.left, r.bottom - r.top);
  // For a 20x12 rectangle, size is 12, x is left + 4 and y is top.
  int x = r.left + (r.right - r.left - size) / 2, y = r.top + (r.bottom - r.top - size) / 2;
  int face = (state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW;
  bool radio = (kind & DFCS_BUTTONRADIO) != 0;
  HBRUSH fillBrush = CreateSolidBrush(GetSysColor(face));
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  // The old objects go back before the created ones are deleted, since a GDI object still selected
  // into a DC is not deleted.
  HGDIOBJ oldBrush = SelectObject(hdc, fillBrush), oldPen = SelectObject(hdc, pen);
  if (radio) Ellipse(hdc, x, y, x + size, y + size);
  else Rectangle(hdc, x, y, x + size, y + size);
  if (state & DFCS_CHECKED) {
    HBRUSH mark = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(hdc, mark);
    // A size of 16 gives q = 4, so a radio dot spans 8 pixels.
    int q = std::max(1, size / 4);
    if (radio) {
      Ellipse(hdc, x + q, y + q, x + size - q, y + size - q);
    } else {
      POINT check[] = {{x + q, y + size / 2}, {x + size / 2 - 1, y + size - q - 1},
                       {x + size - q, y + q}, {x + size - q, y + q + 2},
                       {x + size / 2 - 1, y + size - q + 1}, {x + q, y + size / 2 + 2}};
      Polygon(hdc, check, 6);
    }
    // fillBrush is selected again first, so mark is no longer selected when it is deleted.
    SelectObject(hdc, fillBrush);
    DeleteObject(mark);
  }
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(fillBrush);
  DeleteObject(pen);
  return TRUE;
}
