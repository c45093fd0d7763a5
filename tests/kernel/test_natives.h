// Natives of the test image's classes (vorn/test/*), with the C++ types of their descriptors.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

extern "C" {

// How often vorn/test/Peer's finalizer ran for each handle (0..63); tests clear it.
extern int32_t vorn_test_peer_finalized[64];

// vorn/test/Peer.finalize()V: counts the run for the peer's handle (its int field at 12).
void Peer_finalize(vorn::ObjectHeader* self);
// vorn/test/Natives.twice(I)I, static.
int32_t Natives_twice(vorn::ClassObject* cls, int32_t n);
// vorn/test/Natives.named(JLjava/lang/Object;)J: a, plus 1 when b is the receiver itself.
int64_t vorn_test_named_native(vorn::ObjectHeader* self, int64_t a, vorn::ObjectHeader* b);

}  // extern "C"
