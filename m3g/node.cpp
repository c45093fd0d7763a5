// Node: alpha, the composite transform relative to an ancestor, the transform between two nodes,
// alignment, animation of alpha, pickability and visibility, and the natives of Java Node.
#include "m3g/node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "m3g/animation_track.h"
#include "m3g/fixed_matrix.h"
#include "m3g/glue.h"
#include "m3g/quaternion.h"
#include "m3g/scene.h"
#include "m3g/values.h"

namespace vorn::m3g {

Node::Node(const Node& source)
    : Transformable(source),
      zReference(source.zReference),
      yReference(source.yReference),
      scope(source.scope),
      alphaFactor(source.alphaFactor),
      nodeFlags(source.nodeFlags) {
  // A copy starts as a root: its effective alpha is its own factor, not the source's product with
  // the source's ancestors (linking the copy into a group recomputes it).
  effectiveAlpha = alphaFactor;
  source.duplicateLink = this;
}

int32_t Node::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == ALPHA || p == PICKABILITY || p == VISIBILITY || Transformable::acceptsTrack(track);
}

void Node::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  *ok = 1;
  switch (property) {
    case ALPHA:
      applyAlphaFactor(m3g_floatToInt(m3g_clampf(values[0], 0.0f, 1.0f) * 65536.0f));
      break;
    case PICKABILITY:
      setPickingEnable(values[0] >= 0.5f);
      break;
    case VISIBILITY:
      setRenderingEnable(values[0] >= 0.5f);
      break;
    default:
      Transformable::updateProperty(property, values, count, ok);
  }
}

void Node::applyAlphaFactor(int32_t alpha) {
  alphaFactor = alpha;
  updateAlpha(parent != nullptr ? parent->effectiveAlpha : kFullAlpha);
}

void Node::updateAlpha(int32_t parentAlpha) {
  effectiveAlpha = static_cast<int32_t>(static_cast<int64_t>(alphaFactor) * parentAlpha >> 16);
}

void Node::doAlign(Node* reference) { alignTo(reference != nullptr ? reference : this); }

int32_t Node::pick(PickRecord*, const Transform*) { return 0; }

// The cache remembers the stop node it was computed against: a call with another stop (render of
// a single node, skinning, then picking against the root) computes it again instead of handing
// out a matrix relative to the wrong ancestor.
const Transform* Node::getCompositeTransform(const Node* stop) {
  if (compositeDirty != 0 || compositeStop != stop) {
    computeComposite(&composite);
    if (parent != nullptr && stop != this) composite.preMultiply(*parent->getCompositeTransform(stop));
    compositeDirty = 0;
    compositeStop = stop;
  }
  return &composite;
}

Node* Node::rootOf(Node* node) {
  while (node->parent != nullptr) node = node->parent;
  return node;
}

namespace {

int32_t depthOf(const Node* node) {
  int32_t depth = 0;
  for (; node->parent != nullptr; node = node->parent) ++depth;
  return depth;
}

// accumulator := local composite of the walker x accumulator; the walker moves to its parent.
void stepUp(const Node*& walker, Transform& accumulator) {
  Transform local;
  walker->computeComposite(&local);
  accumulator.preMultiply(local);
  walker = walker->parent;
}

}  // namespace

bool Node::getTransformTo(const Node* target, Transform* transform) const {
  if (target == nullptr || transform == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return false;
  }
  transform->setIdentity();
  auto* self = const_cast<Node*>(this);
  if (rootOf(self) != rootOf(const_cast<Node*>(target))) return false;
  // Both paths run from the common ancestor (excluded) down to their node: the node's into a,
  // the target's into transform, which is then inverted.
  Transform a;
  const Node* n = this;
  const Node* t = target;
  int32_t dn = depthOf(n);
  int32_t dt = depthOf(t);
  for (; dn > dt; --dn) stepUp(n, a);
  for (; dt > dn; --dt) stepUp(t, *transform);
  while (n != t) {
    stepUp(n, a);
    stepUp(t, *transform);
  }
  if (transform->computeInverse() == 0) {
    m3g_setPendingException(JavaException::Arithmetic);
    return false;
  }
  transform->multiply(a);
  return true;
}

void Node::setAlphaFactor(float alpha) { applyAlphaFactor(m3g_floatToInt(alpha * 65536.0f)); }

float Node::getAlphaFactor() const { return m3g_fixedToFloat(alphaFactor); }

void Node::setParent(Node* newParent) {
  parent = newParent;
  updateAlpha(newParent != nullptr ? newParent->effectiveAlpha : kFullAlpha);
}

void Node::copy(const Node* source) {
  alphaFactor = source->alphaFactor;
  scope = source->scope;
  nodeFlags = source->nodeFlags;
  // The copy is not linked yet: its effective alpha is that of a root (see the copy constructor).
  updateAlpha(parent != nullptr ? parent->effectiveAlpha : kFullAlpha);
}

void Node::setAlignment(Node* zRef, int32_t zTarget, Node* yRef, int32_t yTarget) {
  auto valid = [](int32_t target) { return target >= NONE && target <= Z_AXIS; };
  if (!valid(zTarget) || !valid(yTarget) || zRef == this || yRef == this ||
      (zRef == yRef && zTarget == yTarget && zTarget != NONE))
    return m3g_setPendingException(JavaException::IllegalArgument);
  zReference = zRef;
  yReference = yRef;
  const auto code = static_cast<uint8_t>((zTarget - NONE) << 3 | (yTarget - NONE));
  nodeFlags = static_cast<uint8_t>((nodeFlags & (kPickingBit | kRenderingBit)) | code);
}

int32_t Node::getAlignmentTarget(int32_t axis) const {
  if (axis == Z_AXIS) return zTargetCode() + NONE;
  if (axis == Y_AXIS) return yTargetCode() + NONE;
  m3g_setPendingException(JavaException::IllegalArgument);
  return 0;
}

void Node::setPickingEnable(bool enable) {
  nodeFlags = static_cast<uint8_t>(enable ? nodeFlags | kPickingBit : nodeFlags & ~kPickingBit);
}

void Node::setRenderingEnable(bool enable) {
  if (enable == isRenderingEnabled()) return;
  nodeFlags = static_cast<uint8_t>(enable ? nodeFlags | kRenderingBit : nodeFlags & ~kRenderingBit);
  m3g_markSceneChanged();
}

// ---- Alignment ------------------------------------------------------------------------------------

namespace {

using Vec4 = float[4];

float dot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// False (v unchanged) for a vector of no length.
bool normalize4(float* v) {
  const float squared = dot4(v, v);
  if (!(squared > 0.0f)) return false;
  const auto k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squared)));
  for (int i = 0; i < 4; ++i) v[i] *= k;
  return true;
}

void setIdentityQuat(float* q) {
  q[0] = 0.0f;
  q[1] = 0.0f;
  q[2] = 0.0f;
  q[3] = 1.0f;
}

// The rotation by g degrees about (x, y, z). An axis of no length (a and b parallel, whose
// fixed-point dot product rounded just below 1) is no rotation, not a quaternion of NaNs.
void axisAngleQuat(double g, float x, float y, float z, float* q) {
  const double squared = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
  if (!(squared > 0.0)) return setIdentityQuat(q);
  const double s = 1.0 / std::sqrt(squared);
  const double h = g * static_cast<double>(0.008726646f);
  const double sinH = std::sin(h);
  q[0] = static_cast<float>(x * s * sinH);
  q[1] = static_cast<float>(y * s * sinH);
  q[2] = static_cast<float>(z * s * sinH);
  q[3] = static_cast<float>(std::cos(h));
}

// v := v - c x (d / 65536), d the dot product of v and c in 16.16: v without its part along c.
void removeComponent(float* v, const float* c) {
  const float d = static_cast<float>(m3g_floatToInt(dot4(v, c) * 65536.0f)) / 65536.0f;
  for (int i = 0; i < 4; ++i) v[i] -= c[i] * d;
}

// q := the rotation that turns direction a into direction b; with an axis c, about c only (the
// parts of a and b along c are removed first).
void rotationBetween(const float* from, const float* to, const float* axis, float* q) {
  Vec4 a = {from[0], from[1], from[2], from[3]};
  Vec4 b = {to[0], to[1], to[2], to[3]};
  Vec4 c = {0, 0, 0, 0};
  if (axis != nullptr) {
    std::copy_n(axis, 4, c);
    if (!normalize4(c) || !normalize4(a)) return setIdentityQuat(q);
    removeComponent(a, c);
    Vec4 c2 = {axis[0], axis[1], axis[2], axis[3]};
    normalize4(c2);
    if (!normalize4(b)) return setIdentityQuat(q);
    removeComponent(b, c2);
  }
  if (!normalize4(a) || !normalize4(b)) return setIdentityQuat(q);
  const int32_t d = m3g_floatToInt(dot4(a, b) * 65536.0f);
  if (d >= 0x10000) return setIdentityQuat(q);
  if (d > -0x10000) {
    const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    int32_t angle16 = 0;
    m3g_fixedAcos(&angle16, d);
    // Radians to degrees in 16.16, with the divisor 1143 of the fixed-point formula.
    const int64_t degrees16 = static_cast<int64_t>(angle16) * 65536 / 1143;
    return axisAngleQuat(static_cast<double>(degrees16) / 65536.0, cross[0], cross[1], cross[2], q);
  }
  // Opposite directions: half a turn about the fixed axis, or about the basis vector in which a
  // is smallest, made perpendicular to a.
  if (axis != nullptr) return axisAngleQuat(180.0, c[0], c[1], c[2], q);
  const int32_t ax = std::abs(m3g_floatToInt(a[0] * 65536.0f));
  const int32_t ay = std::abs(m3g_floatToInt(a[1] * 65536.0f));
  const int32_t az = std::abs(m3g_floatToInt(a[2] * 65536.0f));
  Vec4 e = {0, 0, 0, 0};
  if (ax <= ay && ax <= az) {
    e[0] = 1.0f;
  } else if (ay <= az) {
    e[1] = 1.0f;
  } else {
    e[2] = 1.0f;
  }
  removeComponent(e, a);
  axisAngleQuat(180.0, e[0], e[1], e[2], q);
}

// The vector of an alignment target code: the origin or one of the three axes.
void targetVector(int32_t code, float* v) {
  static constexpr float kVectors[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  std::copy_n(kVectors[code], 4, v);
}

// Whether the reference lies in node's tree and not below node.
bool referenceUsable(Node* node, Node* reference) {
  Node* n = reference->parent;
  Node* root = reference;
  for (; n != nullptr; n = n->parent) {
    if (n == node) return false;
    root = n;
  }
  return root == Node::rootOf(node);
}

}  // namespace

void Node::alignTo(Node* ref) {
  for (Node* r : {zReference, yReference}) {
    if (r != nullptr && !referenceUsable(this, r)) return m3g_setPendingException(JavaException::IllegalState);
  }
  const int32_t zCode = zTargetCode();
  const int32_t yCode = yTargetCode();
  if (zCode == 0 && yCode == 0) return;

  // M(target) := translation(-t) x inverse(P) x W(target) in 16.16, W the composite up to the root
  // and P that of the parent (the identity for a root: a root's parent space is the world).
  const float* t = translation;
  FixedMatrix parentInverse;
  if (parent != nullptr) {
    parentInverse.fromTransform(*parent->getCompositeTransform(nullptr));
    if (parentInverse.invert() == 0) return m3g_setPendingException(JavaException::Arithmetic);
  }
  auto targetSpace = [&](Node* target, FixedMatrix* m) {
    *m = parentInverse;
    FixedMatrix w;
    w.fromTransform(*target->getCompositeTransform(nullptr));
    m->postMultiply(w);
    m->preTranslate(m3g_floatToInt(t[0] * -65536.0f), m3g_floatToInt(t[1] * -65536.0f),
                    m3g_floatToInt(t[2] * -65536.0f));
  };

  float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (zCode != 0) {
    FixedMatrix m;
    targetSpace(zReference != nullptr ? zReference : ref, &m);
    Vec4 v;
    targetVector(zCode, v);
    m.transformVector4(v);
    v[3] = 0.0f;
    static constexpr float kZ[4] = {0, 0, 1, 0};
    rotationBetween(kZ, v, nullptr, q);
  }
  if (yCode != 0) {
    FixedMatrix m;
    targetSpace(yReference != nullptr ? yReference : ref, &m);
    if (zCode != 0) {
      // Seen from the node turned by the z alignment: the inverse of that rotation first.
      FixedMatrix r;
      FixedMatrix::quatToMatrix(m3g_floatToFixed(q[0]), m3g_floatToFixed(q[1]), m3g_floatToFixed(q[2]),
                                -m3g_floatToFixed(q[3]), &r);
      m.preMultiply(r);
    }
    Vec4 v;
    targetVector(yCode, v);
    m.transformVector4(v);
    v[3] = 0.0f;
    static constexpr float kY[4] = {0, 1, 0, 0};
    if (zCode != 0) {
      // Only about the node's own z axis, so the z alignment stays.
      static constexpr float kZ[4] = {0, 0, 1, 0};
      float q2[4];
      rotationBetween(kY, v, kZ, q2);
      const float zq[4] = {q[0], q[1], q[2], q[3]};
      m3g_quatMultiply(zq, q2, q);
    } else {
      rotationBetween(kY, v, nullptr, q);
    }
  }
  setOrientationQuat(q);
}

}  // namespace vorn::m3g

// ---- Natives of Node --------------------------------------------------------------------------------

namespace {
using vorn::m3g::Node;
using vorn::m3g::Transform;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Node>;
using NodeArg = glue::Object<Node>;
using NodeWord = glue::HandleWord<Node>;
using TransformArg = glue::Object<Transform, glue::Peer::Transform>;
}  // namespace

extern "C" {

int32_t m3g_Node_getTransformTo() { return glue::instanceNative<&Node::getTransformTo, Self, NodeArg, TransformArg>(); }
void m3g_Node_setAlphaFactor() { glue::instanceNative<&Node::setAlphaFactor, Self, glue::Float>(); }
float m3g_Node_getAlphaFactor() { return glue::instanceNative<&Node::getAlphaFactor, Self>(); }
void m3g_Node_setParent() { glue::instanceNative<&Node::setParent, Self, NodeWord>(); }
void m3g_Node_copy() {
  glue::staticNative<[](Node* to, Node* from) { to->copy(from); }, glue::Handle<Node>, glue::Handle<Node>>();
}
void m3g_Node_setAlignment() {
  glue::instanceNative<&Node::setAlignment, Self, NodeWord, glue::Int, NodeWord, glue::Int>();
}
void m3g_Node_align() { glue::instanceNative<&Node::align, Self, NodeWord>(); }
int32_t m3g_Node_getScope() { return glue::instanceNative<&Node::getScope, Self>(); }
void m3g_Node_setScope() { glue::instanceNative<&Node::setScope, Self, glue::Int>(); }
int32_t m3g_Node_isPickingEnabled() { return glue::instanceNative<&Node::isPickingEnabled, Self>(); }
void m3g_Node_setPickingEnable() { glue::instanceNative<&Node::setPickingEnable, Self, glue::Bool>(); }
int32_t m3g_Node_isRenderingEnabled() { return glue::instanceNative<&Node::isRenderingEnabled, Self>(); }
void m3g_Node_setRenderingEnable() { glue::instanceNative<&Node::setRenderingEnable, Self, glue::Bool>(); }
int32_t m3g_Node_getAlignmentTarget() { return glue::instanceNative<&Node::getAlignmentTarget, Self, glue::Int>(); }
void m3g_Node__setZReference() { glue::instanceNative<&Node::setZReference, Self, NodeWord>(); }
void m3g_Node__setYReference() { glue::instanceNative<&Node::setYReference, Self, NodeWord>(); }

}  // extern "C"
