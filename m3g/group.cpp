// Group: the child list, and the Node operations that a Group passes on to its subtree.
#include "m3g/group.h"

#include <algorithm>

#include "m3g/glue.h"
#include "m3g/scene.h"

namespace vorn::m3g {

int32_t Group::applyAnimation(int32_t worldTime, uint8_t* ok) {
  int32_t validity = Object3D::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  for (Node* child = firstChild; child != nullptr; child = child->nextSibling) {
    // A failed sampling stops the animation: nothing more is changed before the native raises it.
    if (m3g_getPendingException() != nullptr) break;
    const int32_t w = child->applyAnimation(worldTime, ok);
    if (*ok == 0) return kValidForever;
    validity = std::min(validity, w);
  }
  return validity;
}

// A dirty group's subtree is dirty already: a composite is only made clean together with the
// composites of the ancestors it was computed from.
void Group::invalidateTransform() {
  if (compositeDirty != 0) return;
  compositeDirty = 1;
  for (Node* child = firstChild; child != nullptr; child = child->nextSibling) child->invalidateTransform();
}

void Group::doAlign(Node* reference) {
  alignTo(reference != nullptr ? reference : this);
  for (Node* child = firstChild; child != nullptr; child = child->nextSibling) {
    if (m3g_getPendingException() != nullptr) return;
    child->doAlign(reference);
  }
}

void Group::updateAlpha(int32_t parentAlpha) {
  Node::updateAlpha(parentAlpha);
  for (Node* child = firstChild; child != nullptr; child = child->nextSibling) child->updateAlpha(effectiveAlpha);
}

void Group::linkChild(Node* child) {
  child->nextSibling = firstChild;
  firstChild = child;
  child->parent = this;
  child->updateAlpha(effectiveAlpha);
  child->invalidateTransform();
  if (child->getType() == O3D_LIGHT) globals().lightsChanged = 1;
  m3g_markSceneChanged();
}

void Group::unlinkChild(int32_t index) {
  Node* previous = nullptr;
  Node* child = firstChild;
  for (int32_t i = 0; child != nullptr && i < index; ++i) {
    previous = child;
    child = child->nextSibling;
  }
  if (child == nullptr || index < 0) return;
  (previous == nullptr ? firstChild : previous->nextSibling) = child->nextSibling;
  child->nextSibling = nullptr;
  child->parent = nullptr;
  child->updateAlpha(kFullAlpha);
  child->invalidateTransform();
  if (child->getType() == O3D_LIGHT) globals().lightsChanged = 1;
  m3g_markSceneChanged();
}

}  // namespace vorn::m3g

// ---- Natives of Group -------------------------------------------------------------------------------

namespace {
using vorn::m3g::Group;
using vorn::m3g::Node;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Group>;
}  // namespace

extern "C" {

int32_t m3g_Group_create() { return glue::staticNative<&Group::create>(); }
int32_t m3g_Group_duplicate() { return glue::staticNative<&Group::duplicate, glue::Handle<Group>>(); }
void m3g_Group_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Group>>(); }
void m3g_Group_addChild() { glue::instanceNative<&Group::linkChild, Self, glue::Handle<Node>>(); }
void m3g_Group_removeChild() { glue::instanceNative<&Group::unlinkChild, Self, glue::Int>(); }

}  // extern "C"
