// The converter classes in the class image: each one found by name, instantiable through its
// no-argument constructor, which hands its code-page id to the common base class; the base class's
// two natives bound to the port's functions; and the classes run through the engine
// (java/vorn/engine/Converters.java).
#include <gtest/gtest.h>

#include <string>

#include "kernel/class_dictionary.h"
#include "kernel/image_code.h"
#include "kernel/image_dictionary.h"
#include "port/vorn_os_charconv.h"
#include "tests/kernel/engine_fixture.h"

namespace vorn {
namespace {

const MethodRecord* methodNamed(const ClassObject* c, const char* name) {
  const uint16_t id = imageNames().methods.lookupCString(name);
  for (uint32_t i = 0; i < c->methodCount; ++i)
    if (c->methods()[i].nameId == id) return &c->methods()[i];
  return nullptr;
}

// The parameter and return types of a method as text: primitive letters, "#<type id>" for a class.
std::string typesOf(uint16_t signatureId) {
  SignatureWalker w(imageDictionary(), imageNames().signatures, signatureId);
  std::string out;
  for (;;) {
    const SignatureWalker::Step s = w.next();
    const std::string type = s.type >= kTypeBoolean && s.type <= kTypeLong
                                 ? std::string(1, "ZCFDBSIJ"[s.type - kTypeBoolean])
                                 : "#" + std::to_string(s.type);
    if (s.kind == SignatureWalker::kParameter) out += type;
    else if (s.kind == SignatureWalker::kReturn) return out + "=" + type;
    else return out + (s.kind == SignatureWalker::kVoidReturn ? "=V" : "!");
  }
}

std::string arrayType(const char* name) { return "#" + std::to_string(imageDictionary().typeIdByName(name)); }

// The first constant the code pushes, or -1 when it pushes none.
int64_t firstPushedConstant(const MethodCode* code) {
  const uint32_t* p = code->instructions();
  const uint32_t* end = p + code->codeLength / 4;
  for (; p < end; p += instructionWords(p)) {
    if (opcodeOf(*p) == kOpPushImm) return signedOperand(*p);
    if (opcodeOf(*p) == kOpPush32) return static_cast<int32_t>(p[1]);
  }
  return -1;
}

TEST(CharConvClassesTest, NativesAreBoundToThePortFunctions) {
  const ClassObject* base = imageDictionary().findImageClass("com/vorn/io/CharConv");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->descriptor, nullptr);  // abstract: only its subclasses have instances
  struct Case {
    const char* name;
    void* function;
    std::string types;
    uint8_t argWords;
  };
  const Case cases[] = {
      {"charConvDecode", reinterpret_cast<void*>(&OPL_os_charConvDecode),
       "I" + arrayType("[B") + "II" + arrayType("[C") + "I" + arrayType("[I") + "=I", 7},
      {"charConvEncode", reinterpret_cast<void*>(&OPL_os_charConvEncode),
       "I" + arrayType("[C") + "II" + arrayType("[B") + "I=I", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MethodRecord* m = methodNamed(base, c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(typesOf(m->signatureId), c.types);
    EXPECT_EQ(m->code->kind, kCodeNative);
    EXPECT_NE(m->code->flags & kCodeStatic, 0);
    EXPECT_EQ(m->code->nativeFunction(), c.function);
    // One word per Java argument; the call puts the declaring class in front of them.
    EXPECT_EQ(m->code->argWords, c.argWords);
    EXPECT_EQ(m->code->owner, base);
    EXPECT_EQ(m->code->returnKind, kReturnWord);
  }
}

TEST(CharConvClassesTest, EveryConverterPassesItsPageId) {
  const ClassObject* base = imageDictionary().findImageClass("com/vorn/io/CharConv");
  ASSERT_NE(base, nullptr);
  struct Case {
    const char* name;
    int64_t id;
  };
  const Case cases[] = {
      {"com/vorn/io/CharConvGB2312", 20936},   {"com/vorn/io/CharConvBIG5", 950},
      {"com/vorn/io/CharConvISO88592", 28592}, {"com/vorn/io/CharConvISO88593", 28593},
      {"com/vorn/io/CharConvISO88594", 28594}, {"com/vorn/io/CharConvISO88595", 28595},
      {"com/vorn/io/CharConvISO88596", 28596}, {"com/vorn/io/CharConvISO88597", 28597},
      {"com/vorn/io/CharConvISO88598", 28598}, {"com/vorn/io/CharConvISO88599", 28599},
      {"com/vorn/io/CharConvISO885910", 865},  {"com/vorn/io/CharConvISO885911", 874},
      {"com/vorn/io/CharConvISO885913", 1257}, {"com/vorn/io/CharConvISO885914", 38598},
      {"com/vorn/io/CharConvISO885915", 28605}, {"com/vorn/io/CharConvISO885916", 28606},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClassObject* conv = imageDictionary().findImageClass(c.name);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->superclass, base);
    EXPECT_NE(conv->descriptor, nullptr);
    EXPECT_EQ(conv->instanceSize, base->instanceSize);  // the id field only
    ASSERT_NE(conv->constructor, nullptr);
    EXPECT_EQ(firstPushedConstant(conv->constructor), c.id);
  }
  // No converter for the pages the class library converts itself or that the port refuses.
  EXPECT_EQ(imageDictionary().findImageClass("com/vorn/io/CharConvISO88591"), nullptr);
  EXPECT_EQ(imageDictionary().findImageClass("com/vorn/io/CharConvISO885912"), nullptr);
}

// Run with the normal heap and with the heap's debug mode, which moves objects at every allocation.
class CharConvEngineTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    startVm(GetParam());
    runBootInitialisers();
  }
  void TearDown() override { stopVm(); }
};

TEST_P(CharConvEngineTest, ConvertersRunThroughTheEngine) {
  // The number of the first failed check, 0 when all passed.
  EXPECT_EQ(static_cast<int32_t>(engine::callJava(methodOf("vorn/engine/Converters", "run"), nullptr)), 0);
}

INSTANTIATE_TEST_SUITE_P(Heap, CharConvEngineTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
