// Drawing: render targets and copies, the state cache, the render queue's order, culling and
// lights, appearance state and uploads, background copies and sprite tiles, Graphics3D's checks,
// and whole frames drawn by the engine compared with the same GL calls replayed through Mesa.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gles/GLES/gl.h"
#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/camera.h"
#include "m3g/gl_dispatch.h"
#include "m3g/graphics3d.h"
#include "m3g/group.h"
#include "m3g/image2d.h"
#include "m3g/light.h"
#include "m3g/mesh.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_queue.h"
#include "m3g/render_target.h"
#include "m3g/sprite3d.h"
#include "m3g/texture2d.h"
#include "m3g/world.h"
#include "tests/m3g/gl_log.h"
#include "tests/m3g/mesh_fixture.h"
#include "tests/m3g/render_fixture.h"

namespace vorn::m3g::testing {
namespace {

// ---- State cache ----------------------------------------------------------------------------------

TEST_F(M3gTest, StateCacheDropsRepeatsUntilInvalidated) {
  GLLog log(false);
  const GLDispatchTable& gl = m3g_glTable();
  gl.glDepthFunc(GL_LEQUAL);
  gl.glDepthFunc(GL_LEQUAL);
  EXPECT_EQ(log.count("glDepthFunc"), 1);
  m3g_invalidateGLStateCache();
  gl.glDepthFunc(GL_LEQUAL);
  EXPECT_EQ(log.count("glDepthFunc"), 2);
  // Uncached capabilities and hints always pass; cached ones pass on change only.
  gl.glEnable(GL_TEXTURE_2D);
  gl.glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(log.count("glEnable"), 2);
  gl.glEnable(GL_BLEND);
  gl.glEnable(GL_BLEND);
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_BLEND);
  EXPECT_EQ(log.count("glEnable"), 3);
  EXPECT_EQ(log.count("glDisable"), 1);
  gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  gl.glHint(0x0C55, 0x11106);
  gl.glHint(0x0C55, 0x11106);
  EXPECT_EQ(log.count("glHint"), 3);
  gl.setTextureUnitEnabled(0, 1);
  gl.setTextureUnitEnabled(0, 1);
  gl.setTextureUnitEnabled(1, 1);
  EXPECT_EQ(log.count("setTextureUnitEnabled"), 2);
  gl.glColor4x(1, 2, 3, 4);
  gl.glColor4x(1, 2, 3, 4);
  gl.glColor4x(1, 2, 3, 5);
  EXPECT_EQ(log.count("glColor4x"), 2);
}

// ---- Render targets and copies ----------------------------------------------------------------------

TEST_F(RenderTest, RebindingTheSameTargetKeepsSurfaceAndCache) {
  Image2D* target = image(ImageFormat::RGB, 32, 32);
  GLLog log;
  bindImage(target);
  EXPECT_EQ(log.count("glClearDepthx"), 1);  // the set-up of a new surface
  context->releaseTargetImage2D();
  log.clear();
  m3g_glTable().glDepthFunc(GL_ALWAYS);
  bindImage(target);
  m3g_glTable().glDepthFunc(GL_ALWAYS);
  EXPECT_EQ(log.count("glClearDepthx"), 0);
  EXPECT_EQ(log.count("glDepthFunc"), 1);
  context->releaseTargetImage2D();
  // Another size needs a new surface, whose set-up starts from an empty cache.
  bindImage(image(ImageFormat::RGB, 16, 16));
  m3g_glTable().glDepthFunc(GL_ALWAYS);
  EXPECT_EQ(log.count("glClearDepthx"), 1);
  EXPECT_EQ(log.count("glDepthFunc"), 2);
  context->releaseTargetImage2D();
}

// The same address and size in another layout: the colour buffer must grow to 4 bytes a pixel.
TEST_F(RenderTest, AFormatChangeAtTheSameAddressMakesANewSurface) {
  std::vector<uint8_t> pixels(300 * 300 * 4, 0);
  TargetDescriptor d;
  d.format = ImageFormat::RGB;
  d.width = d.height = 300;
  d.clipWidth = d.clipHeight = 300;
  d.pixels = pixels.data();
  d.stride = 600;
  ASSERT_EQ(m3g_bindRenderTarget(context, d, 0), 1);
  d.format = ImageFormat::RGBA;
  d.stride = 1200;
  ASSERT_EQ(m3g_bindRenderTarget(context, d, 0), 1);
  const GLDispatchTable& gl = m3g_glTable();
  gl.glViewport(0, 0, 300, 300);
  gl.glScissor(0, 0, 300, 300);
  gl.glClearColorx(0x10000, 0, 0, 0x8000);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(m3g_copyOutOfColorBuffer(context, d), 1);
  const uint8_t* last = pixels.data() + pixels.size() - 4;
  EXPECT_EQ(last[0] | last[1] << 8, 0xF800);
  EXPECT_EQ(last[2], 0x80);
}

// A colour buffer that cannot grow fails the bind with OutOfMemoryError and binds nothing; the
// next bind, with memory, succeeds.
TEST_F(RenderTest, ABindThatCannotGetItsBufferFailsLoudly) {
  Image2D* big = image(ImageFormat::RGBA, 500, 500);
  m3g_failAllocationsAfter(0);
  EXPECT_EQ(context->bindTargetImage2D(big, 0), 0);
  m3g_failAllocationsAfter(-1);
  EXPECT_EQ(takePending(), kOutOfMemory);
  EXPECT_EQ(context->targetBound, 0);
  bindImage(big);
  context->releaseTargetImage2D();
}

TEST_F(RenderTest, CopiesCutTheClipToTheTargetAndStepByTheStride) {
  // 10 x 6 pixels in rows of 12 (24 bytes); the two padding pixels of each row never change.
  std::vector<uint8_t> pixels(24 * 6);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> original = pixels;
  TargetDescriptor d;
  d.format = ImageFormat::RGB;
  d.width = 10;
  d.height = 6;
  d.clipX = -3;
  d.clipY = 2;
  d.clipWidth = 100;
  d.clipHeight = 100;
  d.pixels = pixels.data();
  d.stride = 24;
  ASSERT_EQ(m3g_bindRenderTarget(context, d, 0), 1);
  ASSERT_EQ(m3g_copyIntoColorBuffer(context, d), 1);
  std::fill(pixels.begin(), pixels.end(), 0xEE);
  ASSERT_EQ(m3g_copyOutOfColorBuffer(context, d), 1);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 24; ++x) {
      const size_t i = static_cast<size_t>(y) * 24 + x;
      const bool copied = y >= 2 && x < 20;
      EXPECT_EQ(pixels[i], copied ? original[i] : 0xEE) << "row " << y << " byte " << x;
    }
  }
}

TEST_F(RenderTest, AnImage2DTargetIsLoadedAndMarkedChangedWhenDrawnInto) {
  Image2D* target = image(ImageFormat::RGB, 8, 8);
  for (int i = 0; i < 128; ++i) target->pixels[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before(target->pixels, target->pixels + 128);
  const uint32_t generation = target->generation;
  bindImage(target);
  context->loadTargetPixels();
  // A clear of depth alone draws: the pixels come back as they were loaded.
  Background* depthOnly = keep(Background::create());
  depthOnly->setColorClearEnable(false);
  context->clear(depthOnly);
  context->releaseTargetImage2D();
  EXPECT_EQ(std::vector<uint8_t>(target->pixels, target->pixels + 128), before);
  EXPECT_NE(target->generation, generation);
  // Nothing drawn: no copy back, no change.
  const uint32_t after = target->generation;
  bindImage(target);
  context->releaseTargetImage2D();
  EXPECT_EQ(target->generation, after);
}

// ---- Graphics3D checks ----------------------------------------------------------------------------

TEST_F(RenderTest, SingularCameraKeepsTheViewAndWorldsNeedAnActiveCamera) {
  Camera* cam = camera(3.0f);
  Transform good;
  good.multiplyTranslation(0.0f, 0.0f, 3.0f);
  context->setCamera(cam, &good);
  const Transform view = context->cameraInverse;
  Transform singular;
  singular.multiplyScale(0.0f, 1.0f, 1.0f);
  context->setCamera(nullptr, &singular);
  EXPECT_EQ(takePending(), kArithmetic);
  EXPECT_EQ(context->camera, cam);
  EXPECT_EQ(std::vector<float>(context->cameraInverse.m, context->cameraInverse.m + 16),
            std::vector<float>(view.m, view.m + 16));

  World* w = keep(World::create());
  bindImage(image(ImageFormat::RGB, 8, 8));
  context->setViewport(100, 100, 4, 4);  // wholly outside: nothing is drawn
  context->renderWorld(w);
  EXPECT_EQ(takePending(), kIllegalState);
  context->releaseTargetImage2D();
}

TEST_F(RenderTest, TheLightTableHoldsEightAndIndexBuffersMustFitTheirVertices) {
  for (int i = 0; i < kMaxLights; ++i) EXPECT_EQ(context->addLight(keep(Light::create()), nullptr), i);
  context->addLight(keep(Light::create()), nullptr);
  EXPECT_EQ(takePending(), kIndexOutOfBounds);
  EXPECT_EQ(context->lightCount, kMaxLights);
  context->setLight(8, nullptr, nullptr);
  EXPECT_EQ(takePending(), kIndexOutOfBounds);
  context->resetLights();

  bindImage(image(ImageFormat::RGB, 8, 8));
  useCamera(camera(3.0f));
  VertexBuffer* vb = quad(0, 0, 0, 1, 1, -1);
  TriangleStripArray* tooFar = keep(TriangleStripArray::createImplicit(1, pin(std::vector<int32_t>{4}).get()));
  context->renderImmediate(vb, tooFar, keep(Appearance::create()), nullptr, -1);
  EXPECT_EQ(takePending(), kIllegalState);
  context->releaseTargetImage2D();
}

// ---- Render queue -----------------------------------------------------------------------------------

TEST_F(RenderTest, TheQueueSortsByLayerKeyAppearanceBufferAndMesh) {
  World* w = world(camera(5.0f));
  Appearance* shared = keep(Appearance::create());
  VertexBuffer* vb = quad(0, 0, 0, 1, 1, -1);
  Mesh* a = mesh(vb, shared);
  Mesh* b = mesh(vb, shared);
  Appearance* back = keep(Appearance::create());
  back->setLayer(-63);
  Mesh* early = mesh(quad(0, 0, 0, 1, 1, -1), back);
  Mesh* glass = mesh(quad(0, 0, 0, 1, 1, -1), blended());
  Light* light = keep(Light::create());
  Group* hidden = keep(Group::create());
  hidden->setRenderingEnable(false);
  hidden->linkChild(mesh(quad(0, 0, 0, 1, 1, -1), shared));
  for (Node* n : std::vector<Node*>{a, b, early, glass, light, hidden}) w->linkChild(n);
  RenderQueue& q = w->renderQueue;
  q.rebuild(w);
  EXPECT_EQ(q.itemCount, 4);
  ASSERT_NE(q.layers, nullptr);
  EXPECT_EQ(q.layers->layer, -63);
  ASSERT_NE(q.layers->next, nullptr);
  const QueueLayer& zero = *q.layers->next;
  EXPECT_EQ(zero.layer, 0);
  ASSERT_NE(zero.opaque, nullptr);
  const QueueVertexBuffer* shared_vb = zero.opaque->appearances->vertexBuffers;
  ASSERT_NE(shared_vb, nullptr);
  EXPECT_EQ(shared_vb->vertexBuffer, vb);
  ASSERT_NE(shared_vb->meshes, nullptr);
  ASSERT_NE(shared_vb->meshes->next, nullptr);
  EXPECT_EQ(shared_vb->meshes->mesh, std::min(a, b));
  EXPECT_EQ(shared_vb->meshes->next->mesh, std::max(a, b));
  ASSERT_NE(zero.blended, nullptr);
  EXPECT_EQ(zero.blended->items->node, glass);
  ASSERT_NE(q.lights, nullptr);
  EXPECT_EQ(q.lights->light, light);
  EXPECT_EQ(q.lights->next, nullptr);  // the hidden group hides nothing else either
  // Rebuilds reuse the pooled nodes: no allocation, the same count.
  const int64_t blocks = m3g_liveBlocks();
  q.rebuild(w);
  q.rebuild(w);
  EXPECT_EQ(q.itemCount, 4);
  EXPECT_EQ(m3g_liveBlocks(), blocks);
}

TEST_F(RenderTest, BlendedSubmeshesOfOneMeshShareAnItem) {
  VertexBuffer* vb = quad(0, 0, 0, 1, 1, -1);
  Appearance* one = blended();
  Appearance* two = blended();
  TriangleStripArray* ib[3] = {strip(), strip(), strip()};
  Appearance* apps[3] = {one, two, one};
  Mesh* m = keep(Mesh::create(vb, {ib, 3, true}, {apps, 3, true}));
  RenderQueue q;
  q.rebuild(m);
  ASSERT_NE(q.layers, nullptr);
  const QueueBlendedItem* item = q.layers->blended->items;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->next, nullptr);
  int parts = 0;
  for (const QueuePart* p = item->parts; p != nullptr; p = p->next, ++parts) {
    if (p->appearance == one) {
      ASSERT_NE(p->indexBuffers->next, nullptr);
      EXPECT_EQ(p->indexBuffers->indexBuffer, ib[0]);  // submesh order
      EXPECT_EQ(p->indexBuffers->next->indexBuffer, ib[2]);
    }
  }
  EXPECT_EQ(parts, 2);
  q.release();
}

// Six quads, one wholly right of the view: culled; one wholly left: still drawn (the planes are
// those of the right, top and far sides). Five quads are never culled; a generic camera never.
TEST_F(RenderTest, LargeQueuesAreCulledAgainstTheRightTopAndFarPlanes) {
  struct Case {
    int quads;
    bool generic;
    int draws;
  };
  for (const Case c : {Case{6, false, 5}, Case{5, false, 5}, Case{6, true, 6}}) {
    Camera* cam = camera(5.0f);
    if (c.generic) {
      Transform p;
      p.setValues(cam->projection);
      p.transpose();
      cam->setGeneric(&p);
    }
    World* w = world(cam);
    w->linkChild(mesh(quad(40, 0, 0, 1, 1, -1), keep(Appearance::create())));  // right
    for (int i = 1; i < c.quads; ++i)
      w->linkChild(mesh(quad(i == 1 ? -40.0f : 0.0f, 0, 0, 1, 1, -1), keep(Appearance::create())));
    bindImage(image(ImageFormat::RGB, 16, 16));
    GLLog log;
    context->renderWorld(w);
    EXPECT_EQ(log.count("glDrawArrays"), c.draws) << c.quads << " quads, generic " << c.generic;
    EXPECT_EQ(takePending(), "");
    context->releaseTargetImage2D();
  }
}

TEST_F(RenderTest, NineLightsLightWithTheFirstEight) {
  World* w = world(camera(5.0f));
  for (int i = 0; i < 9; ++i) w->linkChild(keep(Light::create()));
  Appearance* lit = keep(Appearance::create());
  lit->setMaterial(keep(Material::create(nullptr)));
  w->linkChild(mesh(quad(0, 0, 0, 1, 1, -1), lit));
  bindImage(image(ImageFormat::RGB, 16, 16));
  globals().lightsChanged = 1;
  GLLog log;
  context->renderWorld(w);
  EXPECT_EQ(takePending(), "");
  int highest = -1;
  for (const LoggedCall& c : log.named("glLightxv")) highest = std::max<int>(highest, static_cast<int>(c.args[0] - GL_LIGHT0));
  EXPECT_EQ(highest, 7);
  EXPECT_EQ(globals().lightsChanged, 0);
  context->releaseTargetImage2D();
}

// GL keeps the lights of whatever was rendered last. A World render finds its own lights there
// only after it sent them itself: a render(Node) in between, or another World, makes it send all
// of them again, and the lights a render(Node) turned on do not stay on.
TEST_F(RenderTest, EachRenderLightsWithItsOwnScenesLights) {
  auto litQuad = [&] {
    Appearance* a = keep(Appearance::create());
    a->setMaterial(keep(Material::create(nullptr)));
    return mesh(quad(0, 0, 0, 4, 4, -1), a);
  };
  auto light = [&](int32_t rgb) {
    Light* l = keep(Light::create());
    l->setColor(rgb);
    return l;
  };
  World* red = world(camera(5.0f));
  red->linkChild(light(0xFF0000));
  red->linkChild(litQuad());
  World* green = world(camera(5.0f));
  green->linkChild(light(0x00FF00));
  green->linkChild(litQuad());
  World* dark = world(camera(5.0f));  // no light at all
  dark->linkChild(litQuad());
  Image2D* target = image(ImageFormat::RGB, 16, 16);
  auto centre = [&](const std::function<void()>& render) {
    bindImage(target);
    render();
    context->releaseTargetImage2D();
    EXPECT_EQ(takePending(), "");
    return pixel16(*target, 8, 8);
  };
  const uint16_t redLit = centre([&] { context->renderWorld(red); });
  const uint16_t greenLit = centre([&] { context->renderWorld(green); });
  ASSERT_NE(redLit & 0xF800, 0);
  ASSERT_EQ(redLit & 0x07FF, 0);
  ASSERT_NE(greenLit & 0x07E0, 0);
  ASSERT_EQ(greenLit & 0xF81F, 0);
  EXPECT_EQ(centre([&] { context->renderWorld(red); }), redLit) << "a red and a green World in turn";
  // render(Node) with two lights of the Graphics3D's table, then the red World again.
  Camera* nodeCamera = camera(5.0f);
  context->addLight(light(0x00FF00), nullptr);
  context->addLight(light(0x0000FF), nullptr);
  Mesh* single = litQuad();
  // A World render forgets the camera: the Java side sets one before each render(Node).
  auto renderSingle = [&] {
    useCamera(nodeCamera);
    context->renderNode(single, nullptr);
  };
  EXPECT_EQ(centre(renderSingle) & 0xF800, 0);
  EXPECT_EQ(centre([&] { context->renderWorld(red); }), redLit) << "after render(Node)";
  centre(renderSingle);
  EXPECT_EQ(centre([&] { context->renderWorld(dark); }), 0) << "lights of render(Node) stay on";
}

// Replacing an Appearance's CompositingMode moves its meshes between the opaque and the blended
// passes at the next render, and a new texture changes the queue's order: both mark the queues.
TEST_F(RenderTest, ReplacedCompositingModesAndTexturesReorderTheQueue) {
  World* w = world(camera(0.0f));
  Appearance* nearApp = keep(Appearance::create());
  CompositingMode* opaque = keep(CompositingMode::create());
  opaque->setDepthTestEnable(false);
  nearApp->setCompositingMode(opaque);
  // Without depth test the quad drawn last covers the centre.
  w->linkChild(mesh(quad(0, 0, -2, 1, 1, static_cast<int32_t>(0xFF00FF00)), nearApp));
  w->linkChild(mesh(quad(0, 0, -6, 20, 20, static_cast<int32_t>(0xFFFF0000)), blended(false)));
  Image2D* target = image(ImageFormat::RGB, 16, 16);
  bindImage(target);
  context->renderWorld(w);
  context->releaseTargetImage2D();
  EXPECT_EQ(pixel16(*target, 8, 8), 0xF800) << "the opaque green quad first, the blended red one over it";
  CompositingMode* alpha = keep(CompositingMode::create());
  alpha->setBlending(CompositingMode::ALPHA);
  alpha->setDepthTestEnable(false);
  nearApp->setCompositingMode(alpha);
  EXPECT_EQ(w->queueStale, 1);
  bindImage(target);
  context->renderWorld(w);
  context->releaseTargetImage2D();
  EXPECT_EQ(pixel16(*target, 8, 8), 0x07E0) << "both blended now: the far red one first";
  w->queueStale = 0;
  nearApp->setTexture(0, keep(Texture2D::create(image(ImageFormat::RGB, 4, 4))));
  EXPECT_EQ(w->queueStale, 1);
  w->queueStale = 0;
  nearApp->setCompositingMode(alpha);  // the same one again changes nothing
  EXPECT_EQ(w->queueStale, 0);
}

TEST_F(RenderTest, BlendedGeometryIsDrawnFarthestFirst) {
  World* w = world(camera(0.0f));
  // Without depth test the quad drawn last covers the centre.
  w->linkChild(mesh(quad(0, 0, -2, 1, 1, static_cast<int32_t>(0xFF00FF00)), blended(false)));
  w->linkChild(mesh(quad(0, 0, -6, 20, 20, static_cast<int32_t>(0xFFFF0000)), blended(false)));
  Image2D* target = image(ImageFormat::RGB, 16, 16);
  bindImage(target);
  context->renderWorld(w);
  context->releaseTargetImage2D();
  EXPECT_EQ(pixel16(*target, 8, 8), 0x07E0);  // the near green quad
  EXPECT_EQ(pixel16(*target, 0, 0), 0xF800);  // the far red one around it
}

// A tiny model scale moves into the positions (factor 0.01, bias scaled alike); a far camera draws
// each mesh through one pushed matrix with the positions unscaled. The next mesh on the same buffer
// at another factor binds the arrays again.
TEST_F(RenderTest, PrecisionPathsScaleWholePositionsAndRebindOnAFactorChange) {
  World* w = world(camera(5.0f));
  VertexBuffer* vb = quad(0, 0, 0, 1, 1, -1);
  const std::vector<float> bias = {0.5f, 0.0f, 0.0f};
  vb->setPositions(vb->positions, 2.0f, pin(bias).get());
  Appearance* app = keep(Appearance::create());
  Mesh* tiny = mesh(vb, app);
  tiny->setScale(0.001f, 1.0f, 1.0f);
  Mesh* plain = mesh(vb, app);
  w->linkChild(tiny);
  w->linkChild(plain);
  bindImage(image(ImageFormat::RGB, 16, 16));
  GLLog log;
  context->renderWorld(w);
  ASSERT_EQ(takePending(), "");
  EXPECT_EQ(log.count("glVertexPointer"), 2);  // one per factor
  EXPECT_FLOAT_EQ(vb->positionCache.scale, (tiny < plain ? 2.0f : 0.02f));
  // The last bind's cache holds scale and bias times the factor.
  const float factor = vb->positionCache.scale / 2.0f;
  EXPECT_FLOAT_EQ(vb->positionCache.bias[0], 0.5f * factor);

  Camera* far = camera(5.0f);
  far->setPerspective(60.0f, 1.0f, 2000.0f, 4000.0f);
  World* distant = world(far);
  Mesh* big = mesh(quad(0, 0, -3000, 1000, 1000, -1), keep(Appearance::create()));
  distant->linkChild(big);
  log.clear();
  context->renderWorld(distant);
  ASSERT_EQ(takePending(), "");
  EXPECT_EQ(log.count("glPushMatrix"), 2);
  EXPECT_EQ(log.count("glPopMatrix"), 2);
  context->releaseTargetImage2D();
}

TEST_F(RenderTest, SimpleAppearancesSelectAFastRasterizerUntilTheViewportScissors) {
  Appearance* app = keep(Appearance::create());
  Texture2D* t = keep(Texture2D::create(image(ImageFormat::RGB, 4, 4)));
  t->setBlending(Texture2D::FUNC_REPLACE);
  app->setTexture(0, t);
  bindImage(image(ImageFormat::RGB, 16, 16));
  GLLog log;
  auto selected = [&] {
    log.clear();
    m3g_selectRasterizerQuality(*context, *app);
    const std::vector<LoggedCall> hints = log.named("glHint");
    return hints.empty() ? -1 : static_cast<int>(hints.back().args[1]);
  };
  EXPECT_EQ(selected(), 0x11106);  // 512: REPLACE, no perspective correction
  CompositingMode* threshold = keep(CompositingMode::create());
  threshold->setAlphaThreshold(0.5f);
  app->setCompositingMode(threshold);
  EXPECT_EQ(selected(), GL_DONT_CARE);
  app->setCompositingMode(nullptr);
  context->setViewport(2, 2, 8, 8);
  EXPECT_EQ(selected(), GL_DONT_CARE);
  context->releaseTargetImage2D();
}

// ---- Appearance state and uploads -------------------------------------------------------------------

TEST_F(M3gTest, AnEmptyAppearanceSetsTheDefaultState) {
  GLLog log(false);
  Owned<Appearance> a(Appearance::create());
  m3g_applyCompositing(*a);
  m3g_applyAppearance(*a, 0x10000);
  auto has = [&](const std::string& name, std::vector<int64_t> args) {
    for (const LoggedCall& c : log.named(name))
      if (c.args == args) return true;
    return false;
  };
  EXPECT_TRUE(has("glCullFace", {GL_BACK}));
  EXPECT_TRUE(has("glEnable", {GL_CULL_FACE}));
  EXPECT_TRUE(has("glShadeModel", {GL_SMOOTH}));
  EXPECT_TRUE(has("glFrontFace", {GL_CCW}));
  EXPECT_TRUE(has("glDisable", {GL_LIGHTING}));
  EXPECT_TRUE(has("glDepthFunc", {GL_LEQUAL}));
  EXPECT_TRUE(has("glDepthMask", {1}));
  EXPECT_TRUE(has("glDisable", {GL_BLEND}));
  EXPECT_TRUE(has("glDisable", {GL_FOG}));
  EXPECT_TRUE(has("setTextureUnitEnabled", {0, 0}));
  EXPECT_TRUE(has("setTextureUnitEnabled", {1, 0}));
}

TEST_F(RenderTest, UploadsFollowEachTexturesOwnImageGeneration) {
  Image2D* shared = image(ImageFormat::RGB, 4, 4);
  Texture2D* first = keep(Texture2D::create(shared));
  Texture2D* second = keep(Texture2D::create(shared));
  Appearance* a = keep(Appearance::create());
  Appearance* b = keep(Appearance::create());
  a->setTexture(0, first);
  b->setTexture(0, second);
  bindImage(image(ImageFormat::RGB, 8, 8));
  GLLog log;
  auto applyBoth = [&] {
    m3g_applyAppearance(*a, 0x10000);
    m3g_applyAppearance(*b, 0x10000);
    m3g_textureSent() = nullptr;
  };
  applyBoth();
  EXPECT_EQ(log.count("glTexImage2D"), 2);
  applyBoth();
  EXPECT_EQ(log.count("glTexImage2D"), 2);
  const std::vector<uint8_t> texel(3, 0x80);
  shared->set(0, 0, 1, 1, pin(texel).get());
  applyBoth();
  EXPECT_EQ(log.count("glTexImage2D"), 4);  // both textures see the change
  context->releaseTargetImage2D();
}

// A texture name lives in the GL contexts that made it: after the context is destroyed and a new
// one made, the texture gets a new name and uploads again (instead of binding an empty texture).
TEST_F(RenderTest, TexturesOfDestroyedContextsGetNewNamesAndUploads) {
  Texture2D* t = keep(Texture2D::create(image(ImageFormat::RGB, 4, 4)));
  Appearance* app = keep(Appearance::create());
  app->setTexture(0, t);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      Graphics3D::destroy(context);
      context = Graphics3D::create();
      ASSERT_NE(context, nullptr);
      m3g_overrideContext(true, context);
    }
    bindImage(image(ImageFormat::RGB, 8, 8));
    GLLog log;
    m3g_applyAppearance(*app, 0x10000);
    m3g_textureSent() = nullptr;
    EXPECT_EQ(log.count("glGenTextures"), 1) << "round " << round;
    EXPECT_EQ(log.count("glTexImage2D"), 1) << "round " << round;
    context->releaseTargetImage2D();
  }
}

// A texture's name belongs to the set of GL contexts it was made in: a texture made before the
// Graphics3D was remade, finalized after a texture of the new contexts got the same name, gives
// nothing back to GL (it would take the new texture's name away). A sprite's tile texture likewise.
TEST_F(RenderTest, FinalizingATextureOfRemadeContextsLeavesTheNewNamesAlone) {
  auto textured = [&](Texture2D* t) {
    Appearance* app = keep(Appearance::create());
    app->setTexture(0, t);
    return app;
  };
  Texture2D* a = Texture2D::create(image(ImageFormat::RGB, 4, 4));
  Appearance* appA = textured(a);
  bindImage(image(ImageFormat::RGB, 8, 8));
  m3g_applyAppearance(*appA, 0x10000);
  m3g_textureSent() = nullptr;
  Sprite3D* spriteA = Sprite3D::create(false, image(ImageFormat::RGB, 4, 4), keep(Appearance::create()));
  useCamera(camera(5.0f));
  m3g_drawSprite(*context, *spriteA, spriteA);
  context->releaseTargetImage2D();
  const uint32_t nameA = a->glTextureName;
  const uint32_t spriteNameA = spriteA->textureName;
  ASSERT_NE(spriteNameA, 0u);
  appA->setTexture(0, nullptr);
  Graphics3D::destroy(context);
  context = Graphics3D::create();
  ASSERT_NE(context, nullptr);
  m3g_overrideContext(true, context);
  Texture2D* b = keep(Texture2D::create(image(ImageFormat::RGB, 4, 4)));
  bindImage(image(ImageFormat::RGB, 8, 8));
  m3g_applyAppearance(*textured(b), 0x10000);
  m3g_textureSent() = nullptr;
  EXPECT_EQ(b->glTextureName, nameA) << "the new contexts hand out the same first name";
  Sprite3D* spriteB = Sprite3D::create(false, image(ImageFormat::RGB, 4, 4), keep(Appearance::create()));
  useCamera(camera(5.0f));
  m3g_drawSprite(*context, *spriteB, spriteB);
  EXPECT_EQ(spriteB->textureName, spriteNameA) << "the sprite's tile also gets its old name";
  GLLog log;
  Object3D::destroy(a);
  Object3D::destroy(spriteA);
  EXPECT_EQ(log.count("glDeleteTextures"), 0);
  // Names of the live contexts still go back.
  Object3D::destroy(spriteB);
  EXPECT_EQ(log.count("glDeleteTextures"), 1);
  context->releaseTargetImage2D();
}

// The texture-sent record skips what GL already holds, but the environment belongs to a unit and
// a faded blended mesh modulates: a texture shared by an opaque REPLACE mesh and a faded blended
// one gets MODULATE for the second, and a texture on both units sets both units' environment.
TEST_F(RenderTest, ASharedTextureGetsEachUsesEnvironment) {
  Texture2D* t = keep(Texture2D::create(image(ImageFormat::RGB, 4, 4)));
  t->blending = Texture2D::FUNC_REPLACE;
  Appearance* opaque = keep(Appearance::create());
  opaque->setTexture(0, t);
  Appearance* faded = blended();
  faded->setTexture(0, t);
  Appearance* both = keep(Appearance::create());
  both->setTexture(0, t);
  both->setTexture(1, t);
  bindImage(image(ImageFormat::RGB, 8, 8));
  GLLog log;
  m3g_textureSent() = nullptr;
  m3g_applyAppearance(*opaque, 0x10000);
  m3g_applyAppearance(*faded, 0x8000);
  m3g_applyAppearance(*opaque, 0x10000);
  std::vector<int64_t> modes;
  for (const LoggedCall& c : log.named("glTexEnvx")) modes.push_back(c.args[2]);
  EXPECT_EQ(modes, (std::vector<int64_t>{GL_REPLACE, GL_MODULATE, GL_REPLACE}));
  log.clear();
  m3g_textureSent() = nullptr;
  m3g_applyAppearance(*both, 0x10000);
  std::vector<int64_t> units;
  for (const LoggedCall& c : log.calls) {
    if (std::string(c.name()) == "glActiveTexture") units.push_back(c.args[0]);
    if (std::string(c.name()) == "glTexEnvx") units.push_back(-1);
  }
  // Each unit is made active, then gets its environment.
  EXPECT_EQ(std::count(units.begin(), units.end(), -1), 2);
  m3g_textureSent() = nullptr;
  context->releaseTargetImage2D();
}

TEST_F(RenderTest, APalettedRGBAImageUploadsItsIndicesAndAFourByteTable) {
  const std::vector<uint8_t> indices(16, 1);
  const std::vector<uint8_t> palette(256 * 4, 0x40);
  Image2D* img = keep(Image2D::createPalette(ImageFormat::RGBA, 4, 4, pin(indices).get(), pin(palette).get()));
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(img->paletted, 1);
  bindImage(image(ImageFormat::RGB, 8, 8));
  GLLog log;
  m3g_uploadImage(*img);
  const std::vector<LoggedCall> uploads = log.named("glCompressedTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].args[2], 0x8BA0);
  EXPECT_EQ(uploads[0].args[6], 16 + 1024);
  context->releaseTargetImage2D();
}

// ---- Background copies ------------------------------------------------------------------------------

struct BlitCase {
  const char* name;
  int32_t cropW, cropH, mode;
  const char* rows;  // 'a'..'d' texels, '.' background colour, per pixel of the 4 x 4 viewport
};

TEST_F(M3gTest, BackgroundImagesScaleBorderAndRepeat) {
  // A 2 x 2 image with texels a b / c d over a 4 x 4 viewport.
  const uint16_t texels[4] = {0x0001, 0x0002, 0x0003, 0x0004};
  const int32_t colour[4] = {0x10000, 0x10000, 0x10000, 0x10000};
  const BlitCase cases[] = {
      {"border, crop = image", 2, 2, 0, "aabbaabbccddccdd"},
      {"border, crop twice the image", 4, 4, 0, "ab..cd.........."},
      {"repeat, crop twice the image", 4, 4, 3, "ababcdcdababcdcd"},
  };
  for (const BlitCase& c : cases) {
    std::vector<uint16_t> buffer(16, 0x1234);
    BackgroundBlit b{};
    b.buffer = reinterpret_cast<uint8_t*>(buffer.data());
    b.bufferWidth = b.bufferHeight = 4;
    b.bufferFormat = ImageFormat::RGB;
    b.image = reinterpret_cast<const uint8_t*>(texels);
    b.imageFormat = ImageFormat::RGB;
    b.imageWidth = b.imageHeight = 2;
    b.cropWidth = c.cropW << 16;
    b.cropHeight = c.cropH << 16;
    b.mode = c.mode;
    b.viewportWidth = b.viewportHeight = 4;
    b.clipWidth = b.clipHeight = 4;
    b.color = colour;
    m3g_blitBackgroundImage(b);
    std::string got;
    for (uint16_t p : buffer) got += p == 0xFFFF ? '.' : static_cast<char>('a' + p - 1);
    EXPECT_EQ(got, c.rows) << c.name;
  }
}

TEST_F(M3gTest, BackgroundCopiesStayInTheClipAndWriteWholeRGBAPixels) {
  const uint16_t texel = 0x07E0;
  const int32_t colour[4] = {0, 0, 0x10000, 0x8000};
  std::vector<uint32_t> buffer(8 * 8, 0xDEADBEEF);
  BackgroundBlit b{};
  b.buffer = reinterpret_cast<uint8_t*>(buffer.data());
  b.bufferWidth = b.bufferHeight = 8;
  b.bufferFormat = ImageFormat::RGBA;
  b.image = reinterpret_cast<const uint8_t*>(&texel);
  b.imageFormat = ImageFormat::RGB;
  b.imageWidth = b.imageHeight = 1;
  b.cropWidth = b.cropHeight = 0x20000;  // the image covers the top-left quarter
  b.viewportX = -4;                      // partly outside the target and the clip
  b.viewportY = -4;
  b.viewportWidth = b.viewportHeight = 16;
  b.clipX = 2;
  b.clipY = 2;
  b.clipWidth = b.clipHeight = 4;
  b.color = colour;
  m3g_blitBackgroundImage(b);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t p = buffer[static_cast<size_t>(y) * 8 + x];
      const bool inClip = x >= 2 && x < 6 && y >= 2 && y < 6;
      if (!inClip) {
        EXPECT_EQ(p, 0xDEADBEEFu) << x << "," << y;
      } else if (x < 4 && y < 4) {
        EXPECT_EQ(p, 0x00FF07E0u) << x << "," << y;  // the image, opaque
      } else {
        EXPECT_EQ(p, 0x0080001Fu) << x << "," << y;  // blue at alpha 128
      }
    }
  }
}

// ---- Sprites ----------------------------------------------------------------------------------------

TEST_F(RenderTest, WideSpritesAreCutIntoPowerOfTwoTiles) {
  Image2D* picture = image(ImageFormat::RGB, 600, 100);
  Appearance* app = keep(Appearance::create());
  Sprite3D* sprite = keep(Sprite3D::create(false, picture, app));
  // The whole image, as a screen wider than the largest texture allows it.
  sprite->cropWidth = 600;
  sprite->cropHeight = 100;
  bindImage(image(ImageFormat::RGB, 64, 64));
  useCamera(camera(5.0f));
  GLLog log;
  m3g_drawSprite(*context, *sprite, sprite);
  std::vector<std::pair<int64_t, int64_t>> sizes;
  for (const LoggedCall& c : log.named("glTexImage2D")) sizes.emplace_back(c.args[3], c.args[4]);
  EXPECT_EQ(sizes, (std::vector<std::pair<int64_t, int64_t>>{{512, 128}, {128, 128}}));
  EXPECT_EQ(log.count("glDrawElements"), 2);
  // Mirrored, a negative crop width draws the same tiles.
  sprite->cropWidth = -600;
  log.clear();
  m3g_drawSprite(*context, *sprite, sprite);
  EXPECT_EQ(log.count("glDrawElements"), 2);
  context->releaseTargetImage2D();
}

// ---- Frames compared with Mesa -----------------------------------------------------------------------

class MesaFrameTest : public RenderTest {
 protected:
  // A World: a lit, textured quad turned towards a directional light, an omni light and an ambient
  // one, an untextured lit quad behind it, a blended quad in front, a blended sprite.
  World* scene() {
    World* w = world(camera(6.0f));
    Light* sun = keep(Light::create());
    sun->setMode(Light::DIRECTIONAL);
    sun->setOrientation(-20.0f, 1.0f, 1.0f, 0.0f);
    Light* lamp = keep(Light::create());
    lamp->setMode(Light::OMNI);
    lamp->setColor(0xFF8040);
    lamp->setTranslation(1.5f, 1.0f, 2.0f);
    Light* fill = keep(Light::create());
    fill->setMode(Light::AMBIENT);
    fill->setIntensity(0.3f);
    for (Node* n : std::vector<Node*>{sun, lamp, fill}) w->linkChild(n);

    Image2D* checker = image(ImageFormat::RGB, 8, 8);
    for (int i = 0; i < 64; ++i) {
      const uint16_t c = ((i ^ i >> 3) & 1) != 0 ? 0xF800 : 0xFFE0;
      checker->pixels[2 * i] = static_cast<uint8_t>(c);
      checker->pixels[2 * i + 1] = static_cast<uint8_t>(c >> 8);
    }
    Texture2D* texture = keep(Texture2D::create(checker));
    Appearance* textured = keep(Appearance::create());
    textured->setMaterial(keep(Material::create(nullptr)));
    textured->setTexture(0, texture);
    PolygonMode* perspective = keep(PolygonMode::create(nullptr));
    perspective->setPerspectiveCorrectionEnable(true);
    textured->setPolygonMode(perspective);
    Mesh* front = mesh(quad(0, 0, 0, 3, 3, -1, true), textured);
    front->setOrientation(25.0f, 0.0f, 1.0f, 0.0f);
    Appearance* plain = keep(Appearance::create());
    plain->setMaterial(keep(Material::create(nullptr)));
    Mesh* wall = mesh(quad(0, 0, -3, 9, 9, -1), plain);
    Mesh* glass = mesh(quad(0.8f, -0.8f, 1.5f, 1.5f, 1.5f, static_cast<int32_t>(0x8040A0FF)), blended());
    Image2D* dot = image(ImageFormat::RGBA, 4, 4);
    for (int i = 0; i < 16; ++i) {
      dot->pixels[4 * i] = 0x1F;
      dot->pixels[4 * i + 2] = static_cast<uint8_t>(i % 5 == 0 ? 0xFF : 0x60);
    }
    Sprite3D* sprite = keep(Sprite3D::create(true, dot, blended()));
    sprite->setTranslation(-1.2f, 1.0f, 1.0f);
    for (Node* n : std::vector<Node*>{front, wall, glass, sprite}) w->linkChild(n);
    Background* bg = keep(Background::create());
    bg->setColor(0x00304050);
    w->setBackground(bg);
    return w;
  }

};

TEST_F(MesaFrameTest, RetainedWorldIntoRGBAndRGBAImages) {
  for (int32_t format : {ImageFormat::RGB, ImageFormat::RGBA}) {
    World* w = scene();
    Image2D* target = image(format, 96, 80);
    GLLog log;
    bindImage(target);
    globals().lightsChanged = 1;
    context->renderWorld(w);
    ASSERT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    compareWithMesa(format == ImageFormat::RGB ? "world_rgb" : "world_rgba", log, *target, 1, 20);
  }
}

// An LCDUI-like target: an odd-width RGB565 buffer with padded rows, clipped and translated; the
// clip's pixels come back into their rows, the padding and the rest stay.
TEST_F(MesaFrameTest, RetainedWorldIntoAClippedLcduiBuffer) {
  World* w = scene();
  const int width = 95, height = 80, stride = 192;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0x5A);
  TargetDescriptor d;
  d.width = width;
  d.height = height;
  d.pixels = rows.data();
  d.stride = stride;
  GLLog log;
  ASSERT_EQ(context->bindTargetBuffer(d, 0x100, 3, 2, 3, 2, 200, 200), 1);  // clip cut to 92 x 78
  globals().lightsChanged = 1;
  context->renderWorld(w);
  ASSERT_EQ(takePending(), "");
  context->releaseTargetGraphics();
  // The frame as an image of the buffer's size, for the comparison.
  Image2D* frame = image(ImageFormat::RGB, width, height);
  for (int y = 0; y < height; ++y) std::memcpy(frame->pixels + y * width * 2, rows.data() + y * stride, width * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = width * 2; x < stride; ++x) ASSERT_EQ(rows[size_t(y) * stride + x], 0x5A) << "padding";
  }
  EXPECT_EQ(pixel16(*frame, 2, 40), 0x5A5A);  // left of the clip
  EXPECT_EQ(pixel16(*frame, 40, 1), 0x5A5A);  // above it
  // Mesa draws the whole surface: compare inside the clip only.
  const std::vector<uint32_t> mesa = mesaFrame(log, "world_lcdui", width, height, false);
  ASSERT_FALSE(mesa.empty());
  std::vector<uint32_t> ours = framePixels(*frame), theirs = mesa;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < 3 || y < 2) ours[size_t(y) * width + x] = theirs[size_t(y) * width + x] = 0;
    }
  }
  const Differences diff = differingPixels(ours, theirs, width, height, 1, false);
  EXPECT_LE(diff.nearby, width * height * 20 / 10000);
  std::printf("[ MESA     ] world_lcdui: %d of %d pixels differ by more than 1 step(s) in place, %d from every "
              "neighbour\n", diff.same, width * height, diff.nearby);
}

TEST_F(MesaFrameTest, NodeAndImmediateRendering) {
  World* w = scene();
  Image2D* target = image(ImageFormat::RGB, 80, 80);
  GLLog log;
  bindImage(target);
  Camera* cam = w->activeCamera;
  useCamera(cam);
  Light* sun = keep(Light::create());
  Transform tilt;
  tilt.postRotate(-30.0f, 1.0f, 0.0f, 0.0f);
  context->addLight(sun, &tilt);
  context->clear(nullptr);
  Transform spin;
  spin.postRotate(40.0f, 0.0f, 0.0f, 1.0f);
  context->renderNode(w, &spin);  // the World as a node: its own transformation counts
  ASSERT_EQ(takePending(), "");
  Appearance* lit = keep(Appearance::create());
  lit->setMaterial(keep(Material::create(nullptr)));
  Transform shift;
  shift.multiplyTranslation(1.0f, 1.0f, 2.0f);
  context->renderImmediate(quad(0, 0, 0, 1, 1, -1), strip(), lit, &shift, -1);
  ASSERT_EQ(takePending(), "");
  context->releaseTargetImage2D();
  compareWithMesa("node_immediate_rgb", log, *target, 1, 20);
}

}  // namespace
}  // namespace vorn::m3g::testing
