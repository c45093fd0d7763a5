// The text natives of Font and Graphics called as compiled Java calls them: their argument checks
// in one table, the vertical test of drawString, and Font through its Java API.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "lcdui/font_cache.h"
#include "lcdui/lcdui_services.h"
#include "port/vorn_display.h"
#include "port/vorn_properties.h"
#include "wince_ui_testing.h"
#include "tests/lcdui/lcdui_vm.h"
#include "tests/support/core_font_folder.h"
#include "tests/support/text_ink.h"

using vorn::ArrayObject;
using vorn::ObjectHeader;
using vorn::StringObject;

extern "C" {
int32_t Font_charWidth(ObjectHeader* self, int32_t c);
int32_t Font_charsWidth(ObjectHeader* self, ArrayObject* chars, int32_t offset, int32_t length);
int32_t Font_stringWidth(ObjectHeader* self, StringObject* text);
int32_t Font_substringWidth(ObjectHeader* self, StringObject* text, int32_t offset, int32_t length);
void Graphics_drawString(ObjectHeader* self, StringObject* text, int32_t x, int32_t y, int32_t anchor);
void Graphics_drawSubstring(ObjectHeader* self, StringObject* text, int32_t offset, int32_t length, int32_t x,
                            int32_t y, int32_t anchor);
void Graphics_drawChar(ObjectHeader* self, int32_t character, int32_t x, int32_t y, int32_t anchor);
void Graphics_drawChars(ObjectHeader* self, ArrayObject* chars, int32_t offset, int32_t length, int32_t x, int32_t y,
                        int32_t anchor);
}

namespace vorn {
namespace {

using test::runInt;
using test::runRef;
using test::thrownBy;

constexpr int32_t kTopLeft = kAnchorTop | kAnchorLeft;

// A Font, a Graphics, the text "Hello" as a String and as a char[], held as roots.
class TextNatives : public test::LcduiVm {
 protected:
  void SetUp() override {
    LcduiVm::SetUp();
    roots_ = std::make_unique<NativeRootScope>();
    roots_->push(&font);
    roots_->push(&graphics);
    roots_->push(&text);
    roots_->push(&chars);
    font = runRef("javax/microedition/lcdui/Font", "getDefaultFont");
    graphics = runRef("javax/microedition/lcdui/FontChecks", "graphics");
    text = VornKNI_NewStringFromChars(u"Hello", 5);
    chars = heap::VornRT_newArray(5, VornKNI_FindClass("[C"));
    std::copy_n(u"Hello", 5, chars->elements<char16_t>());
  }
  void TearDown() override {
    roots_.reset();
    LcduiVm::TearDown();
  }
  // The sum of the advances of text[offset, offset + length).
  int32_t advances(int32_t offset, int32_t length) {
    int32_t advance = 0;
    FontCache_charsWidth(kFaceSystem, 0, kSizeMedium, u"Hello" + offset, length, &advance);
    return advance;
  }

  ObjectHeader* font = nullptr;
  ObjectHeader* graphics = nullptr;
  StringObject* text = nullptr;
  ArrayObject* chars = nullptr;

 private:
  std::unique_ptr<NativeRootScope> roots_;
};

// Every range the measuring and drawing natives check, with the exception each throws or the
// width it returns: charsWidth and drawChars refuse with ArrayIndexOutOfBoundsException (code 1),
// substringWidth and drawSubstring with StringIndexOutOfBoundsException (code 16), a null text is
// NullPointerException (code 0), VCENTER IllegalArgumentException (code 17), and the range is
// checked before the anchor.
TEST_F(TextNatives, RangeCasesOfTheTextNatives) {
  const char* const kNull = "java/lang/NullPointerException";
  const char* const kArray = "java/lang/ArrayIndexOutOfBoundsException";
  const char* const kString = "java/lang/StringIndexOutOfBoundsException";
  const char* const kArgument = "java/lang/IllegalArgumentException";
  enum Call { kCharsWidth, kSubstringWidth, kStringWidth, kDrawChars, kDrawSubstring, kDrawString, kDrawChar };
  struct Case {
    Call call;
    bool null;
    int32_t offset, length, anchor;
    const char* thrown;  // null: returns the advances of [offset, offset + length) (0 for drawing)
  } const cases[] = {
      {kCharsWidth, false, 0, 5, 0, nullptr},
      {kCharsWidth, false, 1, 3, 0, nullptr},
      {kCharsWidth, false, 5, 0, 0, nullptr},  // length 0 at the end
      {kCharsWidth, false, 0, 0, 0, nullptr},
      {kCharsWidth, false, 6, 0, 0, kArray},
      {kCharsWidth, false, -1, 1, 0, kArray},
      {kCharsWidth, false, 0, -1, 0, kArray},
      {kCharsWidth, false, 2, 4, 0, kArray},
      {kCharsWidth, false, 0, 6, 0, kArray},
      {kCharsWidth, false, INT_MAX, INT_MAX, 0, kArray},
      {kCharsWidth, false, 1, INT_MAX, 0, kArray},
      {kCharsWidth, true, 0, 0, 0, kNull},
      {kSubstringWidth, false, 0, 5, 0, nullptr},
      {kSubstringWidth, false, 2, 3, 0, nullptr},
      {kSubstringWidth, false, 5, 0, 0, nullptr},  // offset = count, len 0
      {kSubstringWidth, false, 6, 0, 0, kString},  // offset = count + 1
      {kSubstringWidth, false, -1, 0, 0, kString},
      {kSubstringWidth, false, 0, -1, 0, kString},
      {kSubstringWidth, false, 3, 3, 0, kString},
      {kSubstringWidth, false, INT_MAX, 1, 0, kString},
      {kSubstringWidth, true, 0, 0, 0, kNull},
      {kStringWidth, false, 0, 5, 0, nullptr},
      {kStringWidth, true, 0, 0, 0, kNull},
      {kDrawChars, false, 0, 5, kTopLeft, nullptr},
      {kDrawChars, false, 5, 0, 0, nullptr},
      {kDrawChars, false, 6, 0, 0, kArray},
      {kDrawChars, false, 4, -2, kAnchorVCenter, kArray},  // the range first
      {kDrawChars, false, 0, 5, kAnchorVCenter | kAnchorLeft, kArgument},
      {kDrawChars, true, 0, 0, 0, kNull},
      {kDrawSubstring, false, 1, 4, kAnchorBaseline | kAnchorHCenter, nullptr},
      {kDrawSubstring, false, 5, 0, 0, nullptr},
      {kDrawSubstring, false, 6, 0, 0, kString},
      {kDrawSubstring, false, 6, 0, kAnchorVCenter, kString},
      {kDrawSubstring, false, 0, 1, kAnchorVCenter, kArgument},
      {kDrawSubstring, true, 0, 0, kAnchorVCenter, kNull},
      {kDrawString, false, 0, 0, kAnchorBottom | kAnchorRight, nullptr},
      {kDrawString, false, 0, 0, kAnchorVCenter, kArgument},
      {kDrawString, false, 0, 0, kAnchorTop | kAnchorBottom, kArgument},
      {kDrawString, false, 0, 0, 128, kArgument},
      {kDrawString, true, 0, 0, kAnchorVCenter, kNull},
      {kDrawChar, false, 0, 0, kAnchorHCenter | kAnchorBaseline, nullptr},
      {kDrawChar, false, 0, 0, kAnchorVCenter | kAnchorHCenter, kArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.offset) + "," + std::to_string(c.length) + " " +
                 std::to_string(c.anchor) + (c.null ? " null" : ""));
    ArrayObject* a = c.null ? nullptr : chars;
    StringObject* s = c.null ? nullptr : text;
    int32_t result = 0;
    ClassObject* thrown = thrownBy([&] {
      switch (c.call) {
        case kCharsWidth: result = Font_charsWidth(font, a, c.offset, c.length); break;
        case kSubstringWidth: result = Font_substringWidth(font, s, c.offset, c.length); break;
        case kStringWidth: result = Font_stringWidth(font, s); break;
        case kDrawChars: Graphics_drawChars(graphics, a, c.offset, c.length, 0, 0, c.anchor); break;
        case kDrawSubstring: Graphics_drawSubstring(graphics, s, c.offset, c.length, 0, 0, c.anchor); break;
        case kDrawString: Graphics_drawString(graphics, s, 0, 0, c.anchor); break;
        case kDrawChar: Graphics_drawChar(graphics, u'H', 0, 0, c.anchor); break;
      }
    });
    if (c.thrown != nullptr) {
      EXPECT_EQ(thrown, VornKNI_FindClass(c.thrown));
    } else {
      EXPECT_EQ(thrown, nullptr);
      const bool measures = c.call == kCharsWidth || c.call == kSubstringWidth || c.call == kStringWidth;
      EXPECT_EQ(result, measures ? advances(c.offset, c.length) : 0);
    }
  }
  EXPECT_EQ(Font_charWidth(font, u'H'), advances(0, 1));
  EXPECT_GT(advances(0, 5), advances(1, 3));
}

// drawString and drawSubstring skip text whose translated y is more than a font height above the
// target or below the clip, before any glyph is rendered; drawChar and drawChars have no such test
// and always look their glyphs up.
TEST_F(TextNatives, TextFarOutsideVerticallyRendersNoGlyph) {
  const int32_t height = Vorn_fontSpec(font).height;
  ASSERT_GT(height, 0);
  const int32_t clipY2 = 20;
  struct Case {
    bool string;  // drawString, else drawChar
    int32_t y;
    bool rendered;
  } const cases[] = {
      {true, clipY2 + height, true},  {true, clipY2 + height + 1, false}, {true, -height, true},
      {true, -height - 1, false},     {true, 1 << 30, false},            {false, 1 << 30, true},
      {false, -(1 << 30), true},
  };
  char16_t next = u'A';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const uint32_t before = lcdui_glyphRasteriser.renders;
    const char16_t glyph = next++;
    if (c.string) {
      StringObject* one = VornKNI_NewStringFromChars(&glyph, 1);
      Graphics_drawString(graphics, one, 0, c.y, kTopLeft);
    } else {
      Graphics_drawChar(graphics, glyph, 0, c.y, kTopLeft);
    }
    EXPECT_EQ(lcdui_glyphRasteriser.renders, before + (c.rendered ? 1 : 0));
  }
}

class FontJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Three different pixel sizes, so that sizes differ in the checks.
    Vorn_setProperty("deviceinfo.javafont.sizesmall", "10");
    Vorn_setProperty("deviceinfo.javafont.sizelarge", "18");
    test::startLcduiVm(GetParam());
  }
  void TearDown() override {
    test::stopLcduiVm();
    Vorn_removeProperty("deviceinfo.javafont.sizesmall");
    Vorn_removeProperty("deviceinfo.javafont.sizelarge");
  }
};

TEST_P(FontJava, FontsThroughTheMidpApi) { EXPECT_EQ(runInt("javax/microedition/lcdui/FontChecks", "run"), 0); }

// "Hello" in every size and style and at every text anchor, drawn through the Java API into a
// screen-sized Image and written as a PNG into the build folder (lcdui_text.png) for people to look
// at. The ink of each string lines up with what its Font reports (stringWidth, height, baseline).
TEST_P(FontJava, TextDemoInkLinesUpWithStringWidth) {
  Vorn_setProperty("deviceinfo.javafont.sizemedium", "14");
  Vorn_setProperty("deviceinfo.javafont.sizelarge", "19");
  ObjectHeader* image = runRef("javax/microedition/lcdui/TextDemo", "paint", {240, 320});
  Vorn_removeProperty("deviceinfo.javafont.sizemedium");
  ImageBuffer* buffer = Vorn_getImageBuffer(image);
  ASSERT_NE(buffer, nullptr);
  const WinceUi_Frame frame = test::writePicture(*buffer, "lcdui_text.png");

  const auto* placed = reinterpret_cast<ArrayObject*>(runRef("javax/microedition/lcdui/TextDemo", "placed"));
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(placed->length, (8 * 3 + 9) * testsupport::kTextRecord);
  const uint16_t text = Vorn_rgb888To565(0x102060);
  for (int32_t i = 0; i < placed->length; i += testsupport::kTextRecord) {
    SCOPED_TRACE("string " + std::to_string(i / testsupport::kTextRecord));
    testsupport::expectInkLinesUp(placed->elements<int32_t>() + i, 240, 320,
                                  [&](int32_t x, int32_t y) { return frame.at(x, y) == text; });
  }
}

INSTANTIATE_TEST_SUITE_P(Heap, FontJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Normal"; });

// A machine with only the core DejaVu files (Debian's fonts-dejavu-core, without the oblique and
// italic ones): the same checks hold, among them a monospaced italic font whose characters are all
// one width. The folder is in place before the VM starts.
class FontJavaCoreFonts : public FontJava {
  testsupport::CoreFontFolder fonts_;
};

TEST_P(FontJavaCoreFonts, FontsThroughTheMidpApiWithoutTheItalicFiles) {
  EXPECT_EQ(runInt("javax/microedition/lcdui/FontChecks", "run"), 0);
}

INSTANTIATE_TEST_SUITE_P(Heap, FontJavaCoreFonts, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
