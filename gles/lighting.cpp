// The three lighting evaluators: the default one (front face, spot cones, specular, the 1/i table
// for attenuation), the two-sided one (front and back colours) and the fast one chosen by the
// lighting-speed hint (no spot cones, no specular terms).
//
// Products keep the operand precisions of the fixed-point forms (colours with 15- and 11-bit
// fractions, unit vectors with 15) but are formed in 64 bits: light colours are not limited to
// 1.0, and above about 64 the 32-bit products would wrap. Sums are 64-bit until the final clamp.
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_vertex.h"

namespace {

enum class Evaluator { kDefault, kTwoSided, kFast };

// colour × colour of a base or ambient term: ((m >> 1) × (l >> 5)) >> 10.
inline int64_t colourTimes(int32_t m, int32_t l) {
  return (static_cast<int64_t>(m >> 1) * (l >> 5)) >> 10;
}

// Terms are kept within ±2^40, far beyond the 0..1.0 that the final clamp keeps, so that sums of
// every light's terms cannot overflow whatever colours, factors and normals come in.
constexpr int64_t kTermLimit = int64_t{1} << 40;
inline int64_t limitTerm(__int128 p) {
  return p > kTermLimit ? kTermLimit : p < -kTermLimit ? -kTermLimit : static_cast<int64_t>(p);
}

// colour × colour × factor of a diffuse or specular term. The three-way product of extreme
// colours and factors passes 64 bits.
inline int64_t colourTimesFactor(int32_t m, int32_t l, int32_t f) {
  return limitTerm((((static_cast<__int128>(m >> 1) * (l >> 5)) >> 15) * (f >> 1)) >> 10);
}

// A 64-bit value brought into ±INT32_MAX: negating it stays defined.
inline int32_t symmetricInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : static_cast<int32_t>(v);
}

// Dot product of two unit vectors: Σ ((a >> 1) × (b >> 1)) >> 14. Vectors far from unit length
// (extreme normals, a singular modelview) saturate instead of wrapping.
inline int32_t unitDot(const int32_t* a, const int32_t* b) {
  int64_t s = 0;
  for (int c = 0; c < 3; ++c) s += (static_cast<int64_t>(a[c] >> 1) * (b[c] >> 1)) >> 14;
  return symmetricInt32(s);
}

// A light's summed contribution scaled by its attenuation-and-spot factor: (a × c) >> 16.
inline int64_t scaled(int32_t a, int64_t c) { return limitTerm((static_cast<__int128>(a) * c) >> 16); }

inline int32_t clampUnit(int64_t v) {
  return v < 0 ? 0 : v > kSglOne ? kSglOne : static_cast<int32_t>(v);
}

// N·H for the half vector H (not unit): h = invsqrt(|H|²) >> 1, N·H = Σ (((H >> 1) × h) >> 15 ×
// (N >> 1)) >> 14.
int32_t normalDotHalf(const int32_t* n, const int32_t* halfVector) {
  int64_t len2 = 0;
  for (int c = 0; c < 3; ++c) len2 += (static_cast<int64_t>(halfVector[c]) * halfVector[c]) >> 16;
  const int32_t h = sgl_fixedInvSqrt(len2 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(len2)) >> 1;
  int64_t s = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t unit = (static_cast<int64_t>(halfVector[c] >> 1) * h) >> 15;
    s += (unit * (n[c] >> 1)) >> 14;
  }
  return symmetricInt32(s);
}

// The specular factor: N·H raised to the shininess (1.0 above 1.0); 0 when N·H ≤ 0.
int32_t specularFactor(const int32_t* n, const int32_t* halfVector, int32_t shininess) {
  const int32_t nh = normalDotHalf(n, halfVector);
  if (nh <= 0) return 0;
  return nh <= kSglOne ? sgl_fixedPow(nh, shininess) : kSglOne;
}

struct Sum {
  int64_t c[4];
  // emission + ambient × model ambient; alpha = the material's diffuse alpha.
  void start(const SglMaterial& m, const int32_t* modelAmbient) {
    for (int i = 0; i < 3; ++i) c[i] = m.emission[i] + colourTimes(m.ambient[i], modelAmbient[i]);
    c[3] = m.diffuse[3];
  }
  void store(int32_t* out) const {
    for (int i = 0; i < 4; ++i) out[i] = clampUnit(c[i]);
  }
};

// Direction to the light (unit), the distance and the squared distance (16.16).
struct LightGeometry {
  int32_t L[3];
  int32_t d = 0;
  int32_t d2 = 0;
};

void lightGeometry(const SglLight& light, const int32_t* pos, bool needDistance,
                   LightGeometry& g) {
  if (light.eyePosition[3] == 0) {
    for (int c = 0; c < 3; ++c) g.L[c] = symmetricInt32(light.eyeDirection[c]);
    return;
  }
  int64_t D[3];
  unsigned __int128 dd = 0;
  for (int c = 0; c < 3; ++c) {
    D[c] = static_cast<int64_t>(light.eyePosition[c]) - pos[c];
    const auto m = static_cast<uint64_t>(D[c] < 0 ? -D[c] : D[c]);  // below 2^32
    dd += static_cast<unsigned __int128>(m) * m;
  }
  int32_t scale;  // 16.16 reciprocal of the distance
  if ((dd >> 16) > 0 && (dd >> 16) <= INT32_MAX) {
    g.d2 = static_cast<int32_t>(dd >> 16);
    g.d = needDistance ? sgl_fixedSqrt(g.d2) : 0;
    scale = sgl_fixedInvSqrt(g.d2);
  } else {
    // Too far for a 16.16 squared distance: the root of D·D / 2^30, times 128.
    const unsigned __int128 q = dd >> 30;
    const int32_t root = sgl_fixedSqrt(q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q));
    g.d = root * 128;
    g.d2 = 0x7FFF0000;
    scale = sgl_fixedRecip(g.d);
  }
  for (int c = 0; c < 3; ++c) {
    g.L[c] = symmetricInt32((static_cast<int64_t>(scale >> 1) * (D[c] >> 1)) >> 14);
  }
}

// 1 / (constant + linear × d + quadratic × d²) in 16.16.
int32_t attenuation(const SglLight& light, const LightGeometry& g, const SglContext* ctx,
                    bool useTable) {
  const int64_t t = ((static_cast<int64_t>(light.quadraticAttenuation) * g.d2) >> 16) +
                    ((static_cast<int64_t>(light.linearAttenuation) * g.d) >> 16) +
                    light.constantAttenuation;
  const int64_t k = t >> 8;
  if (useTable && k >= 1 && k < kSglReciprocalEntries) return ctx->reciprocal[k] << 8;
  const int64_t q = t >> 2;
  if (q == 0) return 0x7FFFFFFF;
  const int64_t r = 0x40000000 / q;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

template <Evaluator K>
void evaluate(SglVertex* v) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  constexpr bool kTwoSided = K == Evaluator::kTwoSided;
  SglMaterial& front = ctx->frontMaterial;
  SglMaterial& back = ctx->backMaterial;
  if (ctx->colorMaterialEnabled) {
    for (int i = 0; i < 4; ++i) {
      front.ambient[i] = front.diffuse[i] = v->color[i];
      if constexpr (kTwoSided) back.ambient[i] = back.diffuse[i] = v->color[i];
    }
  }
  Sum sf, sb;
  sf.start(front, ctx->lightModelAmbient);
  if constexpr (kTwoSided) sb.start(back, ctx->lightModelAmbient);

  sgl_countEnabledLights();
  for (uint32_t i = 0; i < ctx->enabledLightCount; ++i) {
    const SglLight& light = ctx->lights[i];
    if (!light.enabled) continue;
    int64_t af[3], ab[3];
    for (int c = 0; c < 3; ++c) {
      af[c] = colourTimes(front.ambient[c], light.ambient[c]);
      if constexpr (kTwoSided) ab[c] = colourTimes(back.ambient[c], light.ambient[c]);
    }
    if (light.ambientOnly) {
      for (int c = 0; c < 3; ++c) {
        sf.c[c] += af[c];
        if constexpr (kTwoSided) sb.c[c] += ab[c];
      }
      continue;
    }
    LightGeometry g;
    const bool positional = light.eyePosition[3] != 0;
    lightGeometry(light, v->pos, K != Evaluator::kDefault || light.linearAttenuation != 0, g);
    int32_t a = kSglOne;
    if (positional) a = attenuation(light, g, ctx, K == Evaluator::kDefault);
    if (K != Evaluator::kFast && light.spotCutoff != 180 * kSglOne) {
      const int32_t c = -unitDot(light.spotDirection, g.L);
      if (c < light.spotCosine) continue;
      const int32_t spot = c <= kSglOne ? sgl_fixedPow(c, light.spotExponent) : kSglOne;
      a = static_cast<int32_t>((static_cast<int64_t>(a) * spot) >> 16);
    }
    const int32_t nl = unitDot(v->normal, g.L);
    int64_t cf[3] = {af[0], af[1], af[2]};
    int64_t cb[3] = {0, 0, 0};
    if constexpr (kTwoSided) {
      for (int c = 0; c < 3; ++c) cb[c] = ab[c];
    }
    if constexpr (K == Evaluator::kFast) {
      if (nl > 0) {
        for (int c = 0; c < 3; ++c) cf[c] += colourTimesFactor(front.diffuse[c], light.diffuse[c], nl);
      }
    } else if (nl >= 0) {
      const int32_t h[3] = {g.L[0], g.L[1], sgl_wrapAdd(g.L[2], kSglOne)};
      const int32_t spec = specularFactor(v->normal, h, front.shininess);
      for (int c = 0; c < 3; ++c) {
        cf[c] += colourTimesFactor(front.diffuse[c], light.diffuse[c], nl);
        if (spec > 0) cf[c] += colourTimesFactor(front.specular[c], light.specular[c], spec);
      }
    } else if constexpr (kTwoSided) {
      // The back face is lit with the reversed normal -N: diffuse by -N·L, and the half vector of
      // the light and the viewer (on +z) dotted with -N, that is N against -(L + (0, 0, 1)).
      const int32_t h[3] = {-g.L[0], -g.L[1], sgl_wrapSub(-g.L[2], kSglOne)};
      const int32_t spec = specularFactor(v->normal, h, back.shininess);
      for (int c = 0; c < 3; ++c) {
        cb[c] += colourTimesFactor(back.diffuse[c], light.diffuse[c], -nl);
        if (spec > 0) cb[c] += colourTimesFactor(back.specular[c], light.specular[c], spec);
      }
    }
    for (int c = 0; c < 3; ++c) {
      sf.c[c] += scaled(a, cf[c]);
      if constexpr (kTwoSided) sb.c[c] += scaled(a, cb[c]);
    }
  }
  sf.store(v->color);
  if constexpr (kTwoSided) sb.store(v->backColor);
  v->flags |= kSglVertexLit;
}

}  // namespace

void sgl_lightVertex(SglVertex* vertex) { evaluate<Evaluator::kDefault>(vertex); }
void sgl_lightVertexTwoSided(SglVertex* vertex) { evaluate<Evaluator::kTwoSided>(vertex); }
void sgl_lightVertexFast(SglVertex* vertex) { evaluate<Evaluator::kFast>(vertex); }
