// Natives of java/lang/Object and java/lang/Class that need only the object model and the image.
#include <cstdint>

#include "kernel/identity_hash.h"
#include "kernel/image_dictionary.h"

using namespace vorn;

extern "C" {

ClassObject* Object_getClass(ObjectHeader* self) { return self->descriptor->classObject; }

int32_t Object_hashCode(ObjectHeader* self) { return identityHash(self); }

// The name of a class of the image is one of the image's interned literals (the builder interns
// every class's Java name), so no allocation is needed. Classes made at run time have no literal
// yet: the heap gives them their name.
StringObject* Class_getName(ClassObject* self) {
  char name[512];
  const int32_t length = javaNameOf(imageDictionary(), self, name, sizeof name);
  if (length < 0) return nullptr;
  char16_t units[512];
  name[length] = 0;
  const uint32_t count = decodeModifiedUtf8(name, units, sizeof units / sizeof units[0]);
  return findImageLiteral(units, count);
}

}  // extern "C"
