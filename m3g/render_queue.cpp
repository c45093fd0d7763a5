// The render queue's life as a user of the node pools.
#include "m3g/render_queue.h"

#include "m3g/engine.h"

namespace vorn::m3g {

RenderQueue::RenderQueue() { ++globals().queuePoolUsers; }

void RenderQueue::release() {
  lights = nullptr;
  layers = nullptr;
  itemCount = 0;
  --globals().queuePoolUsers;
}

}  // namespace vorn::m3g
