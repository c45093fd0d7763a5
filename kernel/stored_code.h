// Compiled code kept in a suite image: every method the code generator compiles, compiled when the
// suite is installed and placed in executable memory the first time a run of the suite asks for
// it, so that its methods run compiled from their first call.
//
// The section follows the image's relocations in its file (SuiteImageHeader::compiledCodeSize):
//   chunks, each a zstd frame of the blobs of the methods made one after another
//   until they reach kStoredChunkBytes, a method's blob being:
//     uint8_t code[codeBytes]             its machine code, as made, then zeros to a multiple of 4
//     StoredRelocation relocations[relocationCount]
//     StoredEntry entries[entryCount]     sorted by instruction word, strictly
//   StoredMethod methods[methodCount]     sorted by their MethodCode's offset in the image
//   StoredCodeHeader                      the section's last bytes
// The image's checksum covers the methods and the header after the image's fixed part, so a start
// reads none of the code; each method's bytes (its code, relocations and entries) carry a checksum
// of their own in its StoredMethod, checked with every relocation and entry when the method is
// first placed (its chunk decompressed to the size its record says). A method that fails them is never run: it runs on the interpreter (or is compiled
// while it runs), and the suite's code is marked for making again (storedCodeDamaged).
//
// The class library's code (compileLibraryCode) is the same section, made when the program is
// built and carried by it; it is checked and placed as a suite's is.
//
// The code holds the addresses of the image and of the suite's static area as they stood when it
// was made (imageBase, staticsBase). A start makes the tables the code names (the words holding
// where compiled callers call each method of the image, the call sites' caches); the first time
// the engine asks for a method's record, its chunk is decompressed and its code and that of the
// other methods of the chunk (its group) are copied to executable memory, their
// addresses moved to where the image and the area lie in this run, the runtime's words and functions and
// the call-entry words (the table's, or the one the engine gives for a library method) filled in,
// and only then made executable. The section carries the stamp of the library image and the code
// generator it was made with (a suite's also of where the library's static area lies): with
// another the image is refused (and made again from the suite's JAR), as it is when the section's
// tables fail any of their checks. In a suite's code, addresses of the library image and of its
// static area are fixed and stay as made.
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
  uint32_t siteCount;        // 0x14: call-site caches of all methods
  uint32_t blobBytes;        // 0x18: bytes of the chunks (the methods' code, relocations and entries)
  uint32_t reserved[5];      // 0x1c
};
static_assert(sizeof(StoredCodeHeader) == 48);

struct StoredMethod {
  uint32_t method;           // its MethodCode's offset in the image
  uint32_t chunkOffset;      // its chunk, from the section's start
  uint32_t chunkBytes;       // the chunk's compressed bytes
  uint32_t chunkSize;        // the chunk's bytes decompressed: the blobs of its methods, in the order made
  uint32_t blobOffset;       // its code, relocations and entries in the decompressed chunk
  uint32_t codeBytes;        // 0: the generator refused it (it runs on the interpreter)
  uint32_t callEntry;        // the offset of its call entry in its code
  uint32_t relocationCount;
  uint32_t entryCount;       // instructions with an entry point
  uint32_t firstSite;        // its call-site caches in the image's table
  uint32_t siteCount;
  uint32_t flags;            // bit 0: worth entering; bits 8-31: instructions left to the interpreter
  uint32_t checksum;         // CRC-32 of its blob: its code (with its padding), relocations and entries
};
static_assert(sizeof(StoredMethod) == 52);

// A chunk is closed once its methods' blobs reach this many bytes: the methods placed together.
inline constexpr uint32_t kStoredChunkBytes = 32 * 1024;

// Where an instruction of the method may be entered: its word in the method's code, and the offset
// of its entry point in the machine code.
struct StoredEntry {
  uint32_t word;
  uint32_t offset;
};
static_assert(sizeof(StoredEntry) == 8);

// What a relocation's word holds once placed. A new kind is added before kStoredRelocationKinds,
// with its check (checkRelocation) and its value (relocatedValue) in kernel/stored_code.cpp.
enum StoredRelocationKind : uint8_t {
  kStoredImage = 0,         // an address of the image: moved with it
  kStoredStatics = 1,       // an address of the suite's static area: moved with it
  kStoredRuntime = 2,       // target: a codegen::RuntimeSymbol
  kStoredCallEntry = 3,     // target: the image offset of a MethodCode the section lists (its call-entry word)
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

// The bytes a method's blob takes.
inline uint64_t storedBlobBytes(const StoredMethod& m) {
  return (uint64_t{m.codeBytes} + 3) / 4 * 4 + uint64_t{m.relocationCount} * sizeof(StoredRelocation) +
         uint64_t{m.entryCount} * sizeof(StoredEntry);
}

// The most bytes a method's blob may take for codeLength bytes of instructions: a method whose
// blob would be larger is not stored (it runs on the interpreter).
inline uint64_t storedBlobLimit(uint64_t codeLength) { return 64 * codeLength + 65536; }

// What a suite's stored code must carry to run with this program: changes whenever the library
// image, the code generator or the address of the library's static area (which suite code holds
// as it was made) changes. The library's own code carries the same stamp without that address
// (its static-area addresses are filled in when it is placed).
uint32_t storedCodeStamp();

// The bytes at the end of a compiled-code section of `size` bytes that the image's checksum covers
// (its methods and its header), or 0 when its header does not say a size that fits.
uint64_t storedCodeTableBytes(const uint8_t* section, uint64_t size);

// Why a suite image's compiled-code section cannot be used; empty when it can. file: the image
// file (whose header h and image are checked otherwise), section: its size bytes after the
// relocations. Checks the section's header and methods (what the image's checksum covers); each
// method's code, relocations and entries are checked when it is placed. Every offset and count is
// checked before use.
std::string checkStoredCode(const uint8_t* file, const SuiteImageHeader& h, const uint8_t* section, uint64_t size);

// Install: compiles the methods of a checked suite image file that has no compiled code. The
// section goes to `append` a chunk at a time as its methods are compiled, to follow the file's
// bytes; then `header` is given the file's new header (the section's size, the new checksum), to
// be written over the file's first bytes. Either returns false when it cannot take what it is
// given. False, with a reason, when the code cannot be made or written (before the first piece,
// the file is still the sound image without compiled code).
struct StoredCodeOutput {
  std::function<bool(const uint8_t* bytes, size_t size)> append;
  std::function<bool(const SuiteImageHeader& header)> header;
  // Optional: called once the file's bytes are read for the last time (before any compiling), so
  // that their holder may let them go.
  std::function<void()> fileRead;
  // The file's bytes are a writable copy of the file in low memory that the compile may relocate
  // and work on in place (not read again by its holder), instead of a copy of its own: an install
  // then holds the image once. The pages of its relocations go back to the system once read.
  bool inPlace = false;
};
struct StoredCodeFigures {
  uint32_t methods = 0;   // methods compiled
  uint32_t refused = 0;   // methods the generator left to the interpreter
  uint64_t codeBytes = 0;
};
bool compileSuiteImage(const uint8_t* file, size_t size, const StoredCodeOutput& output, std::string* problem,
                       StoredCodeFigures* figures = nullptr);

// The class library's compiled code: the same section, for the library image, made when vorn is
// built by a tool that links the library image at its address (image/compile_library.cpp) and
// carried by the program, read-only, between vorn_library_code and vorn_library_code_end. Its
// methods lie where they were made; only the library's static area, the runtime's words and the
// call entries are filled in when a method is placed, and each method is checked against its own
// checksum, as a suite's are. Hands the section to sink a piece at a time; false, with a reason,
// when it cannot.
using StoredCodeSink = std::function<bool(const uint8_t* bytes, size_t size)>;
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
// Methods with stored code in this run: the suite's, and the library's.
uint32_t storedCodeMethods();
uint32_t libraryCodeMethods();
// Methods of the library whose code was placed in this run (a group at a time: those the run
// called and their neighbours).
uint32_t libraryCodePlaced();
// Methods of the suite whose code was placed in this run (as the library's, a group at a time).
uint32_t storedCodePlaced();
// Whether a method of the suite's stored code was found damaged since the last call (it was not
// run): the suite's image is to be made again. (A damaged method of the library's code runs on
// the interpreter, or is compiled while it runs.)
bool takeStoredCodeDamage();

extern "C" {
// The class library's compiled code, when the program carries it (null otherwise).
extern const uint8_t vorn_library_code[] __attribute__((weak));
extern const uint8_t vorn_library_code_end[] __attribute__((weak));
}

}  // namespace vorn
