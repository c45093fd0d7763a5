// Quaternion helpers shared by Transformable and the keyframe sequences. A quaternion is four
// floats x, y, z, w (w the scalar part).
#pragma once

// q normalised: a squared length of 1e-5 or less (or NaN) gives (0, 0, 0, 1); otherwise every
// component is multiplied by the reciprocal square root of the squared length, computed in double
// precision.
void m3g_quatNormalize(float* q);
