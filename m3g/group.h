// Group: a Node with children, kept in a singly linked list through the children's nextSibling,
// newest child first (the Java half's `nodes` vector holds them in the same order).
//
// A Group does not own its children: linking and unlinking only change links, and destroying a
// Group leaves its children alone (their Java peers keep the Group's peer alive while they are
// linked, so a Group dies only together with its children).
#pragma once

#include <cstdint>

#include "m3g/node.h"

namespace vorn::m3g {

class Group : public Node {
 public:
  Group() = default;
  // Duplication: the Node part only; the Java copy adds copies of the children.
  Group(const Group& source) : Node(source) {}

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t getType() const override { return O3D_GROUP; }
  void invalidateTransform() override;
  void doAlign(Node* reference) override;
  void updateAlpha(int32_t parentAlpha) override;

  static Group* create() { return m3g_new<Group>(); }
  static Group* duplicate(const Group* source) { return m3g_new<Group>(*source); }

  // Links child first in the list (the Java side has made sure it has no parent).
  void linkChild(Node* child);
  // Unlinks the child at a position of the list (0 is the newest); a position past the end
  // changes nothing.
  void unlinkChild(int32_t index);

  Node* firstChild = nullptr;
};

}  // namespace vorn::m3g
