// The fixture of the tests that run the javax.microedition.m3g Java classes through the engine
// over the test image: the VM as it runs MIDlets (with the run-time side of the dictionary, through
// which natives find fields), started with the normal heap or with the heap's debug mode, which
// collects and compacts at every allocation so that a Java reference the glue fails to root moves
// under it. At the end every engine object whose peer died must be freed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/runtime_types.h"
#include "m3g/engine.h"
#include "m3g/engine_testing.h"
#include "m3g/glue.h"
#include "tests/kernel/engine_fixture.h"

namespace vorn {

class M3gJavaTest : public ::testing::TestWithParam<bool> {
 protected:
  // The VM as it runs MIDlets: with the run-time side of the dictionary, through which natives
  // find fields.
  void SetUp() override {
    blocks_ = m3g_liveBlocks();
    startVm(GetParam());
    installRuntimeTypes(imageDictionary(), &imageNames().fields);
    runBootInitialisers();
  }
  void TearDown() override {
    // Dropped peers are finalized, which frees their engine objects.
    VornKNI_CollectGarbage(0);
    engine::callJava(methodOf("javax/microedition/m3g/M3gTestSupport", "releaseAnimationData"), nullptr);
    uninstallRuntimeTypes();
    stopVm();
    EXPECT_EQ(m3g_getPendingException(), nullptr);
    EXPECT_EQ(m3g_liveBlocks(), blocks_) << "engine objects whose peers died were not freed";
  }
  int64_t blocks_ = 0;

  // The test's result, or -1 (with the exception's class reported) when it threw.
  static int32_t run(const char* name, const char* cls = "javax/microedition/m3g/M3gTests",
                     const uint32_t* args = nullptr) {
    try {
      return static_cast<int32_t>(engine::callJava(methodOf(cls, name), args));
    } catch (const JavaThrow& t) {
      ADD_FAILURE() << "uncaught " << classNameOf(t.exception);
      return -1;
    }
  }
  static std::string classNameOf(const ObjectHeader* object) {
    for (const char* name : {"java/lang/NullPointerException", "java/lang/IllegalArgumentException",
                             "java/lang/IllegalStateException", "java/lang/OutOfMemoryError",
                             "java/lang/ArithmeticException", "java/lang/IndexOutOfBoundsException",
                             "java/lang/ArrayIndexOutOfBoundsException", "java/io/IOException",
                             "java/lang/ClassCastException", "java/lang/Error", "java/lang/NoClassDefFoundError"}) {
      if (object->descriptor->classObject == imageClass(name)) return name;
    }
    return "another class";
  }
};

}  // namespace vorn
