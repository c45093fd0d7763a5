// What the scene classes share beyond one object: the Graphics3D context as they see it, and the
// marking of every World's render queue when a scene changes.
#pragma once

#include <cstdint>

namespace vorn::m3g {

class Light;

// The part of the Graphics3D context that the scene classes read. The context is the record whose
// address the static Java int Graphics3D.handle holds while a context exists; its class implements
// this interface as its first (and only) base, so the handle is also the interface's address.
class RenderContext {
 public:
  // 0 while a World is rendered, 1 while a single node is rendered with its own transform, 2 during
  // an immediate-mode render.
  virtual int32_t renderMode() const = 0;
  // Whether the context's light table holds the light (a finalized light then waits for the table
  // to drop it).
  virtual bool holdsLight(const Light* light) const = 0;

 protected:
  ~RenderContext() = default;
};

// The Graphics3D context, or null while none exists.
RenderContext* m3g_currentContext();

// A structural change of some scene (a child linked or unlinked, rendering switched on or off, a
// sprite's appearance or visible size changed): every World's render queue must be collected again
// before it is drawn. Nothing is marked while no context exists: only a render, which needs the
// context, collects a queue, and a World that was never rendered is still marked from its
// construction. (A context created after an earlier one was destroyed must therefore mark every
// World itself.)
void m3g_markSceneChanged();

// Whether a World's own transformation counts depends on the context's render mode (only while a
// single node is rendered, mode 1), and the composites cached below a World were computed with or
// without it. The Graphics3D context calls this whenever its render mode changes, so that no node
// keeps a composite of the other mode.
void m3g_renderModeChanged();

}  // namespace vorn::m3g
