// Camera: the projections, their animation, and the natives of Java Camera.
#include "m3g/camera.h"

#include <algorithm>
#include <cmath>

#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/values.h"

namespace vorn::m3g {

Camera::Camera() { Transform::setIdentityValues(projection); }

int32_t Camera::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == FAR_DISTANCE || p == FIELD_OF_VIEW || p == NEAR_DISTANCE || Node::acceptsTrack(track);
}

void Camera::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  if (projectionType == GENERIC || (property != FAR_DISTANCE && property != NEAR_DISTANCE && property != FIELD_OF_VIEW))
    return Node::updateProperty(property, values, count, ok);
  *ok = 1;
  const bool perspective = projectionType == PERSPECTIVE;
  float x = values[0];
  switch (property) {
    case FAR_DISTANCE:
      farDistance = perspective ? std::max(x, 0.0f) : x;
      break;
    case NEAR_DISTANCE:
      nearDistance = perspective ? std::max(x, 0.0f) : x;
      break;
    default:  // FIELD_OF_VIEW
      fovy = perspective ? m3g_clampf(x, 0.0f, 180.0f) : std::max(x, 0.0f);
  }
  if (perspective) {
    buildPerspective();
  } else {
    buildParallel();
  }
}

void Camera::buildParallel() {
  const float h = fovy, a = aspectRatio, n = nearDistance, f = farDistance;
  if (f == n || h == 0.0f || a == 0.0f) return;
  std::fill_n(projection, 16, 0.0f);
  projection[0] = 2.0f / (h * a);
  projection[5] = 2.0f / h;
  projection[10] = -2.0f / (f - n);
  projection[14] = -(n + f) / (f - n);
  projection[15] = 1.0f;
}

void Camera::buildPerspective() {
  const float a = aspectRatio, n = nearDistance, f = farDistance;
  if (f == n) return;
  const auto t = static_cast<float>(std::tan(static_cast<double>(fovy * 0.008726646f)));
  // An animated field of view of 0 has no projection (it would divide by the tangent 0).
  if (t == 0.0f) return;
  std::fill_n(projection, 16, 0.0f);
  projection[0] = 1.0f / (t * a);
  projection[5] = 1.0f / t;
  projection[10] = -(n + f) / (f - n);
  projection[11] = -1.0f;
  projection[14] = (n * f * -2.0f) / (f - n);
  // The same projection in homogeneous terms, with smaller values for the 16.16 renderer.
  if (f > 2000.0f) {
    for (float& e : projection) e *= 0.5f;
  }
}

void Camera::setParallel(float height, float aspect, float nearD, float farD) {
  if (!(height > 0.0f) || !(aspect > 0.0f)) return m3g_setPendingException(JavaException::IllegalArgument);
  fovy = height;
  aspectRatio = aspect;
  nearDistance = nearD;
  farDistance = farD;
  projectionType = PARALLEL;
  buildParallel();
}

void Camera::setPerspective(float fov, float aspect, float nearD, float farD) {
  if (!(fov > 0.0f && fov < 180.0f) || !(aspect > 0.0f) || !(nearD > 0.0f) || !(farD > 0.0f))
    return m3g_setPendingException(JavaException::IllegalArgument);
  fovy = fov;
  aspectRatio = aspect;
  nearDistance = nearD;
  farDistance = farD;
  projectionType = PERSPECTIVE;
  buildPerspective();
}

void Camera::setGeneric(const Transform* transform) {
  if (nearDistance == farDistance) return m3g_setPendingException(JavaException::Arithmetic);
  if (transform == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  projectionType = GENERIC;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) projection[4 * c + r] = transform->m[4 * r + c];
}

int32_t Camera::getProjection(PinnedArray<float>* params) const {
  if (params != nullptr && params->count() < 4) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return 0;
  }
  if (params != nullptr && projectionType != GENERIC) {
    (*params)[0] = fovy;
    (*params)[1] = aspectRatio;
    (*params)[2] = nearDistance;
    (*params)[3] = farDistance;
  }
  return projectionType;
}

int32_t Camera::getProjectionTransform(Transform* transform) const {
  if (nearDistance == farDistance) {
    m3g_setPendingException(JavaException::Arithmetic);
    return 0;
  }
  if (transform != nullptr) {
    transform->setValues(projection);
    transform->transpose();
  }
  return projectionType;
}

}  // namespace vorn::m3g

// ---- Natives of Camera ------------------------------------------------------------------------------

namespace {
using vorn::m3g::Camera;
using vorn::m3g::Object3D;
using vorn::m3g::Transform;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Camera>;
using glue::Float;
using TransformArg = glue::Object<Transform, glue::Peer::Transform>;
}  // namespace

extern "C" {

int32_t m3g_Camera_create() { return glue::staticNative<&Camera::create>(); }
int32_t m3g_Camera_duplicate() { return glue::staticNative<&Camera::duplicate, glue::Handle<Camera>>(); }
void m3g_Camera_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Camera>>(); }
void m3g_Camera_setParallel() { glue::instanceNative<&Camera::setParallel, Self, Float, Float, Float, Float>(); }
void m3g_Camera_setPerspective() {
  glue::instanceNative<&Camera::setPerspective, Self, Float, Float, Float, Float>();
}
void m3g_Camera_setGeneric() { glue::instanceNative<&Camera::setGeneric, Self, TransformArg>(); }
int32_t m3g_Camera_getProjection() { return glue::instanceNative<&Camera::getProjection, Self, glue::Out<float>>(); }
int32_t m3g_Camera_getProjectionTransform() {
  return glue::instanceNative<&Camera::getProjectionTransform, Self, TransformArg>();
}

}  // extern "C"
