#include "m3g/quaternion.h"

#include <cmath>

void m3g_quatNormalize(float* q) {
  const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (!(squared > 1e-5f)) {
    q[0] = 0.0f;
    q[1] = 0.0f;
    q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const double k = 1.0 / std::sqrt(static_cast<double>(squared));
  for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(q[i] * k);
}
