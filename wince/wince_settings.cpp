// Settings of the stand-in display: screen size, system metrics, system colours and key state.
#include "winsys_internal.h"
#include "wince_ui_testing.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace winsys {
namespace {

std::mutex g_settingsLock;
bool g_loaded = false;
int g_screenW = 240;
int g_screenH = 320;

// Classic colours of the platform's default scheme, by COLOR_ index.
constexpr std::array<COLORREF, 29> kDefaultColors = {
    RGB(200, 208, 212), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(212, 208, 200), RGB(0, 0, 0),       RGB(166, 202, 240),
    RGB(192, 192, 192)};
std::array<COLORREF, 29> g_colors = kDefaultColors;
std::array<HBRUSH, 29> g_colorBrushes{};

std::array<std::atomic<bool>, 256> g_keys{};

// The platform keeps its colour scheme in HKEY_LOCAL_MACHINE\SYSTEM\GWE, value "SysColor": one
// 32-bit COLORREF per COLOR_ index, in index order. A shorter value overrides the first colours.
void loadColorsLocked() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\GWE", 0, 0, &key) != ERROR_SUCCESS) return;
  BYTE data[sizeof(COLORREF) * 29];
  DWORD type = 0, size = sizeof(data);
  if (RegQueryValueExW(key, u"SysColor", nullptr, &type, data, &size) == ERROR_SUCCESS &&
      type == REG_BINARY) {
    for (DWORD i = 0; i + 4 <= size && i / 4 < g_colors.size(); i += 4)
      g_colors[i / 4] = (data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)) & 0xFFFFFF;
  }
  RegCloseKey(key);
}

void loadLocked() {
  if (g_loaded) return;
  g_loaded = true;
  loadColorsLocked();
  if (const char* s = std::getenv("VORN_SCREEN")) {
    int w = 0, h = 0;
    char after = 0;
    if (std::sscanf(s, "%dx%d%c", &w, &h, &after) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
      g_screenW = w;
      g_screenH = h;
    } else if (*s != 0) {
      std::fprintf(stderr, "vorn: VORN_SCREEN=%s ignored: the screen is WIDTHxHEIGHT, each 1 to 4096 (%dx%d)\n", s,
                   g_screenW, g_screenH);
    }
  }
}

int colorIndex(int index) { return index & ~SYS_COLOR_INDEX_FLAG; }

}  // namespace

int screenWidth() {
  std::lock_guard<std::mutex> lk(g_settingsLock);
  loadLocked();
  return g_screenW;
}

int screenHeight() {
  std::lock_guard<std::mutex> lk(g_settingsLock);
  loadLocked();
  return g_screenH;
}

COLORREF sysColor(int index) {
  index = colorIndex(index);
  std::lock_guard<std::mutex> lk(g_settingsLock);
  loadLocked();
  if (index < 0 || index >= static_cast<int>(g_colors.size())) return 0;
  return g_colors[index];
}

std::u16string toU16(LPCWSTR s) {
  if (s == nullptr) return {};
  return std::u16string(s);
}

bool equalsNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace winsys

using namespace winsys;

void WinceUi_SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
  std::lock_guard<std::mutex> lk(g_settingsLock);
  loadLocked();
  g_screenW = width;
  g_screenH = height;
}

void WinceUi_SetSysColor(int index, COLORREF color) {
  index = colorIndex(index);
  HBRUSH brush;
  {
    std::lock_guard<std::mutex> lk(g_settingsLock);
    if (index < 0 || index >= static_cast<int>(g_colors.size())) return;
    loadLocked();
    g_colors[index] = color & 0xFFFFFF;
    brush = g_colorBrushes[index];
  }
  if (auto b = lookupAs<Brush>(brush, Kind::Brush)) b->color = color & 0xFFFFFF;
}

void WinceUi_ReloadSettings() {
  std::array<HBRUSH, 29> brushes;
  std::array<COLORREF, 29> colors;
  {
    std::lock_guard<std::mutex> lk(g_settingsLock);
    g_loaded = false;
    g_screenW = 240;
    g_screenH = 320;
    g_colors = kDefaultColors;
    loadLocked();
    brushes = g_colorBrushes;
    colors = g_colors;
  }
  // The system brushes handed out stay valid and take the colours read now.
  for (size_t i = 0; i < brushes.size(); ++i) {
    if (auto b = lookupAs<Brush>(brushes[i], Kind::Brush)) b->color = colors[i];
  }
  reloadScreenPngSetting();
}

void WinceUi_SetKeyState(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < 256) g_keys[virtualKey] = down;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return 0;
  return g_keys[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

int GetSystemMetrics(int index) {
  int w = screenWidth(), h = screenHeight();
  // Sizes of the platform's QVGA screens; high-resolution screens (wider than 320) double them.
  int s = w > 320 ? 2 : 1;
  switch (index) {
    case SM_CXSCREEN: return w;
    case SM_CYSCREEN: return h;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 13 * s;
    case SM_CYCAPTION:
    case SM_CYMENU: return 26 * s;
    case SM_CXBORDER:
    case SM_CYBORDER: return s;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3 * s;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2 * s;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32 * s;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16 * s;
    case SM_CXFULLSCREEN: return w;
    case SM_CYFULLSCREEN: return h - 26 * s;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4 * s;
    default: return 0;
  }
}

DWORD GetSysColor(int index) { return sysColor(index); }

HBRUSH GetSysColorBrush(int index) {
  index = colorIndex(index);
  if (index < 0 || index >= static_cast<int>(g_colors.size())) return nullptr;
  std::lock_guard<std::mutex> lk(g_settingsLock);
  loadLocked();
  if (g_colorBrushes[index] == nullptr) {
    // System brushes are shared and never deleted: DeleteObject ignores stock objects.
    auto b = std::make_shared<Brush>();
    b->color = g_colors[index];
    b->stock = true;
    g_colorBrushes[index] = static_cast<HBRUSH>(addObject(b));
  }
  return g_colorBrushes[index];
}
