// Natives of the engine tests' Java classes: a concrete Transformable, and animation tracks over
// constant curves (the stand-in sampling of fake_keyframe_sequence.cpp).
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
  auto* s = m3g_new<KeyframeSequence>();
  s->componentCount = static_cast<uint8_t>(components);
  s->keyValues = static_cast<float*>(m3g_alloc(sizeof(float) * components));
  for (int32_t i = 0; i < components; ++i) s->keyValues[i] = value;
  s->duration = validity;
  auto* c = m3g_new<AnimationController>();
  c->weight = weight;
  auto* t = m3g_new<AnimationTrack>(s, property);
  t->controller = c;
  animationData.push_back(s);
  animationData.push_back(c);
  return glue::handleOf(t);
}

void M3gTestSupport_releaseAnimationData(ClassObject*) {
  for (Object3D* o : animationData) {
    if (auto* s = dynamic_cast<KeyframeSequence*>(o)) m3g_free(s->keyValues);
    Object3D::destroy(o);
  }
  animationData.clear();
}

}  // extern "C"
