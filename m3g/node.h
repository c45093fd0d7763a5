// Node: the scene-graph node that every object standing in a scene tree derives from (Camera,
// Light, Group, World, the meshes, Sprite3D). It adds to Transformable the links of the tree, the
// alpha factor with the alpha inherited from the ancestors, the scope mask, the picking and
// rendering switches, node alignment, and the composite transform relative to an ancestor.
//
// The Java half keeps a mirror of the tree (Node.parent, Group.nodes, the alignment references)
// that keeps every linked engine object's peer alive; the engine keeps plain pointers and no
// reference counts, and deletes a node only through its peer's finalizer.
#pragma once

#include <cstdint>

#include "m3g/pinned_array.h"
#include "m3g/transformable.h"

namespace vorn::m3g {

struct PickRecord;

// The Java alignment constants.
enum AlignmentTarget : int32_t {
  NONE = 144,
  ORIGIN = 145,
  X_AXIS = 146,
  Y_AXIS = 147,
  Z_AXIS = 148,
};

inline constexpr int32_t kFullAlpha = 0x10000;  // 1.0 in 16.16

class Node : public Transformable {
 public:
  Node() = default;
  // Duplication: the Transformable part, the alignment references, scope, alpha and flags; no
  // parent, sibling or copy link. The source's duplicateLink points to the new copy afterwards.
  Node(const Node& source);

  int32_t acceptsTrack(const AnimationTrack& track) const override;
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override;
  int32_t getType() const override { return O3D_NODE; }

  // ---- The operations every Node class provides (after Transformable's invalidateTransform) ----
  // Stores the node's own alpha factor (16.16) and recomputes the effective alpha.
  virtual void applyAlphaFactor(int32_t alpha);
  // Aligns the node (a Group: its whole subtree) against reference, or against itself for null.
  virtual void doAlign(Node* reference);
  // effectiveAlpha := alphaFactor x parentAlpha (16.16); a Group passes it on to its children.
  virtual void updateAlpha(int32_t parentAlpha);
  // Tests the node against a pick ray; 1 when it recorded a nearer hit. Only the meshes and
  // sprites can be hit.
  virtual int32_t pick(PickRecord* work, const Transform* pickTransform);
  // The composite transform from this node up to stop (stop's own transform included), or up to
  // the root when stop is null or not an ancestor. The matrix is cached until the node, one of
  // its ancestors or the stop node asked for changes.
  virtual const Transform* getCompositeTransform(const Node* stop);

  // ---- Engine operations ---------------------------------------------------------------------
  static Node* rootOf(Node* node);
  // transform := the matrix from this node's coordinates to target's; false (transform identity)
  // when the two are in different trees. NullPointerException for a null target or transform,
  // ArithmeticException (false) when target's path cannot be inverted.
  bool getTransformTo(const Node* target, Transform* transform) const;
  void setAlphaFactor(float alpha);
  float getAlphaFactor() const;
  void setParent(Node* newParent);
  // Takes alpha, scope and flags of the source (the duplicate's Java copy).
  void copy(const Node* source);
  // IllegalArgumentException for a target outside NONE..Z_AXIS, a reference that is the node
  // itself, or one reference for both axes with the same target other than NONE.
  void setAlignment(Node* zRef, int32_t zTarget, Node* yRef, int32_t yTarget);
  void align(Node* reference) { doAlign(reference); }
  int32_t getAlignmentTarget(int32_t axis) const;
  void setZReference(Node* ref) { zReference = ref; }
  void setYReference(Node* ref) { yReference = ref; }
  int32_t getScope() const { return scope; }
  void setScope(int32_t s) { scope = s; }
  bool isPickingEnabled() const { return (nodeFlags & kPickingBit) != 0; }
  void setPickingEnable(bool enable);
  bool isRenderingEnabled() const { return (nodeFlags & kRenderingBit) != 0; }
  // Marks every World's render queue stale when the switch changes.
  void setRenderingEnable(bool enable);

  bool isGroup() const { return (getType() & (kTypeNodeBit | kTypeGroupBit)) == (kTypeNodeBit | kTypeGroupBit); }
  int32_t zTargetCode() const { return (nodeFlags >> 3) & 7; }
  int32_t yTargetCode() const { return nodeFlags & 7; }

  static constexpr uint8_t kPickingBit = 0x80;
  static constexpr uint8_t kRenderingBit = 0x40;

  Node* parent = nullptr;       // the Group that holds this node
  Node* nextSibling = nullptr;  // in the parent's child list
  Node* zReference = nullptr;   // null: the node given to align
  Node* yReference = nullptr;
  int32_t scope = -1;
  int32_t alphaFactor = kFullAlpha;     // 16.16
  int32_t effectiveAlpha = kFullAlpha;  // alphaFactor x the parent's effectiveAlpha
  // The newest copy of this node (the skinned-mesh copy finds the copies of its bones through it).
  mutable Node* duplicateLink = nullptr;
  // Bit 7 picking, bit 6 rendering, bits 5..3 the z and bits 2..0 the y alignment target - NONE.
  uint8_t nodeFlags = kPickingBit | kRenderingBit;
  // The stop node the cached composite was computed against.
  const Node* compositeStop = nullptr;

 protected:
  // Orients the node against ref by its alignment targets; the work of doAlign for one node.
  void alignTo(Node* ref);
};

}  // namespace vorn::m3g
