// The superinstruction pass: replaces common sequences of translated instructions by one
// instruction that does the work of the sequence (kernel/image_code.h lists them), so that the
// engine dispatches once where it would dispatch two or three times, and the values the sequence
// passes from one instruction to the next stay out of the frame.
#pragma once

#include <cstddef>
#include <vector>

#include "image/build/code_units.h"

namespace imagebuild {

// Fuses the units in place. A sequence is fused only when none of its units but the first is a
// leader, and at most one of them is a site (whose mask the fused unit takes). thisIsFixed says
// that local 0 holds the receiver throughout the method (an instance method that never stores
// into it), so that it is never null. Returns, for every unit index before the pass and for the
// end, the index of the unit that holds it afterwards.
std::vector<size_t> fuseSuperinstructions(std::vector<Unit>& units, bool thisIsFixed);

}  // namespace imagebuild
