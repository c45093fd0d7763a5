// The benchmark scenes: full-screen layers and many small indexed textured triangles.
#include "tests/gles/bench_scenes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef VORN_SCENES_MESA
#include <GLES/gl.h>
#else
#include "gles/GLES/gl.h"
#endif

namespace {

GLfixed fx(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

const char* const kNames[] = {"gouraud_layers", "textured_layers", "small_triangles"};
constexpr int kLayers = 4;

GLuint texture = 0;

void makeTexture() {
  if (texture != 0) return;
  constexpr int kSize = 64;
  std::vector<uint16_t> texels(kSize * kSize);
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const int r = (i * 31) / kSize, g = (j * 63) / kSize, b = ((i ^ j) & 8) ? 31 : 4;
      texels[static_cast<size_t>(j) * kSize + i] = static_cast<uint16_t>(r << 11 | g << 5 | b);
    }
  }
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
               texels.data());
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

// Four screen-filling layers, each nearer than the last: every pixel is tested, written and
// shaded four times.
void layers(int w, int h, bool textured) {
  common(w, h);
  if (textured) {
    makeTexture();
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glEnableClientState(GL_COLOR_ARRAY);
  for (int layer = 0; layer < kLayers; ++layer) {
    const GLfixed z = fx(0.5 - 0.3 * layer);
    const GLfixed pos[] = {fx(-1), fx(-1), z, fx(1), fx(-1), z, fx(1), fx(1), z, fx(-1), fx(1), z};
    const double k = 0.2 * layer;
    const GLfixed col[] = {fx(1 - k), fx(0.2), fx(k), fx(1), fx(0.3), fx(1 - k), fx(0.5), fx(1),
                           fx(k), fx(0.8), fx(1 - k), fx(1), fx(0.6), fx(k), fx(0.9), fx(1)};
    const GLfixed tex[] = {0, 0, fx(3), 0, fx(3), fx(4), 0, fx(4)};
    const GLubyte idx[] = {0, 1, 2, 0, 2, 3};
    glVertexPointer(3, GL_FIXED, 0, pos);
    glColorPointer(4, GL_FIXED, 0, col);
    glTexCoordPointer(2, GL_FIXED, 0, tex);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, idx);
  }
}

// 2,000 small textured triangles: a 40 × 25 grid of quads, indexed, under a perspective tilt.
void smallTriangles(int w, int h) {
  static std::vector<GLfixed> pos, tex, col;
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
          col.push_back(fx(c));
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
  makeTexture();
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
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
  glColorPointer(4, GL_FIXED, 0, col.data());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_SHORT, idx.data());
}

}  // namespace

int benchSceneIndex(const char* name) {
  for (int i = 0; i < benchSceneCount(); ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return i;
  }
  return -1;
}

const char* benchSceneName(int index) { return kNames[index]; }

int benchSceneCount() { return static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); }

void benchScene(int index, int width, int height) {
  switch (index) {
    case 0:
      layers(width, height, false);
      break;
    case 1:
      layers(width, height, true);
      break;
    default:
      smallTriangles(width, height);
      break;
  }
}
