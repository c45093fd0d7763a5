// The engine's GL dispatch table and the release of texture names through it.
#include "m3g/gl_dispatch.h"

#include "m3g/scene.h"

namespace vorn::m3g {

GLDispatchTable& m3g_glTable() {
  static GLDispatchTable table{};
  return table;
}

}  // namespace vorn::m3g

void m3g_deleteGLTexture(uint32_t name) {
  using namespace vorn::m3g;
  if (name == 0 || m3g_currentContext() == nullptr) return;
  const GLDispatchTable& gl = m3g_glTable();
  if (gl.glDeleteTextures != nullptr) gl.glDeleteTextures(1, &name);
}
