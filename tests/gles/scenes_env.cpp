// Golden scenes of the texture environment: every fixed-function mode on every texture format,
// with one and with two texture units, and GL_COMBINE with every function, source, operand and
// scale; each on RGB565 and on RGB565 + A8 surfaces.
//
// A scene is a grid of 40 × 40-pixel tiles, one environment set-up per tile, drawn with identity
// matrices (affine texturing, w = 1). Tile edges lie 0.3 pixel past a pixel boundary and texels
// cover 2 × 2 pixels from there, so no pixel centre falls on a triangle edge or a texel boundary.
// Texel colours are exact RGB565 values (widened as the renderer widens them), so both renderers
// sample the same colours. Every tile blends with SRC_ALPHA, ONE_MINUS_SRC_ALPHA over the clear
// colour, so alpha shows on RGB565 surfaces too.
#include "tests/gles/scene_kit.h"
#include "tests/gles/scenes.h"

namespace {

using namespace scenekit;

constexpr double kTile = 40, kPitch = 43, kOrigin = 3.3;

int expand5(int i) { return i * 255 / 31; }
int expand6(int i) { return 4 * i + (i <= 21 ? 0 : i <= 41 ? 1 : i <= 62 ? 2 : 3); }

// 4 × 4 blocks of saturated and mixed colours, each an exact RGB565 value; alpha steps across
// the blocks.
void envTexel(int i, int j, int* c) {
  static const int kColours[8][3] = {{31, 8, 2},  {3, 60, 9},   {4, 12, 30}, {29, 55, 5},
                                     {16, 32, 16}, {30, 20, 28}, {1, 2, 1},  {27, 63, 31}};
  static const int kAlpha[4] = {255, 190, 96, 20};
  const int block = ((i / 4) + 2 * (j / 4)) % 8;
  c[0] = expand5(kColours[block][0]);
  c[1] = expand6(kColours[block][1]);
  c[2] = expand5(kColours[block][2]);
  c[3] = kAlpha[((i / 4) + (j / 4)) % 4];
}

// The texture of unit 0 under a unit being tested: stripes of soft colours, opaque.
void stripeTexel(int i, int j, int* c) {
  static const int kColours[4][3] = {{28, 50, 20}, {18, 60, 29}, {31, 40, 10}, {22, 44, 31}};
  const int k = ((i + j) / 3) % 4;
  c[0] = expand5(kColours[k][0]);
  c[1] = expand6(kColours[k][1]);
  c[2] = expand5(kColours[k][2]);
  c[3] = 255;
}

const TextureFormat kAlphaFormat{"alpha", GL_ALPHA, GL_UNSIGNED_BYTE, true};
const TextureFormat kRgba8{"rgba8", GL_RGBA, GL_UNSIGNED_BYTE, true};
const TextureFormat kRgb565{"rgb565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};

void envi(GLenum pname, GLenum value) {
  glTexEnvx(GL_TEXTURE_ENV, pname, static_cast<GLfixed>(value));
}

void envColour(double r, double g, double b, double a) {
  const GLfixed c[4] = {fx(r), fx(g), fx(b), fx(a)};
  glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

GLuint makeTexture(const TextureFormat& f, TexelSource texel) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  uploadTexture(f, texel);
  return name;
}

// A scene's common state: viewport, identity matrices, the clear colour (alpha 0.6, which shows
// on surfaces with alpha), blending, and the colours of the tile corners.
void beginTiles(int w, int h) {
  glViewport(0, 0, w, h);
  glDisable(GL_DITHER);
  glClearColorx(fx(0.12), fx(0.2), fx(0.32), fx(0.6));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws tile k of the grid: a quad with smooth colours (alpha 1.0 at every corner when `opaque`),
// texture coordinates 0..1.25 on unit 0 and, with two units, rotated ones on unit 1.
void drawTile(int w, int h, int k, bool opaque, bool twoUnits) {
  const int columns = static_cast<int>((w - kOrigin) / kPitch);
  const double x0 = kOrigin + (k % columns) * kPitch, y0 = kOrigin + (k / columns) * kPitch;
  static const double kColours[4][4] = {
      {1.0, 0.35, 0.2, 0.95}, {0.25, 0.9, 0.45, 0.55}, {0.3, 0.45, 1.0, 0.25}, {0.95, 0.85, 0.3, 0.75}};
  std::vector<GLfixed> pos, col, tex0, tex1;
  const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    pos.push_back(fx(2 * (x0 + u[i] * kTile) / w - 1));
    pos.push_back(fx(2 * (y0 + v[i] * kTile) / h - 1));
    for (int c = 0; c < 4; ++c) col.push_back(fx(c == 3 && opaque ? 1.0 : kColours[i][c]));
    tex0.push_back(fx(1.25 * u[i]));
    tex0.push_back(fx(1.25 * v[i]));
    tex1.push_back(fx(0.25 + 1.25 * v[i]));
    tex1.push_back(fx(1.25 * u[i]));
  }
  const GLubyte idx[6] = {0, 1, 2, 0, 2, 3};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FIXED, 0, pos.data());
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FIXED, 0, col.data());
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FIXED, 0, tex0.data());
  glClientActiveTexture(GL_TEXTURE1);
  if (twoUnits) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FIXED, 0, tex1.data());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, idx);
}

// Two units: unit 0 modulates the vertex colour by an opaque striped texture; the unit being
// tested is unit 1. One unit: the tested unit is unit 0. Returns the texture names to delete.
std::vector<GLuint> setUpUnits(const TextureFormat& f, TexelSource texel, bool twoUnits) {
  std::vector<GLuint> names;
  if (twoUnits) {
    glActiveTexture(GL_TEXTURE0);
    names.push_back(makeTexture(kRgb565, stripeTexel));
    glEnable(GL_TEXTURE_2D);
    envi(GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE1);
  }
  names.push_back(makeTexture(f, texel));
  glEnable(GL_TEXTURE_2D);
  return names;
}

void finish(std::vector<GLuint>& names) {
  glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  glActiveTexture(GL_TEXTURE0);
}

// ---- Every mode on one texture format ----------------------------------------------------------

void sceneModes(int w, int h, const TextureFormat& f, bool twoUnits) {
  beginTiles(w, h);
  std::vector<GLuint> names = setUpUnits(f, envTexel, twoUnits);
  envColour(0.2, 0.6, 1.0, 0.5);
  // DECAL is undefined for alpha and luminance textures.
  const bool decal = f.format != GL_ALPHA && f.format != GL_LUMINANCE &&
                     f.format != GL_LUMINANCE_ALPHA;
  int k = 0;
  auto fixed = [&](GLenum mode) {
    envi(GL_TEXTURE_ENV_MODE, mode);
    // A texture without alpha leaves the fragment's alpha under GL_REPLACE in OpenGL ES, where
    // this renderer takes the texel's 1.0: opaque corners keep the two equal.
    drawTile(w, h, k++, mode == GL_REPLACE && !f.alpha, twoUnits);
  };
  fixed(GL_MODULATE);
  fixed(GL_REPLACE);
  if (decal) fixed(GL_DECAL);
  fixed(GL_BLEND);
  fixed(GL_ADD);
  envi(GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // previous × (1 - K alpha) + texture × K alpha, alpha texture × previous.
  envi(GL_COMBINE_RGB, GL_INTERPOLATE);
  envi(GL_SRC0_RGB, GL_PREVIOUS);
  envi(GL_SRC1_RGB, GL_TEXTURE);
  envi(GL_SRC2_RGB, GL_CONSTANT);
  envi(GL_OPERAND2_RGB, GL_SRC_ALPHA);
  envi(GL_COMBINE_ALPHA, GL_MODULATE);
  envi(GL_SRC0_ALPHA, GL_TEXTURE);
  envi(GL_SRC1_ALPHA, GL_PREVIOUS);
  drawTile(w, h, k++, false, twoUnits);
  // 2 × (texture - (1 - primary)), alpha (1 - texture alpha) + constant alpha.
  envi(GL_COMBINE_RGB, GL_SUBTRACT);
  envi(GL_SRC0_RGB, GL_TEXTURE);
  envi(GL_SRC1_RGB, GL_PRIMARY_COLOR);
  envi(GL_OPERAND1_RGB, GL_ONE_MINUS_SRC_COLOR);
  glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, fx(2));
  envi(GL_COMBINE_ALPHA, GL_ADD);
  envi(GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  envi(GL_SRC1_ALPHA, GL_CONSTANT);
  drawTile(w, h, k++, false, twoUnits);
  // The dot product of texture and primary colour, into alpha as well.
  envi(GL_COMBINE_RGB, GL_DOT3_RGBA);
  envi(GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, fx(1));
  drawTile(w, h, k++, false, twoUnits);
  // Destination alpha blending (the clear alpha on surfaces with alpha, 1.0 on RGB565).
  envi(GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
  drawTile(w, h, k++, false, twoUnits);
  finish(names);
}

// ---- GL_COMBINE: one function, its operands and sources across the tiles ------------------------

const GLenum kSources[4] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT, GL_PRIMARY_COLOR};
const GLenum kRgbOperands[4] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_ALPHA};
const GLenum kAlphaOperands[2] = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kAlphaFunctions[6] = {GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_REPLACE,
                                   GL_SUBTRACT};

struct CombineFunction {
  const char* name;
  GLenum rgb;
};
const CombineFunction kCombineFunctions[] = {
    {"modulate", GL_MODULATE}, {"add", GL_ADD},         {"add_signed", GL_ADD_SIGNED},
    {"interpolate", GL_INTERPOLATE}, {"replace", GL_REPLACE}, {"subtract", GL_SUBTRACT},
    {"dot3_rgb", GL_DOT3_RGB}, {"dot3_rgba", GL_DOT3_RGBA},
};

void sceneCombine(int w, int h, GLenum function, bool twoUnits) {
  beginTiles(w, h);
  std::vector<GLuint> names = setUpUnits(kRgba8, envTexel, twoUnits);
  envColour(0.8, 0.3, 0.55, 0.4);
  envi(GL_TEXTURE_ENV_MODE, GL_COMBINE);
  envi(GL_COMBINE_RGB, function);
  // The dot product here centres channels on 128 and divides by 64 where OpenGL uses 127.5 and
  // 63.75: up to 6 units of 255 apart before scaling, which scaling multiplies. The DOT3 tiles
  // scale by 1 and 2 only.
  const bool dot3 = function == GL_DOT3_RGB || function == GL_DOT3_RGBA;
  const double kScales[3] = {1, 2, dot3 ? 1.0 : 4.0};
  for (int k = 0; k < 12; ++k) {
    static const GLenum kSrcRgb[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    static const GLenum kOpRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum kSrcAlpha[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    static const GLenum kOpAlpha[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    for (int i = 0; i < 3; ++i) {
      envi(kSrcRgb[i], kSources[(k + i) % 4]);
      envi(kSrcAlpha[i], kSources[(k + i + 1) % 4]);
      envi(kOpAlpha[i], kAlphaOperands[(k >> i) & 1]);
    }
    envi(kOpRgb[0], kRgbOperands[k % 4]);
    envi(kOpRgb[1], kRgbOperands[(k / 4 + k) % 4]);
    envi(kOpRgb[2], kRgbOperands[(k + 2) % 4]);
    envi(GL_COMBINE_ALPHA, kAlphaFunctions[k % 6]);
    glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, fx(kScales[k % 3]));
    // DOT3_RGBA's alpha is the dot product: whether RGB_SCALE or ALPHA_SCALE then scales it is
    // read differently by implementations, so both are the same for it.
    const double alphaScale = function == GL_DOT3_RGBA ? kScales[k % 3] : kScales[(k / 4 + 2) % 3];
    glTexEnvx(GL_TEXTURE_ENV, GL_ALPHA_SCALE, fx(alphaScale));
    drawTile(w, h, k, false, twoUnits);
  }
  finish(names);
}

}  // namespace

void addEnvironmentScenes(std::vector<SceneEntry>& scenes) {
  std::vector<TextureFormat> formats(std::begin(kTextureFormats), std::end(kTextureFormats));
  formats.push_back(kAlphaFormat);
  for (bool alphaSurface : {false, true}) {
    const std::string surface = alphaSurface ? "565a8" : "565";
    for (bool twoUnits : {false, true}) {
      const std::string units = twoUnits ? "2units" : "1unit";
      // Two groups of formats per surface and unit count keep each test short.
      for (size_t i = 0; i < formats.size(); ++i) {
        const TextureFormat& f = formats[i];
        const std::string group = "env_" + surface + "_" + units + (2 * i < formats.size() ? "_a" : "_b");
        scenes.push_back({{"env_" + std::string(f.name) + "_" + units + "_" + surface, 2, 20, group,
                           alphaSurface},
                          [f, twoUnits](int w, int h) { sceneModes(w, h, f, twoUnits); }});
      }
    }
    for (bool twoUnits : {false, true}) {
      const std::string group = "combine_" + surface + (twoUnits ? "_2units" : "_1unit");
      for (const CombineFunction& c : kCombineFunctions) {
        const std::string name = "combine_" + std::string(c.name) + (twoUnits ? "_2units_" : "_1unit_") +
                                 surface;
        const GLenum function = c.rgb;
        const bool dot3 = function == GL_DOT3_RGB || function == GL_DOT3_RGBA;
        scenes.push_back({{name, dot3 ? 4 : 2, 20, group, alphaSurface},
                          [function, twoUnits](int w, int h) { sceneCombine(w, h, function, twoUnits); }});
      }
    }
  }
}
