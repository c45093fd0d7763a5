// The screen: visible top-level windows composed into one RGB565 frame, shown in the desktop window
// and written to the screen PNG.
#include "winsys_internal.h"
#include "wince_clock.h"
#include "wince_png.h"
#include "wince_ui_testing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace winsys {
namespace {

// While the screen keeps changing the PNG is written at most this often (twice a second): each write
// composes and encodes the whole screen, a millisecond or two of processor time with cold caches,
// against a frame of the demo's one. The first change after a quiet spell is written at once, and
// the last one of a spell at most this long after it. A script's screen command, a change of the
// setting and the program's end write it at once.
constexpr uint64_t kPngIntervalMs = 500;

// What waits to be written. Set by the drawing threads, taken by the writer.
std::atomic<bool> g_windowStale{false};  // drawn since the desktop window was shown the screen
std::atomic<bool> g_pngStale{false};     // drawn since the PNG was written
std::atomic<uint64_t> g_nextPngMs{0};    // when the PNG may be written again (stand-in clock)
// Writes asked for (a script's screen command, a new setting), written at the next idle moment
// whatever the rate: numbered, so that who asked can wait for a write begun after the request.
std::atomic<uint64_t> g_pngRequested{0};  // the last request's number
std::atomic<uint64_t> g_pngTaken{0};      // the last request a write has begun for

// The writer's state: the setting, and the composed screen and the PNG encoder, both kept from one
// write to the next. Composing and writing happen under its lock.
struct ScreenWriter {
  std::mutex lock;
  bool pngRead = false;  // VORN_SCREEN_PNG, read when first needed
  std::string pngPath;
  std::shared_ptr<Bitmap> surface;  // the composed screen
  HGDIOBJ surfaceObject = nullptr;  // its handle, for the shell's drawing
  std::vector<HWND> drawnBy;        // which window drew each pixel, while overlays need it
  PngWriter png;
  std::string pngNamed;  // the last path that could not be written, named once
};
ScreenWriter& writer() {
  static ScreenWriter* w = new ScreenWriter;  // never destroyed: idle loops may write at exit
  return *w;
}

// The last request whose write has ended, for who waits on it.
std::mutex g_servedLock;
std::condition_variable g_served;
uint64_t g_pngServed = 0;

// The desktop window's seams (wince_desktop.h): where each composed screen goes besides the PNG,
// and what opens the window once the program shows its first window.
std::atomic<ScreenSink> g_sink{nullptr};
std::atomic<void (*)()> g_firstWindow{nullptr};
// The overlay windows, in the order they came.
std::mutex g_overlayLock;
std::vector<std::pair<HWND, OverlayPainter>> g_overlays;

// The PNG's path, or null without one (writer's lock held).
const char* pngPathLocked(ScreenWriter& w) {
  if (!w.pngRead) {
    w.pngRead = true;
    const char* setting = std::getenv("VORN_SCREEN_PNG");
    w.pngPath = setting != nullptr ? setting : "";
  }
  return w.pngPath.empty() ? nullptr : w.pngPath.c_str();
}

}  // namespace

void noteScreenChanged() {
  g_pngStale = true;
  if (g_sink.load() != nullptr) g_windowStale = true;
}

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

namespace {

// Composes the screen into the writer's surface: the desktop colour, every visible top-level
// window's surface in z-order (bottom first), the overlays over the windows they belong to, then
// the shell (task bar, input panel) through an ordinary device context. Null when no surface can
// be had. Writer's lock held.
const Bitmap* composeLocked(ScreenWriter& w) {
  const int width = screenWidth();
  const int height = screenHeight();
  if (!w.surface || w.surface->width != width || w.surface->height != height) {
    if (w.surfaceObject != nullptr) DeleteObject(w.surfaceObject);
    w.surfaceObject = nullptr;
    w.surface = newSurface(width, height, 16);
    if (!w.surface) return nullptr;
    w.surfaceObject = addObject(w.surface);
  }
  Bitmap& screen = *w.surface;
  const uint16_t desktop = to565(sysColor(COLOR_BACKGROUND));
  for (int y = 0; y < height; ++y) std::fill_n(reinterpret_cast<uint16_t*>(screen.row(y)), width, desktop);
  // Which window drew each pixel, kept only while overlays need it.
  const Overlays overlays = overlaysNow();
  if (overlays.empty()) {
    w.drawnBy.clear();
  } else {
    w.drawnBy.assign(static_cast<size_t>(width) * static_cast<size_t>(height), nullptr);
  }
  // The windows are copied in, then the shell (task bar, input panel) is drawn over them through
  // an ordinary device context, and last the pop-ups that stand above the shell (menus).
  const std::vector<TopLevelView> windows = visibleTopLevels();
  auto copyWindows = [&](bool topmost) {
    for (const TopLevelView& v : windows) {
      if (v.topmost != topmost) continue;
      const Bitmap& s = *v.surface;
      // The part of the window's surface that lies on the screen.
      const int left = std::max<int>(0, -v.rect.left);
      const int right = std::min<int>(s.width, width - v.rect.left);
      if (left >= right) continue;
      for (int y = std::max<int>(0, -v.rect.top); y < s.height && v.rect.top + y < height; ++y) {
        const int fy = v.rect.top + y;
        std::copy(reinterpret_cast<const uint16_t*>(s.row(y)) + left,
                  reinterpret_cast<const uint16_t*>(s.row(y)) + right,
                  reinterpret_cast<uint16_t*>(screen.row(fy)) + v.rect.left + left);
        if (!w.drawnBy.empty()) {
          const size_t at = static_cast<size_t>(fy) * static_cast<size_t>(width);
          std::fill(w.drawnBy.begin() + static_cast<ptrdiff_t>(at + v.rect.left + left),
                    w.drawnBy.begin() + static_cast<ptrdiff_t>(at + v.rect.left + right), v.hwnd);
        }
      }
    }
  };
  copyWindows(false);
  paintOverlays(screen, overlays, w.drawnBy);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, w.surfaceObject);
  drawShellOverlays(dc, width, height);
  SelectObject(dc, old);
  DeleteDC(dc);
  copyWindows(true);
  return &screen;
}

// The composed screen as a frame of its own.
WinceUi_Frame frameOf(const Bitmap& screen) {
  WinceUi_Frame f;
  f.width = screen.width;
  f.height = screen.height;
  f.pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
  for (int y = 0; y < f.height; ++y) {
    std::copy_n(reinterpret_cast<const uint16_t*>(screen.row(y)), f.width,
                f.pixels.begin() + static_cast<ptrdiff_t>(y) * f.width);
  }
  return f;
}

const uint16_t* pixelsOf(const Bitmap& screen) { return reinterpret_cast<const uint16_t*>(screen.row(0)); }

void serve(uint64_t request) {
  {
    std::lock_guard<std::mutex> lk(g_servedLock);
    g_pngServed = std::max(g_pngServed, request);
  }
  g_served.notify_all();
}

// When the PNG may be written again. A clock that went back (a test's fake clock after the host's)
// holds nothing up for longer than the interval.
uint64_t pngDueMs(uint64_t now) { return std::min(g_nextPngMs.load(), now + kPngIntervalMs); }

// Writes what is due at `now` (on the stand-in's clock): the screen for the desktop window when
// something was drawn since it was shown, and the PNG when it is wanted, or stale and its
// interval has passed. With `force` a stale PNG is written whatever the rate.
void writeDue(uint64_t now, bool force) {
  ScreenWriter& w = writer();
  const ScreenSink sink = g_sink.load();
  std::lock_guard<std::mutex> lk(w.lock);
  const char* path = pngPathLocked(w);
  const uint64_t requested = g_pngRequested.load();
  const bool wanted = requested > g_pngTaken.load();
  // A change with nowhere to go is taken all the same, so that idle loops do not keep coming back.
  if (sink == nullptr) g_windowStale = false;
  if (path == nullptr) {
    g_pngStale = false;
    g_pngTaken = requested;
    serve(requested);
  }
  const bool show = sink != nullptr && g_windowStale.exchange(false);
  const bool png = path != nullptr && (wanted || (g_pngStale.load() && (force || pngDueMs(now) <= now)));
  if (!show && !png) return;
  // Taken before the screen is composed: whatever is drawn meanwhile is written next time.
  if (png) {
    g_pngStale = false;
    g_pngTaken = requested;
  }
  // One composition serves both: the PNG and the desktop window show the same screen.
  const Bitmap* screen = composeLocked(w);
  if (png) {
    if (screen != nullptr &&
        !w.png.write(path, pixelsOf(*screen), screen->width, screen->height, static_cast<size_t>(screen->stride) / 2) &&
        w.pngNamed != path) {
      // Every later write tries again; the user hears of a path once, at its first write.
      std::fprintf(stderr, "vorn: cannot write the screen to %s (VORN_SCREEN_PNG): %s\n", path, std::strerror(errno));
      w.pngNamed = path;
    }
    g_nextPngMs = now + kPngIntervalMs;
    serve(requested);
  }
  if (screen == nullptr) return;
  if (show) {
    HWND active = GetActiveWindow();
    sink(frameOf(*screen), active != nullptr ? storedWindowText(active) : std::u16string());
  }
}

}  // namespace

uint64_t screenWriteDueMs(uint64_t now) {
  if (g_pngRequested.load() > g_pngTaken.load()) return 0;
  uint64_t due = g_windowStale.load() ? 0 : kScreenWriteNever;
  if (g_pngStale.load()) due = std::min(due, pngDueMs(now));
  return due;
}

void writeScreenIfDue() {
  const uint64_t now = wince::currentClock().monotonicMs();
  if (screenWriteDueMs(now) <= now) writeDue(now, false);
}

void writeScreenBeforeTheLastWindowGoes() {
  if (g_pngStale.load()) writeDue(wince::currentClock().monotonicMs(), true);
}

bool writeScreenOnRequest(uint32_t limitMs) {
  {
    ScreenWriter& w = writer();
    std::lock_guard<std::mutex> lk(w.lock);
    if (pngPathLocked(w) == nullptr) return true;  // nothing to write to
  }
  const uint64_t request = ++g_pngRequested;
  wakeMessageLoops();
  wince::WinceClock& clock = wince::currentClock();
  const uint64_t deadline = clock.monotonicMs() + limitMs;
  std::unique_lock<std::mutex> lk(g_servedLock);
  while (g_pngServed < request) {
    if (clock.monotonicMs() >= deadline) return false;
    clock.waitUntil(lk, g_served, deadline);
  }
  return true;
}

void reloadScreenPngSetting() {
  ScreenWriter& w = writer();
  {
    std::lock_guard<std::mutex> lk(w.lock);
    w.pngRead = false;
  }
  ++g_pngRequested;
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
  ScreenWriter& w = writer();
  std::lock_guard<std::mutex> lk(w.lock);
  const Bitmap* screen = composeLocked(w);
  if (screen == nullptr) {
    WinceUi_Frame none;
    none.width = screenWidth();
    none.height = screenHeight();
    return none;
  }
  return frameOf(*screen);
}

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
  PngWriter png;
  return png.write(path, frame->pixels.data(), frame->width, frame->height, static_cast<size_t>(frame->width)) ? TRUE
                                                                                                               : FALSE;
}
