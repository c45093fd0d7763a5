// What the drawing tests share: a Graphics3D context owned by the test with small scene parts
// (quads, strips, blended appearances, cameras, worlds), and frames compared with the same GL calls
// replayed through Mesa.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "m3g/appearance.h"
#include "m3g/camera.h"
#include "m3g/graphics3d.h"
#include "m3g/image2d.h"
#include "m3g/mesh.h"
#include "m3g/world.h"
#include "tests/m3g/gl_log.h"
#include "tests/m3g/mesh_fixture.h"

namespace vorn::m3g::testing {

// A context for the test, seen by the engine as the Graphics3D context.
class RenderTest : public M3gTest {
 protected:
  void SetUp() override {
    M3gTest::SetUp();
    context = Graphics3D::create();
    ASSERT_NE(context, nullptr);
    m3g_overrideContext(true, context);
  }
  // The context goes first: its light table may still hold the test's lights.
  void TearDown() override {
    Graphics3D::destroy(context);
    m3g_overrideContext(false, nullptr);
    objects.clear();
    M3gTest::TearDown();
  }

  template <class T>
  T* keep(T* object) {
    objects.emplace_back(object);
    return object;
  }

  Image2D* image(int32_t format, int32_t w, int32_t h) { return keep(Image2D::createMutable(format, w, h)); }

  // A w x h quad at depth z centred on (x, y), in one colour (or textured with texture coordinates
  // 0..1), with normals facing +z.
  VertexBuffer* quad(float x, float y, float z, float w, float h, int32_t argb, bool textured = false) {
    const auto s = [](float v) { return static_cast<int16_t>(std::lround(v * 16)); };
    VertexArray* p = keep(shortArray(3, {s(x - w / 2), s(y - h / 2), s(z), s(x + w / 2), s(y - h / 2), s(z),
                                         s(x - w / 2), s(y + h / 2), s(z), s(x + w / 2), s(y + h / 2), s(z)})
                              .release());
    VertexBuffer* vb = keep(VertexBuffer::create());
    vb->setPositions(p, 1.0f / 16, nullptr);
    vb->setNormals(keep(byteArray(3, {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127}).release()));
    if (textured) vb->setTexCoords(0, keep(shortArray(2, {0, 1, 1, 1, 0, 0, 1, 0}).release()), 1.0f, nullptr);
    vb->setDefaultColor(argb);
    return vb;
  }
  TriangleStripArray* strip() {
    return keep(TriangleStripArray::createImplicit(0, pin(std::vector<int32_t>{4}).get()));
  }
  Mesh* mesh(VertexBuffer* vb, Appearance* app) {
    TriangleStripArray* ib = strip();
    return keep(Mesh::create(vb, {&ib, 1, true}, {&app, 1, true}));
  }
  Appearance* blended(bool depthTest = true) {
    Appearance* a = keep(Appearance::create());
    CompositingMode* c = keep(CompositingMode::create());
    c->setBlending(CompositingMode::ALPHA);
    c->setDepthTestEnable(depthTest);
    a->setCompositingMode(c);
    return a;
  }
  Camera* camera(float z) {
    Camera* c = keep(Camera::create());
    c->setPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    c->setTranslation(0.0f, 0.0f, z);
    return c;
  }
  World* world(Camera* cam) {
    World* w = keep(World::create());
    w->linkChild(cam);
    w->setActiveCamera(cam);
    return w;
  }
  void bindImage(Image2D* target, int32_t hints = 0x100) {
    ASSERT_EQ(context->bindTargetImage2D(target, hints), 1);
  }
  void useCamera(Camera* cam) { context->setCamera(cam, cam->getCompositeTransform(nullptr)); }

  Graphics3D* context = nullptr;
  std::vector<Owned<Object3D>> objects;
};

inline uint16_t pixel16(const Image2D& image, int x, int y) {
  const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 2;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The frame Mesa draws from the log (empty when the replay program fails).
std::vector<uint32_t> mesaFrame(const GLLog& log, const std::string& name, int w, int h, bool alpha);
// Writes a frame (RGB565 in the low half of each word) as a binary PPM for people to look at.
void writePpm(const std::string& path, const std::vector<uint32_t>& frame, int w, int h);
// A target image's pixels as the replay gives them: RGB565 in bits 0-15, alpha in bits 16-23.
std::vector<uint32_t> framePixels(const Image2D& image);

// Differing pixels: at the same place, and (nearby) those that match no pixel of the other frame
// one step away in any direction (texel and edge boundaries that the two renderers round apart).
struct Differences {
  int same = 0;
  int nearby = 0;
};
Differences differingPixels(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, int w, int h,
                            int tolerance, bool alpha);

// Replays the log through Mesa and expects at most allowedPerTenThousand of the target's pixels to
// differ by more than the tolerance from every nearby pixel of Mesa's frame; both frames are left
// in the pictures folder under the name.
void compareWithMesa(const char* name, const GLLog& log, const Image2D& target, int tolerance,
                     int allowedPerTenThousand);

}  // namespace vorn::m3g::testing
