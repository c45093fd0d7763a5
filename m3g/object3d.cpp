// Object3D: the track list, its ordering and the blend of tracks into property values.
#include "m3g/object3d.h"

#include <algorithm>
#include <cstring>

#include "m3g/animation_track.h"
#include "m3g/glue.h"
#include "m3g/values.h"

namespace vorn::m3g {

// ---- TrackArray ----------------------------------------------------------------------------------

TrackArray* TrackArray::create() { return m3g_new<TrackArray>(); }

// The copy shares the source's track pointers and does not copy the tracks. When the resize fails,
// the new array is returned with no tracks.
TrackArray* TrackArray::copy(const TrackArray& source) {
  TrackArray* a = create();
  if (a == nullptr || source.count == 0) return a;
  if (a->resize(source.count)) std::memcpy(a->items, source.items, source.count * sizeof(AnimationTrack*));
  return a;
}

void TrackArray::destroy(TrackArray* array) {
  if (array == nullptr) return;
  m3g_free(array->items);
  m3g_delete(array);
}

// Allocates a block of exactly n entries and keeps the first min(count, n) of them. Growing from 3
// to 4 copies 3 entries and leaves items[3] unset, so the caller must fill it.
bool TrackArray::resize(int32_t n) {
  if (n <= 0) {
    m3g_free(items);
    items = nullptr;
    count = 0;
    return true;
  }
  auto** fresh = static_cast<AnimationTrack**>(m3g_alloc(static_cast<size_t>(n) * sizeof(AnimationTrack*)));
  if (fresh == nullptr) return false;
  const int32_t kept = std::min(count, n);
  if (kept > 0) std::memcpy(fresh, items, kept * sizeof(AnimationTrack*));
  m3g_free(items);
  items = fresh;
  count = n;
  return true;
}

// Searches from the end, so only the last occurrence is removed. For [A, B, A], removing A takes
// index 2, moves 0 entries and leaves [A, B].
bool TrackArray::remove(const AnimationTrack* track) {
  for (int32_t i = count - 1; i >= 0; --i) {
    if (items[i] != track) continue;
    std::memmove(items + i, items + i + 1, (count - 1 - i) * sizeof(AnimationTrack*));
    // Shrinking keeps the block (a spare entry at its end), so a removal cannot run out of memory.
    if (--count == 0) resize(0);
    return true;
  }
  return false;
}

// ---- Object3D -------------------------------------------------------------------------------------

Object3D::Object3D(const Object3D& source) {
  if (source.trackArray != nullptr) trackArray = TrackArray::copy(*source.trackArray);
}

Object3D::~Object3D() { TrackArray::destroy(trackArray); }

int32_t Object3D::acceptsTrack(const AnimationTrack&) const { return 0; }

void Object3D::updateProperty(int32_t, const float*, int32_t, uint8_t* ok) { *ok = 0; }

int32_t Object3D::getType() const { return O3D_GENERAL; }

// The ok flag is only needed by applyAnimation's callers, so it is dropped here.
int32_t Object3D::animate(int32_t worldTime) {
  uint8_t ok = 1;
  return applyAnimation(worldTime, &ok);
}

// Relies on the tracks being sorted by target property, as insertAnimationTrack and
// setAnimationTracks keep them, so each property's tracks are consecutive. The shared accumulator
// is scratch space that is refilled for each group. The result is the smallest validity over all
// tracks: 500 and 200 give 200, and a negative minimum gives kValidForever.
int32_t Object3D::applyAnimation(int32_t worldTime, uint8_t* ok) {
  const int32_t count = trackCount();
  if (count < 1) return kValidForever;
  float* accumulator = globals().animationAccumulator;
  int32_t validity = kValidForever;
  int32_t i = 0;
  while (i < count) {
    // One group: the consecutive tracks of one property, summed with their weights.
    const int32_t property = track(i)->getTargetProperty();
    const int32_t n = track(i)->componentCount();
    std::fill_n(accumulator, n, 0.0f);
    float weightSum = 0.0f;
    do {
      const TrackContribution c = track(i)->getContribution(worldTime, accumulator);
      weightSum = c.weight + weightSum;
      validity = std::min(validity, m3g_floatToInt(c.validity));
      ++i;
    } while (i < count && track(i)->getTargetProperty() == property);
    // A sequence that could not be sampled (its exception is pending) applies nothing.
    if (m3g_getPendingException() != nullptr) return kValidForever;
    // When a group's summed weight is zero or less, its property keeps its current value.
    if (weightSum > 0.0f) {
      updateProperty(property, accumulator, n, ok);
      if (*ok == 0) return kValidForever;
    }
  }
  return validity < 0 ? kValidForever : validity;
}

// The new track goes before the first track with a greater property, so it comes after the
// existing tracks of its own property. For properties [2, 2, 5], inserting a 2 gives [2, 2, new 2,
// 5]. Every track of the same property is checked for a matching component count before any of the
// list changes.
void Object3D::insertAnimationTrack(AnimationTrack* newTrack) {
  if (newTrack == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (trackArray == nullptr) trackArray = TrackArray::create();
  // Returns when any exception is pending.
  if (m3g_getPendingException() != nullptr) return;
  const int32_t n = newTrack->componentCount();
  const int32_t p = newTrack->getTargetProperty();
  TrackArray& a = *trackArray;
  int32_t at = a.count;
  for (int32_t j = 0; j < a.count; ++j) {
    const int32_t q = a.items[j]->getTargetProperty();
    if (q == p && a.items[j]->componentCount() != n) {
      m3g_setPendingException(JavaException::IllegalArgument);
      return;
    }
    if (q > p) {
      at = j;
      break;
    }
  }
  // The grown block has an unset last slot. The memmove shifts the count - 1 - at entries from the
  // insertion point onwards, which covers that slot.
  if (!a.resize(a.count + 1)) return;
  std::memmove(a.items + at + 1, a.items + at, (a.count - 1 - at) * sizeof(AnimationTrack*));
  a.items[at] = newTrack;
}

// Replaces the whole list. Checking for null tracks first means a failed call leaves the old list
// in place. An empty input removes the list.
void Object3D::setAnimationTracks(AnimationTrack* const* tracks, int32_t n) {
  if (m3g_getPendingException() != nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    if (tracks[i] == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  }
  if (n <= 0) {
    TrackArray::destroy(trackArray);
    trackArray = nullptr;
    return;
  }
  // The sort runs in a fresh block, so a component-count mismatch frees it and still leaves the
  // old list unchanged.
  auto** items = static_cast<AnimationTrack**>(m3g_alloc(static_cast<size_t>(n) * sizeof(AnimationTrack*)));
  if (items == nullptr) return;
  // Insertion sort into the fresh array: stable, so tracks of one property keep their order.
  for (int32_t i = 0; i < n; ++i) {
    AnimationTrack* t = tracks[i];
    const int32_t p = t->getTargetProperty();
    int32_t at = i;
    for (int32_t j = 0; j < i; ++j) {
      const int32_t q = items[j]->getTargetProperty();
      if (q == p && items[j]->componentCount() != t->componentCount()) {
        m3g_setPendingException(JavaException::IllegalArgument);
        m3g_free(items);
        return;
      }
      if (q > p) {
        at = j;
        break;
      }
    }
    // Moves the i - at already-sorted entries from at onwards up by one to open slot at.
    std::memmove(items + at + 1, items + at, (i - at) * sizeof(AnimationTrack*));
    items[at] = t;
  }
  if (trackArray == nullptr) trackArray = TrackArray::create();
  if (trackArray == nullptr) {
    m3g_free(items);
    return;
  }
  // The array object is reused, and only its item block is swapped for the sorted one.
  m3g_free(trackArray->items);
  trackArray->items = items;
  trackArray->count = n;
}

// When the last track is removed, the array is destroyed and trackArray goes back to null.
void Object3D::removeAnimationTrack(const AnimationTrack* t) {
  if (trackArray == nullptr || !trackArray->remove(t)) return;
  if (trackArray->count == 0) {
    TrackArray::destroy(trackArray);
    trackArray = nullptr;
  }
}

}  // namespace vorn::m3g

// ---- Natives of Object3D ----------------------------------------------------------------------------

namespace vorn::m3g {
namespace {

// An AnimationTrack[] argument (a null element gives null, which the track list refuses).
using Tracks = glue::ObjectList<AnimationTrack>;

using Self = glue::Receiver<Object3D>;
using Track = glue::HandleWord<AnimationTrack>;

}  // namespace
}  // namespace vorn::m3g

using namespace vorn::m3g;

extern "C" {

int32_t m3g_Object3D_animate() { return glue::instanceNative<&Object3D::animate, Self, glue::Int>(); }

void m3g_Object3D_addAnimationTracks() {
  glue::instanceNative<[](Object3D* o, Tracks::List l) {
    // A null array raises NullPointerException here. Null elements are passed on to
    // addAnimationTracks.
    if (!l.present) return m3g_setPendingException(JavaException::NullPointer);
    o->addAnimationTracks(l.items, l.count);
  }, Self, Tracks>();
}

int32_t m3g_Object3D_isCompatible() { return glue::instanceNative<&Object3D::isCompatible, Self, Track>(); }

void m3g_Object3D_removeAnimationTrack() {
  glue::instanceNative<&Object3D::removeAnimationTrack, Self, Track>();
}

void m3g_Object3D_addAnimationTrack() { glue::instanceNative<&Object3D::addAnimationTrack, Self, Track>(); }

}  // extern "C"
