// The STATIC control: a window that shows its text or a bitmap.
#include "winsys_internal.h"

namespace winsys {
namespace {

// Extra window bytes: the font, then the bitmap of SS_BITMAP.
constexpr int kFontSlot = 0;
constexpr int kImageSlot = sizeof(LONG_PTR);

void paintStatic(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  SetTextColor(hdc, GetSysColor(COLOR_STATICTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_STATIC));
  HBRUSH brush = reinterpret_cast<HBRUSH>(COLOR_STATIC + 1);
  if (HWND parent = GetParent(hwnd)) {
    LRESULT answer = SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                  reinterpret_cast<LPARAM>(hwnd));
    if (answer != 0) brush = reinterpret_cast<HBRUSH>(answer);
  }
  FillRect(hdc, &rc, brush);
  if ((style & 0x1F) == SS_BITMAP) {
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, kImageSlot));
    BITMAP bm{};
    if (bitmap != nullptr && GetObjectW(bitmap, sizeof(bm), &bm) != 0) {
      HDC mem = CreateCompatibleDC(hdc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        x = (rc.right - bm.bmWidth) / 2;
        y = (rc.bottom - bm.bmHeight) / 2;
      }
      BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  } else {
    std::u16string text = storedWindowText(hwnd);
    HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kFontSlot));
    HGDIOBJ old = SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    UINT format = DT_NOPREFIX;
    UINT align = style & 0x1F;
    if (align == SS_CENTER) format |= DT_CENTER;
    else if (align == SS_RIGHT) format |= DT_RIGHT;
    if (align == SS_LEFTNOWORDWRAP) format |= DT_SINGLELINE;
    else format |= DT_WORDBREAK;
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rc, format);
    SelectObject(hdc, old);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK staticControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      paintStatic(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the background
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wParam));
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(hwnd, kFontSlot);
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP) return 0;
      LRESULT old = SetWindowLongPtrW(hwnd, kImageSlot, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE:
      return wParam == IMAGE_BITMAP ? GetWindowLongPtrW(hwnd, kImageSlot) : 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) {
        if (HWND parent = GetParent(hwnd))
          SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace winsys
