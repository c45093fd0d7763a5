// World: the World list, animation of the background, the World's composite, and the natives of
// Java World.
#include "m3g/world.h"

#include <algorithm>

#include "m3g/background.h"
#include "m3g/camera.h"
#include "m3g/glue.h"
#include "m3g/scene.h"

namespace vorn::m3g {

World::World() { joinWorldList(); }

World::World(const World& source)
    : Group(source), activeCamera(source.activeCamera), background(source.background) {
  joinWorldList();
}

void World::joinWorldList() {
  renderQueue.root = this;
  nextWorld = globals().worldList;
  globals().worldList = this;
}

World::~World() {
  for (World** link = &globals().worldList; *link != nullptr; link = &(*link)->nextWorld) {
    if (*link == this) {
      *link = nextWorld;
      break;
    }
  }
  renderQueue.release();
}

int32_t World::applyAnimation(int32_t worldTime, uint8_t* ok) {
  const int32_t validity = Group::applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  if (background == nullptr || m3g_getPendingException() != nullptr) return validity;
  const int32_t w = background->applyAnimation(worldTime, ok);
  if (*ok == 0) return kValidForever;
  return std::min(validity, w);
}

void World::useOwnTransform(bool own) {
  if (own == (compositeIsOwn != 0)) return;
  compositeIsOwn = own ? 1 : 0;
  // The composites cached below the World were computed from the other matrix: drop them.
  compositeDirty = 0;
  invalidateTransform();
}

const Transform* World::getCompositeTransform(const Node*) {
  const RenderContext* context = m3g_currentContext();
  useOwnTransform(context != nullptr && context->renderMode() == 1);
  if (compositeIsOwn == 0) {
    compositeDirty = 0;
    return &rootTransform;
  }
  // Rendered as a single node: the World's own transformation (a World has no parent).
  if (compositeDirty != 0) computeComposite(&composite);
  compositeDirty = 0;
  return &composite;
}

}  // namespace vorn::m3g

// ---- Natives of World -------------------------------------------------------------------------------

namespace {
using vorn::m3g::Background;
using vorn::m3g::Camera;
using vorn::m3g::Object3D;
using vorn::m3g::World;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<World>;
}  // namespace

extern "C" {

int32_t m3g_World_create() { return glue::staticNative<&World::create>(); }
int32_t m3g_World_duplicate() { return glue::staticNative<&World::duplicate, glue::Handle<World>>(); }
void m3g_World_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<World>>(); }
void m3g_World_setActiveCamera() { glue::instanceNative<&World::setActiveCamera, Self, glue::Handle<Camera>>(); }
void m3g_World_setBackground() { glue::instanceNative<&World::setBackground, Self, glue::HandleWord<Background>>(); }

}  // extern "C"
