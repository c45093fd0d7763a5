// Animation: controllers (world time to sequence time), tracks (weights, validities, active
// intervals) and keyframe sequences (validation, LINEAR, STEP, SLERP, SPLINE and SQUAD samples
// with their validities, CONSTANT and LOOP, wrapping valid ranges), against the worked values of
// their behaviour and a double-precision reference of the interpolations.
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "m3g/animation_controller.h"
#include "m3g/animation_track.h"
#include "m3g/group.h"
#include "m3g/keyframe_sequence.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
namespace {

using testing::M3gTest;

struct Deleter {
  void operator()(Object3D* o) const { Object3D::destroy(o); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// ---- AnimationController and AnimationTrack ---------------------------------------------------------

TEST_F(M3gTest, ControllerPositionsStayContinuousAcrossSpeedChanges) {
  Owned<AnimationController> c(AnimationController::create());
  EXPECT_EQ(c->getWeight(), 1.0f);
  EXPECT_EQ(c->getSpeed(), 1.0f);
  EXPECT_EQ(c->getActiveIntervalStart(), 0);
  EXPECT_EQ(c->getActiveIntervalEnd(), 0);
  EXPECT_EQ(c->getPosition(500), 500.0f);
  c->setPosition(100.0f, 1000);
  EXPECT_EQ(c->getPosition(1500), 600.0f);
  c->setSpeed(2.0f, 1500);
  EXPECT_EQ(c->getPosition(1500), 600.0f);
  EXPECT_EQ(c->getPosition(2000), 1600.0f);
  EXPECT_EQ(c->getRefWorldTime(), 1500);

  c->setWeight(-0.1f);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  c->setWeight(std::nanf(""));  // accepted
  EXPECT_EQ(takePending(), "");
  c->setActiveInterval(10, 5);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(c->getActiveIntervalEnd(), 0);

  Owned<AnimationController> copy(AnimationController::duplicate(c.get()));
  EXPECT_EQ(copy->getSpeed(), 2.0f);
  EXPECT_EQ(copy->getRefWorldTime(), 1500);
}

class TrackContributionTest : public M3gTest {
 protected:
  void SetUp() override {
    M3gTest::SetUp();
    // A LINEAR ramp from 0 to 10 over 1000 ms.
    sequence_.reset(KeyframeSequence::create(2, 1, KeyframeSequence::LINEAR));
    setKey(sequence_.get(), 0, 0, {0.0f});
    setKey(sequence_.get(), 1, 1000, {10.0f});
    sequence_->setDuration(1000);
    controller_.reset(AnimationController::create());
    track_.reset(AnimationTrack::create(sequence_.get(), ALPHA));
    track_->setController(controller_.get());
  }
  void TearDown() override {
    track_.reset();
    controller_.reset();
    sequence_.reset();
    M3gTest::TearDown();
  }
  static void setKey(KeyframeSequence* s, int32_t index, int32_t time, std::vector<float> values) {
    s->setKeyframe(index, time, testing::pin(values).get());
  }
  Owned<KeyframeSequence> sequence_;
  Owned<AnimationController> controller_;
  Owned<AnimationTrack> track_;
};

TEST_F(TrackContributionTest, ActiveIntervalsWeightsAndValidities) {
  controller_->setActiveInterval(1000, 2000);
  controller_->setPosition(0.0f, 1000);
  struct Case {
    int32_t time;
    float weight;
    float validity;
    float added;
  };
  for (const Case& c : {Case{400, 0.0f, 600.0f, 0.0f}, Case{1500, 1.0f, 1.0f, 5.0f}, Case{1999, 1.0f, 1.0f, 9.99f},
                        Case{2000, 0.0f, 2147483648.0f, 0.0f}}) {
    float acc[1] = {0.0f};
    const TrackContribution r = track_->getContribution(c.time, acc);
    EXPECT_EQ(r.weight, c.weight) << c.time;
    EXPECT_EQ(r.validity, c.validity) << c.time;
    EXPECT_NEAR(acc[0], c.added, 1e-5) << c.time;
  }
  // After the ramp the value holds: the validity is the rest of the interval.
  controller_->setPosition(1000.0f, 1000);
  float acc[1] = {0.0f};
  EXPECT_EQ(track_->getContribution(1500, acc).validity, 500.0f);

  // Half the weight adds half the sample.
  controller_->setWeight(0.5f);
  acc[0] = 1.0f;
  EXPECT_EQ(track_->getContribution(1500, acc).weight, 0.5f);
  EXPECT_EQ(acc[0], 6.0f);

  // Distances past the int range saturate instead of wrapping.
  controller_->setActiveInterval(INT_MAX - 1, INT_MAX);
  EXPECT_EQ(track_->getContribution(INT_MIN, acc).validity, 2147483648.0f);
  controller_->setActiveInterval(INT_MIN, INT_MAX);
  controller_->setPosition(1000.0f, INT_MIN);
  EXPECT_EQ(track_->getContribution(INT_MIN, acc).validity, 2147483648.0f);
}

TEST_F(TrackContributionTest, TrackChecksAndCopies) {
  EXPECT_EQ(AnimationTrack::create(nullptr, ALPHA), nullptr);
  EXPECT_EQ(takePending(), testing::kNullPointer);
  EXPECT_EQ(AnimationTrack::create(sequence_.get(), 277), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  Owned<AnimationTrack> copy(AnimationTrack::duplicate(track_.get()));
  EXPECT_EQ(copy->sequence, sequence_.get());
  EXPECT_EQ(copy->controller, controller_.get());
  EXPECT_EQ(copy->getTargetProperty(), ALPHA);
  // The loader's empty track contributes nothing until it is initialised.
  Owned<AnimationTrack> empty(AnimationTrack::duplicate(nullptr));
  float acc[1] = {3.0f};
  EXPECT_EQ(empty->getContribution(0, acc).weight, 0.0f);
  EXPECT_EQ(acc[0], 3.0f);
  empty->initialize(sequence_.get(), COLOR);
  EXPECT_EQ(empty->componentCount(), 1);
}

TEST_F(TrackContributionTest, AFailedValidationAppliesNothing) {
  Owned<Group> g(Group::create());
  g->addAnimationTrack(track_.get());
  g->animate(50);
  EXPECT_EQ(g->alphaFactor, 0x8000);
  setKey(sequence_.get(), 1, 2000, {10.0f});  // beyond the duration
  g->animate(25);
  EXPECT_EQ(takePending(), testing::kIllegalState);
  EXPECT_EQ(g->alphaFactor, 0x8000);
  // A sequence whose duration was never set cannot be sampled either.
  Owned<KeyframeSequence> unset(KeyframeSequence::create(1, 1, KeyframeSequence::STEP));
  Owned<AnimationTrack> t(AnimationTrack::create(unset.get(), PICKABILITY));
  t->setController(controller_.get());
  Owned<Group> h(Group::create());
  h->addAnimationTrack(t.get());
  h->setPickingEnable(true);
  EXPECT_EQ(h->animate(0), kValidForever);
  EXPECT_EQ(takePending(), testing::kIllegalState);
  EXPECT_TRUE(h->isPickingEnabled());
}

// ---- KeyframeSequence: shape and keyframes ---------------------------------------------------------

class SequenceTest : public M3gTest {
 protected:
  void TearDown() override {
    owned_.clear();
    M3gTest::TearDown();
  }
  KeyframeSequence* make(int32_t keyframes, int32_t components, int32_t type,
                         std::vector<std::pair<int32_t, std::vector<float>>> keys, int32_t duration) {
    KeyframeSequence* s = KeyframeSequence::create(keyframes, components, type);
    owned_.emplace_back(s);
    for (size_t i = 0; i < keys.size(); ++i) s->setKeyframe(int32_t(i), keys[i].first, testing::pin(keys[i].second).get());
    if (duration > 0) s->setDuration(duration);
    return s;
  }
  // The value and validity of a sample.
  static std::pair<std::vector<float>, int32_t> at(KeyframeSequence* s, float t) {
    std::vector<float> out(s->componentCount, -99.0f);
    const int32_t v = s->sample(t, out.data());
    return {out, v};
  }
  std::vector<Owned<KeyframeSequence>> owned_;
};

TEST_F(SequenceTest, CreationChecksTheShape) {
  struct Case {
    int32_t keyframes, components, type;
  };
  for (const Case& c : {Case{0, 1, 176}, Case{1, 0, 176}, Case{1, 1, 175}, Case{1, 1, 181}, Case{1, 3, 177},
                        Case{1, 5, 179}, Case{65536, 1, 176}, Case{1, 256, 176}, Case{-1, 1, 176}}) {
    EXPECT_EQ(KeyframeSequence::create(c.keyframes, c.components, c.type), nullptr);
    EXPECT_EQ(takePending(), testing::kIllegalArgument) << c.keyframes << " " << c.components << " " << c.type;
  }
  // The largest shape fits its fields.
  Owned<KeyframeSequence> big(KeyframeSequence::create(65535, 2, KeyframeSequence::SPLINE));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->getKeyframeCount(), 65535);
  EXPECT_EQ(big->getValidRangeLast(), 65534);
  Owned<KeyframeSequence> wide(KeyframeSequence::create(2, 255, KeyframeSequence::LINEAR));
  EXPECT_EQ(wide->getComponentCount(), 255);
  // Running out of memory leaves no object.
  m3g_failAllocationsAfter(1);
  EXPECT_EQ(KeyframeSequence::create(4, 4, KeyframeSequence::SQUAD), nullptr);
  EXPECT_EQ(takePending(), testing::kOutOfMemory);
}

TEST_F(SequenceTest, KeyframesAndTheirChecks) {
  KeyframeSequence* s = make(3, 2, KeyframeSequence::LINEAR, {}, 0);
  s->setKeyframe(1, 40, testing::pin(std::vector<float>{1, 2, 3}).get());
  auto out = testing::pin(std::vector<float>{0, 0});
  EXPECT_EQ(s->getKeyframe(1, out.get()), 40);
  EXPECT_EQ(testing::contents(*out), (std::vector<float>{1, 2}));
  EXPECT_EQ(s->getKeyframe(0, nullptr), 0);

  s->setKeyframe(3, 0, out.get());
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  s->setKeyframe(0, -1, out.get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  s->setKeyframe(0, 0, testing::pin(std::vector<float>{1}).get());
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(s->getKeyframe(-1, out.get()), 0);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  EXPECT_EQ(s->getKeyframe(0, testing::pin(std::vector<float>{0}).get()), 0);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  s->setValidRange(0, 3);
  EXPECT_EQ(takePending(), testing::kIndexOutOfBounds);
  s->setValidRange(2, 1);
  EXPECT_EQ(s->getValidRangeFirst(), 2);

  // Quaternion keyframes are normalised; a zero quaternion becomes the identity.
  KeyframeSequence* q = make(2, 4, KeyframeSequence::SLERP, {{0, {0, 0, 0, 2}}, {10, {0, 0, 0, 0}}}, 10);
  auto qa = testing::pin(std::vector<float>(4));
  q->getKeyframe(0, qa.get());
  EXPECT_EQ(testing::contents(*qa), (std::vector<float>{0, 0, 0, 1}));
  q->getKeyframe(1, qa.get());
  EXPECT_EQ(testing::contents(*qa), (std::vector<float>{0, 0, 0, 1}));

  Owned<KeyframeSequence> copy(KeyframeSequence::duplicate(q));
  copy->getKeyframe(1, qa.get());
  EXPECT_EQ(testing::contents(*qa), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_NE(copy->keyValues, q->keyValues);
  Owned<KeyframeSequence> empty(KeyframeSequence::duplicate(nullptr));
  EXPECT_EQ(empty->getKeyframeCount(), 0);
  empty->initialize(2, 3, KeyframeSequence::SPLINE);
  EXPECT_EQ(empty->getKeyframeCount(), 2);
  EXPECT_EQ(empty->getValidRangeLast(), 1);
}

// ---- KeyframeSequence: sampling ---------------------------------------------------------------------

TEST_F(SequenceTest, LinearSamplesInConstantAndLoopModes) {
  KeyframeSequence* s = make(2, 1, KeyframeSequence::LINEAR, {{0, {0.0f}}, {1000, {10.0f}}}, 1000);
  struct Case {
    float t;
    float value;
    int32_t validity;
  };
  for (const Case& c : {Case{-5, 0, 5}, Case{250, 2.5f, 1}, Case{1000, 10, kValidForever}, Case{5000, 10, kValidForever},
                        Case{-3e9f, 0, kValidForever}}) {
    const auto [v, validity] = at(s, c.t);
    EXPECT_EQ(v[0], c.value) << c.t;
    EXPECT_EQ(validity, c.validity) << c.t;
  }
  s->setRepeatMode(KeyframeSequence::LOOP);
  for (const Case& c : {Case{1250, 2.5f, 1}, Case{-250, 7.5f, 1}, Case{1000, 0, 1}, Case{-1000, 10, 1},
                        Case{-0.5f, 10, 1}}) {
    const auto [v, validity] = at(s, c.t);
    EXPECT_EQ(v[0], c.value) << c.t;
    EXPECT_EQ(validity, c.validity) << c.t;
  }
  // Fractions of a millisecond are dropped in LOOP mode.
  EXPECT_EQ(at(s, 250.9f), at(s, 250.0f));
  // Times far beyond the int range loop without overflow.
  const auto [far, validity] = at(s, 3e12f);
  EXPECT_GE(far[0], 0.0f);
  EXPECT_LE(far[0], 10.0f);
  EXPECT_EQ(validity, 1);
  at(s, -3e38f);
  at(s, std::nanf(""));
  EXPECT_EQ(takePending(), "");
}

TEST_F(SequenceTest, StepSamplesHoldUntilTheNextKeyframe) {
  KeyframeSequence* s = make(2, 1, KeyframeSequence::STEP, {{0, {1.0f}}, {400, {2.0f}}}, 1000);
  EXPECT_EQ(at(s, 100), (std::pair<std::vector<float>, int32_t>{{1.0f}, 300}));
  EXPECT_EQ(at(s, 400), (std::pair<std::vector<float>, int32_t>{{2.0f}, kValidForever}));
  s->setRepeatMode(KeyframeSequence::LOOP);
  // From the last keyframe the wait runs through the end of the loop to the first one.
  EXPECT_EQ(at(s, 500), (std::pair<std::vector<float>, int32_t>{{2.0f}, 500}));
}

TEST_F(SequenceTest, AWrappingValidRangeSamplesPastTheLastKeyframe) {
  KeyframeSequence* s = make(5, 1, KeyframeSequence::STEP,
                             {{200, {0.0f}}, {300, {1.0f}}, {999, {2.0f}}, {0, {3.0f}}, {100, {4.0f}}}, 400);
  s->setValidRange(3, 1);
  std::vector<float> seen;
  for (float t : {50.0f, 150.0f, 250.0f, 350.0f}) seen.push_back(at(s, t).first[0]);
  EXPECT_EQ(seen, (std::vector<float>{3, 4, 0, 1}));
  EXPECT_EQ(takePending(), "");
}

TEST_F(SequenceTest, TimesOutOfOrderRaiseIllegalStateAndWriteNothing) {
  struct Case {
    std::vector<int32_t> times;
    int32_t duration;
  };
  for (const Case& c : {Case{{0, 500, 400}, 1000}, Case{{0, 500, 1200}, 1000}}) {
    KeyframeSequence* s = make(3, 1, KeyframeSequence::LINEAR,
                               {{c.times[0], {1.0f}}, {c.times[1], {2.0f}}, {c.times[2], {3.0f}}}, c.duration);
    const auto [v, validity] = at(s, 100);
    EXPECT_EQ(takePending(), testing::kIllegalState);
    EXPECT_EQ(v[0], -99.0f);
    EXPECT_EQ(validity, kValidForever);
    // The times left out of the valid range are not checked.
    s->setValidRange(0, 1);
    at(s, 100);
    EXPECT_EQ(takePending(), "");
  }
  KeyframeSequence* unset = make(1, 1, KeyframeSequence::LINEAR, {{0, {1.0f}}}, 0);
  at(unset, 0);
  EXPECT_EQ(takePending(), testing::kIllegalState);
}

// ---- Double-precision references of the interpolations -------------------------------------------

using Quat = std::array<double, 4>;

Quat mul(const Quat& a, const Quat& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
Quat conj(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }
Quat qlog(const Quat& q) {
  const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  if (len <= 1e-12) return {0, 0, 0, 0};
  const double k = std::atan2(len, q[3]) / len;
  return {q[0] * k, q[1] * k, q[2] * k, 0};
}
Quat qexp(const Quat& v) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len <= 1e-12) return {0, 0, 0, 1};
  const double k = std::sin(len) / len;
  return {v[0] * k, v[1] * k, v[2] * k, std::cos(len)};
}
Quat slerp(double t, const Quat& a, const Quat& b) {
  const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  double s0 = 1 - t, s1 = t;
  if (1 - c > 1e-9) {
    const double w = std::acos(c);
    s0 = std::sin((1 - t) * w) / std::sin(w);
    s1 = std::sin(t * w) / std::sin(w);
  }
  Quat r;
  for (int i = 0; i < 4; ++i) r[i] = a[i] * s0 + b[i] * s1;
  return r;
}

// A curve over keyframes 0..n-1 (the whole valid range) with its tangents, in double precision.
struct ReferenceCurve {
  std::vector<int32_t> times;
  std::vector<std::vector<double>> values;
  int32_t duration;
  bool loop;

  int n() const { return static_cast<int>(times.size()); }
  int next(int i) const { return i == n() - 1 ? 0 : i + 1; }
  int prev(int i) const { return i == 0 ? n() - 1 : i - 1; }
  double dt(int i) const { return i == n() - 1 ? duration - times[i] + times[0] : times[i + 1] - times[i]; }
  // The tangent factors of keyframe i.
  std::pair<double, double> factors(int i) const {
    if (!loop && (i == 0 || i == n() - 1)) return {0, 0};
    const double sum = dt(prev(i)) + dt(i);
    return sum == 0 ? std::pair{0.0, 0.0} : std::pair{2 * dt(prev(i)) / sum, 2 * dt(i) / sum};
  }
  // The segment and its parameter at time t (inside the curve).
  std::pair<int, double> segment(double t) const {
    int a = 0;
    while (a != n() - 1 && times[a + 1] <= t) ++a;
    return {a, (t - times[a]) / dt(a)};
  }
  std::vector<double> spline(double t) const {
    const auto [a, s] = segment(t);
    const int b = next(a);
    std::vector<double> out;
    for (size_t c = 0; c < values[a].size(); ++c) {
      const double t0 = (values[next(a)][c] - values[prev(a)][c]) * factors(a).second * 0.5;
      const double t1 = (values[next(b)][c] - values[prev(b)][c]) * factors(b).first * 0.5;
      const double p0 = values[a][c], p1 = values[b][c];
      out.push_back((s * s * s - 2 * s * s + s) * t0 + (2 * s * s * s - 3 * s * s + 1) * p0 + (3 * s * s - 2 * s * s * s) * p1 +
                    (s * s * s - s * s) * t1);
    }
    return out;
  }
  Quat q(int i) const { return {values[i][0], values[i][1], values[i][2], values[i][3]}; }
  // The intermediate quaternions A (first) and B (second) of keyframe i.
  std::pair<Quat, Quat> intermediates(int i) const {
    const Quat lp = qlog(mul(conj(q(prev(i))), q(i)));
    const Quat ln = qlog(mul(conj(q(i)), q(next(i))));
    const auto [fIn, fOut] = factors(i);
    Quat a, b;
    for (int c = 0; c < 4; ++c) {
      const double tc = (lp[c] + ln[c]) * 0.5;
      a[c] = (fOut * tc - ln[c]) * 0.5;
      b[c] = (lp[c] - fIn * tc) * 0.5;
    }
    return {mul(q(i), qexp(a)), mul(q(i), qexp(b))};
  }
  Quat squad(double t) const {
    const auto [a, s] = segment(t);
    const int b = next(a);
    return slerp(2 * s * (1 - s), slerp(s, q(a), q(b)), slerp(s, intermediates(a).first, intermediates(b).second));
  }
};

class InterpolationTest : public SequenceTest {
 protected:
  // A random curve of n keyframes with components values each; quaternions are unit length with
  // neighbours less than a half turn apart.
  ReferenceCurve randomCurve(testing::Random& r, int n, int components, bool quaternions) {
    ReferenceCurve c;
    int32_t t = static_cast<int32_t>(r.next() % 50);
    for (int i = 0; i < n; ++i) {
      c.times.push_back(t);
      t += 20 + static_cast<int32_t>(r.next() % 300);
      std::vector<double> v;
      for (int k = 0; k < components; ++k) v.push_back(r.uniform(-10, 10));
      if (quaternions) {
        double len = 0;
        for (double& x : v) len += x * x;
        for (double& x : v) x /= std::sqrt(len);
        if (i > 0) {
          double dot = 0;
          for (int k = 0; k < 4; ++k) dot += v[k] * c.values.back()[k];
          if (dot < 0)
            for (double& x : v) x = -x;
        }
      }
      c.values.push_back(v);
    }
    c.duration = t;
    c.loop = false;
    return c;
  }
  KeyframeSequence* sequenceOf(const ReferenceCurve& c, int32_t type) {
    std::vector<std::pair<int32_t, std::vector<float>>> keys;
    for (int i = 0; i < c.n(); ++i) keys.push_back({c.times[i], std::vector<float>(c.values[i].begin(), c.values[i].end())});
    KeyframeSequence* s = make(c.n(), static_cast<int32_t>(c.values[0].size()), type, keys, c.duration);
    if (c.loop) s->setRepeatMode(KeyframeSequence::LOOP);
    return s;
  }
  // Sample times inside the curve, away from the keyframes themselves.
  static std::vector<double> times(const ReferenceCurve& c) {
    std::vector<double> t;
    for (int i = 0; i + 1 < c.n(); ++i)
      for (double f : {0.1, 0.37, 0.5, 0.81}) t.push_back(std::floor(c.times[i] + f * (c.times[i + 1] - c.times[i])));
    return t;
  }
};

TEST_F(InterpolationTest, SplineSamplesAgreeWithTheReference) {
  testing::Random r(122);
  for (bool loop : {false, true}) {
    for (int round = 0; round < 8; ++round) {
      ReferenceCurve c = randomCurve(r, 2 + round % 5, 3, false);
      c.loop = loop;
      KeyframeSequence* s = sequenceOf(c, KeyframeSequence::SPLINE);
      for (double t : times(c)) {
        const std::vector<double> expected = c.spline(t);
        const auto [v, validity] = at(s, static_cast<float>(t));
        EXPECT_EQ(validity, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], expected[k], 2e-4 * (1 + std::fabs(expected[k]))) << t;
      }
    }
  }
}

TEST_F(InterpolationTest, SplineEndTangentsFollowTheRepeatMode) {
  KeyframeSequence* s =
      make(3, 1, KeyframeSequence::SPLINE, {{0, {0.0f}}, {100, {10.0f}}, {200, {0.0f}}}, 300);
  at(s, 50);
  EXPECT_EQ(s->tangentsIn[0], 0.0f);
  EXPECT_EQ(s->tangentsOut[0], 0.0f);
  EXPECT_EQ(s->tangentsOut[2], 0.0f);
  const float constant = at(s, 20).first[0];
  // LOOP changes the curve near the ends without a new keyframe.
  s->setRepeatMode(KeyframeSequence::LOOP);
  EXPECT_NE(s->tangentsOut[0], 0.0f);
  EXPECT_NE(at(s, 20).first[0], constant);
}

TEST_F(InterpolationTest, SlerpAndSquadSamplesAgreeWithTheReference) {
  testing::Random r(177);
  for (int32_t type : {KeyframeSequence::SLERP, KeyframeSequence::SQUAD}) {
    for (int round = 0; round < 8; ++round) {
      ReferenceCurve c = randomCurve(r, 2 + round % 5, 4, true);
      c.loop = round % 2 == 1;
      KeyframeSequence* s = sequenceOf(c, type);
      for (double t : times(c)) {
        const auto [a, sParam] = c.segment(t);
        const Quat expected = type == KeyframeSequence::SLERP ? slerp(sParam, c.q(a), c.q(c.next(a))) : c.squad(t);
        const auto [v, validity] = at(s, static_cast<float>(t));
        EXPECT_EQ(validity, 1);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k], expected[k], 2e-4) << type << " " << t << " " << k;
      }
    }
  }
}

TEST_F(InterpolationTest, OppositeQuaternionsTurnTowardsAPerpendicularOne) {
  // From q to -q the vector part moves towards r = (-qy, qx, -qw, qz), whose w is kept.
  KeyframeSequence* s = make(2, 4, KeyframeSequence::SLERP, {{0, {0, 0, 0, 1}}, {100, {0, 0, 0, -1}}}, 100);
  const auto [v, validity] = at(s, 50);
  EXPECT_NEAR(v[0], 0.0, 1e-6);
  EXPECT_NEAR(v[1], 0.0, 1e-6);
  EXPECT_NEAR(v[2], -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(v[3], 0.0, 1e-6);
  EXPECT_EQ(validity, 1);
}

TEST_F(SequenceTest, ConstantModeValiditiesSaturate) {
  // The first keyframe lies near the end of the int range: the wait before it does not fit.
  KeyframeSequence* s = make(2, 1, KeyframeSequence::LINEAR, {{INT_MAX - 1, {1.0f}}, {INT_MAX, {2.0f}}}, INT_MAX);
  EXPECT_EQ(at(s, -3e9f).second, kValidForever);
  EXPECT_EQ(at(s, 0).second, INT_MAX - 1);
  s->setRepeatMode(KeyframeSequence::LOOP);
  at(s, 5.0f);
  EXPECT_EQ(takePending(), "");
}

}  // namespace
}  // namespace vorn::m3g
