#include "port/vorn_display.h"

#include <windows.h>

#include "wince_ui_testing.h"

#include <cstring>
#include <iterator>

#include "kernel/low_memory.h"
#include "kernel/ref.h"
#include "lcdui/image_buffer.h"
#include "nativeui/native_form.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_properties.h"

namespace {

int32_t g_displayDepth = 8;

}  // namespace

int32_t Vorn_displayDepth() { return g_displayDepth; }
void Vorn_setDisplayDepth(int32_t bits) { g_displayDepth = bits; }

namespace {

// Virtual keys without a character, one row each.
struct VirtualKeyRow {
  int32_t virtualKey;
  int32_t keyCode;
};
constexpr VirtualKeyRow kVirtualKeys[] = {
    {VK_UP, -1},     {VK_DOWN, -2},    {VK_LEFT, -3},   {VK_RIGHT, -4},  {VK_RETURN, -5}, {VK_ACTION, -5},
    {VK_BACK, -8},   {VK_ESCAPE, -8},  {VK_DELETE, -8}, {VK_F1, -6},     {VK_F2, -7},     {VK_F3, -10},
    {VK_F4, -11},    {VK_F8, '*'},     {VK_F9, '#'},
};
static_assert(std::size(kVirtualKeys) == 15);

}  // namespace

int32_t Vorn_mapVirtualKey(int32_t virtualKey, intptr_t) {
  if (virtualKey >= '0' && virtualKey <= '9') {
    if (GetKeyState(VK_SHIFT) >= 0) return virtualKey;
    return virtualKey == '3' ? '#' : virtualKey == '8' ? '*' : 0;
  }
  for (const VirtualKeyRow& row : kVirtualKeys) {
    if (row.virtualKey == virtualKey) return row.keyCode;
  }
  return 0;
}

int32_t Vorn_gameActionToKeyCode(int32_t gameAction) {
  switch (gameAction) {
    case 1: case 100: return -1;   // UP
    case 2: case 102: return -3;   // LEFT
    case 5: case 103: return -4;   // RIGHT
    case 6: case 101: return -2;   // DOWN
    case 8: case 104: return -5;   // FIRE, SELECT
    case 9: return '1';            // GAME_A
    case 10: return '3';           // GAME_B
    case 11: return '7';           // GAME_C
    case 12: return '9';           // GAME_D
    case 105: return -6;           // SOFT1
    case 106: return -7;           // SOFT2
    case 107: return -11;          // END
    case 108: return -8;           // CLEAR
    default: return 0;
  }
}

int32_t Vorn_keyCodeToGameAction(int32_t keyCode) {
  switch (keyCode) {
    case -1: case '2': return 1;   // UP
    case -2: case '8': return 6;   // DOWN
    case -3: case '4': return 2;   // LEFT
    case -4: case '6': return 5;   // RIGHT
    case -5: case '5': return 8;   // FIRE
    case '1': return 9;
    case '3': return 10;
    case '7': return 11;
    case '9': return 12;
    case '0': case '#': case '*': case -6: case -7: case -8: case -10: case -11: case -12: return 0;
    default: return Vorn_isCharacterKeyCode(keyCode) ? 0 : -1;
  }
}

bool Vorn_isCharacterKeyCode(int32_t keyCode) {
  const bool control = keyCode < 0x20 || (keyCode >= 0x7F && keyCode < 0xA0);
  const bool surrogate = keyCode >= 0xD800 && keyCode <= 0xDFFF;
  return !control && !surrogate && keyCode <= 0xFFFF;
}

const char* Vorn_keyName(int32_t keyCode) {
  static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  if (keyCode >= '0' && keyCode <= '9') return kDigits[keyCode - '0'];
  switch (keyCode) {
    case -12: return "POWER";
    case -11: return "END";
    case -10: return "SEND";
    case -8: return "CLEAR";
    case -7: return "SOFT2";
    case -6: return "SOFT1";
    case -5: return "SELECT";
    case -4: return "RIGHT";
    case -3: return "LEFT";
    case -2: return "DOWN";
    case -1: return "UP";
    case '#': return "#";
    case '*': return "*";
    default: return nullptr;
  }
}

ScreenGeometry Vorn_screenGeometry() {
  ScreenGeometry g{};
  const int32_t width = GetSystemMetrics(SM_CXSCREEN);
  const int32_t height = GetSystemMetrics(SM_CYSCREEN);
  const int32_t bar = Vorn_softKeyBarHeight(width);
  g.width = width;
  g.fullScreenWidth = width;
  g.canvasHeight = height - 2 * bar;
  const bool testRunner = Vorn_getProperty("TCKRunnerMIDP.URL") != nullptr;
  g.fullScreenHeight = jpl_deviceinfo_supportSoftKey() == 0 && testRunner ? height - bar : height;
  g.background = 0xFFFFFF;
  g.depth = g_displayDepth;
  g.flags = (g_displayDepth >= 8 ? 1 : 0) | 0x1E;
  // The form window takes the geometry too.
  nativeForm_setScreenSize(g.fullScreenWidth, g.fullScreenHeight);
  return g;
}

void Vorn_displayNoop() {}

namespace {

// The pixels of DIB sections enter Java words (the ImageBuffer), so they come from the low region.
void* dibAlloc(size_t bytes) { return Vorn_lowAllocZeroed(bytes); }
void dibFree(void* bits, size_t) { Vorn_lowFree(bits); }

}  // namespace

void Vorn_createDibSection(vorn::ImageBuffer* buffer) {
  buffer->bitmap = 0;
  static const bool lowPixels = (WinceUi_SetDibSectionMemory(dibAlloc, dibFree), true);
  (void)lowPixels;
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = static_cast<LONG>(buffer->width);
  info.header.biHeight = -static_cast<LONG>(buffer->height);  // rows top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.header.biClrUsed = 3;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  // The stride is kept whole: images are at most 65535 pixels wide, so it needs 18 bits.
  buffer->stride = static_cast<uint32_t>(vorn::imageStride(buffer->width));
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  if (bitmap == nullptr) return;
  buffer->bitmap = vorn::wordFromPointer(bitmap);
  buffer->pixels = vorn::wordFromPointer(bits);
}

int32_t Vorn_deleteDibSection(vorn::ImageBuffer* buffer) {
  const BOOL deleted = DeleteObject(vorn::pointerFromWord<HBITMAP__>(buffer->bitmap));
  buffer->bitmap = 0;
  buffer->pixels = 0;  // the pixels went with the section
  return deleted ? 1 : 0;
}
