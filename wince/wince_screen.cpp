// The screen: visible top-level windows composed into one RGB565 frame, and PNG output of it.
#include "winsys_internal.h"
#include "wince_ui_testing.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace winsys {
namespace {

std::atomic<bool> g_changed{false};
std::mutex g_writeLock;
// VORN_SCREEN_PNG, read when first needed (under g_writeLock).
bool g_pngRead = false;
std::string g_pngPath;
// The desktop window's seams (wince_desktop.h): where each composed screen goes besides the PNG,
// and what opens the window once the program shows its first window.
std::atomic<ScreenSink> g_sink{nullptr};
std::atomic<void (*)()> g_firstWindow{nullptr};
// The overlay windows, in the order they came.
std::mutex g_overlayLock;
std::vector<std::pair<HWND, OverlayPainter>> g_overlays;

// The PNG's path, or null without one (under g_writeLock).
const char* pngPathLocked() {
  if (!g_pngRead) {
    g_pngRead = true;
    const char* setting = std::getenv("VORN_SCREEN_PNG");
    g_pngPath = setting != nullptr ? setting : "";
  }
  return g_pngPath.empty() ? nullptr : g_pngPath.c_str();
}

}  // namespace

void noteScreenChanged() { g_changed = true; }

namespace {

void removeFromOverlaysLocked(HWND window) {
  g_overlays.erase(std::remove_if(g_overlays.begin(), g_overlays.end(),
                                  [window](const auto& o) { return o.first == window; }),
                   g_overlays.end());
}

// The window's client area on the screen, clipped by its ancestors' client areas (empty when none
// of it shows), and its top-level window.
RECT overlayClip(HWND window, HWND* top) {
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  POINT at{0, 0};
  ClientToScreen(window, &at);
  RECT clip{at.x, at.y, at.x + client.right, at.y + client.bottom};
  *top = window;
  while ((GetWindowLongW(*top, GWL_STYLE) & WS_CHILD) != 0) {
    HWND parent = GetParent(*top);
    if (parent == nullptr) break;
    RECT area{0, 0, 0, 0};
    GetClientRect(parent, &area);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&area, origin.x, origin.y);
    IntersectRect(&clip, &clip, &area);
    *top = parent;
  }
  return clip;
}

using Overlays = std::vector<std::pair<HWND, OverlayPainter>>;

Overlays overlaysNow() {
  std::lock_guard<std::mutex> lk(g_overlayLock);
  return g_overlays;
}

// Paints the visible overlays into the composed screen; `drawnBy` tells for each pixel which
// top-level window's surface it came from (the window's handle, null for the desktop).
void paintOverlays(Bitmap& screen, const Overlays& overlays, const std::vector<HWND>& drawnBy) {
  for (const auto& [window, paint] : overlays) {
    if (!IsWindowVisible(window)) continue;
    HWND top = nullptr;
    RECT clip = overlayClip(window, &top);
    RECT whole{0, 0, screen.width, screen.height};
    IntersectRect(&clip, &clip, &whole);
    if (IsRectEmpty(&clip)) continue;
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    POINT at{0, 0};
    ClientToScreen(window, &at);
    auto picture = newSurface(client.right, client.bottom, 16);
    if (!picture) continue;
    HGDIOBJ bitmap = addObject(picture);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    paint(window, dc, client.right, client.bottom);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (int y = clip.top; y < clip.bottom; ++y) {
      const uint16_t* src = reinterpret_cast<const uint16_t*>(picture->row(y - at.y));
      uint16_t* dst = reinterpret_cast<uint16_t*>(screen.row(y));
      for (int x = clip.left; x < clip.right; ++x) {
        if (drawnBy[static_cast<size_t>(y) * screen.width + x] == top) dst[x] = src[x - at.x];
      }
    }
    DeleteObject(bitmap);
  }
}

}  // namespace

bool screenWritePending() { return g_changed.load(); }

void reloadScreenPngSetting() {
  std::lock_guard<std::mutex> lk(g_writeLock);
  g_pngRead = false;
  g_changed = true;
}

void writeScreenIfIdle() {
  if (!g_changed.load()) return;
  const ScreenSink sink = g_sink.load();
  std::lock_guard<std::mutex> lk(g_writeLock);
  const char* path = pngPathLocked();
  // With nowhere to go the change is consumed all the same, so idle loops do not keep coming back.
  if (!g_changed.exchange(false) || (path == nullptr && sink == nullptr)) return;
  // One composition serves both: the PNG and the desktop window show the same screen.
  WinceUi_Frame frame = WinceUi_ComposeScreen();
  if (path != nullptr) WinceUi_WritePng(path, &frame);
  if (sink != nullptr) {
    HWND active = GetActiveWindow();
    sink(std::move(frame), active != nullptr ? storedWindowText(active) : std::u16string());
  }
}

void setDesktopSeams(ScreenSink sink, void (*firstWindow)()) {
  g_firstWindow = firstWindow;
  g_sink = sink;
  // A window opened late still gets the screen as it stands.
  noteScreenChanged();
}

void addOverlay(HWND window, OverlayPainter paint) {
  {
    std::lock_guard<std::mutex> lk(g_overlayLock);
    removeFromOverlaysLocked(window);
    g_overlays.emplace_back(window, paint);
  }
  noteScreenChanged();
}

void removeOverlay(HWND window) {
  {
    std::lock_guard<std::mutex> lk(g_overlayLock);
    removeFromOverlaysLocked(window);
  }
  noteScreenChanged();
}

void firstTopLevelCreated() {
  static std::once_flag once;
  if (void (*open)() = g_firstWindow.load()) std::call_once(once, open);
}

}  // namespace winsys

using namespace winsys;

WinceUi_Frame WinceUi_ComposeScreen() {
  WinceUi_Frame f;
  f.width = screenWidth();
  f.height = screenHeight();
  // The windows are copied into a screen-sized surface, then the shell (task bar, input panel)
  // is drawn over them through an ordinary device context, and last the pop-ups that stand above
  // the shell (menus).
  auto screen = newSurface(f.width, f.height, 16);
  if (!screen) return f;
  uint16_t desktop = to565(sysColor(COLOR_BACKGROUND));
  for (int y = 0; y < f.height; ++y)
    std::fill_n(reinterpret_cast<uint16_t*>(screen->row(y)), f.width, desktop);
  // Which window drew each pixel, kept only while overlays need it.
  const Overlays overlays = overlaysNow();
  std::vector<HWND> drawnBy(overlays.empty() ? 0 : static_cast<size_t>(f.width) * f.height, nullptr);
  const std::vector<TopLevelView> windows = visibleTopLevels();
  auto copyWindows = [&](bool topmost) {
    for (const TopLevelView& v : windows) {
      if (v.topmost != topmost) continue;
      const Bitmap& s = *v.surface;
      for (int y = 0; y < s.height; ++y) {
        int fy = v.rect.top + y;
        if (fy < 0 || fy >= f.height) continue;
        const uint16_t* src = reinterpret_cast<const uint16_t*>(s.row(y));
        uint16_t* dst = reinterpret_cast<uint16_t*>(screen->row(fy));
        for (int x = 0; x < s.width; ++x) {
          int fx = v.rect.left + x;
          if (fx >= 0 && fx < f.width) {
            dst[fx] = src[x];
            if (!drawnBy.empty()) drawnBy[static_cast<size_t>(fy) * f.width + fx] = v.hwnd;
          }
        }
      }
    }
  };
  copyWindows(false);
  paintOverlays(*screen, overlays, drawnBy);
  HGDIOBJ bitmap = addObject(screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  drawShellOverlays(dc, f.width, f.height);
  SelectObject(dc, old);
  DeleteDC(dc);
  copyWindows(true);
  f.pixels.resize(static_cast<size_t>(f.width) * f.height);
  for (int y = 0; y < f.height; ++y)
    std::copy_n(reinterpret_cast<const uint16_t*>(screen->row(y)), f.width,
                f.pixels.begin() + static_cast<ptrdiff_t>(y) * f.width);
  DeleteObject(bitmap);
  return f;
}

namespace {

// libpng reports errors by longjmp back to the setjmp below, so this function keeps no state of
// its own that changes after the setjmp: the caller owns the file, the structs and the row.
bool writePngRows(png_structp png, png_infop info, FILE* fp, const WinceUi_Frame& frame,
                  png_byte* row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      COLORREF c = from565(frame.at(x, y));
      row[x * 3] = GetRValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetBValue(c);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

BOOL WinceUi_WritePng(const char* path, const WinceUi_Frame* frame) {
  if (path == nullptr) return FALSE;
  WinceUi_Frame composed;
  if (frame == nullptr) {
    composed = WinceUi_ComposeScreen();
    frame = &composed;
  }
  if (frame->width <= 0 || frame->height <= 0 ||
      frame->pixels.size() != static_cast<size_t>(frame->width) * frame->height)
    return FALSE;
  // Written to a temporary file and renamed, so a viewer never sees half a picture.
  std::string tmp = std::string(path) + ".tmp";
  FILE* fp = std::fopen(tmp.c_str(), "wb");
  if (fp == nullptr) return FALSE;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(frame->width) * 3);
  bool ok = png && info && writePngRows(png, info, fp, *frame, row.data());
  png_destroy_write_struct(&png, &info);
  if (std::fclose(fp) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok ? TRUE : FALSE;
}
