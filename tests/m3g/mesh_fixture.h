// What the vertex-data, mesh and picking tests share: engine objects owned by the test, vertex
// arrays from value lists, and a GL dispatch table that records the engine's calls.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "m3g/gl_dispatch.h"
#include "m3g/triangle_strip_array.h"
#include "m3g/vertex_array.h"
#include "m3g/vertex_buffer.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
class Mesh;
}

namespace vorn::m3g::testing {

// Deletes as the peer's finalizer does (a shared strip array goes with its last reference).
struct Deleter {
  void operator()(Object3D* o) const {
    if (auto* strips = dynamic_cast<TriangleStripArray*>(o)) return TriangleStripArray::finalize(strips);
    Object3D::destroy(o);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// A 16-bit array of count = values / components vertices holding the values.
inline Owned<VertexArray> shortArray(int components, const std::vector<int16_t>& values) {
  const auto n = static_cast<int32_t>(values.size()) / components;
  Owned<VertexArray> a(VertexArray::create(n, components, 2));
  a->setShorts(0, n, pin(values).get());
  return a;
}
inline Owned<VertexArray> byteArray(int components, const std::vector<int8_t>& values) {
  const auto n = static_cast<int32_t>(values.size()) / components;
  Owned<VertexArray> a(VertexArray::create(n, components, 1));
  a->setBytes(0, n, pin(values).get());
  return a;
}

// One recorded GL call: the slot's name and its arguments as integers (pointers as addresses).
struct GLCall {
  std::string name;
  std::vector<intptr_t> args;
  bool operator==(const GLCall&) const = default;
};
inline void PrintTo(const GLCall& c, std::ostream* os) {
  *os << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) *os << (i > 0 ? ", " : "") << c.args[i];
  *os << ")";
}

// Installs recording functions in the slots the mesh drawing uses while it lives, and restores the
// table afterwards.
class GLRecorder {
 public:
  GLRecorder();
  ~GLRecorder();
  static std::vector<GLCall>& calls();

 private:
  GLDispatchTable saved_;
};

// Draws a mesh through the table as the render pipeline hands a mesh to GL: the arrays of its
// render vertex buffer (after the morph or skin update), then each submesh that has an appearance.
void drawMesh(Mesh& mesh, int32_t alphaFactor);

}  // namespace vorn::m3g::testing
