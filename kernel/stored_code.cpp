#include "kernel/stored_code.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>

#include <zlib.h>

#include "kernel/compiled_methods.h"
#include "kernel/engine.h"
#include "kernel/image_format.h"
#include "kernel/low_memory.h"
#include "kernel/suite_image.h"
#include "vorn_codegen_stamp.h"

namespace vorn {

namespace {

// The section's layout version: changes with what the loader reads.
constexpr uint32_t kStoredCodeVersion = 1;

uint32_t readWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t readWidth(const uint8_t* p, uint8_t width) {
  uint64_t v = 0;
  std::memcpy(&v, p, width);
  return v;
}

// Whether [at, at + bytes) lies in the library image or its static area, which lie at the same
// addresses in every run of this program.
bool inLibrary(uint64_t at, uint64_t bytes) {
  const auto within = [&](const void* start, const void* end) {
    const auto s = reinterpret_cast<uint64_t>(start), e = reinterpret_cast<uint64_t>(end);
    return at >= s && at <= e && bytes <= e - at;
  };
  return within(&vorn_image, vorn_image.imageEnd.get()) ||
         within(vorn_image.staticStart.get(), vorn_image.staticEnd.get());
}

// The section's parts, as offsets in it, once their counts are known to fit.
struct Layout {
  StoredCodeHeader header;
  uint64_t methods, entries, relocations, code, end;
};

bool layoutOf(const uint8_t* section, uint64_t size, Layout* out) {
  if (size < sizeof(StoredCodeHeader)) return false;
  std::memcpy(&out->header, section, sizeof out->header);
  const StoredCodeHeader& h = out->header;
  out->methods = sizeof(StoredCodeHeader);
  out->entries = out->methods + uint64_t{h.methodCount} * sizeof(StoredMethod);
  out->relocations = out->entries + uint64_t{h.entryCount} * 4;
  out->code = out->relocations + uint64_t{h.relocationCount} * sizeof(StoredRelocation);
  out->end = out->code + h.codeBytes;
  return out->end == size;
}

StoredMethod methodAt(const uint8_t* section, const Layout& l, uint32_t i) {
  StoredMethod m;
  std::memcpy(&m, section + l.methods + uint64_t{i} * sizeof(StoredMethod), sizeof m);
  return m;
}

StoredRelocation relocationAt(const uint8_t* section, const Layout& l, uint32_t i) {
  StoredRelocation r;
  std::memcpy(&r, section + l.relocations + uint64_t{i} * sizeof(StoredRelocation), sizeof r);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The running suite's placed code.

struct Placed {
  bool active = false;
  const uint8_t* section = nullptr;  // the kept section (suiteCompiledCode)
  Layout layout{};
  uint32_t imageBase = 0;            // where the image lies in this run
  uint32_t imageSize = 0;
  uint64_t staticsBase = 0;
  codegen::RuntimeAddresses runtime;
  uint64_t symbols[codegen::kRuntimeSymbols] = {};
  // Each method's call-entry word: the stub that leaves to the interpreter at its first
  // instruction until its code is placed (the first time the engine asks for its record).
  std::unique_ptr<const void*[]> callEntries;
  std::unique_ptr<codegen::CallSite[]> sites;
  // Each method's placed code: null until its group is placed, kUnplaced when it could not be.
  std::unique_ptr<const uint8_t*[]> code;
  uint32_t methods = 0;  // with code
  uint32_t placed = 0;   // whose code is placed
};
// The running suite's, and the class library's that the program carries.
Placed g_placed;
Placed g_library;
const uint8_t* const kUnplaced = reinterpret_cast<const uint8_t*>(uintptr_t{1});

// Code is placed a group at a time: the methods whose code starts in the same stretch of this many
// bytes of the section (the methods of a class and its neighbours, which run together), each
// group with one change of its pages' protection to writable and one back to executable.
constexpr uint32_t kPlaceGroupShift = 13;

}  // namespace

uint32_t storedCodeStamp() {
  const uint32_t words[4] = {vorn_image.imageStamp, wordFromPointer(&vorn_image), kStoredCodeVersion,
                             kCodegenSourceStamp};
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(words), sizeof words));
}

std::string checkStoredCode(const uint8_t* file, const SuiteImageHeader& ih, const uint8_t* section, uint64_t size) {
  Layout l;
  if (!layoutOf(section, size, &l)) return "the suite image's compiled code is malformed";
  const StoredCodeHeader& h = l.header;
  if (std::memcmp(h.magic, kStoredCodeMagic, sizeof h.magic) != 0) return "the suite image's compiled code is malformed";
  if (h.stamp != storedCodeStamp()) return "the suite image's compiled code was made by another build";
  const uint32_t libraryEnd = wordFromPointer(vorn_image.imageEnd.get());
  uint64_t lastMethod = 0;
  for (uint32_t i = 0; i < h.methodCount; ++i) {
    const StoredMethod m = methodAt(section, l, i);
    // The method: a MethodCode of the image with its instructions inside it, listed in order.
    if (m.method % 4 != 0 || (i != 0 && m.method <= lastMethod) ||
        uint64_t{m.method} + sizeof(MethodCode) > ih.imageSize) {
      return "the suite image's compiled code names a method outside it";
    }
    lastMethod = m.method;
    const uint32_t codeLength = readWord(file + m.method + offsetof(MethodCode, codeLength));
    if (uint64_t{m.method} + sizeof(MethodCode) + codeLength > ih.imageSize || codeLength % 4 != 0) {
      return "the suite image's compiled code names a method outside it";
    }
    if (m.codeBytes == 0) {
      if (m.relocationCount != 0 || m.siteCount != 0) return "the suite image's compiled code is malformed";
      continue;
    }
    const uint64_t words = codeLength / 4;
    if (uint64_t{m.codeOffset} + m.codeBytes > h.codeBytes || m.callEntry >= m.codeBytes ||
        uint64_t{m.firstEntry} + words > h.entryCount ||
        uint64_t{m.firstRelocation} + m.relocationCount > h.relocationCount ||
        uint64_t{m.firstSite} + m.siteCount > h.siteCount) {
      return "the suite image's compiled code is malformed";
    }
    for (uint64_t w = 0; w < words; ++w) {
      const auto entry = static_cast<int32_t>(readWord(section + l.entries + 4 * (m.firstEntry + w)));
      if (entry < -1 || (entry >= 0 && static_cast<uint32_t>(entry) >= m.codeBytes)) {
        return "the suite image's compiled code has an entry outside its method";
      }
    }
    const uint8_t* code = section + l.code + m.codeOffset;
    for (uint32_t k = 0; k < m.relocationCount; ++k) {
      const StoredRelocation r = relocationAt(section, l, m.firstRelocation + k);
      if ((r.width != 4 && r.width != 8) || uint64_t{r.offset} + r.width > m.codeBytes || r.zero != 0 ||
          r.kind >= kStoredRelocationKinds) {
        return "the suite image's compiled code has a relocation outside its method";
      }
      const uint64_t value = readWidth(code + r.offset, r.width);
      bool sound = false;
      switch (r.kind) {
        case kStoredImage:
          sound = value >= h.imageBase && value - h.imageBase < ih.imageSize;
          break;
        case kStoredStatics:
          sound = value >= h.staticsBase && value - h.staticsBase < ih.staticSize;
          break;
        case kStoredRuntime:
          sound = r.width == 8 && r.target < codegen::kRuntimeSymbols;
          break;
        case kStoredCallEntry:
          sound = r.width == 8 && r.target < h.methodCount;
          break;
        case kStoredLibraryCall:
          sound = r.width == 8 && r.target % 4 == 0 && inLibrary(r.target, sizeof(MethodCode)) && r.target < libraryEnd;
          break;
        case kStoredCallSite:
          sound = r.width == 8 && r.target < m.siteCount;
          break;
        default:
          break;
      }
      if (!sound) return "the suite image's compiled code has a relocation outside its area";
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Install.

namespace {

// The image being compiled, placed for the compilation: which of its words are addresses, and
// the callees of the methods compiled.
struct Compiling {
  const uint8_t* image = nullptr;
  uint32_t imageSize = 0;
  std::vector<uint64_t> addressWords;  // one bit per word of the image
};
Compiling* g_compiling = nullptr;

bool isAddressWord(const uint32_t* word) {
  const Compiling& c = *g_compiling;
  const auto at = reinterpret_cast<uintptr_t>(word) - reinterpret_cast<uintptr_t>(c.image);
  if (reinterpret_cast<uintptr_t>(word) < reinterpret_cast<uintptr_t>(c.image) || at >= c.imageSize) return false;
  return (c.addressWords[at / 4 / 64] >> (at / 4 % 64) & 1) != 0;
}

// Compiled code calls a bytecode method itself, entering a synchronized one's monitor (as the
// engine does).
const void* const* storedCallEntryOf(const MethodCode* callee) {
  static const void* const placeholder = nullptr;
  if (callee == nullptr || callee->kind != kCodeBytecode) return nullptr;
  return &placeholder;
}

const MethodCode* noInterfaceTarget(uint32_t, uint32_t, uint32_t) { return nullptr; }

// Set while a method compiles when an instruction word that its code holds as a constant may be
// an address that moves (the library's static area lies elsewhere in every program): the method
// is then not stored.
bool g_unplaceableWord = false;

struct Made {
  uint32_t method = 0;  // offset in the image
  StoredMethod stored{};
  std::vector<StoredRelocation> relocations;  // kStoredCallEntry targets: callees' image offsets
};

// An image whose methods are compiled to stored code: where it and its static area lie as it is
// compiled, which of its instruction words are addresses, and the methods to compile (with them
// every method of the image that their code calls).
struct CompileSource {
  uint32_t imageBase = 0;
  uint32_t imageSize = 0;
  uint32_t staticsBase = 0;
  uint32_t staticSize = 0;
  bool (*isAddressWord)(const uint32_t* word) = nullptr;
  std::vector<uint32_t> methods;
};

// A compiled-code section as made, its parts in the order of the file.
struct Section {
  StoredCodeHeader header{};
  std::vector<StoredMethod> methods;
  std::vector<int32_t> entries;
  std::vector<StoredRelocation> relocations;
  std::vector<uint8_t> code;
};

bool methodIn(const CompileSource& s, uint32_t word) {
  const auto inImage = [&](uint64_t at, uint64_t bytes) {
    return at >= s.imageBase && at - s.imageBase <= s.imageSize && bytes <= s.imageSize - (at - s.imageBase);
  };
  if (word % 4 != 0 || !inImage(word, sizeof(MethodCode))) return false;
  const auto* m = pointerFromWord<const MethodCode>(word);
  return m->codeLength % 4 == 0 && inImage(word + uint64_t{sizeof(MethodCode)}, m->codeLength);
}

// The methods of a class's records that lie in the image.
void classMethods(const CompileSource& s, uint32_t classWord, std::vector<uint32_t>* out) {
  const uint64_t end = uint64_t{s.imageBase} + s.imageSize;
  if (classWord % 4 != 0 || classWord < s.imageBase || classWord + uint64_t{sizeof(ClassObject)} > end) return;
  const auto* cls = pointerFromWord<const ClassObject>(classWord);
  if ((cls->flags & kClassHasRecords) == 0 ||
      classWord + uint64_t{ClassObject::kRecordsOffset} + uint64_t{cls->methodCount} * sizeof(MethodRecord) > end) {
    return;
  }
  for (uint32_t i = 0; i < cls->methodCount; ++i) {
    const uint32_t code = cls->methods()[i].code.word();
    if (methodIn(s, code)) out->push_back(code);
  }
}

// The classes of a class table that lie in the image.
void tableMethods(const CompileSource& s, const ClassTableHeader* table, std::vector<uint32_t>* out) {
  if (table == nullptr) return;
  for (uint32_t b = 0; b < table->bucketCount(); ++b) {
    const ClassTableBucket* bucket = table->bucket(b);
    if (bucket == nullptr) continue;
    for (uint32_t r = 0; r < bucket->rowCount; ++r) classMethods(s, bucket->rows()[r].classObject.word(), out);
  }
}

// Compiles the source's methods into a section. False, with a reason, when it cannot.
bool compileSection(const CompileSource& source, Section* out, StoredCodeFigures* figures, std::string* problem) {
  const uint32_t imageBase = source.imageBase;
  const uint32_t staticsBase = source.staticsBase;
  const auto inImage = [&](uint64_t at, uint64_t bytes) {
    return at >= imageBase && at - imageBase <= source.imageSize && bytes <= source.imageSize - (at - imageBase);
  };

  // The methods asked for, and every method of the image that compiled code calls.
  std::vector<uint32_t> work;
  std::unordered_map<uint32_t, size_t> known;
  const auto want = [&](uint32_t word) {
    if (known.emplace(word, work.size()).second) work.push_back(word);
  };
  for (uint32_t method : source.methods) want(method);

  codegen::RuntimeAddresses runtime = engine::engineRuntime(true);
  runtime.callEntryOf = &storedCallEntryOf;
  runtime.interfaceTarget = &noInterfaceTarget;
  runtime.forStorage = true;
  runtime.isAddressWord = source.isAddressWord;

  StoredCodeFigures made{};
  // Each method's code joins the section's code bytes as it is made; the table is sorted after.
  std::vector<Made> results;
  std::vector<int32_t>& entries = out->entries;
  std::vector<uint8_t>& code = out->code;
  // About four bytes of code per byte of image; at most a word of entries per word of it.
  entries.reserve(source.imageSize / 4);
  code.reserve(size_t{source.imageSize} * 4);
  results.reserve(work.size());
  uint32_t siteCount = 0;
  for (size_t w = 0; w < work.size(); ++w) {
    Made result;
    result.method = work[w] - imageBase;
    const auto* method = pointerFromWord<const MethodCode>(work[w]);
    g_unplaceableWord = false;
    std::unique_ptr<codegen::CompiledMethod> compiled =
        method->kind == kCodeBytecode ? codegen::compileMethod(method, runtime) : nullptr;
    bool usable = compiled != nullptr && !g_unplaceableWord;
    for (size_t k = 0; usable && k < compiled->relocations.size(); ++k) {
      const codegen::Relocation& r = compiled->relocations[k];
      StoredRelocation s{r.offset, 0, r.width, 0, r.target};
      switch (r.kind) {
        case codegen::RelocationKind::kAddress:
          if (inImage(r.value, 1)) {
            s.kind = kStoredImage;
          } else if (r.value >= staticsBase && r.value - staticsBase < source.staticSize) {
            s.kind = kStoredStatics;
          } else if (inLibrary(r.value, 1)) {
            continue;  // fixed
          } else {
            usable = false;
          }
          break;
        case codegen::RelocationKind::kRuntime:
          s.kind = kStoredRuntime;
          break;
        case codegen::RelocationKind::kCallEntry:
          if (methodIn(source, r.target)) {
            s.kind = kStoredCallEntry;
            s.target = r.target - imageBase;
            want(r.target);
          } else if (inLibrary(r.target, sizeof(MethodCode))) {
            s.kind = kStoredLibraryCall;
          } else {
            usable = false;
          }
          break;
        case codegen::RelocationKind::kCallSite:
          s.kind = kStoredCallSite;
          break;
      }
      result.relocations.push_back(s);
    }
    if (usable) {
      const codegen::CompiledMethod& c = *compiled;
      ++made.methods;
      made.codeBytes += c.bytes.size();
      while (code.size() % 16 != 0) code.push_back(0xcc);
      StoredMethod& sm = result.stored;
      sm.codeOffset = static_cast<uint32_t>(code.size());
      sm.codeBytes = static_cast<uint32_t>(c.bytes.size());
      sm.callEntry = c.callEntryOffset;
      sm.firstEntry = static_cast<uint32_t>(entries.size());
      sm.firstSite = siteCount;
      sm.siteCount = c.siteCount;
      sm.flags = (c.worthEntering ? 1u : 0u) | std::min<uint32_t>(c.interpreted, 0xffffff) << 8;
      siteCount += c.siteCount;
      entries.insert(entries.end(), c.entries.begin(), c.entries.end());
      code.insert(code.end(), c.bytes.begin(), c.bytes.end());
      if (code.size() > UINT32_MAX / 2) {
        *problem = "the compiled code is too large";
        return false;
      }
    } else {
      if (method->kind == kCodeBytecode) ++made.refused;
      result.relocations.clear();
    }
    results.push_back(std::move(result));
  }

  // The section: methods in the order of their offsets, and their code in the same order (a
  // class's methods side by side, placed together).
  std::sort(results.begin(), results.end(), [](const Made& a, const Made& b) { return a.method < b.method; });
  std::vector<uint8_t> unsorted;
  unsorted.swap(code);
  code.reserve(unsorted.size());
  for (Made& m : results) {
    if (m.stored.codeBytes == 0) continue;
    while (code.size() % 16 != 0) code.push_back(0xcc);
    const uint32_t from = m.stored.codeOffset;
    m.stored.codeOffset = static_cast<uint32_t>(code.size());
    code.insert(code.end(), unsorted.begin() + from, unsorted.begin() + from + m.stored.codeBytes);
  }
  std::vector<uint8_t>().swap(unsorted);
  while (code.size() % 4 != 0) code.push_back(0xcc);
  std::unordered_map<uint32_t, uint32_t> indexOf;
  for (size_t i = 0; i < results.size(); ++i) indexOf[results[i].method] = static_cast<uint32_t>(i);
  StoredCodeHeader& sh = out->header;
  std::memcpy(sh.magic, kStoredCodeMagic, sizeof sh.magic);
  sh.stamp = storedCodeStamp();
  sh.imageBase = imageBase;
  sh.staticsBase = staticsBase;
  std::vector<StoredMethod>& methods = out->methods;
  std::vector<StoredRelocation>& relocations = out->relocations;
  for (Made& m : results) {
    m.stored.method = m.method;
    m.stored.firstRelocation = static_cast<uint32_t>(relocations.size());
    m.stored.relocationCount = static_cast<uint32_t>(m.relocations.size());
    for (StoredRelocation r : m.relocations) {
      if (r.kind == kStoredCallEntry) r.target = indexOf.at(r.target);
      relocations.push_back(r);
    }
    methods.push_back(m.stored);
  }
  sh.methodCount = static_cast<uint32_t>(methods.size());
  sh.entryCount = static_cast<uint32_t>(entries.size());
  sh.relocationCount = static_cast<uint32_t>(relocations.size());
  sh.codeBytes = static_cast<uint32_t>(code.size());
  sh.siteCount = siteCount;
  if (figures != nullptr) *figures = made;
  return true;
}

uint64_t sectionBytes(const Section& s) {
  return sizeof s.header + s.methods.size() * sizeof(StoredMethod) + 4 * s.entries.size() +
         s.relocations.size() * sizeof(StoredRelocation) + s.code.size();
}

}  // namespace

bool compileSuiteImage(const uint8_t* file, size_t size, const StoredCodeSink& sink, std::string* problem,
                       StoredCodeFigures* figures) {
  if (std::string why = checkSuiteImage(file, size); !why.empty()) {
    *problem = why;
    return false;
  }
  SuiteImageHeader h;
  std::memcpy(&h, file, sizeof h);
  if (h.compiledCodeSize != 0) {
    *problem = "the suite image has compiled code already";
    return false;
  }
  auto* image = static_cast<uint8_t*>(Vorn_lowAllocAligned(h.imageSize, 16));
  auto* statics = static_cast<uint8_t*>(Vorn_lowAllocZeroed(h.staticSize == 0 ? 8 : h.staticSize));
  const auto release = [&] {
    Vorn_lowFree(image);
    Vorn_lowFree(statics);
  };
  if (image == nullptr || statics == nullptr) {
    release();
    *problem = "no room to compile the suite";
    return false;
  }
  relocateSuiteImage(file, image, statics);
  Compiling compiling;
  compiling.image = image;
  compiling.imageSize = h.imageSize;
  compiling.addressWords.assign((h.imageSize / 4 + 63) / 64, 0);
  for (uint32_t i = 0; i < h.relocationCount; ++i) {
    const uint32_t at = readWord(file + h.imageSize + 4 * static_cast<size_t>(i)) & ~kRelocationKindMask;
    compiling.addressWords[at / 4 / 64] |= uint64_t{1} << (at / 4 % 64);
  }
  CompileSource source;
  source.imageBase = wordFromPointer(image);
  source.imageSize = h.imageSize;
  source.staticsBase = wordFromPointer(statics);
  source.staticSize = h.staticSize;
  source.isAddressWord = &isAddressWord;
  // The methods of the image's classes.
  tableMethods(source, reinterpret_cast<const SuiteImageHeader*>(image)->classTable.get(), &source.methods);

  g_compiling = &compiling;
  Section section;
  const bool compiled = compileSection(source, &section, figures, problem);
  g_compiling = nullptr;
  release();
  if (!compiled) {
    *problem = "the suite's compiled code is too large";
    return false;
  }
  const uint64_t bytes = sectionBytes(section);
  if (bytes + size > UINT32_MAX) {
    *problem = "the suite's compiled code is too large";
    return false;
  }
  // The file's header with the section's size and the new checksum, the rest of the file as it
  // was, then the section.
  SuiteImageHeader fileHeader = h;
  fileHeader.compiledCodeSize = static_cast<uint32_t>(bytes);
  const struct {
    const void* bytes;
    size_t size;
  } pieces[] = {
      {&fileHeader, sizeof fileHeader},
      {file + sizeof fileHeader, size - sizeof fileHeader},
      {&section.header, sizeof section.header},
      {section.methods.data(), section.methods.size() * sizeof(StoredMethod)},
      {section.entries.data(), 4 * section.entries.size()},
      {section.relocations.data(), section.relocations.size() * sizeof(StoredRelocation)},
      {section.code.data(), section.code.size()},
  };
  constexpr size_t kChecked = offsetof(SuiteImageHeader, libraryStamp);
  uLong checksum = crc32_z(0, reinterpret_cast<const Bytef*>(&fileHeader) + kChecked, sizeof fileHeader - kChecked);
  for (size_t i = 1; i < std::size(pieces); ++i) {
    // (zlib gives 0 for a null buffer, which an empty table's is.)
    if (pieces[i].size != 0) checksum = crc32_z(checksum, static_cast<const Bytef*>(pieces[i].bytes), pieces[i].size);
  }
  fileHeader.checksum = static_cast<uint32_t>(checksum);
  for (const auto& piece : pieces) {
    if (piece.size != 0 && !sink(static_cast<const uint8_t*>(piece.bytes), piece.size)) {
      *problem = "the suite image cannot be written";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The class library's code, compiled when the program is built.

namespace {

// A library instruction word held as a constant that falls in the library's static area may be
// one of its addresses (they are not marked), which lie elsewhere in the program that runs the
// code: the method is left to the engine's compiler.
bool libraryAddressWord(const uint32_t* word) {
  const uint32_t start = vorn_image.staticStart.word(), end = vorn_image.staticEnd.word();
  if (*word >= start && *word < end) g_unplaceableWord = true;
  return false;
}

}  // namespace

bool compileLibraryCode(const StoredCodeSink& sink, std::string* problem, StoredCodeFigures* figures) {
  CompileSource source;
  source.imageBase = wordFromPointer(&vorn_image);
  source.imageSize = vorn_image.imageEnd.word() - source.imageBase;
  source.staticsBase = vorn_image.staticStart.word();
  source.staticSize = vorn_image.staticEnd.word() - source.staticsBase;
  source.isAddressWord = &libraryAddressWord;
  // The methods of every class of the image: those found by name, then the others.
  for (uint32_t k = 0; k < vorn_image_components.count; ++k) {
    tableMethods(source, vorn_image_components.components[k].classTable.get(), &source.methods);
  }
  for (uint32_t r = 0; r < vorn_image_unnamed_classes.count; ++r) {
    classMethods(source, vorn_image_unnamed_classes.rows()[r].classObject.word(), &source.methods);
  }
  Section section;
  if (!compileSection(source, &section, figures, problem)) return false;
  const struct {
    const void* bytes;
    size_t size;
  } pieces[] = {
      {&section.header, sizeof section.header},
      {section.methods.data(), section.methods.size() * sizeof(StoredMethod)},
      {section.entries.data(), 4 * section.entries.size()},
      {section.relocations.data(), section.relocations.size() * sizeof(StoredRelocation)},
      {section.code.data(), section.code.size()},
  };
  for (const auto& piece : pieces) {
    if (piece.size != 0 && !sink(static_cast<const uint8_t*>(piece.bytes), piece.size)) {
      *problem = "the library's compiled code cannot be written";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Start.

namespace {

// Makes p the placed tables of the section kept at section (size bytes) for the image at
// imageBase (imageSize bytes) and its static area at staticsBase.
bool placeSection(Placed* out, const uint8_t* section, size_t size, uint32_t imageBase, uint32_t imageSize,
                  uint64_t staticsBase, const codegen::RuntimeAddresses& runtime, const void* interpretCallStub,
                  std::string* problem) {
  Placed p;
  p.section = section;
  if (!layoutOf(p.section, size, &p.layout)) {
    *problem = "malformed";
    return false;
  }
  const StoredCodeHeader& h = p.layout.header;
  p.imageBase = imageBase;
  p.imageSize = imageSize;
  p.staticsBase = staticsBase;
  p.runtime = runtime;
  for (uint32_t s = 0; s < codegen::kRuntimeSymbols; ++s) {
    p.symbols[s] = codegen::runtimeSymbolAddress(runtime, s);
    if (p.symbols[s] == 0) {
      *problem = "the runtime lacks a word the code names";
      return false;
    }
  }
  p.callEntries = std::make_unique<const void*[]>(h.methodCount == 0 ? 1 : h.methodCount);
  p.sites = std::make_unique<codegen::CallSite[]>(h.siteCount == 0 ? 1 : h.siteCount);
  p.code = std::make_unique<const uint8_t*[]>(h.methodCount == 0 ? 1 : h.methodCount);
  for (uint32_t i = 0; i < h.methodCount; ++i) {
    p.callEntries[i] = interpretCallStub;
    if (methodAt(p.section, p.layout, i).codeBytes != 0) ++p.methods;
  }
  p.active = true;
  *out = std::move(p);
  codegen::useRuntime(runtime);
  return true;
}

}  // namespace

bool placeStoredCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem) {
  g_placed = Placed{};
  size_t keptBytes = 0;
  const uint8_t* kept = suiteCompiledCode(&keptBytes);
  const SuiteImageHeader* ih = suiteImage();
  if (kept == nullptr || ih == nullptr) return false;
  return placeSection(&g_placed, kept, keptBytes, wordFromPointer(ih), ih->imageSize, wordFromPointer(suiteStatics()),
                      runtime, interpretCallStub, problem);
}

bool placeLibraryCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem) {
  g_library = Placed{};
  if (vorn_library_code == nullptr || vorn_library_code_end == nullptr) {
    *problem = "the program carries none";
    return false;
  }
  const auto size = static_cast<size_t>(vorn_library_code_end - vorn_library_code);
  Layout l;
  if (!layoutOf(vorn_library_code, size, &l) ||
      std::memcmp(l.header.magic, kStoredCodeMagic, sizeof l.header.magic) != 0) {
    *problem = "malformed";
    return false;
  }
  if (l.header.stamp != storedCodeStamp() || l.header.imageBase != wordFromPointer(&vorn_image)) {
    *problem = "it was made for another image or code generator";
    return false;
  }
  return placeSection(&g_library, vorn_library_code, size, wordFromPointer(&vorn_image),
                      vorn_image.imageEnd.word() - wordFromPointer(&vorn_image), vorn_image.staticStart.word(), runtime,
                      interpretCallStub, problem);
}

namespace {

// Places the code of stored method i and of the others of its group: copied to where it runs and
// relocated there before it is made executable, their call-entry words set. A method whose code
// cannot be placed runs on the interpreter.
void placeGroup(Placed& p, uint32_t i) {
  const StoredCodeHeader& h = p.layout.header;
  const uint32_t group = methodAt(p.section, p.layout, i).codeOffset >> kPlaceGroupShift;
  const auto member = [&](uint32_t k) {
    const StoredMethod m = methodAt(p.section, p.layout, k);
    return m.codeBytes == 0 || (m.codeOffset >> kPlaceGroupShift) == group;
  };
  uint32_t first = i, last = i;
  while (first > 0 && member(first - 1)) --first;
  while (last + 1 < h.methodCount && member(last + 1)) ++last;
  uint64_t start = UINT64_MAX, end = 0;
  for (uint32_t k = first; k <= last; ++k) {
    const StoredMethod m = methodAt(p.section, p.layout, k);
    if (m.codeBytes == 0 || p.code[k] != nullptr) continue;
    start = std::min<uint64_t>(start, m.codeOffset);
    end = std::max<uint64_t>(end, uint64_t{m.codeOffset} + m.codeBytes);
  }
  if (end == 0) return;
  std::vector<bool> sound(last - first + 1, false);
  const auto fill = [&](uint8_t* at) {
    std::memcpy(at, p.section + p.layout.code + start, end - start);
    for (uint32_t k = first; k <= last; ++k) {
      const StoredMethod m = methodAt(p.section, p.layout, k);
      if (m.codeBytes == 0 || p.code[k] != nullptr) continue;
      uint8_t* const code = at + (m.codeOffset - start);
      bool relocated = true;
      for (uint32_t n = 0; relocated && n < m.relocationCount; ++n) {
        const StoredRelocation r = relocationAt(p.section, p.layout, m.firstRelocation + n);
        const uint64_t held = readWidth(code + r.offset, r.width);
        uint64_t value = 0;
        switch (r.kind) {
          case kStoredImage: value = held - h.imageBase + p.imageBase; break;
          case kStoredStatics: value = held - h.staticsBase + p.staticsBase; break;
          case kStoredRuntime: value = p.symbols[r.target]; break;
          case kStoredCallEntry: value = reinterpret_cast<uint64_t>(&p.callEntries[r.target]); break;
          case kStoredLibraryCall:
            value = reinterpret_cast<uint64_t>(p.runtime.callEntryOf(pointerFromWord<const MethodCode>(r.target)));
            break;
          case kStoredCallSite: value = reinterpret_cast<uint64_t>(&p.sites[m.firstSite + r.target]); break;
          default: break;
        }
        relocated = value != 0 && (r.width == 8 || value <= UINT32_MAX);
        if (relocated) std::memcpy(code + r.offset, &value, r.width);
      }
      sound[k - first] = relocated;
    }
    return true;
  };
  const uint8_t* placed = codegen::placeCodeWith(end - start, fill);
  for (uint32_t k = first; k <= last; ++k) {
    const StoredMethod m = methodAt(p.section, p.layout, k);
    if (m.codeBytes == 0 || p.code[k] != nullptr) continue;
    if (placed == nullptr || !sound[k - first]) {
      p.code[k] = kUnplaced;
      continue;
    }
    p.code[k] = placed + (m.codeOffset - start);
    p.callEntries[k] = p.code[k] + m.callEntry;
    ++p.placed;
  }
}

// The placed section that lists method, and its index there; null when none does.
Placed* placedOf(const MethodCode* method, uint32_t* index) {
  const uint32_t word = wordFromPointer(method);
  for (Placed* p : {&g_placed, &g_library}) {
    if (!p->active || word < p->imageBase || word - p->imageBase >= p->imageSize) continue;
    const uint32_t offset = word - p->imageBase;
    uint32_t low = 0, high = p->layout.header.methodCount;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (methodAt(p->section, p->layout, mid).method < offset) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low == p->layout.header.methodCount || methodAt(p->section, p->layout, low).method != offset) return nullptr;
    *index = low;
    return p;
  }
  return nullptr;
}

}  // namespace

bool takeStoredCode(const MethodCode* method, codegen::MethodRecord* record) {
  uint32_t low = 0;
  Placed* found = placedOf(method, &low);
  if (found == nullptr) return false;
  Placed& p = *found;
  const StoredMethod m = methodAt(p.section, p.layout, low);
  // A library method stored without code is the engine's to compile while it runs.
  if (m.codeBytes == 0 && found == &g_library) return false;
  record->tried = true;
  record->callEntry = p.callEntries[low];
  if (m.codeBytes == 0) return true;
  if (p.code[low] == nullptr) placeGroup(p, low);
  const uint8_t* code = p.code[low];
  if (code == kUnplaced) return true;
  auto compiled = std::make_unique<codegen::CompiledMethod>();
  compiled->code = code;
  compiled->enter = reinterpret_cast<codegen::EnterFunction>(const_cast<uint8_t*>(code));
  compiled->codeBytes = m.codeBytes;
  compiled->callEntry = p.callEntries[low];
  compiled->worthEntering = (m.flags & 1) != 0;
  compiled->interpreted = m.flags >> 8;
  compiled->siteCount = m.siteCount;
  const uint32_t words = method->codeLength / 4;
  compiled->entries.resize(words);
  std::memcpy(compiled->entries.data(), p.section + p.layout.entries + 4 * uint64_t{m.firstEntry}, 4 * uint64_t{words});
  record->callEntry = p.callEntries[low];
  record->compiled = std::move(compiled);
  return true;
}

const void** storedCallEntry(const MethodCode* method) {
  uint32_t index = 0;
  Placed* p = placedOf(method, &index);
  return p != nullptr ? &p->callEntries[index] : nullptr;
}

void releaseStoredCode() {
  g_placed = Placed{};
  g_library = Placed{};
}

uint32_t storedCodeMethods() { return g_placed.active ? g_placed.methods : 0; }

uint32_t libraryCodeMethods() { return g_library.active ? g_library.methods : 0; }

uint32_t libraryCodePlaced() { return g_library.active ? g_library.placed : 0; }

}  // namespace vorn
