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
  uint32_t methods = 0;  // with code
  uint32_t placed = 0;   // whose code is placed
};
Placed g_placed;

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

struct Made {
  uint32_t method = 0;  // offset in the image
  StoredMethod stored{};
  std::vector<StoredRelocation> relocations;  // kStoredCallEntry targets: callees' image offsets
};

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
  // Each method's code joins the section's code bytes as it is made; the table is sorted after.
  std::vector<Made> results;
  std::vector<int32_t> entries;
  std::vector<uint8_t> code;
  // About four bytes of code per byte of image; at most a word of entries per word of it.
  entries.reserve(h.imageSize / 4);
  code.reserve(size_t{h.imageSize} * 4);
  results.reserve(work.size());
  uint32_t siteCount = 0;
  for (size_t w = 0; w < work.size(); ++w) {
    Made result;
    result.method = work[w] - imageBase;
    const auto* method = pointerFromWord<const MethodCode>(work[w]);
    std::unique_ptr<codegen::CompiledMethod> compiled =
        method->kind == kCodeBytecode ? codegen::compileMethod(method, runtime) : nullptr;
    bool usable = compiled != nullptr;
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
        g_compiling = nullptr;
        release();
        *problem = "the suite's compiled code is too large";
        return false;
      }
    } else {
      if (method->kind == kCodeBytecode) ++made.refused;
      result.relocations.clear();
    }
    results.push_back(std::move(result));
  }
  g_compiling = nullptr;
  release();
  while (code.size() % 4 != 0) code.push_back(0xcc);

  // The section: methods in the order of their offsets.
  std::sort(results.begin(), results.end(), [](const Made& a, const Made& b) { return a.method < b.method; });
  std::unordered_map<uint32_t, uint32_t> indexOf;
  for (size_t i = 0; i < results.size(); ++i) indexOf[results[i].method] = static_cast<uint32_t>(i);
  StoredCodeHeader sh{};
  std::memcpy(sh.magic, kStoredCodeMagic, sizeof sh.magic);
  sh.stamp = storedCodeStamp();
  sh.imageBase = imageBase;
  sh.staticsBase = staticsBase;
  std::vector<StoredMethod> methods;
  std::vector<StoredRelocation> relocations;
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
  std::vector<Made>().swap(results);
  sh.methodCount = static_cast<uint32_t>(methods.size());
  sh.entryCount = static_cast<uint32_t>(entries.size());
  sh.relocationCount = static_cast<uint32_t>(relocations.size());
  sh.codeBytes = static_cast<uint32_t>(code.size());
  sh.siteCount = siteCount;
  const uint64_t sectionBytes = sizeof sh + methods.size() * sizeof(StoredMethod) + 4 * entries.size() +
                                relocations.size() * sizeof(StoredRelocation) + code.size();
  if (sectionBytes + size > UINT32_MAX) {
    *problem = "the suite's compiled code is too large";
    return false;
  }
  // The file's header with the section's size and the new checksum, the rest of the file as it
  // was, then the section.
  SuiteImageHeader fileHeader = h;
  fileHeader.compiledCodeSize = static_cast<uint32_t>(sectionBytes);
  const struct {
    const void* bytes;
    size_t size;
  } pieces[] = {
      {&fileHeader, sizeof fileHeader},
      {file + sizeof fileHeader, size - sizeof fileHeader},
      {&sh, sizeof sh},
      {methods.data(), methods.size() * sizeof(StoredMethod)},
      {entries.data(), 4 * entries.size()},
      {relocations.data(), relocations.size() * sizeof(StoredRelocation)},
      {code.data(), code.size()},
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
  p.staticsBase = wordFromPointer(suiteStatics());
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

// Places the code of stored method i: copied to where it runs and relocated there before it is
// made executable. Null when it cannot be (the method then runs on the interpreter).
const uint8_t* placeMethod(Placed& p, const StoredMethod& m) {
  const StoredCodeHeader& h = p.layout.header;
  const auto fill = [&](uint8_t* at) {
    std::memcpy(at, p.section + p.layout.code + m.codeOffset, m.codeBytes);
    for (uint32_t k = 0; k < m.relocationCount; ++k) {
      const StoredRelocation r = relocationAt(p.section, p.layout, m.firstRelocation + k);
      const uint64_t held = readWidth(at + r.offset, r.width);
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
  const uint32_t offset = word - p.imageBase;
  uint32_t low = 0, high = p.layout.header.methodCount;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (methodAt(p.section, p.layout, mid).method < offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == p.layout.header.methodCount) return false;
  const StoredMethod m = methodAt(p.section, p.layout, low);
  if (m.method != offset) return false;
  record->tried = true;
  record->callEntry = p.callEntries[low];
  if (m.codeBytes == 0) return true;
  const uint8_t* code = placeMethod(p, m);
  if (code == nullptr) return true;
  ++p.placed;
  p.callEntries[low] = code + m.callEntry;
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

void releaseStoredCode() { g_placed = Placed{}; }

uint32_t storedCodeMethods() { return g_placed.active ? g_placed.methods : 0; }

}  // namespace vorn
