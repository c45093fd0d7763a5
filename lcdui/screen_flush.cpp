// The display's flush of its screen image. Until the form window shows the screen, a flush writes
// the picture to the PNG file named by VORN_SCREEN_PNG (when set), so people and scripts can see
// what a Canvas drew.
#include <wince_ui_testing.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/object_model.h"
#include "lcdui/image_buffer.h"
#include "lcdui/lcdui_services.h"

using namespace vorn;

extern "C" void Display_flushScreen(ClassObject*, ObjectHeader* image) {
  static const char* const path = std::getenv("VORN_SCREEN_PNG");
  const ImageBuffer* buffer = Vorn_getImageBuffer(image);
  if (path == nullptr || path[0] == 0 || buffer == nullptr || buffer->pixels == 0) return;
  WinceUi_Frame frame;
  frame.width = static_cast<int>(buffer->width);
  frame.height = static_cast<int>(buffer->height);
  frame.pixels.resize(static_cast<size_t>(buffer->width) * buffer->height);
  const auto* rows = pointerFromWord<const uint8_t>(buffer->pixels);
  for (uint32_t y = 0; y < buffer->height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(rows + static_cast<size_t>(y) * buffer->stride);
    std::copy(row, row + buffer->width, frame.pixels.begin() + static_cast<ptrdiff_t>(y) * buffer->width);
  }
  WinceUi_WritePng(path, &frame);
}
