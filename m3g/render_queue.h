// RenderQueue: the sorted draw list of one scene (the meshes, sprites and lights below a root
// node). A World keeps one for its lifetime and collects it again whenever its scene changed; the
// render of a single node builds one for the call.
//
// This header holds the record and its life as a pool user: the node records, their free lists,
// the traversal that fills the lists and the drawing belong to the render pipeline.
#pragma once

#include <cstdint>

namespace vorn::m3g {

class Node;
struct QueueLight;
struct QueueLayer;

struct RenderQueue {
  // An empty queue; one more user of the node pools.
  RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;
  // Gives the nodes back to the pools; one user less.
  void release();

  Node* root = nullptr;  // composites are taken relative to it
  QueueLight* lights = nullptr;
  QueueLayer* layers = nullptr;
  int32_t itemCount = 0;  // meshes and sprites collected
};

}  // namespace vorn::m3g
