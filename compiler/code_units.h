// The pieces of a method's translated code before they are laid out: what the translator makes of
// each flow instruction (code_translator.cpp), and what the superinstruction pass fuses
// (superinstructions.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/builder/image_model.h"

namespace imagebuild {

// One instruction of translated code, or an initialisation check before one. Branch displacements
// count from the unit's first word.
struct Unit {
  std::vector<uint32_t> words;
  std::vector<std::pair<size_t, Target>> relocs;  // word index, target
  struct Branch {
    size_t word;      // 0: bits 8-31 of word 0; otherwise the whole word
    uint32_t target;  // index of the flow instruction branched to
  };
  std::vector<Branch> branches;
  bool site = false;
  std::vector<bool> mask;
  bool leader = false;  // begins a straight run of code: a branch target, a handler, a range's start or end

  uint32_t opcode() const { return words[0] & 0xff; }
};

}  // namespace imagebuild
