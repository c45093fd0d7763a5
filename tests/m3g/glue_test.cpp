// The glue of the loader's natives (its inflater, checksum and decoders), called the way a native
// stub calls them: arguments in an argument area, failures in the stub's pending word.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/image_dictionary.h"
#include "kernel/kni.h"
#include "kernel/runtime_types.h"
#include "m3g/engine_testing.h"
#include "m3g/glue.h"
#include "tests/kernel/engine_fixture.h"

extern "C" {
int32_t m3g_Loader_inflateCreate();
int32_t m3g_Loader_inflateSetInput();
int32_t m3g_Loader_inflateReadByte();
int32_t m3g_Loader_inflateRead();
int32_t m3g_Loader_inflateStatus();
void m3g_Loader_inflateClose();
int32_t m3g_Loader_adler32();
void m3g_Loader_decodeFloats();
void m3g_Loader_decodeShorts();
int32_t m3g_Loader_decodeUnsigned();
int32_t m3g_Loader_decodeKeyframes();
}

namespace vorn {
namespace {

class GlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startVm(false);
    installRuntimeTypes(imageDictionary(), &imageNames().fields);
    runBootInitialisers();
  }
  void TearDown() override {
    uninstallRuntimeTypes();
    stopVm();
  }

  // Runs a static native over the words (after the class word 0) as its stub would; the
  // exception it leaves pending, if any, is kept in pending_.
  template <class R>
  R call(R (*native)(), std::vector<uint32_t> words) {
    words.insert(words.begin(), 0);
    const uint32_t* savedArea = Vorn_stubArgumentArea;
    ObjectHeader** savedSlot = Vorn_pendingExceptionSlot;
    pending_ = nullptr;
    Vorn_stubArgumentArea = words.data();
    Vorn_pendingExceptionSlot = &pending_;
    if constexpr (std::is_void_v<R>) {
      native();
      Vorn_stubArgumentArea = savedArea;
      Vorn_pendingExceptionSlot = savedSlot;
    } else {
      const R r = native();
      Vorn_stubArgumentArea = savedArea;
      Vorn_pendingExceptionSlot = savedSlot;
      return r;
    }
  }

  // The class of the pending exception ("" for none), checking its message is "".
  std::string pendingClass() {
    if (pending_ == nullptr) return "";
    const auto* message = pointerFromWord<StringObject>(referenceAt(pending_, heap::kThrowableMessageOffset).word());
    EXPECT_TRUE(message != nullptr && message->count == 0);
    for (const char* name : {"java/lang/IllegalArgumentException", "java/lang/IndexOutOfBoundsException",
                             "java/lang/NullPointerException"}) {
      if (pending_->descriptor->classObject == imageClass(name)) return name;
    }
    return "another class";
  }

  static ArrayObject* byteArray(const std::vector<uint8_t>& bytes) {
    ArrayObject* a = VornKNI_NewByteArray(static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), a->elements<uint8_t>());
    return a;
  }

  ObjectHeader* pending_ = nullptr;
};

TEST_F(GlueTest, TheLoadersInflaterNatives) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> z(size);
  ASSERT_EQ(compress(z.data(), &size, data.data(), data.size()), Z_OK);
  z.resize(size);
  ASSERT_LE(z.size(), 4096u);

  const int32_t handle = call(m3g_Loader_inflateCreate, {4096});
  ASSERT_NE(handle, 0);
  EXPECT_EQ(call(m3g_Loader_inflateStatus, {uint32_t(handle)}), -2);
  ArrayObject* input = byteArray(z);
  EXPECT_EQ(call(m3g_Loader_inflateSetInput, {uint32_t(handle), wordFromPointer(input), uint32_t(z.size())}), 0);
  EXPECT_EQ(call(m3g_Loader_inflateReadByte, {uint32_t(handle)}), data[0]);
  ArrayObject* out = VornKNI_NewByteArray(4000);
  EXPECT_EQ(call(m3g_Loader_inflateRead, {uint32_t(handle), wordFromPointer(out), 10, 3990}), 2999);
  EXPECT_EQ(std::vector<uint8_t>(out->elements<uint8_t>() + 10, out->elements<uint8_t>() + 3009),
            std::vector<uint8_t>(data.begin() + 1, data.end()));  // written back into the Java array
  EXPECT_EQ(call(m3g_Loader_inflateReadByte, {uint32_t(handle)}), -8);

  EXPECT_EQ(call(m3g_Loader_inflateRead, {uint32_t(handle), wordFromPointer(out), 3999, 2}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException");
  EXPECT_EQ(call(m3g_Loader_inflateSetInput, {uint32_t(handle), wordFromPointer(input), 5000}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException");
  EXPECT_EQ(call(m3g_Loader_inflateSetInput, {uint32_t(handle), 0, 0}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/NullPointerException");
  call(m3g_Loader_inflateClose, {uint32_t(handle)});
  EXPECT_EQ(pendingClass(), "");

  EXPECT_EQ(call(m3g_Loader_inflateCreate, {0}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IllegalArgumentException");
  EXPECT_EQ(call(m3g_Loader_inflateStatus, {0}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/NullPointerException");
  call(m3g_Loader_inflateClose, {0});
  EXPECT_EQ(pendingClass(), "");
}

// The checksum and the decoders read the file's bytes and write the arrays in place; every range
// comes from the file, so each is checked whole (in 64 bits) before anything is written.
TEST_F(GlueTest, TheLoadersChecksumAndDecoders) {
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  ArrayObject* data = byteArray(bytes);
  NativeRootScope roots;
  roots.push(&data);
  const uint32_t d = wordFromPointer(data);
  // Adler-32 as zlib computes it, over runs longer than the sums' reduction interval.
  for (auto [offset, length] : {std::pair{0, 0}, {3, 1}, {0, 5000}, {17, 4983}}) {
    EXPECT_EQ(call(m3g_Loader_adler32, {d, uint32_t(offset), uint32_t(length)}),
              static_cast<int32_t>(adler32(1, bytes.data() + offset, length)))
        << offset << " " << length;
  }
  for (auto [offset, length] : {std::pair{-1, 1}, {0, -1}, {4999, 2}, {0x7fffffff, 0x7fffffff}}) {
    EXPECT_EQ(call(m3g_Loader_adler32, {d, uint32_t(offset), uint32_t(length)}), 0);
    EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException") << offset << " " << length;
  }
  call(m3g_Loader_adler32, {0, 0, 0});
  EXPECT_EQ(pendingClass(), "java/lang/NullPointerException");

  // Little-endian values: the floats 1.5 and -2, the shorts -2 and 0x1234, unsigned values.
  ASSERT_NE(imageClass("[F"), nullptr);
  ASSERT_NE(imageClass("[S"), nullptr);
  ArrayObject* floats = heap::VornRT_newArray(2, imageClass("[F"));
  roots.push(&floats);
  const std::vector<uint8_t> twoFloats = {0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0xc0};
  std::copy(twoFloats.begin(), twoFloats.end(), data->elements<uint8_t>() + 100);
  call(m3g_Loader_decodeFloats, {wordFromPointer(data), 100, wordFromPointer(floats), 2});
  EXPECT_EQ(pendingClass(), "");
  EXPECT_EQ(floats->elements<float>()[0], 1.5f);
  EXPECT_EQ(floats->elements<float>()[1], -2.0f);
  ArrayObject* shorts = heap::VornRT_newArray(2, imageClass("[S"));
  roots.push(&shorts);
  const std::vector<uint8_t> twoShorts = {0xfe, 0xff, 0x34, 0x12};
  std::copy(twoShorts.begin(), twoShorts.end(), data->elements<uint8_t>() + 200);
  call(m3g_Loader_decodeShorts, {wordFromPointer(data), 200, wordFromPointer(shorts), 2});
  EXPECT_EQ(shorts->elements<int16_t>()[0], -2);
  EXPECT_EQ(shorts->elements<int16_t>()[1], 0x1234);
  ArrayObject* ints = heap::VornRT_newArray(3, imageClass("[I"));
  roots.push(&ints);
  const std::vector<uint8_t> values = {0xff, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x80, 0x01, 0x02};
  std::copy(values.begin(), values.end(), data->elements<uint8_t>() + 300);
  auto unsignedOf = [&](int32_t offset, int32_t count, int32_t size) {
    return call(m3g_Loader_decodeUnsigned,
                {wordFromPointer(data), uint32_t(offset), wordFromPointer(ints), uint32_t(count), uint32_t(size)});
  };
  EXPECT_EQ(unsignedOf(300, 1, 4), 0);
  EXPECT_EQ(ints->elements<int32_t>()[0], 0x7fffffff);
  EXPECT_EQ(unsignedOf(300, 2, 4), -1);  // 0x80000000 is no int the API takes
  EXPECT_EQ(pendingClass(), "");
  EXPECT_EQ(unsignedOf(308, 1, 2), 0);
  EXPECT_EQ(ints->elements<int32_t>()[0], 0x0201);
  EXPECT_EQ(unsignedOf(307, 3, 1), 0);
  EXPECT_EQ((std::vector<int32_t>(ints->elements<int32_t>(), ints->elements<int32_t>() + 3)),
            (std::vector<int32_t>{0x80, 1, 2}));
  // Keyframes: a time and two floats each.
  ArrayObject* times = heap::VornRT_newArray(1, imageClass("[I"));
  roots.push(&times);
  const std::vector<uint8_t> keyframe = {0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x00, 0xc0};
  std::copy(keyframe.begin(), keyframe.end(), data->elements<uint8_t>() + 400);
  EXPECT_EQ(call(m3g_Loader_decodeKeyframes, {wordFromPointer(data), 400, 1, 2, wordFromPointer(times),
                                               wordFromPointer(floats)}),
            0);
  EXPECT_EQ(times->elements<int32_t>()[0], 10000);
  EXPECT_EQ(floats->elements<float>()[0], 1.5f);
  EXPECT_EQ(floats->elements<float>()[1], -2.0f);
  data->elements<uint8_t>()[403] = 0x80;
  EXPECT_EQ(call(m3g_Loader_decodeKeyframes, {wordFromPointer(data), 400, 1, 2, wordFromPointer(times),
                                               wordFromPointer(floats)}),
            -1);

  // Bytes or elements that are not all there, in any of the decoders; a size of 3; null arrays.
  struct Bad {
    const char* what;
    std::vector<uint32_t> words;
    const char* exception;
  };
  const uint32_t f = wordFromPointer(floats), i = wordFromPointer(ints), t = wordFromPointer(times);
  const Bad bad[] = {
      {"floats past the bytes", {wordFromPointer(data), 4996, f, 2}, "java/lang/IndexOutOfBoundsException"},
      {"more floats than elements", {wordFromPointer(data), 0, f, 3}, "java/lang/IndexOutOfBoundsException"},
      {"a negative count", {wordFromPointer(data), 0, f, uint32_t(-1)}, "java/lang/IndexOutOfBoundsException"},
      {"a null array", {wordFromPointer(data), 0, 0, 1}, "java/lang/NullPointerException"},
  };
  for (const Bad& b : bad) {
    call(m3g_Loader_decodeFloats, b.words);
    EXPECT_EQ(pendingClass(), b.exception) << b.what;
  }
  EXPECT_EQ(call(m3g_Loader_decodeUnsigned, {wordFromPointer(data), 0, i, 1, 3}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IllegalArgumentException");
  EXPECT_EQ(call(m3g_Loader_decodeUnsigned, {wordFromPointer(data), 0x7fffffff, i, 0x7fffffff, 4}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException");
  // 2^31 keyframes of 2^30 components would wrap in 32 bits.
  EXPECT_EQ(call(m3g_Loader_decodeKeyframes, {wordFromPointer(data), 0, 0x7fffffff, 0x40000000, t, f}), 0);
  EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException");
  EXPECT_EQ(call(m3g_Loader_decodeKeyframes, {wordFromPointer(data), 0, 1, 3, t, f}), 0);  // three values, two elements
  EXPECT_EQ(pendingClass(), "java/lang/IndexOutOfBoundsException");
}

}  // namespace
}  // namespace vorn
