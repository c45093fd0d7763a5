// The LCDUI natives through the engine: the Java classes Graphics and Image (and their checks)
// run by test classes of the LCDUI test image, each with the normal heap and with the heap that
// collects and compacts at every allocation; the field layouts the natives and the 3D engine rely
// on; the demo picture written as a PNG.
#include <gtest/gtest.h>

#include <string>

#include "kernel/class_dictionary.h"
#include "kernel/image_dictionary.h"
#include "kernel/kni.h"
#include "lcdui/lcdui_services.h"
#include "port/vorn_display.h"
#include "port/vorn_properties.h"
#include "tests/lcdui/lcdui_vm.h"
#include "wince_hardware_testing.h"
#include "wince_ui_testing.h"

namespace vorn {
namespace {

using test::runInt;
using test::runRef;

class LcduiJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { test::startLcduiVm(GetParam()); }
  void TearDown() override {
    Vorn_removeProperty("com.vorn.imagebufferlimit");
    test::stopLcduiVm();
  }
};

TEST_P(LcduiJava, ImagesThroughTheMidpApi) { EXPECT_EQ(runInt("javax/microedition/lcdui/ImageChecks", "run"), 0); }

TEST_P(LcduiJava, GraphicsThroughTheMidpApi) { EXPECT_EQ(runInt("javax/microedition/lcdui/GraphicsChecks", "run"), 0); }

TEST_P(LcduiJava, ListsAndChoiceGroupsThroughTheMidpApi) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/ChoiceChecks", "run"), 0);
}

TEST_P(LcduiJava, GamePackageThroughTheMidpApi) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/game/GameChecks", "run"), 0);
}

TEST_P(LcduiJava, FormsItemsAlertsAndTextThroughTheMidpApi) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/ItemChecks", "run"), 0);
}

TEST_P(LcduiJava, DisplayChecksItsArgumentsFirst) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/DisplayChecks", "run"), 0);
}

// Display.vibrate and flashBacklight reach the device: the vibrator is LED 1 of the stand-in's
// LED model, switched on for the duration and off again by vibrate(0); the backlight is "BKL1:",
// put into its recorded state (full on).
TEST_P(LcduiJava, VibrateAndBacklightReachTheDevice) {
  constexpr int kLedOff = 0, kLedOn = 1;
  wince::resetHardware();
  EXPECT_EQ(runInt("javax/microedition/lcdui/DisplayChecks", "vibrate", {60000}), 1);
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kLedOn);
  EXPECT_EQ(wince::ledSettings(1).OnTime, 60000);
  EXPECT_EQ(runInt("javax/microedition/lcdui/DisplayChecks", "vibrate", {0}), 1);
  EXPECT_EQ(wince::ledSettings(1).OffOnBlink, kLedOff) << "vibrate(0) stops it";
  EXPECT_EQ(runInt("javax/microedition/lcdui/DisplayChecks", "flashBacklight", {500}), 1);
  const std::vector<wince::PowerRequest> power = wince::powerRequests();
  ASSERT_FALSE(power.empty());
  EXPECT_EQ(power.back().device, u"BKL1:");
  EXPECT_EQ(power.back().state, D0);
  wince::setLedCount(1);
  EXPECT_EQ(runInt("javax/microedition/lcdui/DisplayChecks", "vibrate", {100}), 0) << "no vibrator LED";
  wince::resetHardware();
}

TEST_P(LcduiJava, TheBudgetCollectsBeforeItRunsOutOfMemory) {
  Vorn_setProperty("com.vorn.imagebufferlimit", "64K");
  EXPECT_EQ(runInt("javax/microedition/lcdui/BudgetChecks", "run"), 0);
  EXPECT_EQ(lcdui_imageBudget.limit, 65536u);
}

TEST_P(LcduiJava, KeyCodesAndDisplayInformation) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/DeviceChecks", "run"), 0);
  const auto* name = reinterpret_cast<StringObject*>(runRef("javax/microedition/lcdui/DeviceChecks", "keyName",
                                                            {static_cast<uint32_t>(-4)}));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name->chars(), static_cast<size_t>(name->count)), u"RIGHT");
  ObjectHeader* info = runRef("javax/microedition/lcdui/DeviceChecks", "display");
  ASSERT_NE(info, nullptr);
  ClassObject* device = VornKNI_FindClass("javax/microedition/lcdui/DisplayDevice");
  const auto intField = [&](const char* f) {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(info) + VornKNI_FindField(device, f, "I", 0));
  };
  const auto boolField = [&](const char* f) {
    return *(reinterpret_cast<int8_t*>(info) + VornKNI_FindField(device, f, "Z", 0));
  };
  const ScreenGeometry s = Vorn_screenGeometry();
  EXPECT_EQ(intField("width"), s.width);
  EXPECT_EQ(intField("canvasHeight"), s.canvasHeight);
  EXPECT_EQ(intField("fullScreenHeight"), s.fullScreenHeight);
  EXPECT_EQ(intField("background"), 0xFFFFFF);
  EXPECT_EQ(intField("depth"), Vorn_displayDepth());
  EXPECT_EQ(boolField("doubleBuffered"), 1);
  // What a Canvas is given: pen presses, drags and releases, and the repeats of held keys.
  EXPECT_EQ(boolField("pointerEvents"), 1);
  EXPECT_EQ(boolField("pointerMotionEvents"), 1);
  EXPECT_EQ(boolField("repeatEvents"), 1);
  EXPECT_EQ(boolField("isColor"), 1);
  EXPECT_EQ(boolField("displayFlag4"), 1);
}

INSTANTIATE_TEST_SUITE_P(Heap, LcduiJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Normal"; });

class LcduiLayout : public test::LcduiVm {};

// The fields of Graphics and Image in the order the natives and the 3D binding read them.
TEST_F(LcduiLayout, GraphicsAndImageFieldsInTheirOrder) {
  struct Field {
    const char* name;
    const char* type;
  };
  const Field graphics[] = {{"hardClip", "B"},     {"translateX", "I"},  {"translateY", "I"},   {"clipX1", "I"},
                            {"clipY1", "I"},       {"clipX2", "I"},      {"clipY2", "I"},       {"hardX1", "I"},
                            {"hardY1", "I"},       {"hardX2", "I"},      {"hardY2", "I"},       {"color", "I"},
                            {"greyColor", "I"},    {"greyLevel", "I"},   {"pixel", "I"},        {"stroke", "I"},
                            {"font", "Ljavax/microedition/lcdui/Font;"}, {"reserved1", "I"},    {"reserved2", "I"},
                            {"targetBuffer", "I"}, {"target", "Ljavax/microedition/lcdui/Image;"},
                            {"reserved3", "Ljava/lang/Object;"},         {"reserved4", "Ljava/lang/Object;"},
                            {"screen", "B"}};
  ClassObject* g = VornKNI_FindClass("javax/microedition/lcdui/Graphics");
  uint32_t previous = 0;
  for (const Field& f : graphics) {
    const uint32_t offset = VornKNI_FindField(g, f.name, f.type, 0);
    EXPECT_GT(offset, previous) << f.name;
    previous = offset;
  }
  EXPECT_EQ(VornKNI_FindField(g, "translateX", "I", 0), 16u);
  EXPECT_EQ(VornKNI_FindField(g, "target", "Ljavax/microedition/lcdui/Image;", 0), 92u);
  ClassObject* image = VornKNI_FindClass("javax/microedition/lcdui/Image");
  EXPECT_EQ(VornKNI_FindField(image, "width", "I", 0), 12u);
  EXPECT_EQ(VornKNI_FindField(image, "height", "I", 0), 16u);
  EXPECT_EQ(VornKNI_FindField(image, "buffer", "[B", 0), 20u);
  ClassObject* immutable = VornKNI_FindClass("javax/microedition/lcdui/ImmutableImage");
  EXPECT_GT(VornKNI_FindField(immutable, "alpha", "[B", 0), VornKNI_FindField(image, "reserved", "I", 0));
}

// The drawing methods take the virtual slots 25 (drawLine) to 41 (getDisplayColor), the text
// methods 32 to 35 among them.
TEST_F(LcduiLayout, DrawingMethodsTakeTheirVirtualSlots) {
  const char* const methods[] = {"drawLine",    "fillRect",      "drawRect",  "drawRoundRect", "fillRoundRect",
                                 "fillArc",     "drawArc",       "drawString", "drawSubstring", "drawChar",
                                 "drawChars",   "drawImage",     "drawRegion", "copyArea",      "fillTriangle",
                                 "drawRGB",     "getDisplayColor"};
  const ClassObject* g = imageClass("javax/microedition/lcdui/Graphics");
  ASSERT_NE(g, nullptr);
  for (size_t k = 0; k < std::size(methods); ++k) {
    const uint16_t id = imageNames().methods.lookupCString(methods[k]);
    int found = 0;
    for (uint32_t i = 0; i < g->methodCount; ++i) {
      if (g->methods()[i].nameId != id) continue;
      EXPECT_EQ(g->methods()[i].vtableSlot, 25 + k) << methods[k];
      ++found;
    }
    EXPECT_EQ(found, 1) << methods[k];
  }
}

// The picture a Canvas would paint, drawn through the Java API into a screen-sized Image, written
// as a PNG into the build folder (lcdui_demo.png) for people to look at.
TEST_F(LcduiLayout, DemoPictureIsWrittenAsAPng) {
  ObjectHeader* image = runRef("javax/microedition/lcdui/Demo", "paint", {240, 320});
  ImageBuffer* buffer = Vorn_getImageBuffer(image);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->width, 240u);
  ASSERT_EQ(buffer->height, 320u);
  EXPECT_EQ(buffer->flags, kImageMutable);
  EXPECT_EQ(Vorn_getImageAlpha(buffer, image), nullptr);
  const WinceUi_Frame frame = test::writePicture(*buffer, "lcdui_demo.png");
  // The sky's top row, the grass, the sun.
  EXPECT_EQ(frame.at(5, 0), Vorn_rgb888To565(0x2060FF));
  EXPECT_EQ(frame.at(200, 250), Vorn_rgb888To565(0x30A040));
  EXPECT_EQ(frame.at(240 - 55, 45), Vorn_rgb888To565(0xFFD020));
}

}  // namespace
}  // namespace vorn
