// The engine's GL dispatch table and the release of texture names through it.
#include "m3g/gl_dispatch.h"


namespace vorn::m3g {

GLDispatchTable& m3g_glTable() {
  static GLDispatchTable table{};
  return table;
}

}  // namespace vorn::m3g


