// Transformable: the base of every object that carries a transformation (the Nodes and
// Texture2D): translation T, orientation R (a quaternion), scale S and an optional general matrix
// M, whose composite is T R S M.
//
// Every change of a component ends with invalidateTransform, which marks the cached composite
// that the Node code keeps; the operations here always compute composites afresh.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"
#include "m3g/pinned_array.h"
#include "m3g/quaternion.h"
#include "m3g/transform.h"

namespace vorn::m3g {

class FixedMatrix;

class Transformable : public Object3D {
 public:
  Transformable() = default;
  // Duplication: the tracks are shared, the components and general matrix copied, and the cache
  // marked dirty so the copy computes its composite from its own components.
  Transformable(const Transformable& source);
  ~Transformable() override;

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  virtual void invalidateTransform() { compositeDirty = 1; }

  // out := T R S M.
  void computeComposite(Transform* out) const;
  void computeCompositeFixed(FixedMatrix* out) const;

  void setOrientationAxisAngle(float angle, float ax, float ay, float az);
  void setOrientationQuat(const float* q);
  void getOrientationAxisAngle(float* out) const;
  // null removes the general matrix; otherwise a copy of the values and identityKnown.
  void setGeneralMatrix(const Transform* t);
  void getGeneralMatrix(Transform* out) const;
  void setScale(float sx, float sy, float sz);
  void scale(float sx, float sy, float sz);
  void setTranslation(float tx, float ty, float tz);
  void translate(float tx, float ty, float tz);
  void readScale(float* out) const;
  void readTranslation(float* out) const;
  void readTranslationParts(float* x, float* y, float* z) const;
  // Copies the source's components (and its general matrix when it has one).
  void copyFields(const Transformable& source);

  // (angle in degrees, axis) of a quaternion; the axis is (0, 0, 1) when the rotation has none.
  static void quatToAxisAngle(const float* q, float* out);
  // The Hamilton product a x b.
  static void quatMultiply(const float* a, const float* b, float* out);

  // The operations behind the Java natives, with their argument checks.
  void getTranslation(PinnedArray<float>* out) const;
  void getScale(PinnedArray<float>* out) const;
  void getOrientation(PinnedArray<float>* out) const;
  void getCompositeTransform(Transform* out) const;
  void getTransform(Transform* out) const;
  void setTransform(const Transform* t);
  void setOrientation(float angle, float ax, float ay, float az);
  void postRotate(float angle, float ax, float ay, float az);
  void preRotate(float angle, float ax, float ay, float az);

  Transform* generalMatrix = nullptr;  // owned; null stands for the identity
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scaleFactors[3] = {1.0f, 1.0f, 1.0f};  // sx, sy, sz
  float translation[3] = {0.0f, 0.0f, 0.0f};
  Transform composite;  // the Node code's cache
  uint8_t compositeDirty = 0;

 private:
  // orientation := orientation x q (after) or q x orientation, q the rotation of (angle, axis).
  void composeRotation(float angle, float ax, float ay, float az, bool after);
};

}  // namespace vorn::m3g
