// Appearance: the rendering attributes of a submesh or sprite (compositing, polygon mode, material,
// fog, textures, layer).
//
// This header holds the record as far as the scene classes use it (a sprite animates its
// appearance with itself); the appearance's components, operations and GL state belong to its
// class.
#pragma once

#include "m3g/object3d.h"

namespace vorn::m3g {

class Appearance : public Object3D {
 public:
  static Appearance* create() { return m3g_new<Appearance>(); }
  static Appearance* duplicate(const Appearance* source) { return m3g_new<Appearance>(*source); }
};

}  // namespace vorn::m3g
