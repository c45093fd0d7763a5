// The render queue: node pools, the traversal that fills a queue and the sorted insertion.
#include "m3g/render_queue.h"

#include <functional>

#include "m3g/appearance.h"
#include "m3g/engine.h"
#include "m3g/group.h"
#include "m3g/light.h"
#include "m3g/mesh.h"
#include "m3g/morphing_mesh.h"
#include "m3g/skinned_mesh.h"
#include "m3g/sprite3d.h"

namespace vorn::m3g {

namespace {

// One free list per record type; nodes are linked through their `next` word.
template <class T>
struct Pool {
  static T*& head() {
    static T* free = nullptr;
    return free;
  }
  static int32_t& count() {
    static int32_t n = 0;
    return n;
  }
  // A node with every field zero, from the free list or the engine allocator (null with
  // OutOfMemoryError pending).
  static T* take() {
    T* n = head();
    if (n != nullptr) {
      head() = n->next;
      --count();
    } else {
      n = static_cast<T*>(m3g_alloc(sizeof(T)));
      if (n == nullptr) return nullptr;
    }
    *n = T{};
    return n;
  }
  static void give(T* n) {
    n->next = head();
    head() = n;
    ++count();
  }
  static void freeAll() {
    while (T* n = head()) {
      head() = n->next;
      m3g_free(n);
    }
    count() = 0;
  }
};

// Returns a whole list (and, through `children`, what each node holds) to its pool.
template <class T, class F>
void giveList(T* list, F children) {
  while (list != nullptr) {
    T* next = list->next;
    children(list);
    Pool<T>::give(list);
    list = next;
  }
}
template <class T>
void giveList(T* list) {
  giveList(list, [](T*) {});
}

void giveIndexBuffers(QueueIndexBuffer* l) { giveList(l); }

void giveParts(QueuePart* l) {
  giveList(l, [](QueuePart* p) { giveIndexBuffers(p->indexBuffers); });
}

void giveOpaque(QueueStateKey* keys) {
  giveList(keys, [](QueueStateKey* k) {
    giveList(k->appearances, [](QueueAppearance* a) {
      giveList(a->vertexBuffers, [](QueueVertexBuffer* v) {
        giveList(v->meshes, [](QueueMesh* m) { giveIndexBuffers(m->indexBuffers); });
      });
      giveList(a->sprites);
    });
  });
}

void giveBlended(QueueDepth* depths) {
  giveList(depths, [](QueueDepth* d) {
    giveList(d->items, [](QueueBlendedItem* i) { giveParts(i->parts); });
  });
}

void freePools() {
  Pool<QueueLight>::freeAll();
  Pool<QueueIndexBuffer>::freeAll();
  Pool<QueueMesh>::freeAll();
  Pool<QueueVertexBuffer>::freeAll();
  Pool<QueueSprite>::freeAll();
  Pool<QueueAppearance>::freeAll();
  Pool<QueueStateKey>::freeAll();
  Pool<QueuePart>::freeAll();
  Pool<QueueBlendedItem>::freeAll();
  Pool<QueueDepth>::freeAll();
  Pool<QueueLayer>::freeAll();
}

// The node of `key` in a sorted list (keys compared by `less`), inserted in order when missing;
// null with OutOfMemoryError pending when a node cannot be had.
template <class T, class K, class Less = std::less<K>>
T* findOrInsert(T** head, K key, K T::*field, Less less = Less{}) {
  T** link = head;
  while (*link != nullptr && less((*link)->*field, key)) link = &(*link)->next;
  if (*link != nullptr && !less(key, (*link)->*field)) return *link;
  T* n = Pool<T>::take();
  if (n == nullptr) return nullptr;
  n->*field = key;
  n->next = *link;
  *link = n;
  return n;
}

template <class T>
T* push(T** head) {
  T* n = Pool<T>::take();
  if (n == nullptr) return nullptr;
  n->next = *head;
  *head = n;
  return n;
}

bool isBlended(const Appearance* app) {
  return app->compositingMode != nullptr && app->compositingMode->blendingCode() != 0;
}

bool sharesScope(const Node* a, const Node* b) { return (a->getScope() & b->getScope()) != 0; }

}  // namespace

RenderQueue::RenderQueue() { m3g_addQueuePoolUser(); }

void RenderQueue::release() {
  clear();
  m3g_removeQueuePoolUser();
}

void m3g_addQueuePoolUser() { ++globals().queuePoolUsers; }

void m3g_removeQueuePoolUser() {
  if (--globals().queuePoolUsers <= 0) {
    globals().queuePoolUsers = 0;
    freePools();
  }
}

int32_t m3g_queueFreeNodes() {
  return Pool<QueueLight>::count() + Pool<QueueIndexBuffer>::count() + Pool<QueueMesh>::count() +
         Pool<QueueVertexBuffer>::count() + Pool<QueueSprite>::count() + Pool<QueueAppearance>::count() +
         Pool<QueueStateKey>::count() + Pool<QueuePart>::count() + Pool<QueueBlendedItem>::count() +
         Pool<QueueDepth>::count() + Pool<QueueLayer>::count();
}

void m3g_releaseBlendedList(QueueDepth* list) { giveBlended(list); }

QueueDepth* m3g_findOrInsertDepthDescending(QueueDepth** head, int32_t distance) {
  return findOrInsert(head, distance, &QueueDepth::distance, std::greater<int32_t>{});
}

QueueBlendedItem* m3g_pushBlendedItem(QueueBlendedItem** head) { return push(head); }

void RenderQueue::clear() {
  giveList(lights);
  giveList(layers, [](QueueLayer* l) {
    giveOpaque(l->opaque);
    giveBlended(l->blended);
  });
  lights = nullptr;
  layers = nullptr;
  itemCount = 0;
}

void RenderQueue::rebuild(Node* newRoot) {
  clear();
  root = newRoot;
  EngineGlobals& g = globals();
  if (++g.lastLightSet == 0) g.lastLightSet = 1;
  lightSet = g.lastLightSet;
  collect(newRoot);
}

void RenderQueue::collect(Node* node) {
  const int32_t type = node->getType();
  if (type == O3D_CAMERA || !node->isRenderingEnabled()) return;
  if ((type & O3D_GROUP) == O3D_GROUP) {
    for (Node* child = static_cast<Group*>(node)->firstChild; child != nullptr; child = child->nextSibling) {
      collect(child);
      if (m3g_getPendingException() != nullptr) return;
    }
    return;
  }
  switch (type) {
    case O3D_MESH:
      insertMesh(static_cast<Mesh*>(node));
      break;
    case O3D_SKINNEDMESH: {
      auto* mesh = static_cast<SkinnedMesh*>(node);
      if (insertMesh(mesh) == 1) {
        collect(mesh->skeleton);
        if (m3g_getPendingException() == nullptr && sharesScope(mesh, root)) mesh->updateSkin(root);
      }
      break;
    }
    case O3D_MORPHINGMESH: {
      auto* mesh = static_cast<MorphingMesh*>(node);
      if (insertMesh(mesh) == 1 && sharesScope(mesh, root)) mesh->updateMorph();
      break;
    }
    case O3D_LIGHT:
      addLight(static_cast<Light*>(node));
      break;
    case O3D_SPRITE3D:
      insertSprite(static_cast<Sprite3D*>(node));
      break;
    default:
      break;
  }
}

int32_t RenderQueue::insertMesh(Mesh* mesh) {
  if (mesh->appearances == nullptr) return 0;
  VertexBuffer* vb = mesh->getRenderVertexBuffer();
  bool any = false;
  for (int32_t i = mesh->getSubmeshCount() - 1; i >= 0; --i) {
    Appearance* app = mesh->appearance(i);
    if (app == nullptr) continue;
    TriangleStripArray* ib = mesh->indexBuffer(i);
    QueueLayer* layer = findOrInsert(&layers, app->getLayer(), &QueueLayer::layer);
    if (layer == nullptr) return 0;
    QueueIndexBuffer* entry = nullptr;
    if (!isBlended(app)) {
      QueueStateKey* key = findOrInsert(&layer->opaque, static_cast<int32_t>(app->getSortKey()), &QueueStateKey::key);
      QueueAppearance* a = key == nullptr ? nullptr : findOrInsert(&key->appearances, app, &QueueAppearance::appearance);
      QueueVertexBuffer* v = a == nullptr ? nullptr : findOrInsert(&a->vertexBuffers, vb, &QueueVertexBuffer::vertexBuffer);
      QueueMesh* m = v == nullptr ? nullptr : findOrInsert(&v->meshes, mesh, &QueueMesh::mesh);
      entry = m == nullptr ? nullptr : push(&m->indexBuffers);
    } else {
      QueueDepth* depth = findOrInsert(&layer->blended, 0, &QueueDepth::distance);
      if (depth == nullptr) return 0;
      QueueBlendedItem* item = depth->items;
      while (item != nullptr && item->node != mesh) item = item->next;
      if (item == nullptr) {
        item = push(&depth->items);
        if (item == nullptr) return 0;
        item->node = mesh;
        item->vertexBuffer = vb;
      }
      QueuePart* part = findOrInsert(&item->parts, app, &QueuePart::appearance);
      entry = part == nullptr ? nullptr : push(&part->indexBuffers);
    }
    if (entry == nullptr) return 0;
    entry->indexBuffer = ib;
    any = true;
  }
  if (any) ++itemCount;
  return 1;
}

void RenderQueue::insertSprite(Sprite3D* sprite) {
  Appearance* app = sprite->appearance;
  if (app == nullptr) return;
  QueueLayer* layer = findOrInsert(&layers, app->getLayer(), &QueueLayer::layer);
  if (layer == nullptr) return;
  if (isBlended(app)) {
    QueueDepth* depth = findOrInsert(&layer->blended, 0, &QueueDepth::distance);
    if (depth == nullptr) return;
    QueueBlendedItem* item = depth->items;
    while (item != nullptr && item->node != sprite) item = item->next;
    if (item == nullptr) {
      item = push(&depth->items);
      if (item == nullptr) return;
      item->node = sprite;
    }
    if (findOrInsert(&item->parts, app, &QueuePart::appearance) == nullptr) return;
  } else {
    QueueStateKey* key = findOrInsert(&layer->opaque, static_cast<int32_t>(app->getSortKey()), &QueueStateKey::key);
    QueueAppearance* a = key == nullptr ? nullptr : findOrInsert(&key->appearances, app, &QueueAppearance::appearance);
    QueueSprite* s = a == nullptr ? nullptr : push(&a->sprites);
    if (s == nullptr) return;
    s->sprite = sprite;
  }
  ++itemCount;
}

void RenderQueue::addLight(Light* light) {
  if (QueueLight* l = push(&lights)) l->light = light;
}

}  // namespace vorn::m3g
