// Sprite3D: image, appearance and crop, their animation, and the natives of Java Sprite3D.
#include "m3g/sprite3d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "m3g/animation_track.h"
#include "m3g/appearance.h"
#include "m3g/camera.h"
#include "m3g/fixed_matrix.h"
#include "m3g/ray_intersection.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/scene.h"
#include "m3g/values.h"

namespace vorn::m3g {

Sprite3D::Sprite3D(bool isScaled, Image2D* img, Appearance* app)
    : image(img), appearance(app), scaled(isScaled ? 1 : 0) {
  setDefaultCrop();
}

Sprite3D::Sprite3D(const Sprite3D& source)
    : Node(source), image(source.image), appearance(source.appearance), scaled(source.scaled) {
  setDefaultCrop();
}

Sprite3D* Sprite3D::create(bool isScaled, Image2D* img, Appearance* app) {
  if (img == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  return m3g_new<Sprite3D>(isScaled, img, app);
}

Sprite3D::~Sprite3D() { m3g_deleteGLTexture(textureName, textureContext, textureGeneration); }

void Sprite3D::finalize(Sprite3D* sprite) {
  destroy(sprite);
  m3g_setFinalized();
}

void Sprite3D::setDefaultCrop() {
  const int32_t max = m3g_getMaxSpriteCropDimension();
  cropX = 0;
  cropY = 0;
  if (image == nullptr) {  // the loader's empty sprite
    cropWidth = 0;
    cropHeight = 0;
    return;
  }
  cropWidth = std::min<int32_t>(image->getWidth(), max);
  cropHeight = std::min<int32_t>(image->getHeight(), max);
}

void Sprite3D::initialze(bool isScaled, Image2D* img, Appearance* app) {
  if (img == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  scaled = isScaled ? 1 : 0;
  appearance = app;
  image = img;
  setDefaultCrop();
  m3g_deleteGLTexture(textureName, textureContext, textureGeneration);
  textureName = 0;
  textureStale = 1;
}

void Sprite3D::setImage(Image2D* img) {
  if (img == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  image = img;
  setDefaultCrop();
  textureStale = 1;
}

void Sprite3D::setAppearance(Appearance* app) {
  appearance = app;
  m3g_markSceneChanged();
}

void Sprite3D::setCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The magnitudes in 64 bits: the magnitude of INT_MIN has no int.
  const int64_t max = m3g_getMaxSpriteCropDimension();
  if (std::llabs(width) > max || std::llabs(height) > max)
    return m3g_setPendingException(JavaException::IllegalArgument);
  const bool wasEmpty = cropWidth == 0 && cropHeight == 0;
  const bool wasShown = cropWidth != 0 && cropHeight != 0;
  if ((wasEmpty && width != 0 && height != 0) || (wasShown && (width == 0 || height == 0))) m3g_markSceneChanged();
  cropX = x;
  cropY = y;
  cropWidth = width;
  cropHeight = height;
}

PixelRect Sprite3D::visibleRect() const {
  const int64_t x0 = std::max<int64_t>(cropX, 0);
  const int64_t y0 = std::max<int64_t>(cropY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{cropX} + std::llabs(cropWidth), image->getWidth());
  const int64_t y1 = std::min<int64_t>(int64_t{cropY} + std::llabs(cropHeight), image->getHeight());
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

int32_t Sprite3D::applyAnimation(int32_t worldTime, uint8_t* ok) {
  const int32_t validity = Object3D::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  if (appearance == nullptr || m3g_getPendingException() != nullptr) return validity;
  const int32_t w = appearance->applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  return std::min(validity, w);
}

int32_t Sprite3D::acceptsTrack(const AnimationTrack& track) const {
  return track.getTargetProperty() == CROP || Node::acceptsTrack(track);
}

void Sprite3D::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  if (property != CROP) return Node::updateProperty(property, values, count, ok);
  *ok = 1;
  // An animated crop marks no scene change.
  cropX = m3g_roundToInt(values[0]);
  cropY = m3g_roundToInt(values[1]);
  if (count >= 4) {
    const int32_t max = m3g_getMaxSpriteCropDimension();
    cropWidth = std::clamp(m3g_roundToInt(values[2]), -max, max);
    cropHeight = std::clamp(m3g_roundToInt(values[3]), -max, max);
  }
}

namespace {

// v := M v with v divided by its w; false for a point at infinity.
bool project(const Transform& m, float* v) {
  m.transformVector4(v);
  if (v[3] == 0.0f || !std::isfinite(v[3])) return false;
  for (int i = 0; i < 3; ++i) v[i] /= v[3];
  return true;
}

// The alpha of pixel (x, y) of the image: 255 for formats without alpha.
int32_t pixelAlpha(const Image2D& image, int32_t x, int32_t y) {
  const int32_t format = image.getFormat();
  if (format != ImageFormat::ALPHA && format != ImageFormat::LUMINANCE_ALPHA && format != ImageFormat::RGBA) return 255;
  if (image.pixels == nullptr) return 255;
  const int32_t bpp = m3g_getBytesPerPixel(format);
  const size_t at = static_cast<size_t>(y) * image.getWidth() + x;
  const uint8_t* texel;
  if (image.paletted != 0) {
    texel = image.pixels + static_cast<size_t>(image.pixels[kPaletteEntries * bpp + at]) * bpp;
  } else {
    texel = image.pixels + at * bpp;
  }
  // Stored layouts: ALPHA one byte, LUMINANCE_ALPHA (luminance, alpha), RGBA (RGB565, alpha, 0).
  switch (format) {
    case ImageFormat::ALPHA:
      return texel[0];
    case ImageFormat::LUMINANCE_ALPHA:
      return texel[1];
    default:
      return texel[2];
  }
}

int64_t roundHalfAway(int64_t fixed16) {
  return fixed16 < 0 ? -((-fixed16 + 0x8000) >> 16) : (fixed16 + 0x8000) >> 16;
}

}  // namespace

int32_t Sprite3D::pick(PickRecord* work, const Transform*) {
  const int32_t* w = work->result.words;
  auto* camera = glue::objectOf<Camera>(w[RayIntersection::CAMERA]);
  if (appearance == nullptr || scaled == 0 || cropWidth == 0 || cropHeight == 0 || work->nearZ == work->farZ ||
      camera == nullptr)
    return 0;
  const PixelRect r = visibleRect();
  if (r.empty()) return 0;
  FixedMatrix view;
  view.fromTransform(*camera->getCompositeTransform(nullptr));
  if (view.invert() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return 0;
  }
  FixedMatrix sprite;
  sprite.fromTransform(*getCompositeTransform(nullptr));
  view.postMultiply(sprite);
  float o[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float ax[4] = {0.5f, 0.0f, 0.0f, 1.0f};
  float ay[4] = {0.0f, 0.5f, 0.0f, 1.0f};
  for (float* v : {o, ax, ay}) {
    view.transformVector4(v);
    if (v[3] == 0.0f) return 0;
    for (int i = 0; i < 3; ++i) v[i] /= v[3];
    v[3] = 1.0f;
  }
  const int64_t depth16 =
      ((int64_t{m3g_floatToFixed(o[2])} - work->nearZ) * 65536) / (int64_t{work->farZ} - work->nearZ);
  auto length3 = [&](const float* p) {
    const double dx = p[0] - o[0], dy = p[1] - o[1], dz = p[2] - o[2];
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  };
  float px[4] = {o[0] + length3(ax), o[1], o[2], o[3]};
  float py[4] = {o[0] + length3(ay), o[1], o[2], o[3]};
  Transform projection;
  camera->getProjectionTransform(&projection);
  if (m3g_getPendingException() != nullptr) return 0;
  float clip[4] = {o[0], o[1], o[2], o[3]};
  projection.transformVector4(clip);
  if (clip[3] <= 0.0f || -clip[3] >= clip[2] || clip[2] > clip[3]) return 0;
  if (!project(projection, o) || !project(projection, px) || !project(projection, py)) return 0;
  const float sx = std::hypot(px[0] - o[0], px[1] - o[1]) / static_cast<float>(cropWidth);
  const float sy = std::hypot(py[0] - o[0], py[1] - o[1]) / static_cast<float>(cropHeight);
  const float cx = o[0] - sx * static_cast<float>((int64_t{cropX} - r.x) * 2 - r.width + cropWidth);
  const float cy = o[1] + sy * static_cast<float>((int64_t{cropY} - r.y) * 2 - r.height + cropHeight);
  const float hw = sx * static_cast<float>(r.width);
  const float hh = sy * static_cast<float>(r.height);
  const int64_t left = m3g_floatToFixed(cx - hw);
  const int64_t right = m3g_floatToFixed(cx + hw);
  const int64_t bottom = m3g_floatToFixed(cy - hh);
  const int64_t top = m3g_floatToFixed(cy + hh);
  const int64_t x16 = 2 * int64_t{w[RayIntersection::VIEWPORT_X]} - 0x10000;
  const int64_t y16 = 0x10000 - 2 * int64_t{w[RayIntersection::VIEWPORT_Y]};
  if (right <= left || top <= bottom || x16 < left || x16 > right || y16 > top || y16 < bottom) return 0;
  if (depth16 < 1 || depth16 >= w[RayIntersection::BEST_T]) return 0;
  const int64_t across = int64_t{r.x} * 65536 + (x16 - left) * (int64_t{r.width} * 65536) / (right - left);
  const int64_t down = int64_t{r.y} * 65536 + (top - y16) * (int64_t{r.height} * 65536) / (top - bottom);
  const int32_t imageWidth = image->getWidth();
  const int32_t imageHeight = image->getHeight();
  const auto pixelX = static_cast<int32_t>(std::clamp<int64_t>(roundHalfAway(across), 0, imageWidth - 1));
  const auto pixelY = static_cast<int32_t>(std::clamp<int64_t>(roundHalfAway(down), 0, imageHeight - 1));
  const CompositingMode* mode = appearance->compositingMode;
  const int32_t threshold = mode != nullptr ? mode->alphaThreshold >> 8 : 0;
  if (pixelAlpha(*image, pixelX, pixelY) < threshold) return 0;
  const int32_t s[2] = {
      static_cast<int32_t>(std::clamp<int64_t>(across, 0, int64_t{imageWidth} * 65536) / imageWidth), 0};
  const int32_t t[2] = {
      static_cast<int32_t>(std::clamp<int64_t>(down, 0, int64_t{imageHeight} * 65536) / imageHeight), 0};
  work->record(static_cast<int32_t>(depth16), this, 0, s, t, nullptr);
  return 1;
}

}  // namespace vorn::m3g

// ---- Natives of Sprite3D ----------------------------------------------------------------------------

namespace {
using vorn::m3g::Appearance;
using vorn::m3g::Image2D;
using vorn::m3g::Sprite3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Sprite3D>;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_Sprite3D_create() {
  return glue::staticNative<&Sprite3D::create, glue::Bool, glue::Object<Image2D>, glue::Object<Appearance>>();
}
int32_t m3g_Sprite3D_duplicate() { return glue::staticNative<&Sprite3D::duplicate, glue::HandleWord<Sprite3D>>(); }
void m3g_Sprite3D_finalize() { glue::instanceNative<&Sprite3D::finalize, glue::Finalizing<Sprite3D>>(); }
void m3g_Sprite3D_initialze() {
  glue::instanceNative<&Sprite3D::initialze, Self, glue::Bool, glue::Object<Image2D>, glue::Object<Appearance>>();
}
void m3g_Sprite3D_setImage() { glue::instanceNative<&Sprite3D::setImage, Self, glue::HandleWord<Image2D>>(); }
void m3g_Sprite3D_setAppearance() {
  glue::instanceNative<&Sprite3D::setAppearance, Self, glue::HandleWord<Appearance>>();
}
void m3g_Sprite3D_setCrop() { glue::instanceNative<&Sprite3D::setCrop, Self, Int, Int, Int, Int>(); }
int32_t m3g_Sprite3D_getCropX() { return glue::instanceNative<&Sprite3D::getCropX, Self>(); }
int32_t m3g_Sprite3D_getCropY() { return glue::instanceNative<&Sprite3D::getCropY, Self>(); }
int32_t m3g_Sprite3D_getCropWidth() { return glue::instanceNative<&Sprite3D::getCropWidth, Self>(); }
int32_t m3g_Sprite3D_getCropHeight() { return glue::instanceNative<&Sprite3D::getCropHeight, Self>(); }
int32_t m3g_Sprite3D_isScaled() { return glue::instanceNative<&Sprite3D::isScaled, Self>(); }

}  // extern "C"
