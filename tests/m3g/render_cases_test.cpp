// Drawing through the queue and Graphics3D's corners: skinned and morphing meshes against the same
// mesh deformed by hand (and against Mesa), the Background's clear enables with and without an
// image, an unscaled sprite's size, centre and alpha, and the renders that must draw nothing or
// leave their inputs as they found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/group.h"
#include "m3g/light.h"
#include "m3g/morphing_mesh.h"
#include "m3g/skinned_mesh.h"
#include "m3g/sprite3d.h"
#include "tests/m3g/render_fixture.h"

namespace vorn::m3g::testing {
namespace {

constexpr int kSize = 48;

struct SpriteCase {
  const char* name;
  int32_t cropWidth, cropHeight;  // of an 8 x 8 image; negative mirrors
  float x, y, z;                  // the sprite's translation (one unit is one pixel at z = 0)
  float alpha;                    // the node's alpha factor
};

class RenderCasesTest : public RenderTest {
 protected:
  // A buffer of positions in sixteenths (x, y, z per vertex), in one colour, normals facing +z.
  VertexBuffer* positions(const std::vector<float>& xyz, int32_t argb) {
    std::vector<int16_t> s;
    for (float v : xyz) s.push_back(static_cast<int16_t>(std::lround(v * 16)));
    VertexBuffer* vb = keep(VertexBuffer::create());
    vb->setPositions(keep(shortArray(3, s).release()), 1.0f / 16, nullptr);
    std::vector<int8_t> n;
    for (size_t i = 0; i < xyz.size() / 3; ++i) n.insert(n.end(), {0, 0, 127});
    vb->setNormals(keep(byteArray(3, n).release()));
    vb->setDefaultColor(argb);
    return vb;
  }
  // A frame of the world into a fresh RGB target.
  Image2D* draw(World* w) {
    Image2D* target = image(ImageFormat::RGB, kSize, kSize);
    bindImage(target);
    globals().lightsChanged = 1;
    context->renderWorld(w);
    EXPECT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    return target;
  }
  void expectSprite(const SpriteCase& c, const std::string& name);
  World* scene(Node* node) {
    World* w = world(camera(5.0f));
    Background* bg = keep(Background::create());
    bg->setColor(0x203040);
    w->setBackground(bg);
    w->linkChild(node);
    return w;
  }
  // Expects the two frames to agree but for a few edge pixels the renderer may round apart.
  static void expectSameFrame(const Image2D& ours, const Image2D& reference) {
    const Differences d = differingPixels(framePixels(ours), framePixels(reference), kSize, kSize, 1, false);
    EXPECT_LE(d.nearby, 4) << d.same << " pixels differ in place";
  }
};

// The quad the deformation cases start from: corners (-1, -1), (1, -1), (-1, 1), (1, 1).
const std::vector<float> kQuad = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// ---- Skinned meshes ---------------------------------------------------------------------------------

struct SkinCase {
  const char* name;
  bool shareTop;  // the top vertices bound to both bones, one weight each
  std::function<void(Group* skeleton, Group* top)> pose;
  std::vector<float> expected;  // the quad as the pose deforms it
};

// The skin is drawn once at rest (so every bone's composite is computed and its flags cleared),
// then posed and drawn again: the second frame must be the hand-deformed quad's.
TEST_F(RenderCasesTest, SkinnedMeshesDrawAsTheQuadTheirBonesDeform) {
  const std::vector<SkinCase> cases = {
      {"top bone raised", false, [](Group*, Group* top) { top->setTranslation(0, 0.5f, 0); },
       {-1, -1, 0, 1, -1, 0, -1, 1.5f, 0, 1, 1.5f, 0}},
      {"top bone scaled", false, [](Group*, Group* top) { top->setScale(1.5f, 1.5f, 1); },
       {-1, -1, 0, 1, -1, 0, -1.5f, 1.5f, 0, 1.5f, 1.5f, 0}},
      {"shared top, one bone moved", true, [](Group*, Group* top) { top->setTranslation(1, 0, 0); },
       {-1, -1, 0, 1, -1, 0, -0.5f, 1, 0, 1.5f, 1, 0}},
      {"skeleton moved", false, [](Group* skeleton, Group*) { skeleton->setTranslation(0.25f, -0.5f, 0); },
       {-0.75f, -1.5f, 0, 1.25f, -1.5f, 0, -0.75f, 0.5f, 0, 1.25f, 0.5f, 0}},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.name);
    Group* skeleton = keep(Group::create());
    Group* bottom = keep(Group::create());
    Group* top = keep(Group::create());
    skeleton->linkChild(bottom);
    skeleton->linkChild(top);
    Appearance* app = keep(Appearance::create());
    TriangleStripArray* ib = strip();
    SkinnedMesh* skin =
        keep(SkinnedMesh::create(positions(kQuad, 0xFFE08020), {&ib, 1, true}, {&app, 1, true}, skeleton));
    ASSERT_NE(skin, nullptr);
    skin->addTransform(bottom, 1, 0, 2);
    skin->addTransform(top, 1, 2, 2);
    if (c.shareTop) skin->addTransform(bottom, 1, 2, 2);
    ASSERT_EQ(takePending(), "");
    World* w = scene(skin);
    draw(w);
    c.pose(skeleton, top);
    GLLog log;
    Image2D* posed = draw(w);
    compareWithMesa((std::string("skin_") + std::to_string(&c - cases.data())).c_str(), log, *posed, 1, 20);

    Mesh* byHand = mesh(positions(c.expected, 0xFFE08020), keep(Appearance::create()));
    Image2D* reference = draw(scene(byHand));
    expectSameFrame(*posed, *reference);
  }
}

// ---- Morphing meshes --------------------------------------------------------------------------------

struct MorphCase {
  const char* name;
  std::vector<float> weights;
  std::vector<float> expected;
};

TEST_F(RenderCasesTest, MorphingMeshesDrawAsTheirWeightedTargets) {
  // Target 0 raises the top edge by 1; target 1 moves the right edge out by 1.
  const std::vector<float> raised = {-1, -1, 0, 1, -1, 0, -1, 2, 0, 1, 2, 0};
  const std::vector<float> wider = {-1, -1, 0, 2, -1, 0, -1, 1, 0, 2, 1, 0};
  const std::vector<MorphCase> cases = {
      {"base only", {0, 0}, kQuad},
      {"first target", {1, 0}, raised},
      {"half of each", {0.5f, 0.5f}, {-1, -1, 0, 1.5f, -1, 0, -1, 1.5f, 0, 1.5f, 1.5f, 0}},
      {"negative weight", {-0.5f, 1}, {-1, -1, 0, 2, -1, 0, -1, 0.5f, 0, 2, 0.5f, 0}},
  };
  for (const MorphCase& c : cases) {
    SCOPED_TRACE(c.name);
    Appearance* app = keep(Appearance::create());
    TriangleStripArray* ib = strip();
    VertexBuffer* targets[2] = {positions(raised, 0xFF30C060), positions(wider, 0xFF30C060)};
    MorphingMesh* morph = keep(
        MorphingMesh::create(positions(kQuad, 0xFF30C060), {&ib, 1, true}, {&app, 1, true}, {targets, 2, true}));
    ASSERT_NE(morph, nullptr);
    World* w = scene(morph);
    draw(w);  // at rest first: the new weights must reach the next frame
    morph->setWeights(pin(c.weights).get());
    ASSERT_EQ(takePending(), "");
    GLLog log;
    Image2D* morphed = draw(w);
    compareWithMesa((std::string("morph_") + std::to_string(&c - cases.data())).c_str(), log, *morphed, 1, 20);

    Mesh* byHand = mesh(positions(c.expected, 0xFF30C060), keep(Appearance::create()));
    Image2D* reference = draw(scene(byHand));
    expectSameFrame(*morphed, *reference);
  }
}

// ---- Background clear enables -----------------------------------------------------------------------

struct ClearCase {
  const char* name;
  bool withImage;
  bool colourClear;
  bool depthClear;
  uint16_t centre;  // where the near quad was drawn before the clear
  uint16_t corner;  // where nothing is drawn after the clear
};

// A near yellow quad is drawn over the loaded green target, the Background clears, then a larger
// far white quad is drawn. The centre shows whether depth was cleared (white) or not (the near
// quad's depth hides the far one), the corner whether colour was. An image always clears depth and
// writes its pixels, whatever the enables say.
TEST_F(RenderCasesTest, BackgroundClearEnablesWithAndWithoutAnImage) {
  constexpr uint16_t green = 0x07E0, yellow = 0xFFE0, white = 0xFFFF, blue = 0x001F, red = 0xF800;
  const std::vector<ClearCase> cases = {
      {"colour and depth", false, true, true, white, blue},
      {"colour only", false, true, false, blue, blue},
      {"depth only", false, false, true, white, green},
      {"neither", false, false, false, yellow, green},
      {"image, colour and depth", true, true, true, white, red},
      {"image, colour only", true, true, false, white, red},
      {"image, depth only", true, false, true, white, red},
      {"image, neither", true, false, false, white, red},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image2D* target = image(ImageFormat::RGB, kSize, kSize);
    for (int i = 0; i < kSize * kSize; ++i) {
      target->pixels[2 * i] = green & 0xFF;
      target->pixels[2 * i + 1] = green >> 8;
    }
    bindImage(target);
    context->loadTargetPixels();
    useCamera(camera(5.0f));
    Background* depthOnly = keep(Background::create());
    depthOnly->setColorClearEnable(false);
    context->clear(depthOnly);
    Appearance* plain = keep(Appearance::create());
    context->renderImmediate(quad(0, 0, 1, 1, 1, 0xFFFFFF00), strip(), plain, nullptr, -1);

    Background* bg = keep(Background::create());
    bg->setColor(0x0000FF);
    bg->setColorClearEnable(c.colourClear);
    bg->setDepthClearEnable(c.depthClear);
    if (c.withImage) {
      Image2D* picture = image(ImageFormat::RGB, 2, 2);
      for (int i = 0; i < 4; ++i) {
        picture->pixels[2 * i] = red & 0xFF;
        picture->pixels[2 * i + 1] = red >> 8;
      }
      bg->setImage(picture);
    }
    context->clear(bg);
    context->renderImmediate(quad(0, 0, -1, 3, 3, -1), strip(), plain, nullptr, -1);
    ASSERT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    EXPECT_EQ(pixel16(*target, kSize / 2, kSize / 2), c.centre);
    EXPECT_EQ(pixel16(*target, 1, 1), c.corner);
  }
}

// ---- Unscaled sprites -------------------------------------------------------------------------------

// An unscaled sprite covers its crop's size in pixels whatever its depth, centred where its origin
// projects, and its alpha factor fades it over the background; Mesa draws the same calls alike.
void RenderCasesTest::expectSprite(const SpriteCase& c, const std::string& name) {
  Image2D* picture = image(ImageFormat::RGBA, 8, 8);
  for (int i = 0; i < 64; ++i) {
    picture->pixels[4 * i] = 0x00;  // red in RGB565 bits, opaque
    picture->pixels[4 * i + 1] = 0xF8;
    picture->pixels[4 * i + 2] = 0xFF;
  }
  Sprite3D* sprite = keep(Sprite3D::create(false, picture, blended()));
  sprite->setCrop(0, 0, c.cropWidth, c.cropHeight);
  sprite->setTranslation(c.x, c.y, c.z);
  sprite->setAlphaFactor(c.alpha);
  Camera* cam = keep(Camera::create());
  cam->setParallel(kSize, 1.0f, -50.0f, 50.0f);
  World* w = world(cam);
  Background* bg = keep(Background::create());
  bg->setColor(0x0000FF);
  w->setBackground(bg);
  w->linkChild(sprite);
  GLLog log;
  Image2D* target = draw(w);
  ASSERT_EQ(takePending(), "");
  compareWithMesa(name.c_str(), log, *target, 1, 20);
  int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
  uint16_t inside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint16_t p = pixel16(*target, x, y);
      if (p == 0x001F) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      inside = p;
    }
  }
  EXPECT_EQ(x1 - x0 + 1, std::abs(c.cropWidth));
  EXPECT_EQ(y1 - y0 + 1, std::abs(c.cropHeight));
  EXPECT_NEAR((x0 + x1 + 1) / 2.0, kSize / 2 + c.x, 0.5);
  EXPECT_NEAR((y0 + y1 + 1) / 2.0, kSize / 2 - c.y, 0.5);
  if (c.alpha == 1.0f) {
    EXPECT_EQ(inside, 0xF800);
  } else {
    EXPECT_NEAR(inside >> 11, 15, 1) << "red half faded";
    EXPECT_NEAR(inside & 0x1F, 16, 1) << "over half the blue";
  }
}

TEST_F(RenderCasesTest, AnUnscaledSpriteKeepsItsCropSizeAndCentre) {
  const std::vector<SpriteCase> cases = {
      {"8 x 8 at the centre", 8, 8, 0, 0, 0, 1.0f},
      {"6 x 4 off centre", 6, 4, 8, -6, 0, 1.0f},
      {"same size far away", 6, 4, 0, 0, -20, 1.0f},
      {"mirrored crop", -6, 4, 0, 0, 0, 1.0f},
  };
  for (const SpriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectSprite(c, "sprite_" + std::to_string(&c - cases.data()));
  }
}

// Disabled until the renderer fades a texture of RGB565 and alpha bytes as Mesa does: at alpha 0.5
// it draws red 13 and blue 17 of 31 where Mesa draws 15 and 16.
TEST_F(RenderCasesTest, AnUnscaledSpriteFadesWithItsAlphaFactor) {
  expectSprite({"half alpha", 8, 8, 0, 0, 0, 0.5f}, "sprite_half_alpha");
}

// ---- Graphics3D corners -----------------------------------------------------------------------------

struct ViewportCase {
  const char* name;
  int32_t x, y, w, h;
  int32_t answer;  // 1: the viewport leaves target pixels the clear does not cover, load them
};

TEST_F(RenderCasesTest, SetViewportAnswersWhetherTheTargetMustBeLoaded) {
  const std::vector<ViewportCase> cases = {
      {"the whole target", 0, 0, 16, 16, 0},
      {"inside", 2, 3, 8, 8, 1},
      {"hanging over the target", -4, -4, 24, 24, 1},
      {"off the target", 20, 20, 4, 4, 0},
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(c.name);
    bindImage(image(ImageFormat::RGB, 16, 16));
    EXPECT_EQ(context->setViewport(c.x, c.y, c.w, c.h), c.answer);
    EXPECT_EQ(context->getViewportX(), c.x);
    EXPECT_EQ(context->getViewportWidth(), c.w);
    context->releaseTargetImage2D();
  }
}

// Renders that draw nothing and raise nothing: a camera whose near and far planes coincide, and
// immediate geometry outside the camera's scope.
TEST_F(RenderCasesTest, EmptyDepthSpansAndScopesDrawNothing) {
  struct Case {
    const char* name;
    std::function<void(Camera*)> render;
    bool collapsed;  // the camera's near == far
  };
  auto immediate = [this](int32_t scope) {
    return [this, scope](Camera*) {
      context->renderImmediate(quad(0, 0, 0, 2, 2, -1), strip(), keep(Appearance::create()), nullptr, scope);
    };
  };
  const std::vector<Case> cases = {
      {"world, near == far", [this](Camera* cam) {
         World* w = keep(World::create());
         w->linkChild(cam);
         w->setActiveCamera(cam);
         w->linkChild(mesh(quad(0, 0, 0, 2, 2, -1), keep(Appearance::create())));
         context->renderWorld(w);
       }, true},
      {"node, near == far", [this](Camera*) {
         context->renderNode(mesh(quad(0, 0, 0, 2, 2, -1), keep(Appearance::create())), nullptr);
       }, true},
      {"immediate, near == far", immediate(-1), true},
      {"immediate, scope 0", immediate(0), false},
      {"immediate, scope outside the camera's", immediate(2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image2D* target = image(ImageFormat::RGB, 16, 16);
    std::memset(target->pixels, 0x5A, 16 * 16 * 2);
    bindImage(target);
    context->loadTargetPixels();
    Camera* cam = keep(Camera::create());
    if (c.collapsed) {
      cam->setPerspective(60.0f, 1.0f, 2.0f, 2.0f);
    } else {
      cam->setPerspective(60.0f, 1.0f, 1.0f, 10.0f);
      cam->setScope(1);
    }
    cam->setTranslation(0, 0, 4);
    useCamera(cam);
    c.render(cam);
    EXPECT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    for (int i = 0; i < 16 * 16 * 2; ++i) ASSERT_EQ(target->pixels[i], 0x5A) << "byte " << i;
  }
  // A depth range of one value is legal and still draws.
  Image2D* target = image(ImageFormat::RGB, 16, 16);
  bindImage(target);
  context->setDepthRange(0.5f, 0.5f);
  EXPECT_EQ(takePending(), "");
  EXPECT_EQ(context->getDepthRangeNear(), 0.5f);
  EXPECT_EQ(context->getDepthRangeFar(), 0.5f);
  useCamera(camera(4.0f));
  context->clear(nullptr);
  context->renderImmediate(quad(0, 0, 0, 2, 2, 0xFFFFFFFF), strip(), keep(Appearance::create()), nullptr, -1);
  context->releaseTargetImage2D();
  EXPECT_EQ(pixel16(*target, 8, 8), 0xFFFF);
}

// A light whose peer was finalized while the table held it still lights, and goes when the table
// lets it go (the sanitizers see a use after it is freed).
TEST_F(RenderCasesTest, AFinalizedLightStaysInTheTableUntilReplaced) {
  Appearance* lit = keep(Appearance::create());
  lit->setMaterial(keep(Material::create(nullptr)));
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "replaced");
    Image2D* target = image(ImageFormat::RGB, 16, 16);
    bindImage(target);
    useCamera(camera(4.0f));
    context->resetLights();
    Light* sun = Light::create();  // owned by the table once finalized
    sun->setMode(Light::DIRECTIONAL);
    sun->setColor(0xFF0000);
    ASSERT_EQ(context->addLight(sun, nullptr), 0);
    Light::finalize(sun);
    EXPECT_EQ(sun->finalizePending, 1);
    EXPECT_TRUE(context->holdsLight(sun));
    context->clear(nullptr);
    context->renderImmediate(quad(0, 0, 0, 2, 2, -1), strip(), lit, nullptr, -1);
    ASSERT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    const uint16_t p = pixel16(*target, 8, 8);
    EXPECT_GT(p >> 11, 20) << "lit red";
    EXPECT_EQ(p & 0x7FF, 0) << "by the red light only";
    if (reset) {
      context->resetLights();
    } else {
      context->setLight(0, keep(Light::create()), nullptr);
    }
    EXPECT_FALSE(context->holdsLight(sun));
  }
}

// render(Node) draws the node with the given transform in place of its own, then gives the node
// back its components and general matrix.
TEST_F(RenderCasesTest, RenderingANodeRestoresItsTransform) {
  Transform general;
  general.postRotate(30.0f, 0, 0, 1);
  struct Case {
    const char* name;
    bool withGeneral;
  };
  for (const Case& c : {Case{"components", false}, Case{"components and a general matrix", true}}) {
    SCOPED_TRACE(c.name);
    Mesh* m = mesh(quad(0, 0, 0, 1, 1, -1), keep(Appearance::create()));
    m->setTranslation(1.5f, -2.0f, 0.25f);
    m->setScale(2.0f, 0.5f, 1.0f);
    m->setOrientationAxisAngle(45.0f, 0, 1, 0);
    if (c.withGeneral) m->setGeneralMatrix(&general);
    const Transform before = *m->getCompositeTransform(nullptr);
    Image2D* target = image(ImageFormat::RGB, 16, 16);
    bindImage(target);
    useCamera(camera(4.0f));
    context->clear(nullptr);
    Transform given;
    given.multiplyTranslation(0, 0, 1);
    context->renderNode(m, &given);
    ASSERT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    EXPECT_NE(pixel16(*target, 8, 8), 0) << "drawn where the given transform puts it";
    const Transform after = *m->getCompositeTransform(nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after.m[i], before.m[i]) << "element " << i;
    float t[3], s[3];
    m->readTranslation(t);
    m->readScale(s);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{1.5f, -2.0f, 0.25f}));
    EXPECT_EQ(std::vector<float>(s, s + 3), (std::vector<float>{2.0f, 0.5f, 1.0f}));
  }
}

}  // namespace
}  // namespace vorn::m3g::testing
