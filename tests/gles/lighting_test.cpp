// Lighting: the light, light-model and material entry points, and the three evaluators against a
// double-precision evaluation of the OpenGL ES lighting equation.
#include <cmath>
#include <random>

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
