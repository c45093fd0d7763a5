// The benchmark scenes: full-screen layers (Gouraud, textured, two texture units combined) and
// many small indexed textured triangles, on the general path and on the quality rasterizers.
//
// The quality scenes raise the renderer's raster-quality hint (0x0C55), which Mesa does not know:
// there the same calls draw on Mesa's ordinary path, the picture the quality rasterizers
// approximate. Their arrays have the 3D engine's layout (GL_FIXED positions and coordinates,
// GL_UNSIGNED_BYTE colours) so that the renderer's fast indexed core serves them.
#include "tests/gles/bench_scenes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef VORN_SCENES_MESA
#include <GLES/gl.h>
#else
#include "gles/GLES/gl.h"
#include "gles/GLES/glext.h"
#endif

namespace {

GLfixed fx(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

constexpr int kLayers = 4;

// The renderer's raster-quality hint; nothing where Mesa draws.
void qualityHint([[maybe_unused]] GLenum value) {
#ifndef VORN_SCENES_MESA
  glHint(SGL_RASTER_QUALITY_HINT, value);
#endif
}

GLuint textures[2] = {0, 0};

// Texture 0: gradients with a checker in blue; texture 1: soft stripes.
void makeTextures() {
  if (textures[0] != 0) return;
  constexpr int kSize = 64;
  glGenTextures(2, textures);
  for (int k = 0; k < 2; ++k) {
    std::vector<uint16_t> texels(kSize * kSize);
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        int r, g, b;
        if (k == 0) {
          r = (i * 31) / kSize, g = (j * 63) / kSize, b = ((i ^ j) & 8) ? 31 : 4;
        } else {
          r = 20 + ((i + j) / 4) % 12, g = 40 + (i / 8) % 24, b = 31 - (j / 4) % 16;
        }
        texels[static_cast<size_t>(j) * kSize + i] = static_cast<uint16_t>(r << 11 | g << 5 | b);
      }
    }
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 texels.data());
  }
}

void common(int w, int h) {
  glViewport(0, 0, w, h);
  glDisable(GL_DITHER);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepthx(fx(1.0));
  glClear(GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
}

// Binds texture k to unit `unit` with environment `mode`, or turns the unit off (k < 0).
void unitTexture(GLenum unit, int k, GLenum mode) {
  glActiveTexture(unit);
  glClientActiveTexture(unit);
  if (k < 0) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(mode));
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
}

struct Layers {
  int units;        // textured units (0, 1 or 2)
  GLenum mode0, mode1;
  GLenum quality;   // raster-quality hint, or GL_DONT_CARE
};

// Four screen-filling layers, each nearer than the last: every pixel is tested, written and
// shaded four times.
void layers(int w, int h, const Layers& l) {
  common(w, h);
  makeTextures();
  qualityHint(l.quality);
  unitTexture(GL_TEXTURE0, l.units >= 1 ? 0 : -1, l.mode0);
  unitTexture(GL_TEXTURE1, l.units >= 2 ? 1 : -1, l.mode1);
  glEnableClientState(GL_COLOR_ARRAY);
  for (int layer = 0; layer < kLayers; ++layer) {
    const GLfixed z = fx(0.5 - 0.3 * layer);
    const GLfixed pos[] = {fx(-1), fx(-1), z, fx(1), fx(-1), z, fx(1), fx(1), z, fx(-1), fx(1), z};
    const double k = 0.2 * layer;
    auto byte = [](double c) { return static_cast<GLubyte>(std::lround(c * 255)); };
    const GLubyte col[] = {byte(1 - k), byte(0.2), byte(k), 255, byte(0.3), byte(1 - k), byte(0.5), 255,
                           byte(k), byte(0.8), byte(1 - k), 255, byte(0.6), byte(k), byte(0.9), 255};
    const GLfixed tex0[] = {0, 0, fx(3), 0, fx(3), fx(4), 0, fx(4)};
    const GLfixed tex1[] = {fx(0.5), 0, fx(0.5), fx(2), fx(2.5), fx(2), fx(2.5), 0};
    const GLubyte idx[] = {0, 1, 2, 0, 2, 3};
    glVertexPointer(3, GL_FIXED, 0, pos);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, col);
    glTexCoordPointer(2, GL_FIXED, 0, tex0);
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FIXED, 0, tex1);
    glClientActiveTexture(GL_TEXTURE0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, idx);
  }
  qualityHint(GL_DONT_CARE);
}

// 2,000 small textured triangles: a 40 × 25 grid of quads, indexed, under a perspective tilt.
void smallTriangles(int w, int h, GLenum quality) {
  static std::vector<GLfixed> pos, tex;
  static std::vector<GLubyte> col;
  static std::vector<GLushort> idx;
  constexpr int kCols = 40, kRows = 25;
  if (idx.empty()) {
    for (int j = 0; j <= kRows; ++j) {
      for (int i = 0; i <= kCols; ++i) {
        pos.push_back(fx(-1.0 + 2.0 * i / kCols));
        pos.push_back(fx(-1.0 + 2.0 * j / kRows));
        pos.push_back(fx(0.1 * std::sin(i * 0.7 + j * 0.3)));
        tex.push_back(fx(i / 8.0));
        tex.push_back(fx(j / 8.0));
        for (double c : {0.7 + 0.3 * std::sin(i * 0.2), 0.8, 0.7 + 0.3 * std::cos(j * 0.3), 1.0}) {
          col.push_back(static_cast<GLubyte>(std::lround(c * 255)));
        }
      }
    }
    for (int j = 0; j < kRows; ++j) {
      for (int i = 0; i < kCols; ++i) {
        const auto a = static_cast<GLushort>(j * (kCols + 1) + i);
        const auto c = static_cast<GLushort>(a + kCols + 1);
        for (GLushort k : {a, static_cast<GLushort>(a + 1), static_cast<GLushort>(c + 1), a,
                           static_cast<GLushort>(c + 1), c}) {
          idx.push_back(k);
        }
      }
    }
  }
  common(w, h);
  makeTextures();
  qualityHint(quality);
  unitTexture(GL_TEXTURE0, 0, GL_MODULATE);
  unitTexture(GL_TEXTURE1, -1, GL_MODULATE);
  glEnableClientState(GL_COLOR_ARRAY);
  // A gentle perspective: the grid leans back, so w varies across it.
  const double n = 1.0, f = 10.0;
  const GLfixed projection[16] = {fx(1.6), 0, 0, 0, 0, fx(1.6), 0, 0, 0, 0, fx((f + n) / (n - f)),
                                  fx(-1), 0, 0, fx(2 * f * n / (n - f)), 0};
  const double c = std::cos(0.5), s = std::sin(0.5);
  const GLfixed modelview[16] = {fx(1.3), 0, 0, 0, 0, fx(1.3 * c), fx(1.3 * s), 0, 0, fx(-s), fx(c), 0,
                                 0, fx(0.1), fx(-2.2), fx(1)};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixx(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixx(modelview);
  glVertexPointer(3, GL_FIXED, 0, pos.data());
  glTexCoordPointer(2, GL_FIXED, 0, tex.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, col.data());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_SHORT, idx.data());
  qualityHint(GL_DONT_CARE);
}

struct BenchScene {
  const char* name;
  void (*draw)(int w, int h);
};

const BenchScene kScenes[] = {
    {"gouraud_layers", [](int w, int h) { layers(w, h, {0, GL_MODULATE, GL_MODULATE, GL_DONT_CARE}); }},
    {"textured_layers", [](int w, int h) { layers(w, h, {1, GL_MODULATE, GL_MODULATE, GL_DONT_CARE}); }},
    {"small_triangles", [](int w, int h) { smallTriangles(w, h, GL_DONT_CARE); }},
    // Two units combined per span: modulate, then add the second texture.
    {"combiner_layers", [](int w, int h) { layers(w, h, {2, GL_MODULATE, GL_ADD, GL_DONT_CARE}); }},
    {"combiner_replace_modulate_layers",
     [](int w, int h) { layers(w, h, {2, GL_REPLACE, GL_MODULATE, GL_DONT_CARE}); }},
    {"quality_gouraud_layers", [](int w, int h) { layers(w, h, {0, GL_MODULATE, GL_MODULATE, 0x11104}); }},
    {"quality_dither_layers", [](int w, int h) { layers(w, h, {0, GL_MODULATE, GL_MODULATE, 0x11105}); }},
    {"quality_texture_layers", [](int w, int h) { layers(w, h, {1, GL_REPLACE, GL_MODULATE, 0x11106}); }},
    {"quality_modulate_layers", [](int w, int h) { layers(w, h, {1, GL_MODULATE, GL_MODULATE, 0x11107}); }},
    {"quality_persp_layers", [](int w, int h) { layers(w, h, {1, GL_REPLACE, GL_MODULATE, 0x11108}); }},
    {"quality_persp_modulate_layers", [](int w, int h) { layers(w, h, {1, GL_MODULATE, GL_MODULATE, 0x11109}); }},
    {"quality_small_triangles", [](int w, int h) { smallTriangles(w, h, 0x11109); }},
};

}  // namespace

int benchSceneIndex(const char* name) {
  for (int i = 0; i < benchSceneCount(); ++i) {
    if (std::strcmp(name, kScenes[i].name) == 0) return i;
  }
  return -1;
}

const char* benchSceneName(int index) { return kScenes[index].name; }

int benchSceneCount() { return static_cast<int>(sizeof(kScenes) / sizeof(kScenes[0])); }

void benchScene(int index, int width, int height) { kScenes[index].draw(width, height); }
