// The LCDUI natives of Graphics and the image classes, the descriptor functions the 3D engine
// shares, and the key-code and display-information natives.
//
// Natives read the Java objects through field offsets looked up once by name. Every native that
// may allocate keeps the Java references it holds in root entries (NativeRootScope), and a
// descriptor or alpha plane pointer into a Java array as an interior root, so a collection that
// moves the arrays leaves them valid.
#include <cstdint>
#include <memory>

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/object_model.h"
#include "kernel/ref.h"
#include "kernel/vorn_assert.h"
#include "lcdui/font_cache.h"
#include "lcdui/image_sink.h"
#include "lcdui/lcdui_services.h"
#include "lcdui/raster.h"
#include "port/vorn_display.h"

namespace vorn {

namespace {

constexpr int32_t kInstanceField = 0;

// Offsets of the fields the natives read and write, found in the class image once.
struct LcduiFields {
  // javax/microedition/lcdui/Graphics
  uint32_t translateX, translateY, clipX1, clipY1, clipX2, clipY2, pixel, stroke, font, targetBuffer, target, screen;
  // javax/microedition/lcdui/Image and ImmutableImage
  uint32_t width, height, buffer, alpha;
  ClassObject* immutableImage;
  // javax/microedition/lcdui/DisplayDevice, in getDisplayInfo's order
  uint32_t info[15];
};

uint32_t field(ClassObject* cls, const char* name, const char* descriptor) {
  const uint32_t offset = VornKNI_FindField(cls, name, descriptor, kInstanceField);
  VORN_ASSERT_AT(offset != 0, "prf/midp/src/defaultLCDUI", __LINE__, "LCDUI field missing from the class image");
  return offset;
}

const LcduiFields& fields() {
  static const LcduiFields f = [] {
    LcduiFields r{};
    ClassObject* graphics = VornKNI_FindClass("javax/microedition/lcdui/Graphics");
    ClassObject* image = VornKNI_FindClass("javax/microedition/lcdui/Image");
    r.immutableImage = VornKNI_FindClass("javax/microedition/lcdui/ImmutableImage");
    ClassObject* device = VornKNI_FindClass("javax/microedition/lcdui/DisplayDevice");
    VORN_ASSERT_AT(graphics != nullptr && image != nullptr && r.immutableImage != nullptr && device != nullptr,
                   "prf/midp/src/defaultLCDUI", __LINE__, "LCDUI class missing from the class image");
    r.translateX = field(graphics, "translateX", "I");
    r.translateY = field(graphics, "translateY", "I");
    r.clipX1 = field(graphics, "clipX1", "I");
    r.clipY1 = field(graphics, "clipY1", "I");
    r.clipX2 = field(graphics, "clipX2", "I");
    r.clipY2 = field(graphics, "clipY2", "I");
    r.pixel = field(graphics, "pixel", "I");
    r.stroke = field(graphics, "stroke", "I");
    r.font = field(graphics, "font", "Ljavax/microedition/lcdui/Font;");
    r.targetBuffer = field(graphics, "targetBuffer", "I");
    r.target = field(graphics, "target", "Ljavax/microedition/lcdui/Image;");
    r.screen = field(graphics, "screen", "B");
    r.width = field(image, "width", "I");
    r.height = field(image, "height", "I");
    r.buffer = field(image, "buffer", "[B");
    r.alpha = field(r.immutableImage, "alpha", "[B");
    static const char* const kInfo[15][2] = {
        {"width", "I"}, {"canvasHeight", "I"}, {"fullScreenWidth", "I"}, {"fullScreenHeight", "I"},
        {"pointerEvents", "Z"}, {"doubleBuffered", "Z"}, {"pointerMotionEvents", "Z"}, {"repeatEvents", "Z"},
        {"background", "I"}, {"depth", "I"}, {"isColor", "Z"}, {"displayFlag1", "Z"}, {"displayFlag2", "Z"},
        {"displayFlag3", "Z"}, {"displayFlag4", "Z"}};
    for (int i = 0; i < 15; ++i) r.info[i] = field(device, kInfo[i][0], kInfo[i][1]);
    return r;
  }();
  return f;
}

template <class T>
T& at(ObjectHeader* object, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(object) + offset);
}

[[noreturn]] void raise(int32_t code) { VornKNI_ThrowByCode(code); }
void raiseIf(int32_t rasterResult) {
  if (rasterResult != kRasterOk) raise(rasterResult);
}

// A Graphics as the raster operations see it: its target buffer stored first, the translation,
// the clip, pixel, stroke and target.
struct GraphicsView {
  GraphicsRecord record;
  int64_t tx, ty;

  explicit GraphicsView(ObjectHeader* graphics) {
    const LcduiFields& f = fields();
    ImageBuffer* target = Vorn_getImageBuffer(referenceAt(graphics, f.target));
    at<uint32_t>(graphics, f.targetBuffer) = target != nullptr ? wordFromPointer(target) : 0;
    tx = at<int32_t>(graphics, f.translateX);
    ty = at<int32_t>(graphics, f.translateY);
    record.clipX1 = at<int32_t>(graphics, f.clipX1);
    record.clipY1 = at<int32_t>(graphics, f.clipY1);
    record.clipX2 = at<int32_t>(graphics, f.clipX2);
    record.clipY2 = at<int32_t>(graphics, f.clipY2);
    record.pixel = static_cast<uint16_t>(at<int32_t>(graphics, f.pixel));
    record.stroke = at<int32_t>(graphics, f.stroke);
    record.target = target;
  }
  GraphicsRecord solid() const {
    GraphicsRecord r = record;
    r.stroke = kStrokeSolid;
    return r;
  }
  int64_t x(int32_t v) const { return tx + v; }
  int64_t y(int32_t v) const { return ty + v; }
};

// ---- Building images through the sink -----------------------------------------------------------

// One image construction: the Image held in a registered root, a sink over it (destroyed when
// the native is left, also by a Java exception), and the root entries of what the sink points into.
struct ImageBuild {
  NativeRootScope roots;
  ObjectHeader* image;
  ImageSink* sink = nullptr;

  ImageBuild(ObjectHeader* self, bool isMutable) : image(self) {
    roots.push(&image);
    // The sink's context is the address of the variable holding the Image.
    sink = ImageSink_create(isMutable ? 1 : 0, jpl_lcdui_allocImageArray, jpl_lcdui_dropAlpha, &image);
    if (sink == nullptr) raise(kKniOutOfMemory);
  }
  ~ImageBuild() {
    if (sink != nullptr) sink->destroy(sink);
  }
  ImageBuild(const ImageBuild&) = delete;
  ImageBuild& operator=(const ImageBuild&) = delete;

  // Steps 3 to 5 of building an image: the descriptor array, the alpha plane (a new one of
  // width x height when newAlpha, else the Image's own when it has one), init. The descriptor and
  // alpha pointers become interior roots. Returns init's result.
  int32_t prepare(int32_t width, int32_t height, bool newAlpha) {
    sink->descriptorSize(sink, width, height);
    ArrayObject* descriptor = sink->allocArray(image, kImageDescriptorSize, 0);
    sink->descriptor = descriptor->elements<ImageBuffer>();
    roots.pushInterior(&sink->descriptor, descriptor);
    ArrayObject* alpha = nullptr;
    if (newAlpha) {
      alpha = sink->allocArray(image, static_cast<int32_t>(int64_t{width} * height), 1);
    } else if (image->descriptor->classObject.get() == fields().immutableImage) {
      alpha = pointerFromWord<ArrayObject>(referenceAt(image, fields().alpha).word());
    }
    if (alpha != nullptr) {
      sink->alpha = alpha->elements<uint8_t>();
      roots.pushInterior(&sink->alpha, alpha);
    }
    return sink->init(sink, width, height);
  }
};

// The size cap every constructor applies before it allocates: code 17 for a negative size or
// one the descriptor cannot hold.
void requireImageSize(int64_t width, int64_t height) {
  if (!imageSizeFits(width, height)) raise(kKniIllegalArgument);
}

}  // namespace

// ---- Descriptor functions ------------------------------------------------------------------------

ImageBuffer* Vorn_getImageBuffer(ObjectHeader* image) {
  if (image == nullptr) return nullptr;
  ArrayObject* buffer = pointerFromWord<ArrayObject>(referenceAt(image, fields().buffer).word());
  return buffer != nullptr ? buffer->elements<ImageBuffer>() : nullptr;
}

uint8_t* Vorn_getImageAlpha(ImageBuffer* buffer, ObjectHeader* image) {
  if (buffer == nullptr || image == nullptr) return nullptr;
  if ((buffer->flags & kImageTransparent) == 0 || (buffer->flags & kImageKeyColour) != 0) return nullptr;
  if (image->descriptor->classObject.get() != fields().immutableImage) return nullptr;
  ArrayObject* alpha = pointerFromWord<ArrayObject>(referenceAt(image, fields().alpha).word());
  return alpha != nullptr ? alpha->elements<uint8_t>() : nullptr;
}

ArrayObject* jpl_lcdui_allocImageArray(ObjectHeader* image, int32_t n, int32_t which) {
  const LcduiFields& f = fields();
  if (n == -1) {
    referenceAt(image, f.buffer) = nullptr;
    return nullptr;
  }
  NativeRootScope roots;
  roots.push(&image);
  ArrayObject* array = VornKNI_NewByteArray(n);
  if (array == nullptr) raise(kKniOutOfMemory);
  referenceAt(image, which != 0 ? f.alpha : f.buffer) = reinterpret_cast<ObjectHeader*>(array);
  return array;
}

void jpl_lcdui_dropAlpha(ImageSink* sink) {
  ObjectHeader* image = *static_cast<ObjectHeader**>(sink->context);
  if (image->descriptor->classObject.get() == fields().immutableImage) referenceAt(image, fields().alpha) = nullptr;
}

}  // namespace vorn

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::GraphicsRecord;
using vorn::ImageBuffer;
using vorn::ImageSink;
using vorn::ObjectHeader;
using vorn::StringObject;

// ---- Image natives ---------------------------------------------------------------------------------

extern "C" void jpl_lcdui_createMutableImage(ObjectHeader* self, int32_t width, int32_t height) {
  vorn::requireImageSize(width, height);
  vorn::ImageBuild build(self, true);
  build.prepare(width, height, false);
}

extern "C" void jpl_lcdui_createImageCopy(ObjectHeader* self, int32_t width, int32_t height, ObjectHeader* source) {
  vorn::requireImageSize(width, height);
  vorn::ImageBuild build(self, false);
  build.roots.push(&source);
  if (build.prepare(width, height, false) == 0) return;
  ImageBuffer* from = vorn::Vorn_getImageBuffer(source);
  if (from != nullptr) build.sink->copyFrom(build.sink, from);
}

extern "C" void jpl_lcdui_createTransformedImage(ObjectHeader* self, ObjectHeader* source, int32_t x, int32_t y,
                                                 int32_t width, int32_t height, int32_t transform) {
  const vorn::LcduiFields& f = vorn::fields();
  const int32_t w = vorn::at<int32_t>(self, f.width);
  const int32_t h = vorn::at<int32_t>(self, f.height);
  vorn::requireImageSize(w, h);
  vorn::ImageBuild build(self, false);
  build.roots.push(&source);
  if (build.prepare(w, h, false) == 0) return;
  ImageBuffer* from = vorn::Vorn_getImageBuffer(source);
  if (from == nullptr) return;
  ImageSink* sink = build.sink;
  // The source's plane is copied only into an image that has one.
  const uint8_t* fromAlpha = sink->alpha != nullptr ? vorn::Vorn_getImageAlpha(from, source) : nullptr;
  sink->copyRegion(sink, from, fromAlpha, x, y, width, height, transform);
  if (sink->alpha != nullptr) sink->finishAlpha(sink);
}

extern "C" void jpl_lcdui_createRGBImage(ObjectHeader* self, ArrayObject* rgb, int32_t width, int32_t height,
                                         int32_t processAlpha) {
  if (rgb == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (width < 0 || height < 0) vorn::raise(vorn::kKniIllegalArgument);
  if (int64_t{width} * height > rgb->length) vorn::raise(vorn::kKniArrayIndexOutOfBounds);
  vorn::requireImageSize(width, height);
  vorn::ImageBuild build(self, false);
  build.roots.push(&rgb);
  if (build.prepare(width, height, processAlpha != 0) == 0) return;
  build.sink->setARGB(build.sink, rgb->elements<int32_t>(), width, height, processAlpha);
}

extern "C" void Image_createImage(ObjectHeader* self, ArrayObject* data, int32_t offset, int32_t length) {
  if (data == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (offset < 0 || length < 0 || int64_t{offset} + length > data->length) {
    vorn::raise(vorn::kKniArrayIndexOutOfBounds);
  }
  vorn::ImageBuild build(self, false);
  const uint8_t* bytes = data->elements<uint8_t>() + offset;
  build.roots.pushInterior(&bytes, data);
  if (vorn::jpl_lcdui_decodeImage(build.sink, &bytes, length) != 0) {
    int32_t w = 0, h = 0;
    build.sink->getSize(build.sink, &w, &h);
    vorn::at<int32_t>(build.image, vorn::fields().width) = w;
    vorn::at<int32_t>(build.image, vorn::fields().height) = h;
  }
}

extern "C" void Image_getRGB(ObjectHeader* self, ArrayObject* rgb, int32_t offset, int32_t scanlength, int32_t x,
                             int32_t y, int32_t width, int32_t height) {
  if (rgb == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (width == 0 || height == 0) return;
  ImageBuffer* buffer = vorn::Vorn_getImageBuffer(self);
  if (buffer == nullptr) vorn::raise(vorn::kKniIllegalArgument);
  vorn::raiseIf(vorn::gfx_getRGB(rgb->elements<int32_t>(), rgb->length, offset, scanlength, x, y, width, height,
                                 *buffer, vorn::Vorn_getImageAlpha(buffer, self)));
}

extern "C" void Image_finalize(ObjectHeader* self) {
  ImageBuffer* buffer = vorn::Vorn_getImageBuffer(self);
  if (buffer != nullptr) vorn::jpl_lcdui_releaseImageBuffer(buffer);
}

extern "C" int32_t jpl_lcdui_identity(ClassObject*, int32_t value) { return value; }
extern "C" void jpl_lcdui_imageNop1(ClassObject*, int32_t) {}
extern "C" void jpl_lcdui_imageNop2(ClassObject*, int32_t) {}

// ---- Graphics natives -------------------------------------------------------------------------------

extern "C" void Graphics_drawLine(ObjectHeader* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const vorn::GraphicsView g(self);
  vorn::gfx_drawLine(g.record, g.x(x1), g.y(y1), g.x(x2), g.y(y2));
}

extern "C" void Graphics_fillRect(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height) {
  const vorn::GraphicsView g(self);
  vorn::gfx_fillRect(g.solid(), g.x(x), g.y(y), width, height);
}

extern "C" void Graphics_drawRect(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height) {
  const vorn::GraphicsView g(self);
  vorn::gfx_drawRect(g.record, g.x(x), g.y(y), width, height);
}

extern "C" void Graphics_drawRoundRect(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t arcWidth, int32_t arcHeight) {
  const vorn::GraphicsView g(self);
  if (width >= 2 && height >= 2) {
    vorn::gfx_drawRoundRect(g.record, g.x(x), g.y(y), width, height, arcWidth, arcHeight);
  } else {
    vorn::gfx_drawRect(g.record, g.x(x), g.y(y), width, height);
  }
}

extern "C" void Graphics_fillRoundRect(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t arcWidth, int32_t arcHeight) {
  const vorn::GraphicsView g(self);
  if (width >= 3 && height >= 3) {
    vorn::gfx_fillRoundRect(g.solid(), g.x(x), g.y(y), width, height, arcWidth, arcHeight);
  } else {
    vorn::gfx_fillRect(g.solid(), g.x(x), g.y(y), width, height);
  }
}

extern "C" void Graphics_fillArc(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t startAngle, int32_t arcAngle) {
  const vorn::GraphicsView g(self);
  int32_t start;
  int64_t arc;
  vorn::gfx_normaliseArc(startAngle, arcAngle, start, arc);
  vorn::gfx_fillArc(g.solid(), g.x(x), g.y(y), width, height, start, arc);
}

extern "C" void Graphics_drawArc(ObjectHeader* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t startAngle, int32_t arcAngle) {
  const vorn::GraphicsView g(self);
  int32_t start;
  int64_t arc;
  vorn::gfx_normaliseArc(startAngle, arcAngle, start, arc);
  vorn::gfx_drawArc(g.record, g.x(x), g.y(y), width, height, start, arc);
}

extern "C" void Graphics_fillTriangle(ObjectHeader* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                      int32_t y3) {
  const vorn::GraphicsView g(self);
  vorn::gfx_fillTriangle(g.solid(), g.x(x1), g.y(y1), g.x(x2), g.y(y2), g.x(x3), g.y(y3));
}

extern "C" void Graphics_drawImage(ObjectHeader* self, ObjectHeader* image, int32_t x, int32_t y, int32_t anchor) {
  if (image == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (vorn::jpl_lcdui_checkAnchor(anchor, vorn::kAnchorBaseline) == 0) vorn::raise(vorn::kKniIllegalArgument);
  const vorn::GraphicsView g(self);
  ImageBuffer* buffer = vorn::Vorn_getImageBuffer(image);
  if (buffer == nullptr) return;
  vorn::gfx_drawImage(g.record, g.x(x), g.y(y), anchor, *buffer, vorn::Vorn_getImageAlpha(buffer, image));
}

extern "C" void Graphics_drawRegion(ObjectHeader* self, ObjectHeader* source, int32_t xSrc, int32_t ySrc,
                                    int32_t width, int32_t height, int32_t transform, int32_t xDest, int32_t yDest,
                                    int32_t anchor) {
  if (source == nullptr) vorn::raise(vorn::kKniNullPointer);
  const vorn::LcduiFields& f = vorn::fields();
  const vorn::GraphicsView g(self);
  ImageBuffer* buffer = vorn::Vorn_getImageBuffer(source);
  const int64_t sourceWidth = vorn::at<int32_t>(source, f.width);
  const int64_t sourceHeight = vorn::at<int32_t>(source, f.height);
  if ((buffer != nullptr && buffer == g.record.target) || width < 0 || height < 0 || xSrc < 0 || ySrc < 0 ||
      (transform & ~7) != 0 || vorn::jpl_lcdui_checkAnchor(anchor, vorn::kAnchorBaseline) == 0 ||
      int64_t{xSrc} + width > sourceWidth || int64_t{ySrc} + height > sourceHeight) {
    vorn::raise(vorn::kKniIllegalArgument);
  }
  if (buffer == nullptr) return;
  vorn::raiseIf(vorn::gfx_drawRegion(g.record, *buffer, g.x(xDest), g.y(yDest), anchor, xSrc, ySrc, width, height,
                                     transform, true, false, vorn::Vorn_getImageAlpha(buffer, source), nullptr));
}

extern "C" void Graphics_copyArea(ObjectHeader* self, int32_t xSrc, int32_t ySrc, int32_t width, int32_t height,
                                  int32_t xDest, int32_t yDest, int32_t anchor) {
  const vorn::LcduiFields& f = vorn::fields();
  if (vorn::referenceAt(self, f.target).word() == 0 || vorn::at<int8_t>(self, f.screen) != 0) {
    vorn::VornKNI_ThrowNamed("java/lang/IllegalStateException");
    vorn::raise(vorn::kKniIllegalArgument);  // only when the class is not in the image
  }
  const vorn::GraphicsView g(self);
  if (g.record.target == nullptr) return;
  // The source region is in translated coordinates like the destination.
  vorn::raiseIf(vorn::gfx_copyArea(g.record, g.x(xSrc), g.y(ySrc), width, height, g.x(xDest), g.y(yDest), anchor));
}

extern "C" void Graphics_drawRGB(ObjectHeader* self, ArrayObject* rgb, int32_t offset, int32_t scanlength, int32_t x,
                                 int32_t y, int32_t width, int32_t height, int32_t processAlpha) {
  if (rgb == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (width == 0 || height == 0) return;
  const vorn::GraphicsView g(self);
  vorn::raiseIf(vorn::gfx_drawRGB(g.record, rgb->elements<int32_t>(), rgb->length, offset, scanlength, g.x(x), g.y(y),
                                  width, height, processAlpha != 0));
}

extern "C" int32_t Graphics_getDisplayColor(ObjectHeader*, int32_t colour) {
  return static_cast<int32_t>(Vorn_rgb565To888(Vorn_rgb888To565(static_cast<uint32_t>(colour) & 0xFFFFFF)));
}

extern "C" int32_t Graphics_colorToPixel(ClassObject*, int32_t colour, int32_t grey, int32_t isGrey) {
  return vorn::gfx_colorToPixelAtDepth(static_cast<uint32_t>(colour), grey, isGrey != 0, Vorn_displayDepth());
}

// ---- Key codes and display information ------------------------------------------------------------

extern "C" int32_t jpl_lcdui_getKeyCode(ClassObject*, int32_t gameAction) {
  return Vorn_gameActionToKeyCode(gameAction);
}

extern "C" int32_t jpl_lcdui_getGameAction(ClassObject*, int32_t keyCode) {
  const int32_t action = Vorn_keyCodeToGameAction(keyCode);
  if (action == -1) vorn::raise(vorn::kKniIllegalArgument);
  return action;
}

extern "C" StringObject* jpl_lcdui_getKeyName(ClassObject*, int32_t keyCode) {
  const char* name = Vorn_keyName(keyCode);
  StringObject* s = nullptr;
  if (name != nullptr) {
    s = vorn::VornKNI_NewStringFromUtf8OrNull(name);
  } else if (keyCode == ' ') {
    s = vorn::VornKNI_NewStringFromUtf8OrNull("SPACE");
  } else if (Vorn_isCharacterKeyCode(keyCode)) {
    const auto character = static_cast<char16_t>(keyCode);
    s = vorn::VornKNI_NewStringFromChars(&character, 1);
  } else {
    vorn::raise(vorn::kKniIllegalArgument);
  }
  if (s == nullptr) vorn::raise(vorn::kKniOutOfMemory);
  return s;
}

extern "C" void jpl_lcdui_getDisplayInfo(ClassObject*, ObjectHeader* info) {
  if (info == nullptr) vorn::raise(vorn::kKniNullPointer);
  const ScreenGeometry s = Vorn_screenGeometry();
  const uint32_t* at = vorn::fields().info;
  const int32_t ints[4] = {s.width, s.canvasHeight, s.fullScreenWidth, s.fullScreenHeight};
  for (int i = 0; i < 4; ++i) vorn::at<int32_t>(info, at[i]) = ints[i];
  // Pointer presses, drags and releases and held keys' repeats all reach a Canvas, double
  // buffered through the screen image.
  const int8_t capabilities[4] = {1, 1, 1, 1};
  for (int i = 0; i < 4; ++i) vorn::at<int8_t>(info, at[4 + i]) = capabilities[i];
  vorn::at<int32_t>(info, at[8]) = s.background;
  vorn::at<int32_t>(info, at[9]) = s.depth;
  for (int bit = 0; bit < 5; ++bit) vorn::at<int8_t>(info, at[10 + bit]) = static_cast<int8_t>((s.flags >> bit) & 1);
}

extern "C" void jpl_lcdui_nop(ClassObject*, int32_t) { Vorn_displayNoop(); }

// ---- Text -------------------------------------------------------------------------------------------

namespace vorn {
namespace {

// Draws n characters with the Graphics' font. With the vertical test (drawString, drawSubstring),
// text whose translated y lies more than a font height above the target or below the clip is
// skipped before any glyph is looked up.
void drawText(ObjectHeader* graphics, const GraphicsView& g, int32_t x, int32_t y, int32_t anchor,
              const char16_t* chars, int32_t n, bool verticalTest) {
  const FontSpec font = Vorn_fontSpec(referenceAt(graphics, fields().font));
  const int64_t ty = g.y(y);
  if (verticalTest && (ty > int64_t{g.record.clipY2} + font.height || ty < -int64_t{font.height})) return;
  gfx_drawChars(g.record, font.face, font.style, font.size, g.x(x), ty, anchor, chars, n);
}

void requireTextAnchor(int32_t anchor) {
  if (jpl_lcdui_checkAnchor(anchor, kAnchorVCenter) == 0) raise(kKniIllegalArgument);
}

}  // namespace
}  // namespace vorn

extern "C" void Graphics_drawString(ObjectHeader* self, StringObject* text, int32_t x, int32_t y, int32_t anchor) {
  if (text == nullptr) vorn::raise(vorn::kKniNullPointer);
  vorn::requireTextAnchor(anchor);
  const vorn::GraphicsView g(self);
  vorn::drawText(self, g, x, y, anchor, text->chars(), text->count, true);
}

extern "C" void Graphics_drawSubstring(ObjectHeader* self, StringObject* text, int32_t offset, int32_t length,
                                       int32_t x, int32_t y, int32_t anchor) {
  if (text == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (offset < 0 || length < 0 || int64_t{offset} + length > text->count) vorn::raise(vorn::kKniStringIndexOutOfBounds);
  vorn::requireTextAnchor(anchor);
  const vorn::GraphicsView g(self);
  vorn::drawText(self, g, x, y, anchor, text->chars() + offset, length, true);
}

extern "C" void Graphics_drawChar(ObjectHeader* self, int32_t character, int32_t x, int32_t y, int32_t anchor) {
  vorn::requireTextAnchor(anchor);
  const vorn::GraphicsView g(self);
  const char16_t one = static_cast<char16_t>(character);
  vorn::drawText(self, g, x, y, anchor, &one, 1, false);
}

extern "C" void Graphics_drawChars(ObjectHeader* self, ArrayObject* chars, int32_t offset, int32_t length, int32_t x,
                                   int32_t y, int32_t anchor) {
  if (chars == nullptr) vorn::raise(vorn::kKniNullPointer);
  if (offset < 0 || length < 0 || int64_t{offset} + length > chars->length) {
    vorn::raise(vorn::kKniArrayIndexOutOfBounds);
  }
  vorn::requireTextAnchor(anchor);
  const vorn::GraphicsView g(self);
  vorn::drawText(self, g, x, y, anchor, chars->elements<char16_t>() + offset, length, false);
}
