// The 2D rasteriser: software drawing straight into the RGB565 pixels of an ImageBuffer.
//
// Every operation takes a GraphicsRecord (what it reads of a Graphics: the clip, the display
// pixel, the stroke and the target buffer) and coordinates already translated. Coordinates and
// sizes are 64-bit: a translation added to a Java int cannot wrap, and geometry far outside the
// clip is clipped arithmetically before anything is walked, so huge coordinates cost no time.
//
// Operations that refuse their arguments return the exception code the native throws (see
// kRasterOk); everything else outside the clip or the target is silently not drawn.
#pragma once

#include <cstdint>

#include "lcdui/image_buffer.h"

namespace vorn {

inline constexpr int32_t kStrokeSolid = 0;
inline constexpr int32_t kStrokeDotted = 1;  // 4 pixels on, 3 off

// MIDP anchors.
inline constexpr int32_t kAnchorHCenter = 1;
inline constexpr int32_t kAnchorVCenter = 2;
inline constexpr int32_t kAnchorLeft = 4;
inline constexpr int32_t kAnchorRight = 8;
inline constexpr int32_t kAnchorTop = 16;
inline constexpr int32_t kAnchorBottom = 32;
inline constexpr int32_t kAnchorBaseline = 64;

// MIDP region transforms.
inline constexpr int32_t kTransNone = 0;
inline constexpr int32_t kTransMirrorRot180 = 1;
inline constexpr int32_t kTransMirror = 2;
inline constexpr int32_t kTransRot180 = 3;
inline constexpr int32_t kTransMirrorRot270 = 4;
inline constexpr int32_t kTransRot90 = 5;
inline constexpr int32_t kTransRot270 = 6;
inline constexpr int32_t kTransMirrorRot90 = 7;

// Result of an operation that checks its arguments: kRasterOk, or the exception code to throw
// (1 ArrayIndexOutOfBoundsException, 17 IllegalArgumentException).
inline constexpr int32_t kRasterOk = -1;
inline constexpr int32_t kRasterIndexOutOfBounds = 1;
inline constexpr int32_t kRasterIllegalArgument = 17;

// What the raster operations read of a Graphics (or of a Graphics-shaped record that an image
// constructor builds): the clip in absolute target coordinates (x2 and y2 exclusive), the display
// pixel, the stroke and the target buffer (null: the screen's draw slot).
struct GraphicsRecord {
  int32_t clipX1;
  int32_t clipY1;
  int32_t clipX2;
  int32_t clipY2;
  uint16_t pixel;
  int32_t stroke;
  ImageBuffer* target;
};

// The state of one raster operation, made by gfx_setupRaster. The clip is the Graphics clip cut
// to the target's bounds, so that nothing is ever written outside the target's pixels.
struct RasterState {
  int32_t clipX1;
  int32_t clipX2;
  int32_t clipY1;
  int32_t clipY2;
  uint16_t pixel;
  ImageBuffer* target;
  int32_t stroke;
  int32_t dotA;  // dot counters: the pattern starts at the first visible pixel
  int32_t dotB;
  uint8_t* pixels;  // the target's first pixel
  int64_t stride;
  bool screen;  // drawing into the screen's draw slot: drawn boxes join the dirty rectangle
};

// Fills state from the record; false when there is nothing to draw into (no target buffer and no
// screen buffer, or a buffer without pixels).
bool gfx_setupRaster(RasterState& state, const GraphicsRecord& graphics);
inline bool clipEmpty(const RasterState& s) { return s.clipX1 >= s.clipX2 || s.clipY1 >= s.clipY2; }
// Joins the box (inclusive corners) cut to the clip into the dirty rectangle when drawing into the
// screen.
void gfx_markDirty(const RasterState& state, int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// The dotted pattern: draws while the counter is >= 0; the counter counts down and wraps from
// below -2 back to 3, so a counter starting at 3 draws 4 pixels and skips 3.
inline bool gfx_dotStep(int32_t& counter) {
  const int32_t before = counter--;
  if (before < -2) counter = 3;
  return before >= 0;
}

// Writes the row span between x1 and x2 (in either order, inclusive) at row y with the state's
// stroke: 1 when the row was inside the clip, else 0.
int32_t gfx_fillSpan(int64_t x1, int64_t x2, int64_t y, RasterState& state);

void gfx_drawLine(const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
void gfx_fillRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height);
void gfx_drawRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height);
void gfx_fillTriangle(const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                      int64_t x3, int64_t y3);

// Arcs take start in 0..359 and arc >= 0 (gfx_normaliseArc); angles run counter-clockwise from
// 3 o'clock.
void gfx_normaliseArc(int64_t start, int64_t arc, int32_t& startOut, int64_t& arcOut);
void gfx_drawArc(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                 int32_t start, int64_t arc);
void gfx_fillArc(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                 int32_t start, int64_t arc);
void gfx_drawRoundRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                       int64_t arcWidth, int64_t arcHeight);
void gfx_fillRoundRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                       int64_t arcWidth, int64_t arcHeight);

// Copies a region of source (x_src, y_src, width, height), transformed, to (x, y) placed by
// anchor. blend: draw through the source's transparency; copyAlpha: copy the source's alpha
// bytes into destinationAlpha (image construction). Returns kRasterOk or 17 for a region outside
// the source.
int32_t gfx_drawRegion(const GraphicsRecord& g, const ImageBuffer& source, int64_t x, int64_t y,
                       int32_t anchor, int64_t xSrc, int64_t ySrc, int64_t width, int64_t height,
                       int32_t transform, bool blend, bool copyAlpha, const uint8_t* sourceAlpha,
                       uint8_t* destinationAlpha);
// The whole source, untransformed, blended.
void gfx_drawImage(const GraphicsRecord& g, int64_t x, int64_t y, int32_t anchor,
                   const ImageBuffer& source, const uint8_t* sourceAlpha);
// 0xAARRGGBB values of rgb[0..length) drawn at (x, y); rows scanlength apart. Returns kRasterOk
// or 1 for a slice outside the array.
int32_t gfx_drawRGB(const GraphicsRecord& g, const int32_t* rgb, int32_t length, int64_t offset,
                    int64_t scanlength, int64_t x, int64_t y, int64_t width, int64_t height,
                    bool processAlpha);
// Copies a region of the target to (xDest, yDest) placed by anchor; overlapping regions are
// safe. Returns kRasterOk or 17 for a source region outside the target.
int32_t gfx_copyArea(const GraphicsRecord& g, int64_t xSrc, int64_t ySrc, int64_t width,
                     int64_t height, int64_t xDest, int64_t yDest, int32_t anchor);
// Reads pixels of buffer back as 0xAARRGGBB into rgb[0..length). Returns kRasterOk, 17 for a
// region outside the buffer or |scanlength| < width, 1 for a slice outside the array.
int32_t gfx_getRGB(int32_t* rgb, int32_t length, int64_t offset, int64_t scanlength, int64_t x,
                   int64_t y, int64_t width, int64_t height, const ImageBuffer& buffer,
                   const uint8_t* alpha);

// Draws n characters in the font of face, style and size (lcdui/font_cache.h) at (x, y) placed by
// anchor (VCENTER is not valid for text): the box is as wide as the characters' ink extent and as
// high as the font's ascent + descent; BASELINE places the font's baseline at y. Characters after
// the pen passes the clip's right edge are not looked at.
void gfx_drawChars(const GraphicsRecord& g, int32_t face, int32_t style, int32_t size, int64_t x, int64_t y,
                   int32_t anchor, const char16_t* chars, int32_t n);

// The display pixel of a colour (0x00RRGGBB in the low 24 bits) at a display depth: RGB565 from 8
// bits up, else the grey palette of a 1, 2 or 4-bit display (grey given when isGrey, else from the
// colour); any other depth below 8 gives 0.
uint16_t gfx_colorToPixelAtDepth(uint32_t colour, int32_t grey, bool isGrey, int32_t depth);

// 1 when anchor is 0 or a valid combination without the forbidden bits, else 0.
int32_t jpl_lcdui_checkAnchor(int32_t anchor, int32_t forbidden);
// Moves (x, y) from the anchor point to the top-left corner of a width x height box.
void gfx_applyAnchor(int32_t anchor, int64_t width, int64_t height, int64_t& x, int64_t& y);

// The 5-bit blend of one RGB565 source pixel over a destination pixel, weight w5 in 0..31.
inline uint16_t gfx_blend565(uint32_t destination, uint32_t source, uint32_t w5) {
  const uint32_t d = (destination | destination << 16) & 0x07E0F81Fu;
  const uint32_t s = (source | source << 16) & 0x07E0F81Fu;
  const uint32_t r = (d + (((s - d) * w5) >> 5)) & 0x07E0F81Fu;
  return static_cast<uint16_t>((r | r >> 16) & 0xFFFFu);
}

// The screen: the draw slot the raster operations use for a Graphics without target buffer, the
// slot the 3D engine reads for the same case, and the dirty rectangle (inclusive corners), which
// starts at 0, 0, 0, 0 and only grows.
struct LcduiScreen {
  ImageBuffer* drawSlot;
  ImageBuffer* slot3d;
  int32_t dirtyMinX;
  int32_t dirtyMinY;
  int32_t dirtyMaxX;
  int32_t dirtyMaxY;
};
extern LcduiScreen lcdui_screen;

void Vorn_addDirtyRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace vorn
