// Appearance and its components (defaults, encodings, round trips, sort key, animation), Texture2D
// (defaults, image sizes, its GL name) and Background (defaults, image, crop and its animation).
#include <climits>
#include <cmath>
#include <vector>

#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/engine_testing.h"
#include "m3g/gl_binding.h"
#include "m3g/image2d.h"
#include "m3g/scene.h"
#include "m3g/texture2d.h"
#include "m3g/world.h"
#include "tests/m3g/mesh_fixture.h"

namespace vorn::m3g {
namespace {

using testing::GLCall;
using testing::GLRecorder;
using testing::M3gTest;
using testing::Owned;

class AppearanceTest : public M3gTest {
 protected:
  void TearDown() override {
    m3g_overrideContext(false, nullptr);
    M3gTest::TearDown();
  }
};

TEST_F(AppearanceTest, ComponentDefaultsAndRoundTrips) {
  Owned<Appearance> a(Appearance::create());
  EXPECT_EQ(a->getLayer(), 0);
  EXPECT_EQ(a->compositingMode, nullptr);
  EXPECT_EQ(a->textures[1], nullptr);
  for (int32_t layer : {-63, 63, 5}) {
    a->setLayer(layer);
    EXPECT_EQ(a->getLayer(), layer);
  }
  a->setLayer(64);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  EXPECT_EQ(a->getLayer(), 5);

  Owned<Material> m(Material::create(nullptr));
  EXPECT_EQ(m->getColor(Material::AMBIENT), 0x00333333);
  EXPECT_EQ(static_cast<uint32_t>(m->getColor(Material::DIFFUSE)), 0xFFCCCCCCu);
  EXPECT_EQ(m->getColor(Material::EMISSIVE), 0);
  EXPECT_EQ(m->getColor(Material::SPECULAR), 0);
  EXPECT_EQ(m->getShininess(), 0.0f);
  m->setColor(Material::AMBIENT | Material::DIFFUSE, static_cast<int32_t>(0x80112233u));
  EXPECT_EQ(m->getColor(Material::AMBIENT), 0x00112233);
  EXPECT_EQ(static_cast<uint32_t>(m->getColor(Material::DIFFUSE)), 0x80112233u);
  EXPECT_EQ(m->getColor(Material::AMBIENT | Material::DIFFUSE), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  m->setShininess(12.5f);
  EXPECT_EQ(m->getShininess(), 12.5f);
  Owned<Material> copy(Material::create(m.get()));
  EXPECT_EQ(static_cast<uint32_t>(copy->getColor(Material::DIFFUSE)), 0x80112233u);

  Owned<Fog> f(Fog::create());
  EXPECT_EQ(f->getMode(), Fog::LINEAR);
  EXPECT_EQ(f->getNearDistance(), 0.0f);
  EXPECT_EQ(f->getFarDistance(), 1.0f);
  EXPECT_EQ(f->getDensity(), 1.0f);
  EXPECT_EQ(f->getColor(), 0);
  f->setColor(static_cast<int32_t>(0xFF102030u));
  EXPECT_EQ(f->getColor(), 0x00102030);

  Owned<CompositingMode> c(CompositingMode::create());
  EXPECT_EQ(c->getBlending(), CompositingMode::REPLACE);
  EXPECT_EQ(c->getAlphaThreshold(), 0.0f);
  EXPECT_EQ(c->getDepthOffsetFactor(), 0.0f);
  EXPECT_TRUE(c->isAlphaWriteEnabled() && c->isColorWriteEnabled() && c->isDepthWriteEnabled() && c->isDepthTestEnabled());
  c->setAlphaThreshold(0.5f);
  EXPECT_EQ(c->getAlphaThreshold(), 0.5f);
  EXPECT_NE(c->compositingFlags & CompositingMode::kAlphaTestBit, 0);
  for (int32_t mode : {64, 65, 66, 67, 68}) {
    c->setBlending(mode);
    EXPECT_EQ(c->getBlending(), mode);
  }
  c->setBlending(12);
  EXPECT_EQ(c->getBlending(), CompositingMode::REPLACE);
  c->setDepthOffset(0.0f, 2.0f);
  EXPECT_NE(c->compositingFlags & CompositingMode::kDepthOffsetBit, 0);
  c->setDepthWriteEnable(false);
  EXPECT_FALSE(c->isDepthWriteEnabled());
  EXPECT_TRUE(c->isDepthTestEnabled());

  Owned<PolygonMode> p(PolygonMode::create(nullptr));
  EXPECT_EQ(p->getCulling(), PolygonMode::CULL_BACK);
  EXPECT_EQ(p->getShading(), PolygonMode::SHADE_SMOOTH);
  EXPECT_EQ(p->getWinding(), PolygonMode::WINDING_CCW);
  EXPECT_FALSE(p->isTwoSidedLightingEnabled() || p->isLocalCameraLightingEnabled() || p->isPerspectiveCorrectionEnabled());
  p->setCulling(PolygonMode::CULL_NONE);
  p->setWinding(PolygonMode::WINDING_CW);
  p->setShading(PolygonMode::SHADE_FLAT);
  p->setTwoSidedLightingEnable(true);
  EXPECT_EQ(p->polygonFlags, 2 | 4 | 8 | 64);
  Owned<PolygonMode> pc(PolygonMode::create(p.get()));
  EXPECT_EQ(pc->getCulling(), PolygonMode::CULL_NONE);
}

TEST_F(AppearanceTest, SortKeyAndSharedComponents) {
  Owned<Appearance> a(Appearance::create());
  Owned<CompositingMode> c(CompositingMode::create());
  Owned<Fog> f(Fog::create());
  a->setLayer(-1);
  EXPECT_EQ(a->getSortKey(), 0xFE000000u);
  a->setCompositingMode(c.get());
  EXPECT_EQ(a->getSortKey() & 1, 0u);
  c->setBlending(CompositingMode::ALPHA);
  EXPECT_EQ(a->getSortKey() & 1, 1u) << "a component change shows at once";
  a->setFog(f.get());
  EXPECT_EQ(a->appearanceFlags & Appearance::kFogBit, Appearance::kFogBit);
  Owned<Appearance> d(Appearance::duplicate(a.get()));
  EXPECT_EQ(d->compositingMode, c.get());
  EXPECT_EQ(d->getLayer(), -1);
  a->setTexture(2, nullptr);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
}

TEST_F(AppearanceTest, LayerAndBlendingChangesMarkQueuesOnlyWithAContext) {
  Owned<World> w(World::create());
  Owned<Appearance> a(Appearance::create());
  Owned<CompositingMode> c(CompositingMode::create());
  w->queueStale = 0;
  a->setLayer(3);
  EXPECT_EQ(w->queueStale, 0);
  struct : RenderContext {
    int32_t renderMode() const override { return 0; }
    bool holdsLight(const Light*) const override { return false; }
  } context;
  m3g_overrideContext(true, &context);
  a->setLayer(3);
  EXPECT_EQ(w->queueStale, 1);
  w->queueStale = 0;
  c->setBlending(CompositingMode::ALPHA_ADD);
  EXPECT_EQ(w->queueStale, 1);
}

TEST_F(AppearanceTest, AnimationOfMaterialFogAndAppearance) {
  Owned<Material> m(Material::create(nullptr));
  Owned<Fog> f(Fog::create());
  uint8_t ok = 1;
  const float big[] = {1.5f, 200.0f, -1.0f};
  m->updateProperty(ALPHA, big, 1, &ok);
  EXPECT_EQ(m->diffuseColor[3], 0x10000);
  m->updateProperty(SHININESS, big + 1, 1, &ok);
  EXPECT_EQ(m->getShininess(), 128.0f);
  m->updateProperty(EMISSIVE_COLOR, big, 3, &ok);
  EXPECT_EQ(m->emissiveColor[0], 0x10000);
  EXPECT_EQ(m->emissiveColor[2], 0);
  f->updateProperty(DENSITY, big + 2, 1, &ok);
  EXPECT_EQ(f->getDensity(), 0.0f);
  const float nan[] = {std::nanf("")};
  f->updateProperty(DENSITY, nan, 1, &ok);
  EXPECT_EQ(f->getDensity(), 0.0f);
  f->updateProperty(FAR_DISTANCE, big + 2, 1, &ok);
  EXPECT_EQ(f->getFarDistance(), -1.0f);
  EXPECT_EQ(ok, 1);
  f->updateProperty(SHININESS, big, 1, &ok);
  EXPECT_EQ(ok, 0);
}

// ---- Texture2D ------------------------------------------------------------------------------------

class ImageSizes : public AppearanceTest {};

TEST_F(ImageSizes, PowersOfTwoUpTo512) {
  struct Case {
    int32_t w, h;
    bool valid;
  };
  for (const Case& c : {Case{1, 1, true}, Case{512, 512, true}, Case{64, 8, true}, Case{3, 4, false}, Case{4, 3, false},
                        Case{513, 2, false}, Case{2, 1024, false}, Case{1024, 1024, false}}) {
    Owned<Image2D> image(Image2D::createMutable(ImageFormat::RGB, c.w, c.h));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Texture2D::isValidImageSize(image.get()), c.valid) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(Texture2D::isValidImageSize(nullptr));
}

TEST_F(AppearanceTest, TextureDefaultsCopiesAndTheirNames) {
  Owned<Image2D> image(Image2D::createMutable(ImageFormat::RGBA, 8, 8));
  Owned<Texture2D> t(Texture2D::create(image.get()));
  EXPECT_EQ(t->getLevelFilter(), 208);
  EXPECT_EQ(t->getImageFilter(), 210);
  EXPECT_EQ(t->getWrappingS(), 241);
  EXPECT_EQ(t->getWrappingT(), 241);
  EXPECT_EQ(t->getBlending(), 227);
  EXPECT_EQ(t->getBlendColor(), 0);
  EXPECT_EQ(t->needsUpload, 1);
  t->setBlendColor(static_cast<int32_t>(0xFF123456u));
  EXPECT_EQ(t->getBlendColor(), 0x00123456);
  t->setFiltering(Texture2D::FILTER_LINEAR, Texture2D::FILTER_LINEAR);
  t->setTranslation(1, 2, 3);
  // Made without an image (the loader's way): defaults until initialize, not leftovers.
  Owned<Texture2D> empty(Texture2D::create(nullptr));
  EXPECT_EQ(empty->image, nullptr);
  EXPECT_EQ(empty->glTextureName, 0u);
  EXPECT_EQ(empty->getWrappingS(), 241);
  empty->initialize(image.get());
  EXPECT_EQ(empty->image, image.get());

  // A copy has no GL texture of its own; each gives its own name back, and only while a context
  // (and so GL state) exists.
  t->glTextureName = 7;
  t->needsUpload = 0;
  Texture2D* copy = Texture2D::duplicate(t.get());
  EXPECT_EQ(copy->glTextureName, 0u);
  EXPECT_EQ(copy->needsUpload, 1);
  EXPECT_EQ(copy->getLevelFilter(), Texture2D::FILTER_LINEAR);
  EXPECT_EQ(copy->translation[2], 3.0f);
  EXPECT_EQ(copy->image, image.get());
  copy->glTextureName = 8;
  struct : RenderContext {
    int32_t renderMode() const override { return 0; }
    bool holdsLight(const Light*) const override { return false; }
  } context;
  GLRecorder gl;
  Object3D::destroy(copy);
  EXPECT_TRUE(GLRecorder::calls().empty());
  m3g_overrideContext(true, &context);
  t.reset();
  EXPECT_EQ(GLRecorder::calls(), (std::vector<GLCall>{{"glDeleteTextures", {1, 7}}}));
}

TEST_F(AppearanceTest, TextureAnimation) {
  Owned<Texture2D> t(Texture2D::create(nullptr));
  uint8_t ok = 1;
  const float c[] = {0.5f, 2.0f, -3.0f};
  t->updateProperty(COLOR, c, 3, &ok);
  EXPECT_EQ(t->getBlendColor(), 0x0080FF00);
  const float xyz[] = {1, 2, 3};
  t->updateProperty(TRANSLATION, xyz, 3, &ok);
  EXPECT_EQ(t->translation[1], 2.0f);
  EXPECT_EQ(ok, 1);
}

// ---- Background -----------------------------------------------------------------------------------

TEST_F(AppearanceTest, BackgroundDefaultsImageAndCrop) {
  Owned<Background> b(Background::create());
  EXPECT_EQ(b->getColor(), 0);
  EXPECT_EQ(b->getImageModeX(), Background::BORDER);
  EXPECT_EQ(b->getImageModeY(), Background::BORDER);
  EXPECT_TRUE(b->isColorClearEnabled() && b->isDepthClearEnabled());
  EXPECT_EQ(b->getCropWidth(), 0);
  b->setColor(static_cast<int32_t>(0x80FF0102u));
  EXPECT_EQ(static_cast<uint32_t>(b->getColor()), 0x80FF0102u);
  Owned<Image2D> rgb(Image2D::createMutable(ImageFormat::RGB, 64, 32));
  Owned<Image2D> alpha(Image2D::createMutable(ImageFormat::ALPHA, 4, 4));
  b->setImage(rgb.get());
  EXPECT_EQ(std::vector<int32_t>({b->getCropX(), b->getCropY(), b->getCropWidth(), b->getCropHeight()}),
            (std::vector<int32_t>{0, 0, 64, 32}));
  b->setImage(alpha.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(b->image, rgb.get());
  b->setImageMode(Background::REPEAT, Background::BORDER);
  EXPECT_EQ(b->getImageModeX(), Background::REPEAT);
  b->setImageMode(Background::REPEAT, 34);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(b->getImageModeY(), Background::BORDER);
  b->setCrop(0, 0, -1, 5);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(b->getCropWidth(), 64);
  b->setImage(nullptr);
  EXPECT_EQ(b->getCropWidth(), 64) << "removing the image keeps the crop";
}

TEST_F(AppearanceTest, BackgroundCropAnimation) {
  Owned<Background> b(Background::create());
  uint8_t ok = 1;
  const float crop[] = {1.4f, 2.6f, -5.0f, 10.0f};
  b->updateProperty(CROP, crop, 4, &ok);
  EXPECT_EQ(std::vector<int32_t>({b->getCropX(), b->getCropY(), b->getCropWidth(), b->getCropHeight()}),
            (std::vector<int32_t>{1, 3, 0, 10}));
  const float position[] = {-7.5f, 0.0f};
  b->updateProperty(CROP, position, 2, &ok);
  EXPECT_EQ(b->getCropX(), -8);
  EXPECT_EQ(b->getCropHeight(), 10) << "a two-component track leaves the animated size";
  Owned<Background> copy(Background::duplicate(b.get()));
  EXPECT_EQ(copy->animCropX, 0.0f) << "a copy's animated crop starts as the integer crop";
  b->setCrop(0, 0, 8, 8);
  EXPECT_EQ(std::vector<int32_t>({b->getCropX(), b->getCropY(), b->getCropWidth(), b->getCropHeight()}),
            (std::vector<int32_t>{0, 0, 8, 8}));
  const float alpha[] = {0.5f};
  b->updateProperty(ALPHA, alpha, 1, &ok);
  EXPECT_EQ(static_cast<uint32_t>(b->getColor()) >> 24, 0x80u);
  EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace vorn::m3g
