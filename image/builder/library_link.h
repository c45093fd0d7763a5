// What a suite image needs to know of the class library it is linked against: the library's
// classes with their members, layouts and image addresses, its name ids, its string literals and
// the identity of its image (stamp and address).
//
// The builder writes this description when it builds the library's image (it is embedded in the
// program beside the image, see image_builder.h); when it builds a suite image it reads it back
// into the Model as classes that are already laid out and placed ("external" classes), so that the
// suite's classes extend, call and refer to the library's exactly as the library's own classes do.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/builder/image_model.h"

namespace imagebuild {

// The library's identity and tables, as the suite builder uses them.
struct LibraryLink {
  uint32_t stamp = 0;        // the library image's stamp (image header 0x3c)
  uint32_t base = 0;         // the library image's address
  uint32_t lockTableLength = 0;  // lock-table entries the library's objects use (header 0x6c)
  // Name ids of the library's five name tables, by name.
  std::map<std::string, uint16_t> packages, classes, signatures, methods, fields;
  // The library's string literals (interned Strings) by their UTF-16 text.
  std::map<std::u16string, uint32_t> literals;
};

// The description of a laid-out library, written by the library's builder. `address` gives the
// absolute address of a chunk offset (the image's base plus the chunk's place).
struct LibraryLinkSource {
  const Model* model;
  uint32_t stamp;
  uint32_t base;
  uint32_t lockTableLength;
  const NameTableBuilder* packages;
  const NameTableBuilder* classes;
  const NameTableBuilder* signatures;
  const NameTableBuilder* methods;
  const NameTableBuilder* fields;
  std::vector<std::pair<std::u16string, uint32_t>> literals;
  // Absolute addresses of the library's objects and code.
  std::map<const ClassInfo*, uint32_t> classAddress, descriptorAddress;
  std::map<const MethodInfo*, uint32_t> codeAddress;
  std::map<const FieldInfo*, uint32_t> constantAddress;  // a constant's record value word
};

std::vector<uint8_t> writeLibraryLink(const LibraryLinkSource& source);

// Reads a description into the model: every class of the library becomes an external class
// (laid out, with its addresses), and the tables go into `link`. Throws BuildError when the bytes
// are not a description this builder reads.
void readLibraryLink(const uint8_t* bytes, size_t size, Model& model, LibraryLink& link);

}  // namespace imagebuild
