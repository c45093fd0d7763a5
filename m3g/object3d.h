// Object3D: the base of every engine object, with its animation-track list and the blending of
// animation tracks into property values.
//
// An engine object is the peer of one Java object, whose int field `handle` holds its address. It
// lives from its creation native to its peer's finalizer, and the Java side keeps alive every Java
// object whose engine object another engine object points to (the tracks of the list included),
// so engine objects keep no reference counts.
#pragma once

#include <cstdint>

#include "m3g/engine.h"

namespace vorn::m3g {

class AnimationTrack;

// getType: bit 2 is set in every Node's code, bit 4 as well in Group's and World's; the remaining
// bits tell the leaf class.
enum TypeCode : int32_t {
  O3D_GENERAL = 1,
  O3D_NODE = 2,
  O3D_GROUP = 6,
  O3D_SKINNEDMESH = 10,
  O3D_MORPHINGMESH = 18,
  O3D_MESH = 34,
  O3D_LIGHT = 66,
  O3D_WORLD = 134,
  O3D_SPRITE3D = 258,
  O3D_CAMERA = 514,
};
inline constexpr int32_t kTypeNodeBit = 2;
inline constexpr int32_t kTypeGroupBit = 4;

// The animatable properties: the values of the Java constants of AnimationTrack.
enum AnimationProperty : int32_t {
  ALPHA = 256,
  AMBIENT_COLOR = 257,
  COLOR = 258,
  CROP = 259,
  DENSITY = 260,
  DIFFUSE_COLOR = 261,
  EMISSIVE_COLOR = 262,
  FAR_DISTANCE = 263,
  FIELD_OF_VIEW = 264,
  INTENSITY = 265,
  MORPH_WEIGHTS = 266,
  NEAR_DISTANCE = 267,
  ORIENTATION = 268,
  PICKABILITY = 269,
  SCALE = 270,
  SHININESS = 271,
  SPECULAR_COLOR = 272,
  SPOT_ANGLE = 273,
  SPOT_EXPONENT = 274,
  TRANSLATION = 275,
  VISIBILITY = 276,
};
inline constexpr int32_t kFirstAnimationProperty = ALPHA;
inline constexpr int32_t kLastAnimationProperty = VISIBILITY;

// Validity of an animated value that needs no re-evaluation.
inline constexpr int32_t kValidForever = 0x7FFFFFFF;

// The tracks of one object, in ascending order of target property; tracks of one property keep
// their insertion order and share one component count. The item array holds `count` entries
// (growing reallocates it to the exact size; a removal may leave one spare entry at its end). A
// copied object shares its tracks (the pointers are copied).
struct TrackArray {
  AnimationTrack** items = nullptr;
  int32_t count = 0;

  // An empty array, or null with OutOfMemoryError pending.
  static TrackArray* create();
  // A new array with the source's items; empty (with OutOfMemoryError pending) when the items do
  // not fit, null when the record itself does not.
  static TrackArray* copy(const TrackArray& source);
  static void destroy(TrackArray* array);
  // Reallocates the items to exactly n entries, keeping the first min(count, n); false (array
  // unchanged, OutOfMemoryError pending) when the allocation fails.
  bool resize(int32_t n);
  // Removes the last item equal to track; false when there is none.
  bool remove(const AnimationTrack* track);
};

class Object3D {
 public:
  virtual ~Object3D();

  // Blends the object's own tracks at a world time (ms) and hands each property's weighted sum to
  // updateProperty; returns how long the result stays valid (ms). *ok becomes 0 when a property
  // was not taken, which ends the blend.
  virtual int32_t applyAnimation(int32_t worldTime, uint8_t* ok);
  // 1 when the class animates the track's target property.
  virtual int32_t acceptsTrack(const AnimationTrack& track) const;
  // Takes the blended values of one property (count components, not divided by the weight sum);
  // writes 0 to *ok when the property is not one of the class's.
  virtual void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok);
  virtual int32_t getType() const;

  // The deleting destructor of the peer's finalizer.
  static void destroy(Object3D* object) { m3g_delete(object); }

  int32_t animate(int32_t worldTime);
  int32_t isCompatible(const AnimationTrack* track) const { return track != nullptr && acceptsTrack(*track); }
  void addAnimationTrack(AnimationTrack* track) { insertAnimationTrack(track); }
  void addAnimationTracks(AnimationTrack* const* tracks, int32_t n) { setAnimationTracks(tracks, n); }
  void removeAnimationTrack(const AnimationTrack* track);

  // Inserts a track at its place in the list; IllegalArgumentException (list unchanged) when the
  // property is animated already with another component count, NullPointerException for null.
  void insertAnimationTrack(AnimationTrack* track);
  // Replaces the whole list by tracks[0..n-1], sorted. The new list is built apart: when a track
  // does not fit (IllegalArgumentException), is null (NullPointerException) or memory runs out,
  // the old list stays as it was.
  void setAnimationTracks(AnimationTrack* const* tracks, int32_t n);

  int32_t trackCount() const { return trackArray == nullptr ? 0 : trackArray->count; }
  AnimationTrack* track(int32_t i) const { return trackArray->items[i]; }

  TrackArray* trackArray = nullptr;

 protected:
  Object3D() = default;
  // Duplication: the copy shares the source's tracks (TrackArray::copy).
  Object3D(const Object3D& source);
  Object3D& operator=(const Object3D&) = delete;
};

}  // namespace vorn::m3g
