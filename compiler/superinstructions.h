// The superinstruction pass: replaces common sequences of translated instructions by one
// instruction that does the work of the sequence (kernel/image_code.h lists them), so that the
// engine dispatches once where it would dispatch two or three times, and the values the sequence
// passes from one instruction to the next stay out of the frame.
#pragma once

#include <cstddef>
#include <vector>

#include "compiler/code_units.h"

namespace imagebuild {

// Fuses the units in place; start (the first unit of each flow instruction, and the end) follows.
// A sequence is fused only when none of its units but the first is a leader, and at most one of
// them is a site (whose mask the fused unit takes); where fewer instructions can stand for a run,
// the fewest are taken. thisIsFixed says that local 0 holds the receiver throughout the method (an
// instance method that never stores into it), so that it is never null.
void fuseSuperinstructions(std::vector<Unit>& units, std::vector<size_t>& start, bool thisIsFixed);

}  // namespace imagebuild
