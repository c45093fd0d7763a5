// Background: how the target is cleared before a World is drawn (colour, image, crop).
//
// This header holds the record as far as the scene classes use it (a World animates its
// background with itself); the background's state, its operations and its clearing belong to its
// class.
#pragma once

#include "m3g/object3d.h"

namespace vorn::m3g {

class Background : public Object3D {
 public:
  static Background* create() { return m3g_new<Background>(); }
  static Background* duplicate(const Background* source) { return m3g_new<Background>(*source); }
};

}  // namespace vorn::m3g
