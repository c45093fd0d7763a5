// Building blocks of the golden scenes: matrices, meshes, common state and test textures. The
// scenes are compiled into the renderer's tests and, with VORN_SCENES_MESA defined, into the Mesa
// reference helper, so everything here uses only OpenGL ES 1.1 calls that both offer.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#ifdef VORN_SCENES_MESA
#include <GLES/gl.h>
#include <GLES/glext.h>
#else
#include "gles/GLES/gl.h"
#include "gles/GLES/glext.h"
#endif

namespace scenekit {

inline constexpr double kPi = 3.14159265358979323846;

inline GLfixed fx(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

// ---- Matrices (column order, as GL keeps them) ------------------------------------------------

struct Mat {
  double m[16];
};

inline Mat identity() { return Mat{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

inline Mat operator*(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[4 * k + row] * b.m[4 * c + k];
      r.m[4 * c + row] = s;
    }
  }
  return r;
}

inline Mat perspective(double fovyDegrees, double aspect, double n, double f) {
  const double t = 1.0 / std::tan(fovyDegrees * kPi / 360.0);
  Mat r{};
  r.m[0] = t / aspect;
  r.m[5] = t;
  r.m[10] = (f + n) / (n - f);
  r.m[11] = -1;
  r.m[14] = 2 * f * n / (n - f);
  return r;
}

inline Mat ortho(double l, double r, double b, double t, double n, double f) {
  Mat m = identity();
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = -2 / (f - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(f + n) / (f - n);
  return m;
}

inline Mat translate(double x, double y, double z) {
  Mat m = identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

inline Mat scale(double x, double y, double z) {
  Mat m = identity();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

inline Mat rotate(double degrees, double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  x /= len;
  y /= len;
  z /= len;
  const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a), k = 1 - c;
  Mat m = identity();
  m.m[0] = x * x * k + c;
  m.m[1] = y * x * k + z * s;
  m.m[2] = x * z * k - y * s;
  m.m[4] = x * y * k - z * s;
  m.m[5] = y * y * k + c;
  m.m[6] = y * z * k + x * s;
  m.m[8] = x * z * k + y * s;
  m.m[9] = y * z * k - x * s;
  m.m[10] = z * z * k + c;
  return m;
}

inline void load(GLenum mode, const Mat& m) {
  GLfixed f[16];
  for (int i = 0; i < 16; ++i) f[i] = fx(m.m[i]);
  glMatrixMode(mode);
  glLoadMatrixx(f);
}

// ---- Geometry ---------------------------------------------------------------------------------

struct Mesh {
  std::vector<GLfixed> pos, col, nrm, tex;
  std::vector<GLushort> idx;

  void vertex(double x, double y, double z) {
    pos.push_back(fx(x));
    pos.push_back(fx(y));
    pos.push_back(fx(z));
  }
  void colour(double r, double g, double b, double a = 1.0) {
    for (double c : {r, g, b, a}) col.push_back(fx(c));
  }
  void normal(double x, double y, double z) {
    for (double c : {x, y, z}) nrm.push_back(fx(c));
  }
  void texcoord(double s, double t) {
    tex.push_back(fx(s));
    tex.push_back(fx(t));
  }
  int count() const { return static_cast<int>(pos.size() / 3); }

  void draw(GLenum mode) const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FIXED, 0, pos.data());
    auto array = [](GLenum which, bool on) {
      if (on) {
        glEnableClientState(which);
      } else {
        glDisableClientState(which);
      }
    };
    array(GL_COLOR_ARRAY, !col.empty());
    if (!col.empty()) glColorPointer(4, GL_FIXED, 0, col.data());
    array(GL_NORMAL_ARRAY, !nrm.empty());
    if (!nrm.empty()) glNormalPointer(GL_FIXED, 0, nrm.data());
    array(GL_TEXTURE_COORD_ARRAY, !tex.empty());
    if (!tex.empty()) glTexCoordPointer(2, GL_FIXED, 0, tex.data());
    if (idx.empty()) {
      glDrawArrays(mode, 0, count());
    } else {
      glDrawElements(mode, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_SHORT, idx.data());
    }
  }
};

// Two triangles per cell of a grid of (columns + 1) × (rows + 1) vertices, counter-clockwise
// seen from +z (reversed: clockwise).
inline void quadIndices(Mesh& m, int columns, int rows, bool reversed) {
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const auto a = static_cast<GLushort>(j * (columns + 1) + i);
      const auto b = static_cast<GLushort>(a + 1);
      const auto c = static_cast<GLushort>(a + columns + 1);
      const auto d = static_cast<GLushort>(c + 1);
      const GLushort forward[6] = {a, b, d, a, d, c};
      const GLushort backward[6] = {a, c, b, b, c, d};
      for (GLushort k : reversed ? backward : forward) m.idx.push_back(k);
    }
  }
}

// A grid of (n + 1)² vertices over [-1, 1]² in the plane z = 0 with normal +z, drawn as indexed
// triangles.
inline Mesh grid(int n, bool normals, bool texcoords) {
  Mesh m;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double u = static_cast<double>(i) / n, v = static_cast<double>(j) / n;
      m.vertex(-1 + 2 * u, -1 + 2 * v, 0);
      if (normals) m.normal(0, 0, 1);
      if (texcoords) m.texcoord(u, v);
    }
  }
  quadIndices(m, n, n, false);
  return m;
}

// A unit sphere of `rings` × `segments` quads with outward normals.
inline Mesh sphere(int rings, int segments) {
  Mesh m;
  for (int j = 0; j <= rings; ++j) {
    const double theta = kPi * j / rings;
    for (int i = 0; i <= segments; ++i) {
      const double phi = 2 * kPi * i / segments;
      const double x = std::sin(theta) * std::cos(phi);
      const double y = std::cos(theta);
      const double z = std::sin(theta) * std::sin(phi);
      m.vertex(x, y, z);
      m.normal(x, y, z);
    }
  }
  quadIndices(m, segments, rings, true);
  return m;
}

// ---- Common state -----------------------------------------------------------------------------

inline void begin(int w, int h, double r = 0.1, double g = 0.15, double b = 0.3) {
  glViewport(0, 0, w, h);
  glDisable(GL_DITHER);
  glClearColorx(fx(r), fx(g), fx(b), fx(1.0));
  glClearDepthx(fx(1.0));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  load(GL_PROJECTION, identity());
  load(GL_MODELVIEW, identity());
}

inline void setLight4(GLenum light, GLenum pname, double a, double b, double c, double d) {
  const GLfixed v[4] = {fx(a), fx(b), fx(c), fx(d)};
  glLightxv(light, pname, v);
}

inline void setMaterial4(GLenum face, GLenum pname, double a, double b, double c, double d) {
  const GLfixed v[4] = {fx(a), fx(b), fx(c), fx(d)};
  glMaterialxv(face, pname, v);
}

inline Mat camera(int w, int h) { return perspective(50, static_cast<double>(w) / h, 1, 20); }

// ---- Test textures ---------------------------------------------------------------------------

struct TextureFormat {
  const char* name;
  GLenum format, type;  // type 0: paletted through glCompressedTexImage2D with format
  bool alpha;
};

inline const TextureFormat kTextureFormats[] = {
    {"rgb8", GL_RGB, GL_UNSIGNED_BYTE, false},
    {"rgba8", GL_RGBA, GL_UNSIGNED_BYTE, true},
    {"rgb565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},
    {"rgba4444", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, true},
    {"rgba5551", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, true},
    {"luminance", GL_LUMINANCE, GL_UNSIGNED_BYTE, false},
    {"luminance_alpha", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true},
    {"palette4_rgb8", GL_PALETTE4_RGB8_OES, 0, false},
    {"palette4_rgba8", GL_PALETTE4_RGBA8_OES, 0, true},
    {"palette4_r5g6b5", GL_PALETTE4_R5_G6_B5_OES, 0, false},
    {"palette4_rgba4", GL_PALETTE4_RGBA4_OES, 0, true},
    {"palette4_rgb5a1", GL_PALETTE4_RGB5_A1_OES, 0, true},
    {"palette8_rgb8", GL_PALETTE8_RGB8_OES, 0, false},
    {"palette8_rgba8", GL_PALETTE8_RGBA8_OES, 0, true},
    {"palette8_r5g6b5", GL_PALETTE8_R5_G6_B5_OES, 0, false},
    {"palette8_rgba4", GL_PALETTE8_RGBA4_OES, 0, true},
    {"palette8_rgb5a1", GL_PALETTE8_RGB5_A1_OES, 0, true},
};

inline constexpr int kTexSize = 16;

// The texel (r, g, b, a) at (i, j): 4×4 blocks of a colour checker with a gradient inside, and
// an alpha that steps across the texture.
inline void texel(int i, int j, int* c) {
  const int block = ((i / 4) + (j / 4)) % 4;
  static const int kBase[4][3] = {{240, 40, 30}, {30, 200, 60}, {40, 70, 230}, {230, 220, 40}};
  c[0] = kBase[block][0] - 6 * (i % 4);
  c[1] = kBase[block][1] - 5 * (j % 4);
  c[2] = kBase[block][2] - 4 * ((i + j) % 4);
  c[3] = 255 - 15 * ((i + 2 * j) % 16);
}

// The colour (r, g, b, a, 0..255) of texel (i, j) of a 16 × 16 test texture.
using TexelSource = void (*)(int i, int j, int* c);

// Palette entry k of a 16-entry palette: the texel colours of one row of blocks.
inline void paletteColour(TexelSource texel, int k, int* c) {
  texel((k % 4) * 4 + (k / 4) % 4, (k / 4) * 4, c);
}

// Uploads the 16 × 16 texture of `texel` in format f to the bound texture object (paletted
// formats: a 16-colour palette, darker copies in the upper entries of the 8-bit palettes).
inline void uploadTexture(const TextureFormat& f, TexelSource texel = scenekit::texel) {
  std::vector<uint8_t> data;
  auto put16 = [&](unsigned v) {
    data.push_back(static_cast<uint8_t>(v & 255));
    data.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto pack = [](GLenum kind, const int* c) -> unsigned {
    if (kind == 565) return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
    if (kind == 4444) return (c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | (c[3] >> 4);
    return (c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 | (c[3] >= 128 ? 1 : 0);
  };
  if (f.type == 0) {
    const bool four = f.format <= GL_PALETTE4_RGB5_A1_OES;
    const GLenum entry = four ? f.format - GL_PALETTE4_RGB8_OES : f.format - GL_PALETTE8_RGB8_OES;
    const int entries = four ? 16 : 256;
    for (int k = 0; k < entries; ++k) {
      int c[4];
      paletteColour(texel, k % 16, c);
      if (k >= 16) {  // the 8-bit palettes use all 256 entries: darker copies
        for (int n = 0; n < 3; ++n) c[n] = c[n] * (256 - k / 16 * 8) / 256;
      }
      switch (entry) {
        case 0:
          for (int n = 0; n < 3; ++n) data.push_back(static_cast<uint8_t>(c[n]));
          break;
        case 1:
          for (int n = 0; n < 4; ++n) data.push_back(static_cast<uint8_t>(c[n]));
          break;
        case 2:
          put16(pack(565, c));
          break;
        case 3:
          put16(pack(4444, c));
          break;
        default:
          put16(pack(5551, c));
          break;
      }
    }
    for (int j = 0; j < kTexSize; ++j) {
      for (int i = 0; i < kTexSize; i += four ? 2 : 1) {
        auto index = [&](int x) { return ((x / 4) + 4 * (j / 4)) % 16 + (four ? 0 : 16 * ((x + j) % 16)); };
        if (four) {
          data.push_back(static_cast<uint8_t>(index(i) << 4 | index(i + 1)));
        } else {
          data.push_back(static_cast<uint8_t>(index(i)));
        }
      }
    }
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, f.format, kTexSize, kTexSize, 0,
                           static_cast<GLsizei>(data.size()), data.data());
    return;
  }
  for (int j = 0; j < kTexSize; ++j) {
    for (int i = 0; i < kTexSize; ++i) {
      int c[4];
      texel(i, j, c);
      if (f.type == GL_UNSIGNED_SHORT_5_6_5) {
        put16(pack(565, c));
      } else if (f.type == GL_UNSIGNED_SHORT_4_4_4_4) {
        put16(pack(4444, c));
      } else if (f.type == GL_UNSIGNED_SHORT_5_5_5_1) {
        put16(pack(5551, c));
      } else if (f.format == GL_ALPHA) {
        data.push_back(static_cast<uint8_t>(c[3]));
      } else if (f.format == GL_LUMINANCE || f.format == GL_LUMINANCE_ALPHA) {
        data.push_back(static_cast<uint8_t>((c[0] + 2 * c[1] + c[2]) / 4));
        if (f.format == GL_LUMINANCE_ALPHA) data.push_back(static_cast<uint8_t>(c[3]));
      } else {
        for (int n = 0; n < (f.format == GL_RGBA ? 4 : 3); ++n) data.push_back(static_cast<uint8_t>(c[n]));
      }
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.format), kTexSize, kTexSize, 0, f.format,
               f.type, data.data());
}

}  // namespace scenekit
