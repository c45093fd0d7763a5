// The class library in the engine: its own decisions (java/vorn/lib/Core.java), and the results the
// Java API defines, compared line by line with the JDK's (java/vorn/lib/Outputs.java runs on both:
// the JDK's text is made at build time, except for the float and double text, which comes from a
// JDK whose conversions follow the API's shortest-decimal rule, kept in lib_floats_expected.txt).
// Also the kernel routines of the library: modified UTF-8, byte-string Strings, name lookups by
// String and byte[], class tests and the run-time arithmetic.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/java_throw.h"
#include "kernel/kernel_classes.h"
#include "kernel/kni.h"
#include "kernel/library_natives.h"
#include "kernel/runtime_arith.h"
#include "kernel/strings.h"
#include "kernel/string_natives.h"
#include "tests/kernel/engine_fixture.h"

extern "C" vorn::StringObject* Backtrace_methodAt(vorn::ClassObject*, int32_t address);

namespace vorn {
namespace {

std::string utf8Of(const StringObject* s) {
  std::string out;
  for (int32_t i = 0; i < s->count; ++i) {
    const char16_t c = s->chars()[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// The sections of an expected file: "== name" lines, each followed by its text.
std::map<std::string, std::string> sectionsOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::map<std::string, std::string> sections;
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3);
      sections[current];
    } else {
      sections[current] += line + "\n";
    }
  }
  return sections;
}

class LibraryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override { stopVm(); }
};

TEST_P(LibraryTest, CoreDecisionsAndNatives) {
  EXPECT_EQ(static_cast<int32_t>(engine::callJava(methodOf("vorn/lib/Core", "run"), nullptr)), 0);
}

INSTANTIATE_TEST_SUITE_P(Heap, LibraryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

class LibraryOutputsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    startVmWithRuntimeTypes(false);
    runBootInitialisers();
  }
  void TearDown() override { stopVm(); }
};

TEST_P(LibraryOutputsTest, SameTextAsTheJdk) {
  static const char* const kNames[] = {"integers", "strings", "buffers", "collections", "random", "data", "floats"};
  const int section = GetParam();
  const auto expected = sectionsOf(section == 6 ? VORN_LIB_FLOATS_EXPECTED : VORN_LIB_JDK_EXPECTED);
  const auto found = expected.find(kNames[section]);
  ASSERT_NE(found, expected.end()) << "no expected text for " << kNames[section];
  const uint32_t args[1] = {static_cast<uint32_t>(section)};
  const auto* text = pointerFromWord<StringObject>(static_cast<uint32_t>(engine::callJava(methodOf("vorn/lib/Outputs", "section"), args)));
  ASSERT_NE(text, nullptr);
  std::istringstream want(found->second);
  std::istringstream got(utf8Of(text));
  std::string a;
  std::string b;
  int line = 0;
  while (std::getline(want, a)) {
    ++line;
    ASSERT_TRUE(std::getline(got, b)) << kNames[section] << ": output ends before line " << line;
    EXPECT_EQ(b, a) << kNames[section] << " line " << line;
  }
  EXPECT_FALSE(std::getline(got, b)) << kNames[section] << ": more output than the JDK's";
}

INSTANTIATE_TEST_SUITE_P(Sections, LibraryOutputsTest, ::testing::Range(0, 7));

class LibraryRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startVmWithRuntimeTypes(false);
    runBootInitialisers();
  }
  void TearDown() override { stopVm(); }
};

TEST_F(LibraryRoutinesTest, ModifiedUtf8OfStrings) {
  struct Case {
    std::u16string text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"\u00e9", {0xc3, 0xa9}},
      {u"\u20ac", {0xe2, 0x82, 0xac}},
      {std::u16string(1, u'\0'), {0xc0, 0x80}},
      {u"a\u007f\u0080\u07ff\u0800\uffff", {0x61, 0x7f, 0xc2, 0x80, 0xdf, 0xbf, 0xe0, 0xa0, 0x80, 0xef, 0xbf, 0xbf}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    StringObject* s = newStringFromChars(c.text.data(), static_cast<int32_t>(c.text.size()));
    const ArrayObject* bytes = stringToUtf8(s);
    ASSERT_EQ(bytes->length, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(bytes->elements<uint8_t>(), bytes->elements<uint8_t>() + bytes->length), c.bytes);
  }
}

TEST_F(LibraryRoutinesTest, StringsFromByteStrings) {
  EXPECT_EQ(newStringFromByteString(nullptr, 0), nullptr);
  EXPECT_EQ(utf8Of(newStringFromByteString("caf\xc3\xa9 x", 0)), "caf\xc3\xa9 x");
  EXPECT_EQ(utf8Of(newStringFromByteString("caf\xc3\xa9 x", 4)), "caf\xc3\xa9");
  const char* args[] = {"-Xexcept", "", "\xe2\x82\xac"};
  ArrayObject* array = newStringArrayFromByteStrings(args, 3);
  ASSERT_EQ(array->length, 3);
  EXPECT_EQ(array->header.descriptor->classObject, imageClass("[Ljava/lang/String;"));
  EXPECT_EQ(utf8Of(pointerFromWord<StringObject>(array->elements<ObjectRef>()[0].word())), "-Xexcept");
  EXPECT_EQ(utf8Of(pointerFromWord<StringObject>(array->elements<ObjectRef>()[2].word())), "\xe2\x82\xac");
}

TEST_F(LibraryRoutinesTest, NameLookupsByStringAndByteArray) {
  NameTable& classes = imageNames().classes;
  const uint16_t stringId = classes.lookupCString("String");
  ASSERT_NE(stringId, 0);
  StringObject* name = newStringFromUtf8("String");
  EXPECT_EQ(nameTableLookup(classes, name, false), stringId);
  ArrayObject* bytes = VornKNI_NewByteArray(10);
  std::memcpy(bytes->elements<uint8_t>(), "xxString", 8);
  EXPECT_EQ(nameTableLookup(classes, bytes, 2, 6, false), stringId);
  EXPECT_EQ(nameTableLookup(classes, bytes, 0, 3, false), 0);  // "xxS": absent, not added
  EXPECT_THROW(nameTableLookup(classes, bytes, 8, 3, false), JavaThrow);
  EXPECT_THROW(nameTableLookup(classes, bytes, -1, 1, false), JavaThrow);
}

TEST_F(LibraryRoutinesTest, ClassAssignability) {
  ClassObject* objectArray = imageClass("[Ljava/lang/Object;");
  ClassObject* intArray = imageClass("[I");
  ClassObject* intClass = intArray->superclass;
  ASSERT_NE(intClass, nullptr);
  EXPECT_FALSE(isAssignableFrom(objectArray, intArray));
  EXPECT_TRUE(isAssignableFrom(objectArray, imageClass("[Ljava/lang/String;")));
  EXPECT_TRUE(isAssignableFrom(intClass, intClass));
  EXPECT_FALSE(isAssignableFrom(imageClass("java/lang/Object"), intClass));
  EXPECT_TRUE(isAssignableFrom(imageClass("java/lang/Object"), intArray));
  // An interface implemented by a superclass.
  EXPECT_TRUE(isAssignableFrom(imageClass("vorn/lib/Core$Marker"), imageClass("vorn/lib/Core$Derived")));
}

TEST_F(LibraryRoutinesTest, BacktraceAddressesNameTheirMethods) {
  const MethodCode* run = methodOf("vorn/lib/Core", "run");
  const StringObject* name = Backtrace_methodAt(nullptr, static_cast<int32_t>(wordFromPointer(run->instructions() + 3)));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(utf8Of(name), "vorn.lib.Core.run");
  EXPECT_EQ(Backtrace_methodAt(nullptr, 0x10), nullptr);
}

TEST_F(LibraryRoutinesTest, RunTimeArithmetic) {
  EXPECT_EQ(VornRT_ldiv(-7, 2), -3);
  EXPECT_EQ(VornRT_idiv(-7, 2), -3);
  EXPECT_EQ(VornRT_lcmp(-1, 0), -1);
  EXPECT_EQ(VornRT_lcmp(5, 5), 0);
  EXPECT_EQ(VornRT_lcmp(INT64_MIN, INT64_MAX), -1);
  EXPECT_EQ(VornRT_ldiv(INT64_MIN, -1), INT64_MIN);
  EXPECT_EQ(VornRT_idiv(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(VornRT_lmul(0x100000001LL, 0x100000001LL), 0x200000001LL);
  EXPECT_EQ(VornRT_lmul(INT64_MAX, 2), -2);
  EXPECT_EQ(VornRT_uldivmod(~0ull, 10, 0), 1844674407370955161ull);
  EXPECT_EQ(VornRT_uldivmod(~0ull, 10, 1), 5u);
  EXPECT_EQ(VornRT_udiv64by32(0x00000001ffffffffull, 2), 0xffffffffu);
  EXPECT_EQ(VornRT_udiv32(0xffffffffu, 16), 0x0fffffffu);
  for (auto divide : {+[] { VornRT_ldiv(1, 0); }, +[] { VornRT_idiv(1, 0); }, +[] { VornRT_uldivmod(1, 0, 0); },
                      +[] { VornRT_udiv32(1, 0); }}) {
    try {
      divide();
      ADD_FAILURE() << "no exception";
    } catch (const JavaThrow& t) {
      EXPECT_EQ(t.exception->descriptor->classObject, imageClass("java/lang/ArithmeticException"));
    }
  }
}

}  // namespace
}  // namespace vorn
