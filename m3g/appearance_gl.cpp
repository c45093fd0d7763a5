// An Appearance to GL state: compositing, fog, polygon mode, material, texture units with their
// uploads, the vertex arrays, and the choice of the renderer's fast rasterizers.
#include <cstdint>

#include "gles/GLES/gl.h"
#include "m3g/appearance.h"
#include "m3g/engine.h"
#include "m3g/fixed_matrix.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/graphics3d.h"
#include "m3g/image2d.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_target.h"
#include "m3g/texture2d.h"
#include "m3g/vertex_buffer.h"

namespace vorn::m3g {

namespace {

// The unit and environment mode that went to GL with the texture-sent record's texture.
int32_t sentUnit = -1;
GLenum sentMode = 0;

int32_t scaleAlpha(int32_t a, int32_t alpha) { return static_cast<int32_t>((int64_t{a} * alpha) >> 16); }

GLenum internalFormat(int32_t format, bool paletted) {
  if (paletted) return format == ImageFormat::RGBA ? 0x8BA0 : 0x8BA1;
  switch (format) {
    case ImageFormat::ALPHA: return GL_ALPHA;
    case ImageFormat::LUMINANCE: return GL_LUMINANCE;
    case ImageFormat::LUMINANCE_ALPHA: return GL_LUMINANCE_ALPHA;
    case ImageFormat::RGB: return 0x190F;
    case ImageFormat::RGBA: return 0x190E;
    default: return GL_RGB;
  }
}

GLenum pixelType(int32_t format) {
  switch (format) {
    case ImageFormat::ALPHA:
    case ImageFormat::LUMINANCE:
    case ImageFormat::LUMINANCE_ALPHA:
      return GL_UNSIGNED_BYTE;
    case ImageFormat::RGBA:
      return 0x8364;
    default:
      return 0x8363;
  }
}

}  // namespace

}  // namespace vorn::m3g

int32_t m3g_getGLInternalFormat(int32_t format, int32_t paletted) {
  return static_cast<int32_t>(vorn::m3g::internalFormat(format, paletted != 0));
}
int32_t m3g_getGLPixelType(int32_t format) { return static_cast<int32_t>(vorn::m3g::pixelType(format)); }

namespace vorn::m3g {

// The image of a texture (or sprite tile) to GL: the pixel block is used in place by the renderer
// for the RGB, RGBA and paletted layouts, so every upload re-specifies the level over the block as
// it is now.
void m3g_uploadImage(const Image2D& image) {
  const GLDispatchTable& gl = m3g_glTable();
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum internal = internalFormat(image.format, image.paletted != 0);
  if (image.paletted != 0) {
    const int64_t bytes = int64_t{image.width} * image.height + int64_t{kPaletteEntries} * m3g_getBytesPerPixel(image.format);
    gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, image.width, image.height, 0, static_cast<GLsizei>(bytes),
                              image.pixels);
  } else {
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), image.width, image.height, 0, internal,
                    pixelType(image.format), image.pixels);
  }
}

void m3g_applyCompositing(const Appearance& app) {
  const GLDispatchTable& gl = m3g_glTable();
  if (const CompositingMode* c = app.compositingMode) {
    const int32_t flags = c->compositingFlags;
    gl.glDepthMask((flags & CompositingMode::kDepthWriteOff) == 0 ? 1 : 0);
    gl.glDepthFunc((flags & CompositingMode::kDepthTestOff) != 0 ? GL_ALWAYS : GL_LEQUAL);
    const GLboolean colour = (flags & CompositingMode::kColorWriteOff) == 0 ? 1 : 0;
    gl.glColorMask(colour, colour, colour, (flags & CompositingMode::kAlphaWriteOff) == 0 ? 1 : 0);
    gl.glAlphaFuncx(GL_GEQUAL, c->alphaThreshold);
    (c->alphaThreshold != 0 ? gl.glEnable : gl.glDisable)(GL_ALPHA_TEST);
    const int32_t code = c->blendingCode();
    if (code == 0) {
      gl.glDisable(GL_BLEND);
    } else {
      static const GLenum kFactors[8][2] = {{GL_ONE, GL_ZERO},       {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                            {GL_SRC_ALPHA, GL_ONE},  {GL_DST_COLOR, GL_ZERO},
                                            {GL_DST_COLOR, GL_SRC_COLOR}, {GL_ONE, GL_ZERO},
                                            {GL_ONE, GL_ZERO},       {GL_ONE, GL_ZERO}};
      gl.glBlendFunc(kFactors[code][0], kFactors[code][1]);
      gl.glEnable(GL_BLEND);
    }
    if (c->depthOffsetFactor != 0.0f || c->depthOffsetUnits != 0.0f) {
      gl.glEnable(GL_POLYGON_OFFSET_FILL);
      gl.glPolygonOffset(c->depthOffsetFactor, c->depthOffsetUnits);
    } else {
      gl.glDisable(GL_POLYGON_OFFSET_FILL);
    }
  } else {
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(1);
    gl.glColorMask(1, 1, 1, 1);
    gl.glAlphaFuncx(GL_GEQUAL, 0);
    gl.glDisable(GL_ALPHA_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (const Fog* f = app.fog) {
    gl.glEnable(GL_FOG);
    if (f->mode == Fog::EXPONENTIAL) {
      gl.glFogx(GL_FOG_MODE, GL_EXP);
      gl.glFogf(GL_FOG_DENSITY, f->density);
    } else if (f->mode == Fog::LINEAR) {
      gl.glFogx(GL_FOG_MODE, GL_LINEAR);
      gl.glFogf(GL_FOG_START, f->nearDistance);
      gl.glFogf(GL_FOG_END, f->farDistance);
    }
    gl.glFogxv(GL_FOG_COLOR, f->fogColor);
  } else {
    gl.glDisable(GL_FOG);
  }
}

void m3g_applyAppearance(const Appearance& app, int32_t alpha) {
  const GLDispatchTable& gl = m3g_glTable();
  if (const PolygonMode* p = app.polygonMode) {
    const uint8_t flags = p->polygonFlags;
    switch (flags & 3) {
      case 2:
        gl.glDisable(GL_CULL_FACE);
        break;
      case 1:
        gl.glCullFace(GL_FRONT);
        gl.glEnable(GL_CULL_FACE);
        break;
      default:
        gl.glCullFace(GL_BACK);
        gl.glEnable(GL_CULL_FACE);
        break;
    }
    gl.glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, (flags & PolygonMode::kTwoSidedBit) != 0 ? 0x10000 : 0);
    gl.glShadeModel((flags & PolygonMode::kFlatBit) != 0 ? GL_FLAT : GL_SMOOTH);
    gl.glFrontFace((flags & PolygonMode::kClockwiseBit) != 0 ? GL_CW : GL_CCW);
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, (flags & PolygonMode::kPerspectiveBit) != 0 ? GL_NICEST : GL_FASTEST);
  } else {
    gl.glCullFace(GL_BACK);
    gl.glEnable(GL_CULL_FACE);
    gl.glShadeModel(GL_SMOOTH);
    gl.glFrontFace(GL_CCW);
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    gl.glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 0);
  }
  if (const Material* m = app.material) {
    gl.glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambientColor);
    gl.glMaterialxv(GL_FRONT_AND_BACK, GL_EMISSION, m->emissiveColor);
    gl.glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specularColor);
    gl.glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
    (m->vertexColorTracking != 0 ? gl.glEnable : gl.glDisable)(GL_COLOR_MATERIAL);
    gl.glEnable(GL_LIGHTING);
  } else {
    gl.glDisable(GL_COLOR_MATERIAL);
    gl.glDisable(GL_LIGHTING);
  }
  const bool blended = app.compositingMode != nullptr && app.compositingMode->blendingCode() != 0;
  for (int32_t unit = 1; unit >= 0; --unit) {
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    Texture2D* t = app.textures[unit];
    if (t == nullptr || t->image == nullptr) {
      gl.setTextureUnitEnabled(unit, 0);
      continue;
    }
    gl.setTextureUnitEnabled(unit, 1);
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    // A name of the other GL context, or of destroyed ones, means nothing here: the texture gets a
    // name (and an upload) of this context.
    if (m3g_ensureTextureName(&t->glTextureName, &t->glTextureContext, &t->glTextureGeneration)) t->needsUpload = 1;
    gl.glBindTexture(GL_TEXTURE_2D, t->glTextureName);
    FixedMatrix texture;
    t->computeCompositeFixed(&texture);
    gl.glMatrixMode(GL_TEXTURE);
    if (texture.isTextureIdentity()) {
      gl.glLoadIdentity();
    } else {
      gl.glLoadMatrixx(texture.toColumnMajor());
    }
    gl.glMatrixMode(GL_MODELVIEW);
    GLenum mode;
    switch (t->blending) {
      case Texture2D::FUNC_ADD: mode = GL_ADD; break;
      case Texture2D::FUNC_BLEND: mode = GL_BLEND; break;
      case Texture2D::FUNC_DECAL: mode = GL_DECAL; break;
      case Texture2D::FUNC_MODULATE: mode = GL_MODULATE; break;
      default: mode = GL_REPLACE; break;
    }
    if (blended && alpha != 0 && alpha != 0x10000) mode = GL_MODULATE;
    // The environment belongs to the unit and the mode may differ between two uses of one texture
    // (a faded blended mesh modulates): only the same texture on the same unit in the same mode
    // finds everything in GL already.
    if (m3g_textureSent() == t && sentUnit == unit && sentMode == mode) continue;
    gl.glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(mode));
    gl.glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, t->blendColor);
    // Each texture keeps the image generation it uploaded: several textures can share one image,
    // and every one of them must see each change.
    if (t->needsUpload != 0 || t->uploadedGeneration != t->image->generation) {
      m3g_uploadImage(*t->image);
      t->needsUpload = 0;
      t->uploadedGeneration = t->image->generation;
      t->image->changed = 0;
    }
    gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrapS == Texture2D::WRAP_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrapT == Texture2D::WRAP_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    const GLfixed filter = t->imageFilter == Texture2D::FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
    gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    m3g_textureSent() = t;
    sentUnit = unit;
    sentMode = mode;
  }
}

void m3g_applyMaterialDiffuse(const Appearance& app, int32_t alpha) {
  const Material* m = app.material;
  if (m == nullptr) return;
  GLfixed diffuse[4] = {m->diffuseColor[0], m->diffuseColor[1], m->diffuseColor[2], scaleAlpha(m->diffuseColor[3], alpha)};
  m3g_glTable().glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

bool m3g_bindVertexArrays(VertexBuffer& vb, float factor) {
  const GLDispatchTable& gl = m3g_glTable();
  const int32_t* positions = vb.getPositionArray(factor);
  if (positions == nullptr || m3g_getPendingException() != nullptr) return false;
  gl.glVertexPointer(3, GL_FIXED, 0, positions);
  const int32_t* normals = vb.getNormalArray();
  if (m3g_getPendingException() != nullptr) return false;
  if (normals == nullptr) {
    gl.glDisableClientState(GL_NORMAL_ARRAY);
  } else {
    gl.glEnableClientState(GL_NORMAL_ARRAY);
    gl.glNormalPointer(GL_FIXED, 0, normals);
  }
  for (int32_t unit = m3g_getNumTextureUnits() - 1; unit >= 0; --unit) {
    const int32_t* coordinates = vb.getTexCoordArray(unit);
    if (m3g_getPendingException() != nullptr) return false;
    gl.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (coordinates == nullptr) {
      gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl.glTexCoordPointer(vb.getTexCoordComponentCount(unit), GL_FIXED, 0, coordinates);
    }
  }
  return true;
}

bool m3g_bindColors(VertexBuffer& vb, int32_t alpha) {
  const GLDispatchTable& gl = m3g_glTable();
  const uint8_t* colours = vb.getColorArray(alpha);
  if (m3g_getPendingException() != nullptr) return false;
  gl.glColor4x(vb.defaultColor[0], vb.defaultColor[1], vb.defaultColor[2], scaleAlpha(vb.defaultColor[3], alpha));
  if (colours == nullptr) {
    gl.glDisableClientState(GL_COLOR_ARRAY);
  } else {
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  }
  return true;
}

void m3g_selectRasterizerQuality(const Graphics3D& context, const Appearance& app) {
  int32_t quality = 0;
  const bool depthOnly = (context.targetFlags & Graphics3D::kDepthBufferFlag) != 0 &&
                         (context.targetFlags & Graphics3D::kScissorUsedFlag) == 0;
  const bool plain = app.compositingMode == nullptr || app.compositingMode->compositingFlags == 0;
  if (depthOnly && plain) {
    const Texture2D* t = app.textures[0];
    if ((app.appearanceFlags & 0x300) == 0x100 && app.fog == nullptr && t != nullptr &&
        t->wrapS == Texture2D::WRAP_REPEAT && t->wrapT == Texture2D::WRAP_REPEAT) {
      const bool perspective =
          app.polygonMode != nullptr && (app.polygonMode->polygonFlags & PolygonMode::kPerspectiveBit) != 0;
      if (t->blending == Texture2D::FUNC_REPLACE) quality = perspective ? 128 : 512;
      if (t->blending == Texture2D::FUNC_MODULATE) quality = perspective ? 256 : 1024;
    } else if ((app.appearanceFlags & 0xFF00) == 0) {
      quality = app.polygonMode != nullptr && (app.polygonMode->polygonFlags & PolygonMode::kFlatBit) != 0 ? 32 : 64;
    }
  }
  if (quality != 0) {
    m3g_setRenderQualityHint(quality);
  } else {
    m3g_resetRenderQualityHint();
  }
}

}  // namespace vorn::m3g
