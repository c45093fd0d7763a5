// RenderQueue: the sorted draw list of one scene (the meshes, sprites and lights below a root
// node). A World keeps one for its lifetime and collects it again whenever its scene changed; the
// render of a single node builds one for the call.
//
// Layers ascend; within a layer the opaque geometry is grouped by sort key, appearance, vertex
// buffer and mesh (so GL state changes as seldom as possible), and the blended geometry is kept per
// node with its appearances, to be drawn farthest first after the layer's opaque geometry. Node
// records come from engine-wide free lists, refilled when queues are rebuilt or released and
// freed when the last user of the pools (a queue or the Graphics3D context) goes.
#pragma once

#include <cstdint>

namespace vorn::m3g {

class Appearance;
class Camera;
class Graphics3D;
class Light;
class Mesh;
class Node;
class Sprite3D;
class TriangleStripArray;
class VertexBuffer;

struct QueueLight {
  Light* light;
  QueueLight* next;
};
struct QueueIndexBuffer {
  TriangleStripArray* indexBuffer;
  QueueIndexBuffer* next;
};
struct QueueMesh {
  Mesh* mesh;
  QueueMesh* next;
  QueueIndexBuffer* indexBuffers;
};
struct QueueVertexBuffer {
  VertexBuffer* vertexBuffer;
  QueueVertexBuffer* next;
  QueueMesh* meshes;
};
struct QueueSprite {
  Sprite3D* sprite;
  QueueSprite* next;
};
struct QueueAppearance {
  Appearance* appearance;
  QueueAppearance* next;
  QueueVertexBuffer* vertexBuffers;
  QueueSprite* sprites;
};
struct QueueStateKey {
  int32_t key;
  QueueStateKey* next;
  QueueAppearance* appearances;
};
struct QueuePart {
  Appearance* appearance;
  QueuePart* next;
  QueueIndexBuffer* indexBuffers;
};
struct QueueBlendedItem {
  Node* node;                  // a Mesh or a Sprite3D
  VertexBuffer* vertexBuffer;  // the mesh's render vertex buffer; null for a sprite
  QueuePart* parts;
  QueueBlendedItem* next;
};
struct QueueDepth {
  int32_t distance;  // 16.16
  QueueDepth* next;
  QueueBlendedItem* items;
};
struct QueueLayer {
  int32_t layer;
  QueueLayer* next;
  QueueStateKey* opaque;
  QueueDepth* blended;
};

struct RenderQueue {
  // An empty queue; one more user of the node pools.
  RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;
  // Gives the nodes back to the pools; one user less (the pools are freed with the last user).
  void release();

  // Empties the queue and collects the scene below root again.
  void rebuild(Node* newRoot);
  // The traversal: meshes, sprites and lights below node (rendering enabled), cameras skipped.
  void collect(Node* node);
  // 1 when the mesh has appearances (inserted), else 0; 0 also when an allocation failed.
  int32_t insertMesh(Mesh* mesh);
  void insertSprite(Sprite3D* sprite);
  void addLight(Light* light);
  // Returns every node to the free lists.
  void clear();

  // Draws the queue with the context's camera (see queue_render.cpp).
  void render(Graphics3D& context, Camera& camera);

  Node* root = nullptr;  // composites are taken relative to it
  QueueLight* lights = nullptr;
  QueueLayer* layers = nullptr;
  int32_t itemCount = 0;  // meshes and sprites collected
  uint32_t lightSet = 0;  // a number no other collection of a queue had (see lightsInGL)
};

// The pools' user count of the Graphics3D context (the queues count themselves).
void m3g_addQueuePoolUser();
void m3g_removeQueuePoolUser();
// Free nodes of every pool (for tests: nodes are reused, not allocated, after a rebuild).
int32_t m3g_queueFreeNodes();

// Pool helpers the drawing shares: return a blended list, or give a new depth-ordered one.
void m3g_releaseBlendedList(QueueDepth* list);
QueueDepth* m3g_findOrInsertDepthDescending(QueueDepth** head, int32_t distance);
QueueBlendedItem* m3g_pushBlendedItem(QueueBlendedItem** head);

}  // namespace vorn::m3g
