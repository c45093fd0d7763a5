// The class dictionary over the class image: finding names, classes and fields, and the subclass
// test that the type checks build on.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

namespace vorn {

// True when objects of the descriptor are instances of cls (a class, not an interface): cls is
// null, the descriptor's own class, or one of its ancestors. Ancestors at depth 1 to 4 are read from
// the descriptor's display; deeper ones are found by walking the superclass chain.
bool isSubclassOf(const TypeDescriptor* descriptor, const ClassObject* cls);

}  // namespace vorn
