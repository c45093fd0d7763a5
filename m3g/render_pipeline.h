// The drawing steps the queue renderer, the immediate render and the background clear share: an
// Appearance to GL state, vertex arrays, lights, sprites and the background copy.
#pragma once

#include <cstdint>

namespace vorn::m3g {

class Appearance;
class Background;
class Graphics3D;
class Light;
class Node;
class Sprite3D;
class Transform;
class VertexBuffer;

class Image2D;

// The image's level 0 as the bound texture (the renderer reads RGB, RGBA and paletted blocks in
// place, so this also re-specifies a level over a block that moved).
void m3g_uploadImage(const Image2D& image);
// The smallest power of two >= n for n in 1..1024; 0 otherwise.
int32_t m3g_nextPowerOfTwo(int32_t n);
// 1 when the box (16.16) is not wholly outside one of the three frustum planes.
int32_t m3g_isBoxVisible(const float planes[3][4], const int32_t* boxMin, const int32_t* boxMax);

// CompositingMode and Fog.
void m3g_applyCompositing(const Appearance& appearance);
// PolygonMode, Material (without diffuse) and both texture units with their uploads; an upload
// can leave OutOfMemoryError.
void m3g_applyAppearance(const Appearance& appearance, int32_t alpha);
// The diffuse colour with its alpha scaled by alpha (16.16).
void m3g_applyMaterialDiffuse(const Appearance& appearance, int32_t alpha);
// Positions (scaled by factor), normals and texture coordinates: false without positions or when a
// conversion failed.
bool m3g_bindVertexArrays(VertexBuffer& vertexBuffer, float factor);
// The default colour and the colour array with alpha scaled (16.16): false when the conversion
// failed.
bool m3g_bindColors(VertexBuffer& vertexBuffer, int32_t alpha);
// Picks one of the renderer's fast rasterizers for simple appearances, or resets the choice.
void m3g_selectRasterizerQuality(const Graphics3D& context, const Appearance& appearance);

// One Light to GL light `name` (positions taken through the current modelview).
void m3g_applyLight(const Light& light, uint32_t name);
// The context's light table to GL lights, for meshes of the given scope; Vx is the view in 16.16
// column order, V the view.
void m3g_setupContextLights(Graphics3D& context, int32_t scope, const int32_t* Vx, Transform& V);

// A sprite as screen-aligned textured quads (composites relative to root).
void m3g_drawSprite(Graphics3D& context, Sprite3D& sprite, Node* root);
void m3g_freeSpriteScratch();

// Clears the viewport with the background: the image copy or glClear.
void m3g_clearWithBackground(Graphics3D& context, const Background& background);

// Writes the cropped image over the viewport into a colour buffer (16-bit or 32-bit pixels),
// inside the clip rectangle; mode bit 0 repeats in x, bit 1 in y.
struct BackgroundBlit {
  uint8_t* buffer;
  int32_t bufferWidth, bufferHeight, bufferFormat;  // format 99: 2 bytes a pixel, 100: 4
  const uint8_t* image;
  int32_t imageFormat, imageWidth, imageHeight;
  uint8_t paletted;
  int32_t cropX, cropY, cropWidth, cropHeight;  // 16.16
  int32_t mode;
  int32_t viewportX, viewportY, viewportWidth, viewportHeight;
  int32_t clipX, clipY, clipWidth, clipHeight;
  const int32_t* color;  // 16.16 R, G, B, A
};
void m3g_blitBackgroundImage(const BackgroundBlit& blit);

}  // namespace vorn::m3g
