// Reference words: the two conversion helpers and Ref<T>, and the stop when an address outside the
// Java world would be stored in a word.
#include "kernel/ref.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/image_format.h"
#include "kernel/low_memory.h"
#include "kernel/object_model.h"

namespace vorn {
namespace {

constexpr const char* kStopReport = "ASSERTION FAILED in .*ref\\.h\\([0-9]+\\):\r\naddress < kLowAddressLimit\r\n";

TEST(RefTest, WordsAndPointersRoundTripBelowTheLimit) {
  auto* block = static_cast<uint8_t*>(Vorn_lowAlloc(64));
  ASSERT_NE(block, nullptr);
  struct Case {
    const void* pointer;
    uintptr_t address;
  };
  const Case cases[] = {
      {nullptr, 0},
      {&vorn_image, 0x10000000u},
      {pointerFromWord<void>(0x7fff7fffu), 0x7fff7fffu},  // the last address of the Java world
      {block + 12, reinterpret_cast<uintptr_t>(block + 12)},
  };
  for (const Case& c : cases) {
    const uint32_t word = wordFromPointer(c.pointer);
    EXPECT_EQ(uintptr_t{word}, c.address);
    EXPECT_EQ(pointerFromWord<const void>(word), c.pointer);
  }
  Vorn_lowFree(block);
}

TEST(RefTest, RefIsAWordWithItsPointeeType) {
  // A class object in low memory, its superclass field a Ref.
  std::unique_ptr<ClassObject, void (*)(ClassObject*)> classes(
      static_cast<ClassObject*>(Vorn_lowAllocZeroed(2 * sizeof(ClassObject))),
      [](ClassObject* p) { Vorn_lowFree(p); });
  ClassObject* sub = classes.get();
  ClassObject* super = classes.get() + 1;
  super->depth = 3;
  sub->superclass = super;
  EXPECT_EQ(sub->superclass.word(), wordFromPointer(super));
  EXPECT_EQ(sub->superclass->depth, 3);
  const ClassObject* asPointer = sub->superclass;
  EXPECT_EQ(asPointer, super);
  EXPECT_EQ(Ref<ClassObject>::fromWord(wordFromPointer(super)).get(), super);
  const Ref<const ClassObject> constant = sub->superclass;
  EXPECT_EQ(constant.word(), sub->superclass.word());
  sub->superclass = nullptr;
  EXPECT_EQ(sub->superclass.word(), 0u);
  EXPECT_TRUE(sub->superclass == nullptr);
}

// Storing a host address (the stack, a C heap block under the sanitizer) in a word stops the process
// with the assertion report instead of cutting the address to 32 bits.
TEST(RefDeathTest, HighAddressInAWordStops) {
  int onTheStack = 0;
  EXPECT_EXIT(wordFromPointer(&onTheStack), ::testing::ExitedWithCode(kVornAssertExitStatus), kStopReport);
  EXPECT_EXIT(wordFromPointer(pointerFromWord<void>(0x7fff8000u)), ::testing::ExitedWithCode(kVornAssertExitStatus),
              kStopReport);
  auto* field = static_cast<ObjectRef*>(Vorn_lowAllocZeroed(sizeof(ObjectRef)));
  ASSERT_NE(field, nullptr);
  auto* highObject = reinterpret_cast<ObjectHeader*>(uintptr_t{1} << 40);
  EXPECT_EXIT(*field = highObject, ::testing::ExitedWithCode(kVornAssertExitStatus), kStopReport);
  EXPECT_EQ(field->word(), 0u);
  Vorn_lowFree(field);
}

}  // namespace
}  // namespace vorn
