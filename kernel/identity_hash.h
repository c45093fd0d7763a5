// Identity hashes: given lazily from a shift-register generator, kept in bits 8-31 of the hash
// word. Image objects carry theirs from the build.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

inline constexpr uint32_t kIdentityHashSeed = 0x0F123456;

// Sets the generator to its VM-start seed.
void resetIdentityHashSeed();
int32_t identityHash(ObjectHeader* object);

}  // namespace vorn
