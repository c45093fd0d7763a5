#include "kernel/stored_code.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <windows.h>
#include <zlib.h>
#include <zstd.h>

#include "kernel/compiled_methods.h"
#include "kernel/engine.h"
#include "kernel/image_format.h"
#include "kernel/low_memory.h"
#include "kernel/suite_image.h"
#include "vorn_codegen_stamp.h"

namespace vorn {

namespace {

// The section's layout version: changes with what the loader reads.
constexpr uint32_t kStoredCodeVersion = 3;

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

// What a table of methods must hold for the image at `image` (imageSize bytes): each method a
// MethodCode of the image with its instructions inside it, listed in order, each method's chunk
// inside the section and its blob inside the chunk, no larger than its instructions allow, and
// the call sites those of its methods. Null when it holds; else "malformed" or "outside".
const char* tableProblem(const uint8_t* image, uint64_t imageSize, const uint8_t* section, const Layout& l) {
  const StoredCodeHeader& h = l.header;
  uint64_t lastMethod = 0;
  uint64_t sites = 0;
  for (uint32_t i = 0; i < h.methodCount; ++i) {
    const StoredMethod m = methodAt(section, l, i);
    if (m.method % 4 != 0 || (i != 0 && m.method <= lastMethod) || uint64_t{m.method} + sizeof(MethodCode) > imageSize) {
      return "outside";
    }
    lastMethod = m.method;
    const uint32_t codeLength = readWord(image + m.method + offsetof(MethodCode, codeLength));
    if (uint64_t{m.method} + sizeof(MethodCode) + codeLength > imageSize || codeLength % 4 != 0) return "outside";
    if (m.codeBytes == 0) {
      if (m.relocationCount != 0 || m.siteCount != 0 || m.entryCount != 0) return "malformed";
      continue;
    }
    const uint64_t blob = storedBlobBytes(m);
    if (m.chunkBytes == 0 || uint64_t{m.chunkOffset} + m.chunkBytes > h.blobBytes || blob > storedBlobLimit(codeLength) ||
        uint64_t{m.blobOffset} + blob > m.chunkSize || m.callEntry >= m.codeBytes || m.entryCount > codeLength / 4 ||
        m.siteCount > m.relocationCount || uint64_t{m.firstSite} + m.siteCount > h.siteCount) {
      return "malformed";
    }
    sites += m.siteCount;
  }
  // Each call site is one of a method's.
  if (sites != h.siteCount) return "malformed";
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The placed code: the running suite's, and the class library's that the program carries.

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
  // Each method's placed code: null until its group is placed, kUnplaced when it could not be,
  // kDamaged when its bytes failed their checks.
  std::unique_ptr<const uint8_t*[]> code;
  // The methods with code in the order of their bytes in the section (the groups' order).
  std::vector<uint32_t> byBlob;
  // The entry points of each placed method, as its blob gave them.
  std::unordered_map<uint32_t, std::vector<StoredEntry>> entries;
  bool library = false;
  uint32_t methods = 0;  // with code
  uint32_t placed = 0;   // whose code is placed
};
Placed g_placed;
Placed g_library;
bool g_damaged = false;
const uint8_t* const kUnplaced = reinterpret_cast<const uint8_t*>(uintptr_t{1});
const uint8_t* const kDamaged = reinterpret_cast<const uint8_t*>(uintptr_t{2});

uint32_t stampOf(bool withStatics) {
  const uint32_t words[5] = {vorn_image.imageStamp, wordFromPointer(&vorn_image), kStoredCodeVersion,
                             kCodegenSourceStamp, vorn_image.staticStart.word()};
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(words), withStatics ? 20 : 16));
}

// The library's code holds its static area's addresses as they lay in the program that made it,
// and they are moved when placed; a suite's code holds them as they lie in this program.
uint32_t libraryCodeStamp() { return stampOf(false); }

}  // namespace

uint32_t storedCodeStamp() { return stampOf(true); }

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
  if (const char* why = tableProblem(file, ih.imageSize, section, l)) {
    return std::strcmp(why, "outside") == 0 ? "the suite image's compiled code names a method outside it"
                                             : "the suite image's compiled code is malformed";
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

enum class Compiled { kMade, kTooLarge, kUnwritable };

// The instructions of a method whose compile takes megabytes (tens of bytes for each byte).
constexpr uint32_t kLargeMethodBytes = 16 * 1024;

// zstd at its fastest level, each frame with its checksum (a chunk changed anywhere does not
// decompress), one context kept for every chunk.
struct Compressor {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  Compressor() {
    if (context != nullptr && (ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1)) ||
                               ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1)))) {
      ZSTD_freeCCtx(context);
      context = nullptr;
    }
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() { ZSTD_freeCCtx(context); }
  // out = bytes compressed, as one zstd frame.
  bool compress(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
    out->resize(ZSTD_compressBound(bytes.size()));
    const size_t made = ZSTD_compress2(context, out->data(), out->size(), bytes.data(), bytes.size());
    if (ZSTD_isError(made)) return false;
    out->resize(made);
    return true;
  }
};

// Compiles the source's methods: each method's code, relocations and entries go to append with its
// chunk, compressed; the table (sorted) and the section's header (all but its stamp) are left in methods
// and header.
Compiled compileSection(const CompileSource& source, const StoredCodeSink& append, std::vector<StoredMethod>* methods,
                        StoredCodeHeader* header, StoredCodeFigures* figures) {
  const uint32_t imageBase = source.imageBase;
  const uint32_t staticsBase = source.staticsBase;
  const auto inImage = [&](uint64_t at, uint64_t bytes) {
    return at >= imageBase && at - imageBase <= source.imageSize && bytes <= source.imageSize - (at - imageBase);
  };

  // The methods asked for, each once in the order asked, then every other method of the image
  // that compiled code calls, as it is found. Which are taken: a bit for each method asked for
  // (found in their sorted list), and a set of the few others.
  std::vector<uint32_t> work;
  std::vector<uint32_t> asked(source.methods);
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<bool> taken(asked.size(), false);
  std::unordered_set<uint32_t> others;
  const auto want = [&](uint32_t word) {
    const auto at = std::lower_bound(asked.begin(), asked.end(), word);
    if (at != asked.end() && *at == word) {
      const auto i = static_cast<size_t>(at - asked.begin());
      if (taken[i]) return;
      taken[i] = true;
    } else if (!others.insert(word).second) {
      return;
    }
    work.push_back(word);
  };
  work.reserve(asked.size());
  for (uint32_t method : source.methods) want(method);

  codegen::RuntimeAddresses runtime = engine::engineRuntime(true);
  runtime.callEntryOf = &storedCallEntryOf;
  runtime.interfaceTarget = &noInterfaceTarget;
  runtime.forStorage = true;
  runtime.isAddressWord = source.isAddressWord;

  StoredCodeFigures made{};
  // Each method's code, relocations and entries go out with its chunk, compressed, once the
  // chunk is full; only its record stays, for the table sorted at the end.
  methods->clear();
  methods->reserve(work.size());
  constexpr size_t kChunkRoom = kStoredChunkBytes * 2;
  std::vector<uint8_t> chunk;
  chunk.reserve(kChunkRoom);
  std::vector<size_t> members;  // the records of the methods in chunk
  std::vector<uint8_t> compressed;
  Compressor compressor;
  if (compressor.context == nullptr) return Compiled::kUnwritable;
  std::vector<StoredRelocation> relocations;
  std::vector<StoredEntry> entries;
  uint64_t blobBytes = 0;
  uint32_t siteCount = 0;
  // Compresses the chunk and hands it on.
  const auto closeChunk = [&]() -> Compiled {
    if (chunk.empty()) return Compiled::kMade;
    if (!compressor.compress(chunk, &compressed)) return Compiled::kUnwritable;
    if (blobBytes + compressed.size() > UINT32_MAX / 2) return Compiled::kTooLarge;
    for (size_t k : members) {
      (*methods)[k].chunkOffset = static_cast<uint32_t>(blobBytes);
      (*methods)[k].chunkBytes = static_cast<uint32_t>(compressed.size());
      (*methods)[k].chunkSize = static_cast<uint32_t>(chunk.size());
    }
    blobBytes += compressed.size();
    if (!append(compressed.data(), compressed.size())) return Compiled::kUnwritable;
    // A large method's chunk does not keep its room for the rest.
    if (chunk.capacity() > kChunkRoom) {
      std::vector<uint8_t>().swap(chunk);
      std::vector<uint8_t>().swap(compressed);
      chunk.reserve(kChunkRoom);
    }
    chunk.clear();
    members.clear();
    return Compiled::kMade;
  };
  // A method's code, and whether it holds a word that may be an address that moves.
  struct Made {
    std::unique_ptr<codegen::CompiledMethod> code;
    bool unplaceable = false;
  };
  const auto compile = [&](const MethodCode* method) {
    g_unplaceableWord = false;
    Made out{method->kind == kCodeBytecode ? codegen::compileMethod(method, runtime) : nullptr, false};
    out.unplaceable = g_unplaceableWord;
    return out;
  };
  // The largest method, when large, is compiled first, while the compile holds least (the table
  // and the chunks not yet filled), and its code is kept until its turn: what its compile takes
  // for a while does not come on top of the rest.
  size_t largest = work.size();
  uint32_t largestLength = kLargeMethodBytes - 1;
  for (size_t w = 0; w < work.size(); ++w) {
    const uint32_t length = pointerFromWord<const MethodCode>(work[w])->codeLength;
    if (length > largestLength) {
      largest = w;
      largestLength = length;
    }
  }
  Made early;
  if (largest != work.size()) {
    early = compile(pointerFromWord<const MethodCode>(work[largest]));
    HeapCompact(GetProcessHeap(), 0);
  }
  for (size_t w = 0; w < work.size(); ++w) {
    StoredMethod sm{};
    sm.method = work[w] - imageBase;
    const auto* method = pointerFromWord<const MethodCode>(work[w]);
    Made code = w == largest ? std::move(early) : compile(method);
    std::unique_ptr<codegen::CompiledMethod> compiled = std::move(code.code);
    bool usable = compiled != nullptr && !code.unplaceable;
    relocations.clear();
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
      relocations.push_back(s);
    }
    // A blob larger than the method's instructions allow (at most an entry a word) is not stored.
    if (usable && (uint64_t{compiled->bytes.size()} + 3) / 4 * 4 + relocations.size() * sizeof(StoredRelocation) +
                          uint64_t{method->codeLength / 4} * sizeof(StoredEntry) >
                      storedBlobLimit(method->codeLength)) {
      usable = false;
    }
    if (usable) {
      const codegen::CompiledMethod& c = *compiled;
      ++made.methods;
      made.codeBytes += c.bytes.size();
      entries.clear();
      for (size_t e = 0; e < c.entries.size(); ++e) {
        if (c.entries[e] >= 0) entries.push_back({static_cast<uint32_t>(e), static_cast<uint32_t>(c.entries[e])});
      }
      sm.blobOffset = static_cast<uint32_t>(chunk.size());
      sm.codeBytes = static_cast<uint32_t>(c.bytes.size());
      sm.callEntry = c.callEntryOffset;
      sm.relocationCount = static_cast<uint32_t>(relocations.size());
      sm.entryCount = static_cast<uint32_t>(entries.size());
      sm.firstSite = siteCount;
      sm.siteCount = c.siteCount;
      sm.flags = (c.worthEntering ? 1u : 0u) | std::min<uint32_t>(c.interpreted, 0xffffff) << 8;
      siteCount += c.siteCount;
      chunk.insert(chunk.end(), c.bytes.begin(), c.bytes.end());
      chunk.resize(sm.blobOffset + (c.bytes.size() + 3) / 4 * 4, 0);
      const auto* r = reinterpret_cast<const uint8_t*>(relocations.data());
      chunk.insert(chunk.end(), r, r + relocations.size() * sizeof(StoredRelocation));
      const auto* e = reinterpret_cast<const uint8_t*>(entries.data());
      chunk.insert(chunk.end(), e, e + entries.size() * sizeof(StoredEntry));
      sm.checksum = static_cast<uint32_t>(crc32_z(0, chunk.data() + sm.blobOffset, chunk.size() - sm.blobOffset));
      members.push_back(methods->size());
    } else if (method->kind == kCodeBytecode) {
      ++made.refused;
    }
    methods->push_back(sm);
    if (chunk.size() >= kStoredChunkBytes) {
      if (const Compiled closed = closeChunk(); closed != Compiled::kMade) return closed;
    }
    // What a large method's compile took goes back to the system, not held for the methods after
    // it (it would stay in the process's heap until the install ends).
    if (method->codeLength >= kLargeMethodBytes) {
      compiled.reset();
      HeapCompact(GetProcessHeap(), 0);
    }
  }
  if (const Compiled closed = closeChunk(); closed != Compiled::kMade) return closed;

  // The table: methods in the order of their offsets.
  std::sort(methods->begin(), methods->end(),
            [](const StoredMethod& a, const StoredMethod& b) { return a.method < b.method; });
  StoredCodeHeader& sh = *header;
  sh = StoredCodeHeader{};
  std::memcpy(sh.magic, kStoredCodeMagic, sizeof sh.magic);
  sh.imageBase = imageBase;
  sh.staticsBase = staticsBase;
  sh.methodCount = static_cast<uint32_t>(methods->size());
  sh.siteCount = siteCount;
  sh.blobBytes = static_cast<uint32_t>(blobBytes);
  if (figures != nullptr) *figures = made;
  return Compiled::kMade;
}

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
  // The rest of the file as it stands, for the new checksum (read before any relocation).
  const uLong restChecksum = crc32_z(0, file + sizeof(SuiteImageHeader), size - sizeof(SuiteImageHeader));
  auto* image = output.inPlace ? const_cast<uint8_t*>(file) : static_cast<uint8_t*>(Vorn_lowAllocAligned(h.imageSize, 16));
  auto* statics = static_cast<uint8_t*>(Vorn_lowAllocZeroed(h.staticSize == 0 ? 8 : h.staticSize));
  const auto release = [&] {
    if (!output.inPlace) Vorn_lowFree(image);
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
  // Then the file's bytes are not read again: a copy worked on in place gives its relocations
  // back.
  if (output.inPlace) Vorn_lowGiveBack(const_cast<uint8_t*>(file) + h.imageSize, size - h.imageSize);
  if (output.fileRead) output.fileRead();
  file = nullptr;

  CompileSource source;
  source.imageBase = wordFromPointer(image);
  source.imageSize = h.imageSize;
  source.staticsBase = wordFromPointer(statics);
  source.staticSize = h.staticSize;
  source.isAddressWord = &isAddressWord;
  // The methods of the image's classes.
  tableMethods(source, reinterpret_cast<const SuiteImageHeader*>(image)->classTable.get(), &source.methods);

  std::vector<StoredMethod> methods;
  StoredCodeHeader sh{};
  g_compiling = &compiling;
  const Compiled compiled = compileSection(source, output.append, &methods, &sh, figures);
  g_compiling = nullptr;
  release();
  if (compiled != Compiled::kMade) {
    *problem = compiled == Compiled::kTooLarge ? "the suite's compiled code is too large" : "the suite image cannot be written";
    return false;
  }
  sh.stamp = storedCodeStamp();
  const uint64_t tableBytes = methods.size() * sizeof(StoredMethod) + sizeof sh;
  const uint64_t sectionBytes = uint64_t{sh.blobBytes} + tableBytes;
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
  std::vector<StoredMethod> methods;
  StoredCodeHeader sh{};
  const Compiled compiled = compileSection(source, sink, &methods, &sh, figures);
  if (compiled == Compiled::kTooLarge) {
    *problem = "the library's compiled code is too large";
    return false;
  }
  sh.stamp = libraryCodeStamp();
  if (compiled != Compiled::kMade ||
      (!methods.empty() && !sink(reinterpret_cast<const uint8_t*>(methods.data()), methods.size() * sizeof(StoredMethod))) ||
      !sink(reinterpret_cast<const uint8_t*>(&sh), sizeof sh)) {
    *problem = "the library's compiled code cannot be written";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Start.

namespace {

// Makes *out the placed tables of the section at `section` (size bytes, its table checked) for the
// image at imageBase (imageSize bytes) and its static area at staticsBase (staticSize bytes).
bool placeSection(Placed* out, const uint8_t* section, size_t size, uint32_t imageBase, uint32_t imageSize,
                  uint64_t staticsBase, uint32_t staticSize, bool library, const codegen::RuntimeAddresses& runtime,
                  const void* interpretCallStub, std::string* problem) {
  Placed p;
  p.section = section;
  if (!layoutOf(p.section, size, &p.layout)) {
    *problem = "malformed";
    return false;
  }
  const StoredCodeHeader& h = p.layout.header;
  p.imageBase = imageBase;
  p.imageSize = imageSize;
  p.staticSize = staticSize;
  p.staticsBase = staticsBase;
  p.library = library;
  p.runtime = runtime;
  for (uint32_t s = 0; s < codegen::kRuntimeSymbols; ++s) {
    p.symbols[s] = codegen::runtimeSymbolAddress(runtime, s);
    if (p.symbols[s] == 0) {
      *problem = "the runtime lacks a word the code names";
      return false;
    }
  }
  // (Both counts were checked against the section's size with its table.)
  p.callEntries = std::make_unique<const void*[]>(h.methodCount == 0 ? 1 : h.methodCount);
  p.sites = std::make_unique<codegen::CallSite[]>(h.siteCount == 0 ? 1 : h.siteCount);
  p.code = std::make_unique<const uint8_t*[]>(h.methodCount == 0 ? 1 : h.methodCount);
  for (uint32_t i = 0; i < h.methodCount; ++i) {
    p.callEntries[i] = interpretCallStub;
    if (methodAt(p.section, p.layout, i).codeBytes != 0) {
      ++p.methods;
      p.byBlob.push_back(i);
    }
  }
  std::sort(p.byBlob.begin(), p.byBlob.end(), [&](uint32_t a, uint32_t b) {
    const uint32_t oa = methodAt(p.section, p.layout, a).chunkOffset, ob = methodAt(p.section, p.layout, b).chunkOffset;
    return oa != ob ? oa < ob : a < b;
  });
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
                      ih->staticSize, false, runtime, interpretCallStub, problem);
}

bool placeLibraryCode(const codegen::RuntimeAddresses& runtime, const void* interpretCallStub, std::string* problem) {
  g_library = Placed{};
  if (vorn_library_code == nullptr || vorn_library_code_end == nullptr ||
      reinterpret_cast<uintptr_t>(vorn_library_code_end) < reinterpret_cast<uintptr_t>(vorn_library_code)) {
    *problem = "the program carries none";
    return false;
  }
  const auto size = static_cast<uint64_t>(vorn_library_code_end - vorn_library_code);
  const auto* image = reinterpret_cast<const uint8_t*>(&vorn_image);
  const uint64_t imageSize = uint64_t{vorn_image.imageEnd.word()} - wordFromPointer(&vorn_image);
  const uint64_t staticSize = uint64_t{vorn_image.staticEnd.word()} - vorn_image.staticStart.word();
  Layout l;
  if (!layoutOf(vorn_library_code, size, &l) ||
      std::memcmp(l.header.magic, kStoredCodeMagic, sizeof l.header.magic) != 0) {
    *problem = "malformed";
    return false;
  }
  if (l.header.stamp != libraryCodeStamp() || l.header.imageBase != wordFromPointer(&vorn_image)) {
    *problem = "it was made for another image or code generator";
    return false;
  }
  // The section lies in the program, read-only, but is checked as a suite's is.
  if (const char* why = tableProblem(image, imageSize, vorn_library_code, l)) {
    *problem = std::strcmp(why, "outside") == 0 ? "it names a method outside the library" : "malformed";
    return false;
  }
  return placeSection(&g_library, vorn_library_code, size, wordFromPointer(&vorn_image),
                      static_cast<uint32_t>(imageSize), vorn_image.staticStart.word(), static_cast<uint32_t>(staticSize),
                      true, runtime, interpretCallStub, problem);
}

namespace {

// Whether stored method m (of `codeLength` bytes of instructions), whose blob is `blob`, is whole:
// its bytes match their checksum, and every relocation and entry lies inside what it names.
bool methodSound(const Placed& p, const StoredMethod& m, const uint8_t* blob, uint32_t codeLength) {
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

// Copies the code of stored method m (its blob at `blob`) to `at` and relocates it there for
// where it will run. False when a word cannot be filled in (the method then runs on the
// interpreter).
bool relocateMethod(const Placed& p, const StoredMethod& m, const uint8_t* blob, uint8_t* at) {
  const StoredCodeHeader& h = p.layout.header;
  const uint8_t* relocations = blob + (uint64_t{m.codeBytes} + 3) / 4 * 4;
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
}

// The bytes of the chunk the group's methods share, decompressed: chunkSize bytes, each method's
// record saying the same chunk and the chunk the sum of their blobs (so that what is allocated is
// bounded by their instructions). Null when it is not whole.
std::unique_ptr<uint8_t[]> chunkOf(const Placed& p, const std::vector<StoredMethod>& group) {
  const StoredMethod& first = group.front();
  uint64_t blobs = 0;
  for (const StoredMethod& m : group) {
    if (m.chunkOffset != first.chunkOffset || m.chunkBytes != first.chunkBytes || m.chunkSize != first.chunkSize) {
      return nullptr;
    }
    blobs += storedBlobBytes(m);
  }
  // (The table's checks keep the chunk inside the section and each blob inside the chunk.)
  if (blobs != first.chunkSize || blobs == 0) return nullptr;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[first.chunkSize]);
  if (bytes == nullptr) return nullptr;
  // (One frame of exactly chunkBytes, which must make exactly chunkSize bytes.)
  if (ZSTD_findFrameCompressedSize(p.section + first.chunkOffset, first.chunkBytes) != first.chunkBytes) return nullptr;
  const size_t made = ZSTD_decompress(bytes.get(), first.chunkSize, p.section + first.chunkOffset, first.chunkBytes);
  if (ZSTD_isError(made) || made != first.chunkSize) return nullptr;
  return bytes;
}

// Places the code of stored method i and of the others of its group (the methods of its chunk)
// not placed yet, each checked whole: copied to where it runs and relocated there before it is
// made executable, their call-entry words set. A method whose bytes fail their checks (or whose
// chunk does not decompress whole) is marked damaged; one whose code cannot be placed runs on the
// interpreter.
void placeGroup(Placed& p, uint32_t i) {
  const uint32_t chunk = methodAt(p.section, p.layout, i).chunkOffset;
  const auto byChunk = [&](uint32_t k) { return methodAt(p.section, p.layout, k).chunkOffset; };
  const auto at = std::lower_bound(p.byBlob.begin(), p.byBlob.end(), i, [&](uint32_t k, uint32_t) {
    const uint32_t o = byChunk(k);
    return o != chunk ? o < chunk : k < i;
  });
  if (at == p.byBlob.end() || *at != i) return;
  size_t first = static_cast<size_t>(at - p.byBlob.begin()), last = first;
  while (first > 0 && byChunk(p.byBlob[first - 1]) == chunk) --first;
  while (last + 1 < p.byBlob.size() && byChunk(p.byBlob[last + 1]) == chunk) ++last;
  std::vector<StoredMethod> group;
  for (size_t n = first; n <= last; ++n) group.push_back(methodAt(p.section, p.layout, p.byBlob[n]));
  const std::unique_ptr<uint8_t[]> bytes = chunkOf(p, group);
  // The members to place, each at its offset in the group's code.
  struct Member {
    uint32_t index;
    uint64_t at;
    bool relocated;
  };
  std::vector<Member> members;
  uint64_t size = 0;
  for (size_t n = first; n <= last; ++n) {
    const uint32_t k = p.byBlob[n];
    if (p.code[k] != nullptr) continue;
    const StoredMethod& m = group[n - first];
    if (bytes == nullptr ||
        !methodSound(p, m, bytes.get() + m.blobOffset, pointerFromWord<const MethodCode>(p.imageBase + m.method)->codeLength)) {
      // Never run: the method is left to the interpreter (and to compiling while it runs), as a
      // method without stored code is.
      p.code[k] = kDamaged;
      if (!p.library) g_damaged = true;
      continue;
    }
    size = (size + 15) & ~uint64_t{15};
    members.push_back({k, size, false});
    size += m.codeBytes;
  }
  if (members.empty()) return;
  const auto fill = [&](uint8_t* code) {
    for (size_t n = first, k = 0; n <= last && k < members.size(); ++n) {
      if (p.byBlob[n] != members[k].index) continue;
      const StoredMethod& m = group[n - first];
      members[k].relocated = relocateMethod(p, m, bytes.get() + m.blobOffset, code + members[k].at);
      ++k;
    }
    return true;
  };
  // (A group is at most its chunk's bytes, which the table's checks bound.)
  const uint8_t* placed = codegen::placeCodeWith(static_cast<size_t>(size), fill);
  for (size_t n = first, k = 0; n <= last && k < members.size(); ++n) {
    const Member& member = members[k];
    if (p.byBlob[n] != member.index) continue;
    ++k;
    if (placed == nullptr || !member.relocated) {
      p.code[member.index] = kUnplaced;
      continue;
    }
    const StoredMethod& m = group[n - first];
    p.code[member.index] = placed + member.at;
    p.callEntries[member.index] = p.code[member.index] + m.callEntry;
    // Its entry points, for its record.
    std::vector<StoredEntry>& entries = p.entries[member.index];
    entries.resize(m.entryCount);
    if (m.entryCount != 0) {
      std::memcpy(entries.data(),
                  bytes.get() + m.blobOffset + (uint64_t{m.codeBytes} + 3) / 4 * 4 +
                      uint64_t{m.relocationCount} * sizeof(StoredRelocation),
                  uint64_t{m.entryCount} * sizeof(StoredEntry));
    }
    ++p.placed;
  }
}

// The placed section that lists method, and its index there; null when none does.
Placed* placedOf(const MethodCode* method, uint32_t* index) {
  const uint32_t word = wordFromPointer(method);
  for (Placed* p : {&g_placed, &g_library}) {
    if (!p->active || word < p->imageBase || word - p->imageBase >= p->imageSize) continue;
    const uint32_t i = methodIndexOf(p->section, p->layout, word - p->imageBase);
    if (i == p->layout.header.methodCount) return nullptr;
    *index = i;
    return p;
  }
  return nullptr;
}

}  // namespace

bool takeStoredCode(const MethodCode* method, codegen::MethodRecord* record) {
  uint32_t index = 0;
  Placed* found = placedOf(method, &index);
  if (found == nullptr) return false;
  Placed& p = *found;
  const StoredMethod m = methodAt(p.section, p.layout, index);
  if (m.codeBytes == 0) {
    // A library method stored without code is the engine's to compile while it runs; a suite's
    // was refused by the generator when stored.
    if (p.library) return false;
    record->tried = true;
    record->callEntry = p.callEntries[index];
    return true;
  }
  if (p.code[index] == nullptr) placeGroup(p, index);
  const uint8_t* code = p.code[index];
  if (code == kDamaged || code == nullptr) return false;
  record->tried = true;
  record->callEntry = p.callEntries[index];
  if (code == kUnplaced) return true;
  auto compiled = std::make_unique<codegen::CompiledMethod>();
  compiled->code = code;
  compiled->enter = reinterpret_cast<codegen::EnterFunction>(const_cast<uint8_t*>(code));
  compiled->codeBytes = m.codeBytes;
  compiled->callEntry = p.callEntries[index];
  compiled->worthEntering = (m.flags & 1) != 0;
  compiled->interpreted = m.flags >> 8;
  compiled->siteCount = m.siteCount;
  compiled->entries.assign(method->codeLength / 4, -1);
  // (Checked when the method was placed: each names a word of the method.)
  const auto held = p.entries.find(index);
  if (held != p.entries.end()) {
    for (const StoredEntry& e : held->second) compiled->entries[e.word] = static_cast<int32_t>(e.offset);
  }
  record->callEntry = p.callEntries[index];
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

uint32_t storedCodePlaced() { return g_placed.active ? g_placed.placed : 0; }

bool takeStoredCodeDamage() {
  const bool damaged = g_damaged;
  g_damaged = false;
  return damaged;
}

}  // namespace vorn
