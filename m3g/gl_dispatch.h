// GLDispatchTable: the 57 function pointers through which the engine makes every OpenGL ES call.
//
// The slot order is fixed (slot 12 stays empty, slot 46 is the engine's own texture-unit switch),
// so a redundant-state cache can overlay chosen slots and tests can record the call stream by
// filling the table with their own functions. The renderer's entry points are installed by the
// GL binding; until then every slot is null and the engine makes no GL call.
#pragma once

#include <cstddef>

#include "gles/GLES/gl.h"

namespace vorn::m3g {

// Enables or disables texturing on a unit (0 or 1).
using SetTextureUnitEnabledFn = void (*)(GLint unit, GLboolean enabled);

struct GLDispatchTable {
  decltype(&::glTexEnvxv) glTexEnvxv;                          // 0
  decltype(&::glPushMatrix) glPushMatrix;                      // 1
  decltype(&::glFogx) glFogx;                                  // 2
  decltype(&::glDepthRangex) glDepthRangex;                    // 3
  decltype(&::glPopMatrix) glPopMatrix;                        // 4
  decltype(&::glClientActiveTexture) glClientActiveTexture;    // 5
  decltype(&::glScissor) glScissor;                            // 6
  decltype(&::glAlphaFuncx) glAlphaFuncx;                      // 7
  decltype(&::glMultMatrixf) glMultMatrixf;                    // 8
  decltype(&::glViewport) glViewport;                          // 9
  decltype(&::glPolygonOffset) glPolygonOffset;                // 10
  decltype(&::glMaterialx) glMaterialx;                        // 11
  void (*unused12)();                                          // 12
  decltype(&::glVertexPointer) glVertexPointer;                // 13
  decltype(&::glPixelStorei) glPixelStorei;                    // 14
  decltype(&::glActiveTexture) glActiveTexture;                // 15
  decltype(&::glDisableClientState) glDisableClientState;      // 16
  decltype(&::glEnable) glEnable;                              // 17
  decltype(&::glColor4x) glColor4x;                            // 18
  decltype(&::glTexEnvx) glTexEnvx;                            // 19
  decltype(&::glTexCoordPointer) glTexCoordPointer;            // 20
  decltype(&::glBlendFunc) glBlendFunc;                        // 21
  decltype(&::glNormalPointer) glNormalPointer;                // 22
  decltype(&::glClearDepthx) glClearDepthx;                    // 23
  decltype(&::glShadeModel) glShadeModel;                      // 24
  decltype(&::glFogxv) glFogxv;                                // 25
  decltype(&::glTexParameterx) glTexParameterx;                // 26
  decltype(&::glGenTextures) glGenTextures;                    // 27
  decltype(&::glFogf) glFogf;                                  // 28
  decltype(&::glFrontFace) glFrontFace;                        // 29
  decltype(&::glClearColorx) glClearColorx;                    // 30
  decltype(&::glDrawArrays) glDrawArrays;                      // 31
  decltype(&::glLightModelxv) glLightModelxv;                  // 32
  decltype(&::glHint) glHint;                                  // 33
  decltype(&::glLightxv) glLightxv;                            // 34
  decltype(&::glGetError) glGetError;                          // 35
  decltype(&::glLightx) glLightx;                              // 36
  decltype(&::glLoadMatrixf) glLoadMatrixf;                    // 37
  decltype(&::glColorMask) glColorMask;                        // 38
  decltype(&::glLightModelx) glLightModelx;                    // 39
  decltype(&::glDisable) glDisable;                            // 40
  decltype(&::glEnableClientState) glEnableClientState;        // 41
  decltype(&::glDepthMask) glDepthMask;                        // 42
  decltype(&::glMaterialxv) glMaterialxv;                      // 43
  decltype(&::glDepthFunc) glDepthFunc;                        // 44
  decltype(&::glClear) glClear;                                // 45
  SetTextureUnitEnabledFn setTextureUnitEnabled;               // 46
  decltype(&::glLoadIdentity) glLoadIdentity;                  // 47
  decltype(&::glCompressedTexImage2D) glCompressedTexImage2D;  // 48
  decltype(&::glColorPointer) glColorPointer;                  // 49
  decltype(&::glDeleteTextures) glDeleteTextures;              // 50
  decltype(&::glDrawElements) glDrawElements;                  // 51
  decltype(&::glTexImage2D) glTexImage2D;                      // 52
  decltype(&::glMatrixMode) glMatrixMode;                      // 53
  decltype(&::glLoadMatrixx) glLoadMatrixx;                    // 54
  decltype(&::glCullFace) glCullFace;                          // 55
  decltype(&::glBindTexture) glBindTexture;                    // 56
};
inline constexpr size_t kGLDispatchSlots = 57;
static_assert(sizeof(GLDispatchTable) == kGLDispatchSlots * sizeof(void*));
static_assert(offsetof(GLDispatchTable, glDrawElements) == 51 * sizeof(void*));
static_assert(offsetof(GLDispatchTable, glBindTexture) == 56 * sizeof(void*));

// The engine's table (all slots null until the GL binding fills them).
GLDispatchTable& m3g_glTable();

}  // namespace vorn::m3g

// Gives a texture name of a GL context (0 the RGB one, 1 the RGBA one, of the set of contexts
// `generation`, as m3g_ensureTextureName recorded it) back to the renderer: glDeleteTextures through the table while a
// Graphics3D context exists (without one, or for a name of contexts destroyed since, the names went
// with the contexts' GL state). A name of the context that is not current waits until that
// context is made current again.
void m3g_deleteGLTexture(uint32_t name, int32_t contextIndex, uint32_t generation);
// The same without the tests for a context and its generation.
void m3g_deleteGLTextureIn(uint32_t name, int32_t contextIndex);
// Makes *name a texture name of the current GL context: a name of the other context goes back to
// it, a name of destroyed contexts is forgotten, and a new name is made when there is none. True
// when a new name was made (the texture's image must be uploaded to it).
bool m3g_ensureTextureName(uint32_t* name, uint8_t* contextIndex, uint32_t* generation);
