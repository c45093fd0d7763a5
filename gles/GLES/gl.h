// OpenGL ES 1.1 Common-Lite as this renderer offers it: types, the enum values it understands and
// the entry points it implements. Written for this renderer; the values are those of the public
// OpenGL ES 1.1 API. Every entry point does nothing (and returns 0) while no context is current.
#pragma once

#include <cstdint>

typedef uint32_t GLenum;
typedef uint8_t GLboolean;
typedef uint32_t GLbitfield;
typedef int8_t GLbyte;
typedef int16_t GLshort;
typedef int32_t GLint;
typedef int32_t GLsizei;
typedef uint8_t GLubyte;
typedef uint16_t GLushort;
typedef uint32_t GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef int32_t GLfixed;
typedef int32_t GLclampx;
typedef void GLvoid;

// Booleans and errors.
inline constexpr GLboolean GL_FALSE = 0;
inline constexpr GLboolean GL_TRUE = 1;
inline constexpr GLenum GL_NO_ERROR = 0;
inline constexpr GLenum GL_INVALID_ENUM = 0x0500;
inline constexpr GLenum GL_INVALID_VALUE = 0x0501;
inline constexpr GLenum GL_INVALID_OPERATION = 0x0502;
inline constexpr GLenum GL_STACK_OVERFLOW = 0x0503;
inline constexpr GLenum GL_STACK_UNDERFLOW = 0x0504;
inline constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;

// Clear masks.
inline constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x0100;
inline constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x0400;
inline constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;

// Primitives.
inline constexpr GLenum GL_POINTS = 0x0000;
inline constexpr GLenum GL_LINES = 0x0001;
inline constexpr GLenum GL_LINE_LOOP = 0x0002;
inline constexpr GLenum GL_LINE_STRIP = 0x0003;
inline constexpr GLenum GL_TRIANGLES = 0x0004;
inline constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
inline constexpr GLenum GL_TRIANGLE_FAN = 0x0006;

// Comparison functions (depth and alpha test).
inline constexpr GLenum GL_NEVER = 0x0200;
inline constexpr GLenum GL_LESS = 0x0201;
inline constexpr GLenum GL_EQUAL = 0x0202;
inline constexpr GLenum GL_LEQUAL = 0x0203;
inline constexpr GLenum GL_GREATER = 0x0204;
inline constexpr GLenum GL_NOTEQUAL = 0x0205;
inline constexpr GLenum GL_GEQUAL = 0x0206;
inline constexpr GLenum GL_ALWAYS = 0x0207;

// Blend factors.
inline constexpr GLenum GL_ZERO = 0;
inline constexpr GLenum GL_ONE = 1;
inline constexpr GLenum GL_SRC_COLOR = 0x0300;
inline constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
inline constexpr GLenum GL_SRC_ALPHA = 0x0302;
inline constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr GLenum GL_DST_ALPHA = 0x0304;
inline constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;
inline constexpr GLenum GL_DST_COLOR = 0x0306;
inline constexpr GLenum GL_ONE_MINUS_DST_COLOR = 0x0307;
inline constexpr GLenum GL_SRC_ALPHA_SATURATE = 0x0308;

// Faces and winding.
inline constexpr GLenum GL_FRONT = 0x0404;
inline constexpr GLenum GL_BACK = 0x0405;
inline constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
inline constexpr GLenum GL_CW = 0x0900;
inline constexpr GLenum GL_CCW = 0x0901;

// Capabilities.
inline constexpr GLenum GL_POINT_SMOOTH = 0x0B10;
inline constexpr GLenum GL_LINE_SMOOTH = 0x0B20;
inline constexpr GLenum GL_CULL_FACE = 0x0B44;
inline constexpr GLenum GL_LIGHTING = 0x0B50;
inline constexpr GLenum GL_COLOR_MATERIAL = 0x0B57;
inline constexpr GLenum GL_FOG = 0x0B60;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
inline constexpr GLenum GL_STENCIL_TEST = 0x0B90;
inline constexpr GLenum GL_NORMALIZE = 0x0BA1;
inline constexpr GLenum GL_ALPHA_TEST = 0x0BC0;
inline constexpr GLenum GL_DITHER = 0x0BD0;
inline constexpr GLenum GL_BLEND = 0x0BE2;
inline constexpr GLenum GL_COLOR_LOGIC_OP = 0x0BF2;
inline constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
inline constexpr GLenum GL_RESCALE_NORMAL = 0x803A;
inline constexpr GLenum GL_MULTISAMPLE = 0x809D;
inline constexpr GLenum GL_SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
inline constexpr GLenum GL_SAMPLE_ALPHA_TO_ONE = 0x809F;
inline constexpr GLenum GL_SAMPLE_COVERAGE = 0x80A0;
inline constexpr GLenum GL_CLIP_PLANE0 = 0x3000;
inline constexpr GLenum GL_CLIP_PLANE1 = 0x3001;
inline constexpr GLenum GL_CLIP_PLANE2 = 0x3002;
inline constexpr GLenum GL_CLIP_PLANE3 = 0x3003;
inline constexpr GLenum GL_CLIP_PLANE4 = 0x3004;
inline constexpr GLenum GL_CLIP_PLANE5 = 0x3005;
inline constexpr GLenum GL_LIGHT0 = 0x4000;
inline constexpr GLenum GL_LIGHT1 = 0x4001;
inline constexpr GLenum GL_LIGHT2 = 0x4002;
inline constexpr GLenum GL_LIGHT3 = 0x4003;
inline constexpr GLenum GL_LIGHT4 = 0x4004;
inline constexpr GLenum GL_LIGHT5 = 0x4005;
inline constexpr GLenum GL_LIGHT6 = 0x4006;
inline constexpr GLenum GL_LIGHT7 = 0x4007;

// Client arrays.
inline constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
inline constexpr GLenum GL_NORMAL_ARRAY = 0x8075;
inline constexpr GLenum GL_COLOR_ARRAY = 0x8076;
inline constexpr GLenum GL_TEXTURE_COORD_ARRAY = 0x8078;

// Shading, fog, lighting model, logic op.
inline constexpr GLenum GL_FLAT = 0x1D00;
inline constexpr GLenum GL_SMOOTH = 0x1D01;
inline constexpr GLenum GL_EXP = 0x0800;
inline constexpr GLenum GL_EXP2 = 0x0801;
inline constexpr GLenum GL_LINEAR = 0x2601;
inline constexpr GLenum GL_COPY = 0x1503;

// Fog parameters.
inline constexpr GLenum GL_FOG_DENSITY = 0x0B62;
inline constexpr GLenum GL_FOG_START = 0x0B63;
inline constexpr GLenum GL_FOG_END = 0x0B64;
inline constexpr GLenum GL_FOG_MODE = 0x0B65;
inline constexpr GLenum GL_FOG_COLOR = 0x0B66;

// Lights, light model and materials.
inline constexpr GLenum GL_LIGHT_MODEL_TWO_SIDE = 0x0B52;
inline constexpr GLenum GL_LIGHT_MODEL_AMBIENT = 0x0B53;
inline constexpr GLenum GL_AMBIENT = 0x1200;
inline constexpr GLenum GL_DIFFUSE = 0x1201;
inline constexpr GLenum GL_SPECULAR = 0x1202;
inline constexpr GLenum GL_POSITION = 0x1203;
inline constexpr GLenum GL_SPOT_DIRECTION = 0x1204;
inline constexpr GLenum GL_SPOT_EXPONENT = 0x1205;
inline constexpr GLenum GL_SPOT_CUTOFF = 0x1206;
inline constexpr GLenum GL_CONSTANT_ATTENUATION = 0x1207;
inline constexpr GLenum GL_LINEAR_ATTENUATION = 0x1208;
inline constexpr GLenum GL_QUADRATIC_ATTENUATION = 0x1209;
inline constexpr GLenum GL_EMISSION = 0x1600;
inline constexpr GLenum GL_SHININESS = 0x1601;
inline constexpr GLenum GL_AMBIENT_AND_DIFFUSE = 0x1602;

// Hints.
inline constexpr GLenum GL_PERSPECTIVE_CORRECTION_HINT = 0x0C50;
inline constexpr GLenum GL_POINT_SMOOTH_HINT = 0x0C51;
inline constexpr GLenum GL_LINE_SMOOTH_HINT = 0x0C52;
inline constexpr GLenum GL_FOG_HINT = 0x0C54;
inline constexpr GLenum GL_GENERATE_MIPMAP_HINT = 0x8192;
inline constexpr GLenum GL_DONT_CARE = 0x1100;
inline constexpr GLenum GL_FASTEST = 0x1101;
inline constexpr GLenum GL_NICEST = 0x1102;

// Pixel storage.
inline constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;

// Matrix modes.
inline constexpr GLenum GL_MODELVIEW = 0x1700;
inline constexpr GLenum GL_PROJECTION = 0x1701;
inline constexpr GLenum GL_TEXTURE = 0x1702;

// Data types and pixel formats.
inline constexpr GLenum GL_BYTE = 0x1400;
inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum GL_SHORT = 0x1402;
inline constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
inline constexpr GLenum GL_FLOAT = 0x1406;
inline constexpr GLenum GL_FIXED = 0x140C;
inline constexpr GLenum GL_ALPHA = 0x1906;
inline constexpr GLenum GL_RGB = 0x1907;
inline constexpr GLenum GL_RGBA = 0x1908;
inline constexpr GLenum GL_LUMINANCE = 0x1909;
inline constexpr GLenum GL_LUMINANCE_ALPHA = 0x190A;
inline constexpr GLenum GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
inline constexpr GLenum GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
inline constexpr GLenum GL_UNSIGNED_SHORT_5_6_5 = 0x8363;

// Textures.
inline constexpr GLenum GL_NEAREST = 0x2600;
inline constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
inline constexpr GLenum GL_REPEAT = 0x2901;
inline constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
inline constexpr GLenum GL_TEXTURE0 = 0x84C0;
inline constexpr GLenum GL_TEXTURE1 = 0x84C1;
inline constexpr GLenum GL_TEXTURE2 = 0x84C2;
inline constexpr GLenum GL_TEXTURE3 = 0x84C3;
inline constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
inline constexpr GLenum GL_GENERATE_MIPMAP = 0x8191;
inline constexpr GLenum GL_PALETTE4_RGB8_OES = 0x8B90;
inline constexpr GLenum GL_PALETTE4_RGBA8_OES = 0x8B91;
inline constexpr GLenum GL_PALETTE4_R5_G6_B5_OES = 0x8B92;
inline constexpr GLenum GL_PALETTE4_RGBA4_OES = 0x8B93;
inline constexpr GLenum GL_PALETTE4_RGB5_A1_OES = 0x8B94;
inline constexpr GLenum GL_PALETTE8_RGB8_OES = 0x8B95;
inline constexpr GLenum GL_PALETTE8_RGBA8_OES = 0x8B96;
inline constexpr GLenum GL_PALETTE8_R5_G6_B5_OES = 0x8B97;
inline constexpr GLenum GL_PALETTE8_RGBA4_OES = 0x8B98;
inline constexpr GLenum GL_PALETTE8_RGB5_A1_OES = 0x8B99;

// Texture environment: modes, the combiner's functions, sources, operands and scales.
inline constexpr GLenum GL_TEXTURE_ENV = 0x2300;
inline constexpr GLenum GL_TEXTURE_ENV_MODE = 0x2200;
inline constexpr GLenum GL_TEXTURE_ENV_COLOR = 0x2201;
inline constexpr GLenum GL_MODULATE = 0x2100;
inline constexpr GLenum GL_DECAL = 0x2101;
inline constexpr GLenum GL_REPLACE = 0x1E01;
inline constexpr GLenum GL_ADD = 0x0104;
// GL_BLEND (0x0BE2) names the blend environment mode as well as the capability.
inline constexpr GLenum GL_COMBINE = 0x8570;
inline constexpr GLenum GL_COMBINE_RGB = 0x8571;
inline constexpr GLenum GL_COMBINE_ALPHA = 0x8572;
inline constexpr GLenum GL_RGB_SCALE = 0x8573;
inline constexpr GLenum GL_ALPHA_SCALE = 0x0D1C;
inline constexpr GLenum GL_ADD_SIGNED = 0x8574;
inline constexpr GLenum GL_INTERPOLATE = 0x8575;
inline constexpr GLenum GL_SUBTRACT = 0x84E7;
inline constexpr GLenum GL_DOT3_RGB = 0x86AE;
inline constexpr GLenum GL_DOT3_RGBA = 0x86AF;
inline constexpr GLenum GL_CONSTANT = 0x8576;
inline constexpr GLenum GL_PRIMARY_COLOR = 0x8577;
inline constexpr GLenum GL_PREVIOUS = 0x8578;
inline constexpr GLenum GL_SRC0_RGB = 0x8580;
inline constexpr GLenum GL_SRC1_RGB = 0x8581;
inline constexpr GLenum GL_SRC2_RGB = 0x8582;
inline constexpr GLenum GL_SRC0_ALPHA = 0x8588;
inline constexpr GLenum GL_SRC1_ALPHA = 0x8589;
inline constexpr GLenum GL_SRC2_ALPHA = 0x858A;
inline constexpr GLenum GL_OPERAND0_RGB = 0x8590;
inline constexpr GLenum GL_OPERAND1_RGB = 0x8591;
inline constexpr GLenum GL_OPERAND2_RGB = 0x8592;
inline constexpr GLenum GL_OPERAND0_ALPHA = 0x8598;
inline constexpr GLenum GL_OPERAND1_ALPHA = 0x8599;
inline constexpr GLenum GL_OPERAND2_ALPHA = 0x859A;

extern "C" {

GLenum glGetError();

void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glEnableClientState(GLenum array);
void glDisableClientState(GLenum array);

void glClearColorx(GLclampx red, GLclampx green, GLclampx blue, GLclampx alpha);
void glClearDepthx(GLclampx depth);
void glClear(GLbitfield mask);
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void glDepthMask(GLboolean flag);
void glDepthFunc(GLenum func);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glAlphaFuncx(GLenum func, GLclampx ref);
void glShadeModel(GLenum mode);
void glCullFace(GLenum mode);
void glFrontFace(GLenum mode);
void glPolygonOffset(GLfloat factor, GLfloat units);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void glDepthRangex(GLclampx zNear, GLclampx zFar);
void glPixelStorei(GLenum pname, GLint param);
void glHint(GLenum target, GLenum mode);

void glMatrixMode(GLenum mode);
void glPushMatrix();
void glPopMatrix();
void glLoadIdentity();
void glLoadMatrixx(const GLfixed* m);
void glLoadMatrixf(const GLfloat* m);
void glMultMatrixf(const GLfloat* m);

}  // extern "C"

// Fog, lights and materials.
extern "C" {

void glFogf(GLenum pname, GLfloat param);
void glFogx(GLenum pname, GLfixed param);
void glFogxv(GLenum pname, const GLfixed* params);
void glLightx(GLenum light, GLenum pname, GLfixed param);
void glLightxv(GLenum light, GLenum pname, const GLfixed* params);
void glLightModelx(GLenum pname, GLfixed param);
void glLightModelxv(GLenum pname, const GLfixed* params);
void glMaterialx(GLenum face, GLenum pname, GLfixed param);
void glMaterialxv(GLenum face, GLenum pname, const GLfixed* params);

}  // extern "C"

// Textures and texture units.
extern "C" {

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                            GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data);
void glTexParameterx(GLenum target, GLenum pname, GLfixed param);
void glGenTextures(GLsizei n, GLuint* textures);
void glDeleteTextures(GLsizei n, const GLuint* textures);
void glBindTexture(GLenum target, GLuint texture);
void glActiveTexture(GLenum texture);
void glClientActiveTexture(GLenum texture);
void glTexEnvx(GLenum target, GLenum pname, GLfixed param);
void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params);

}  // extern "C"

// Vertex arrays and drawing.
extern "C" {

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void glColor4x(GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha);
void glDrawArrays(GLenum mode, GLint first, GLsizei count);
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);

}  // extern "C"
