// The suite image: the classes of one installed MIDlet suite, translated by the image builder into
// the class image's own format (Class objects, type descriptors, pre-linked code, code maps, name
// tables, a class table, String literals and the suite's resources) and kept as a file in the
// suite's folder of the suite database. At VM start the kernel places it in the low region and it
// joins the class image as image component 1, beside the library's image (component 0).
//
// The file is the image as if it stood at address 0, followed by its relocations: every word that
// holds an address of the suite image, of its static area or of the library's static area is
// listed with its kind, and the kernel adds the right base when it places the image. After them
// may come the suite's methods compiled to machine code when it was installed
// (kernel/stored_code.h), whose tables the checksum covers as well. Addresses in
// the library's image itself are absolute already: a suite image is linked against one build of
// the library, named by the library image's stamp and address, and is not used with another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/image_format.h"
#include "kernel/object_model.h"

namespace vorn {

inline constexpr char kSuiteImageMagic[8] = {'V', 'O', 'R', 'N', 'S', 'U', 'I', 'T'};
inline constexpr uint32_t kSuiteImageVersion = 2;
// The component a placed suite image is; its classes' type ids carry it in their upper half.
inline constexpr uint32_t kSuiteComponent = 1;

enum SuiteNameTable : uint32_t {
  kSuitePackageNames,
  kSuiteClassNames,
  kSuiteSignatureNames,
  kSuiteMethodNames,
  kSuiteFieldNames,
  kSuiteNameTables,
};

struct SuiteImageHeader {
  char magic[8];                 // 0x00: kSuiteImageMagic
  uint32_t version;              // 0x08: kSuiteImageVersion
  uint32_t checksum;             // 0x0c: CRC-32 of the file from byte 0x10 to its end (of its compiled
                                 //       code, only the tables: kernel/stored_code.h)
  uint32_t libraryStamp;         // 0x10: the library image's stamp (its header 0x3c)
  uint32_t libraryBase;          // 0x14: the library image's address
  uint32_t imageSize;            // 0x18: bytes of the image, this header included
  uint32_t relocationCount;      // 0x1c: relocation words after the image
  uint32_t staticSize;           // 0x20: bytes of the suite's static area
  uint32_t referenceStaticStart; // 0x24: offsets in the static area of the reference statics
  uint32_t referenceStaticEnd;   // 0x28
  uint32_t lockTableLength;      // 0x2c: lock-table entries of the library and the suite together
  Ref<const ClassTableHeader> classTable;            // 0x30
  Ref<const NameTableHeader> names[kSuiteNameTables]; // 0x34: second tables of the library's five
  Ref<const CodeMapRecord> codeMap;                  // 0x48: the first record of its code maps
  Ref<ArrayObject> internTable;                      // 0x4c: String[1024] of its own literals
  Ref<ObjectHeader> suites;                          // 0x50: its suite table, as vorn_image_suites
  Ref<const uint8_t> codeStart;                      // 0x54: its code, [codeStart, codeEnd)
  Ref<const uint8_t> codeEnd;                        // 0x58
  uint32_t compiledCodeSize;  // 0x5c: bytes of the compiled-code section after the relocations (0: none)
  uint32_t reserved[8];                              // 0x60..0x7f
};
static_assert(sizeof(SuiteImageHeader) == 0x80);
static_assert(offsetof(SuiteImageHeader, checksum) == 0x0c);
static_assert(offsetof(SuiteImageHeader, classTable) == 0x30);
static_assert(offsetof(SuiteImageHeader, codeMap) == 0x48);
static_assert(offsetof(SuiteImageHeader, codeEnd) == 0x58);
static_assert(offsetof(SuiteImageHeader, compiledCodeSize) == 0x5c);

// A relocation word: bits 2-31 the byte offset of the word in the image (a multiple of 4), bits
// 0-1 what its value is relative to.
enum SuiteRelocation : uint32_t {
  kRelocateImage = 0,           // the suite image's own address
  kRelocateStatics = 1,         // the suite's static area
  kRelocateLibraryStatics = 2,  // the library's static area (image header 0x10)
};
inline constexpr uint32_t kRelocationKindMask = 3;

}  // namespace vorn
