// The VM over the LCDUI test image, for tests of the natives and of code that throws Java
// exceptions or collects: kernel classes, heap and engine started, the boot initialisers run, the
// image budget and the screen slots as at program start, the font cache made as the UI's start
// makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "lcdui/font_cache.h"
#include "lcdui/image_sink.h"
#include "lcdui/raster.h"
#include "tests/kernel/engine_fixture.h"
#include "wince_ui_testing.h"

namespace vorn::test {

// debug: the heap collects and compacts at every allocation, so a reference a native fails to
// register as a root moves under it.
inline void startLcduiVm(bool debug) {
  lcdui_imageBudget = ImageBudget{};
  lcdui_screen = LcduiScreen{};
  Vorn_fontCacheInit();
  // Natives find classes and fields by name through the run-time side of the dictionary.
  startVmWithRuntimeTypes(debug);
  runBootInitialisers();
}

inline void stopLcduiVm() {
  stopVm();
  Vorn_fontCacheTerm();
}

// The class of the exception a call threw, or null when it returned.
template <class F>
ClassObject* thrownBy(F&& f) {
  try {
    f();
  } catch (const JavaThrow& t) {
    return t.exception->descriptor->classObject.get();
  }
  return nullptr;
}

inline int32_t runInt(const char* className, const char* method, std::vector<uint32_t> args = {}) {
  return static_cast<int32_t>(engine::callJava(methodOf(className, method), args.data()));
}

inline ObjectHeader* runRef(const char* className, const char* method, std::vector<uint32_t> args = {}) {
  return pointerFromWord<ObjectHeader>(static_cast<uint32_t>(engine::callJava(methodOf(className, method), args.data())));
}

// The pixels of an image buffer as a frame, written as a PNG named name into the build folder
// (VORN_LCDUI_OUTPUT_DIR) for people to look at.
inline WinceUi_Frame writePicture(const ImageBuffer& buffer, const char* name) {
  WinceUi_Frame frame;
  frame.width = static_cast<int>(buffer.width);
  frame.height = static_cast<int>(buffer.height);
  for (uint32_t y = 0; y < buffer.height; ++y) {
    const uint16_t* row = imageRow(buffer, y);
    frame.pixels.insert(frame.pixels.end(), row, row + buffer.width);
  }
  const std::string path = std::string(VORN_LCDUI_OUTPUT_DIR) + "/" + name;
  EXPECT_TRUE(WinceUi_WritePng(path.c_str(), &frame)) << path;
  return frame;
}

class LcduiVm : public ::testing::Test {
 protected:
  void SetUp() override { startLcduiVm(false); }
  void TearDown() override { stopLcduiVm(); }
};

}  // namespace vorn::test
