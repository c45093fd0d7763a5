// Sprite drawing: the cropped image as screen-aligned textured quads, cut into tiles of at most the
// largest texture size, each corner projected back into the sprite's model space at its depth.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gles/GLES/gl.h"
#include "m3g/appearance.h"
#include "m3g/camera.h"
#include "m3g/engine.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/graphics3d.h"
#include "m3g/image2d.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_target.h"
#include "m3g/sprite3d.h"
#include "m3g/values.h"

namespace vorn::m3g {

namespace {

// The tile block: grown when a larger tile needs it, never shrunk (a GL texture level may point
// into it until its next upload re-specifies the level).
struct SpriteScratch {
  uint8_t* block = nullptr;
  size_t size = 0;
};
SpriteScratch scratch;

}  // namespace

// The smallest power of two >= n for n in 1..1024; 0 otherwise.
int32_t m3g_nextPowerOfTwo(int32_t n) {
  if (n < 1 || n > 1024) return 0;
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void m3g_freeSpriteScratch() {
  m3g_free(scratch.block);
  scratch = SpriteScratch{};
}

namespace {

// Uploads the tile (x, y, w, h) of the image as the sprite's texture of pw x ph texels; false when
// the tile block could not be had (OutOfMemoryError pending, nothing sent).
bool uploadSpriteTile(int32_t x, int32_t y, int32_t w, int32_t h, int32_t pw, int32_t ph, const Image2D& image,
                      Sprite3D& sprite) {
  const GLDispatchTable& gl = m3g_glTable();
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glClientActiveTexture(GL_TEXTURE0);
  gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  m3g_ensureTextureName(&sprite.textureName, &sprite.textureContext, &sprite.textureGeneration);
  gl.glBindTexture(GL_TEXTURE_2D, sprite.textureName);
  const auto internal = static_cast<GLenum>(m3g_getGLInternalFormat(image.format, image.paletted));
  const auto type = static_cast<GLenum>(m3g_getGLPixelType(image.format));
  const int32_t b = m3g_getBytesPerPixel(image.format);
  const size_t paletteBytes = image.paletted != 0 ? size_t{kPaletteEntries} * b : 0;
  if (x == 0 && y == 0 && w == image.width && h == image.height && w == pw && h == ph) {
    if (image.paletted != 0) {
      gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, static_cast<GLsizei>(size_t(w) * h + paletteBytes),
                                image.pixels);
    } else {
      gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, internal, type, image.pixels);
    }
    return true;
  }
  const size_t texelBytes = image.paletted != 0 ? 1 : size_t(b);
  const size_t bytes = size_t(pw) * size_t(ph) * texelBytes + paletteBytes;
  if (bytes > scratch.size) {
    auto* block = static_cast<uint8_t*>(m3g_alloc(bytes));
    if (block == nullptr) return false;
    m3g_free(scratch.block);
    scratch.block = block;
    scratch.size = bytes;
  }
  std::memset(scratch.block, 0, bytes);
  const int32_t columns = std::min<int32_t>(image.width - x, w);
  const int32_t rows = std::min<int32_t>(image.height - y, h);
  const uint8_t* source = image.pixels + paletteBytes;
  uint8_t* target = scratch.block + paletteBytes;
  if (paletteBytes != 0) std::memcpy(scratch.block, image.pixels, paletteBytes);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(target + size_t(r) * size_t(pw) * texelBytes,
                source + (size_t(y + r) * size_t(image.width) + size_t(x)) * texelBytes, size_t(columns) * texelBytes);
  }
  if (image.paletted != 0) {
    gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, pw, ph, 0, static_cast<GLsizei>(bytes), scratch.block);
  } else {
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), pw, ph, 0, internal, type, scratch.block);
  }
  return true;
}

void transformPoint(const Transform& t, float* v) { t.transformVector4(v); }

// v / v.w when w is not 0.
void divideByW(float* v) {
  if (v[3] == 0.0f) return;
  const float w = v[3];
  for (int i = 0; i < 4; ++i) v[i] /= w;
}

float length3(const float* v) { return static_cast<float>(std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2])); }

}  // namespace

void m3g_drawSprite(Graphics3D& context, Sprite3D& sprite, Node* root) {
  Camera* camera = context.camera;
  Image2D* image = sprite.image;
  if (sprite.appearance == nullptr || image == nullptr || camera == nullptr || sprite.cropWidth == 0 ||
      sprite.cropHeight == 0)
    return;
  const GLDispatchTable& gl = m3g_glTable();
  Transform T = *sprite.getCompositeTransform(root);
  Transform P;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) P.m[4 * r + c] = camera->projection[4 * c + r];
  P.identityKnown = 0;
  Transform MV = context.cameraInverse;
  MV.multiply(T);
  const int64_t vw = int64_t{context.viewport[2]} << 16, vh = int64_t{context.viewport[3]} << 16;

  float o[4] = {0, 0, 0, 1};
  transformPoint(MV, o);
  transformPoint(P, o);
  if (o[3] == 0.0f) return;
  divideByW(o);
  const int64_t ndcX = m3g_floatToFixed(o[0]), ndcY = m3g_floatToFixed(o[1]);
  const float ndcZ = o[2];

  int64_t w, h;
  if (sprite.scaled == 0) {
    w = int64_t{sprite.cropWidth} << 16;
    h = int64_t{sprite.cropHeight} << 16;
    w = w < 0 ? -w : w;
    h = h < 0 ? -h : h;
  } else {
    float c[4] = {0, 0, 0, 1}, ax[4] = {1, 0, 0, 1}, ay[4] = {0, 1, 0, 1};
    transformPoint(MV, c);
    transformPoint(MV, ax);
    transformPoint(MV, ay);
    divideByW(c);
    divideByW(ax);
    divideByW(ay);
    for (int i = 0; i < 3; ++i) {
      ax[i] -= c[i];
      ay[i] -= c[i];
    }
    const float lx = length3(ax), ly = length3(ay);
    float px[4] = {c[0] + lx, c[1], c[2], c[3]}, py[4] = {c[0], c[1] + ly, c[2], c[3]};
    transformPoint(P, c);
    transformPoint(P, px);
    transformPoint(P, py);
    divideByW(c);
    divideByW(px);
    divideByW(py);
    const float dx[3] = {px[0] - c[0], px[1] - c[1], px[2] - c[2]};
    const float dy[3] = {py[0] - c[0], py[1] - c[1], py[2] - c[2]};
    const int64_t ex = m3g_floatToFixed(length3(dx)), ey = m3g_floatToFixed(length3(dy));
    w = (ex * (vw / 2)) >> 16;
    h = (ey * (vh / 2)) >> 16;
  }
  // A sprite of no size on screen draws nothing.
  if (w <= 0 || h <= 0) return;
  const int64_t sx = ((ndcX + 0x10000) * (vw / 2)) >> 16, sy = ((ndcY + 0x10000) * (vh / 2)) >> 16;

  Transform Pinv = P, MVinv = MV;
  // Corners cannot be taken back through a matrix without inverse: nothing is drawn then.
  if (Pinv.computeInverse() == 0 || MVinv.computeInverse() == 0) return;

  const int64_t cx = int64_t{sprite.cropX} << 16, cy = int64_t{sprite.cropY} << 16;
  const int64_t cw = int64_t{sprite.cropWidth} << 16, ch = int64_t{sprite.cropHeight} << 16;
  const int64_t acw = cw < 0 ? -cw : cw, ach = ch < 0 ? -ch : ch;
  const int64_t scaleX = (w << 16) / acw, scaleY = -((h << 16) / ach);
  const int64_t iw = int64_t{image->width} << 16, ih = int64_t{image->height} << 16;
  const int64_t X0 = std::max<int64_t>(cx, 0), Y0 = std::max<int64_t>(cy, 0);
  const int64_t X1 = std::min<int64_t>(cx + acw, iw), Y1 = std::min<int64_t>(cy + ach, ih);
  if (!(X0 < iw && Y0 < ih && X1 > 0 && Y1 > 0)) return;
  const int64_t mx = cx + ((acw * 0x8000) >> 16), my = cy + ((ach * 0x8000) >> 16);

  const auto a = static_cast<uint8_t>(std::clamp<int64_t>((int64_t{sprite.effectiveAlpha} * 255) >> 16, 0, 255));
  static uint8_t colours[16];
  for (int k = 0; k < 4; ++k) {
    colours[4 * k] = colours[4 * k + 1] = colours[4 * k + 2] = 255;
    colours[4 * k + 3] = a;
  }
  static const uint16_t indices[4] = {1, 0, 2, 3};
  static GLfixed vertices[12];
  static GLfixed texCoords[8];

  const int64_t n = int64_t{m3g_getMaxTextureDimension()} << 16;
  const bool blended =
      sprite.appearance->compositingMode != nullptr && sprite.appearance->compositingMode->blendingCode() != 0;
  bool first = true;
  for (int64_t tx = X0; tx < X1; tx += n) {
    for (int64_t ty = Y0; ty < Y1; ty += n) {
      const int64_t tx1 = std::min(tx + n, X1), ty1 = std::min(ty + n, Y1);
      const int64_t tw = tx1 - tx, th = ty1 - ty;
      const int32_t pw = m3g_nextPowerOfTwo(static_cast<int32_t>(tw >> 16));
      const int32_t ph = m3g_nextPowerOfTwo(static_cast<int32_t>(th >> 16));
      if (pw == 0 || ph == 0) continue;
      const int64_t su = tw / pw, sv = th / ph;
      const int64_t left = cw >= 0 ? tx : X0 + X1 - tx, right = cw >= 0 ? tx1 : X0 + X1 - tx1;
      const int64_t top = ch >= 0 ? ty : Y0 + Y1 - ty, bottom = ch >= 0 ? ty1 : Y0 + Y1 - ty1;
      const int64_t xL = ((scaleX * (left - mx)) >> 16) + sx, xR = ((scaleX * (right - mx)) >> 16) + sx;
      const int64_t yT = ((scaleY * (top - my)) >> 16) + sy, yB = ((scaleY * (bottom - my)) >> 16) + sy;
      if (!uploadSpriteTile(static_cast<int32_t>(tx >> 16), static_cast<int32_t>(ty >> 16),
                            static_cast<int32_t>(tw >> 16), static_cast<int32_t>(th >> 16), pw, ph, *image, sprite))
        return;
      for (int k = 0; k < 4; ++k) {
        const int64_t x = k < 2 ? xL : xR;
        const int64_t y = (k == 0 || k == 3) ? yT : yB;
        float q[4] = {static_cast<float>(x) / static_cast<float>(vw / 2) - 1.0f,
                      static_cast<float>(y) / static_cast<float>(vh / 2) - 1.0f, ndcZ, 1.0f};
        transformPoint(Pinv, q);
        divideByW(q);
        transformPoint(MVinv, q);
        for (int i = 0; i < 3; ++i) vertices[3 * k + i] = m3g_floatToFixed(q[i]);
      }
      const GLfixed u = static_cast<GLfixed>(su), v = static_cast<GLfixed>(sv);
      const GLfixed st[8] = {0, 0, 0, v, u, v, u, 0};
      std::memcpy(texCoords, st, sizeof st);
      if (first) {
        first = false;
        gl.glDisable(GL_CULL_FACE);
        gl.setTextureUnitEnabled(0, 1);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, blended ? GL_MODULATE : GL_REPLACE);
        gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
        gl.glDisable(GL_LIGHTING);
        m3g_resetRenderQualityHint();
        gl.glVertexPointer(3, GL_FIXED, 0, vertices);
        gl.glEnableClientState(GL_COLOR_ARRAY);
        gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
        gl.glTexCoordPointer(2, GL_FIXED, 0, texCoords);
        gl.glDisableClientState(GL_NORMAL_ARRAY);
        gl.glMatrixMode(GL_TEXTURE);
        gl.glLoadIdentity();
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glLoadMatrixf(MV.toColumnMajor());
      }
      gl.glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, indices);
    }
  }
  m3g_textureSent() = nullptr;
}

}  // namespace vorn::m3g
