// The GL context record, its sub-records, the EGL records and the process-wide renderer state.
//
// Units: colours, coordinates and factors are 16.16 (1.0 = 0x10000) unless noted; GL enum fields
// hold GL enum values; u8 fields are 0/1 flags. The raster stages read only the derived raster
// words at the end of SglContext; GL state changes only mark them stale (rasterStateValid = 0).
// Rectangles clipRect and scissorBox are kept as x, y, height, width (in that order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gles/EGL/egl.h"
#include "gles/GLES/gl.h"
#include "gles/sgl_port.h"

struct SglVertex;
struct SglTexture;
struct SglSpanScratch;

// ---- Records shared with EGL -------------------------------------------------------------------

struct SglPixelFormat {
  uint8_t bitsPerPixel;
  uint8_t redBits, greenBits, blueBits, alphaBits;
  uint8_t depthBits, stencilBits;
  uint32_t glFormat;
  uint32_t pixelType;
};
static_assert(offsetof(SglPixelFormat, glFormat) == 8 && sizeof(SglPixelFormat) == 16);

struct SglNativeDisplay {
  uint16_t width, height;
  uint8_t bitsPerPixel;
  uint8_t redBits;
  uint32_t redMask;
  uint8_t greenBits;
  uint32_t greenMask;
  uint8_t blueBits;
  uint32_t blueMask;
  uint8_t alphaBits;
  uint32_t alphaMask;
};

struct SglContext;

// Handle of a renderer context: the bytes "KXOC", then the context.
struct SglContextHandle {
  uint8_t magic[4];
  SglContext* context;
};
inline constexpr uint8_t kSglContextMagic[4] = {'K', 'X', 'O', 'C'};

// An EGLConfig points at one of these: 29 words in this order.
struct EglConfigRecord {
  int32_t texelType, glFormat, bufferSize;
  int32_t redSize, greenSize, blueSize, alphaSize;
  int32_t configCaveat, depthSize, level;
  int32_t maxPbufferHeight, maxPbufferPixels, maxPbufferWidth;
  int32_t nativeRenderable, nativeVisualId, nativeVisualType;
  int32_t sampleBuffers, samples, stencilSize, surfaceType, transparentType;
  int32_t transparentRed, transparentGreen, transparentBlue;
  int32_t bindToTextureRGB, bindToTextureRGBA;
  int32_t minSwapInterval, maxSwapInterval;
  int32_t configId;
};
static_assert(sizeof(EglConfigRecord) == 29 * 4);
static_assert(offsetof(EglConfigRecord, depthSize) == 8 * 4);
static_assert(offsetof(EglConfigRecord, stencilSize) == 18 * 4);
static_assert(offsetof(EglConfigRecord, configId) == 28 * 4);

inline constexpr int32_t kEglSurfacePixmap = 4;

struct EglSurfaceRecord {
  int32_t kind;  // 4: pixmap
  int32_t width, height;
  int32_t zero0, zero1;
  int32_t width2, height2;
  void* pixels;
  EGLConfig config;
  int32_t externalPixels;  // 1: the pixels are the caller's and never freed here
  // The configuration's values as they were at creation: eglTerminate frees the configurations
  // while surfaces and contexts may live on.
  EglConfigRecord configValues;
};

struct EglContextRecord {
  SglContextHandle* handle;
  EGLConfig config;
  EglConfigRecord configValues;  // as for surfaces
};

struct EglState {
  uint32_t initialized;
  EGLint lastError;
  EGLDisplay displayId;
  EGLSurface drawSurface, readSurface;
  EglConfigRecord* configs;
  int32_t configCount;
};

// ---- Sub-records of the context ----------------------------------------------------------------

// A client array: vertex, normal, colour, tex coords 0 and 1, matrix index, weight, point size.
struct SglArray {
  uint8_t enabled;
  int32_t size;
  uint32_t type;
  int32_t stride;  // bytes between elements
  const void* pointer;
  uint32_t bufferName;
};
enum SglArrayIndex : int {
  kSglArrayVertex, kSglArrayNormal, kSglArrayColor, kSglArrayTexCoord0, kSglArrayTexCoord1,
  kSglArrayMatrixIndex, kSglArrayWeight, kSglArrayPointSize, kSglArrayCount
};

struct SglMatrixStack {
  int32_t* matrices;  // the levels, 16 words each; the palette record points at the current matrix
  uint8_t depth;      // index of the top
  uint8_t maxDepth;
};

enum SglMatrixMode : uint32_t {
  kSglModeModelview = 0, kSglModeProjection = 1, kSglModePalette = 2, kSglModeTexture0 = 3,
  kSglModeTexture1 = 4, kSglStackCount = 5
};
inline constexpr int kSglModelviewDepth = 32;
inline constexpr int kSglProjectionDepth = 2;
inline constexpr int kSglTextureDepth = 2;
inline constexpr int kSglPaletteMatrices = 16;
inline constexpr uint32_t kSglMatrixIdentity = 3;  // mvpKind / projectionKind
inline constexpr uint32_t kSglMatrixGeneral = 0;

struct SglLight {
  uint8_t enabled;
  int32_t ambient[4], diffuse[4], specular[4];
  int32_t eyePosition[4];   // w = 0: directional
  int32_t eyeDirection[3];  // unit vector toward a directional light
  int32_t spotDirection[3];
  int32_t spotExponent, spotCutoff, spotCosine;
  int32_t constantAttenuation, linearAttenuation, quadraticAttenuation;
  uint8_t ambientOnly;
};

struct SglMaterial {
  int32_t ambient[4], diffuse[4], specular[4], emission[4];
  int32_t shininess;
};

struct SglSurface {
  int32_t width, height;
  int32_t pixelCount;
  int32_t heightFixed;
  int32_t rasterMinX, rasterMinY;
  int32_t rasterMaxX, rasterMaxY;
  int32_t* depthBuffer;  // one signed word per pixel, rows top-down
  int32_t depthCapacity;
  void* colorBuffer;     // rows top-down, row length = width pixels
};

// Function types chosen when the raster state is derived.
typedef int32_t (*SglDepthKernel)(const int32_t* zLeft, const int32_t* xOffset, int32_t count,
                                  int32_t* depth);
typedef void (*SglFastBlendKernel)(const uint32_t* entries, void* row);
typedef void (*SglLightEvaluator)(SglVertex* vertex);

// Surface formats of the derived state.
enum SglSurfaceFormat : uint32_t {
  kSglSurface565 = 0, kSglSurface565A8 = 1, kSglSurfaceRGB888 = 3, kSglSurfaceARGB8888 = 4
};

inline constexpr int kSglReciprocalEntries = 5120;

// ---- The context record ------------------------------------------------------------------------

struct SglContext {
  // Error and current vertex attributes.
  uint32_t error;
  int32_t currentColor[4];
  uint8_t colorDirty;
  int32_t currentNormal[3];
  int32_t currentTexCoord[2][4];

  // Client arrays and buffers.
  SglArray arrays[kSglArrayCount];
  uint32_t clientActiveTexture;
  void* bufferObjects[128];
  uint32_t arrayBufferBinding, elementArrayBufferBinding;
  uint8_t normalizeEnabled, rescaleNormalEnabled;
  uint8_t texture2DEnabled[2];
  uint8_t arraysResolved;
  const void* resolvedPointers[kSglArrayCount];

  // Matrices.
  int32_t normalMatrix[16];
  uint8_t normalMatrixValid, matricesValid;
  // Decided with the normal matrix: GL_RESCALE_NORMAL is on and the rescaled matrix is not
  // orthonormal, so transformed normals are renormalised although GL_NORMALIZE is off.
  uint8_t normalRenormalize;
  int32_t modelviewMatrices[kSglModelviewDepth][16];
  int32_t projectionMatrices[kSglProjectionDepth][16];
  int32_t textureMatrices[2][kSglTextureDepth][16];
  int32_t paletteMatrices[kSglPaletteMatrices][16];
  int32_t paletteNormalMatrices[kSglPaletteMatrices][16];
  int32_t mvpMatrix[16];
  int32_t mvpTerms[16];
  uint32_t mvpKind, projectionKind;
  uint8_t modelviewIsIdentity;
  SglMatrixStack stacks[kSglStackCount];  // indexed by matrixMode
  uint8_t textureMatrixNonIdentity[2];
  uint32_t matrixMode;
  uint8_t matrixPaletteEnabled;
  uint32_t currentPaletteMatrix;
  int32_t viewport[4];  // x, y, width, height
  uint32_t clipPlaneBits;
  int32_t clipPlanes[6][4];

  // Lighting.
  uint8_t lightingEnabled;
  SglLight lights[8];
  SglLightEvaluator lightEvaluator;
  uint8_t twoSidedLighting;
  int32_t lightModelAmbient[4];
  SglMaterial frontMaterial, backMaterial;
  uint8_t colorMaterialEnabled;
  uint32_t colorMaterialFace, colorMaterialMode;
  uint32_t enabledLightCount;
  uint8_t enabledLightCountValid;

  // Points, lines and polygons.
  uint8_t pointSmoothEnabled;
  int32_t pointSize;
  uint8_t lineSmoothEnabled;
  int32_t lineWidth;
  uint32_t shadeModel;
  uint8_t cullFaceEnabled;
  uint32_t cullFaceMode;
  uint32_t frontFace;
  uint8_t polygonOffsetFillEnabled;
  int32_t polygonOffsetFactor, polygonOffsetUnits;
  int32_t polygonOffsetDepth;

  // Fog.
  uint8_t fogEnabled;
  uint32_t fogMode;
  int32_t fogDensity, fogStart, fogEnd;
  int32_t fogColor[4];
  int32_t fogLinearScale, fogLinearOffset;
  float fogDensityFloat, fogStartFloat, fogEndFloat;  // the last values as given, unrounded

  // Per-fragment state.
  uint8_t alphaTestEnabled;
  uint32_t alphaFunc;
  int32_t alphaRef;
  uint8_t blendEnabled;
  uint32_t blendSrc, blendDst;
  uint8_t depthTestEnabled;
  uint8_t depthWriteMask;
  uint32_t depthFunc;
  int32_t depthNear, depthFar;
  uint8_t depthRemapActive;
  int32_t depthRemapSlope, depthRemapIntercept;
  uint8_t clipRectNarrowed;
  int32_t clipRect[4];  // x, y, height, width
  int32_t clipLeft, clipRight, clipBottom, clipTop;
  uint8_t scissorEnabled;
  int32_t scissorBox[4];  // x, y, height, width
  uint8_t colorLogicOpEnabled;
  uint32_t logicOp;

  // Hints and pixel storage.
  uint32_t perspectiveHint;
  uint32_t pointSmoothHint, lineSmoothHint, fogHint;
  uint32_t generateMipmapHint;
  uint32_t rasterQualityHint;
  uint32_t lightingSpeedHint;
  uint8_t pointSpriteEnabled;
  uint8_t coordReplace[2];  // per unit: point sprites generate the unit's texture coordinates
  uint8_t ditherEnabled;
  uint32_t packAlignment, unpackAlignment;

  SglSurface surface;

  // Clear values and constants.
  int32_t clearColor[4];
  int32_t clearDepth;
  int32_t depthScale;   // window depth of 1.0
  int32_t depthOffset;  // window depth of NDC 0
  uint32_t fogColorPacked;
  uint32_t texEnvColorPacked[2];

  // Textures.
  SglTexture* textures[256];
  uint32_t activeTexture;
  SglTexture* boundTexture[2];
  uint32_t boundTextureName[2];
  int32_t reciprocal[kSglReciprocalEntries];  // entry i = 65536 / i, entry 0 = 0

  // Derived raster words.
  uint32_t depthRunFlags;  // 4: the depth stage runs; 8: fog is on
  SglDepthKernel depthKernelWrite, depthKernelNoWrite;
  uint32_t plainWrite;
  SglFastBlendKernel fragmentWriter;
  SglPixelFormat pixelFormat;
  uint32_t surfaceFormat;
  uint32_t bytesPerPixel;
  uint32_t triangleFillMode;
  uint32_t rasterFog;
  uint32_t texEnvMode[2];
  uint32_t depthWrite;
  int32_t depthFuncCode;  // NEVER -1, LESS 0, LEQUAL 1, EQUAL 2, GREATER 3, NOTEQUAL 4, GEQUAL 5, ALWAYS 6
  uint32_t textureUnitCount;
  uint32_t rasterBlend;
  uint32_t rasterBlendSrc, rasterBlendDst;
  uint32_t colorMask;  // red 1, green 2, blue 4, alpha 8
  uint32_t wrapMode[2][4];
  uint32_t combiner[2][16];
  uint8_t useBackColor;
  uint8_t rasterStateValid;
};

// Word indices of a combiner row.
enum SglCombinerWord : int {
  kSglCombineRgb, kSglCombineAlpha, kSglSrc0Rgb, kSglOperand0Rgb, kSglSrc1Rgb, kSglOperand1Rgb,
  kSglSrc2Rgb, kSglOperand2Rgb, kSglSrc0Alpha, kSglOperand0Alpha, kSglSrc1Alpha,
  kSglOperand1Alpha, kSglSrc2Alpha, kSglOperand2Alpha, kSglRgbScale, kSglAlphaScale
};

// ---- Process-wide renderer state ---------------------------------------------------------------

// Everything the renderer keeps for the whole process. It runs on the VM thread only and takes no
// locks.
struct SglGlobals {
  EglState egl;
  SglContextHandle* currentHandle;
  SglContext* current;  // the context every GL entry point works on; null: they do nothing
  SglAllocator allocator;
  SglSpanScratch* spanScratch;
  int32_t spanScratchRefs;
  int32_t spanReciprocal[640];
  SglVertex* vertexArena;
  uint16_t* indexCache;
  int32_t arenaRefs;
  int32_t arenaFreeSlot;  // first free slot after the current batch
};
extern SglGlobals sgl_globals;

inline SglContext* sgl_currentContext() { return sgl_globals.current; }

// ---- Context layer (used by EGL) ---------------------------------------------------------------

SglContextHandle* sgl_createContext();
int sgl_destroyContext(SglContextHandle* handle);
int sgl_makeCurrent(SglContextHandle* handle, int32_t width, int32_t height);
int sgl_bindSurfaceToCurrent(void* pixels, int32_t width, int32_t height,
                             const SglPixelFormat* format);
int sgl_nativePixelFormats(SglPixelFormat* dest, int n);
int sgl_getNativeDisplay(SglNativeDisplay* desc);

// ---- Context record, surface and derived state -------------------------------------------------

int sgl_initContextDefaults(SglContext* ctx);
int sgl_initRasterState(SglContext* ctx);
void sgl_initArrays(SglContext* ctx);
void sgl_initMatrices(SglContext* ctx);
void sgl_initLights(SglContext* ctx);
void sgl_freeContextResources(SglContext* ctx);
int sgl_bindSurface(int32_t width, int32_t height, const SglPixelFormat* format);
void sgl_setColorBuffer(void* pixels);
void sgl_updateClipRect(SglContext* ctx);
void sgl_clearBuffers(uint32_t mask);
void sgl_onCapabilityChange(uint32_t cap, uint32_t flag);
void sgl_deriveRasterState(SglContext* ctx);
void sgl_validateState();
void sgl_setWrapMode(uint32_t unit, uint32_t coordinate, uint32_t mode);
uint32_t sgl_packFogColor(const int32_t* rgba);  // A << 24 | R << 16 | G << 8 | B
void sgl_setUseBackColor(uint8_t flag);
void sgl_updateFogCoefficients(SglContext* ctx);
int32_t sgl_fogFactor(int32_t z);
uint8_t sgl_colorTo8(int32_t c);  // 255 when c >= 0xFF01, else c >> 8 (after clamping to 0..1.0)

// Per-triangle helpers of the triangle path. tri holds three vertex pointers; levels the six
// level pointers of the bound texture.
struct SglTextureLevel;
int sgl_selectMipLevel(SglTextureLevel* const* levels, SglVertex* const* tri, int unit, int count);
int sgl_isSmallTriangle(SglVertex* const* tri, int bottom, int top);
void sgl_triangleTopBottom(int* top, int* bottom, int32_t y0, int32_t y1, int32_t y2);

// Selectors of the span and fragment stages, run when the raster state is derived.
SglDepthKernel sgl_selectDepthKernel(uint32_t write, int32_t funcCode, const SglContext* ctx);
SglFastBlendKernel sgl_selectFastBlend(const SglContext* ctx);

// Lighting state and the three evaluators it chooses from.
void sgl_selectLightingEvaluator(SglContext* ctx);
void sgl_lightVertex(SglVertex* vertex);
void sgl_lightVertexTwoSided(SglVertex* vertex);
void sgl_lightVertexFast(SglVertex* vertex);
void sgl_countEnabledLights();
// Captures a light position (w != 0) or direction (w = 0) in eye space under the top modelview.
void sgl_transformLightPosition(SglContext* ctx, int light, const int32_t* p);
// A renderer extension for the 3D engine's ambient lights: the light adds only its ambient term.
// Lights outside GL_LIGHT0..GL_LIGHT7 are ignored without an error.
void sgl_setLightAmbientOnly(uint32_t light, uint8_t flag);

// ---- Errors ------------------------------------------------------------------------------------

void sgl_setError(uint32_t code);  // the first error since glGetError sticks
void sgl_setInvalidEnum();
void sgl_setInvalidValue();

// ---- State and matrix helpers ------------------------------------------------------------------

void sgl_setCapability(uint32_t cap, uint8_t flag);
void sgl_setClientState(uint32_t array, uint8_t flag);
int sgl_isValidBlendFactor(uint32_t factor, int isDestination);
void sgl_updateDepthRemap(SglContext* ctx);
void sgl_matrixChanged(SglContext* ctx);
void sgl_updateMatrices();
int32_t* sgl_topMatrix(SglContext* ctx);
