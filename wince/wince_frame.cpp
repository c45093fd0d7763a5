// Window frames: the thin border and the standard scroll bars that a window's style asks for,
// their geometry and how they are drawn into the window's top-level surface.
#include "winsys_internal.h"

#include <algorithm>

namespace winsys {
namespace {

// The parts of one scroll bar along its axis: the two arrow boxes, the track between them and the
// thumb inside the track (empty when there is nothing to scroll).
struct BarLayout {
  int start = 0;  // first pixel of the bar along its axis
  int end = 0;    // one past the last
  int arrow = 0;  // length of each arrow box
  int thumbStart = 0;
  int thumbEnd = 0;  // thumbStart == thumbEnd: no thumb
};

// Splits [start, end) into two arrow boxes and a track, and sizes the thumb to page/(max-min+1) of
// the track. Example: track 100, thickness 16, min 0, max 99, page 10 gives count 100 and thumb
// 10; the highest position is 90, so pos 45 places the thumb at offset 90*45/90 = 45.
BarLayout layoutBar(int start, int end, int thickness, const ScrollBarState& s) {
  BarLayout b;
  b.start = start;
  b.end = end;
  int length = std::max(0, end - start);
  // Each arrow box is as long as the bar is thick, but a bar shorter than two thicknesses is split
  // evenly between the two arrows, leaving no track.
  b.arrow = std::min(thickness, length / 2);
  int trackStart = start + b.arrow, trackEnd = end - b.arrow;
  int track = trackEnd - trackStart;
  b.thumbStart = b.thumbEnd = trackStart;
  // The zero-length thumb at trackStart is what callers test for "no thumb".
  if (scrollNothingToScroll(s) || track <= 0) return b;
  // 64-bit arithmetic: ranges may span the whole int range.
  int64_t count = int64_t{s.max} - s.min + 1;
  // With no page size, the thumb is as long as the bar is thick.
  int64_t thumb = s.page > 0 ? int64_t{track} * s.page / count : thickness;
  // The lower bound is capped at track so that it never exceeds the upper bound passed to
  // std::clamp.
  thumb = std::clamp<int64_t>(thumb, std::min(track, thickness / 2 + 1), track);
  int64_t span = int64_t{scrollMaxPos(s)} - s.min;
  // Maps positions min..scrollMaxPos onto offsets 0..track-thumb.
  int64_t offset = span > 0 ? (int64_t{track} - thumb) * (int64_t{s.pos} - s.min) / span : 0;
  b.thumbStart = trackStart + static_cast<int>(offset);
  b.thumbEnd = b.thumbStart + static_cast<int>(thumb);
  return b;
}

// Every drawing call funnels through fill, which clips each rectangle to clip before writing
// pixels.
struct Painter {
  Bitmap& bm;
  RECT clip;
  void fill(int l, int t, int r, int b, COLORREF c) {
    RECT area{l, t, r, b};
    if (!IntersectRect(&area, &area, &clip)) return;
    uint32_t v = bm.pixelFor(c);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) bm.set(x, y, v);
  }
  // A one-pixel outline just inside the rectangle, with right and bottom exclusive.
  void frame(int l, int t, int r, int b, COLORREF c) {
    fill(l, t, r, t + 1, c);
    fill(l, b - 1, r, b, c);
    fill(l, t, l + 1, b, c);
    fill(r - 1, t, r, b, c);
  }
  // A filled triangle pointing up, down, left or right, centred in the box.
  void arrow(RECT box, int dir, COLORREF c) {
    int w = box.right - box.left, h = box.bottom - box.top;
    // Example: a 16x16 box gives size 4, so rows one, three, five and seven pixels wide.
    int size = std::max(1, std::min(w, h) / 4);
    int cx = box.left + w / 2, cy = box.top + h / 2;
    for (int i = 0; i < size; ++i) {
      // Each step widens the triangle by two pixels. 0 puts the tip on top, 1 at the bottom, 2 on
      // the left, and any other value on the right.
      switch (dir) {
        case 0: fill(cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, c); break;
        case 1: fill(cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1, c); break;
        case 2: fill(cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, c); break;
        default: fill(cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1, c); break;
      }
    }
  }
};

// The track is painted first, then the arrow boxes, then the thumb, so the thumb lies over the
// track.
void drawBar(Painter& p, RECT bar, bool vertical, const ScrollBarState& s) {
  int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  BarLayout b = vertical ? layoutBar(bar.top, bar.bottom, thickness, s)
                         : layoutBar(bar.left, bar.right, thickness, s);
  COLORREF face = sysColor(COLOR_BTNFACE), shadow = sysColor(COLOR_BTNSHADOW),
           track = sysColor(COLOR_SCROLLBAR), mark = sysColor(COLOR_BTNTEXT);
  auto box = [&](int from, int to) {
    return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
  };
  RECT first = box(b.start, b.start + b.arrow), last = box(b.end - b.arrow, b.end);
  RECT mid = box(b.start + b.arrow, b.end - b.arrow);
  p.fill(mid.left, mid.top, mid.right, mid.bottom, track);
  for (const RECT& r : {first, last}) {
    p.fill(r.left, r.top, r.right, r.bottom, face);
    p.frame(r.left, r.top, r.right, r.bottom, shadow);
  }
  // Arrows are drawn in the shadow colour when the range cannot scroll.
  COLORREF arrowColor = scrollNothingToScroll(s) ? shadow : mark;
  p.arrow(first, vertical ? 0 : 2, arrowColor);
  p.arrow(last, vertical ? 1 : 3, arrowColor);
  if (b.thumbEnd > b.thumbStart) {
    RECT t = box(b.thumbStart, b.thumbEnd);
    p.fill(t.left, t.top, t.right, t.bottom, face);
    p.frame(t.left, t.top, t.right, t.bottom, shadow);
  }
}

// True only when WS_BORDER is set without the dialog-frame bit that makes up the rest of
// WS_CAPTION.
bool hasBorder(DWORD style) { return (style & WS_CAPTION) == WS_BORDER; }

}  // namespace

// The highest position at which a full page still fits: max-(page-1), never below min. Example:
// min 0, max 99, page 10 gives 90.
int scrollMaxPos(const ScrollBarState& s) {
  int64_t top = int64_t{s.max} - (s.page > 0 ? int64_t{s.page} - 1 : 0);
  return static_cast<int>(std::max<int64_t>(top, s.min));
}

// True when scrollMaxPos would equal min, that is, when a page covers the whole range. A page of
// zero counts as one position.
bool scrollNothingToScroll(const ScrollBarState& s) {
  return int64_t{s.min} >= int64_t{s.max} - (s.page > 0 ? int64_t{s.page} - 1 : 0);
}

// The border takes the same SM_CXBORDER width on all four sides; scroll bars add only to the right
// and bottom.
RECT frameInsets(DWORD style) {
  RECT in{0, 0, 0, 0};
  if (hasBorder(style)) {
    int b = GetSystemMetrics(SM_CXBORDER);
    in = {b, b, b, b};
  }
  if (style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

void drawFrame(const std::shared_ptr<Bitmap>& surface, RECT window, RECT clip, DWORD style,
               const ScrollBarState& vbar, const ScrollBarState& hbar) {
  // Only 16-bit surfaces are drawn; anything else is left untouched.
  if (!surface || surface->bpp != 16) return;
  RECT all{0, 0, surface->width, surface->height};
  if (!IntersectRect(&clip, &clip, &all) || !IntersectRect(&clip, &clip, &window)) return;
  Painter p{*surface, clip};
  RECT inner = window;
  if (hasBorder(style)) {
    int b = GetSystemMetrics(SM_CXBORDER);
    // A border wider than one pixel is drawn as nested one-pixel frames.
    for (int i = 0; i < b; ++i)
      p.frame(window.left + i, window.top + i, window.right - i, window.bottom - i,
              sysColor(COLOR_WINDOWFRAME));
    InflateRect(&inner, -b, -b);
  }
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  bool v = (style & WS_VSCROLL) != 0, h = (style & WS_HSCROLL) != 0;
  // When both bars are present, each stops short of the corner square, which is then filled with
  // button face.
  if (v) drawBar(p, {inner.right - cx, inner.top, inner.right, inner.bottom - (h ? cy : 0)}, true, vbar);
  if (h) drawBar(p, {inner.left, inner.bottom - cy, inner.right - (v ? cx : 0), inner.bottom}, false, hbar);
  if (v && h) p.fill(inner.right - cx, inner.bottom - cy, inner.right, inner.bottom, sysColor(COLOR_BTNFACE));
}

// pt is relative to the window's top-left corner. The bar rectangle repeats drawFrame's placement
// for a window at the origin; in.bottom already includes the horizontal bar and the border.
int verticalScrollHit(SIZE size, DWORD style, const ScrollBarState& vbar, POINT pt) {
  if (!(style & WS_VSCROLL)) return -1;
  RECT in = frameInsets(style);
  int b = hasBorder(style) ? GetSystemMetrics(SM_CXBORDER) : 0;
  int cx = GetSystemMetrics(SM_CXVSCROLL);
  RECT bar{size.cx - b - cx, b, size.cx - b, size.cy - in.bottom};
  if (!PtInRect(&bar, pt)) return -1;
  BarLayout l = layoutBar(bar.top, bar.bottom, cx, vbar);
  if (pt.y < l.start + l.arrow) return SB_LINEUP;
  if (pt.y >= l.end - l.arrow) return SB_LINEDOWN;
  if (l.thumbEnd > l.thumbStart) {
    if (pt.y < l.thumbStart) return SB_PAGEUP;
    if (pt.y >= l.thumbEnd) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
  }
  // Inside the track but with no thumb, the point counts as no hit.
  return -1;
}

}  // namespace winsys
