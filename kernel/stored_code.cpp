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
constexpr uint32_t kStoredCodeVersion = 2;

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

// The section's parts, as offsets in it, once its header's counts are known to fit.
struct Layout {
  StoredCodeHeader header;
  uint64_t methods, end;
};

bool layoutOf(const uint8_t* section, uint64_t size, Layout* out) {
  if (size < sizeof(StoredCodeHeader)) return false;
  std::memcpy(&out->header, section + size - sizeof(StoredCodeHeader), sizeof out->header);
  const StoredCodeHeader& h = out->header;
  out->methods = h.blobBytes;
  out->end = size;
  return uint64_t{h.blobBytes} + uint64_t{h.methodCount} * sizeof(StoredMethod) + sizeof(StoredCodeHeader) == size;
}

StoredMethod methodAt(const uint8_t* section, const Layout& l, uint32_t i) {
  StoredMethod m;
  std::memcpy(&m, section + l.methods + uint64_t{i} * sizeof(StoredMethod), sizeof m);
  return m;
}

// The index of the method whose MethodCode lies at `offset` in the image, or methodCount.
uint32_t methodIndexOf(const uint8_t* section, const Layout& l, uint32_t offset) {
  uint32_t low = 0, high = l.header.methodCount;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (methodAt(section, l, mid).method < offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < l.header.methodCount && methodAt(section, l, low).method == offset ? low : l.header.methodCount;
}

// The areas a relocation's word may point into, as the code was made and as the image lies.
struct Areas {
  uint64_t imageBase, imageSize, staticsBase, staticSize;
};

// Whether relocation r of method m (whose code is `code`) is sound: inside the code, of a known
// kind and width, with a value or target inside what its kind names.
bool checkRelocation(const StoredRelocation& r, const StoredMethod& m, const uint8_t* code, const Areas& made,
                     const uint8_t* section, const Layout& l) {
  if ((r.width != 4 && r.width != 8) || uint64_t{r.offset} + r.width > m.codeBytes || r.zero != 0) return false;
  const uint64_t value = readWidth(code + r.offset, r.width);
  switch (r.kind) {
    case kStoredImage: return value >= made.imageBase && value - made.imageBase < made.imageSize;
    case kStoredStatics: return value >= made.staticsBase && value - made.staticsBase < made.staticSize;
    case kStoredRuntime: return r.width == 8 && r.target < codegen::kRuntimeSymbols;
    case kStoredCallEntry: return r.width == 8 && methodIndexOf(section, l, r.target) < l.header.methodCount;
    case kStoredLibraryCall:
      return r.width == 8 && r.target % 4 == 0 && inLibrary(r.target, sizeof(MethodCode)) &&
             r.target < wordFromPointer(vorn_image.imageEnd.get());
    case kStoredCallSite: return r.width == 8 && r.target < m.siteCount;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The running suite's placed code.

struct Placed {
  bool active = false;
  const uint8_t* section = nullptr;  // the kept section (suiteCompiledCode)
  Layout layout{};
  uint32_t imageBase = 0;            // where the image lies in this run
  uint32_t imageSize = 0;
  uint32_t staticSize = 0;
  uint64_t staticsBase = 0;
  codegen::RuntimeAddresses runtime;
  uint64_t symbols[codegen::kRuntimeSymbols] = {};
  // Each method's call-entry word: the stub that leaves to the interpreter at its first
  // instruction until its code is placed (the first time the engine asks for its record).
  std::unique_ptr<const void*[]> callEntries;
  std::unique_ptr<codegen::CallSite[]> sites;
  uint32_t methods = 0;  // with code
  uint32_t placed = 0;   // whose code is placed
};
Placed g_placed;
bool g_damaged = false;

}  // namespace

uint32_t storedCodeStamp() {
  const uint32_t words[4] = {vorn_image.imageStamp, wordFromPointer(&vorn_image), kStoredCodeVersion,
                             kCodegenSourceStamp};
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(words), sizeof words));
}

uint64_t storedCodeTableBytes(const uint8_t* section, uint64_t size) {
  Layout l;
  if (!layoutOf(section, size, &l)) return 0;
  return size - l.methods;
}

std::string checkStoredCode(const uint8_t* file, const SuiteImageHeader& ih, const uint8_t* section, uint64_t size) {
  Layout l;
  if (!layoutOf(section, size, &l)) return "the suite image's compiled code is malformed";
  const StoredCodeHeader& h = l.header;
  if (std::memcmp(h.magic, kStoredCodeMagic, sizeof h.magic) != 0) return "the suite image's compiled code is malformed";
  if (h.stamp != storedCodeStamp()) return "the suite image's compiled code was made by another build";
  // Each call site has at least a relocation's bytes of its own: a count beyond them is made up.
  if (h.siteCount > h.blobBytes / sizeof(StoredRelocation)) return "the suite image's compiled code is malformed";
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
      if (m.relocationCount != 0 || m.siteCount != 0 || m.entryCount != 0) return "the suite image's compiled code is malformed";
      continue;
    }
    if (uint64_t{m.blobOffset} + storedBlobBytes(m) > h.blobBytes || m.callEntry >= m.codeBytes ||
        m.entryCount > codeLength / 4 || uint64_t{m.firstSite} + m.siteCount > h.siteCount) {
      return "the suite image's compiled code is malformed";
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

}  // namespace

bool compileSuiteImage(const uint8_t* file, size_t size, const StoredCodeOutput& output, std::string* problem,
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
  // The rest of the file as it stands, for the new checksum: then its bytes are not read again.
  const uLong restChecksum = crc32_z(0, file + sizeof(SuiteImageHeader), size - sizeof(SuiteImageHeader));
  if (output.fileRead) output.fileRead();
  file = nullptr;
  const uint32_t imageBase = wordFromPointer(image);
  const uint32_t staticsBase = wordFromPointer(statics);
  const auto inImage = [&](uint64_t at, uint64_t bytes) {
    return at >= imageBase && at - imageBase <= h.imageSize && bytes <= h.imageSize - (at - imageBase);
  };
  const auto isMethod = [&](uint32_t word) {
    if (word % 4 != 0 || !inImage(word, sizeof(MethodCode))) return false;
    const auto* m = pointerFromWord<const MethodCode>(word);
    return m->codeLength % 4 == 0 && inImage(word + uint64_t{sizeof(MethodCode)}, m->codeLength);
  };

  // The methods of the image's classes, and every method of the image that compiled code calls.
  std::vector<uint32_t> work;
  std::unordered_map<uint32_t, size_t> known;
  const auto want = [&](uint32_t word) {
    if (known.emplace(word, work.size()).second) work.push_back(word);
  };
  const auto* header = reinterpret_cast<const SuiteImageHeader*>(image);
  if (const ClassTableHeader* table = header->classTable.get(); table != nullptr) {
    for (uint32_t b = 0; b < table->bucketCount(); ++b) {
      const ClassTableBucket* bucket = table->bucket(b);
      if (bucket == nullptr) continue;
      for (uint32_t r = 0; r < bucket->rowCount; ++r) {
        const uint32_t classWord = bucket->rows()[r].classObject.word();
        if (classWord % 4 != 0 || !inImage(classWord, sizeof(ClassObject))) continue;
        const auto* cls = pointerFromWord<const ClassObject>(classWord);
        if ((cls->flags & 0x80000000u) == 0 ||
            !inImage(classWord + uint64_t{ClassObject::kRecordsOffset}, uint64_t{cls->methodCount} * sizeof(MethodRecord)))
          continue;
        for (uint32_t i = 0; i < cls->methodCount; ++i) {
          const uint32_t code = cls->methods()[i].code.word();
          if (isMethod(code)) want(code);
        }
      }
    }
  }

  codegen::RuntimeAddresses runtime = engine::engineRuntime(true);
  runtime.callEntryOf = &storedCallEntryOf;
  runtime.interfaceTarget = &noInterfaceTarget;
  runtime.forStorage = true;
  runtime.isAddressWord = &isAddressWord;
  g_compiling = &compiling;

  StoredCodeFigures made{};
  // Each method's code, relocations and entries go to the file as they are made; only its
  // record stays, for the table sorted at the end.
  std::vector<StoredMethod> methods;
  methods.reserve(work.size());
  std::vector<uint8_t> blob;
  std::vector<StoredRelocation> relocations;
  std::vector<StoredEntry> entries;
  uint64_t blobBytes = 0;
  uint32_t siteCount = 0;
  const auto fail = [&](const char* why) {
    g_compiling = nullptr;
    release();
    *problem = why;
    return false;
  };
  for (size_t w = 0; w < work.size(); ++w) {
    StoredMethod sm{};
    sm.method = work[w] - imageBase;
    const auto* method = pointerFromWord<const MethodCode>(work[w]);
    std::unique_ptr<codegen::CompiledMethod> compiled =
        method->kind == kCodeBytecode ? codegen::compileMethod(method, runtime) : nullptr;
    bool usable = compiled != nullptr;
    relocations.clear();
    for (size_t k = 0; usable && k < compiled->relocations.size(); ++k) {
      const codegen::Relocation& r = compiled->relocations[k];
      StoredRelocation s{r.offset, 0, r.width, 0, r.target};
      switch (r.kind) {
        case codegen::RelocationKind::kAddress:
          if (inImage(r.value, 1)) {
            s.kind = kStoredImage;
          } else if (r.value >= staticsBase && r.value - staticsBase < h.staticSize) {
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
          if (isMethod(r.target)) {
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
      relocations.push_back(s);
    }
    if (usable) {
      const codegen::CompiledMethod& c = *compiled;
      ++made.methods;
      made.codeBytes += c.bytes.size();
      entries.clear();
      for (size_t e = 0; e < c.entries.size(); ++e) {
        if (c.entries[e] >= 0) entries.push_back({static_cast<uint32_t>(e), static_cast<uint32_t>(c.entries[e])});
      }
      sm.blobOffset = static_cast<uint32_t>(blobBytes);
      sm.codeBytes = static_cast<uint32_t>(c.bytes.size());
      sm.callEntry = c.callEntryOffset;
      sm.relocationCount = static_cast<uint32_t>(relocations.size());
      sm.entryCount = static_cast<uint32_t>(entries.size());
      sm.firstSite = siteCount;
      sm.siteCount = c.siteCount;
      sm.flags = (c.worthEntering ? 1u : 0u) | std::min<uint32_t>(c.interpreted, 0xffffff) << 8;
      siteCount += c.siteCount;
      blob.assign(c.bytes.begin(), c.bytes.end());
      blob.resize((blob.size() + 3) / 4 * 4, 0);
      const auto* r = reinterpret_cast<const uint8_t*>(relocations.data());
      blob.insert(blob.end(), r, r + relocations.size() * sizeof(StoredRelocation));
      const auto* e = reinterpret_cast<const uint8_t*>(entries.data());
      blob.insert(blob.end(), e, e + entries.size() * sizeof(StoredEntry));
      sm.checksum = static_cast<uint32_t>(crc32_z(0, blob.data(), blob.size()));
      blobBytes += blob.size();
      if (blobBytes > UINT32_MAX / 2) return fail("the suite's compiled code is too large");
      if (!output.append(blob.data(), blob.size())) return fail("the suite image cannot be written");
    } else if (method->kind == kCodeBytecode) {
      ++made.refused;
    }
    methods.push_back(sm);
  }
  g_compiling = nullptr;
  release();

  // The table: methods in the order of their offsets, then the section's header.
  std::sort(methods.begin(), methods.end(), [](const StoredMethod& a, const StoredMethod& b) { return a.method < b.method; });
  StoredCodeHeader sh{};
  std::memcpy(sh.magic, kStoredCodeMagic, sizeof sh.magic);
  sh.stamp = storedCodeStamp();
  sh.imageBase = imageBase;
  sh.staticsBase = staticsBase;
  sh.methodCount = static_cast<uint32_t>(methods.size());
  sh.siteCount = siteCount;
  sh.blobBytes = static_cast<uint32_t>(blobBytes);
  const uint64_t tableBytes = methods.size() * sizeof(StoredMethod) + sizeof sh;
  const uint64_t sectionBytes = blobBytes + tableBytes;
  if (sectionBytes + size > UINT32_MAX) {
    *problem = "the suite's compiled code is too large";
    return false;
  }
  if ((!methods.empty() && !output.append(reinterpret_cast<const uint8_t*>(methods.data()), methods.size() * sizeof(StoredMethod))) ||
      !output.append(reinterpret_cast<const uint8_t*>(&sh), sizeof sh)) {
    *problem = "the suite image cannot be written";
    return false;
  }
  // The file's header with the section's size and the new checksum: its fixed part and the
  // section's table (each method's bytes have their own).
  SuiteImageHeader fileHeader = h;
  fileHeader.compiledCodeSize = static_cast<uint32_t>(sectionBytes);
  constexpr size_t kChecked = offsetof(SuiteImageHeader, libraryStamp);
  uLong checksum = crc32_z(0, reinterpret_cast<const Bytef*>(&fileHeader) + kChecked, sizeof fileHeader - kChecked);
  checksum = crc32_combine(checksum, restChecksum, static_cast<z_off_t>(size - sizeof fileHeader));
  // (zlib gives 0 for a null buffer, which an empty table's is.)
  if (!methods.empty())
    checksum = crc32_z(checksum, reinterpret_cast<const Bytef*>(methods.data()), methods.size() * sizeof(StoredMethod));
  checksum = crc32_z(checksum, reinterpret_cast<const Bytef*>(&sh), sizeof sh);
  fileHeader.checksum = static_cast<uint32_t>(checksum);
  if (!output.header(fileHeader)) {
    *problem = "the suite image cannot be written";
    return false;
  }
  if (figures != nullptr) *figures = made;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Start.

bool placeStoredCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem) {
  releaseStoredCode();
  size_t keptBytes = 0;
  const uint8_t* kept = suiteCompiledCode(&keptBytes);
  const SuiteImageHeader* ih = suiteImage();
  if (kept == nullptr || ih == nullptr) return false;
  Placed p;
  p.section = kept;
  if (!layoutOf(p.section, keptBytes, &p.layout)) {
    *problem = "malformed";
    return false;
  }
  const StoredCodeHeader& h = p.layout.header;
  p.imageBase = wordFromPointer(ih);
  p.imageSize = ih->imageSize;
  p.staticSize = ih->staticSize;
  p.staticsBase = wordFromPointer(suiteStatics());
  p.runtime = runtime;
  for (uint32_t s = 0; s < codegen::kRuntimeSymbols; ++s) {
    p.symbols[s] = codegen::runtimeSymbolAddress(runtime, s);
    if (p.symbols[s] == 0) {
      *problem = "the runtime lacks a word the code names";
      return false;
    }
  }
  // (Both counts were checked against the section's size with the image.)
  p.callEntries = std::make_unique<const void*[]>(h.methodCount == 0 ? 1 : h.methodCount);
  p.sites = std::make_unique<codegen::CallSite[]>(h.siteCount == 0 ? 1 : h.siteCount);
  for (uint32_t i = 0; i < h.methodCount; ++i) {
    p.callEntries[i] = interpretCallStub;
    if (methodAt(p.section, p.layout, i).codeBytes != 0) ++p.methods;
  }
  p.active = true;
  g_placed = std::move(p);
  codegen::useRuntime(runtime);
  return true;
}

namespace {

// Whether stored method m (of `codeLength` bytes of instructions) is whole: its bytes match their
// checksum, and every relocation and entry lies inside what it names.
bool methodSound(const Placed& p, const StoredMethod& m, uint32_t codeLength) {
  const uint8_t* blob = p.section + m.blobOffset;
  if (static_cast<uint32_t>(crc32_z(0, blob, storedBlobBytes(m))) != m.checksum) return false;
  const uint8_t* relocations = blob + (uint64_t{m.codeBytes} + 3) / 4 * 4;
  const StoredCodeHeader& h = p.layout.header;
  const Areas made{h.imageBase, p.imageSize, h.staticsBase, p.staticSize};
  for (uint32_t k = 0; k < m.relocationCount; ++k) {
    StoredRelocation r;
    std::memcpy(&r, relocations + uint64_t{k} * sizeof r, sizeof r);
    if (!checkRelocation(r, m, blob, made, p.section, p.layout)) return false;
  }
  const uint8_t* entries = relocations + uint64_t{m.relocationCount} * sizeof(StoredRelocation);
  uint64_t next = 0;  // the lowest word the next entry may name
  for (uint32_t k = 0; k < m.entryCount; ++k) {
    StoredEntry e;
    std::memcpy(&e, entries + uint64_t{k} * sizeof e, sizeof e);
    if (e.word < next || e.word >= codeLength / 4 || e.offset >= m.codeBytes) return false;
    next = uint64_t{e.word} + 1;
  }
  return true;
}

// Places the code of stored method m, checked whole: copied to where it runs and relocated there
// before it is made executable. Null when it cannot be (the method then runs on the interpreter).
const uint8_t* placeMethod(Placed& p, const StoredMethod& m) {
  const StoredCodeHeader& h = p.layout.header;
  const uint8_t* blob = p.section + m.blobOffset;
  const uint8_t* relocations = blob + (uint64_t{m.codeBytes} + 3) / 4 * 4;
  const auto fill = [&](uint8_t* at) {
    std::memcpy(at, blob, m.codeBytes);
    for (uint32_t k = 0; k < m.relocationCount; ++k) {
      StoredRelocation r;
      std::memcpy(&r, relocations + uint64_t{k} * sizeof r, sizeof r);
      const uint64_t held = readWidth(at + r.offset, r.width);
      uint64_t value = 0;
      switch (r.kind) {
        case kStoredImage: value = held - h.imageBase + p.imageBase; break;
        case kStoredStatics: value = held - h.staticsBase + p.staticsBase; break;
        case kStoredRuntime: value = p.symbols[r.target]; break;
        case kStoredCallEntry:
          value = reinterpret_cast<uint64_t>(&p.callEntries[methodIndexOf(p.section, p.layout, r.target)]);
          break;
        case kStoredLibraryCall:
          value = reinterpret_cast<uint64_t>(p.runtime.callEntryOf(pointerFromWord<const MethodCode>(r.target)));
          break;
        case kStoredCallSite: value = reinterpret_cast<uint64_t>(&p.sites[m.firstSite + r.target]); break;
        default: break;
      }
      if (value == 0 || (r.width == 4 && value > UINT32_MAX)) return false;
      std::memcpy(at + r.offset, &value, r.width);
    }
    return true;
  };
  return codegen::placeCodeWith(m.codeBytes, fill);
}

}  // namespace

bool takeStoredCode(const MethodCode* method, codegen::MethodRecord* record) {
  Placed& p = g_placed;
  if (!p.active) return false;
  const uint32_t word = wordFromPointer(method);
  if (word < p.imageBase || word - p.imageBase >= p.imageSize) return false;
  const uint32_t index = methodIndexOf(p.section, p.layout, word - p.imageBase);
  if (index == p.layout.header.methodCount) return false;
  const StoredMethod m = methodAt(p.section, p.layout, index);
  if (m.codeBytes == 0) {
    record->tried = true;
    record->callEntry = p.callEntries[index];
    return true;
  }
  if (!methodSound(p, m, method->codeLength)) {
    // Never run: the method is left to the interpreter (and to compiling while it runs), as a
    // method without stored code is.
    g_damaged = true;
    return false;
  }
  record->tried = true;
  record->callEntry = p.callEntries[index];
  const uint8_t* code = placeMethod(p, m);
  if (code == nullptr) return true;
  ++p.placed;
  p.callEntries[index] = code + m.callEntry;
  auto compiled = std::make_unique<codegen::CompiledMethod>();
  compiled->code = code;
  compiled->enter = reinterpret_cast<codegen::EnterFunction>(const_cast<uint8_t*>(code));
  compiled->codeBytes = m.codeBytes;
  compiled->callEntry = p.callEntries[index];
  compiled->worthEntering = (m.flags & 1) != 0;
  compiled->interpreted = m.flags >> 8;
  compiled->siteCount = m.siteCount;
  compiled->entries.assign(method->codeLength / 4, -1);
  const uint8_t* entries = p.section + m.blobOffset + (uint64_t{m.codeBytes} + 3) / 4 * 4 +
                           uint64_t{m.relocationCount} * sizeof(StoredRelocation);
  for (uint32_t k = 0; k < m.entryCount; ++k) {
    StoredEntry e;
    std::memcpy(&e, entries + uint64_t{k} * sizeof e, sizeof e);
    compiled->entries[e.word] = static_cast<int32_t>(e.offset);
  }
  record->callEntry = p.callEntries[index];
  record->compiled = std::move(compiled);
  return true;
}

void releaseStoredCode() { g_placed = Placed{}; }

uint32_t storedCodeMethods() { return g_placed.active ? g_placed.methods : 0; }

bool takeStoredCodeDamage() {
  const bool damaged = g_damaged;
  g_damaged = false;
  return damaged;
}

}  // namespace vorn
