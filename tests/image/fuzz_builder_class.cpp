// Fuzz target: one class file through the builder's class-file reader. A refusal is a BuildError;
// any other exception escaping, or a sanitizer's report, is a finding. What the reader accepts is
// whole: every member's name and descriptor well formed, every constant-pool entry that names
// another naming one of the kind it needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/builder/class_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagebuild::ClassFile cf;
  try {
    cf = imagebuild::parseClassFile("fuzz.class", std::vector<uint8_t>(data, data + size));
  } catch (const imagebuild::BuildError&) {
    return 0;
  }
  for (const imagebuild::Constant& c : cf.pool) {
    try {
      if (c.tag == imagebuild::kTagFieldref || c.tag == imagebuild::kTagMethodref ||
          c.tag == imagebuild::kTagInterfaceMethodref) {
        cf.className(c.a);
        const imagebuild::Constant& nameAndType = cf.at(c.b, imagebuild::kTagNameAndType);
        cf.utf8(nameAndType.a);
        cf.utf8(nameAndType.b);
      }
    } catch (const imagebuild::BuildError&) {
      std::abort();  // an accepted pool names only entries of the kinds it needs
    }
  }
  for (const auto* members : {&cf.fields, &cf.methods})
    for (const imagebuild::MemberInfo& m : *members)
      if (m.name().empty() || m.descriptor().empty() || (m.hasCode && m.code().code.empty())) std::abort();
  return 0;
}
