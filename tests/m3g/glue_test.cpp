// The glue of natives that no Java class declares yet (the loader's inflater), called the way a
// native stub calls them: arguments in an argument area, failures in the stub's pending word.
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

}  // namespace
}  // namespace vorn
