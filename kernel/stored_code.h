// Compiled code kept in a suite image: every method the code generator compiles, compiled when the
// suite is installed and placed in executable memory at every start of a run of the suite, so that
// its methods run compiled from their first call.
//
// The section follows the image's relocations in its file (SuiteImageHeader::compiledCodeSize),
// covered by the image's checksum:
//   StoredCodeHeader
//   StoredMethod methods[methodCount]   sorted by their MethodCode's offset in the image
//   int32_t entries[entryCount]         per method, for each instruction word: the offset of its
//                                       entry point in the method's code, or -1
//   StoredRelocation relocations[relocationCount]
//   uint8_t code[codeBytes]             each method's machine code, as made
// The code holds the addresses of the image and of the suite's static area as they stood when it
// was made (imageBase, staticsBase). A start makes the tables the code names (the words holding
// where compiled callers call each method of the image, the call sites' caches); the first time
// the engine asks for a method's record, its code is copied to executable memory, its addresses
// moved to where the image and the area lie in this run, the runtime's words and functions and
// the call-entry words (the table's, or the engine's record of a library method) filled in, and
// only then made executable. The section
// carries the stamp of the library image and the code generator it was made with: with another
// the image is refused (and made again from the suite's JAR), as it is when the section fails
// any of its checks. Addresses of the library image are fixed and stay as made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen.h"
#include "kernel/suite_image_format.h"

namespace vorn {

inline constexpr char kStoredCodeMagic[4] = {'V', 'C', 'O', 'D'};

struct StoredCodeHeader {
  char magic[4];             // 0x00: kStoredCodeMagic
  uint32_t stamp;            // 0x04: storedCodeStamp() of the program that made it
  uint32_t imageBase;        // 0x08: where the image stood when the code was made
  uint32_t staticsBase;      // 0x0c: where the suite's static area stood
  uint32_t methodCount;      // 0x10
  uint32_t entryCount;       // 0x14
  uint32_t relocationCount;  // 0x18
  uint32_t siteCount;        // 0x1c: call-site caches of all methods
  uint32_t codeBytes;        // 0x20
  uint32_t reserved[3];      // 0x24
};
static_assert(sizeof(StoredCodeHeader) == 48);

struct StoredMethod {
  uint32_t method;           // its MethodCode's offset in the image
  uint32_t codeOffset;       // its code in the section's code bytes
  uint32_t codeBytes;        // 0: the generator refused it (it runs on the interpreter)
  uint32_t callEntry;        // the offset of its call entry in its code
  uint32_t firstEntry;       // its entries: codeLength / 4 of them from there
  uint32_t firstRelocation;  // its relocations
  uint32_t relocationCount;
  uint32_t firstSite;        // its call-site caches in the image's table
  uint32_t siteCount;
  uint32_t flags;            // bit 0: worth entering; bits 8-31: instructions left to the interpreter
};
static_assert(sizeof(StoredMethod) == 40);

enum StoredRelocationKind : uint8_t {
  kStoredImage = 0,         // an address of the image: moved with it
  kStoredStatics = 1,       // an address of the suite's static area: moved with it
  kStoredRuntime = 2,       // target: a codegen::RuntimeSymbol
  kStoredCallEntry = 3,     // target: the index of a method of the image (its call-entry word)
  kStoredLibraryCall = 4,   // target: a library MethodCode's address (the engine's call-entry word)
  kStoredCallSite = 5,      // target: the method's call-site cache number
  kStoredRelocationKinds = 6,
};

struct StoredRelocation {
  uint32_t offset;  // in the method's code
  uint8_t kind;     // StoredRelocationKind
  uint8_t width;    // 4 or 8
  uint16_t zero;
  uint32_t target;
};
static_assert(sizeof(StoredRelocation) == 12);

// What stored code must carry to run with this program: changes whenever the library image or the
// code generator changes.
uint32_t storedCodeStamp();

// Why a suite image's compiled-code section cannot be used; empty when it can. file: the image
// file (whose header h and image are checked otherwise), section: its size bytes after the
// relocations. Every offset and count is checked before use.
std::string checkStoredCode(const uint8_t* file, const SuiteImageHeader& h, const uint8_t* section, uint64_t size);

// Install: compiles the methods of a checked suite image file that has no compiled code, and
// hands the file with its compiled-code section to sink, in order, a piece at a time (a sink that
// cannot take a piece returns false). False, with a reason, when it cannot (before the first
// piece, the file without compiled code is still a sound image).
using StoredCodeSink = std::function<bool(const uint8_t* bytes, size_t size)>;
struct StoredCodeFigures {
  uint32_t methods = 0;   // methods compiled
  uint32_t refused = 0;   // methods the generator left to the interpreter
  uint64_t codeBytes = 0;
};
bool compileSuiteImage(const uint8_t* file, size_t size, const StoredCodeSink& sink, std::string* problem,
                       StoredCodeFigures* figures = nullptr);

// The class library's compiled code: the same section, for the library image, made when vorn is
// built by a tool that links the library image at its address (image/compile_library.cpp) and
// carried by the program, read-only, between vorn_library_code and vorn_library_code_end. Its
// methods lie where they were made; only the library's static area, the runtime's words and the
// call entries are filled in when a method is placed. Hands the section to sink a piece at a
// time; false, with a reason, when it cannot.
bool compileLibraryCode(const StoredCodeSink& sink, std::string* problem, StoredCodeFigures* figures);

// Engine start, once compiled code has started: makes the tables of the running suite image's
// stored code; runtime gives the engine's side of calls. False when it cannot.
bool placeStoredCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem);
// The same for the class library's code that the program carries; false, with why, when the
// program carries none or code made with another library image or code generator (its methods
// are then compiled while they run).
bool placeLibraryCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem);
// Whether method has stored code (or was refused when the suite's was stored): the record gets
// it, placed now. A library method stored without code is left to the engine's compiler.
bool takeStoredCode(const MethodCode* method, codegen::MethodRecord* record);
// The word through which compiled code calls method when a placed section lists it (the stub
// that leaves to the interpreter until its code is placed, or compiled otherwise); null when none
// lists it.
const void** storedCallEntry(const MethodCode* method);
// Engine stop: the tables go (the code's memory goes with the engine's).
void releaseStoredCode();
// Methods whose stored code is placed in this run: the suite's, and the library's.
uint32_t storedCodeMethods();
uint32_t libraryCodeMethods();
// Methods of the library whose code was placed in this run (a group at a time: those the run
// called and their neighbours).
uint32_t libraryCodePlaced();

extern "C" {
// The class library's compiled code, when the program carries it (null otherwise).
extern const uint8_t vorn_library_code[] __attribute__((weak));
extern const uint8_t vorn_library_code_end[] __attribute__((weak));
}

}  // namespace vorn
