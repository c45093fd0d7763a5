// The classes that kernel C++ code allocates and throws, found once at VM start.
#pragma once

#include "kernel/object_model.h"

namespace vorn {

struct KernelClasses {
  ClassObject* string;
  ClassObject* charArray;
  ClassObject* byteArray;
  ClassObject* intArray;
  ClassObject* objectArray;
  ClassObject* error;
  ClassObject* runtimeException;
  ClassObject* outOfMemoryError;
  ClassObject* negativeArraySizeException;
  ClassObject* nullPointerException;
  ClassObject* arrayIndexOutOfBoundsException;
  ClassObject* stringIndexOutOfBoundsException;
  ClassObject* indexOutOfBoundsException;
  ClassObject* illegalArgumentException;
  ClassObject* ioException;
  ClassObject* noClassDefFoundError;
};

KernelClasses& kernelClasses();

// Finds a loaded class by its name with '/' separators: the Class when it exists, is initialised
// and is not erroneous, else null; never throws. Set by the class dictionary (tests set their own).
using ClassFinder = ClassObject* (*)(const char* slashName);
void setClassFinder(ClassFinder finder);
ClassObject* findClassBySlashName(const char* slashName);

// Fills kernelClasses() through the class finder.
void loadKernelClasses();

}  // namespace vorn
