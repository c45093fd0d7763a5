// Starting the VM over the test image for the engine's tests and benchmark: the kernel's classes,
// the heap, the engine and the static initialisers; finding classes and methods by name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/kernel_classes.h"
#include "kernel/runtime_types.h"
#include "kernel/run_glue.h"

namespace vorn {

inline ClassObject* imageClass(const char* name) { return imageDictionary().findImageClass(name); }

// The code of a method of the class by its name (the first with that name).
inline const MethodCode* methodOf(const char* className, const char* name) {
  const ClassObject* cls = imageClass(className);
  const uint16_t id = imageNames().methods.lookupCString(name);
  for (uint32_t i = 0; cls != nullptr && i < cls->methodCount; ++i) {
    if (cls->methods()[i].nameId == id) return cls->methods()[i].code;
  }
  std::fprintf(stderr, "no method %s.%s\n", className, name);
  std::abort();
}

// VM start over the test image (kernel/run_glue.h): the static area zeroed (earlier tests of this
// process leave values there), the kernel's classes, the heap, the engine and the scheduler.
inline void startVm(bool debug) { startKernel(debug, false); }

// The same with the run-time side of the class dictionary installed, as the product's VM start has
// it (classes found by name at run time: Class.forName, the converters of encodings).
inline void startVmWithRuntimeTypes(bool debug) { startKernel(debug, true); }

// The boot initialiser list of the image, in order.
inline void runBootInitialisers() {
  for (const CodeAddress* init = vorn_image_components.components[0].bootInitialisers; *init != nullptr; ++init) {
    engine::callJava(*init, nullptr);
  }
}

inline void stopVm() { stopKernel(); }

}  // namespace vorn
