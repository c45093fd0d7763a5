#include "kernel/suite_image.h"

#include <cstring>

#include <zlib.h>

#include "kernel/code_map.h"
#include "kernel/image_dictionary.h"
#include "kernel/low_memory.h"
#include "kernel/vorn_assert.h"

namespace vorn {

namespace {

// What a suite image may ask for: far beyond any real suite, far below the low region's limits.
constexpr uint32_t kMaxStaticBytes = 64u << 20;
constexpr uint32_t kMaxLockEntries = 1u << 22;

struct Placed {
  uint8_t* image = nullptr;
  uint8_t* statics = nullptr;
  NameTable names[kSuiteNameTables];
};

std::vector<uint8_t> g_next;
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

}  // namespace

std::string checkSuiteImage(const std::vector<uint8_t>& file) {
  if (file.size() < sizeof(SuiteImageHeader)) return "the suite image is cut short";
  SuiteImageHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  if (std::memcmp(h.magic, kSuiteImageMagic, sizeof h.magic) != 0) return "the file is no suite image";
  if (h.version != kSuiteImageVersion) return "the suite image has another format";
  const size_t checked = offsetof(SuiteImageHeader, libraryStamp);
  if (static_cast<uint32_t>(crc32(0, file.data() + checked, static_cast<uInt>(file.size() - checked))) != h.checksum)
    return "the suite image is damaged";
  if (h.libraryStamp != vorn_image.imageStamp || h.libraryBase != wordFromPointer(&vorn_image))
    return "the suite image was made for another build of the class library";
  const uint64_t relocationBytes = 4 * static_cast<uint64_t>(h.relocationCount);
  if (h.imageSize < sizeof(SuiteImageHeader) || h.imageSize % 4 != 0 ||
      static_cast<uint64_t>(h.imageSize) + relocationBytes != file.size())
    return "the suite image's sizes do not match its file";
  if (h.staticSize > kMaxStaticBytes || h.referenceStaticStart > h.referenceStaticEnd ||
      h.referenceStaticEnd > h.staticSize || h.referenceStaticStart % 4 != 0 || h.referenceStaticEnd % 4 != 0)
    return "the suite image's static area is malformed";
  if (h.lockTableLength < vorn_image.lockTableLength || h.lockTableLength > kMaxLockEntries)
    return "the suite image's lock table is malformed";
  // Every relocated word lies in the image and points into the area its kind names.
  const uint32_t libraryStatics = static_cast<uint32_t>(vorn_image.staticEnd - vorn_image.staticStart);
  for (uint32_t i = 0; i < h.relocationCount; ++i) {
    const uint32_t r = readWord(file.data() + h.imageSize + 4 * static_cast<size_t>(i));
    const uint32_t at = r & ~kRelocationKindMask;
    const uint32_t kind = r & kRelocationKindMask;
    if (static_cast<uint64_t>(at) + 4 > h.imageSize) return "a relocation of the suite image lies outside it";
    const uint32_t value = readWord(file.data() + at);
    const uint32_t limit = kind == kRelocateImage ? h.imageSize
                           : kind == kRelocateStatics ? h.staticSize
                           : kind == kRelocateLibraryStatics ? libraryStatics
                                                             : 0;
    if (kind > kRelocateLibraryStatics || value > limit) return "a relocation of the suite image points outside its area";
  }
  return {};
}

void setNextSuiteImage(std::vector<uint8_t> file) { g_next = std::move(file); }

bool placeSuiteImage() {
  VORN_ASSERT(g_placed.image == nullptr);
  g_problem.clear();
  std::vector<uint8_t> file = std::move(g_next);
  g_next.clear();
  if (file.empty()) return false;
  g_problem = checkSuiteImage(file);
  if (!g_problem.empty()) return false;
  SuiteImageHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  auto* image = static_cast<uint8_t*>(Vorn_lowAllocAligned(h.imageSize, 16));
  auto* statics = static_cast<uint8_t*>(Vorn_lowAllocZeroed(h.staticSize == 0 ? 8 : h.staticSize));
  if (image == nullptr || statics == nullptr) {
    Vorn_lowFree(image);
    Vorn_lowFree(statics);
    g_problem = "no room for the suite image";
    return false;
  }
  std::memcpy(image, file.data(), h.imageSize);
  const uint32_t bases[3] = {wordFromPointer(image), wordFromPointer(statics), wordFromPointer(vorn_image.staticStart.get())};
  for (uint32_t i = 0; i < h.relocationCount; ++i) {
    const uint32_t r = readWord(file.data() + h.imageSize + 4 * static_cast<size_t>(i));
    uint8_t* word = image + (r & ~kRelocationKindMask);
    const uint32_t value = readWord(word) + bases[r & kRelocationKindMask];
    std::memcpy(word, &value, 4);
  }
  g_placed.image = image;
  g_placed.statics = statics;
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

const SuiteImageHeader* suiteImage() { return reinterpret_cast<const SuiteImageHeader*>(g_placed.image); }

uint8_t* suiteStatics() { return g_placed.statics; }

const std::string& suiteImageProblem() { return g_problem; }

uint32_t imageLockTableLength() {
  const SuiteImageHeader* h = suiteImage();
  return h != nullptr ? h->lockTableLength : vorn_image.lockTableLength;
}

}  // namespace vorn
