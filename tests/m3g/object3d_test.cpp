// Object3D: the engine allocator and pending exception, the track list, the blend of tracks into
// property values, and the shared value functions.
#include <cmath>
#include <limits>

#include "m3g/animation_controller.h"
#include "m3g/animation_track.h"
#include "m3g/keyframe_sequence.h"
#include "m3g/object3d.h"
#include "m3g/values.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
namespace {

using testing::M3gTest;

// An object that animates every property and records what the blend hands it.
class Recorder : public Object3D {
 public:
  // One call of updateProperty: the property id and a copy of the count values the blend handed
  // over.
  struct Update {
    int32_t property;
    std::vector<float> values;
  };
  // Accepting every track lets any property be added, so the tests reach the list and blend rules
  // without per-class filtering.
  int32_t acceptsTrack(const AnimationTrack&) const override { return 1; }
  // The values are copied because the pointer may be reused for the next property. Clearing *ok
  // for the refused property is what ARefusedPropertyEndsTheBlend uses to stop the blend.
  void updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) override {
    updates.push_back({property, std::vector<float>(values, values + count)});
    if (property == refused) *ok = 0;
  }
  std::vector<Update> updates;
  // With -1, no property used in these tests is refused.
  int32_t refused = -1;
};

// Tracks over constant sequences: value, weight and validity per track.
class TrackTest : public M3gTest {
 protected:
  // Tracks are deleted before the controllers and sequences they point to. keyValues came from
  // m3g_alloc, so it is released with m3g_free before its sequence; the base TearDown runs last.
  void TearDown() override {
    for (AnimationTrack* t : tracks_) m3g_delete(t);
    for (AnimationController* c : controllers_) m3g_delete(c);
    for (KeyframeSequence* s : sequences_) {
      m3g_free(s->keyValues);
      m3g_delete(s);
    }
    M3gTest::TearDown();
  }

  // Builds a constant sequence with componentCount values and duration set to the wanted validity.
  // It gives the track a controller with the given weight and records all three for TearDown; the
  // uint8_t count holds the 200-component case.
  AnimationTrack* track(int32_t property, std::vector<float> values, float weight = 1.0f,
                        int32_t validity = kValidForever) {
    auto* s = m3g_new<KeyframeSequence>();
    s->componentCount = static_cast<uint8_t>(values.size());
    s->keyValues = static_cast<float*>(m3g_alloc(values.size() * sizeof(float)));
    std::copy(values.begin(), values.end(), s->keyValues);
    s->duration = validity;
    sequences_.push_back(s);
    auto* c = m3g_new<AnimationController>();
    c->weight = weight;
    controllers_.push_back(c);
    auto* t = m3g_new<AnimationTrack>(s, property);
    t->controller = c;
    tracks_.push_back(t);
    return t;
  }

  // Lists the target property of each track in stored order, so tests can check the sort without
  // naming tracks.
  static std::vector<int32_t> order(const Object3D& o) {
    std::vector<int32_t> p;
    for (int32_t i = 0; i < o.trackCount(); ++i) p.push_back(o.track(i)->getTargetProperty());
    return p;
  }
  static std::vector<AnimationTrack*> items(const Object3D& o) {
    std::vector<AnimationTrack*> v;
    for (int32_t i = 0; i < o.trackCount(); ++i) v.push_back(o.track(i));
    return v;
  }

  std::vector<AnimationTrack*> tracks_;
  std::vector<AnimationController*> controllers_;
  std::vector<KeyframeSequence*> sequences_;
};

// Zero-byte requests return null without setting an exception. m3g_failAllocationsAfter(0) lets no
// allocation succeed, so the 16-byte request fails and leaves OutOfMemory pending. The first
// pending exception then holds until takePending clears the slot.
TEST_F(M3gTest, AllocatorGivesNullForZeroBytesAndReportsFailureOnce) {
  EXPECT_EQ(m3g_alloc(0), nullptr);
  EXPECT_EQ(takePending(), "");
  m3g_failAllocationsAfter(0);
  EXPECT_EQ(m3g_alloc(16), nullptr);
  m3g_setPendingException(JavaException::IllegalArgument);  // a later failure does not replace it
  EXPECT_EQ(takePending(), testing::kOutOfMemory);
  EXPECT_EQ(takePending(), "");  // taking empties the slot
}

TEST_F(M3gTest, ExceptionTableNamesTheSevenClasses) {
  // Each code is set and taken on its own, so a wrong mapping shows up as a mismatched name.
  const std::vector<std::pair<JavaException, std::string>> table = {
      {JavaException::IllegalArgument, testing::kIllegalArgument},
      {JavaException::OutOfMemory, testing::kOutOfMemory},
      {JavaException::Arithmetic, testing::kArithmetic},
      {JavaException::IllegalState, testing::kIllegalState},
      {JavaException::IndexOutOfBounds, testing::kIndexOutOfBounds},
      {JavaException::NullPointer, testing::kNullPointer},
      {JavaException::IO, testing::kIO}};
  for (const auto& [code, name] : table) {
    m3g_setPendingException(code);
    EXPECT_EQ(takePending(), name);
  }
}

// Added as 275, 268, 275, 270, the list comes back as 268, 270, 275, 275. It is sorted by
// property, and the two TRANSLATION tracks keep the order they were added in.
TEST_F(TrackTest, TracksAreKeptInPropertyOrderWithInsertionOrderWithinAProperty) {
  AnimationTrack* t275a = track(TRANSLATION, {1, 2, 3});
  AnimationTrack* t268 = track(ORIENTATION, {0, 0, 0, 1});
  AnimationTrack* t275b = track(TRANSLATION, {4, 5, 6});
  AnimationTrack* t270 = track(SCALE, {1});
  const std::vector<AnimationTrack*> expected = {t268, t270, t275a, t275b};

  Recorder one;
  for (AnimationTrack* t : {t275a, t268, t275b, t270}) one.addAnimationTrack(t);
  EXPECT_EQ(order(one), (std::vector<int32_t>{268, 270, 275, 275}));
  EXPECT_EQ(items(one), expected);

  Recorder all;
  AnimationTrack* const list[] = {t275a, t268, t275b, t270};
  // Adding the whole list at once must give exactly the order built by single adds.
  all.addAnimationTracks(list, 4);
  EXPECT_EQ(items(all), expected);
}

// TRANSLATION already has a 3-component track, so the 4-component one raises IllegalArgument and
// is not stored. ALPHA, being a different property, is unaffected and sorts first.
TEST_F(TrackTest, AComponentCountThatDiffersFromThePropertysOtherTracksIsRefused) {
  AnimationTrack* three = track(TRANSLATION, {1, 2, 3});
  AnimationTrack* alpha = track(ALPHA, {1});
  AnimationTrack* four = track(TRANSLATION, {1, 2, 3, 4});
  Recorder o;
  o.addAnimationTrack(three);
  o.addAnimationTrack(alpha);
  o.addAnimationTrack(four);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(items(o), (std::vector<AnimationTrack*>{alpha, three}));

  // Replacing the whole list with a bad one keeps the old list.
  AnimationTrack* const bad[] = {alpha, three, four};
  // A replacement list containing one bad track is rejected whole, and the previous list stays in
  // place.
  o.addAnimationTracks(bad, 3);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(items(o), (std::vector<AnimationTrack*>{alpha, three}));
}

TEST_F(TrackTest, ReplacingTheListOfAnObjectWithTracksBuildsAFreshList) {
  Recorder o;
  AnimationTrack* a = track(ALPHA, {1});
  o.addAnimationTrack(a);
  std::vector<AnimationTrack*> many;
  // (i * 7) % 21 cycles 0, 7, 14, 0, ..., giving 17 one-component tracks for each of three
  // properties. The earlier ALPHA track is dropped, so the count is exactly 51.
  for (int i = 0; i < 51; ++i) many.push_back(track(kFirstAnimationProperty + (i * 7) % 21, {float(i)}));
  o.addAnimationTracks(many.data(), static_cast<int32_t>(many.size()));
  ASSERT_EQ(o.trackCount(), 51);
  for (int32_t i = 1; i < 51; ++i) EXPECT_LE(o.track(i - 1)->getTargetProperty(), o.track(i)->getTargetProperty());
  // Replacing with an empty list releases the array instead of keeping an empty one.
  o.addAnimationTracks(nullptr, 0);
  EXPECT_EQ(o.trackArray, nullptr);
}

TEST_F(TrackTest, RemovingTracks) {
  Recorder o;
  AnimationTrack* a = track(ALPHA, {1});
  AnimationTrack* b = track(COLOR, {1, 1, 1});
  // Removing from an object with no list, or removing a track it does not hold, leaves the list as
  // it was.
  o.removeAnimationTrack(a);  // no list yet
  o.addAnimationTrack(a);
  o.removeAnimationTrack(b);  // not in the list
  EXPECT_EQ(items(o), std::vector<AnimationTrack*>{a});
  o.addAnimationTrack(b);
  o.removeAnimationTrack(a);
  EXPECT_EQ(items(o), std::vector<AnimationTrack*>{b});
  o.removeAnimationTrack(b);
  EXPECT_EQ(o.trackArray, nullptr);
}

// With 0 and then 1 successful allocations allowed, the add and the replacement may fail part-way.
// When one did fail, the list must still hold a first. If nothing failed, the round has nothing to
// check.
TEST_F(TrackTest, EveryAllocationFailureLeavesTheListAsItWas) {
  AnimationTrack* a = track(ALPHA, {1});
  AnimationTrack* b = track(COLOR, {1, 1, 1});
  AnimationTrack* c = track(DENSITY, {1});
  for (int successes = 0; successes < 2; ++successes) {
    Recorder o;
    o.addAnimationTrack(a);
    m3g_failAllocationsAfter(successes);
    o.addAnimationTrack(b);
    AnimationTrack* const list[] = {c, b, a};
    o.addAnimationTracks(list, 3);
    // -1 lifts the allocation limit so that takePending and the checks run normally.
    m3g_failAllocationsAfter(-1);
    const std::string pending = takePending();
    if (pending.empty()) continue;
    EXPECT_EQ(pending, testing::kOutOfMemory);
    EXPECT_GE(o.trackCount(), 1);
    EXPECT_EQ(o.track(0), a);
  }
}

TEST_F(TrackTest, ACopySharesTheTracks) {
  Recorder o;
  AnimationTrack* a = track(ALPHA, {1});
  o.addAnimationTrack(a);
  Recorder copy(o);
  EXPECT_EQ(items(copy), std::vector<AnimationTrack*>{a});
  // The copy holds the same track pointers in an array of its own.
  EXPECT_NE(copy.trackArray, o.trackArray);
}

TEST_F(TrackTest, WeightedTracksHandOnTheUnnormalisedSum) {
  Recorder o;
  o.addAnimationTrack(track(DENSITY, {4.0f}, 0.5f));
  o.addAnimationTrack(track(DENSITY, {8.0f}, 0.25f));
  o.animate(0);
  ASSERT_EQ(o.updates.size(), 1u);
  EXPECT_EQ(o.updates[0].property, DENSITY);
  // 0.5 × 4 + 0.25 × 8 = 4, not divided by the total weight 0.75, which would give 5.33.
  EXPECT_EQ(o.updates[0].values, std::vector<float>{4.0f});  // 0.5 x 4 + 0.25 x 8, not / 0.75
}

TEST_F(TrackTest, APropertyWhoseTracksAllWeighNothingIsLeftAlone) {
  Recorder o;
  o.addAnimationTrack(track(DENSITY, {4.0f}, 0.0f));
  o.addAnimationTrack(track(INTENSITY, {2.0f}, 1.0f));
  // DENSITY's only track has weight 0, so its total weight is 0 and it gets no update at all;
  // INTENSITY still does.
  o.animate(0);
  ASSERT_EQ(o.updates.size(), 1u);
  EXPECT_EQ(o.updates[0].property, INTENSITY);
}

TEST_F(TrackTest, ARefusedPropertyEndsTheBlend) {
  Recorder o;
  o.refused = DENSITY;
  o.addAnimationTrack(track(ALPHA, {1.0f}, 1.0f, 10));
  o.addAnimationTrack(track(DENSITY, {1.0f}));
  o.addAnimationTrack(track(INTENSITY, {1.0f}));
  // The blend stops after DENSITY is refused, so INTENSITY never arrives. The result is
  // kValidForever rather than the ALPHA track's 10.
  EXPECT_EQ(o.animate(0), kValidForever);
  ASSERT_EQ(o.updates.size(), 2u);
  EXPECT_EQ(o.updates[1].property, DENSITY);
}

TEST_F(TrackTest, ValidityIsTheSmallestOfTheTracks) {
  Recorder none;
  EXPECT_EQ(none.animate(0), kValidForever);

  Recorder o;
  o.addAnimationTrack(track(ALPHA, {1.0f}, 1.0f, 300));
  o.addAnimationTrack(track(DENSITY, {1.0f}, 1.0f, 40));
  // min(300, 40) = 40. The -5 case below shows that a negative validity yields kValidForever, not
  // a negative time.
  EXPECT_EQ(o.animate(0), 40);

  Recorder negative;
  negative.addAnimationTrack(track(ALPHA, {1.0f}, 1.0f, -5));
  EXPECT_EQ(negative.animate(0), kValidForever);

  // A track without a controller reports the float 2147483648.0, which converts to the largest
  // int instead of overflowing.
  Recorder free;
  AnimationTrack* t = track(ALPHA, {1.0f});
  t->controller = nullptr;
  free.addAnimationTrack(t);
  EXPECT_EQ(free.animate(0), kValidForever);
  EXPECT_TRUE(free.updates.empty());
}

// The active interval is [1000, 2000). At 400 the track is inactive until 1000, giving validity
// 600. At 1500 the sequence's 200 applies and 1 × 2 is added to acc. At 1900 the end, 100 away,
// comes first. From 2000 on, the weight is 0 and no change ever comes.
TEST_F(TrackTest, ActiveIntervalsWeightAndTimeTheTrack) {
  AnimationTrack* t = track(ALPHA, {2.0f}, 1.0f, 200);
  t->controller->activeStart = 1000;
  t->controller->activeEnd = 2000;
  float acc[1] = {0.0f};
  struct Case {
    int32_t time;
    float weight;
    float validity;
    float accumulated;
  };
  for (const Case& c : {Case{400, 0.0f, 600.0f, 0.0f}, Case{1500, 1.0f, 200.0f, 2.0f}, Case{1900, 1.0f, 100.0f, 2.0f},
                        Case{2000, 0.0f, 2147483648.0f, 0.0f}}) {
    // getContribution adds into acc, so each case starts from zero.
    acc[0] = 0.0f;
    const TrackContribution r = t->getContribution(c.time, acc);
    EXPECT_EQ(r.weight, c.weight) << c.time;
    EXPECT_EQ(r.validity, c.validity) << c.time;
    EXPECT_EQ(acc[0], c.accumulated) << c.time;
  }
  // Distances beyond the int range are kept in 64 bits and saturate.
  t->controller->activeStart = std::numeric_limits<int32_t>::max();
  t->controller->activeEnd = std::numeric_limits<int32_t>::max();
  t->controller->activeStart -= 1;
  // From INT_MIN to INT_MAX - 1 is about 2^32, past the int range, so validity saturates at
  // 2147483648.
  EXPECT_EQ(t->getContribution(std::numeric_limits<int32_t>::min(), acc).validity, 2147483648.0f);
}

TEST_F(TrackTest, TracksOf200ComponentsBlendEveryComponent) {
  std::vector<float> values(200);
  for (int i = 0; i < 200; ++i) values[i] = float(i);
  Recorder o;
  o.addAnimationTrack(track(MORPH_WEIGHTS, values, 0.5f));
  o.addAnimationTrack(track(MORPH_WEIGHTS, values, 0.5f));
  o.animate(0);
  ASSERT_EQ(o.updates.size(), 1u);
  // 0.5 × i + 0.5 × i returns i exactly for each of the 200 components, so all of them must be
  // blended.
  EXPECT_EQ(o.updates[0].values, values);
}

TEST(M3gValues, RoundToInt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<float, int32_t>> cases = {
      {2.5f, 3},           {-2.5f, -3},          {2.49f, 2},          {0.0f, 0},
      {3.0e9f, 0x7FFFFFFF}, {-3.0e9f, -0x7FFFFFFF}, {2147483648.0f, 0x7FFFFFFF}, {nan, 0},
      {std::numeric_limits<float>::infinity(), 0x7FFFFFFF}};
  // Halves round away from zero (2.5 → 3, -2.5 → -3). Large values saturate to ±0x7FFFFFFF, not
  // INT_MIN. NaN gives 0, and infinity gives the maximum.
  for (const auto& [x, expected] : cases) EXPECT_EQ(m3g_roundToInt(x), expected) << x;
}

TEST(M3gValues, ClampAndPackColor) {
  EXPECT_EQ(m3g_clampf(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(m3g_clampf(2.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(m3g_clampf(0.25f, 0.0f, 1.0f), 0.25f);
  const int32_t one[] = {0x8000};
  // A single component is alpha: 0x8000, half of 0x10000, gives alpha 0x80, and RGB stays 0xFF.
  EXPECT_EQ(m3g_packColor(one, 1), 0x80FFFFFFu);
  const int32_t four[] = {0x10000, 0, 0x8000, 0x20000};
  // Four components map RGBA to ARGB. Alpha 2.0 clamps to 0xFF, R 1.0 gives 0xFF, G 0 gives 0x00,
  // and B 0.5 gives 0x80.
  EXPECT_EQ(m3g_packColor(four, 4), 0xFFFF0080u);
  const int32_t three[] = {-5, 0x10000, 0x7FFFFFFF};
  // With three components alpha stays 0xFF. -5 clamps to 0, and 0x7FFFFFFF clamps to 0xFF.
  EXPECT_EQ(m3g_packColor(three, 3), 0xFF00FFFFu);
}

TEST(M3gValues, FloatConversionsSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(m3g_floatToInt(nan), 0);
  EXPECT_EQ(m3g_floatToInt(1e20f), 0x7FFFFFFF);
  // Unlike m3g_roundToInt, the negative limit here is INT_MIN itself.
  EXPECT_EQ(m3g_floatToInt(-1e20f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(m3g_floatToFixed(1.5f), 0x18000);
  EXPECT_EQ(m3g_floatToFixed(-1.5f), -0x18000);
  // In 16.16 fixed point, 1.5 is 0x18000, and 40000 exceeds the largest representable value of
  // about 32767, so it saturates.
  EXPECT_EQ(m3g_floatToFixed(40000.0f), 0x7FFFFFFF);
  EXPECT_EQ(m3g_fixedToFloat(0x18000), 1.5f);
  // -1 × 0x8000 is -0.5 units, which floors to -1 rather than truncating to 0.
  EXPECT_EQ(m3g_fixedMul(-1, 0x8000), -1);  // toward minus infinity
}

}  // namespace
}  // namespace vorn::m3g
