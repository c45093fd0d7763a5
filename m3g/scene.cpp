// The Graphics3D context as the scene classes see it, and the marking of stale render queues.
#include "m3g/scene.h"

#include "m3g/engine_testing.h"
#include "m3g/glue.h"
#include "m3g/world.h"

namespace {

bool contextOverridden = false;
vorn::m3g::RenderContext* overridingContext = nullptr;

}  // namespace

void m3g_overrideContext(bool active, vorn::m3g::RenderContext* context) {
  contextOverridden = active;
  overridingContext = context;
}

namespace vorn::m3g {

RenderContext* m3g_currentContext() {
  if (contextOverridden) return overridingContext;
  return glue::objectOf<RenderContext>(m3g_getGraphics3DHandle());
}

void m3g_markSceneChanged() {
  if (m3g_currentContext() == nullptr) return;
  for (World* w = globals().worldList; w != nullptr; w = w->nextWorld) w->queueStale = 1;
}

void m3g_renderModeChanged() {
  const RenderContext* context = m3g_currentContext();
  const bool own = context != nullptr && context->renderMode() == 1;
  for (World* w = globals().worldList; w != nullptr; w = w->nextWorld) w->useOwnTransform(own);
}

}  // namespace vorn::m3g
