// World: the Group at the root of a retained-mode scene. It names the active camera and the
// background, keeps the render queue of its scene with the flag that says when the queue must be
// collected again, and stands in the engine-wide World list through which any scene change marks
// every World's queue stale.
#pragma once

#include <cstdint>

#include "m3g/group.h"
#include "m3g/render_queue.h"

namespace vorn::m3g {

class Background;
class Camera;

class World : public Group {
 public:
  // Both join the World list, with an empty queue marked stale.
  World();
  // Duplication: the Node part, the same camera and background; no children (the Java copy adds
  // copies of them).
  World(const World& source);
  ~World() override;

  int32_t applyAnimation(int32_t worldTime, uint8_t* ok) override;
  int32_t getType() const override { return O3D_WORLD; }
  // The World's own transformation counts only while the World is rendered as a single node; in
  // retained-mode rendering, and for picking and alignment, it is the identity.
  const Transform* getCompositeTransform(const Node* stop) override;

  static World* create() { return m3g_new<World>(); }
  static World* duplicate(const World* source) { return m3g_new<World>(*source); }

  // Switches the World's composite between its own transformation and the identity; the
  // composites cached in its subtree are dropped when it changes.
  void useOwnTransform(bool own);

  void setActiveCamera(Camera* camera) { activeCamera = camera; }
  void setBackground(Background* value) { background = value; }

  Camera* activeCamera = nullptr;
  Background* background = nullptr;
  RenderQueue renderQueue;
  World* nextWorld = nullptr;
  uint8_t queueStale = 1;
  Transform rootTransform;  // the identity
  // 1 when the World's own transformation was the composite handed out last, 0 for rootTransform.
  uint8_t compositeIsOwn = 0;

 private:
  void joinWorldList();
};

}  // namespace vorn::m3g
