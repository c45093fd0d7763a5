// Type descriptors read through the object model: the words on both sides of a descriptor, the
// reference-offset list, the ancestor display and the subclass test over it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/class_dictionary.h"
#include "kernel/low_memory.h"
#include "kernel/object_model.h"

namespace vorn {
namespace {

// A descriptor block laid out as the image builder lays it out: padding, the reference-offset list
// with its count halfword, the display, the size word, then T.
struct DescriptorBlock {
  alignas(4) uint8_t bytes[128] = {};
  int t = 0;  // byte index of T

  DescriptorBlock(uint32_t sizeWord, std::vector<uint16_t> offsetsDescending,
                  std::vector<ClassObject*> display, ClassObject* cls) {
    const int n = static_cast<int>(offsetsDescending.size());
    const int listBytes = (2 * (n + 1) + 3) & ~3;
    t = listBytes + 20;
    auto put16 = [&](int at, uint16_t v) { std::memcpy(bytes + at, &v, 2); };
    auto put32 = [&](int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); };
    // Descending offsets in ascending addresses, the last (smallest) at T - 22.
    for (int i = 0; i < n; ++i) put16(t - 22 - 2 * (n - 1 - i), offsetsDescending[i]);
    put16(t - 22 - 2 * n, static_cast<uint16_t>(-2 * n));
    for (int d = 1; d <= 4; ++d)
      put32(t - 4 - 4 * d, d <= static_cast<int>(display.size()) ? wordFromPointer(display[d - 1]) : 0);
    put32(t - 4, sizeWord);
    put32(t, wordFromPointer(cls));
  }
  const TypeDescriptor* descriptor() const {
    return reinterpret_cast<const TypeDescriptor*>(bytes + t);
  }
};

TEST(TypeDescriptorTest, ReferenceOffsetListIsReadFromBelowTheDisplay) {
  struct Case {
    std::vector<uint16_t> offsets;  // descending, as stored
  };
  const Case cases[] = {{{}}, {{12}}, {{24, 16, 12}}, {{40, 36, 20, 16}}};
  for (const Case& c : cases) {
    DescriptorBlock block(48, c.offsets, {}, nullptr);
    const TypeDescriptor* d = block.descriptor();
    ASSERT_EQ(d->referenceCount(), static_cast<int>(c.offsets.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_EQ(d->referenceOffset(static_cast<int>(i)), c.offsets[c.offsets.size() - 1 - i]);
    EXPECT_EQ(d->instanceSize(), 48);
    EXPECT_FALSE(d->isArray());
  }
}

TEST(TypeDescriptorTest, ArrayWordGivesElementShiftAndReferenceBit) {
  struct Case {
    uint32_t word;
    bool references;
    uint32_t shift;
  };
  const Case cases[] = {{0x80000000, false, 0}, {0x80000001, false, 1}, {0x80000102, true, 2},
                        {0x80000003, false, 3}};
  for (const Case& c : cases) {
    DescriptorBlock block(c.word, {}, {}, nullptr);
    const TypeDescriptor* d = block.descriptor();
    EXPECT_TRUE(d->isArray());
    EXPECT_EQ(d->hasReferenceElements(), c.references);
    EXPECT_EQ(d->elementShift(), c.shift);
  }
}

// A chain Object <- A1 <- ... <- A6: the display of A6 keeps A1..A4 only.
TEST(TypeDescriptorTest, SubclassTestUsesDisplayThenWalksBeyondDepthFour) {
  // Classes refer to each other by words: they lie in low memory.
  std::vector<ClassObject, LowAllocator<ClassObject>> classes(8);
  ClassObject* const chain = classes.data();
  for (int i = 0; i < 7; ++i) {
    chain[i].depth = static_cast<uint16_t>(i);
    chain[i].superclass = i > 0 ? &chain[i - 1] : nullptr;
  }
  ClassObject& other = classes[7];
  other.depth = 2;
  other.superclass = &chain[1];
  DescriptorBlock deep(16, {}, {&chain[1], &chain[2], &chain[3], &chain[4]}, &chain[6]);
  const TypeDescriptor* d = deep.descriptor();
  EXPECT_EQ(d->ancestor(4), &chain[4]);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(isSubclassOf(d, &chain[i])) << i;
  EXPECT_TRUE(isSubclassOf(d, nullptr));
  EXPECT_FALSE(isSubclassOf(d, &other));

  DescriptorBlock shallow(16, {}, {&chain[1], &chain[2]}, &chain[2]);
  EXPECT_TRUE(isSubclassOf(shallow.descriptor(), &chain[2]));
  EXPECT_FALSE(isSubclassOf(shallow.descriptor(), &chain[3]));
  EXPECT_FALSE(isSubclassOf(shallow.descriptor(), &chain[5]));
  EXPECT_FALSE(isSubclassOf(shallow.descriptor(), &other));
}

}  // namespace
}  // namespace vorn
