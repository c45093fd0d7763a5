// Replays a GL call log of the 3D engine (tests/m3g/gl_log.h) through Mesa's OpenGL ES 1.1
// (llvmpipe, an EGL surfaceless display, an RGB565 or RGBA8888 pbuffer with a 32-bit depth
// buffer) and writes the frame to standard output in the renderer's layout: rows top-down, RGB565
// words, or 32-bit words with RGB565 in bits 0-15 and alpha in bits 16-23.
//
//   m3g_mesa_replay LOG [FRAMES]
//
// With FRAMES the log is replayed that many times after one warm-up and the seconds per frame are
// printed instead. The engine's own texel layouts (RGB565 in place, RGB565 + A8 words, paletted
// blocks) become the standard ones; the renderer-only calls (rasterizer hints, texture switches
// through the engine's slot) become their GL equivalents or are dropped.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Record {
  int32_t slot;
  std::vector<int64_t> args;
  std::vector<uint8_t> data;
};

int fail(const char* what) {
  std::fprintf(stderr, "m3g_mesa_replay: %s (EGL error 0x%x)\n", what, eglGetError());
  return 2;
}

EGLConfig pickConfig(EGLDisplay dpy, EGLint red, EGLint green, EGLint blue, EGLint alpha) {
  EGLint n = 0;
  eglGetConfigs(dpy, nullptr, 0, &n);
  std::vector<EGLConfig> configs(static_cast<size_t>(n));
  eglGetConfigs(dpy, configs.data(), n, &n);
  for (EGLConfig c : configs) {
    EGLint r, g, b, a, d, surface, renderable;
    eglGetConfigAttrib(dpy, c, EGL_RED_SIZE, &r);
    eglGetConfigAttrib(dpy, c, EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(dpy, c, EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(dpy, c, EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(dpy, c, EGL_DEPTH_SIZE, &d);
    eglGetConfigAttrib(dpy, c, EGL_SURFACE_TYPE, &surface);
    eglGetConfigAttrib(dpy, c, EGL_RENDERABLE_TYPE, &renderable);
    if (r == red && g == green && b == blue && a == alpha && d == 32 && (surface & EGL_PBUFFER_BIT) &&
        (renderable & EGL_OPENGL_ES_BIT))
      return c;
  }
  return nullptr;
}

float asFloat(int64_t v) { return std::bit_cast<float>(static_cast<int32_t>(v)); }
const GLfixed* fixedData(const Record& r) { return reinterpret_cast<const GLfixed*>(r.data.data()); }

uint32_t expand565(uint16_t p, uint8_t alpha) {
  const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | uint32_t{alpha} << 24;
}

// A texture image in the engine's layout as Mesa takes it.
void texImage(GLenum internal, GLsizei w, GLsizei h, const uint8_t* data, size_t bytes) {
  auto half = [&](size_t i) { return static_cast<uint16_t>(data[i] | data[i + 1] << 8); };
  std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
  switch (internal) {
    case 0x190F:  // RGB565 in place
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, data);
      return;
    case 0x190E:  // RGB565 + A8 words
      for (size_t i = 0; i < rgba.size() && 4 * i + 3 < bytes; ++i) rgba[i] = expand565(half(4 * i), data[4 * i + 2]);
      break;
    case 0x8BA1:  // 256 RGB565 entries, then indices
    case 0x8BA0: {  // 256 RGB565 + A8 entries, then indices
      const size_t entry = internal == 0x8BA0 ? 4 : 2;
      for (size_t i = 0; i < rgba.size() && 256 * entry + i < bytes; ++i) {
        const size_t e = data[256 * entry + i] * entry;
        rgba[i] = expand565(half(e), entry == 4 ? data[e + 2] : 255);
      }
      break;
    }
    default:
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, internal, GL_UNSIGNED_BYTE, data);
      return;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void replay(const std::vector<Record>& log) {
  for (const Record& r : log) {
    const std::vector<int64_t>& a = r.args;
    auto e = [&](int i) { return static_cast<GLenum>(a[static_cast<size_t>(i)]); };
    auto n = [&](int i) { return static_cast<GLint>(a[static_cast<size_t>(i)]); };
    const void* d = r.data.data();
    switch (r.slot) {
      case 0: glTexEnvxv(e(0), e(1), fixedData(r)); break;
      case 1: glPushMatrix(); break;
      case 2: glFogx(e(0), n(1)); break;
      case 3: glDepthRangex(n(0), n(1)); break;
      case 4: glPopMatrix(); break;
      case 5: glClientActiveTexture(e(0)); break;
      case 6: glScissor(n(0), n(1), n(2), n(3)); break;
      case 7: glAlphaFuncx(e(0), n(1)); break;
      case 8: glMultMatrixf(static_cast<const GLfloat*>(d)); break;
      case 9: glViewport(n(0), n(1), n(2), n(3)); break;
      case 10: glPolygonOffset(asFloat(a[0]), asFloat(a[1])); break;
      case 11: glMaterialx(e(0), e(1), n(2)); break;
      case 14: glPixelStorei(e(0), n(1)); break;
      case 15: glActiveTexture(e(0)); break;
      case 16: glDisableClientState(e(0)); break;
      case 17: glEnable(e(0)); break;
      case 18: glColor4x(n(0), n(1), n(2), n(3)); break;
      case 19: glTexEnvx(e(0), e(1), n(2)); break;
      case 21: glBlendFunc(e(0), e(1)); break;
      case 23: glClearDepthx(n(0)); break;
      case 24: glShadeModel(e(0)); break;
      case 25: glFogxv(e(0), fixedData(r)); break;
      case 26: glTexParameterx(e(0), e(1), n(2)); break;
      case 28: glFogf(e(0), asFloat(a[1])); break;
      case 29: glFrontFace(e(0)); break;
      case 30: glClearColorx(n(0), n(1), n(2), n(3)); break;
      case 31: glDrawArrays(e(0), n(1), n(2)); break;
      case 32: glLightModelxv(e(0), fixedData(r)); break;
      case 33: if (e(0) != 0x0C55) glHint(e(0), e(1)); break;
      case 34: glLightxv(e(0), e(1), fixedData(r)); break;
      case 36: glLightx(e(0), e(1), n(2)); break;
      case 37: glLoadMatrixf(static_cast<const GLfloat*>(d)); break;
      case 38: glColorMask(n(0) != 0, n(1) != 0, n(2) != 0, n(3) != 0); break;
      case 39: glLightModelx(e(0), n(1)); break;
      case 40: glDisable(e(0)); break;
      case 41: glEnableClientState(e(0)); break;
      case 42: glDepthMask(n(0) != 0); break;
      case 43: glMaterialxv(e(0), e(1), fixedData(r)); break;
      case 44: glDepthFunc(e(0)); break;
      case 45: glClear(static_cast<GLbitfield>(a[0])); break;
      case 46:
        glActiveTexture(GL_TEXTURE0 + e(0));
        (n(1) != 0 ? glEnable : glDisable)(GL_TEXTURE_2D);
        break;
      case 47: glLoadIdentity(); break;
      case 48: texImage(e(2), n(3), n(4), r.data.data(), r.data.size()); break;
      case 50: glDeleteTextures(n(0), static_cast<const GLuint*>(d)); break;
      case 51: glDrawElements(e(0), n(1), e(2), d); break;
      case 52: texImage(e(2), n(3), n(4), r.data.data(), r.data.size()); break;
      case 53: glMatrixMode(e(0)); break;
      case 54: glLoadMatrixx(fixedData(r)); break;
      case 55: glCullFace(e(0)); break;
      case 56: glBindTexture(e(0), static_cast<GLuint>(a[1])); break;
      case 113: glVertexPointer(n(0), e(1), n(2), d); break;
      case 122: glNormalPointer(e(1), n(2), d); break;
      case 149: glColorPointer(n(0), e(1), n(2), d); break;
      case 120:
        glClientActiveTexture(GL_TEXTURE0 + e(3));
        glTexCoordPointer(n(0), e(1), n(2), d);
        break;
      default: break;  // the pointers themselves (their data comes with each draw), names, errors
    }
  }
}

bool readLog(const char* path, int* width, int* height, bool* alpha, std::vector<Record>* log) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int32_t header[3];
  bool ok = std::fread(header, sizeof header, 1, f) == 1;
  *width = header[0];
  *height = header[1];
  *alpha = header[2] != 0;
  int32_t head[3];
  while (ok && std::fread(head, sizeof head, 1, f) == 1) {
    Record r{head[0], std::vector<int64_t>(static_cast<size_t>(head[1])), std::vector<uint8_t>(static_cast<size_t>(head[2]))};
    ok = std::fread(r.args.data(), sizeof(int64_t), r.args.size(), f) == r.args.size() &&
         std::fread(r.data.data(), 1, r.data.size(), f) == r.data.size();
    log->push_back(std::move(r));
  }
  std::fclose(f);
  return ok && *width > 0 && *height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: m3g_mesa_replay LOG [FRAMES]\n");
    return 2;
  }
  int width, height;
  bool alpha;
  std::vector<Record> log;
  if (!readLog(argv[1], &width, &height, &alpha, &log)) {
    std::fprintf(stderr, "m3g_mesa_replay: cannot read %s\n", argv[1]);
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 0;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return fail("no eglGetPlatformDisplayEXT");
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return fail("no display");
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLConfig config = alpha ? pickConfig(dpy, 8, 8, 8, 8) : pickConfig(dpy, 5, 6, 5, 0);
  if (config == nullptr) return fail("no config with a 32-bit depth buffer");
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(dpy, config, surfaceAttribs);
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) return fail("no pbuffer or context");
  if (!eglMakeCurrent(dpy, surface, surface, context)) return fail("make current");
  // The engine's render targets start from these (the renderer's defaults differ from GL's).
  replay(log);
  if (frames > 0) {
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) replay(log);
    glFinish();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    std::printf("%.9f\n", dt.count() / frames);
  } else {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + 4 * x;
        out[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)) |
                                                  (alpha ? static_cast<uint32_t>(p[3]) << 16 : 0u);
      }
    }
    if (alpha) {
      std::fwrite(out.data(), 4, out.size(), stdout);
    } else {
      std::vector<uint16_t> out16(out.begin(), out.end());
      std::fwrite(out16.data(), 2, out16.size(), stdout);
    }
  }
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 0;
}
