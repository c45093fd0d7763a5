// The product class image holds every class the kernel allocates or throws by itself, and the VM
// starts over it: kernel classes, heap, engine and the boot initialisers, then stops.
#include <gtest/gtest.h>

#include "kernel/kernel_classes.h"
#include "tests/kernel/engine_fixture.h"

namespace vorn {
namespace {

TEST(ProductImage, HoldsEveryKernelClassAndStarts) {
  startVm(false);
  const KernelClasses& k = kernelClasses();
  const ClassObject* const required[] = {
      k.object, k.classClass, k.string, k.charArray, k.byteArray, k.intArray, k.objectArray,
      k.error, k.runtimeException, k.outOfMemoryError, k.negativeArraySizeException,
      k.nullPointerException, k.arrayIndexOutOfBoundsException,
      k.stringIndexOutOfBoundsException, k.indexOutOfBoundsException,
      k.illegalArgumentException, k.ioException, k.noClassDefFoundError};
  for (size_t i = 0; i < std::size(required); ++i) EXPECT_NE(required[i], nullptr) << "row " << i;
  EXPECT_NE(findClassBySlashName("[Ljava/lang/Object;"), nullptr);
  EXPECT_NE(findClassBySlashName("[B"), nullptr);
  runBootInitialisers();
  stopVm();
}

}  // namespace
}  // namespace vorn
