// Texture2D: defaults, image checks, blend colour and its animation, the GL name's release, and the
// natives of Java Texture2D.
#include "m3g/texture2d.h"

#include "m3g/animation_track.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/values.h"

namespace vorn::m3g {

Texture2D::Texture2D(const Texture2D& source)
    : Transformable(source),
      image(source.image),
      levelFilter(source.levelFilter),
      imageFilter(source.imageFilter),
      wrapS(source.wrapS),
      wrapT(source.wrapT),
      blending(source.blending) {
  for (int i = 0; i < 4; ++i) blendColor[i] = source.blendColor[i];
}

Texture2D::~Texture2D() {
  if (glTextureName != 0) m3g_deleteGLTexture(glTextureName, glTextureContext, glTextureGeneration);
}

Texture2D* Texture2D::create(Image2D* img) {
  Texture2D* t = m3g_new<Texture2D>();
  if (t != nullptr) t->image = img;
  return t;
}

bool Texture2D::isValidImageSize(const Image2D* img) {
  if (img == nullptr) return false;
  const int32_t max = m3g_getMaxTextureDimension();
  auto valid = [max](int32_t n) { return n >= 1 && n <= max && (n & (n - 1)) == 0; };
  return valid(img->getWidth()) && valid(img->getHeight());
}

void Texture2D::initialize(Image2D* img) {
  // A name made before the reset goes back to GL instead of leaking.
  if (glTextureName != 0) m3g_deleteGLTexture(glTextureName, glTextureContext, glTextureGeneration);
  for (int32_t& c : blendColor) c = 0;
  glTextureName = 0;
  levelFilter = FILTER_BASE_LEVEL;
  imageFilter = FILTER_NEAREST;
  wrapS = WRAP_REPEAT;
  wrapT = WRAP_REPEAT;
  blending = FUNC_MODULATE;
  needsUpload = 1;
  image = img;
}

void Texture2D::setImage(Image2D* img) {
  image = img;
  needsUpload = 1;
}

void Texture2D::setFiltering(int32_t level, int32_t img) {
  levelFilter = static_cast<uint8_t>(level);
  imageFilter = static_cast<uint8_t>(img);
}

void Texture2D::setWrapping(int32_t s, int32_t t) {
  wrapS = static_cast<uint8_t>(s);
  wrapT = static_cast<uint8_t>(t);
}

void Texture2D::setBlendColor(int32_t argb) { m3g_unpackColor(static_cast<uint32_t>(argb), false, blendColor); }

int32_t Texture2D::getBlendColor() const { return static_cast<int32_t>(m3g_packColor(blendColor, 4)); }

int32_t Texture2D::acceptsTrack(const AnimationTrack& track) const {
  return track.getTargetProperty() == COLOR || Transformable::acceptsTrack(track);
}

void Texture2D::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  if (property != COLOR) return Transformable::updateProperty(property, values, count, ok);
  for (int i = 0; i < 3; ++i) blendColor[i] = m3g_clampedFixed(values[i], 1.0f);
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<Texture2D>;
using glue::Int;
using ImageWord = glue::HandleWord<Image2D>;
}  // namespace

extern "C" {

int32_t m3g_Texture2D_checkImageSize() { return glue::staticNative<&Texture2D::isValidImageSize, ImageWord>(); }
int32_t m3g_Texture2D_create() { return glue::staticNative<&Texture2D::create, ImageWord>(); }
void m3g_Texture2D_initialize() { glue::instanceNative<&Texture2D::initialize, Self, ImageWord>(); }
void m3g_Texture2D_setImage() { glue::instanceNative<&Texture2D::setImage, Self, ImageWord>(); }
int32_t m3g_Texture2D_duplicate() { return glue::staticNative<&Texture2D::duplicate, glue::Handle<Texture2D>>(); }
void m3g_Texture2D_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Texture2D>>(); }
void m3g_Texture2D_setFiltering() { glue::instanceNative<&Texture2D::setFiltering, Self, Int, Int>(); }
void m3g_Texture2D_setWrapping() { glue::instanceNative<&Texture2D::setWrapping, Self, Int, Int>(); }
void m3g_Texture2D_setBlending() { glue::instanceNative<&Texture2D::setBlending, Self, Int>(); }
int32_t m3g_Texture2D_getLevelFilter() { return glue::instanceNative<&Texture2D::getLevelFilter, Self>(); }
int32_t m3g_Texture2D_getImageFilter() { return glue::instanceNative<&Texture2D::getImageFilter, Self>(); }
int32_t m3g_Texture2D_getWrappingS() { return glue::instanceNative<&Texture2D::getWrappingS, Self>(); }
int32_t m3g_Texture2D_getWrappingT() { return glue::instanceNative<&Texture2D::getWrappingT, Self>(); }
int32_t m3g_Texture2D_getBlending() { return glue::instanceNative<&Texture2D::getBlending, Self>(); }
void m3g_Texture2D_setBlendColor() { glue::instanceNative<&Texture2D::setBlendColor, Self, Int>(); }
int32_t m3g_Texture2D_getBlendColor() { return glue::instanceNative<&Texture2D::getBlendColor, Self>(); }

}  // extern "C"
