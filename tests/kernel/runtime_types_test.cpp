// The run-time side of the class dictionary over the test image: run-time names, run-time type rows,
// array Classes made on demand, and the lookups by name of natives and kernel code.
#include "kernel/runtime_types.h"

#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vorn {
namespace {

class RuntimeTypesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // VM start: image lookups first, the heap, then the run-time side over it.
    setClassLookup([](const char* name) { return imageDictionary().findImageClass(name); });
    loadKernelClasses();
    // Earlier tests of this process leave references into their heaps in the image's reference
    // statics, which this heap's collections read as roots.
    auto* const statics = reinterpret_cast<ObjectRef*>(vorn_image.referenceStaticStart.get());
    auto* const staticsEnd = reinterpret_cast<ObjectRef*>(vorn_image.referenceStaticEnd.get());
    std::fill(statics, staticsEnd, ObjectRef{});
    heap::HeapConfig config{};
    config.debug = GetParam();  // the debug mode collects and compacts at every allocation
    config.sentinel = reinterpret_cast<const heap::FreeBlock*>(reinterpret_cast<const uint8_t*>(&vorn_image) + 0x80);
    config.referenceStaticsStart = statics;
    config.referenceStaticsEnd = staticsEnd;
    heap::heapStart(config);
    runtime = &installRuntimeTypes(imageDictionary(), &imageNames().fields);
  }
  void TearDown() override {
    uninstallRuntimeTypes();
    heap::heapStop();
    kernelClasses() = KernelClasses{};
  }

  static ClassObject* classNamed(const char* name) {
    const uint32_t id = imageDictionary().typeIdByName(name);
    return id != 0 ? imageDictionary().classOf(id) : nullptr;
  }

  RuntimeTypes* runtime = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modes, RuntimeTypesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Debug") : std::string("Plain");
                         });

TEST_P(RuntimeTypesTest, KernelClassesAreFound) {
  const KernelClasses& k = kernelClasses();
  for (ClassObject* c : {k.object, k.classClass, k.string, k.charArray, k.byteArray, k.intArray,
                         k.objectArray, k.error, k.runtimeException, k.outOfMemoryError,
                         k.negativeArraySizeException, k.ioException, k.noClassDefFoundError}) {
    EXPECT_NE(c, nullptr);
  }
  EXPECT_NE(heap::state().outOfMemoryError, nullptr);
}

TEST_P(RuntimeTypesTest, NamesTheImageLacksGetRunTimeIds) {
  ClassDictionary& d = imageDictionary();
  EXPECT_FALSE(d.parseName("vorn/test/NotThere").valid());
  const ParsedName added = d.parseName("vorn/test/NotThere", true);
  ASSERT_TRUE(added.valid());
  EXPECT_NE(added.classNameId & kRuntimeNameBit, 0);
  EXPECT_EQ(added.packageId & kRuntimeNameBit, 0);  // vorn/test is in the image
  const ParsedName again = d.parseName("vorn/test/NotThere");
  EXPECT_EQ(again.classNameId, added.classNameId);
  // A name of 200 bytes is stored with two length bytes: 0x01, 0x80 | 72.
  NameTable& classes = imageNames().classes;
  const std::string longName(200, 'q');
  const uint16_t id = runtime->findOrAddName(classes, reinterpret_cast<const uint8_t*>(longName.data()), 200, true);
  ASSERT_NE(id, 0);
  const uint32_t bucket = (id & ~kRuntimeNameBit) >> classes.runtimeShift;
  const uint32_t position = id & classes.runtimePositionLimit;
  const ArrayObject* chain = classes.runtimeBuckets->elements<Ref<ArrayObject>>()[bucket];
  const uint8_t* p = chain->elements<uint8_t>();
  for (uint32_t i = 1; i < position; ++i) p += readNameLength(p);  // earlier names of the chain
  EXPECT_EQ(p[0], 0x01);
  EXPECT_EQ(p[1], 0x80 | 72);
  EXPECT_EQ(runtime->findOrAddName(classes, reinterpret_cast<const uint8_t*>(longName.data()), 200, false), id);
  EXPECT_EQ(runtime->findOrAddName(classes, reinterpret_cast<const uint8_t*>("zz"), 2, false), 0);
}

TEST_P(RuntimeTypesTest, ArrayClassesAreMadeOnceOnDemand) {
  ClassObject* element = classNamed("vorn/test/Deep1");
  ASSERT_NE(element, nullptr);
  const uint32_t id = imageDictionary().typeIdByName("[Lvorn/test/Deep1;");
  ASSERT_TRUE(isRuntimeTypeId(id));
  ClassObject* array = imageDictionary().classOf(id);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(imageDictionary().classOf(id), array);
  EXPECT_EQ(array->flags, kRuntimeArrayClassFlags | (element->flags & kAccPublic));
  EXPECT_EQ(array->superclass, element);
  EXPECT_EQ(array->depth, 1);
  EXPECT_EQ(array->instanceSize, 16);
  EXPECT_EQ(array->typeId, id);
  EXPECT_EQ(array->descriptor->classObject, array);
  EXPECT_EQ(array->descriptor->sizeWord(), kArrayWord | kArrayWordReferences | 2);
  const TypeDescription described = imageDictionary().describe(id);
  EXPECT_EQ(described.dimensions, 1u);
  EXPECT_EQ(described.classNameId(), imageDictionary().parseName("vorn/test/Deep1").classNameId);
  // Asking for char[][] builds it over the image's char[].
  ClassObject* chars = classNamed("[C");
  ASSERT_NE(chars, nullptr);
  ASSERT_TRUE(isRuntimeTypeId(imageDictionary().typeIdByName("[[C")));
  ClassObject* charsOfChars = classNamed("[[C");
  ASSERT_NE(charsOfChars, nullptr);
  EXPECT_EQ(charsOfChars->superclass, chars);
  EXPECT_EQ(charsOfChars->descriptor->sizeWord(), kArrayWord | kArrayWordReferences | 2);
  // Three levels at once: each over the one below.
  ClassObject* three = classNamed("[[[Lvorn/test/Deep1;");
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->superclass->superclass, array);
  EXPECT_EQ(runtime->runtimeClassCount(), 4u);
}

TEST_P(RuntimeTypesTest, RunTimeTablesSurviveCollectionAndCompaction) {
  ClassObject* array = classNamed("[Lvorn/test/Deep1;");
  ASSERT_NE(array, nullptr);
  ArrayObject* instance = heap::VornRT_newArray(4, array);
  NativeRootScope roots;
  roots.push(&instance);
  for (int i = 0; i < 50; ++i) imageDictionary().parseName(("vorn/test/Gen" + std::to_string(i)).c_str(), true);
  for (int i = 0; i < 200; ++i) heap::VornRT_newArray(10, kernelClasses().intArray);  // garbage
  heap::collect(100);
  EXPECT_EQ(classNamed("[Lvorn/test/Deep1;"), array);  // Classes never move
  EXPECT_EQ(instance->header.descriptor->classObject, array);
  EXPECT_EQ(instance->length, 4);
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(imageDictionary().parseName(("vorn/test/Gen" + std::to_string(i)).c_str()).valid()) << i;
  }
}

TEST_P(RuntimeTypesTest, FindClassByNameTakesDots) {
  StringObject* name = newStringFromUtf8("java.lang.String");
  EXPECT_EQ(runtime->findClassByName(name), kernelClasses().string);
  EXPECT_EQ(runtime->findClassByName(newStringFromUtf8("vorn.test.Nowhere")), nullptr);
  EXPECT_EQ(VornKNI_FindClass("java/lang/String"), kernelClasses().string);
  EXPECT_EQ(VornKNI_FindClass("java.lang.String"), nullptr);
  EXPECT_EQ(VornKNI_FindClass("[Lvorn/test/Deep1;"), classNamed("[Lvorn/test/Deep1;"));
  // (Erroneous classes: KniTest.ThrowNamedFindsTheClassOrReturnsZero; image Classes are read-only.)
}

TEST_P(RuntimeTypesTest, FindFieldFollowsKindsAndSuperclasses) {
  ClassObject* mixed = classNamed("vorn/test/Mixed");
  ASSERT_NE(mixed, nullptr);
  EXPECT_NE(VornKNI_FindField(mixed, "l", "J", 0), 0u);
  EXPECT_NE(VornKNI_FindField(mixed, "s", "Ljava/lang/String;", 0), 0u);
  EXPECT_EQ(VornKNI_FindField(mixed, "s", "java/lang/String", 0), VornKNI_FindField(mixed, "s", "Ljava/lang/String;", 0));
  const uint32_t one = VornKNI_FindField(mixed, "one", "I", 0);  // inherited from Deep1
  EXPECT_EQ(one, 12u);
  EXPECT_EQ(VornKNI_FindField(mixed, "one", "I", 8), 0u);  // not a static
  EXPECT_EQ(VornKNI_FindField(mixed, "l", "I", 0), 0u);    // wrong type
  EXPECT_EQ(VornKNI_FindField(mixed, "nothing", "I", 0), 0u);
  const uint32_t constant = VornKNI_FindField(mixed, "CONSTANT", "I", 8);
  ASSERT_NE(constant, 0u);
  EXPECT_EQ(*pointerFromWord<const int32_t>(constant), 42);
  EXPECT_NE(VornKNI_FindField(mixed, "staticInt", "I", 8), 0u);
  // A class made at run time is skipped to its nearest image ancestor.
  ClassObject* array = classNamed("[Lvorn/test/Mixed;");
  ASSERT_NE(array, nullptr);
  ClassObject* runtimeArray = classNamed("[[[Lvorn/test/Mixed;");
  ASSERT_NE(runtimeArray, nullptr);
  ASSERT_NE(runtimeArray->flags & kClassRuntime, 0u);
  EXPECT_EQ(VornKNI_FindField(runtimeArray, "one", "I", 0), VornKNI_FindField(array, "one", "I", 0));
}

TEST_P(RuntimeTypesTest, ThrowNamedUsesImageClasses) {
  try {
    VornKNI_ThrowNamedWithMessage("java/lang/IllegalStateException", "state");
    FAIL();
  } catch (const JavaThrow& t) {
    EXPECT_EQ(t.exception->descriptor->classObject, classNamed("java/lang/IllegalStateException"));
  }
  EXPECT_EQ(VornKNI_ThrowNamed("vorn/test/NoSuchThing"), 0);
}

}  // namespace
}  // namespace vorn
