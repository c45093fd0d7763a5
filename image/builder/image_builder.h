// The image builder: lays out the class image from class files and writes it as GNU assembler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/builder/class_file.h"
#include "image/builder/suite.h"

namespace imagebuild {

struct BuildOptions {
  std::vector<std::string> classFiles;     // the class library
  std::string nativesList;                 // explicit native names, optional
  std::vector<std::string> symbolFiles;    // defined symbols of the native libraries (nm -P)
  bool checkSymbols = true;
  std::string propertiesFile;              // default property table, key=value lines, optional
  uint32_t baseAddress = 0x10000000;
  std::string sectionName = ".vorn_image";
  // Long-form mask words one code-map record addresses (its entries' 11-bit index allows 2048);
  // further records of the chain take the rest. A test image sets it low to chain many records.
  uint32_t codeMapLongWords = 2048;
  // The file the library's link description is written to, which the image's assembly embeds as
  // vorn_image_link (empty: the image embeds an empty description).
  std::string linkFile;
  // A suite's classes are verified before they are translated (verifier.h); only a benchmark that
  // measures the verifier's cost turns it off.
  bool verifySuites = true;
};

// What the builder writes: the image as assembler text, and the C++ source of the image's native
// callers (the table vorn_image_native_callers, one caller per shape of the image's natives, see
// kernel/native_caller.h), compiled into the same library.
struct BuiltImage {
  std::string assembly;
  std::string nativeCallers;
  std::vector<uint8_t> link;  // the library's link description (library_link.h)
  bool operator==(const BuiltImage&) const = default;
};

// Builds the image; throws BuildError when the classes cannot be laid out.
BuiltImage buildImage(const BuildOptions& options);

// A suite image (kernel/suite_image_format.h): one suite's classes, verified and translated against
// the library that `link` describes, and what the suite database keeps of it.
struct BuiltSuite {
  std::vector<uint8_t> image;
  Attributes attributes;                    // the manifest's, the JAD's winning
  std::vector<MidletEntry> midlets;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> icons;  // the MIDlets' icons by resource name
  // The suite's copies of the library's classes, set aside for the library's own, and the classes
  // it would add to the system packages, set aside so that a use of one throws
  // NoClassDefFoundError: their names ('.' separators), sorted.
  std::vector<std::string> setAside;
  std::vector<std::string> setAsideAdded;
};

// What an install says of the classes the suite's JAR holds that were set aside ("set aside the
// JAR's copies of ..."); empty when there were none.
std::string setAsideLine(const BuiltSuite& built);

// Builds the image of one suite; throws BuildError naming the JAR (or JAD) and the reason when the
// suite cannot be installed.
BuiltSuite buildSuiteImage(const SuiteInput& suite, const uint8_t* link, size_t linkSize);
// The same for a suite already read (parseSuite); verify false leaves its classes unverified, for the
// benchmark that measures what verifying them costs.
BuiltSuite buildSuiteImage(Suite suite, const uint8_t* link, size_t linkSize, bool verify = true);

// Where a suite image goes as it is made: a file written from its start, whose bytes may be read
// again and overwritten in place. The builder appends each finished part (a method's translated
// code as soon as it is translated) and completes the words that needed the whole image's layout
// (the code's references, then the header with its checksum, last of all) by reading and
// rewriting them. Until the header is written the file starts with zeros, never taken for an
// image. A file that cannot take a call throws (the build ends with its exception).
class ImageFile {
 public:
  virtual ~ImageFile() = default;
  // Adds the bytes at the file's end.
  virtual void append(const uint8_t* bytes, size_t size) = 0;
  // Reads or overwrites bytes appended already: [at, at + size) lies within the file.
  virtual void read(uint64_t at, uint8_t* bytes, size_t size) = 0;
  virtual void rewrite(uint64_t at, const uint8_t* bytes, size_t size) = 0;
};
// The same, writing the image to the file as it is made (BuiltSuite::image stays empty): the image
// is never held whole, and the builder's model of the classes is let go before the rest is written.
BuiltSuite buildSuiteImage(Suite suite, const uint8_t* link, size_t linkSize, ImageFile& file, bool verify = true);

}  // namespace imagebuild
