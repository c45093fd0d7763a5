#include "kernel/suite_image.h"

#include <cstring>

#include <zlib.h>

#include "kernel/code_map.h"
#include "kernel/image_dictionary.h"
#include "kernel/low_memory.h"
#include "kernel/stored_code.h"
#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

// What a suite image may ask for: far beyond any real suite, far below the low region's limits.
constexpr uint32_t kMaxStaticBytes = 64u << 20;
constexpr uint32_t kMaxLockEntries = 1u << 22;

struct Placed {
  uint8_t* image = nullptr;
  uint8_t* statics = nullptr;
  // The file, kept mapped while its compiled-code section is in use, and the section.
  std::unique_ptr<SuiteImageFile> file;
  const uint8_t* compiledCode = nullptr;
  size_t compiledCodeSize = 0;
  NameTable names[kSuiteNameTables];
};

std::unique_ptr<SuiteImageFile> g_next;
bool g_nextChecked = false;
Placed g_placed;
std::string g_problem;

uint32_t readWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

NameTable& libraryTable(ImageNames& n, uint32_t which) {
  switch (which) {
    case kSuitePackageNames: return n.packages;
    case kSuiteClassNames: return n.classes;
    case kSuiteSignatureNames: return n.signatures;
    case kSuiteMethodNames: return n.methods;
    default: return n.fields;
  }
}

// What the image's header and tables point at, read before the image is placed: every pointer
// must be a word the relocations name as the image's own, and what it points at, as far as its own
// counts say, must lie inside the image. A file that passes its checksum may still be damaged or
// made by hand; placing it would read past its end.
class ImageTables {
 public:
  ImageTables(const uint8_t* file, uint32_t imageSize, std::vector<uint64_t> imageRelocated)
      : file_(file), size_(imageSize), relocated_(std::move(imageRelocated)) {}

  // The bit of the word at `at` (a multiple of 4) in a set of one bit per word of the image.
  static uint64_t bit(uint32_t at) { return uint64_t{1} << (at / 4 % 64); }
  static size_t slot(uint32_t at) { return at / 4 / 64; }

  // A null pointer's target: a relocated 0 is the image's first byte, not null.
  static constexpr uint32_t kNull = 0xffffffffu;

  // The pointer at `at` (null, which `nullable` allows, is a 0 no relocation names): its target
  // (kNull for null), which holds `bytes` and is aligned to `align`; false when it is not such a
  // pointer.
  bool pointer(uint32_t at, uint64_t bytes, uint32_t align, bool nullable, uint32_t* target) const {
    if (static_cast<uint64_t>(at) + 4 > size_ || at % 4 != 0) return false;
    *target = readWord(file_ + at);
    if ((relocated_[slot(at)] & bit(at)) == 0) {
      const bool null = *target == 0;
      *target = kNull;
      return nullable && null;
    }
    return *target % align == 0 && inside(*target, bytes);
  }

  bool inside(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  uint32_t word(uint32_t at) const { return readWord(file_ + at); }
  uint8_t byte(uint32_t at) const { return file_[at]; }

  // The class table: its header word, its 2^B bucket pointers and each bucket's rows.
  bool classTable(uint32_t at) const {
    return buckets(at, 4, [&](uint32_t bucket) {
      return inside(bucket, 4 + sizeof(ClassTableRow) * static_cast<uint64_t>(word(bucket)));
    });
  }

  // A name table: its header word, its bucket pointers and each bucket's chain of names (lengths
  // in 7-bit groups, ended by a 0 byte).
  bool nameTable(uint32_t at) const {
    return buckets(at, 1, [&](uint32_t chain) { return nameChain(chain); });
  }

  // The code maps: records linked by their distances, each with its sites inside the image.
  bool codeMaps(uint32_t at) const {
    uint32_t record = 0;
    if (!pointer(at, sizeof(CodeMapRecord), 4, true, &record)) return false;
    for (uint64_t r = record; r != kNull;) {
      if (!inside(r, sizeof(CodeMapRecord))) return false;
      const uint64_t sites = word(static_cast<uint32_t>(r) + 0x0c);
      if (!inside(r + sizeof(CodeMapRecord), 4 * sites)) return false;
      uint32_t first = 0;
      if (!pointer(static_cast<uint32_t>(r), 0, 1, false, &first)) return false;
      const uint32_t next = word(static_cast<uint32_t>(r) + 0x04);
      if (next == 0) break;
      if (next % 4 != 0) return false;
      r += next;
    }
    return true;
  }

 private:
  // The table the pointer at `at` names: a header word whose low 4 bits are B, then 2^B bucket
  // pointers, each null or aligned to `align` and a bucket that `bucketFits`.
  template <typename Fits>
  bool buckets(uint32_t at, uint32_t align, Fits bucketFits) const {
    uint32_t table = 0;
    if (!pointer(at, 4, 4, false, &table)) return false;
    const uint32_t count = 1u << (word(table) & 0xf);
    if (!inside(table, 4 + 4 * static_cast<uint64_t>(count))) return false;
    for (uint32_t b = 0; b < count; ++b) {
      uint32_t bucket = 0;
      if (!pointer(table + 4 + 4 * b, align, align, true, &bucket)) return false;
      if (bucket != kNull && !bucketFits(bucket)) return false;
    }
    return true;
  }

  bool nameChain(uint32_t at) const {
    uint64_t p = at;
    for (;;) {
      if (p >= size_) return false;
      if (byte(static_cast<uint32_t>(p)) == 0) return true;
      uint64_t length = 0;
      for (;;) {
        if (p >= size_ || length > size_) return false;
        const uint8_t b = byte(static_cast<uint32_t>(p++));
        length = length << 7 | (b & 0x7f);
        if (b & 0x80) break;
      }
      if (!inside(p, length)) return false;
      p += length;
    }
  }

  const uint8_t* file_;
  uint32_t size_;
  // One bit per word of the image, set where a relocation makes it the image's address: made anew
  // at every start, so a bit rather than a byte a word, which would touch eight times the pages.
  std::vector<uint64_t> relocated_;
};

}  // namespace

std::string checkSuiteImage(const uint8_t* file, size_t fileSize) {
  if (fileSize < sizeof(SuiteImageHeader)) return "the suite image is cut short";
  SuiteImageHeader h;
  std::memcpy(&h, file, sizeof h);
  if (std::memcmp(h.magic, kSuiteImageMagic, sizeof h.magic) != 0) return "the file is no suite image";
  if (h.version != kSuiteImageVersion) return "the suite image has another format";
  const size_t checked = offsetof(SuiteImageHeader, libraryStamp);
  if (fileSize > UINT32_MAX) return "the suite image's sizes do not match its file";
  // The checksum covers the fixed part and the compiled code's tables, whose methods' bytes have
  // checksums of their own (checked when they are placed): a start reads none of the code. Sizes
  // that do not add up leave the whole file to the checksum, which then tells the damage.
  const uint64_t fixedEnd = uint64_t{h.imageSize} + 4 * uint64_t{h.relocationCount};
  uint64_t codeTables = 0;
  if (h.compiledCodeSize != 0 && fixedEnd >= checked && fixedEnd + h.compiledCodeSize == fileSize)
    codeTables = storedCodeTableBytes(file + fixedEnd, h.compiledCodeSize);
  uLong sum = 0;
  if (codeTables != 0) {
    sum = crc32_z(0, file + checked, fixedEnd - checked);
    sum = crc32_z(sum, file + fileSize - codeTables, codeTables);
  } else {
    sum = crc32_z(0, file + checked, fileSize - checked);
  }
  if (static_cast<uint32_t>(sum) != h.checksum) return "the suite image is damaged";
  if (h.libraryStamp != vorn_image.imageStamp || h.libraryBase != wordFromPointer(&vorn_image))
    return "the suite image was made for another build of the class library";
  const uint64_t relocationBytes = 4 * static_cast<uint64_t>(h.relocationCount);
  if (h.imageSize < sizeof(SuiteImageHeader) || h.imageSize % 4 != 0 ||
      static_cast<uint64_t>(h.imageSize) + relocationBytes + h.compiledCodeSize != fileSize)
    return "the suite image's sizes do not match its file";
  if (h.staticSize > kMaxStaticBytes || h.referenceStaticStart > h.referenceStaticEnd ||
      h.referenceStaticEnd > h.staticSize || h.referenceStaticStart % 4 != 0 || h.referenceStaticEnd % 4 != 0)
    return "the suite image's static area is malformed";
  if (h.lockTableLength < vorn_image.lockTableLength || h.lockTableLength > kMaxLockEntries)
    return "the suite image's lock table is malformed";
  // Every relocated word lies in the image and points into the area its kind names.
  const uint32_t libraryStatics = static_cast<uint32_t>(vorn_image.staticEnd - vorn_image.staticStart);
  std::vector<uint64_t> imageRelocated((h.imageSize / 4 + 63) / 64);
  for (uint32_t i = 0; i < h.relocationCount; ++i) {
    const uint32_t r = readWord(file + h.imageSize + 4 * static_cast<size_t>(i));
    const uint32_t at = r & ~kRelocationKindMask;
    const uint32_t kind = r & kRelocationKindMask;
    if (static_cast<uint64_t>(at) + 4 > h.imageSize) return "a relocation of the suite image lies outside it";
    const uint32_t value = readWord(file + at);
    const uint32_t limit = kind == kRelocateImage ? h.imageSize
                           : kind == kRelocateStatics ? h.staticSize
                           : kind == kRelocateLibraryStatics ? libraryStatics
                                                             : 0;
    if (kind > kRelocateLibraryStatics || value > limit) return "a relocation of the suite image points outside its area";
    if (kind == kRelocateImage) imageRelocated[ImageTables::slot(at)] |= ImageTables::bit(at);
  }
  const ImageTables tables(file, h.imageSize, std::move(imageRelocated));
  uint32_t target = 0, codeStart = 0, codeEnd = 0;
  bool whole = tables.classTable(offsetof(SuiteImageHeader, classTable)) &&
               tables.codeMaps(offsetof(SuiteImageHeader, codeMap)) &&
               tables.pointer(offsetof(SuiteImageHeader, internTable), sizeof(ArrayObject), 4, true, &target) &&
               tables.pointer(offsetof(SuiteImageHeader, suites), sizeof(ObjectHeader), 4, true, &target) &&
               tables.pointer(offsetof(SuiteImageHeader, codeStart), 0, 1, true, &codeStart) &&
               tables.pointer(offsetof(SuiteImageHeader, codeEnd), 0, 1, true, &codeEnd) &&
               (codeStart == codeEnd || (codeEnd != ImageTables::kNull && codeStart <= codeEnd));
  for (uint32_t t = 0; whole && t < kSuiteNameTables; ++t)
    whole = tables.nameTable(static_cast<uint32_t>(offsetof(SuiteImageHeader, names) + 4 * t));
  if (!whole) return "the suite image's header or tables point outside it";
  if (h.compiledCodeSize != 0) {
    const uint8_t* section = file + h.imageSize + relocationBytes;
    if (std::string problem = checkStoredCode(file, h, section, h.compiledCodeSize); !problem.empty()) return problem;
  }
  return {};
}

void relocateSuiteImage(const uint8_t* file, uint8_t* image, uint8_t* statics) {
  SuiteImageHeader h;
  std::memcpy(&h, file, sizeof h);
  if (image != file) std::memcpy(image, file, h.imageSize);
  const uint32_t bases[3] = {wordFromPointer(image), wordFromPointer(statics), wordFromPointer(vorn_image.staticStart.get())};
  for (uint32_t i = 0; i < h.relocationCount; ++i) {
    const uint32_t r = readWord(file + h.imageSize + 4 * static_cast<size_t>(i));
    uint8_t* word = image + (r & ~kRelocationKindMask);
    const uint32_t value = readWord(word) + bases[r & kRelocationKindMask];
    std::memcpy(word, &value, 4);
  }
}

void setNextSuiteImage(std::unique_ptr<SuiteImageFile> file, bool checked) {
  g_next = std::move(file);
  g_nextChecked = g_next != nullptr && checked;
}

bool placeSuiteImage() {
  VORN_ASSERT(g_placed.image == nullptr);
  g_problem.clear();
  // The file's bytes are given back when placing ends, placed or not.
  std::unique_ptr<SuiteImageFile> held = std::move(g_next);
  const bool checked = g_nextChecked;
  g_nextChecked = false;
  if (held == nullptr || held->size() == 0) return false;
  const uint8_t* file = held->data();
  if (!checked) g_problem = checkSuiteImage(file, held->size());
  if (!g_problem.empty()) return false;
  SuiteImageHeader h;
  std::memcpy(&h, file, sizeof h);
  auto* image = static_cast<uint8_t*>(Vorn_lowAllocAligned(h.imageSize, 16));
  auto* statics = static_cast<uint8_t*>(Vorn_lowAllocZeroed(h.staticSize == 0 ? 8 : h.staticSize));
  if (image == nullptr || statics == nullptr) {
    Vorn_lowFree(image);
    Vorn_lowFree(statics);
    g_problem = "no room for the suite image";
    return false;
  }
  Vorn_lowAdviseWhole(image, h.imageSize);
  relocateSuiteImage(file, image, statics);
  g_placed.image = image;
  g_placed.statics = statics;
  if (h.compiledCodeSize != 0) {
    g_placed.compiledCode = file + h.imageSize + 4 * static_cast<size_t>(h.relocationCount);
    g_placed.compiledCodeSize = h.compiledCodeSize;
    g_placed.file = std::move(held);
  }
  const SuiteImageHeader* placed = suiteImage();
  ImageNames& names = imageNames();
  for (uint32_t t = 0; t < kSuiteNameTables; ++t) {
    g_placed.names[t] = NameTable{};
    g_placed.names[t].init(placed->names[t]);
    libraryTable(names, t).second = &g_placed.names[t];
  }
  imageDictionary().setComponent(kSuiteComponent, placed->classTable);
  return true;
}

void registerSuiteCodeMaps() {
  if (const SuiteImageHeader* h = suiteImage(); h != nullptr && h->codeMap != nullptr) addCodeMap(h->codeMap);
}

void removeSuiteImage() {
  if (g_placed.image == nullptr) return;
  imageDictionary().setComponent(kSuiteComponent, nullptr);
  ImageNames& names = imageNames();
  for (uint32_t t = 0; t < kSuiteNameTables; ++t) libraryTable(names, t).second = nullptr;
  Vorn_lowFree(g_placed.image);
  Vorn_lowFree(g_placed.statics);
  g_placed = Placed{};
}

const uint8_t* suiteCompiledCode(size_t* size) {
  *size = g_placed.compiledCodeSize;
  return g_placed.compiledCode;
}

const SuiteImageHeader* suiteImage() { return reinterpret_cast<const SuiteImageHeader*>(g_placed.image); }

uint8_t* suiteStatics() { return g_placed.statics; }

const std::string& suiteImageProblem() { return g_problem; }

uint32_t imageLockTableLength() {
  const SuiteImageHeader* h = suiteImage();
  return h != nullptr ? h->lockTableLength : vorn_image.lockTableLength;
}

}  // namespace vorn
