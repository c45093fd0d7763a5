// Natives of the engine tests' Java classes: a concrete Transformable, and animation tracks over
// constant curves.
#include <algorithm>
#include <vector>

#include "kernel/object_model.h"
#include "m3g/animation_controller.h"
#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/image2d.h"
#include "m3g/keyframe_sequence.h"
#include "m3g/mesh.h"
#include "m3g/transformable.h"
#include "tests/m3g/mesh_fixture.h"

using namespace vorn;
using namespace vorn::m3g;

namespace {

std::vector<Object3D*> animationData;

Transformable* duplicateTransformable(const Transformable* source) { return m3g_new<Transformable>(*source); }

}  // namespace

extern "C" {

int32_t m3gTestTransformableCreate() { return glue::staticNative<&m3g_new<Transformable>>(); }
int32_t m3gTestTransformableDuplicate() {
  return glue::staticNative<&duplicateTransformable, glue::Handle<Transformable>>();
}
void m3gTestTransformableFinalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<Transformable>>(); }

int32_t m3gTestStoredPixels() {
  return glue::staticNative<[](Image2D* image, PinnedArray<uint8_t>* out) -> int32_t {
    const size_t size = image->pixelBlockSize();
    std::copy_n(image->pixels, std::min<size_t>(size, static_cast<size_t>(out->count())), out->data());
    return static_cast<int32_t>(size);
  }, glue::Object<Image2D>, glue::Out<uint8_t>>();
}

}  // extern "C"

namespace {

int32_t drawMeshRecorded(Mesh* mesh, int32_t alpha, PinnedArray<int32_t>* state) {
  if (mesh == nullptr || state == nullptr || state->count() < 6) return -2;
  for (int32_t k = 0; k < mesh->getSubmeshCount(); ++k) {
    if (mesh->indexBuffer(k)->getMaxIndex() >= mesh->vertexBuffer->getVertexCount()) return -1;
  }
  vorn::m3g::testing::GLRecorder gl;
  vorn::m3g::testing::drawMesh(*mesh, alpha);
  const auto& calls = vorn::m3g::testing::GLRecorder::calls();
  std::fill_n(state->data(), state->count(), 0);
  for (const vorn::m3g::testing::GLCall& c : calls) {
    if (c.name == "glDrawElements") (*state)[0] += static_cast<int32_t>(c.args[1]);
    if (c.name == "glDrawArrays") (*state)[0] += static_cast<int32_t>(c.args[2]);
    if (c.name == "glVertexPointer") {
      const auto* p = reinterpret_cast<const int32_t*>(c.args[3]);
      std::copy_n(p, 3, state->data() + 1);
    }
    if (c.name == "glTexCoordPointer" && c.args[0] == 2) (*state)[4] = reinterpret_cast<const int32_t*>(c.args[3])[2];
    if (c.name == "glNormalPointer") (*state)[5] = 1;
  }
  return static_cast<int32_t>(calls.size());
}

}  // namespace

extern "C" {

int32_t m3gTestDrawMesh() {
  return glue::staticNative<&drawMeshRecorded, glue::Object<Mesh>, glue::Int, glue::Out<int32_t>>();
}

int32_t M3gTestSupport_makeTrack(ClassObject*, int32_t property, int32_t components, float value, float weight,
                                 int32_t validity) {
  // One STEP keyframe looping over `validity` ms, sampled at sequence time 0 (the controller
  // stands still): a constant curve whose value holds for the whole loop.
  KeyframeSequence* s = KeyframeSequence::create(1, components, KeyframeSequence::STEP);
  for (int32_t i = 0; i < components; ++i) s->keyValues[i] = value;
  s->duration = validity;
  s->repeatLoop = 1;
  s->needsPrepare = 0;
  auto* c = m3g_new<AnimationController>();
  c->weight = weight;
  c->speed = 0.0f;
  auto* t = m3g_new<AnimationTrack>(s, property);
  t->controller = c;
  animationData.push_back(s);
  animationData.push_back(c);
  return glue::handleOf(t);
}

void M3gTestSupport_releaseAnimationData(ClassObject*) {
  for (Object3D* o : animationData) Object3D::destroy(o);
  animationData.clear();
}

}  // extern "C"
