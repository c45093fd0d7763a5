// The progress bar: a range, a position inside it, and a bar drawn in proportion.
#include "controls_internal.h"

#include <algorithm>

namespace winsys {
namespace {

struct ProgressBar {
  int min = 0;
  int max = 100;
  int pos = 0;
};

// The previous range as the platform answers it: 16 bits each.
LRESULT packedRange(const ProgressBar& pb) { return MAKELRESULT(pb.min, pb.max); }

void setRange(HWND hwnd, ProgressBar& pb, int min, int max) {
  pb.min = min;
  pb.max = max;
  pb.pos = std::clamp(pb.pos, std::min(min, max), std::max(min, max));
  InvalidateRect(hwnd, nullptr, TRUE);
}

void paint(HWND hwnd, const ProgressBar& pb) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc == nullptr) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(hdc, &rc, sysColorBrush(COLOR_BTNFACE));
  // 64-bit arithmetic: a range of two billion times a width of a few hundred pixels.
  int64_t span = static_cast<int64_t>(pb.max) - pb.min;
  int64_t filled = span <= 0 ? 0 : (static_cast<int64_t>(pb.pos) - pb.min) * rc.right / span;
  int end = static_cast<int>(std::clamp<int64_t>(filled, 0, rc.right));
  if (GetWindowLongW(hwnd, GWL_STYLE) & PBS_SMOOTH) {
    RECT bar{0, 0, end, rc.bottom};
    FillRect(hdc, &bar, sysColorBrush(COLOR_HIGHLIGHT));
  } else {
    // Blocks two thirds of the height wide with a gap of 2 pixels; a block is drawn only where
    // the bar reaches its right edge.
    int block = std::max(2, static_cast<int>(rc.bottom) * 2 / 3);
    for (int x = 1; x + block <= end; x += block + 2) {
      RECT r{x, 1, x + block, rc.bottom - 1};
      FillRect(hdc, &r, sysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK progressBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ProgressBar* s = controlState<ProgressBar>(hwnd, msg);
  if (s == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  ProgressBar& pb = *s;
  switch (msg) {
    case PBM_SETRANGE: {
      LRESULT old = packedRange(pb);
      setRange(hwnd, pb, LOWORD(lParam), HIWORD(lParam));
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = packedRange(pb);
      setRange(hwnd, pb, static_cast<int>(wParam), static_cast<int>(lParam));
      return old;
    }
    case PBM_SETPOS: {
      int old = pb.pos;
      int pos = std::clamp(static_cast<int>(wParam), std::min(pb.min, pb.max), std::max(pb.min, pb.max));
      if (pos != pb.pos) {
        pb.pos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return old;
    }
    case PBM_GETPOS:
      return pb.pos;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole client area
    case WM_PAINT:
      paint(hwnd, pb);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace winsys
