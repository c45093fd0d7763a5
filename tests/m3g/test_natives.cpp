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
#include "m3g/transformable.h"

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
