#include "kernel/class_dictionary.h"

namespace vorn {

bool isSubclassOf(const TypeDescriptor* descriptor, const ClassObject* cls) {
  if (cls == nullptr) return true;
  const ClassObject* own = descriptor->classObject;
  if (own == cls) return true;
  const int depth = cls->depth;
  if (depth == 0) return true;
  if (depth <= kDisplayLevels) return descriptor->ancestor(depth) == cls;
  // Beyond the display: walk up from the descriptor's class to the depth of cls.
  const ClassObject* c = own;
  while (c != nullptr && c->depth > depth) c = c->superclass;
  return c == cls;
}

}  // namespace vorn
