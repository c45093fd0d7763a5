// Shared between the window system, GDI, text and the screen: surfaces, GDI objects and the
// settings. Not part of the platform interface.
#pragma once

#include <windows.h>

#include "wince_ui_testing.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace winsys {

// ---- Pixels ----
inline uint16_t to565(COLORREF c) {
  return static_cast<uint16_t>(((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19));
}
inline COLORREF from565(uint16_t p) {
  return RGB((p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3);
}

// ---- GDI objects ----
enum class Kind { Bitmap, Brush, Pen, Font, Dc };

struct GdiObject {
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  Kind kind;
  bool stock = false;
  HGDIOBJ handle = nullptr;
};

// A pixel surface: a DIB section, a compatible bitmap or a top-level window's backing store.
// Rows are kept top-down in memory order from `bits`; a bottom-up DIB is addressed through a
// negative stride from its last row in memory.
struct Bitmap : GdiObject {
  Bitmap() : GdiObject(Kind::Bitmap) {}
  ~Bitmap() override;
  int width = 0;
  int height = 0;
  int bpp = 16;  // 16 (RGB565) or 1
  int stride = 0;  // bytes per row in memory, DWORD aligned
  bool topDown = true;
  bool dib = true;  // DIB sections map 1-bit pixels through their colour table
  uint8_t* bits = nullptr;  // first row in memory
  // How bits go back when the bitmap is deleted: the C heap, or the DIB section memory provider.
  void (*releaseBits)(void* bits, size_t bytes) = nullptr;
  size_t bitsBytes = 0;
  RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};  // 1-bit colour table
  HDC selectedIn = nullptr;

  uint8_t* row(int y) const {
    int memRow = topDown ? y : height - 1 - y;
    return bits + static_cast<ptrdiff_t>(memRow) * stride;
  }
  // The pixel value stored for a colour: RGB565, or the nearest entry of the colour table.
  uint32_t pixelFor(COLORREF c) const;
  COLORREF colorOf(uint32_t pixel) const;
  uint32_t get(int x, int y) const {
    if (bpp == 16) return reinterpret_cast<const uint16_t*>(row(y))[x];
    return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  void set(int x, int y, uint32_t v) {
    if (bpp == 16) {
      reinterpret_cast<uint16_t*>(row(y))[x] = static_cast<uint16_t>(v);
    } else {
      uint8_t& b = row(y)[x >> 3];
      uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
      b = v ? (b | m) : (b & ~m);
    }
  }
};
// Allocates a zeroed surface; null when the size is refused.
// A surface whose pixels come from the C heap, or for a DIB section from the memory provider that
// WinceUi_SetDibSectionMemory installed.
std::shared_ptr<Bitmap> newSurface(int width, int height, int bpp, bool dibSection = false);

struct Brush : GdiObject {
  Brush() : GdiObject(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
};
struct Pen : GdiObject {
  Pen() : GdiObject(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct RealFont;
struct Font : GdiObject {
  Font() : GdiObject(Kind::Font) {}
  LOGFONTW lf{};
  std::shared_ptr<RealFont> real;
};

// A device context. Window DCs draw into the top-level window's surface through an origin and a
// clip rectangle taken when the DC was obtained.
struct Dc : GdiObject {
  Dc() : GdiObject(Kind::Dc) {}
  bool memory = true;
  HWND hwnd = nullptr;
  bool paintDc = false;
  std::shared_ptr<Bitmap> surface;  // the selected bitmap or the window's surface
  POINT origin{0, 0};  // device position of logical (0, 0), viewport origin included
  POINT viewport{0, 0};
  RECT clip{0, 0, 0, 0};  // in device coordinates
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = TA_TOP | TA_LEFT;
  int fillMode = ALTERNATE;
  POINT pos{0, 0};
};

// The GDI object table. Handles are small numbers, never reused while the process runs.
std::shared_ptr<GdiObject> lookup(HGDIOBJ h);
template <typename T>
std::shared_ptr<T> lookupAs(HGDIOBJ h, Kind k) {
  auto o = lookup(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
HGDIOBJ addObject(std::shared_ptr<GdiObject> object);
// A window DC over a surface; released with ReleaseDC or EndPaint.
HDC newWindowDc(HWND hwnd, std::shared_ptr<Bitmap> surface, POINT origin, RECT clip, bool paint);
void removeDc(HDC hdc);

// ---- Drawing targets ----
// Where a DC draws: the surface, the clip in device pixels and the device position of logical
// (0, 0).
struct Target {
  std::shared_ptr<Bitmap> bm;
  RECT clip{0, 0, 0, 0};
  int ox = 0;
  int oy = 0;
  void fill(int x0, int y0, int x1, int y1, uint32_t pixel);  // device coordinates, clipped
};
// False when the DC draws nowhere (no bitmap selected, or an empty window clip).
bool resolveTarget(const Dc& dc, Target& t);

// ---- Text (FreeType) ----
// Metrics of the font selected into a DC.
void textMetrics(const Dc& dc, TEXTMETRICW* tm);

// ---- Settings ----
int screenWidth();
int screenHeight();
COLORREF sysColor(int index);
// Called when something was drawn into a window surface: the screen is written when a message
// loop next goes idle (to the desktop window at once; to the screen PNG, when one is set, at most
// twice a second while the drawing goes on).
void noteScreenChanged();
// When the screen is next to be written, on the stand-in's clock: at or before the current time
// when it is due now, kScreenWriteNever when nothing waits to be written. An idle message loop
// writes it when it is due and otherwise waits no longer than this.
inline constexpr uint64_t kScreenWriteNever = UINT64_MAX;
uint64_t screenWriteDueMs(uint64_t now);
// Writes what is due (idle loops, without the window system's lock).
void writeScreenIfDue();
// The program's last shown window is about to go: a PNG not yet written is written now, with the
// window still on the screen.
void writeScreenBeforeTheLastWindowGoes();
// A script's screen command: the PNG is written at the next idle moment, whatever the rate. True
// once a write begun after the request has ended (at once without a PNG), false when none ended
// within limitMs on the stand-in's clock.
bool writeScreenOnRequest(uint32_t limitMs);
// Wakes every thread waiting in GetMessage, so that it looks again at what is due.
void wakeMessageLoops();
// The display turned from a screen of oldWidth x oldHeight to the current one: as the phone's
// window manager does, each top-level window across the whole old width is stretched across the
// new one, each of its top and bottom edges keeping its distance from the screen's edge it was
// nearer to (a form between the task bar and the soft keys stays between them, a soft-key bar on
// the bottom), and told with WM_SIZE; then every top-level window is posted WM_SETTINGCHANGE
// with SETTINGCHANGE_RESET.
void displayTurned(int oldWidth, int oldHeight);
// VORN_SCREEN_PNG is read again when the screen is next written, and the screen is written then
// even if nothing was drawn since: the new file gets the screen as it stands.
void reloadScreenPngSetting();
// The desktop window (wince_desktop.h) plugs in here: `sink` receives every composed screen, when
// the PNG would be written, with the title the task bar shows; `firstWindow` runs once, when the
// process creates its first top-level window (a second instance that only hands over its
// arguments never does).
using ScreenSink = void (*)(WinceUi_Frame&& frame, std::u16string&& title);
void setDesktopSeams(ScreenSink sink, void (*firstWindow)());
void firstTopLevelCreated();

// ---- Window system queries used by GDI and the screen ----
struct TopLevelView {
  std::shared_ptr<Bitmap> surface;
  RECT rect;  // screen rectangle of the window (its surface covers the whole window)
  HWND hwnd;  // null for the desktop
  bool topmost = false;  // a pop-up above the shell's own (menus): over the task bar and input panel
};
// The visible top-level windows, bottom of the z-order first.
std::vector<TopLevelView> visibleTopLevels();

// The text a window keeps (what the default WM_SETTEXT stored), read without a message, so that
// the task bar can show a title while the window's thread is busy.
std::u16string storedWindowText(HWND hwnd);
// The window of another thread that SendMessage waits on: none here; the menu and dialog loops
// use this to tell a window's own thread.
bool isOwnThreadWindow(HWND hwnd);
// Closes the program as the user closes it on the phone: WM_CLOSE to each shown top-level window
// that no other window owns (the program's own windows, not its menus or dialogs); before the
// program shows one, to its hidden ones; after its shown ones were closed, to none but shown ones.
void closeProgramWindows();

// ---- Window classes that the window system provides ----
// Registered on first use by name: the STATIC control, the dialog class, the pop-up menu and the
// shell's menu bar. Their procedures:
LRESULT CALLBACK staticControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK popupMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK menuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern const char16_t kDialogClass[];
extern const char16_t kPopupMenuClass[];
extern const char16_t kMenuBarClass[];

// ---- The program's user-interface resources (wince_ui_resources.h) ----
struct MenuTemplateItem {
  UINT flags;
  UINT id;
  std::u16string text;
};
struct MenuBarButtonTemplate {
  int image;
  int id;
  BYTE state;
  BYTE style;
  std::u16string text;
  int subMenu;
};
struct MenuBarTemplate {
  UINT menuId = 0;
  std::vector<MenuBarButtonTemplate> buttons;
};
struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  WORD fontSize = 0;
  std::u16string fontFace;
};
bool findMenuTemplate(UINT id, std::vector<MenuTemplateItem>* out);
bool findMenuBarTemplate(UINT id, MenuBarTemplate* out);
bool findDialogTemplate(UINT id, DialogTemplate* out);

// ---- Menus ----
// Runs the modal pop-up menu (TrackPopupMenuEx); `firstSelected` highlights the first item at
// once, as a menu opened by a key does. Returns the chosen command id, 0 when dismissed.
UINT trackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, bool firstSelected);
// The bar height of the shell (task bar and menu bars): 26 pixels, 52 on screens wider than 320.
int shellBarHeight();

// ---- Input ----
// Posts key, character or pen input as the drivers deliver it, behind the messages the program
// posts (a thread takes input only when no posted message waits), in the order it came. Without a
// `target`, into the queue of the thread whose window would take it now, without a window: the
// window is chosen when the thread takes the message, for a key the active window's menu bar when
// the bar takes the key, else the focus window, else the active window, else `fallback`. With a
// `target` (the window under the pen), to that window. FALSE when no window takes it now.
BOOL postInput(UINT message, WPARAM wParam, LPARAM lParam, HWND fallback = nullptr, HWND target = nullptr);

// ---- The shell ----
// Draws the task bar and the input panel over a composed screen.
void drawShellOverlays(HDC screen, int width, int height);

// ---- Overlay windows ----
// A window whose picture the display shows over the windows, as a phone's video overlay plane
// does: what the windows beneath it draw never covers it. Composing the screen paints each visible
// overlay after the windows and before the shell: `paint` draws the window's client area into a
// DC of the client's size (on the composing thread, with no window-system lock held), and the
// picture goes to the client's place on the screen, clipped by the client areas of the window's
// ancestors and left out where another top-level window covers the window's own.
using OverlayPainter = void (*)(HWND window, HDC dc, int width, int height);
void addOverlay(HWND window, OverlayPainter paint);
// The window is an ordinary one again (before it is destroyed).
void removeOverlay(HWND window);
// The active window's visible menu bar that takes the key, or null.
HWND menuBarForKey(UINT vk);
// A press on the task bar: true when the point lies in it (the press then went to the shell).
bool shellPress(POINT screen);
// What a screen point hits in the scroll bar of the window: SB_ code or -1.
int scrollHitAt(HWND hwnd, POINT screen);

// ---- Window frames: the border and the scroll bars around a client area ----
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool used = false;  // a scroll state was set for the window
};
// The highest position a scroll bar takes: max - (page - 1) for a page, else max.
int scrollMaxPos(const ScrollBarState& s);
// True when the state leaves nothing to scroll (the platform then hides a window's bar).
bool scrollNothingToScroll(const ScrollBarState& s);
// Insets of the client area inside the window rectangle for a window style: a thin border for
// WS_BORDER (not for a caption, which the task bar shows), SM_CXVSCROLL at the right for
// WS_VSCROLL, SM_CYHSCROLL at the bottom for WS_HSCROLL.
RECT frameInsets(DWORD style);
// Draws a window's border and scroll bars into `surface`; `window` is the window rectangle in
// surface coordinates, `clip` limits the drawing (surface coordinates).
void drawFrame(const std::shared_ptr<Bitmap>& surface, RECT window, RECT clip, DWORD style,
               const ScrollBarState& vbar, const ScrollBarState& hbar);
// What a point (window coordinates) of a window of `size` hits in its vertical scroll bar:
// SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBTRACK on the thumb, or -1 outside it.
int verticalScrollHit(SIZE size, DWORD style, const ScrollBarState& vbar, POINT p);

// ---- Other processes (local socket in the device folder) ----
// Proxy handles stand for windows of another process; they are told apart by their range.
bool ipcIsProxy(HWND hwnd);
HWND ipcFindWindow(const std::u16string& className);
LRESULT ipcSend(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ipcPost(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ipcForeground(HWND proxy);
// Starts this process's listener once a top-level window exists.
void ipcEnsureListening();
// Starts feeding the input script of VORN_INPUT_SCRIPT, once per process, with the first top-level
// window as the target of last resort.
void inputScriptEnsureStarted(HWND firstWindow);
// What a script's awaits watch: text the program printed on its debug output (UTF-8, any piece
// of a line), and a possible change of the active window's title (its text, or which window is
// active). Cheap when no script waits; safe to call while the window system's lock is held.
void inputScriptNoteOutput(std::string_view text);
void inputScriptNoteTitle();
// Local lookups for the listener.
HWND findLocalTopLevel(const std::u16string& className);

// Text helpers
std::u16string toU16(LPCWSTR s);
bool equalsNoCase(const std::u16string& a, const std::u16string& b);

}  // namespace winsys
