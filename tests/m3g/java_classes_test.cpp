// The javax.microedition.m3g Java classes run through the engine over the test image
// (java/javax/microedition/m3g/M3gTests.java), each with the normal heap and with the heap's
// debug mode, which collects and compacts at every allocation so that a Java reference the glue
// fails to root moves under it. Also: every native is bound as a stub native.
#include <gtest/gtest.h>

#include <string>

#include "kernel/image_code.h"
#include "kernel/image_dictionary.h"
#include "tests/m3g/java_fixture.h"

namespace vorn {
namespace {

TEST_P(M3gJavaTest, Transform) { EXPECT_EQ(run("transforms"), 0); }
TEST_P(M3gJavaTest, Transformable) { EXPECT_EQ(run("transformables"), 0); }
TEST_P(M3gJavaTest, AnimationTracks) { EXPECT_EQ(run("tracks"), 0); }
TEST_P(M3gJavaTest, Image2D) { EXPECT_EQ(run("images"), 0); }
TEST_P(M3gJavaTest, Image2DFromLcduiImages) { EXPECT_EQ(run("lcduiImages"), 0); }
TEST_P(M3gJavaTest, DuplicateFindAndReferences) { EXPECT_EQ(run("duplicates"), 0); }
TEST_P(M3gJavaTest, EachEngineExceptionReachesJavaWithAnEmptyMessage) { EXPECT_EQ(run("exceptions"), 0); }

// The scene-graph and animation classes (java/javax/microedition/m3g/M3gSceneTests.java).
constexpr const char* kSceneTests = "javax/microedition/m3g/M3gSceneTests";
TEST_P(M3gJavaTest, GroupsAndTheirChecks) { EXPECT_EQ(run("groups", kSceneTests), 0); }
TEST_P(M3gJavaTest, CamerasAndLights) { EXPECT_EQ(run("camerasAndLights", kSceneTests), 0); }
TEST_P(M3gJavaTest, Sprites) { EXPECT_EQ(run("sprites", kSceneTests), 0); }
TEST_P(M3gJavaTest, KeyframesControllersAndTracks) { EXPECT_EQ(run("keyframes", kSceneTests), 0); }
// A World with a camera, a light, nested groups and a sprite, animated through one controller at
// several times and read back against a double-precision reference, then duplicated.
TEST_P(M3gJavaTest, AnimatedWorldAndItsDuplicate) { EXPECT_EQ(run("animatedWorld", kSceneTests), 0); }

// Vertex data, meshes, appearances and picking (java/javax/microedition/m3g/M3gMeshTests.java).
constexpr const char* kMeshTests = "javax/microedition/m3g/M3gMeshTests";
TEST_P(M3gJavaTest, VertexDataAndStrips) { EXPECT_EQ(run("vertexData", kMeshTests), 0); }
TEST_P(M3gJavaTest, AppearancesTexturesAndBackgrounds) { EXPECT_EQ(run("appearances", kMeshTests), 0); }
// A textured Mesh, a MorphingMesh and a SkinnedMesh picked along rays and through a viewport point
// against the double reference; weights and a bone move the hit; a duplicate follows its bone copy.
TEST_P(M3gJavaTest, MeshesPickedAlongRaysAndThroughTheViewport) { EXPECT_EQ(run("meshPicking", kMeshTests), 0); }
// The GL call stream of drawing each kind of mesh through a recording table.
TEST_P(M3gJavaTest, DrawingMeshesThroughTheDispatchTable) { EXPECT_EQ(run("drawing", kMeshTests), 0); }

// Graphics3D (java/javax/microedition/m3g/M3gGraphicsTests.java).
constexpr const char* kGraphicsTests = "javax/microedition/m3g/M3gGraphicsTests";
TEST_P(M3gJavaTest, Graphics3DProperties) { EXPECT_EQ(run("properties", kGraphicsTests), 0); }
TEST_P(M3gJavaTest, Graphics3DOnATranslatedClippedLcduiGraphics) { EXPECT_EQ(run("graphicsTarget", kGraphicsTests), 0); }
TEST_P(M3gJavaTest, Graphics3DRendersANodeIntoAnLcduiImage) { EXPECT_EQ(run("nodeIntoImage", kGraphicsTests), 0); }
TEST_P(M3gJavaTest, Graphics3DOverwriteSkipsTheLoad) { EXPECT_EQ(run("overwrite", kGraphicsTests), 0); }
TEST_P(M3gJavaTest, Graphics3DPartialViewportLoadsTheImageFirst) {
  EXPECT_EQ(run("viewportLoad", kGraphicsTests), 0);
}
TEST_P(M3gJavaTest, Graphics3DChecks) { EXPECT_EQ(run("checks", kGraphicsTests), 0); }
TEST_P(M3gJavaTest, Graphics3DLightTable) { EXPECT_EQ(run("lights", kGraphicsTests), 0); }

INSTANTIATE_TEST_SUITE_P(Heap, M3gJavaTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

TEST(M3gNatives, EveryNativeOfThePackageIsAStubNative) {
  startVm(false);
  // Each class with the number of native methods it declares.
  struct Row {
    const char* name;
    int natives;
  };
  static constexpr Row kClasses[] = {
      {"Object3D", 5},         {"Transform", 16},        {"Transformable", 14},   {"Image2D", 15},
      {"AnimationTrack", 6},   {"AnimationController", 13}, {"KeyframeSequence", 14}, {"Node", 16},
      {"Group", 7},            {"World", 5},             {"Camera", 8},           {"Light", 17},
      {"Sprite3D", 12},        {"Appearance", 10},       {"Background", 18},      {"VertexArray", 10},
      {"VertexBuffer", 12},    {"TriangleStripArray", 6}, {"Mesh", 6},            {"MorphingMesh", 7},
      {"SkinnedMesh", 8},      {"CompositingMode", 18},  {"PolygonMode", 14},     {"Material", 8},
      {"Fog", 12},             {"Texture2D", 16},        {"RayIntersection", 10},  {"Loader", 11},
  };
  for (const Row& row : kClasses) {
    const std::string name = std::string("javax/microedition/m3g/") + row.name;
    const ClassObject* cls = imageClass(name.c_str());
    ASSERT_NE(cls, nullptr) << name;
    int natives = 0;
    for (uint32_t i = 0; i < cls->methodCount; ++i) {
      const MethodCode* code = cls->methods()[i].code;
      if (code == nullptr || code->kind == kCodeBytecode) continue;
      EXPECT_EQ(code->kind, kCodeStubNative) << name << " method " << i;
      ++natives;
    }
    EXPECT_EQ(natives, row.natives) << name;
  }
  stopVm();
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The glue's services over classes the image holds and classes it does not hold (yet): a missing
// class or field reads as no handle instead of reading a word at offset 0.
TEST(M3gGlue, HandlesOfClassesWithoutAHandleFieldAreNull) {
  startVm(false);
  installRuntimeTypes(imageDictionary(), &imageNames().fields);
  runBootInitialisers();
  // An argument area whose word 1 is an object of a class with no `handle` field.
  ArrayObject* array = VornKNI_NewByteArray(64);
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < 64; ++i) array->elements<uint8_t>()[i] = 0xAB;
  const uint32_t area[2] = {0, wordFromPointer(array)};
  const uint32_t* saved = Vorn_stubArgumentArea;
  Vorn_stubArgumentArea = area;
  EXPECT_EQ(m3g_getArgHandle(0), 0);  // null
  // RayIntersection keeps its record in a `handle` field of its own.
  EXPECT_NE(VornKNI_FindField(VornKNI_FindClass("javax/microedition/m3g/RayIntersection"), "handle", "I", 0), 0u);
  Vorn_stubArgumentArea = saved;
  // Graphics3D's static handle reads 0 until a context exists, and keeps what is stored.
  EXPECT_EQ(m3g_getGraphics3DHandle(), 0);
  m3g_setGraphics3DHandle(5);
  EXPECT_EQ(m3g_getGraphics3DHandle(), 5);
  m3g_setGraphics3DHandle(0);
  // Object3D.finalized is the static boolean the mesh finalizers set.
  const uint32_t finalized = VornKNI_FindField(VornKNI_FindClass("javax/microedition/m3g/Object3D"), "finalized", "Z", 8);
  ASSERT_NE(finalized, 0u);
  EXPECT_EQ(*pointerFromWord<uint8_t>(finalized), 0);
  m3g_setFinalized();
  EXPECT_EQ(*pointerFromWord<uint8_t>(finalized), 1);
  uninstallRuntimeTypes();
  stopVm();
}

}  // namespace
}  // namespace vorn
