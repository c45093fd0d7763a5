// Stand-ins for the kernel routines and the DIB routines the LCDUI calls, for the rasteriser and
// sink tests that run without a VM: collections are counted, throws become C++ exceptions, DIB
// sections are low pixel memory with a made-up handle.
#include "tests/lcdui/phase1_services.h"

#include <cstring>

#include "lcdui/image_buffer.h"
#include "lcdui/pixel_memory.h"
#include "port/vorn_display.h"
#include "port/vorn_properties.h"

namespace vorn {

namespace test {
ServiceLog serviceLog;
}

int32_t VornKNI_CollectGarbage(int32_t mode) {
  test::serviceLog.collections.push_back(mode);
  if (test::serviceLog.onCollect) test::serviceLog.onCollect(mode);
  return 0;
}

void VornKNI_ThrowByCode(int32_t code) { throw test::ThrownCode{code}; }

}  // namespace vorn

using vorn::ImageBuffer;

void Vorn_createDibSection(ImageBuffer* buffer) {
  buffer->bitmap = 0;
  buffer->stride = static_cast<uint32_t>(vorn::imageStride(buffer->width));
  if (vorn::test::serviceLog.refuseDib) return;
  const size_t bytes = size_t{buffer->stride} * buffer->height;
  void* pixels = vorn::lcdui_allocPixelMemory(bytes);
  if (pixels == nullptr) return;
  std::memset(pixels, 0x5A, bytes);
  buffer->pixels = vorn::wordFromPointer(pixels);
  buffer->bitmap = 0x00800000u + 4 * static_cast<uint32_t>(++vorn::test::serviceLog.dibsMade);
}

int32_t Vorn_deleteDibSection(ImageBuffer* buffer) {
  if (buffer->bitmap == 0) return 0;
  vorn::lcdui_freePixelMemory(vorn::pointerFromWord<void>(buffer->pixels), size_t{buffer->stride} * buffer->height);
  buffer->bitmap = 0;
  buffer->pixels = 0;
  ++vorn::test::serviceLog.dibsDeleted;
  return 1;
}

const char* Vorn_getProperty(const char* name) {
  const auto& p = vorn::test::serviceLog.properties;
  const auto it = p.find(name);
  return it == p.end() ? nullptr : it->second.c_str();
}
