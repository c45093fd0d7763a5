// What the GL binding gives the image code: the Image2D formats with their stored sizes, the
// packers of the renderer's texel layouts, and the conversion of LCDUI RGB565 pixels into them.
//
// Stored layouts (the renderer's own, so textures upload without conversion): ALPHA and LUMINANCE
// one byte, LUMINANCE_ALPHA two (luminance, alpha), RGB an RGB565 little-endian half-word, RGBA the
// RGB565 half-word, the alpha byte and a zero byte.
#pragma once

#include <cstdint>

namespace vorn {
struct ObjectHeader;
}

namespace vorn::m3g {

// The values of the Java Image2D constants.
struct ImageFormat {
  enum : int32_t {
    ALPHA = 96,
    LUMINANCE = 97,
    LUMINANCE_ALPHA = 98,
    RGB = 99,
    RGBA = 100,
  };
};

// An LCDUI image as the engine reads it: RGB565 pixels (rows `stride` bytes apart, which for odd
// widths is more than width x 2) and its transparency: none, a key colour, or an alpha plane of
// width x height bytes in row order.
struct ImageSourceDescriptor {
  int16_t width;
  int16_t height;
  const uint16_t* pixels;
  int32_t stride;
  const uint8_t* alphaPlane;  // mode kSourceAlphaPlane
  uint16_t keyColor;          // mode kSourceKeyColor
  uint8_t mode;
};
inline constexpr uint8_t kSourceOpaque = 0;
inline constexpr uint8_t kSourceKeyColor = 1;
inline constexpr uint8_t kSourceAlphaPlane = 2;

}  // namespace vorn::m3g

// The capability and platform queries (what Graphics3D.getProperties reports). The screen size
// comes from the platform's system metrics; the largest viewport and sprite crop are the larger of
// the screen's width, its height and 512.
int32_t m3g_getScreenWidth();
int32_t m3g_getScreenHeight();
int32_t m3g_getMaxViewportWidth();
int32_t m3g_getMaxViewportHeight();
int32_t m3g_getMaxViewportDimension();
int32_t m3g_getMaxSpriteCropDimension();
// Features the renderer does not offer: 0.
int32_t m3g_getSupportAntialiasing();
int32_t m3g_getSupportTrueColor();
int32_t m3g_getSupportDithering();
int32_t m3g_getSupportMipmapping();
int32_t m3g_getSupportLocalCameraLighting();
// 1: textures are perspective-correct.
int32_t m3g_getSupportPerspectiveCorrection();
int32_t m3g_getMaxLights();               // 8
int32_t m3g_getMaxTextureDimension();     // 512
int32_t m3g_getNumTextureUnits();         // 2
int32_t m3g_getMaxTransformsPerVertex();  // 2
// 1: triangle strips are joined into one list before drawing.
int32_t m3g_isStripJoiningEnabled();

// The renderer's internal format of an Image2D format (paletted or not) and its pixel type.
int32_t m3g_getGLInternalFormat(int32_t format, int32_t paletted);
int32_t m3g_getGLPixelType(int32_t format);
// Stored bytes per pixel of a format: 1, 1, 2, 2, 4; 0 for any other value.
int32_t m3g_getBytesPerPixel(int32_t format);
// (R & 0xF8) << 8 | (G & 0xFC) << 3 | B >> 3, little-endian.
void m3g_packRGB565(uint8_t* out, const uint8_t* rgb);
// The RGB565 half-word, then alpha, then 0.
void m3g_packRGB565A8(uint8_t* out, const uint8_t* rgba);
// The descriptor of a Java LCDUI Image: its pixels and stride, and its transparency as its image
// buffer's flags say (an alpha plane, or the key colour, or none). 0 when the Image has no buffer.
int32_t m3g_getImageBuffer(vorn::ObjectHeader* image, vorn::m3g::ImageSourceDescriptor* source);
// Converts the source's pixels into the stored layout of format (width x height pixels at out);
// a format outside the five writes nothing.
void m3g_convertFromRGB565(const vorn::m3g::ImageSourceDescriptor& source, uint8_t* out, int32_t format);
