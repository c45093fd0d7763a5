// Random-state stress of the renderer: draws under random state (both surface formats, every
// texture format and environment mode, the combiners on two units, every quality and lighting
// hint, the matrix palette, extreme viewports and coordinates, random array layouts and blending)
// to let the sanitizers of the test build find any read, write or arithmetic out of bounds. The
// draws check nothing but that the renderer stays inside its buffers and keeps its error word.
//
// Under CTest a short run; VORN_STRESS_DRAWS sets the number of draws for a long run by hand.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <random>
#include <vector>

#include "gles/GLES/glext.h"
#include "tests/gles/gles_fixture.h"

namespace {

constexpr int kShortRun = 5000;

int drawCount() {
  const char* v = std::getenv("VORN_STRESS_DRAWS");
  const long n = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 && n < 100000000 ? static_cast<int>(n) : kShortRun;
}

class Stress : public GlesTest {
 protected:
  std::mt19937 rng{20240611u};
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  template <class T = GLenum>
  T pickOf(std::initializer_list<T> values) {
    return values.begin()[pick(static_cast<int>(values.size()))];
  }
  GLfixed anyFixed() {
    switch (pick(4)) {
      case 0: return static_cast<GLfixed>(rng());  // anything at all
      case 1: return pickOf<GLfixed>({INT32_MIN, INT32_MAX, 0, 1, -1});
      default: return static_cast<GLfixed>(static_cast<int32_t>(rng() % 0x40000u) - 0x20000);  // -2..2
    }
  }

  // A texture of a random format and size on the active unit.
  void randomTexture(std::vector<std::vector<uint8_t>>& keep) {
    const int w = 1 << pick(6), h = 1 << pick(6);
    std::vector<uint8_t> data(static_cast<size_t>(w) * h * 4 + 256 * 4);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    struct Format {
      GLenum internal, format, type;
      bool palette;
    } const formats[] = {
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false}, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, false},         {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false}, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false},
        {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, false},
        {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false},
        {GL_PALETTE8_RGBA8_OES, 0, 0, true},               {GL_PALETTE8_R5_G6_B5_OES, 0, 0, true},
        {GL_PALETTE8_RGB8_OES, 0, 0, true},                {0x8364, 0x8364, 0x8364, false},
        {0x8363, 0x8363, 0x8363, false},
    };
    const Format& f = formats[pick(static_cast<int>(std::size(formats)))];
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (f.palette) {
      const int entry = f.internal == GL_PALETTE8_RGBA8_OES ? 4 : f.internal == GL_PALETTE8_RGB8_OES ? 3 : 2;
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, f.internal, w, h, 0, 256 * entry + w * h, data.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, data.data());
    }
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, pickOf({GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR}));
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, pickOf({GL_NEAREST, GL_LINEAR}));
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, pickOf({GL_REPEAT, GL_CLAMP_TO_EDGE}));
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, pickOf({GL_REPEAT, GL_CLAMP_TO_EDGE}));
    keep.push_back(std::move(data));  // levels of some formats use the caller's memory in place
  }

  void randomEnvironment() {
    const GLenum mode = pickOf({GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND, GL_ADD, GL_COMBINE});
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(mode));
    const GLfixed colour[4] = {anyFixed(), anyFixed(), anyFixed(), anyFixed()};
    glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    if (mode != GL_COMBINE) return;
    glTexEnvx(GL_TEXTURE_ENV, GL_COMBINE_RGB,
              pickOf({GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB,
                      GL_DOT3_RGBA}));
    glTexEnvx(GL_TEXTURE_ENV, GL_COMBINE_ALPHA,
              pickOf({GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT}));
    for (int k = 0; k < 3; ++k) {
      const GLenum source = pickOf({GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS, GL_TEXTURE0, GL_TEXTURE1});
      glTexEnvx(GL_TEXTURE_ENV, GL_SRC0_RGB + k, static_cast<GLfixed>(source));
      glTexEnvx(GL_TEXTURE_ENV, GL_SRC0_ALPHA + k, static_cast<GLfixed>(source));
      glTexEnvx(GL_TEXTURE_ENV, GL_OPERAND0_RGB + k,
                pickOf({GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
      glTexEnvx(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + k, pickOf({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    }
    glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, pickOf<GLfixed>({0x10000, 0x20000, 0x40000}));
    glTexEnvx(GL_TEXTURE_ENV, GL_ALPHA_SCALE, pickOf<GLfixed>({0x10000, 0x20000, 0x40000}));
  }

  void randomState(int width, int height) {
    const int vw = pick(3) == 0 ? pickOf<int>({0, 1, 4096, 100000}) : pick(width * 2 + 1);
    const int vh = pick(3) == 0 ? pickOf<int>({0, 1, 4096, 100000}) : pick(height * 2 + 1);
    glViewport(pick(2 * width + 1) - width, pick(2 * height + 1) - height, vw, vh);
    if (pick(4) == 0) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(pick(width) - 4, pick(height) - 4, pick(width + 8), pick(height + 8));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glHint(SGL_RASTER_QUALITY_HINT,
           pickOf<GLenum>({GL_DONT_CARE, 0x11102, 0x11103, 0x11104, 0x11105, 0x11106, 0x11107, 0x11108, 0x11109}));
    glHint(SGL_LIGHTING_SPEED_HINT, pickOf({GL_DONT_CARE, GL_FASTEST, GL_NICEST}));
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, pickOf({GL_DONT_CARE, GL_FASTEST, GL_NICEST}));
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_LIGHTING, GL_CULL_FACE, GL_DITHER,
                       GL_COLOR_MATERIAL, GL_NORMALIZE, GL_RESCALE_NORMAL, GL_POLYGON_OFFSET_FILL,
                       GL_LIGHT0, GL_LIGHT1, GL_LIGHT7}) {
      (pick(2) != 0 ? glEnable : glDisable)(cap);
    }
    glDepthFunc(pickOf({GL_LESS, GL_LEQUAL, GL_ALWAYS, GL_NEVER, GL_GREATER, GL_EQUAL, GL_NOTEQUAL, GL_GEQUAL}));
    glDepthMask(static_cast<GLboolean>(pick(2)));
    glColorMask(static_cast<GLboolean>(pick(2)), 1, static_cast<GLboolean>(pick(2)), static_cast<GLboolean>(pick(2)));
    glBlendFunc(pickOf({GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA}),
                pickOf({GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR}));
    glAlphaFuncx(pickOf({GL_GEQUAL, GL_NOTEQUAL, GL_LESS}), anyFixed());
    glFogx(GL_FOG_MODE, pickOf({GL_LINEAR, GL_EXP, GL_EXP2}));
    glFogx(GL_FOG_START, anyFixed());
    glFogx(GL_FOG_END, anyFixed());
    glFogx(GL_FOG_DENSITY, anyFixed());
    glPolygonOffset(static_cast<float>(anyFixed()) / 4096.0f, static_cast<float>(anyFixed()) / 4096.0f);
    glShadeModel(pickOf({GL_FLAT, GL_SMOOTH}));
    glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, pick(2));
    const GLfixed v[4] = {anyFixed(), anyFixed(), anyFixed(), pick(2) != 0 ? anyFixed() : 0};
    glLightxv(GL_LIGHT0, GL_POSITION, v);
    glLightxv(GL_LIGHT1, GL_DIFFUSE, v);
    glLightxv(GL_LIGHT7, GL_SPOT_DIRECTION, v);
    glLightx(GL_LIGHT7, GL_SPOT_CUTOFF, pickOf<GLfixed>({180 << 16, 30 << 16, 90 << 16}));
    glLightx(GL_LIGHT1, GL_LINEAR_ATTENUATION, anyFixed());
    glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
    glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, anyFixed());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (pick(2) != 0) {
      // A perspective projection, near or degenerate.
      const GLfixed n = anyFixed();
      const GLfixed p[16] = {anyFixed(), 0, 0, 0, 0, anyFixed(), 0, 0, 0, 0, anyFixed(), -0x10000, 0, 0, n, 0};
      glLoadMatrixx(p);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (pick(2) != 0) {
      const GLfixed m[16] = {anyFixed(), anyFixed(), anyFixed(), anyFixed(), anyFixed(), anyFixed(),
                             anyFixed(), anyFixed(), anyFixed(), anyFixed(), anyFixed(), anyFixed(),
                             anyFixed(), anyFixed(), anyFixed(), 0x10000};
      glLoadMatrixx(m);
    }
    if (pick(5) == 0) {
      // The matrix palette with a few matrices and random indices and weights.
      glEnable(GL_MATRIX_PALETTE_OES);
      glMatrixMode(GL_MATRIX_PALETTE_OES);
      for (GLuint i = 0; i < 4; ++i) {
        glCurrentPaletteMatrixOES(i);
        glLoadPaletteFromModelViewMatrixOES();
      }
      glMatrixMode(GL_MODELVIEW);
    } else {
      glDisable(GL_MATRIX_PALETTE_OES);
    }
  }
};

TEST_F(Stress, RandomStateDrawsStayInsideTheirBuffers) {
  const int draws = drawCount();
  std::vector<std::vector<uint8_t>> textureMemory;
  for (int done = 0; done < draws;) {
    // A fresh surface of either format and a random size now and then.
    const int width = 1 + pick(70), height = 1 + pick(70);
    const int configId = 1 + pick(2);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    EGLSurface s = surface(configId, pixels.data(), width, height);
    EGLContext c = context(configId);
    ASSERT_EQ(eglMakeCurrent(dpy_, s, s, c), EGL_TRUE);
    textureMemory.clear();
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTexture(unit);
      randomTexture(textureMemory);
    }
    for (int frame = 0; frame < 200 && done < draws; ++frame, ++done) {
      randomState(width, height);
      for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        (pick(3) != 0 ? glEnable : glDisable)(GL_TEXTURE_2D);
        randomEnvironment();
      }
      // Arrays of random layouts over exactly the vertices drawn.
      const int vertices = 3 + pick(12);
      std::vector<GLfixed> fixedData(static_cast<size_t>(vertices) * 4);
      for (GLfixed& f : fixedData) f = anyFixed();
      std::vector<GLshort> shortData(static_cast<size_t>(vertices) * 4);
      for (GLshort& v : shortData) v = static_cast<GLshort>(rng());
      std::vector<GLubyte> byteData(static_cast<size_t>(vertices) * 4);
      for (GLubyte& b : byteData) b = static_cast<GLubyte>(rng());
      const bool shorts = pick(3) == 0;
      const int size = shorts ? 2 + pick(3) : 3;
      glEnableClientState(GL_VERTEX_ARRAY);
      if (shorts) {
        glVertexPointer(size, GL_SHORT, 0, shortData.data());
      } else {
        glVertexPointer(3, GL_FIXED, 0, fixedData.data());
      }
      (pick(2) != 0 ? glEnableClientState : glDisableClientState)(GL_NORMAL_ARRAY);
      if (pick(2) != 0) {
        glNormalPointer(GL_FIXED, 0, fixedData.data());
      } else {
        glNormalPointer(GL_BYTE, 0, byteData.data());
      }
      (pick(2) != 0 ? glEnableClientState : glDisableClientState)(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, byteData.data());
      for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glClientActiveTexture(unit);
        (pick(3) != 0 ? glEnableClientState : glDisableClientState)(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2 + pick(3), GL_FIXED, 0, fixedData.data());
      }
      if (pick(4) == 0) {
        glEnableClientState(GL_MATRIX_INDEX_ARRAY_OES);
        glEnableClientState(GL_WEIGHT_ARRAY_OES);
        std::vector<GLubyte>& idx = byteData;
        for (GLubyte& b : idx) b = static_cast<GLubyte>(b % 4);
        glMatrixIndexPointerOES(1 + pick(3), GL_UNSIGNED_BYTE, 0, idx.data());
        glWeightPointerOES(1 + pick(3), GL_FIXED, 0, fixedData.data());
      } else {
        glDisableClientState(GL_MATRIX_INDEX_ARRAY_OES);
        glDisableClientState(GL_WEIGHT_ARRAY_OES);
      }
      const GLenum mode = pickOf({GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_STRIP,
                                  GL_LINE_LOOP, GL_POINTS});
      if (pick(2) != 0) {
        std::vector<GLushort> indices(static_cast<size_t>(3 + pick(30)));
        for (GLushort& i : indices) i = static_cast<GLushort>(pick(vertices));
        glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
      } else {
        glDrawArrays(mode, 0, vertices);
      }
      if (pick(50) == 0) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glGetError();
    ASSERT_EQ(eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
  }
  SUCCEED() << draws << " draws";
}

}  // namespace
