// The natives of the FileConnection roots class com/vorn/file/FileRoots, and the Java arrays they
// hand over (port/jpl_fc_roots.h holds the roots themselves).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/object_model.h"

extern "C" {

// Takes the roots of `kind` (kJplFcKindNoRoots: none; else the UI language's) and stores them in the
// roots object's rootNames and rootPaths fields as two String[]. 0, or -1 when the arrays cannot be
// made (the fields then stay as they were).
int32_t jpl_fc_initRoots(vorn::ObjectHeader* roots, int32_t kind);
// Ends one user of the root-event queue; 0.
int32_t jpl_fc_shutdownRoots(vorn::ClassObject* cls);

}  // extern "C"

// Stores String[]s of the names and of the paths (when given) in the roots object's fields; 0, or
// -1 when an array cannot be made.
int32_t jpl_fc_setRootArrays(vorn::ObjectHeader* roots, const std::vector<std::string>& names,
                             const std::vector<std::string>* paths);
// A String[] of the UTF-8 texts, or null when it or one of its strings cannot be made.
vorn::ArrayObject* jpl_fc_newStringArray(const std::vector<std::string>& texts);
