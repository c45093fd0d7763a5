// Lighting: the light, light-model and material entry points, and the three evaluators against a
// double-precision evaluation of the OpenGL ES lighting equation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

#include "gles/GLES/glext.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"

namespace {

double f(int32_t v) { return v / 65536.0; }
GLfixed x(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

struct Vec {
  double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The OpenGL ES lighting equation for one face in double precision (viewer at infinity).
void referenceColour(const SglContext* ctx, const SglMaterial& m, Vec pos, Vec n, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = f(m.emission[c]) + f(m.ambient[c]) * f(ctx->lightModelAmbient[c]);
  for (int i = 0; i < 8; ++i) {
    const SglLight& l = ctx->lights[i];
    if (!l.enabled) continue;
    Vec L;
    double att = 1;
    if (l.eyePosition[3] == 0) {
      L = unit({f(l.eyeDirection[0]), f(l.eyeDirection[1]), f(l.eyeDirection[2])});
    } else {
      const Vec d = sub({f(l.eyePosition[0]), f(l.eyePosition[1]), f(l.eyePosition[2])}, pos);
      const double dist = std::sqrt(dot(d, d));
      L = unit(d);
      att = 1 / (f(l.constantAttenuation) + f(l.linearAttenuation) * dist +
                 f(l.quadraticAttenuation) * dist * dist);
    }
    if (l.spotCutoff != 180 * 65536) {
      const double c = -dot(unit({f(l.spotDirection[0]), f(l.spotDirection[1]), f(l.spotDirection[2])}), L);
      if (c < std::cos(f(l.spotCutoff) * M_PI / 180)) continue;
      att *= std::pow(c, f(l.spotExponent));
    }
    const double nl = dot(n, L);
    const Vec h = unit({L.x, L.y, L.z + 1});
    const double nh = dot(n, h);
    for (int c = 0; c < 3; ++c) {
      double t = f(m.ambient[c]) * f(l.ambient[c]);
      if (nl > 0) {
        t += nl * f(m.diffuse[c]) * f(l.diffuse[c]);
        if (nh > 0) t += std::pow(nh, f(m.shininess)) * f(m.specular[c]) * f(l.specular[c]);
      }
      out[c] += att * t;
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = std::fmin(1.0, std::fmax(0.0, out[c]));
}

class Lighting : public GlesTest {
 protected:
  void SetUp() override {
    GlesTest::SetUp();
    ctx_ = makeCurrent565(8, 8);
  }
  void light4(GLenum light, GLenum pname, double a, double b, double c, double d) {
    const GLfixed v[4] = {x(a), x(b), x(c), x(d)};
    glLightxv(light, pname, v);
  }
  void material4(GLenum face, GLenum pname, double a, double b, double c, double d) {
    const GLfixed v[4] = {x(a), x(b), x(c), x(d)};
    glMaterialxv(face, pname, v);
  }
  // Lights many vertices on a sphere of radius 2 around (0, 0, -5) with the context's evaluator
  // and returns the largest channel error against the reference (front face).
  double largestError(int count, bool back = false) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    double worst = 0;
    for (int i = 0; i < count; ++i) {
      Vec n = unit({u(rng), u(rng), u(rng)});
      const Vec p = {2 * n.x, 2 * n.y, -5 + 2 * n.z};
      SglVertex v{};
      v.pos[0] = x(p.x);
      v.pos[1] = x(p.y);
      v.pos[2] = x(p.z);
      v.pos[3] = 65536;
      v.normal[0] = x(n.x);
      v.normal[1] = x(n.y);
      v.normal[2] = x(n.z);
      for (int c = 0; c < 4; ++c) v.color[c] = v.backColor[c] = 65536;
      ctx_->lightEvaluator(&v);
      EXPECT_TRUE(v.flags & kSglVertexLit);
      double ref[3];
      if (back) {
        referenceColour(ctx_, ctx_->backMaterial, p, {-n.x, -n.y, -n.z}, ref);
      } else {
        referenceColour(ctx_, ctx_->frontMaterial, p, n, ref);
      }
      const int32_t* got = back ? v.backColor : v.color;
      for (int c = 0; c < 3; ++c) worst = std::fmax(worst, std::fabs(f(got[c]) - ref[c]));
    }
    return worst;
  }
  SglContext* ctx_ = nullptr;
};

}  // namespace

TEST_F(Lighting, DefaultEvaluatorFollowsTheLightingEquation) {
  material4(GL_FRONT_AND_BACK, GL_DIFFUSE, 0.8, 0.5, 0.3, 1);
  material4(GL_FRONT_AND_BACK, GL_SPECULAR, 0.6, 0.6, 0.6, 1);
  material4(GL_FRONT_AND_BACK, GL_EMISSION, 0.05, 0, 0.1, 1);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, x(24));
  glEnable(GL_LIGHT0);
  light4(GL_LIGHT0, GL_POSITION, 0.5, 0.7, 0.6, 0);
  EXPECT_LT(largestError(2000), 0.02);
  glDisable(GL_LIGHT0);
  glEnable(GL_LIGHT3);  // positional with attenuation
  light4(GL_LIGHT3, GL_POSITION, 1.8, 1.2, -2.0, 1);
  light4(GL_LIGHT3, GL_DIFFUSE, 1, 1, 0.8, 1);
  light4(GL_LIGHT3, GL_SPECULAR, 1, 1, 1, 1);
  glLightx(GL_LIGHT3, GL_CONSTANT_ATTENUATION, x(0.4));
  glLightx(GL_LIGHT3, GL_LINEAR_ATTENUATION, x(0.15));
  glLightx(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, x(0.05));
  EXPECT_LT(largestError(2000), 0.02);
  const GLfixed dir[3] = {x(-0.3), x(-0.2), x(-0.9)};  // a spot cone on the same light
  glLightxv(GL_LIGHT3, GL_SPOT_DIRECTION, dir);
  glLightx(GL_LIGHT3, GL_SPOT_CUTOFF, x(40));
  glLightx(GL_LIGHT3, GL_SPOT_EXPONENT, x(5));
  EXPECT_LT(largestError(2000), 0.02);
  EXPECT_EQ(ctx_->enabledLightCount, 4u);  // lights 0-2 are visited and skipped
}

// The two-sided evaluator lights back faces with the reversed normal, specular included: the
// half vector of the light and the viewer against -N.
TEST_F(Lighting, TwoSidedEvaluatorLightsTheBackWithTheReversedNormal) {
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
  EXPECT_EQ(ctx_->lightEvaluator, sgl_lightVertexTwoSided);
  material4(GL_FRONT, GL_DIFFUSE, 0.8, 0.5, 0.3, 1);
  material4(GL_BACK, GL_DIFFUSE, 0.2, 0.6, 0.9, 1);
  material4(GL_BACK, GL_SPECULAR, 0.7, 0.7, 0.7, 1);
  glMaterialx(GL_BACK, GL_SHININESS, x(12));
  glEnable(GL_LIGHT0);
  light4(GL_LIGHT0, GL_POSITION, 0.2, 0.3, 1.0, 0);
  EXPECT_LT(largestError(2000, false), 0.02);
  EXPECT_LT(largestError(2000, true), 0.02);
  // With FASTEST lighting, two-sided lighting still takes the two-sided evaluator.
  glHint(SGL_LIGHTING_SPEED_HINT, GL_FASTEST);
  EXPECT_EQ(ctx_->lightEvaluator, sgl_lightVertexTwoSided);
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 0);
  EXPECT_EQ(ctx_->lightEvaluator, sgl_lightVertexFast);
}

// The fast evaluator: ambient and diffuse only, no spot cone.
TEST_F(Lighting, FastEvaluatorHasNoSpecularTerm) {
  glHint(SGL_LIGHTING_SPEED_HINT, GL_FASTEST);
  material4(GL_FRONT_AND_BACK, GL_DIFFUSE, 0.8, 0.5, 0.3, 1);
  glEnable(GL_LIGHT1);
  light4(GL_LIGHT1, GL_POSITION, 1.5, 1.0, -3.0, 1);
  light4(GL_LIGHT1, GL_DIFFUSE, 1, 1, 1, 1);
  glLightx(GL_LIGHT1, GL_LINEAR_ATTENUATION, x(0.2));
  EXPECT_LT(largestError(2000), 0.02);  // the light's specular colour is 0
  material4(GL_FRONT_AND_BACK, GL_SPECULAR, 1, 1, 1, 1);
  light4(GL_LIGHT1, GL_SPECULAR, 1, 1, 1, 1);
  EXPECT_GT(largestError(2000), 0.2);  // the reference now has highlights, the fast one not
}

// Products of colours are formed wide enough for light colours far above 1.0; the result is
// clamped to 1.0 rather than wrapped.
TEST_F(Lighting, BrightLightsSaturateInsteadOfWrapping) {
  glEnable(GL_LIGHT0);
  light4(GL_LIGHT0, GL_POSITION, 0, 0, 1, 0);
  light4(GL_LIGHT0, GL_DIFFUSE, 200, 100, 70, 1);
  light4(GL_LIGHT0, GL_AMBIENT, 300, 0, 0, 1);
  SglVertex v{};
  v.normal[2] = 0x10000;
  v.pos[2] = -x(5);
  ctx_->lightEvaluator(&v);
  EXPECT_EQ(v.color[0], 0x10000);
  EXPECT_EQ(v.color[1], 0x10000);
  EXPECT_EQ(v.color[2], 0x10000);
  EXPECT_EQ(v.color[3], 0x10000);  // the material's diffuse alpha
  // Shininess 0: the specular term is material × light specular wherever N·H > 0.
  light4(GL_LIGHT0, GL_DIFFUSE, 0, 0, 0, 1);
  light4(GL_LIGHT0, GL_AMBIENT, 0, 0, 0, 1);
  material4(GL_FRONT, GL_AMBIENT, 0, 0, 0, 1);
  material4(GL_FRONT, GL_SPECULAR, 0.5, 0.25, 0.125, 1);
  v.normal[0] = x(0.6);
  v.normal[2] = x(0.8);
  ctx_->lightEvaluator(&v);
  EXPECT_NEAR(v.color[0], x(0.5), 64);
  EXPECT_NEAR(v.color[1], x(0.25), 64);
  EXPECT_NEAR(v.color[2], x(0.125), 64);
}

// An ambient-only light adds exactly material ambient × light ambient, whatever its position,
// cone or attenuation; spot cut-offs at 90 degrees still light a vertex at 90 degrees.
TEST_F(Lighting, AmbientOnlyLightsAndSpotCutoffs) {
  light4(GL_LIGHT2, GL_POSITION, 0, 0, -5, 1);
  glLightx(GL_LIGHT2, GL_SPOT_CUTOFF, x(10));
  glLightx(GL_LIGHT2, GL_CONSTANT_ATTENUATION, x(8));
  light4(GL_LIGHT2, GL_AMBIENT, 0.5, 0.5, 0.5, 1);
  glEnable(GL_LIGHT2);
  sgl_setLightAmbientOnly(GL_LIGHT2, 1);
  sgl_setLightAmbientOnly(GL_LIGHT7 + 1, 1);  // ignored
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const GLfixed none[4] = {0, 0, 0, x(1)};
  glLightModelxv(GL_LIGHT_MODEL_AMBIENT, none);
  SglVertex v{};
  v.pos[0] = x(30);
  v.normal[2] = 0x10000;
  ctx_->lightEvaluator(&v);
  EXPECT_NEAR(v.color[0], x(0.2 * 0.5), 4);

  glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, x(90));
  EXPECT_EQ(ctx_->lights[0].spotCosine, -3);
  glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, x(180));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(ctx_->lights[0].spotCosine, -65536 - 3);
}

TEST_F(Lighting, EntryPointsValidateTheirArguments) {
  struct Case {
    std::function<void()> call;
    GLenum error;
  };
  const Case cases[] = {
      {[] { glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, x(100)); }, GL_INVALID_VALUE},
      {[] { glLightx(GL_LIGHT0, GL_SPOT_CUTOFF, -1); }, GL_INVALID_VALUE},
      {[] { glLightx(GL_LIGHT0, GL_SPOT_EXPONENT, x(128) + 1); }, GL_INVALID_VALUE},
      {[] { glLightx(GL_LIGHT0, GL_LINEAR_ATTENUATION, -1); }, GL_INVALID_VALUE},
      {[] { glLightx(GL_LIGHT0, GL_AMBIENT, 0); }, GL_INVALID_ENUM},
      {[] { glLightx(GL_LIGHT7 + 1, GL_SPOT_EXPONENT, 0); }, GL_INVALID_ENUM},
      {[] { glLightModelx(GL_LIGHT_MODEL_AMBIENT, 0); }, GL_INVALID_ENUM},
      {[] { glMaterialx(GL_FRONT, GL_AMBIENT, 0); }, GL_INVALID_ENUM},
      {[] { glMaterialx(GL_LIGHT0, GL_SHININESS, 0); }, GL_INVALID_ENUM},
      {[] {
         const GLfixed v[4] = {1, 2, 3, 4};
         glMaterialxv(GL_CW, GL_DIFFUSE, v);
       },
       GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> before = snapshot(ctx_);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_TRUE(sameExceptError(before, ctx_));
  }
  glLightx(GL_LIGHT0, GL_SPOT_EXPONENT, x(128));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  const GLfixed v[4] = {x(0.1), x(0.2), x(0.3), x(0.4)};
  glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, v);
  EXPECT_EQ(ctx_->backMaterial.ambient[2], x(0.3));
  EXPECT_EQ(ctx_->frontMaterial.diffuse[3], x(0.4));
  glMaterialxv(GL_BACK, GL_SHININESS, v);
  EXPECT_EQ(ctx_->backMaterial.shininess, x(0.1));
  EXPECT_EQ(ctx_->frontMaterial.shininess, 0);
}

// Positions and directions are captured in eye space when given; directions are unit vectors.
TEST_F(Lighting, PositionsAndDirectionsAreTakenToEyeSpaceWhenGiven) {
  const GLfixed m[16] = {0, x(2), 0, 0, x(-2), 0, 0, 0, 0, 0, x(2), 0, x(1), x(2), x(3), x(1)};
  glLoadMatrixx(m);  // rotation by 90 degrees about z, scale 2, translation (1, 2, 3)
  light4(GL_LIGHT1, GL_POSITION, 1, 0, 0, 1);
  EXPECT_EQ(ctx_->lights[1].eyePosition[0], x(1));
  EXPECT_EQ(ctx_->lights[1].eyePosition[1], x(4));
  EXPECT_EQ(ctx_->lights[1].eyePosition[2], x(3));
  EXPECT_EQ(ctx_->lights[1].eyePosition[3], x(1));
  light4(GL_LIGHT1, GL_POSITION, 3, 0, 0, 0);
  EXPECT_EQ(ctx_->lights[1].eyePosition[3], 0);
  EXPECT_NEAR(ctx_->lights[1].eyeDirection[1], x(1), 4);
  EXPECT_EQ(ctx_->lights[1].eyePosition[0], x(1));  // the position stays
  const GLfixed dir[3] = {0, x(5), 0};
  glLightxv(GL_LIGHT1, GL_SPOT_DIRECTION, dir);
  EXPECT_NEAR(ctx_->lights[1].spotDirection[0], x(-1), 16);
  glLoadIdentity();
  EXPECT_NEAR(ctx_->lights[1].spotDirection[0], x(-1), 16);
}

// GL_NORMALIZE normalises normals also under an identity modelview; switching the matrix palette
// off makes the modelview's normal matrix be computed afresh.
TEST_F(Lighting, NormalsAreNormalisedAndTheNormalMatrixRecomputed) {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  light4(GL_LIGHT0, GL_POSITION, 0, 0, 1, 0);
  material4(GL_FRONT_AND_BACK, GL_AMBIENT, 0, 0, 0, 1);
  material4(GL_FRONT_AND_BACK, GL_DIFFUSE, 1, 1, 1, 1);
  const GLfixed none[4] = {0, 0, 0, x(1)};
  glLightModelxv(GL_LIGHT_MODEL_AMBIENT, none);
  SglVertex v{};
  v.normal[2] = x(0.25);
  v.flags = kSglVertexNeedsLighting;
  sgl_lightAndFogVertex(&v);
  EXPECT_NEAR(v.color[0], 0x10000, 64);

  const GLfixed scale2[16] = {x(2), 0, 0, 0, 0, x(2), 0, 0, 0, 0, x(2), 0, 0, 0, 0, x(1)};
  glLoadMatrixx(scale2);
  glDisable(GL_NORMALIZE);
  glEnable(GL_MATRIX_PALETTE_OES);
  sgl_updateMatrices();
  EXPECT_EQ(ctx_->normalMatrixValid, 1);
  glDisable(GL_MATRIX_PALETTE_OES);
  glEnable(GL_RESCALE_NORMAL);
  SglVertex w{};
  w.normal[2] = x(1);
  w.flags = kSglVertexNeedsLighting;
  sgl_lightAndFogVertex(&w);
  EXPECT_NEAR(w.normal[2], x(1), 64);  // the rescaled inverse of scale 2
  EXPECT_NEAR(w.color[0], 0x10000, 64);
}

// Extreme inputs keep every product defined (no 64-bit overflow, no negation of INT_MIN): huge
// light and material colours, normals far from unit length as a singular modelview leaves them,
// and a direction of INT_MIN components; each evaluator clamps to 0..1.0.
TEST_F(Lighting, ExtremeColoursAndNormalsStayDefined) {
  const GLfixed huge[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, huge);
  glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, huge);
  glMaterialx(GL_FRONT_AND_BACK, GL_SHININESS, x(2));
  glEnable(GL_LIGHT0);
  glLightxv(GL_LIGHT0, GL_DIFFUSE, huge);
  glLightxv(GL_LIGHT0, GL_SPECULAR, huge);
  const GLfixed direction[4] = {INT32_MIN, INT32_MIN, INT32_MIN, 0};
  glLightxv(GL_LIGHT0, GL_POSITION, direction);
  struct Case {
    const char* name;
    int32_t normal[3];
  } cases[] = {
      {"largest normal", {INT32_MAX, INT32_MAX, INT32_MAX}},
      {"smallest normal", {INT32_MIN, INT32_MIN, INT32_MIN}},
      {"mixed", {INT32_MIN, INT32_MAX, 0}},
  };
  for (GLenum twoSided : {0, 1}) {
    glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, twoSided != 0 ? x(1) : 0);
    for (GLenum fastHint : {GL_DONT_CARE, GL_FASTEST}) {
      glHint(SGL_LIGHTING_SPEED_HINT, fastHint);
      sgl_validateState();
      for (const Case& c : cases) {
        SglVertex v{};
        v.pos[3] = 65536;
        std::memcpy(v.normal, c.normal, sizeof v.normal);
        ctx_->lightEvaluator(&v);
        for (int k = 0; k < 4; ++k) {
          EXPECT_GE(v.color[k], 0) << c.name;
          EXPECT_LE(v.color[k], 65536) << c.name;
        }
      }
    }
  }
}
