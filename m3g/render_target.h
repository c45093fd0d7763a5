// Render targets: the EGL set-up of the Graphics3D context (two configurations and GL contexts, a
// pixmap surface over an engine-owned colour buffer), binding and releasing targets, the pixel
// copies between a target and the colour buffer, the renderer hints, and the GL dispatch table with
// its redundant-state cache.
//
// The colour buffer has the layout of the bound target: RGB565 (2 bytes a pixel) for format 99,
// RGB565 plus alpha in a 32-bit word (4 bytes) for format 100; its rows are width x bytes apart and
// run from the top. A target's rows are `stride` bytes apart (an LCDUI image of odd width has a
// padded row), so copies step each buffer by its own row length.
#pragma once

#include <cstdint>

namespace vorn::m3g {

struct GLDispatchTable;

// A target as the bind, the copies and the background clear see it.
struct TargetDescriptor {
  int32_t format = 0;  // 99 RGB (2 bytes a pixel) or 100 RGBA (4 bytes a pixel)
  int32_t width = 0;
  int32_t height = 0;
  int32_t translateX = 0;
  int32_t translateY = 0;
  int32_t clipX = 0;
  int32_t clipY = 0;
  int32_t clipWidth = 0;
  int32_t clipHeight = 0;
  uint8_t* pixels = nullptr;
  int32_t stride = 0;  // bytes between the target's rows
};

// The bytes a pixel of a target format takes: 4 for RGBA, else 2.
inline int32_t targetBytesPerPixel(int32_t format) { return format == 100 ? 4 : 2; }

// The clip rectangle of a descriptor cut to the target: false when nothing is left.
bool clippedTargetRect(const TargetDescriptor& d, int32_t* x, int32_t* y, int32_t* w, int32_t* h);

}  // namespace vorn::m3g

// Creates the record of a context (key): EGL initialised with the first record, the two GL
// contexts, the dispatch table with its cache. OutOfMemoryError pending when memory runs out; a
// configuration or context EGL cannot give leaves the record without it (bind then fails).
void m3g_createRenderTarget(const void* key);
void m3g_destroyRenderTarget(const void* key);
// Makes the record's surface current with the context of its format (creating the surface when
// the target's address, size or format changed) and sets the bind state. 0 when the key has no
// record or the surface or context cannot be made current (OutOfMemoryError pending when memory
// ran out); 1 otherwise.
int32_t m3g_bindRenderTarget(const void* key, const vorn::m3g::TargetDescriptor& target, int32_t hints);
// eglMakeCurrent on the record's surface; nothing for a key without record or surface.
int32_t m3g_makeTargetCurrent(const void* key);
// The pixels of the clip rectangle (cut to the target) from the target into the colour buffer, and
// back. 0 when the key has no record or the record no buffer of the target's size.
int32_t m3g_copyIntoColorBuffer(const void* key, const vorn::m3g::TargetDescriptor& target);
int32_t m3g_copyOutOfColorBuffer(const void* key, const vorn::m3g::TargetDescriptor& target);
// The colour buffer of the target made current last (null before any), its size and layout.
uint8_t* m3g_currentColorBuffer();
int32_t m3g_currentColorBufferWidth();
int32_t m3g_currentColorBufferHeight();
int32_t m3g_currentColorBufferFormat();
// 0 for the RGB context, 1 for the RGBA one: the GL context whose texture names are in use now.
int32_t m3g_currentGLContextIndex();

// Fills the dispatch table with the renderer's entry points and installs the state cache.
void m3g_loadGLFunctions();
// The table of the renderer's entry points alone (no cache).
vorn::m3g::GLDispatchTable m3g_rendererFunctions();
// Replaces the fifteen cached slots with filters that drop calls repeating the cached state; the
// slots' previous functions receive the calls that pass.
void m3g_installGLStateCache();
// Forgets the cached state: the next call of every filter passes.
void m3g_invalidateGLStateCache();

// The renderer's rasterizer choice for the engine's quality values 32, 64, 128, 256, 512 and 1024;
// any other value does nothing. The reset goes back to the default rasterizer.
void m3g_setRenderQualityHint(int32_t quality);
void m3g_resetRenderQualityHint();
// The ambient-only flag of a GL light (GL_LIGHT0 + i).
void m3g_setLightFlag(uint32_t light, int32_t flag);
// glActiveTexture(GL_TEXTURE0 + unit), then texturing on or off on it.
void m3g_setTextureUnitEnabled(int32_t unit, uint8_t enabled);
