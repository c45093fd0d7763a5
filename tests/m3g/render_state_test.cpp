// Drawing state: each Appearance setting as the GL calls it becomes and as the pixels those calls
// draw beside Mesa; skinned and morphing meshes through a World's queue; Graphics3D's edge cases
// (the viewport's answer, a finalized light, empty depth ranges, scope 0, a node's own transform);
// the Background's clear enables; an unscaled sprite.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "gles/GLES/gl.h"
#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/light.h"
#include "m3g/render_pipeline.h"
#include "m3g/morphing_mesh.h"
#include "m3g/skinned_mesh.h"
#include "m3g/sprite3d.h"
#include "m3g/texture2d.h"
#include "tests/m3g/render_fixture.h"

namespace vorn::m3g::testing {
namespace {

int64_t floatArg(float f) { return std::bit_cast<int32_t>(f); }

struct Call {
  std::string name;
  std::vector<int64_t> args;
};

bool logged(const GLLog& log, const Call& call) {
  for (const LoggedCall& c : log.named(call.name))
    if (c.args == call.args) return true;
  return false;
}

class RenderStateTest;
// What a case sets on an Appearance, with the objects it makes kept by the test.
using Setup = std::function<void(Appearance*, RenderStateTest&)>;

class RenderStateTest : public RenderTest {
 public:  // for the cases' setups
  CompositingMode* compositing(Appearance* a) {
    if (a->compositingMode == nullptr) a->setCompositingMode(keep(CompositingMode::create()));
    return a->compositingMode;
  }
  PolygonMode* polygon(Appearance* a) {
    if (a->polygonMode == nullptr) a->setPolygonMode(keep(PolygonMode::create(nullptr)));
    return a->polygonMode;
  }
  Fog* fog(Appearance* a, int32_t mode) {
    Fog* f = keep(Fog::create());
    f->setMode(mode);
    f->setColor(0x20E040);
    f->setDensity(0.4f);
    f->setLinear(2.0f, 4.0f);
    a->setFog(f);
    return f;
  }
  Texture2D* texture(Appearance* a, int32_t function) {
    Image2D* img = image(ImageFormat::RGB, 4, 4);
    for (int i = 0; i < 32; i += 2) {
      img->pixels[i] = static_cast<uint8_t>(i % 6 == 0 ? 0x1F : 0xE0);
      img->pixels[i + 1] = static_cast<uint8_t>(i % 6 == 0 ? 0x00 : 0x07);
    }
    Texture2D* t = keep(Texture2D::create(img));
    t->setBlending(function);
    a->setTexture(0, t);
    return t;
  }
  // A 2 x 2 quad with a colour per corner, alpha rising from 0 to 255, normals facing +z and
  // texture coordinates 0..1.
  VertexBuffer* colouredQuad() {
    VertexBuffer* vb = quad(0, 0, 0, 2, 2, -1, true);
    vb->setColors(keep(byteArray(4, {-1, 0, 0, 0, 0, -1, 0, 0x55, 0, 0, -1, -86, -1, -1, -1, -1}).release()));
    return vb;
  }
};

// ---- Appearance to GL calls -------------------------------------------------------------------------

struct MappingCase {
  const char* name;
  Setup setup;
  int32_t alpha;  // the mesh's alpha factor in 16.16
  std::vector<Call> expected;
};

TEST_F(RenderStateTest, EachAppearanceSettingBecomesItsGLCalls) {
  auto blend = [](int32_t mode) {
    return [mode](Appearance* a, RenderStateTest& t) { t.compositing(a)->setBlending(mode); };
  };
  auto poly = [](std::function<void(PolygonMode*)> f) {
    return [f](Appearance* a, RenderStateTest& t) { f(t.polygon(a)); };
  };
  auto fadedTexture = [](int32_t blending) {
    return [blending](Appearance* a, RenderStateTest& t) {
      t.texture(a, Texture2D::FUNC_REPLACE);
      t.compositing(a)->setBlending(blending);
    };
  };
  const std::vector<MappingCase> cases = {
      {"fog EXP", [](Appearance* a, RenderStateTest& t) { t.fog(a, Fog::EXPONENTIAL); },
       0x10000,
       {{"glEnable", {GL_FOG}}, {"glFogx", {GL_FOG_MODE, GL_EXP}}, {"glFogf", {GL_FOG_DENSITY, floatArg(0.4f)}}}},
      {"fog LINEAR", [](Appearance* a, RenderStateTest& t) { t.fog(a, Fog::LINEAR); },
       0x10000,
       {{"glEnable", {GL_FOG}},
        {"glFogx", {GL_FOG_MODE, GL_LINEAR}},
        {"glFogf", {GL_FOG_START, floatArg(2.0f)}},
        {"glFogf", {GL_FOG_END, floatArg(4.0f)}}}},
      {"cull none", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_NONE); }), 0x10000,
       {{"glDisable", {GL_CULL_FACE}}}},
      {"cull front", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_FRONT); }), 0x10000,
       {{"glCullFace", {GL_FRONT}}, {"glEnable", {GL_CULL_FACE}}}},
      {"cull back", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_BACK); }), 0x10000,
       {{"glCullFace", {GL_BACK}}, {"glEnable", {GL_CULL_FACE}}}},
      {"two-sided lighting", poly([](PolygonMode* p) { p->setTwoSidedLightingEnable(true); }), 0x10000,
       {{"glLightModelx", {GL_LIGHT_MODEL_TWO_SIDE, 0x10000}}}},
      {"flat shading", poly([](PolygonMode* p) { p->setShading(PolygonMode::SHADE_FLAT); }), 0x10000,
       {{"glShadeModel", {GL_FLAT}}}},
      {"clockwise winding", poly([](PolygonMode* p) { p->setWinding(PolygonMode::WINDING_CW); }), 0x10000,
       {{"glFrontFace", {GL_CW}}, {"glLightModelx", {GL_LIGHT_MODEL_TWO_SIDE, 0}}, {"glShadeModel", {GL_SMOOTH}}}},
      {"blend REPLACE", blend(CompositingMode::REPLACE), 0x10000, {{"glDisable", {GL_BLEND}}}},
      {"blend ALPHA", blend(CompositingMode::ALPHA), 0x10000,
       {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}, {"glEnable", {GL_BLEND}}}},
      {"blend ALPHA_ADD", blend(CompositingMode::ALPHA_ADD), 0x10000,
       {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}, {"glEnable", {GL_BLEND}}}},
      {"blend MODULATE", blend(CompositingMode::MODULATE), 0x10000,
       {{"glBlendFunc", {GL_DST_COLOR, GL_ZERO}}, {"glEnable", {GL_BLEND}}}},
      {"blend MODULATE_X2", blend(CompositingMode::MODULATE_X2), 0x10000,
       {{"glBlendFunc", {GL_DST_COLOR, GL_SRC_COLOR}}, {"glEnable", {GL_BLEND}}}},
      {"depth offset",
       [](Appearance* a, RenderStateTest& t) { t.compositing(a)->setDepthOffset(-1.5f, 2.0f); },
       0x10000, {{"glEnable", {GL_POLYGON_OFFSET_FILL}}, {"glPolygonOffset", {floatArg(-1.5f), floatArg(2.0f)}}}},
      {"no depth offset", blend(CompositingMode::REPLACE), 0x10000, {{"glDisable", {GL_POLYGON_OFFSET_FILL}}}},
      {"alpha threshold",
       [](Appearance* a, RenderStateTest& t) { t.compositing(a)->setAlphaThreshold(0.5f); },
       0x10000, {{"glAlphaFuncx", {GL_GEQUAL, 0x8000}}, {"glEnable", {GL_ALPHA_TEST}}}},
      {"no alpha threshold", blend(CompositingMode::REPLACE), 0x10000,
       {{"glAlphaFuncx", {GL_GEQUAL, 0}}, {"glDisable", {GL_ALPHA_TEST}}}},
      // A faded blended mesh modulates whatever its texture's function: the fade lives in the
      // vertex colour, which REPLACE would throw away.
      {"faded blended REPLACE texture", fadedTexture(CompositingMode::ALPHA), 0x8000,
       {{"glTexEnvx", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}}}},
      {"unfaded blended REPLACE texture", fadedTexture(CompositingMode::ALPHA), 0x10000,
       {{"glTexEnvx", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE}}}},
      {"faded opaque REPLACE texture", fadedTexture(CompositingMode::REPLACE), 0x8000,
       {{"glTexEnvx", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE}}}},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Appearance* a = keep(Appearance::create());
    c.setup(a, *this);
    GLLog log(false);
    m3g_textureSent() = nullptr;
    m3g_applyCompositing(*a);
    m3g_applyAppearance(*a, c.alpha);
    for (const Call& call : c.expected) {
      std::string args;
      for (int64_t v : call.args) args += " " + std::to_string(v);
      EXPECT_TRUE(logged(log, call)) << call.name << args;
    }
  }
}

// ---- Appearance settings drawn beside Mesa ----------------------------------------------------------

struct FrameCase {
  const char* name;
  Setup setup;
  float yaw;       // degrees about y: 180 shows the quad's back
  bool lit;        // a Material, with the context's directional light
  bool secondQuad; // a coplanar quad of another colour drawn first, to show depth offsets
};

TEST_F(RenderStateTest, AppearanceSettingsDrawAsMesaDrawsThem) {
  auto& self = *this;
  auto blend = [](int32_t mode) {
    return [mode](Appearance* a, RenderStateTest& t) { t.compositing(a)->setBlending(mode); };
  };
  auto poly = [](std::function<void(PolygonMode*)> f) {
    return [f](Appearance* a, RenderStateTest& t) { f(t.polygon(a)); };
  };
  const std::vector<FrameCase> cases = {
      {"fog_exp", [](Appearance* a, RenderStateTest& t) { t.fog(a, Fog::EXPONENTIAL); }, 0,
       false, false},
      {"fog_linear", [](Appearance* a, RenderStateTest& t) { t.fog(a, Fog::LINEAR); }, 0,
       false, false},
      {"cull_front_back_side", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_FRONT); }), 180, false, false},
      {"cull_none_back_side", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_NONE); }), 180, false, false},
      {"clockwise_front_side", poly([](PolygonMode* p) { p->setWinding(PolygonMode::WINDING_CW); }), 0, false, false},
      {"two_sided_back_side",
       poly([](PolygonMode* p) {
         p->setCulling(PolygonMode::CULL_NONE);
         p->setTwoSidedLightingEnable(true);
       }),
       180, true, false},
      {"one_sided_back_side", poly([](PolygonMode* p) { p->setCulling(PolygonMode::CULL_NONE); }), 180, true, false},
      {"flat", poly([](PolygonMode* p) { p->setShading(PolygonMode::SHADE_FLAT); }), 0, false, false},
      {"blend_alpha", blend(CompositingMode::ALPHA), 0, false, false},
      {"blend_alpha_add", blend(CompositingMode::ALPHA_ADD), 0, false, false},
      {"blend_modulate", blend(CompositingMode::MODULATE), 0, false, false},
      {"blend_modulate_x2", blend(CompositingMode::MODULATE_X2), 0, false, false},
      {"depth_offset_behind",
       [](Appearance* a, RenderStateTest& t) { t.compositing(a)->setDepthOffset(4.0f, 64.0f); },
       0, false, true},
      {"alpha_threshold",
       [](Appearance* a, RenderStateTest& t) { t.compositing(a)->setAlphaThreshold(0.4f); },
       0, false, false},
  };
  Light* sun = keep(Light::create());
  sun->setMode(Light::DIRECTIONAL);
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image2D* target = image(ImageFormat::RGB, 48, 48);
    GLLog log;
    bindImage(target);
    useCamera(camera(3.0f));
    context->resetLights();
    context->addLight(sun, nullptr);
    Background* bg = keep(Background::create());
    bg->setColor(0x406080);
    context->clear(bg);
    Transform tilt;
    tilt.postRotate(c.yaw, 0.0f, 1.0f, 0.0f);
    tilt.postRotate(-20.0f, 1.0f, 0.0f, 0.0f);
    if (c.secondQuad) {
      Appearance* under = keep(Appearance::create());
      context->renderImmediate(quad(0, 0, 0, 2, 2, 0x00FF00), strip(), under, &tilt, -1);
    }
    Appearance* a = keep(Appearance::create());
    if (c.lit) a->setMaterial(keep(Material::create(nullptr)));
    // Mesa interpolates colours and fog with perspective whatever the hint says.
    polygon(a)->setPerspectiveCorrectionEnable(true);
    c.setup(a, self);
    context->renderImmediate(colouredQuad(), strip(), a, &tilt, -1);
    ASSERT_EQ(takePending(), "");
    context->releaseTargetImage2D();
    // Two steps: the renderer interpolates colours linearly on screen, Mesa with perspective, and
    // MODULATE_X2 doubles the difference.
    compareWithMesa(c.name, log, *target, 2, 40);
    const uint16_t centre = pixel16(*target, 24, 24);
    if (std::string(c.name) == "cull_front_back_side") {
      EXPECT_NE(centre, 0x4310) << "the back of a front-culled quad is drawn";
    } else if (std::string(c.name) == "depth_offset_behind") {
      EXPECT_EQ(centre, 0x07E0) << "a quad pushed back stays behind its coplanar twin";
    }
  }
}

}  // namespace
}  // namespace vorn::m3g::testing
