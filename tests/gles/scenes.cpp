// The golden scenes. This file is compiled into the renderer's tests and, with VORN_SCENES_MESA
// defined, into the Mesa reference helper: it may only use OpenGL ES 1.1 calls that both offer.
#include "tests/gles/scenes.h"

#include <cmath>
#include <cstdint>
#include <functional>

#ifdef VORN_SCENES_MESA
#include <GLES/gl.h>
#include <GLES/glext.h>
#else
#include "gles/GLES/gl.h"
#include "gles/GLES/glext.h"
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

GLfixed fx(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

// ---- Matrices (column order, as GL keeps them) ------------------------------------------------

struct Mat {
  double m[16];
};

Mat identity() { return Mat{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

Mat operator*(const Mat& a, const Mat& b) {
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

Mat perspective(double fovyDegrees, double aspect, double n, double f) {
  const double t = 1.0 / std::tan(fovyDegrees * kPi / 360.0);
  Mat r{};
  r.m[0] = t / aspect;
  r.m[5] = t;
  r.m[10] = (f + n) / (n - f);
  r.m[11] = -1;
  r.m[14] = 2 * f * n / (n - f);
  return r;
}

Mat ortho(double l, double r, double b, double t, double n, double f) {
  Mat m = identity();
  m.m[0] = 2 / (r - l);
  m.m[5] = 2 / (t - b);
  m.m[10] = -2 / (f - n);
  m.m[12] = -(r + l) / (r - l);
  m.m[13] = -(t + b) / (t - b);
  m.m[14] = -(f + n) / (f - n);
  return m;
}

Mat translate(double x, double y, double z) {
  Mat m = identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

Mat scale(double x, double y, double z) {
  Mat m = identity();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

Mat rotate(double degrees, double x, double y, double z) {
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

void load(GLenum mode, const Mat& m) {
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
void quadIndices(Mesh& m, int columns, int rows, bool reversed) {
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
Mesh grid(int n, bool normals, bool texcoords) {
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
Mesh sphere(int rings, int segments) {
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

void begin(int w, int h, double r = 0.1, double g = 0.15, double b = 0.3) {
  glViewport(0, 0, w, h);
  glDisable(GL_DITHER);
  glClearColorx(fx(r), fx(g), fx(b), fx(1.0));
  glClearDepthx(fx(1.0));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  load(GL_PROJECTION, identity());
  load(GL_MODELVIEW, identity());
}

void setLight4(GLenum light, GLenum pname, double a, double b, double c, double d) {
  const GLfixed v[4] = {fx(a), fx(b), fx(c), fx(d)};
  glLightxv(light, pname, v);
}

void setMaterial4(GLenum face, GLenum pname, double a, double b, double c, double d) {
  const GLfixed v[4] = {fx(a), fx(b), fx(c), fx(d)};
  glMaterialxv(face, pname, v);
}

Mat camera(int w, int h) { return perspective(50, static_cast<double>(w) / h, 1, 20); }

// ---- Scenes -----------------------------------------------------------------------------------

void sceneFlat(int w, int h) {
  begin(w, h);
  glShadeModel(GL_FLAT);
  Mesh m;
  const double tris[][6] = {{-0.9, -0.9, -0.2, -0.7, -0.6, -0.1}, {0.1, -0.95, 0.93, -0.6, 0.4, 0.05},
                            {-0.85, 0.1, -0.15, 0.2, -0.55, 0.9},  {0.05, 0.15, 0.95, 0.35, 0.3, 0.97},
                            {-0.3, -0.35, 0.37, -0.2, 0.02, 0.41}};
  int k = 0;
  for (const auto& t : tris) {
    for (int v = 0; v < 3; ++v) {
      m.vertex(t[2 * v], t[2 * v + 1], 0);
      m.colour(0.2 + 0.15 * k, 0.9 - 0.2 * v, 0.3 + 0.1 * ((k + v) % 5));
    }
    ++k;
  }
  m.draw(GL_TRIANGLES);
}

void sceneSmooth(int w, int h) {
  begin(w, h);
  Mesh fan;
  fan.vertex(0.03, -0.02, 0);
  fan.colour(1, 1, 1);
  for (int i = 0; i <= 12; ++i) {
    const double a = 2 * kPi * i / 12 + 0.1;
    fan.vertex(0.8 * std::cos(a), 0.85 * std::sin(a), 0);
    fan.colour(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a), 0.5 - 0.45 * std::cos(a));
  }
  fan.draw(GL_TRIANGLE_FAN);
  Mesh strip;
  for (int i = 0; i < 10; ++i) {
    strip.vertex(-0.95 + 0.2 * i, i % 2 ? -0.97 : -0.83, 0);
    strip.colour(i / 9.0, 1 - i / 9.0, (i % 3) / 2.0);
  }
  strip.draw(GL_TRIANGLE_STRIP);
}

void sceneDepth(int w, int h) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, translate(0, 0, -4) * rotate(25, 0.3, 1, 0.1));
  Mesh m;
  const double tris[3][9] = {{-1.3, -1.0, 0.9, 1.2, -0.6, -0.8, 0.1, 1.3, 0.2},
                             {-1.2, 0.9, -0.7, 1.25, 0.7, 0.8, -0.1, -1.2, 0.1},
                             {-1.4, 0.05, 0.6, 1.35, -0.2, 0.5, 0.3, 0.4, -1.0}};
  const double colours[3][3] = {{0.9, 0.3, 0.2}, {0.2, 0.8, 0.3}, {0.3, 0.4, 0.95}};
  for (int t = 0; t < 3; ++t) {
    for (int v = 0; v < 3; ++v) {
      // One colour per triangle: Mesa interpolates colours perspective-correctly, this renderer
      // linearly on the screen.
      m.vertex(tris[t][3 * v], tris[t][3 * v + 1], tris[t][3 * v + 2]);
      m.colour(colours[t][0], colours[t][1], colours[t][2]);
    }
  }
  m.draw(GL_TRIANGLES);
}

// Triangles of both windings; each half of the screen culls a different face.
void sceneCulled(int w, int h) {
  begin(w, h);
  glEnable(GL_CULL_FACE);
  for (int half = 0; half < 2; ++half) {
    glFrontFace(half == 0 ? GL_CCW : GL_CW);
    glCullFace(half == 0 ? GL_BACK : GL_FRONT);
    Mesh m;
    for (int i = 0; i < 8; ++i) {
      const double cx = -0.75 + 0.5 * (i % 4), cy = half == 0 ? 0.5 : -0.5;
      const bool ccw = (i % 3) != 0;
      const double x[3] = {cx - 0.2, cx + 0.21, cx - 0.03};
      const double y[3] = {cy - 0.18 + 0.05 * (i / 4), cy - 0.17, cy + 0.22};
      for (int v = 0; v < 3; ++v) {
        const int k = ccw ? v : 2 - v;
        m.vertex(x[k], y[k], 0);
        m.colour(0.3 + 0.2 * k, 0.9 - 0.1 * i, 0.2 + 0.1 * i);
      }
    }
    m.draw(GL_TRIANGLES);
  }
}

// Triangles crossing the near plane and the sides of the view volume.
void sceneClipped(int w, int h) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, identity());
  Mesh m;
  const double tris[3][9] = {{-3.0, -1.2, -0.5, 2.5, -1.5, -6.0, 0.4, 2.0, -3.0},
                             {-0.2, 0.5, -2.0, 4.0, 1.0, -5.0, 1.5, -3.0, -3.5},
                             {-2.5, 1.8, -4.0, -0.5, -2.5, 0.5, 1.0, 0.8, -2.5}};
  for (int t = 0; t < 3; ++t) {
    for (int v = 0; v < 3; ++v) {
      m.vertex(tris[t][3 * v], tris[t][3 * v + 1], tris[t][3 * v + 2]);
      m.colour(t == 0 ? 0.95 : 0.2, t == 1 ? 0.9 : 0.25, t == 2 ? 0.85 : 0.3);
    }
  }
  m.draw(GL_TRIANGLES);
}

// ---- Textured scenes --------------------------------------------------------------------------

struct TextureFormat {
  const char* name;
  GLenum format, type;  // type 0: paletted through glCompressedTexImage2D with format
  bool alpha;
};

const TextureFormat kTextureFormats[] = {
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

constexpr int kTexSize = 16;

// The texel (r, g, b, a) at (i, j): 4×4 blocks of a colour checker with a gradient inside, and
// an alpha that steps across the texture.
void texel(int i, int j, int* c) {
  const int block = ((i / 4) + (j / 4)) % 4;
  static const int kBase[4][3] = {{240, 40, 30}, {30, 200, 60}, {40, 70, 230}, {230, 220, 40}};
  c[0] = kBase[block][0] - 6 * (i % 4);
  c[1] = kBase[block][1] - 5 * (j % 4);
  c[2] = kBase[block][2] - 4 * ((i + j) % 4);
  c[3] = 255 - 15 * ((i + 2 * j) % 16);
}

// Palette entry k of a 16-entry palette: the texel colours of one row of blocks.
void paletteColour(int k, int* c) { texel((k % 4) * 4 + (k / 4) % 4, (k / 4) * 4, c); }

void uploadTexture(const TextureFormat& f) {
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
      paletteColour(k % 16, c);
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

void sceneTextured(int w, int h, const TextureFormat& f, bool repeat) {
  begin(w, h);
  glEnable(GL_DEPTH_TEST);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLenum wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfixed>(wrap));
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfixed>(wrap));
  uploadTexture(f);
  glEnable(GL_TEXTURE_2D);
  if (f.alpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const double lo = repeat ? -0.75 : -0.4, hi = repeat ? 2.25 : 1.4;
  load(GL_PROJECTION, camera(w, h));
  // A large quad tilted away from the viewer (perspective-correct), white: the texture alone.
  load(GL_MODELVIEW, translate(0, -0.1, -3.2) * rotate(-55, 1, 0.15, 0));
  Mesh quad;
  const double corners[4][2] = {{-1.3, -1.3}, {1.3, -1.3}, {1.3, 1.3}, {-1.3, 1.3}};
  for (const auto& c : corners) {
    quad.vertex(c[0], c[1], 0);
    quad.texcoord(c[0] < 0 ? lo : hi, c[1] < 0 ? lo : hi);
    quad.colour(1, 1, 1);
  }
  quad.idx = {0, 1, 2, 0, 2, 3};
  quad.draw(GL_TRIANGLES);
  // A coloured quad upright in front (modulated), and small ones drawn affine.
  load(GL_MODELVIEW, translate(0.35, 0.55, -2.6) * rotate(20, 0, 1, 0));
  Mesh front;
  const double sizes[4][2] = {{-0.5, -0.35}, {0.5, -0.35}, {0.5, 0.35}, {-0.5, 0.35}};
  const double colours[4][3] = {{1, 0.6, 0.3}, {0.4, 1, 0.5}, {0.5, 0.6, 1}, {1, 1, 0.2}};
  for (int i = 0; i < 4; ++i) {
    front.vertex(sizes[i][0], sizes[i][1], 0);
    front.texcoord(i == 0 || i == 3 ? lo : hi, i < 2 ? lo : hi);
    front.colour(colours[i][0], colours[i][1], colours[i][2], 0.9);
  }
  front.idx = {0, 1, 2, 0, 2, 3};
  front.draw(GL_TRIANGLES);
  load(GL_MODELVIEW, identity());
  load(GL_PROJECTION, identity());
  Mesh small;
  for (int k = 0; k < 3; ++k) {
    const double x = -0.9 + 0.12 * k, y = -0.92;
    const double c[3][2] = {{x, y}, {x + 0.09, y + 0.01}, {x + 0.02, y + 0.08}};
    for (int v = 0; v < 3; ++v) {
      small.vertex(c[v][0], c[v][1], 0);
      small.texcoord(v == 1 ? hi : lo, v == 2 ? hi : lo);
      small.colour(1, 0.8 - 0.2 * k, 0.6);
    }
  }
  small.draw(GL_TRIANGLES);
  glDeleteTextures(1, &name);
}

// ---- Fog --------------------------------------------------------------------------------------

// A floor grid receding from z = -1 to z = -9 under an orthographic projection, so that window
// positions and fog both interpolate linearly.
void sceneFog(int w, int h, GLenum mode) {
  begin(w, h, 0.2, 0.2, 0.25);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glFogx(GL_FOG_MODE, static_cast<GLfixed>(mode));
  const GLfixed colour[4] = {fx(0.7), fx(0.75), fx(0.8), fx(1.0)};
  glFogxv(GL_FOG_COLOR, colour);
  glFogx(GL_FOG_START, fx(1.5));
  glFogx(GL_FOG_END, fx(12.0));
  glFogx(GL_FOG_DENSITY, fx(mode == GL_EXP ? 0.22 : 0.2));
  load(GL_PROJECTION, ortho(-1.2, 1.2, -1.3, 1.3, 0.5, 20));
  load(GL_MODELVIEW, translate(0, 0, -5) * rotate(-62, 1, 0, 0) * scale(1.1, 4, 1));
  const int n = mode == GL_LINEAR ? 4 : 24;
  Mesh g = grid(n, false, false);
  for (int i = 0; i < g.count(); ++i) {
    const int x = i % (n + 1), y = i / (n + 1);
    g.colour((x % 2) ? 0.9 : 0.3, (y % 2) ? 0.8 : 0.2, 0.4 + 0.5 * x / n);
  }
  g.draw(GL_TRIANGLES);
}

// ---- Lighting ---------------------------------------------------------------------------------

void litSetup(int w, int h) {
  begin(w, h, 0.05, 0.05, 0.1);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  load(GL_PROJECTION, camera(w, h));
  load(GL_MODELVIEW, identity());
  setMaterial4(GL_FRONT_AND_BACK, GL_AMBIENT, 0.2, 0.2, 0.25, 1);
  setMaterial4(GL_FRONT_AND_BACK, GL_DIFFUSE, 0.8, 0.45, 0.3, 1);
  setMaterial4(GL_FRONT_AND_BACK, GL_SPECULAR, 0.6, 0.6, 0.6, 1);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, fx(24));
}

void drawSphere(double x, double y, double z, double r) {
  load(GL_MODELVIEW, translate(x, y, z) * scale(r, r, r));
  glEnable(GL_RESCALE_NORMAL);
  sphere(24, 32).draw(GL_TRIANGLES);
}

void sceneLitDirectional(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0.5, 0.7, 0.6, 0);
  setLight4(GL_LIGHT0, GL_DIFFUSE, 1, 0.95, 0.9, 1);
  setLight4(GL_LIGHT0, GL_AMBIENT, 0.1, 0.1, 0.1, 1);
  drawSphere(0, 0, -4.5, 1.3);
}

void sceneLitPoint(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT1);
  setLight4(GL_LIGHT1, GL_POSITION, 1.8, 1.2, -2.0, 1);
  setLight4(GL_LIGHT1, GL_DIFFUSE, 1, 1, 0.8, 1);
  setLight4(GL_LIGHT1, GL_SPECULAR, 1, 1, 1, 1);
  glLightx(GL_LIGHT1, GL_CONSTANT_ATTENUATION, fx(0.4));
  glLightx(GL_LIGHT1, GL_LINEAR_ATTENUATION, fx(0.15));
  glLightx(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, fx(0.05));
  drawSphere(0, 0, -4.5, 1.3);
}

void sceneLitSpot(int w, int h) {
  litSetup(w, h);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0, 0.5, -1.0, 1);
  const GLfixed dir[3] = {fx(0.0), fx(-0.6), fx(-0.8)};
  glLightxv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
  glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, fx(28));
  glLightx(GL_LIGHT0, GL_SPOT_EXPONENT, fx(6));
  // A finely divided floor, so the cone's border crosses many small triangles.
  load(GL_MODELVIEW, translate(0, -1, -4) * rotate(-70, 1, 0, 0) * scale(2.5, 2.5, 1));
  grid(40, true, false).draw(GL_TRIANGLES);
}

// An open cylinder seen from above its rim: the inner side shows back faces, lit with the
// reversed normal. (OpenGL ES has one material for both faces.)
void sceneLitTwoSided(int w, int h) {
  litSetup(w, h);
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, fx(10));
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, -0.3, 0.8, 0.6, 0);
  glEnable(GL_LIGHT2);
  setLight4(GL_LIGHT2, GL_POSITION, 0.4, -0.2, 1.0, 0);
  setLight4(GL_LIGHT2, GL_DIFFUSE, 0.5, 0.5, 0.6, 1);
  setLight4(GL_LIGHT2, GL_SPECULAR, 0.7, 0.7, 0.7, 1);
  Mesh m;
  const int n = 40;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * kPi * i / n;
    for (double y : {-1.0, 1.0}) {
      m.vertex(std::cos(a), y, std::sin(a));
      m.normal(std::cos(a), 0, std::sin(a));
    }
  }
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<GLushort>(2 * i);
    for (int k : {0, 1, 2, 1, 3, 2}) m.idx.push_back(static_cast<GLushort>(a + k));
  }
  load(GL_MODELVIEW, translate(0, 0, -5) * rotate(40, 1, 0, 0.2));
  m.draw(GL_TRIANGLES);
}

void sceneLitColorMaterial(int w, int h) {
  litSetup(w, h);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, -0.4, 0.6, 0.7, 0);
  Mesh s = sphere(20, 28);
  for (int i = 0; i < s.count(); ++i) {
    const double y = s.pos[3 * i + 1] / 65536.0, x = s.pos[3 * i] / 65536.0;
    s.colour(0.5 + 0.5 * y, 0.5 + 0.4 * x, 0.6 - 0.3 * y, 1);
  }
  load(GL_MODELVIEW, translate(0, 0, -4.5) * rotate(30, 0, 1, 0));
  s.draw(GL_TRIANGLES);
}

// Three kinds of light at once on a sphere with a non-uniform scale and GL_NORMALIZE.
void sceneLitMany(int w, int h) {
  litSetup(w, h);
  glEnable(GL_NORMALIZE);
  const GLfixed model[4] = {fx(0.15), fx(0.1), fx(0.1), fx(1)};
  glLightModelxv(GL_LIGHT_MODEL_AMBIENT, model);
  glEnable(GL_LIGHT0);
  setLight4(GL_LIGHT0, GL_POSITION, 0.2, 1, 0.3, 0);
  setLight4(GL_LIGHT0, GL_DIFFUSE, 0.4, 0.4, 0.9, 1);
  glEnable(GL_LIGHT3);
  setLight4(GL_LIGHT3, GL_POSITION, -2.0, 0, -3.0, 1);
  setLight4(GL_LIGHT3, GL_DIFFUSE, 1, 0.6, 0.3, 1);
  setLight4(GL_LIGHT3, GL_SPECULAR, 1, 1, 1, 1);
  glLightx(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, fx(0.1));
  glEnable(GL_LIGHT5);
  setLight4(GL_LIGHT5, GL_POSITION, 1.5, -1.5, -2.0, 1);
  const GLfixed dir[3] = {fx(-0.4), fx(0.4), fx(-0.82)};
  glLightxv(GL_LIGHT5, GL_SPOT_DIRECTION, dir);
  glLightx(GL_LIGHT5, GL_SPOT_CUTOFF, fx(40));
  glLightx(GL_LIGHT5, GL_SPOT_EXPONENT, fx(2));
  setLight4(GL_LIGHT5, GL_DIFFUSE, 0.3, 1, 0.3, 1);
  load(GL_MODELVIEW, translate(0, 0, -4.5) * rotate(-20, 0, 0, 1) * scale(1.6, 1.1, 1.2));
  sphere(24, 32).draw(GL_TRIANGLES);
}

struct Entry {
  SceneInfo info;
  std::function<void(int, int)> draw;
};

std::vector<Entry> buildScenes() {
  std::vector<Entry> s;
  s.push_back({{"flat", 1, 20}, sceneFlat});
  s.push_back({{"smooth", 1, 20}, sceneSmooth});
  s.push_back({{"depth", 1, 40}, sceneDepth});
  s.push_back({{"culled", 1, 20}, sceneCulled});
  s.push_back({{"clipped", 1, 40}, sceneClipped});
  for (const TextureFormat& f : kTextureFormats) {
    for (bool repeat : {true, false}) {
      const std::string name = std::string("textured_") + f.name + (repeat ? "_repeat" : "_clamp");
      s.push_back({{name, 2, 200}, [&f, repeat](int w, int h) { sceneTextured(w, h, f, repeat); }});
    }
  }
  s.push_back({{"fog_linear", 1, 20}, [](int w, int h) { sceneFog(w, h, GL_LINEAR); }});
  s.push_back({{"fog_exp", 2, 20}, [](int w, int h) { sceneFog(w, h, GL_EXP); }});
  s.push_back({{"fog_exp2", 2, 40}, [](int w, int h) { sceneFog(w, h, GL_EXP2); }});
  s.push_back({{"lit_directional", 2, 40}, sceneLitDirectional});
  s.push_back({{"lit_point", 2, 40}, sceneLitPoint});
  s.push_back({{"lit_spot", 2, 40}, sceneLitSpot});
  s.push_back({{"lit_two_sided", 2, 40}, sceneLitTwoSided});
  s.push_back({{"lit_color_material", 2, 40}, sceneLitColorMaterial});
  s.push_back({{"lit_many", 2, 40}, sceneLitMany});
  return s;
}

const std::vector<Entry>& entries() {
  static const std::vector<Entry> kEntries = buildScenes();
  return kEntries;
}

}  // namespace

const std::vector<SceneInfo>& sceneList() {
  static const std::vector<SceneInfo> kList = [] {
    std::vector<SceneInfo> l;
    for (const Entry& e : entries()) l.push_back(e.info);
    return l;
  }();
  return kList;
}

int drawScene(int index, int width, int height) {
  if (index < 0 || index >= static_cast<int>(entries().size())) return 0;
  entries()[static_cast<size_t>(index)].draw(width, height);
  return 1;
}
