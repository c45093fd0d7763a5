// Quaternion helpers shared by Transformable, node alignment and the keyframe sequences. A quaternion is four
// floats x, y, z, w (w the scalar part).
#pragma once

// q normalised: a squared length of 1e-5 or less (or NaN) gives (0, 0, 0, 1); otherwise every
// component is multiplied by the reciprocal square root of the squared length, computed in double
// precision.
void m3g_quatNormalize(float* q);

// The Hamilton product a x b.
void m3g_quatMultiply(const float* a, const float* b, float* out);
// log(q): the rotation vector (x, y, z) x atan2(|xyz|, w) / |xyz| with w 0; (0, 0, 0, 0) for no
// rotation. The length's square root is taken in double precision.
void m3g_quatLog(const float* q, float* out);
// exp of the vector part of v: (xyz x sin |xyz| / |xyz|, cos |xyz|); the identity for a tiny
// vector.
void m3g_quatExp(const float* v, float* out);
// The spherical interpolation from q0 (t = 0) to q1 (t = 1), without flipping the sign of q1.
void m3g_quatSlerp(float t, const float* q0, const float* q1, float* out);
