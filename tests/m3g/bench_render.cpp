// Throughput of drawing the demo's scene (a lit, textured cube, a blended sprite, a background) into
// a 240 x 240 RGB target: the engine with its renderer against the same GL call stream replayed by
// Mesa (llvmpipe, one thread), in one run. A benchmark, not a test: run m3g_render_bench by hand
// from an optimised build.
//
//   m3g_render_bench [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "m3g/appearance.h"
#include "m3g/background.h"
#include "m3g/camera.h"
#include "m3g/engine_testing.h"
#include "m3g/graphics3d.h"
#include "m3g/image2d.h"
#include "m3g/light.h"
#include "m3g/mesh.h"
#include "m3g/pinned_array.h"
#include "m3g/sprite3d.h"
#include "m3g/texture2d.h"
#include "m3g/vertex_array.h"
#include "m3g/vertex_buffer.h"
#include "m3g/world.h"
#include "tests/m3g/gl_log.h"

using namespace vorn::m3g;

namespace {

template <class T>
PinnedArray<T>* pinned(const std::vector<T>& v) {
  return PinnedArray<T>::copyOf(v.data(), static_cast<int32_t>(v.size()), nullptr);
}

// The demo scene; every object stays alive until the process ends.
World* demoScene(Mesh** cubeOut) {
  World* world = World::create();
  Camera* camera = Camera::create();
  camera->setPerspective(50.0f, 1.0f, 0.5f, 20.0f);
  camera->setTranslation(0.0f, 0.0f, 5.0f);
  world->linkChild(camera);
  world->setActiveCamera(camera);
  Light* sun = Light::create();
  sun->setOrientation(-30.0f, 1.0f, 1.0f, 0.0f);
  Light* ambient = Light::create();
  ambient->setMode(Light::AMBIENT);
  ambient->setIntensity(0.35f);
  world->linkChild(sun);
  world->linkChild(ambient);
  Background* background = Background::create();
  background->setColor(0x203060);
  world->setBackground(background);

  const std::vector<int16_t> p = {-1, -1, 1,  1,  -1, 1,  -1, 1,  1,  1,  1,  1,  1,  -1, -1, -1, -1, -1,
                                  1,  1,  -1, -1, 1,  -1, 1,  -1, 1,  1,  -1, -1, 1,  1,  1,  1,  1,  -1,
                                  -1, -1, -1, -1, -1, 1,  -1, 1,  -1, -1, 1,  1,  -1, 1,  1,  1,  1,  1,
                                  -1, 1,  -1, 1,  1,  -1, -1, -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1};
  const int normals[6][3] = {{0, 0, 127}, {0, 0, -127}, {127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, -127, 0}};
  std::vector<int8_t> n(72);
  std::vector<int16_t> t(48);
  for (int f = 0; f < 6; ++f) {
    for (int v = 0; v < 4; ++v) {
      const int i = f * 4 + v;
      for (int c = 0; c < 3; ++c) n[3 * i + c] = static_cast<int8_t>(normals[f][c]);
      t[2 * i] = static_cast<int16_t>(v & 1);
      t[2 * i + 1] = static_cast<int16_t>(1 - (v >> 1));
    }
  }
  VertexArray* positions = VertexArray::create(24, 3, 2);
  positions->setShorts(0, 24, pinned(p));
  VertexArray* normalArray = VertexArray::create(24, 3, 1);
  normalArray->setBytes(0, 24, pinned(n));
  VertexArray* texCoords = VertexArray::create(24, 2, 2);
  texCoords->setShorts(0, 24, pinned(t));
  VertexBuffer* vb = VertexBuffer::create();
  vb->setPositions(positions, 1.0f, nullptr);
  vb->setNormals(normalArray);
  vb->setTexCoords(0, texCoords, 1.0f, nullptr);
  std::vector<uint8_t> texels(8 * 8 * 3);
  for (int i = 0; i < 64; ++i) {
    const bool light = ((i ^ i >> 3) & 1) == 0;
    texels[3 * i] = light ? 0xF0 : 0xE0;
    texels[3 * i + 1] = light ? 0xC0 : 0x40;
    texels[3 * i + 2] = light ? 0x30 : 0x20;
  }
  Texture2D* texture = Texture2D::create(Image2D::createPixels(ImageFormat::RGB, 8, 8, pinned(texels)));
  Appearance* look = Appearance::create();
  look->setMaterial(Material::create(nullptr));
  look->setTexture(0, texture);
  look->setPolygonMode(PolygonMode::create(nullptr));
  TriangleStripArray* strips = TriangleStripArray::createImplicit(0, pinned(std::vector<int32_t>{4, 4, 4, 4, 4, 4}));
  Mesh* cube = Mesh::create(vb, {&strips, 1, true}, {&look, 1, true});
  cube->setOrientation(27.0f, 1.0f, 1.0f, 0.3f);
  world->linkChild(cube);

  std::vector<uint8_t> disc(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    const int dx = 2 * (i % 16) - 15, dy = 2 * (i / 16) - 15, d = dx * dx + dy * dy;
    disc[4 * i] = 0xFF;
    disc[4 * i + 1] = 0xF0;
    disc[4 * i + 2] = 0x80;
    disc[4 * i + 3] = static_cast<uint8_t>(d < 120 ? 0xE0 : d < 225 ? 0x80 : 0);
  }
  Appearance* spriteLook = Appearance::create();
  CompositingMode* blend = CompositingMode::create();
  blend->setBlending(CompositingMode::ALPHA);
  spriteLook->setCompositingMode(blend);
  Sprite3D* sprite = Sprite3D::create(true, Image2D::createPixels(ImageFormat::RGBA, 16, 16, pinned(disc)), spriteLook);
  sprite->setTranslation(1.2f, 0.9f, 1.0f);
  world->linkChild(sprite);
  *cubeOut = cube;
  return world;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  Graphics3D* context = Graphics3D::create();
  if (context == nullptr) return 1;
  m3g_overrideContext(true, context);
  Mesh* cube = nullptr;
  World* world = demoScene(&cube);
  Image2D* target = Image2D::createMutable(ImageFormat::RGB, 240, 240);
  auto frame = [&] {
    context->bindTargetImage2D(target, 0x100);
    context->renderWorld(world);
    context->releaseTargetImage2D();
  };
  // One frame through the call log, for Mesa; then ours, timed.
  const std::string log = "m3g_render_bench.gllog";
  {
    testing::GLLog recorder;
    frame();
    if (!recorder.save(log, 240, 240, false)) return 1;
  }
  frame();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const std::chrono::duration<double> ours = std::chrono::steady_clock::now() - t0;
  const double oursPerFrame = ours.count() / frames;

  const std::string command = "LP_NUM_THREADS=1 " + std::string(VORN_M3G_MESA_REPLAY) + " " + log + " " +
                              std::to_string(frames);
  std::FILE* p = popen(command.c_str(), "r");
  double mesaPerFrame = 0.0;
  if (p == nullptr || std::fscanf(p, "%lf", &mesaPerFrame) != 1 || pclose(p) != 0) {
    std::fprintf(stderr, "m3g_render_bench: the Mesa replay failed\n");
    return 1;
  }
  std::printf("demo scene 240x240, %d frames: ours %.1f us/frame, Mesa llvmpipe (1 thread) %.1f us/frame, "
              "ratio Mesa/ours %.2f\n",
              frames, oursPerFrame * 1e6, mesaPerFrame * 1e6, mesaPerFrame / oursPerFrame);
  return 0;
}
