// Translation of a method's bytecode into the image's pre-linked code (kernel/image_code.h), with
// the reference masks of its call sites worked out by the method's flow analysis (code_flow.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/code_flow.h"
#include "image/builder/image_model.h"

namespace imagebuild {

// What the translator asks of the rest of the builder: image addresses of classes, strings,
// methods and statics, and which classes a use must initialise first.
class Linker {
 public:
  virtual ~Linker() = default;
  virtual Target classObject(ClassInfo* c) = 0;
  virtual Target stringLiteral(const std::string& modifiedUtf8) = 0;
  virtual Target code(MethodInfo* m) = 0;
  virtual Target staticField(FieldInfo* f) = 0;  // the static, or a constant's record value word
  // Whether code of `user` must make sure that `target` is initialised before it creates an
  // instance of it, uses one of its statics or calls one of its static methods.
  virtual bool needsInitialisationCheck(const ClassInfo* user, const ClassInfo* target) = 0;
  // The kernel's class initialiser, which such a check calls while the class is not yet ready.
  virtual Target classInitialiser() = 0;
  // The code of a static method of the class library's linkage helper (com/vorn/kernel/Linkage):
  // the error makers that a suite's references that cannot be linked call, and the array clone.
  virtual Target linkageHelper(const std::string& name, const std::string& descriptor) = 0;
  // A Class no object is an instance of: a handler's catch type that a suite cannot link.
  virtual Target neverCaught() = 0;
};

// A method's call sites in the order of its code: each one's byte offset in the method's code chunk
// of the next instruction, and its mask (frame slot k holds a reference). The masks are kept as
// packed words without their trailing zeros, all of a method's in one vector, until the method's
// code map record takes them.
class SiteList {
 public:
  void add(uint32_t offset, const std::vector<bool>& mask);
  size_t size() const { return offsets_.size(); }
  uint32_t offset(size_t i) const { return offsets_[i]; }
  // Site i's mask up to its highest slot that holds a reference.
  std::vector<bool> mask(size_t i) const;
  void shrinkToFit();

 private:
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> wordEnds_;  // site i's words end at words_[wordEnds_[i]], start at the end of i - 1's
  std::vector<uint32_t> words_;
};

// Writes the method's code chunk (header, instructions, handler table) and returns its sites.
SiteList translateMethod(Model& model, Image& image, Linker& linker, MethodInfo& method);

// The classes a method's code needs as array classes (anewarray, multianewarray, newarray,
// Class constants), so that they exist before the class table is made.
void collectArrayClasses(Model& model, ClassInfo& c);

}  // namespace imagebuild
