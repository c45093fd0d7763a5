// Camera: a Node holding a projection: a generic matrix, a parallel or a perspective projection.
// The render pipeline draws with it and viewport picking casts its rays through it.
#pragma once

#include <cstdint>

#include "m3g/node.h"

namespace vorn::m3g {

class Camera : public Node {
 public:
  // The Java projection types.
  enum ProjectionType : uint8_t { GENERIC = 48, PARALLEL = 49, PERSPECTIVE = 50 };

  Camera();
  Camera(const Camera& source) = default;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  int32_t getType() const override { return O3D_CAMERA; }

  static Camera* create() { return m3g_new<Camera>(); }
  static Camera* duplicate(const Camera* source) { return m3g_new<Camera>(*source); }

  // IllegalArgumentException (nothing changes) for a height or aspect ratio <= 0.
  void setParallel(float height, float aspectRatio, float nearDistance, float farDistance);
  // IllegalArgumentException (nothing changes) for a field of view outside (0, 180) or an aspect
  // ratio, near or far distance <= 0.
  void setPerspective(float fovy, float aspectRatio, float nearDistance, float farDistance);
  // ArithmeticException while the near and far distances are equal, NullPointerException for null.
  void setGeneric(const Transform* transform);
  // The type; params (at least 4 elements, or null) receives the four parameters unless the
  // camera is GENERIC.
  int32_t getProjection(PinnedArray<float>* params) const;
  // The type; transform (or null) receives the projection in row order. ArithmeticException (0)
  // while the near and far distances are equal.
  int32_t getProjectionTransform(Transform* transform) const;

  // Column order: element (row r, column c) at 4c + r, as the renderer loads it.
  float projection[16];
  float fovy = 2.0f;  // degrees (PERSPECTIVE) or view-volume height (PARALLEL)
  float aspectRatio = 1.0f;
  float nearDistance = -1.0f;
  float farDistance = 1.0f;
  uint8_t projectionType = GENERIC;

 private:
  // Build the projection of the type from the stored parameters; a parameter set that gives no
  // matrix (equal distances, a zero height or tangent) keeps the previous one.
  void buildParallel();
  void buildPerspective();
};

}  // namespace vorn::m3g
