#include "tests/m3g/mesh_fixture.h"

#include "m3g/mesh.h"
#include "m3g/morphing_mesh.h"
#include "m3g/skinned_mesh.h"

namespace vorn::m3g::testing {

namespace {

template <class... A>
void record(const char* name, A... args) {
  GLRecorder::calls().push_back({name, {static_cast<intptr_t>(args)...}});
}
intptr_t address(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

std::vector<GLCall>& GLRecorder::calls() {
  static std::vector<GLCall> list;
  return list;
}

GLRecorder::GLRecorder() : saved_(m3g_glTable()) {
  calls().clear();
  GLDispatchTable& gl = m3g_glTable();
  gl.glDrawElements = [](GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    record("glDrawElements", mode, count, type, address(indices));
  };
  gl.glDrawArrays = [](GLenum mode, GLint first, GLsizei count) { record("glDrawArrays", mode, first, count); };
  gl.glVertexPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    record("glVertexPointer", size, type, stride, address(p));
  };
  gl.glNormalPointer = [](GLenum type, GLsizei stride, const GLvoid* p) {
    record("glNormalPointer", type, stride, address(p));
  };
  gl.glColorPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    record("glColorPointer", size, type, stride, address(p));
  };
  gl.glTexCoordPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    record("glTexCoordPointer", size, type, stride, address(p));
  };
  gl.glClientActiveTexture = [](GLenum unit) { record("glClientActiveTexture", unit); };
  gl.glEnableClientState = [](GLenum array) { record("glEnableClientState", array); };
  gl.glDisableClientState = [](GLenum array) { record("glDisableClientState", array); };
  gl.glColor4x = [](GLfixed r, GLfixed g, GLfixed b, GLfixed a) { record("glColor4x", r, g, b, a); };
  gl.glDeleteTextures = [](GLsizei n, const GLuint* names) { record("glDeleteTextures", n, names[0]); };
}

GLRecorder::~GLRecorder() { m3g_glTable() = saved_; }

void drawMesh(Mesh& mesh, int32_t alphaFactor) {
  if (mesh.getType() == O3D_MORPHINGMESH) static_cast<MorphingMesh&>(mesh).updateMorph();
  if (mesh.getType() == O3D_SKINNEDMESH) static_cast<SkinnedMesh&>(mesh).updateSkin(nullptr);
  const GLDispatchTable& gl = m3g_glTable();
  VertexBuffer* vb = mesh.getRenderVertexBuffer();
  gl.glVertexPointer(3, GL_FIXED, 0, vb->getPositionArray(1.0f));
  if (const int32_t* n = vb->getNormalArray()) {
    gl.glEnableClientState(GL_NORMAL_ARRAY);
    gl.glNormalPointer(GL_FIXED, 0, n);
  } else {
    gl.glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (const uint8_t* c = vb->getColorArray(alphaFactor)) {
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, c);
  } else {
    gl.glDisableClientState(GL_COLOR_ARRAY);
    const int32_t* d = vb->defaultColor;
    gl.glColor4x(d[0], d[1], d[2], static_cast<int32_t>(static_cast<int64_t>(d[3]) * alphaFactor >> 16));
  }
  for (int32_t unit = 0; unit < kTextureUnits; ++unit) {
    gl.glClientActiveTexture(GL_TEXTURE0 + unit);
    if (const int32_t* t = vb->getTexCoordArray(unit)) {
      gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl.glTexCoordPointer(vb->getTexCoordComponentCount(unit), GL_FIXED, 0, t);
    } else {
      gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  for (int32_t k = 0; k < mesh.getSubmeshCount(); ++k) {
    if (mesh.appearance(k) != nullptr) mesh.indexBuffer(k)->draw();
  }
}

}  // namespace vorn::m3g::testing
