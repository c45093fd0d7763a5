#include "kernel/kni.h"
#include "kernel/strings.h"
#include "heap_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vorn::testing {
namespace {

std::map<std::string, ClassObject*> g_classesByName;

class KniTest : public ::testing::Test, public HeapFixture {
 protected:
  void SetUp() override {
    startHeap(false);
    const KernelClasses& k = kernelClasses();
    g_classesByName = {{"java/lang/Error", k.error},
                       {"java/io/IOException", k.ioException},
                       {"java/lang/NoClassDefFoundError", k.noClassDefFoundError},
                       {"java/lang/IllegalArgumentException", k.illegalArgumentException}};
    erroneous = classes.instanceClass(20, {0x0c, 0x10}, kClassThrowable);
    erroneous->instanceSize = -1;
    g_classesByName["test/Broken"] = erroneous;
    uninitialised = classes.instanceClass(20, {0x0c, 0x10}, kClassThrowable);
    uninitialised->flags &= ~kClassInitialised;
    g_classesByName["test/Later"] = uninitialised;
    setClassLookup([](const char* name) -> ClassObject* {
      auto it = g_classesByName.find(name);
      return it == g_classesByName.end() ? nullptr : it->second;
    });
    Vorn_pendingExceptionSlot = &pending;
  }
  void TearDown() override {
    Vorn_pendingExceptionSlot = nullptr;
    setClassLookup(nullptr);
    stopHeap();
  }

  static StringObject* str(const char* utf8) { return newStringFromUtf8(utf8); }

  // Fills the heap with one rooted array so that nothing more fits, and refuses new chunks.
  void exhaustHeap() {
    TestBlocks::refuse = true;
    filler = nullptr;
    Vorn_pushRoot(&filler);
    heap::collect(100);  // garbage would make room again
    const int32_t room = static_cast<int32_t>(heap::freeBytes()) - 16;
    filler = heap::tryNewArray(room, kernelClasses().byteArray);
    ASSERT_NE(filler, nullptr);
  }

  ObjectHeader* pending = nullptr;
  ArrayObject* filler = nullptr;
  ClassObject* erroneous = nullptr;
  ClassObject* uninitialised = nullptr;
};

TEST_F(KniTest, StringToAsciiCutsAndCountsTheTerminator) {
  StringObject* hello = str("hello");
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(VornKNI_StringToAscii(hello, buffer, 4), -1);
  EXPECT_STREQ(buffer, "hel");
  EXPECT_EQ(VornKNI_StringToAscii(hello, buffer, 0), 6);
  EXPECT_EQ(VornKNI_StringToAscii(hello, nullptr, 8), 6);
  EXPECT_EQ(VornKNI_StringToAscii(hello, buffer, 6), 6);
  EXPECT_STREQ(buffer, "hello");
  const char16_t odd[] = {u'a', 0, 0x100};
  EXPECT_EQ(VornKNI_StringToAscii(VornKNI_NewStringFromChars(odd, 3), buffer, 8), 4);
  EXPECT_STREQ(buffer, "a??");
  EXPECT_THROW(VornKNI_StringToAscii(nullptr, buffer, 8), JavaThrow);
}

TEST_F(KniTest, StringToUtf8EncodesZeroAsTwoBytes) {
  const char16_t chars[] = {u'a', 0, 0x20AC};
  StringObject* s = VornKNI_NewStringFromChars(chars, 3);
  char buffer[16];
  EXPECT_EQ(VornKNI_StringToUtf8(s, buffer, 0), 7);
  EXPECT_EQ(VornKNI_StringToUtf8(s, nullptr, 16), 7);
  EXPECT_EQ(VornKNI_StringToUtf8(s, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "a\xC0\x80\xE2\x82\xAC");
  EXPECT_EQ(VornKNI_StringToUtf8(s, buffer, 6), -1);
  EXPECT_EQ(std::string(buffer), "a\xC0\x80");
}

TEST_F(KniTest, Utf8WithByteCountDropsAnIncompleteLastForm) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\x41\xC3", u"A"},
      {"\x41\xE2\x82", u"A"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xC3\xA9z", u"\u00E9z"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"", u""},
  };
  for (const Case& c : cases) {
    StringObject* s = VornKNI_NewStringUtf8Len(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                               static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(text(s), c.text);
    EXPECT_EQ(s->value->length, static_cast<int32_t>(c.bytes.size()));  // byte-count characters
  }
  EXPECT_THROW(VornKNI_NewStringUtf8Len(nullptr, 3), JavaThrow);
  EXPECT_THROW(VornKNI_NewStringUtf8Len(reinterpret_cast<const uint8_t*>("a"), -1), JavaThrow);
}

TEST_F(KniTest, Utf8StringsAndTheirFailures) {
  EXPECT_EQ(text(VornKNI_NewStringFromUtf8("a\xC3\xA9\xE2\x82\xAC")), u"a\u00E9\u20AC");
  EXPECT_EQ(VornKNI_NewStringFromUtf8(nullptr), nullptr);
  // A form cut short by the terminator ends the text; nothing past the terminator is read.
  EXPECT_EQ(text(VornKNI_NewStringFromUtf8("ab\xE2\x82")), u"ab");
  EXPECT_EQ(text(VornKNI_NewStringUtf8("java/lang/Thing", 1)), u"java.lang.Thing");
  EXPECT_EQ(text(VornKNI_NewStringUtf8("java/lang/Thing", 0)), u"java/lang/Thing");
  EXPECT_EQ(VornKNI_NewStringUtf8(nullptr, 0), nullptr);
  StringObject* empty = VornKNI_NewStringOfLength(3);
  EXPECT_EQ(text(empty), std::u16string(3, u'\0'));
  EXPECT_EQ(empty->offset, 16u);
  EXPECT_THROW(VornKNI_NewStringFromChars(nullptr, 2), JavaThrow);
  try {
    VornKNI_NewStringOfLength(-1);
    FAIL();
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().negativeArraySizeException);
  }

  exhaustHeap();
  EXPECT_EQ(VornKNI_NewStringFromUtf8OrNull("some text"), nullptr);
  EXPECT_EQ(pending, nullptr);
  EXPECT_EQ(VornKNI_NewStringUtf8("some text", 0), nullptr);
  EXPECT_EQ(pending, heap::state().outOfMemoryError);
  EXPECT_THROW(VornKNI_NewStringFromUtf8("some text"), JavaThrow);
}

TEST_F(KniTest, NewArraysAnswerNullInsteadOfThrowing) {
  ArrayObject* bytes = VornKNI_NewByteArray(5);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->length, 5);
  EXPECT_EQ(bytes->header.descriptor, kernelClasses().byteArray->descriptor);
  ArrayObject* ints = VornKNI_NewIntArray(3);
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->elements<int32_t>()[2], 0);
  EXPECT_NE(VornKNI_NewObjectArray(0), nullptr);
  for (const int32_t length : {-1, INT32_MIN, 0x7fff0000, INT32_MAX, 0x20000000}) {
    EXPECT_EQ(VornKNI_NewIntArray(length), nullptr) << length;
    EXPECT_EQ(VornKNI_NewObjectArray(length), nullptr) << length;
  }
  exhaustHeap();
  EXPECT_EQ(VornKNI_NewByteArray(1000), nullptr);
}

TEST_F(KniTest, ThrowByCodeUsesTheTable) {
  const KernelClasses& k = kernelClasses();
  const std::pair<int32_t, ClassObject*> rows[] = {
      {0, k.nullPointerException},       {1, k.arrayIndexOutOfBoundsException},
      {16, k.stringIndexOutOfBoundsException}, {17, k.illegalArgumentException},
      {19, k.ioException},               {20, k.indexOutOfBoundsException},
      {99, k.error},
  };
  for (const auto& [code, cls] : rows) {
    try {
      VornKNI_ThrowByCode(code);
    } catch (const JavaThrow& t) {
      EXPECT_EQ(classOf(t.exception), cls) << code;
      EXPECT_EQ(messageOf(t), u"<null>");
    }
  }
  const uint32_t allocated = heap::state().bytesAllocated;
  ObjectHeader* first = nullptr;
  for (int i = 0; i < 2; ++i) {
    try {
      VornKNI_ThrowByCode(18);
    } catch (const JavaThrow& t) {
      if (first == nullptr) first = t.exception;
      EXPECT_EQ(t.exception, first);
      EXPECT_EQ(t.exception, heap::state().outOfMemoryError);
    }
  }
  EXPECT_EQ(heap::state().bytesAllocated, allocated);  // nothing allocated
}

TEST_F(KniTest, ThrowNamedFindsTheClassOrReturnsZero) {
  EXPECT_EQ(VornKNI_ThrowNamed("test/NotInTheImage"), 0);
  EXPECT_EQ(VornKNI_ThrowNamed("test/Later"), 0);  // not initialised: reported absent
  EXPECT_EQ(VornKNI_ThrowNamed(nullptr), 0);
  try {
    VornKNI_ThrowNamed("java.io.IOException");
    FAIL();
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().ioException);
    EXPECT_EQ(messageOf(t), u"<null>");
  }
  try {
    VornKNI_ThrowNamedWithMessage("java/lang/IllegalArgumentException", "bad \xC3\xA9");
    FAIL();
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().illegalArgumentException);
    EXPECT_EQ(messageOf(t), u"bad \u00E9");
  }
  try {
    VornKNI_ThrowNamed("test/Broken");
    FAIL();
  } catch (const JavaThrow& t) {
    EXPECT_EQ(classOf(t.exception), kernelClasses().noClassDefFoundError);
  }
}

TEST_F(KniTest, SetPendingExceptionStoresWithoutThrowing) {
  StringObject* message = str("broken");
  EXPECT_EQ(VornKNI_SetPendingException("java/lang/IllegalArgumentException", message), 0);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(classOf(pending), kernelClasses().illegalArgumentException);
  EXPECT_EQ(*reinterpret_cast<StringObject**>(reinterpret_cast<uint8_t*>(pending) + 0x10), message);
  // The pending exception is a root while the stub native runs.
  heap::collect(100);
  EXPECT_EQ(classOf(pending), kernelClasses().illegalArgumentException);
  EXPECT_EQ(VornKNI_SetPendingException("test/Unknown", nullptr), -1);
  EXPECT_EQ(VornKNI_SetPendingException("java/lang/Error", nullptr), 0);
  EXPECT_EQ(classOf(pending), kernelClasses().error);  // the second replaces the first
}

TEST_F(KniTest, FindClassNeedsAnInitialisedSoundClass) {
  EXPECT_EQ(VornKNI_FindClass("java/lang/Error"), kernelClasses().error);
  EXPECT_EQ(VornKNI_FindClass("test/Later"), nullptr);
  EXPECT_EQ(VornKNI_FindClass("test/Broken"), nullptr);
  EXPECT_EQ(VornKNI_FindClass("test/Nothing"), nullptr);
  EXPECT_EQ(VornKNI_FindClass(nullptr), nullptr);
}

TEST_F(KniTest, CollectGarbageModes) {
  for (int i = 0; i < 10; ++i) newNode(i);
  const int32_t free0 = VornKNI_CollectGarbage(0);
  EXPECT_EQ(free0, static_cast<int32_t>(heap::freeBytes()));
  EXPECT_EQ(VornKNI_CollectGarbage(1), static_cast<int32_t>(heap::freeBytes()));
  EXPECT_EQ(VornKNI_CollectGarbage(2), static_cast<int32_t>(heap::freeBytes()));
  EXPECT_EQ(VornKNI_CollectGarbage(7), 5);
  EXPECT_EQ(VornKNI_CollectGarbage(-1), -3);
  const uint32_t runs = heap::state().collections;
  heap::state().finalizersRunning = 1;
  EXPECT_EQ(VornKNI_CollectGarbage(1), 1);
  heap::state().finalizersRunning = 0;
  EXPECT_EQ(heap::state().collections, runs);
}

TEST_F(KniTest, MemmoveIsSafeForOverlappingAreas) {
  char up[] = "abcdefghij";
  VornKNI_Memmove(up, up + 2, 6);
  EXPECT_STREQ(up, "ababcdefij");
  char down[] = "abcdefghij";
  VornKNI_Memmove(down + 2, down, 6);
  EXPECT_STREQ(down, "cdefghghij");
  VornKNI_Memmove(down, down + 1, -5);
  EXPECT_STREQ(down, "cdefghghij");
}

}  // namespace
}  // namespace vorn::testing
