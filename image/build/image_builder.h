// The image builder: lays out the class image from class files and writes it as GNU assembler.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/build/class_file.h"
#include "image/build/suite.h"

namespace imagebuild {

struct BuildOptions {
  std::vector<std::string> classFiles;     // the class library
  std::vector<SuiteInput> suites;          // MIDlet suites built in beside it
  std::string nativesList;                 // explicit native names, optional
  std::vector<std::string> symbolFiles;    // defined symbols of the native libraries (nm -P)
  bool checkSymbols = true;
  std::string propertiesFile;              // default property table, key=value lines, optional
  uint32_t baseAddress = 0x10000000;
  std::string sectionName = ".vorn_image";
  // Long-form mask words one code-map record addresses (its entries' 11-bit index allows 2048);
  // further records of the chain take the rest. A test image sets it low to chain many records.
  uint32_t codeMapLongWords = 2048;
  // Suites' classes are verified before they are translated (verifier.h); only a benchmark that
  // measures the verifier's cost turns it off.
  bool verifySuites = true;
};

// What the builder writes: the image as assembler text, and the C++ source of the image's native
// callers (the table vorn_image_native_callers, one caller per shape of the image's natives, see
// kernel/native_caller.h), compiled into the same library.
struct BuiltImage {
  std::string assembly;
  std::string nativeCallers;
  bool operator==(const BuiltImage&) const = default;
};

// Builds the image; throws BuildError when the classes cannot be laid out.
BuiltImage buildImage(const BuildOptions& options);

}  // namespace imagebuild
