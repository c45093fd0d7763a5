// GDI over RGB565 and 1-bit surfaces: the object table, device contexts, blits and shapes.
#include "winsys_internal.h"

#include "wince_ui_testing.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace winsys {
namespace {

// Never destroyed: other threads may still draw while the process exits.
std::mutex& g_gdiLock = *new std::mutex;
std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>>& g_objects =
    *new std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>>;
uintptr_t g_nextObject = 0x00800000;
std::array<HGDIOBJ, 16> g_stock{};
HBITMAP g_defaultBitmap = nullptr;  // the 1x1 monochrome bitmap a new memory DC holds

// Largest surface accepted (bytes): far above any screen, far below what a 32-bit process has.
constexpr int64_t kMaxSurfaceBytes = 64 * 1024 * 1024;

int strideFor(int width, int bpp) {
  return static_cast<int>(((static_cast<int64_t>(width) * bpp + 31) / 32) * 4);
}

HGDIOBJ stockObject(int index);

std::shared_ptr<Dc> dcOf(HDC hdc) { return lookupAs<Dc>(hdc, Kind::Dc); }

uint32_t rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  uint32_t code = (rop >> 16) & 0xFF;
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= term;
  }
  return r & mask;
}

bool usesSource(DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF;
  return ((code >> 2) & 0x33) != (code & 0x33);
}

uint32_t maskOf(const Bitmap& b) { return b.bpp == 16 ? 0xFFFF : 1; }

COLORREF brushColor(const Dc& dc, bool* isNull) {
  auto b = lookupAs<Brush>(dc.brush, Kind::Brush);
  if (!b || b->style == BS_NULL) {
    *isNull = true;
    return 0;
  }
  *isNull = false;
  return b->color;
}

std::shared_ptr<Pen> penOf(const Dc& dc) {
  auto p = lookupAs<Pen>(dc.pen, Kind::Pen);
  if (!p || p->style == PS_NULL) return nullptr;
  return p;
}

void noteIfWindow(const Dc& dc) {
  if (!dc.memory) noteScreenChanged();
}

// Brush value that may be a system colour index + 1, as FillRect accepts.
COLORREF resolveBrush(HBRUSH brush, bool* isNull) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  *isNull = false;
  if (v >= 1 && v <= 29) return sysColor(static_cast<int>(v - 1));
  auto b = lookupAs<Brush>(brush, Kind::Brush);
  if (!b || b->style == BS_NULL) {
    *isNull = true;
    return 0;
  }
  return b->color;
}

}  // namespace

// ---- Surfaces ----

namespace {

// The memory provider of DIB section pixels (null: the C heap).
std::atomic<WinceDibAllocate> g_dibAllocate{nullptr};
std::atomic<WinceDibRelease> g_dibRelease{nullptr};

}  // namespace

Bitmap::~Bitmap() {
  if (releaseBits != nullptr) {
    releaseBits(bits, bitsBytes);
  } else {
    std::free(bits);
  }
}

uint32_t Bitmap::pixelFor(COLORREF c) const {
  if (bpp == 16) return to565(c);
  auto dist = [c](const RGBQUAD& q) {
    int dr = int(GetRValue(c)) - q.rgbRed, dg = int(GetGValue(c)) - q.rgbGreen,
        db = int(GetBValue(c)) - q.rgbBlue;
    return dr * dr + dg * dg + db * db;
  };
  return dist(colors[1]) < dist(colors[0]) ? 1 : 0;
}

COLORREF Bitmap::colorOf(uint32_t pixel) const {
  if (bpp == 16) return from565(static_cast<uint16_t>(pixel));
  const RGBQUAD& q = colors[pixel & 1];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

std::shared_ptr<Bitmap> newSurface(int width, int height, int bpp, bool dibSection) {
  if (width < 0 || height < 0 || (bpp != 16 && bpp != 1)) return nullptr;
  int64_t stride = strideFor(width, bpp);
  int64_t bytes = stride * height;
  if (bytes > kMaxSurfaceBytes) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = static_cast<int>(stride);
  if (bytes > 0) {
    const WinceDibAllocate allocate = dibSection ? g_dibAllocate.load() : nullptr;
    if (allocate != nullptr) {
      b->bits = static_cast<uint8_t*>(allocate(static_cast<size_t>(bytes)));
      if (b->bits == nullptr) return nullptr;
      b->releaseBits = g_dibRelease.load();
      b->bitsBytes = static_cast<size_t>(bytes);
    } else {
      b->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    }
    if (b->bits == nullptr) return nullptr;
  }
  return b;
}

void Target::fill(int x0, int y0, int x1, int y1, uint32_t pixel) {
  x0 = std::max<int>(x0, clip.left);
  y0 = std::max<int>(y0, clip.top);
  x1 = std::min<int>(x1, clip.right);
  y1 = std::min<int>(y1, clip.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    if (bm->bpp == 16) {
      std::fill_n(reinterpret_cast<uint16_t*>(bm->row(y)) + x0, x1 - x0, static_cast<uint16_t>(pixel));
    } else {
      for (int x = x0; x < x1; ++x) bm->set(x, y, pixel);
    }
  }
}

bool resolveTarget(const Dc& dc, Target& t) {
  if (!dc.surface) return false;
  t.bm = dc.surface;
  RECT whole{0, 0, dc.surface->width, dc.surface->height};
  if (dc.memory) {
    t.clip = whole;
  } else {
    IntersectRect(&t.clip, &dc.clip, &whole);
  }
  t.ox = dc.origin.x + dc.viewport.x;
  t.oy = dc.origin.y + dc.viewport.y;
  return !IsRectEmpty(&t.clip);
}

// ---- Object table ----

std::shared_ptr<GdiObject> lookup(HGDIOBJ h) {
  std::lock_guard<std::mutex> lk(g_gdiLock);
  auto it = g_objects.find(reinterpret_cast<uintptr_t>(h));
  return it == g_objects.end() ? nullptr : it->second;
}

HGDIOBJ addObject(std::shared_ptr<GdiObject> object) {
  std::lock_guard<std::mutex> lk(g_gdiLock);
  HGDIOBJ h = reinterpret_cast<HGDIOBJ>(g_nextObject);
  g_nextObject += 4;
  object->handle = h;
  g_objects[reinterpret_cast<uintptr_t>(h)] = std::move(object);
  return h;
}

namespace {

void eraseObject(HGDIOBJ h) {
  std::lock_guard<std::mutex> lk(g_gdiLock);
  g_objects.erase(reinterpret_cast<uintptr_t>(h));
}

void initDcDefaults(Dc& dc) {
  dc.brush = static_cast<HBRUSH>(stockObject(WHITE_BRUSH));
  dc.pen = static_cast<HPEN>(stockObject(BLACK_PEN));
  dc.font = static_cast<HFONT>(stockObject(SYSTEM_FONT));
}

HGDIOBJ stockObject(int index) {
  if (index < 0 || index >= static_cast<int>(g_stock.size())) return nullptr;
  {
    std::lock_guard<std::mutex> lk(g_gdiLock);
    if (g_stock[index]) return g_stock[index];
  }
  std::shared_ptr<GdiObject> o;
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = c;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH: o = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, 0); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN: o = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case SYSTEM_FONT: {
      auto f = std::make_shared<Font>();
      f->lf.lfHeight = 0;  // the default size
      f->lf.lfWeight = FW_NORMAL;
      o = f;
      break;
    }
    default: return nullptr;
  }
  o->stock = true;
  HGDIOBJ h = addObject(o);
  std::lock_guard<std::mutex> lk(g_gdiLock);
  if (g_stock[index]) {  // another thread made it first
    g_objects.erase(reinterpret_cast<uintptr_t>(h));
    return g_stock[index];
  }
  g_stock[index] = h;
  return h;
}

HBITMAP defaultBitmap() {
  {
    std::lock_guard<std::mutex> lk(g_gdiLock);
    if (g_defaultBitmap) return g_defaultBitmap;
  }
  auto b = newSurface(1, 1, 1);
  b->stock = true;
  b->dib = false;
  HBITMAP h = static_cast<HBITMAP>(addObject(b));
  std::lock_guard<std::mutex> lk(g_gdiLock);
  if (g_defaultBitmap) {
    g_objects.erase(reinterpret_cast<uintptr_t>(h));
    return g_defaultBitmap;
  }
  g_defaultBitmap = h;
  return h;
}

}  // namespace

HDC newWindowDc(HWND hwnd, std::shared_ptr<Bitmap> surface, POINT origin, RECT clip, bool paint) {
  auto dc = std::make_shared<Dc>();
  dc->memory = false;
  dc->hwnd = hwnd;
  dc->paintDc = paint;
  dc->surface = std::move(surface);
  dc->origin = origin;
  dc->clip = clip;
  initDcDefaults(*dc);
  return static_cast<HDC>(addObject(dc));
}

void removeDc(HDC hdc) {
  if (auto dc = dcOf(hdc)) {
    if (!dc->memory) noteScreenChanged();
    if (auto b = lookupAs<Bitmap>(dc->bitmap, Kind::Bitmap)) b->selectedIn = nullptr;
    eraseObject(hdc);
  }
}

}  // namespace winsys

using namespace winsys;

// ---- Objects and DCs ----

HGDIOBJ GetStockObject(int index) { return stockObject(index); }

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<Dc>();
  dc->memory = true;
  initDcDefaults(*dc);
  dc->bitmap = defaultBitmap();
  dc->surface = lookupAs<Bitmap>(dc->bitmap, Kind::Bitmap);
  return static_cast<HDC>(addObject(dc));
}

BOOL DeleteDC(HDC hdc) {
  auto dc = dcOf(hdc);
  if (!dc) return FALSE;
  removeDc(hdc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  auto dc = dcOf(hdc);
  auto o = lookup(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Brush:
      old = dc->brush;
      dc->brush = static_cast<HBRUSH>(object);
      break;
    case Kind::Pen:
      old = dc->pen;
      dc->pen = static_cast<HPEN>(object);
      break;
    case Kind::Font:
      old = dc->font;
      dc->font = static_cast<HFONT>(object);
      break;
    case Kind::Bitmap: {
      if (!dc->memory) return nullptr;
      auto b = std::static_pointer_cast<Bitmap>(o);
      // A bitmap is selected into one DC at a time (stock bitmaps excepted).
      if (!b->stock && b->selectedIn != nullptr && b->selectedIn != hdc) return nullptr;
      if (auto prev = lookupAs<Bitmap>(dc->bitmap, Kind::Bitmap)) prev->selectedIn = nullptr;
      old = dc->bitmap;
      dc->bitmap = static_cast<HBITMAP>(object);
      dc->surface = b;
      if (!b->stock) b->selectedIn = hdc;
      break;
    }
    case Kind::Dc:
      return nullptr;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto o = lookup(object);
  if (!o || o->kind == Kind::Dc) return FALSE;
  if (o->stock) return TRUE;  // stock objects are never deleted
  if (o->kind == Kind::Bitmap && std::static_pointer_cast<Bitmap>(o)->selectedIn != nullptr)
    return FALSE;  // still selected into a DC
  eraseObject(object);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto o = lookup(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Dc: return std::static_pointer_cast<Dc>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = dcOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
  }
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  auto o = lookup(object);
  if (!o) return 0;
  auto give = [&](const void* data, int n) {
    if (out == nullptr) return n;
    if (size < n) return 0;
    std::memcpy(out, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      DIBSECTION ds{};
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->stride;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
      ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
      if (b->dib && (out == nullptr || size >= static_cast<int>(sizeof(DIBSECTION)))) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biCompression = b->bpp == 16 ? BI_BITFIELDS : BI_RGB;
        if (b->bpp == 16) {
          ds.dsBitfields[0] = 0xF800;
          ds.dsBitfields[1] = 0x07E0;
          ds.dsBitfields[2] = 0x001F;
        }
        return give(&ds, sizeof(DIBSECTION));
      }
      return give(&ds.dsBm, sizeof(BITMAP));
    }
    case Kind::Font: return give(&std::static_pointer_cast<Font>(o)->lf, sizeof(LOGFONTW));
    case Kind::Brush: {
      auto b = std::static_pointer_cast<Brush>(o);
      LOGBRUSH lb{b->style, b->color, 0};
      return give(&lb, sizeof(lb));
    }
    case Kind::Pen: {
      auto p = std::static_pointer_cast<Pen>(o);
      LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
      return give(&lp, sizeof(lp));
    }
    case Kind::Dc: return 0;
  }
  return 0;
}

int GetDeviceCaps(HDC, int index) {
  int s = screenWidth() > 320 ? 2 : 1;
  switch (index) {
    case HORZRES: return screenWidth();
    case VERTRES: return screenHeight();
    case BITSPIXEL: return 16;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96 * s;
    default: return 0;
  }
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
  if (bits) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN)
    return nullptr;
  const DWORD* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
  if (h.biBitCount == 16) {
    // Only RGB565 is a surface here: BI_BITFIELDS with the masks F800, 07E0, 001F.
    if (h.biCompression != BI_BITFIELDS || masks[0] != 0xF800 || masks[1] != 0x07E0 ||
        masks[2] != 0x001F)
      return nullptr;
  } else if (h.biBitCount == 1) {
    if (h.biCompression != BI_RGB || h.biClrUsed > 2) return nullptr;
  } else {
    return nullptr;
  }
  auto b = newSurface(h.biWidth, std::abs(static_cast<int>(h.biHeight)), h.biBitCount, true);
  if (!b) return nullptr;
  b->topDown = h.biHeight < 0;
  if (h.biBitCount == 1) {
    b->colors[0] = info->bmiColors[0];
    b->colors[1] = h.biClrUsed == 1 ? info->bmiColors[0] : info->bmiColors[1];
  }
  HBITMAP hb = static_cast<HBITMAP>(addObject(b));
  if (bits) *bits = b->bits;
  return hb;
}

void WinceUi_SetDibSectionMemory(WinceDibAllocate allocate, WinceDibRelease release) {
  g_dibRelease.store(release);
  g_dibAllocate.store(allocate);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  int bpp = 16;
  if (auto dc = dcOf(hdc); dc && dc->memory && dc->surface && dc->surface->bpp == 1) bpp = 1;
  if (width <= 0 || height <= 0) return nullptr;
  auto b = newSurface(width, height, bpp);
  if (!b) return nullptr;
  b->dib = false;
  return static_cast<HBITMAP>(addObject(b));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 16))
    return nullptr;
  auto b = newSurface(width, height, static_cast<int>(bitsPerPixel));
  if (!b) return nullptr;
  b->dib = false;
  if (bits) {
    // Device-dependent bitmaps come with rows padded to 16 bits.
    size_t srcStride = (static_cast<size_t>(width) * bitsPerPixel + 15) / 16 * 2;
    for (int y = 0; y < height; ++y)
      std::memcpy(b->row(y), static_cast<const uint8_t*>(bits) + srcStride * y, srcStride);
  }
  return static_cast<HBITMAP>(addObject(b));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(addObject(b));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) return nullptr;
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = std::max(1, width);
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(addObject(p));
}

#define DC_ATTRIBUTE(Setter, Getter, Type, field, failure) \
  Type Setter(HDC hdc, Type value) {                       \
    auto dc = dcOf(hdc);                                   \
    if (!dc) return failure;                               \
    Type old = dc->field;                                  \
    dc->field = value;                                     \
    return old;                                            \
  }                                                        \
  Type Getter(HDC hdc) {                                   \
    auto dc = dcOf(hdc);                                   \
    return dc ? dc->field : failure;                       \
  }
DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
DC_ATTRIBUTE(SetTextAlign, GetTextAlign, UINT, textAlign, 0xFFFFFFFF)
#undef DC_ATTRIBUTE

int SetBkMode(HDC hdc, int mode) {
  auto dc = dcOf(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  auto dc = dcOf(hdc);
  return dc ? dc->bkMode : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
  auto dc = dcOf(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->fillMode;
  dc->fillMode = mode;
  return old;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->viewport;
  dc->viewport = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = dcOf(hdc);
  if (!dc || origin == nullptr) return FALSE;
  *origin = dc->viewport;
  return TRUE;
}

// ---- Blits ----

namespace {

// Converts a source pixel to the destination's pixel format.
struct Converter {
  const Bitmap& src;
  const Bitmap& dst;
  const Dc& srcDc;
  const Dc& dstDc;
  uint32_t operator()(uint32_t s) const {
    if (src.bpp == dst.bpp) return s;
    if (src.bpp == 1) {
      // A 1-bit DIB maps through its colour table; a monochrome bitmap takes the destination's
      // text colour for 0 and background colour for 1.
      COLORREF c = src.dib ? src.colorOf(s) : (s ? dstDc.bkColor : dstDc.textColor);
      return dst.pixelFor(c);
    }
    // Colour to 1 bit: a DIB takes the nearest colour of its table; a monochrome bitmap is 1
    // where the source has the source DC's background colour.
    if (dst.dib) return dst.pixelFor(src.colorOf(s));
    return s == to565(srcDc.bkColor) ? 1 : 0;
  }
};

BOOL blit(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  auto ddc = dcOf(dest);
  if (!ddc) return FALSE;
  Target dt;
  if (!resolveTarget(*ddc, dt)) return TRUE;
  bool needSrc = usesSource(rop);
  std::shared_ptr<Dc> sdc;
  Target st;
  if (needSrc) {
    sdc = dcOf(src);
    if (!sdc || !sdc->surface) return FALSE;
    resolveTarget(*sdc, st);
    st.clip = {0, 0, sdc->surface->width, sdc->surface->height};
    if (!sdc->memory) IntersectRect(&st.clip, &st.clip, &sdc->clip);
  }
  bool brushNull;
  COLORREF bc = brushColor(*ddc, &brushNull);
  Bitmap& db = *dt.bm;
  uint32_t mask = maskOf(db);
  uint32_t pat = db.pixelFor(bc);
  int adw = std::abs(w), adh = std::abs(h);
  // The source is read from a copy when it is the destination surface, so overlapping blits
  // read the pixels as they were before the call.
  std::shared_ptr<Bitmap> srcCopy;
  const Bitmap* sb = nullptr;
  if (needSrc) {
    sb = sdc->surface.get();
    if (sb == &db) {
      srcCopy = newSurface(sb->width, sb->height, sb->bpp);
      if (!srcCopy) return FALSE;
      for (int r = 0; r < sb->height; ++r) std::memcpy(srcCopy->row(r), sb->row(r), sb->stride);
      srcCopy->colors[0] = sb->colors[0];
      srcCopy->colors[1] = sb->colors[1];
      srcCopy->dib = sb->dib;
      sb = srcCopy.get();
    }
  }
  // The common case, a plain copy between 16-bit surfaces without scaling, goes row by row.
  if (rop == SRCCOPY && needSrc && sb->bpp == 16 && db.bpp == 16 && w == sw && h == sh && w > 0 &&
      h > 0) {
    int dx0 = x + dt.ox, dy0 = y + dt.oy, sx0 = sx + st.ox, sy0 = sy + st.oy;
    int left = std::max<int>({0, dt.clip.left - dx0, st.clip.left - sx0});
    int top = std::max<int>({0, dt.clip.top - dy0, st.clip.top - sy0});
    int right = std::min<int>({w, dt.clip.right - dx0, st.clip.right - sx0});
    int bottom = std::min<int>({h, dt.clip.bottom - dy0, st.clip.bottom - sy0});
    for (int j = top; j < bottom; ++j)
      std::memcpy(reinterpret_cast<uint16_t*>(db.row(dy0 + j)) + dx0 + left,
                  reinterpret_cast<const uint16_t*>(sb->row(sy0 + j)) + sx0 + left,
                  static_cast<size_t>(std::max(0, right - left)) * 2);
    noteIfWindow(*ddc);
    return TRUE;
  }
  const Dc& srcDcRef = sdc ? *sdc : *ddc;
  Converter conv{sb ? *sb : db, db, srcDcRef, *ddc};
  int x0 = std::min(x, x + w), y0 = std::min(y, y + h);
  for (int j = 0; j < adh; ++j) {
    int dy = y0 + j + dt.oy;
    if (dy < dt.clip.top || dy >= dt.clip.bottom) continue;
    for (int i = 0; i < adw; ++i) {
      int dx = x0 + i + dt.ox;
      if (dx < dt.clip.left || dx >= dt.clip.right) continue;
      uint32_t s = 0;
      if (needSrc) {
        // Nearest source pixel by centre; negative sizes mirror.
        int ii = (w < 0) != (sw < 0) ? adw - 1 - i : i;
        int jj = (h < 0) != (sh < 0) ? adh - 1 - j : j;
        int64_t asw = std::abs(sw), ash = std::abs(sh);
        int px = std::min(sx, sx + sw) + static_cast<int>(((2 * int64_t{ii} + 1) * asw) / (2 * adw));
        int py = std::min(sy, sy + sh) + static_cast<int>(((2 * int64_t{jj} + 1) * ash) / (2 * adh));
        px += st.ox;
        py += st.oy;
        if (px < st.clip.left || px >= st.clip.right || py < st.clip.top || py >= st.clip.bottom)
          continue;
        s = conv(sb->get(px, py));
      }
      if (rop == SRCCOPY) {
        db.set(dx, dy, s);
      } else {
        db.set(dx, dy, rop3(rop, brushNull ? 0 : pat, s, db.get(dx, dy), mask));
      }
    }
  }
  noteIfWindow(*ddc);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  if (w <= 0 || h <= 0) return TRUE;
  return blit(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  if (w == 0 || h == 0 || (usesSource(rop) && (sw == 0 || sh == 0))) return TRUE;
  return blit(dest, x, y, w, h, src, sx, sy, sw, sh, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  if (usesSource(rop)) return FALSE;
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  if (w == 0 || h == 0) return TRUE;
  return blit(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = dcOf(hdc);
  Target t;
  if (!dc || !resolveTarget(*dc, t)) return CLR_INVALID;
  POINT p{x + t.ox, y + t.oy};
  if (!PtInRect(&t.clip, p)) return CLR_INVALID;
  uint32_t v = t.bm->pixelFor(color);
  t.bm->set(p.x, p.y, v);
  noteIfWindow(*dc);
  return t.bm->colorOf(v);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = dcOf(hdc);
  Target t;
  if (!dc || !resolveTarget(*dc, t)) return CLR_INVALID;
  POINT p{x + t.ox, y + t.oy};
  if (!PtInRect(&t.clip, p)) return CLR_INVALID;
  return t.bm->colorOf(t.bm->get(p.x, p.y));
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = dcOf(hdc);
  if (!dc || rect == nullptr) return 0;
  bool isNull;
  COLORREF c = resolveBrush(brush, &isNull);
  if (isNull && reinterpret_cast<uintptr_t>(brush) > 29 && !lookup(brush)) return 0;
  Target t;
  if (isNull || !resolveTarget(*dc, t)) return 1;
  t.fill(rect->left + t.ox, rect->top + t.oy, rect->right + t.ox, rect->bottom + t.oy,
         t.bm->pixelFor(c));
  noteIfWindow(*dc);
  return 1;
}

// ---- Shapes ----

namespace {

void plot(Target& t, int x, int y, uint32_t v) {
  if (x >= t.clip.left && x < t.clip.right && y >= t.clip.top && y < t.clip.bottom) t.bm->set(x, y, v);
}

// A line in device coordinates; the last point is left out, as the platform does.
void line(Target& t, int x0, int y0, int x1, int y1, uint32_t v, int width) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int half = (width - 1) / 2;
  while (x0 != x1 || y0 != y1) {
    if (width <= 1) plot(t, x0, y0, v);
    else t.fill(x0 - half, y0 - half, x0 - half + width, y0 - half + width, v);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

struct Prepared {
  std::shared_ptr<Dc> dc;
  Target t;
  bool fill = false;
  uint32_t fillPixel = 0;
  std::shared_ptr<Pen> pen;
  uint32_t penPixel = 0;
};

bool prepare(HDC hdc, Prepared& p) {
  p.dc = dcOf(hdc);
  if (!p.dc) return false;
  if (!resolveTarget(*p.dc, p.t)) return false;
  bool isNull;
  COLORREF bc = brushColor(*p.dc, &isNull);
  p.fill = !isNull;
  p.fillPixel = p.t.bm->pixelFor(bc);
  p.pen = penOf(*p.dc);
  if (p.pen) p.penPixel = p.t.bm->pixelFor(p.pen->color);
  return true;
}

// Whether the pixel whose centre is (px, py) lies inside the ellipse of the box.
bool inEllipse(double px, double py, double cx, double cy, double a, double b) {
  if (a <= 0 || b <= 0) return false;
  double u = (px - cx) / a, v = (py - cy) / b;
  return u * u + v * v <= 1.0;
}

}  // namespace

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  Prepared p;
  if (!dcOf(hdc)) return FALSE;
  if (!prepare(hdc, p)) return TRUE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  l += p.t.ox;
  r += p.t.ox;
  t += p.t.oy;
  b += p.t.oy;
  if (!p.pen) {
    if (p.fill) p.t.fill(l, t, r - 1, b - 1, p.fillPixel);
  } else {
    int w = p.pen->width;
    if (p.fill) p.t.fill(l + w, t + w, r - w, b - w, p.fillPixel);
    p.t.fill(l, t, r, std::min(t + w, b), p.penPixel);
    p.t.fill(l, std::max(b - w, t), r, b, p.penPixel);
    p.t.fill(l, t, std::min(l + w, r), b, p.penPixel);
    p.t.fill(std::max(r - w, l), t, r, b, p.penPixel);
  }
  noteIfWindow(*p.dc);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  Prepared p;
  if (!dcOf(hdc)) return FALSE;
  if (!prepare(hdc, p)) return TRUE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (!p.pen) {
    --r;
    --b;
  }
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
  double a = (r - l) / 2.0, bb = (b - t) / 2.0;
  int w = p.pen ? p.pen->width : 0;
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      double px = x + 0.5, py = y + 0.5;
      if (!inEllipse(px, py, cx, cy, a, bb)) continue;
      bool inner = inEllipse(px, py, cx, cy, a - w, bb - w);
      if (!inner) {
        plot(p.t, x + p.t.ox, y + p.t.oy, p.penPixel);
      } else if (p.fill) {
        plot(p.t, x + p.t.ox, y + p.t.oy, p.fillPixel);
      }
    }
  }
  noteIfWindow(*p.dc);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  if (pts == nullptr || count < 2) return FALSE;
  Prepared p;
  if (!dcOf(hdc)) return FALSE;
  if (!prepare(hdc, p)) return TRUE;
  if (p.fill) {
    // Scanlines through pixel centres; a pixel is inside by the DC's fill mode.
    int ymin = pts[0].y, ymax = pts[0].y;
    for (int i = 1; i < count; ++i) {
      ymin = std::min<int>(ymin, pts[i].y);
      ymax = std::max<int>(ymax, pts[i].y);
    }
    std::vector<std::pair<double, int>> xs;
    for (int y = ymin; y < ymax; ++y) {
      double yc = y + 0.5;
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const POINT& a = pts[i];
        const POINT& c = pts[(i + 1) % count];
        if (a.y == c.y) continue;
        bool up = c.y > a.y;
        double y0 = up ? a.y : c.y, y1 = up ? c.y : a.y;
        if (yc < y0 || yc >= y1) continue;
        double x = a.x + (yc - a.y) * double(c.x - a.x) / double(c.y - a.y);
        xs.push_back({x, up ? 1 : -1});
      }
      std::sort(xs.begin(), xs.end());
      int wind = 0;
      for (size_t k = 0; k + 1 < xs.size(); ++k) {
        wind += xs[k].second;
        bool inside = p.dc->fillMode == WINDING ? wind != 0 : (k % 2) == 0;
        if (!inside) continue;
        int x0 = static_cast<int>(std::ceil(xs[k].first - 0.5));
        int x1 = static_cast<int>(std::ceil(xs[k + 1].first - 0.5));
        p.t.fill(x0 + p.t.ox, y + p.t.oy, x1 + p.t.ox, y + 1 + p.t.oy, p.fillPixel);
      }
    }
  }
  if (p.pen) {
    for (int i = 0; i < count; ++i) {
      const POINT& a = pts[i];
      const POINT& c = pts[(i + 1) % count];
      line(p.t, a.x + p.t.ox, a.y + p.t.oy, c.x + p.t.ox, c.y + p.t.oy, p.penPixel, p.pen->width);
    }
  }
  noteIfWindow(*p.dc);
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->pos;
  dc->pos = {x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = dcOf(hdc);
  if (!dc) return FALSE;
  Prepared p;
  if (prepare(hdc, p) && p.pen) {
    line(p.t, dc->pos.x + p.t.ox, dc->pos.y + p.t.oy, x + p.t.ox, y + p.t.oy, p.penPixel,
         p.pen->width);
    noteIfWindow(*dc);
  }
  dc->pos = {x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  if (pts == nullptr || count < 2) return FALSE;
  auto dc = dcOf(hdc);
  if (!dc) return FALSE;
  POINT saved = dc->pos;
  MoveToEx(hdc, pts[0].x, pts[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(hdc, pts[i].x, pts[i].y);
  dc->pos = saved;
  return TRUE;
}
