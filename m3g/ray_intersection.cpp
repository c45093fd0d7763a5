// Picking: the RayIntersection record and its getters, the acceptance of hits, the triangle test,
// the search below a Group along a ray or through a viewport point, and the natives of Java
// RayIntersection and of Group's pick methods.
#include "m3g/ray_intersection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "m3g/camera.h"
#include "m3g/glue.h"
#include "m3g/group.h"
#include "m3g/transform.h"
#include "m3g/values.h"

namespace vorn::m3g {

// ---- The record -----------------------------------------------------------------------------------

void RayIntersection::reset() {
  std::fill_n(words, kWords, 0);
  words[BEST_T] = 0x7FFF0000;
  words[RAY + 5] = 0x10000;
  words[NORMAL + 2] = 0x10000;
}

RayIntersection* RayIntersection::create() {
  auto* r = static_cast<RayIntersection*>(m3g_alloc(sizeof(RayIntersection)));
  if (r != nullptr) r->reset();
  return r;
}

float RayIntersection::getDistance() const { return m3g_fixedToFloat(words[DISTANCE]); }
float RayIntersection::getNormalX() const { return m3g_fixedToFloat(words[NORMAL]); }
float RayIntersection::getNormalY() const { return m3g_fixedToFloat(words[NORMAL + 1]); }
float RayIntersection::getNormalZ() const { return m3g_fixedToFloat(words[NORMAL + 2]); }

float RayIntersection::getTextureS(int32_t unit) const {
  if (unit < 0 || unit > 1) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0.0f;
  }
  return m3g_fixedToFloat(words[TEXTURE_S + unit]);
}

float RayIntersection::getTextureT(int32_t unit) const {
  if (unit < 0 || unit > 1) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0.0f;
  }
  return m3g_fixedToFloat(words[TEXTURE_T + unit]);
}

void RayIntersection::getRay(PinnedArray<float>* out) const {
  if (!requireElements(out, 6)) return;
  for (int i = 0; i < 3; ++i) {
    (*out)[i] = m3g_fixedToFloat(words[RAY + i]);
    (*out)[3 + i] = m3g_fixedToFloat(m3g_wrapSub(words[RAY + 3 + i], words[RAY + i]));
  }
}

int32_t PickRecord::accept(float t) const {
  const int32_t t16 = m3g_floatToInt(t * 65536.0f);
  return t16 >= 1 && t16 < result.words[RayIntersection::BEST_T] ? t16 : 0;
}

void PickRecord::record(int32_t t16, const Node* node, int32_t submesh, const int32_t* s, const int32_t* t,
                        const int32_t* normal) {
  int32_t* w = result.words;
  w[RayIntersection::BEST_T] = t16;
  w[RayIntersection::DISTANCE] = t16;
  w[RayIntersection::NODE] = glue::handleOf(node);
  w[RayIntersection::SUBMESH] = submesh;
  for (int u = 0; u < 2; ++u) {
    w[RayIntersection::TEXTURE_S + u] = s[u];
    w[RayIntersection::TEXTURE_T + u] = t[u];
  }
  int32_t* n = w + RayIntersection::NORMAL;
  n[0] = 0;
  n[1] = 0;
  n[2] = 0x10000;
  if (normal == nullptr) return;
  // The squares are summed in 64 bits, and a normal of no length keeps (0, 0, 1). Each component
  // is divided by the length in double precision: a 16.16 reciprocal of the length would keep
  // almost no bits for the long raw normals of 16-bit arrays (length 56755 gives a factor of 1).
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i) sum += (static_cast<int64_t>(normal[i]) * normal[i]) >> 16;
  const double len = std::sqrt(static_cast<double>(sum) / 65536.0);
  if (!(len > 0.0)) return;
  for (int i = 0; i < 3; ++i) n[i] = m3g_doubleToInt(normal[i] / len);
}

// ---- The triangle test ----------------------------------------------------------------------------

namespace {

void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  out[3] = 0.0f;
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// Unit length in double precision; a vector of no length stays as it is.
void normalize(float* v) {
  const double squared = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                         static_cast<double>(v[2]) * v[2] + static_cast<double>(v[3]) * v[3];
  if (!(squared > 0.0)) return;
  const double k = 1.0 / std::sqrt(squared);
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(v[i] * k);
}

}  // namespace

bool m3g_intersectTriangle(const float* a, const float* d, const float* p0, const float* p1, const float* p2,
                           int32_t parity, bool clockwise, int32_t cullMode, float* tOut, float* uOut, float* vOut) {
  float e1[4], e2[4], p[4], s[4], q[4];
  for (int i = 0; i < 4; ++i) {
    e1[i] = p1[i] - p0[i];
    e2[i] = p2[i] - p0[i];
    s[i] = a[i] - p0[i];
  }
  cross(d, e2, p);
  const float det = dot(p, e1);
  if (std::fabs(det) < 0.01f) return false;
  const float u = dot(s, p) / det;
  if (u < 0.0f || u > 1.0f) return false;
  cross(s, e1, q);
  const float v = dot(d, q) / det;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float t = dot(e2, q) / det;
  // Facing: the ray meets the front face when it runs against the face's normal for the winding.
  normalize(e1);
  normalize(e2);
  float n[4];
  if (parity == 1) {
    cross(e2, e1, n);
  } else {
    cross(e1, e2, n);
  }
  normalize(n);
  const float facing = dot(d, n);
  const bool front = (facing > 0.001f) != clockwise;
  constexpr int32_t kCullBack = 0;
  constexpr int32_t kCullFront = 1;
  if ((front && cullMode == kCullFront) || (!front && cullMode == kCullBack)) return false;
  *tOut = t;
  *uOut = u;
  *vOut = v;
  return true;
}

// ---- The search ---------------------------------------------------------------------------------

namespace {

// The last node below the group that recorded a nearer hit, or null.
Node* pickChildren(Group* group, int32_t scope, PickRecord* work, const Transform* pickTransform) {
  if (!group->isPickingEnabled()) return nullptr;
  Node* hit = nullptr;
  for (Node* child = group->firstChild; child != nullptr; child = child->nextSibling) {
    if (m3g_getPendingException() != nullptr) break;
    if (!child->isPickingEnabled()) continue;
    if (child->isGroup()) {
      if (Node* n = pickChildren(static_cast<Group*>(child), scope, work, pickTransform)) hit = n;
    } else if ((child->getScope() & scope) != 0 && child->pick(work, pickTransform) != 0) {
      hit = child;
    }
  }
  return hit;
}

// v := M v, divided by w; false for a point at infinity.
bool transformPoint(const Transform& m, float* v) {
  m.transformVector4(v);
  if (v[3] == 0.0f || !std::isfinite(v[3])) return false;
  for (int i = 0; i < 3; ++i) v[i] /= v[3];
  v[3] = 1.0f;
  return true;
}

void storeRay(PickRecord* work, const float* p0, const float* p1) {
  for (int i = 0; i < 3; ++i) {
    work->ray[i] = m3g_floatToFixed(p0[i]);
    work->ray[3 + i] = m3g_floatToFixed(p1[i]);
  }
  std::memcpy(work->result.words + RayIntersection::RAY, work->ray, sizeof work->ray);
}

Node* search(Group* group, int32_t scope, PickRecord* work, const Transform* pickTransform, RayIntersection* record) {
  Node* hit = pickChildren(group, scope, work, pickTransform);
  if (record != nullptr) *record = work->result;
  return work->result.words[RayIntersection::NODE] != 0 ? hit : nullptr;
}

}  // namespace

Node* m3g_pickViewport(Group* group, int32_t scope, float x, float y, Camera* camera, RayIntersection* record) {
  if (camera == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return nullptr;
  }
  PickRecord work;
  work.result.reset();
  RayIntersection& r = work.result;
  r.words[RayIntersection::GROUP] = glue::handleOf(group);
  r.words[RayIntersection::VIEWPORT_X] = m3g_floatToFixed(x);
  r.words[RayIntersection::VIEWPORT_Y] = m3g_floatToFixed(y);
  r.words[RayIntersection::CAMERA] = glue::handleOf(camera);
  const float u = 2.0f * x - 1.0f;
  const float v = 1.0f - 2.0f * y;
  Transform inverseProjection;
  camera->getProjectionTransform(&inverseProjection);
  if (m3g_getPendingException() != nullptr) return nullptr;
  if (inverseProjection.computeInverse() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return nullptr;
  }
  float nearPoint[4] = {u, v, -1.0f, 1.0f};
  float farPoint[4] = {u, v, 1.0f, 1.0f};
  if (!transformPoint(inverseProjection, nearPoint) || !transformPoint(inverseProjection, farPoint)) {
    if (record != nullptr) *record = r;
    return nullptr;
  }
  work.nearZ = m3g_floatToFixed(nearPoint[2]);
  work.farZ = m3g_floatToFixed(farPoint[2]);
  Transform pickTransform = *group->getCompositeTransform(nullptr);
  if (pickTransform.computeInverse() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return nullptr;
  }
  Transform cameraToGroup = pickTransform;
  cameraToGroup.multiply(*camera->getCompositeTransform(nullptr));
  if (!transformPoint(cameraToGroup, nearPoint) || !transformPoint(cameraToGroup, farPoint)) {
    if (record != nullptr) *record = r;
    return nullptr;
  }
  storeRay(&work, nearPoint, farPoint);
  return search(group, scope, &work, &pickTransform, record);
}

Node* m3g_pickRay(Group* group, int32_t scope, float ox, float oy, float oz, float dx, float dy, float dz,
                  RayIntersection* record) {
  PickRecord work;
  work.result.reset();
  work.result.words[RayIntersection::GROUP] = glue::handleOf(group);
  const Transform& w = *group->getCompositeTransform(nullptr);
  float p0[4] = {ox, oy, oz, 1.0f};
  float p1[4] = {ox + dx, oy + dy, oz + dz, 1.0f};
  if (!transformPoint(w, p0) || !transformPoint(w, p1)) {
    if (record != nullptr) *record = work.result;
    return nullptr;
  }
  storeRay(&work, p0, p1);
  const Transform identity;
  return search(group, scope, &work, &identity, record);
}

}  // namespace vorn::m3g

// ---- Natives of RayIntersection and of Group's picks -----------------------------------------------

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<RayIntersection, glue::Peer::RayIntersection>;
using RecordArg = glue::Object<RayIntersection, glue::Peer::RayIntersection>;
using glue::Float;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_RayIntersection_create() { return glue::staticNative<&RayIntersection::create>(); }
void m3g_RayIntersection_finalize() {
  glue::instanceNative<&RayIntersection::finalize, glue::Finalizing<RayIntersection, glue::Peer::RayIntersection>>();
}
float m3g_RayIntersection_getDistance() { return glue::instanceNative<&RayIntersection::getDistance, Self>(); }
float m3g_RayIntersection_getNormalX() { return glue::instanceNative<&RayIntersection::getNormalX, Self>(); }
float m3g_RayIntersection_getNormalY() { return glue::instanceNative<&RayIntersection::getNormalY, Self>(); }
float m3g_RayIntersection_getNormalZ() { return glue::instanceNative<&RayIntersection::getNormalZ, Self>(); }
int32_t m3g_RayIntersection_getSubmeshIndex() {
  return glue::instanceNative<&RayIntersection::getSubmeshIndex, Self>();
}
float m3g_RayIntersection_getTextureS() { return glue::instanceNative<&RayIntersection::getTextureS, Self, Int>(); }
float m3g_RayIntersection_getTextureT() { return glue::instanceNative<&RayIntersection::getTextureT, Self, Int>(); }
void m3g_RayIntersection_getRay() { glue::instanceNative<&RayIntersection::getRay, Self, glue::Out<float>>(); }

int32_t m3g_Group_pickViewport() {
  return glue::instanceNative<&m3g_pickViewport, glue::Receiver<Group>, Int, Float, Float, glue::Object<Camera>,
                              RecordArg>();
}
int32_t m3g_Group_pickRay() {
  return glue::instanceNative<&m3g_pickRay, glue::Receiver<Group>, Int, Float, Float, Float, Float, Float, Float,
                              RecordArg>();
}

}  // extern "C"
