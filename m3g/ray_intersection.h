// Picking: the RayIntersection record that a pick fills, the work record of a pick in progress,
// and the parts of the search that the node classes share (the acceptance of a hit, the triangle
// test).
//
// Arithmetic is float with results kept in 16.16; every conversion saturates, and lengths of zero
// and points at infinity (w = 0) end a test instead of dividing by them.
#pragma once

#include <cstdint>

#include "m3g/engine.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g {

class Camera;
class Group;
class Node;

// The Java RayIntersection's engine record: 21 words.
struct RayIntersection {
  enum Word : int32_t {
    BEST_T = 0,
    GROUP = 1,
    RAY = 2,  // point 0 (x, y, z), then point 1 at 5
    VIEWPORT_X = 8,
    VIEWPORT_Y = 9,
    CAMERA = 10,
    NODE = 11,
    DISTANCE = 12,
    SUBMESH = 13,
    TEXTURE_S = 14,  // units 0 and 1
    TEXTURE_T = 16,
    NORMAL = 18,
    kWords = 21,
  };
  int32_t words[kWords];

  void reset();
  static RayIntersection* create();
  static void finalize(RayIntersection* r) { m3g_free(r); }

  float getDistance() const;
  float getNormalX() const;
  float getNormalY() const;
  float getNormalZ() const;
  int32_t getSubmeshIndex() const { return words[SUBMESH]; }
  // IndexOutOfBoundsException (0) for a unit outside 0..1.
  float getTextureS(int32_t unit) const;
  float getTextureT(int32_t unit) const;
  // out[0..5] := point 0 and point 1 - point 0.
  void getRay(PinnedArray<float>* out) const;
};
static_assert(sizeof(RayIntersection) == 84);

// A pick in progress: the result so far, the ray in 16.16 and, for a viewport pick, the eye-space
// depths of the near and far points.
struct PickRecord {
  RayIntersection result;
  int32_t ray[6];
  int32_t nearZ = 0;
  int32_t farZ = 0;

  // The 16.16 parameter of a candidate hit when it is nearer than the best so far (and not at or
  // behind the origin); 0 otherwise.
  int32_t accept(float t) const;
  // Records an accepted hit. normal (three 16.16 values, not unit length) may be null.
  void record(int32_t t16, const Node* node, int32_t submesh, const int32_t* s, const int32_t* t, const int32_t* normal);
};

// The triangle test of a ray A + tD against P0 P1 P2 (four-component floats): false for no hit;
// else t, u, v. parity (1 even, 2 odd) and the PolygonMode's winding and culling decide which faces
// count.
bool m3g_intersectTriangle(const float* a, const float* d, const float* p0, const float* p1, const float* p2,
                           int32_t parity, bool clockwise, int32_t cullMode, float* t, float* u, float* v);

// The two picks: the node hit, or null. record may be null.
Node* m3g_pickViewport(Group* group, int32_t scope, float x, float y, Camera* camera, RayIntersection* record);
Node* m3g_pickRay(Group* group, int32_t scope, float ox, float oy, float oz, float dx, float dy, float dz,
                  RayIntersection* record);

}  // namespace vorn::m3g
