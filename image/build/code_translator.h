// Translation of a method's bytecode into the image's pre-linked code (kernel/image_code.h), with
// the reference masks of its call sites worked out from the StackMapTable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/build/image_model.h"

namespace imagebuild {

// What the translator asks of the rest of the builder: image addresses of classes, strings,
// methods and statics.
class Linker {
 public:
  virtual ~Linker() = default;
  virtual Target classObject(ClassInfo* c) = 0;
  virtual Target stringLiteral(const std::string& modifiedUtf8) = 0;
  virtual Target code(MethodInfo* m) = 0;
  virtual Target staticField(FieldInfo* f) = 0;  // the static, or a constant's record value word
};

struct Site {
  uint32_t offset;          // byte offset in the method's code chunk of the next instruction
  std::vector<bool> mask;   // frame slot k holds a reference
};

// Writes the method's code chunk (header, instructions, handler table) and returns its sites.
std::vector<Site> translateMethod(Model& model, Image& image, Linker& linker, MethodInfo& method);

// The classes a method's code needs as array classes (anewarray, multianewarray, newarray,
// Class constants), so that they exist before the class table is made.
void collectArrayClasses(Model& model, ClassInfo& c);

// Length in bytes of the JVM instruction at pc (0 when it is malformed).
uint32_t instructionLength(const std::vector<uint8_t>& code, uint32_t pc);

}  // namespace imagebuild
