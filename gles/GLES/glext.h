// The OES extensions this renderer implements (matrix palette, query matrix, point sprites and
// point-size arrays) and its two vendor hint targets.
#pragma once

#include "gles/GLES/gl.h"

inline constexpr GLenum GL_WEIGHT_ARRAY_OES = 0x86AD;
inline constexpr GLenum GL_MATRIX_PALETTE_OES = 0x8840;
inline constexpr GLenum GL_MATRIX_INDEX_ARRAY_OES = 0x8844;
inline constexpr GLenum GL_POINT_SPRITE_OES = 0x8861;
inline constexpr GLenum GL_COORD_REPLACE_OES = 0x8862;
inline constexpr GLenum GL_POINT_SIZE_ARRAY_OES = 0x8B9C;

// Vendor hint targets. The rasterizer-quality hint takes, besides DONT_CARE/FASTEST/NICEST, the
// values 0x11103..0x11109, which select the quality rasterizers; FASTEST on the lighting-speed hint
// selects the fast lighting evaluator.
inline constexpr GLenum SGL_RASTER_QUALITY_HINT = 0x0C55;
inline constexpr GLenum SGL_LIGHTING_SPEED_HINT = 0x0C56;

extern "C" {

void glCurrentPaletteMatrixOES(GLuint matrixpaletteindex);
void glLoadPaletteFromModelViewMatrixOES();
GLbitfield glQueryMatrixxOES(GLfixed mantissa[16], GLint exponent[16]);
void glMatrixIndexPointerOES(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void glWeightPointerOES(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);

}  // extern "C"
