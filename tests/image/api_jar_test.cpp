// vorn-api.jar as MIDlet authors use it: `javac -bootclasspath vorn-api.jar` compiles every MIDlet
// source of the project (the test suites, probe suites and demos), compiles what MIDlets of other
// phones do with the classes whose implementations reach into the runtime, refuses the runtime's
// own types and members, and a suite compiled against it alone installs and runs in vorn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_program.h"

namespace fs = std::filesystem;

namespace {

// javac as the README's "Writing a MIDlet" runs it (or with the -source 7 of writing-midlets.md's
// language section), over the given sources; its status and output.
int compileAgainstApi(const std::vector<std::string>& sources, const std::string& out, std::string* output,
                      const char* source = "8") {
  std::vector<std::string> args = {"-source", source, "-target", source, "-bootclasspath", VORN_API_JAR, "-extdirs", "",
                                   "-Xlint:-options", "-nowarn", "-encoding", "UTF-8", "-Xmaxerrs", "1000", "-d", out};
  args.insert(args.end(), sources.begin(), sources.end());
  // In the output folder: javac leaves a file of its arguments where it runs when it fails itself
  // (a lambda against a library without java.lang.invoke).
  args.insert(args.begin(), {"-C", out, VORN_JAVAC});
  return testsupport::runProgram("/usr/bin/env", args, output);
}

// What javac said about one of the files it compiled from `folder`: each of its errors
// ("<folder>/<name>.java:<line>: error: <message>") with the lines that follow it up to the next
// error; empty when it compiled.
std::string errorsAbout(const std::string& output, const std::string& folder, const std::string& name) {
  const std::string about = folder + "/" + name + ".java:", anyFile = folder + "/";
  std::string said;
  bool inside = false;
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string line = output.substr(at, end - at);
    if (line.rfind(anyFile, 0) == 0) inside = line.rfind(about, 0) == 0;
    if (inside) said += line + "\n";
    at = end + 1;
  }
  return said;
}

std::vector<std::string> javaFilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".java") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The project's MIDlet sources, relative to the source tree: the classes of every suite the tests
// build into a JAR (a folder with a MANIFEST.MF, its classes in java/ beside it or, for suites
// that share classes under several manifests, in the folder above), and the demos.
std::vector<std::string> projectMidletSources() {
  const fs::path top = VORN_SOURCE_DIR;
  // Compiled on purpose against a vendor's API that the JAR has not: the suite shows what vorn
  // does with references the library cannot link.
  const std::set<std::string> against_other_apis = {"tests/image/linkage/java"};
  std::set<std::string> roots = {"image/java/com/vorn/demo"};
  for (const auto& entry : fs::recursive_directory_iterator(top / "tests")) {
    if (entry.path().filename() != "MANIFEST.MF") continue;
    fs::path folder = entry.path().parent_path();
    fs::path java = fs::is_directory(folder / "java") ? folder / "java" : folder.parent_path() / "java";
    if (!fs::is_directory(java)) continue;
    const std::string relative = fs::relative(java, top).string();
    if (against_other_apis.count(relative) == 0) roots.insert(relative);
  }
  return {roots.begin(), roots.end()};
}

class ProjectMidlets : public testing::TestWithParam<std::string> {};

// FileDemo ends vorn with the status "could not be run" when the device has no file roots, through
// the kernel (com.vorn.kernel.MainTask): the one thing of the demos no MIDlet API can do.
const char* const kDemosOfTheRuntime[] = {"FileDemo.java"};

TEST_P(ProjectMidlets, CompileAgainstTheApiJarAlone) {
  testsupport::TempFolder out;
  testsupport::TempFolder generated;
  std::string output;
  std::vector<std::string> sources;
  for (const std::string& file : javaFilesUnder(fs::path(VORN_SOURCE_DIR) / GetParam())) {
    const std::string name = fs::path(file).filename().string();
    if (GetParam() == "image/java/com/vorn/demo" &&
        std::find(std::begin(kDemosOfTheRuntime), std::end(kDemosOfTheRuntime), name) != std::end(kDemosOfTheRuntime)) {
      continue;
    }
    sources.push_back(file);
  }
  ASSERT_FALSE(sources.empty()) << GetParam();
  if (GetParam() == "tests/image/suite/java") {
    // The suite maker adds a class it generates (a table too large to keep as source).
    sources.push_back(generated.file("BigTable.java"));
    std::ofstream(sources.back()) << "package vorn.suite;\npublic class BigTable {\n"
                                     "  public static int sum() { return 0; }\n}\n";
  }
  EXPECT_EQ(compileAgainstApi(sources, out.path(), &output), 0) << GetParam() << ":\n" << output;
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sources, ProjectMidlets, testing::ValuesIn(projectMidletSources()), caseName);

TEST(ApiJar, FindsEverySuiteOfTheProject) {
  // A suite moved or a folder layout changed must not drop out of the compile check unnoticed.
  const std::vector<std::string> roots = projectMidletSources();
  for (const char* expected : {"image/java/com/vorn/demo", "tests/image/suite/java", "tests/image/tck/java",
                               "tests/image/api_user/java", "tests/net/http_probe/java", "tests/m3g/scene_suite/java"}) {
    EXPECT_NE(std::find(roots.begin(), roots.end(), expected), roots.end()) << expected;
  }
}

struct UseCase {
  const char* name;
  const char* body;      // a class of its own, named after the case
  const char* refusal;   // what javac says about it; nullptr when it compiles
};

// Uses of the API that MIDlets make (they compile) and of the runtime behind it (they do not).
const UseCase kUses[] = {
    {"CanvasUser", "class CanvasUser extends javax.microedition.lcdui.Canvas {\n"
                   "  protected void paint(javax.microedition.lcdui.Graphics g) { g.drawLine(0, 0, getWidth(), getHeight()); }\n"
                   "  public int getX() { return 1; }\n}\n", nullptr},
    {"GameUser", "class GameUser extends javax.microedition.lcdui.game.GameCanvas {\n"
                 "  GameUser() { super(true); }\n"
                 "  void run() { getGraphics().fillRect(0, 0, 1, 1); flushGraphics(); int k = getKeyStates(); }\n}\n", nullptr},
    {"ImageUser", "class ImageUser {\n"
                  "  Object m() { javax.microedition.lcdui.Image i = javax.microedition.lcdui.Image.createImage(2, 2);\n"
                  "    return javax.microedition.lcdui.Image.createImage(i, 0, 0, 1, 1, 0).getGraphics(); }\n}\n", nullptr},
    {"M3gUser", "class M3gUser {\n"
                "  Object m() { javax.microedition.m3g.World w = new javax.microedition.m3g.World();\n"
                "    w.addChild(new javax.microedition.m3g.Group()); javax.microedition.m3g.Object3D o = w.duplicate();\n"
                "    new javax.microedition.m3g.Transform().postRotate(1, 0, 0, 1);\n"
                "    return javax.microedition.m3g.Graphics3D.getInstance(); }\n}\n", nullptr},
    {"ReaderUser", "class ReaderUser {\n"
                   "  java.io.Reader m(java.io.InputStream in) throws java.io.IOException {\n"
                   "    return new java.io.InputStreamReader(in, \"UTF-8\"); }\n}\n", nullptr},
    {"BufferUser", "class BufferUser {\n"
                   "  String m() { StringBuffer b = new StringBuffer(\"ab\"); b.setCharAt(0, 'x'); b.setLength(1);\n"
                   "    return b.append(b.capacity()).append(b.charAt(0)).toString(); }\n}\n", nullptr},
    {"ExtensionsUser", "class ExtensionsUser { int m() { return com.vorn.Extensions.crc32(new byte[1], 0, 1); } }\n", nullptr},
    {"FinalizableUser", "class FinalizableUser { com.vorn.kernel.Finalizable f; }\n", "package com.vorn.kernel does not exist"},
    {"FinalizeUser", "class FinalizeUser { void m() { javax.microedition.lcdui.Image.createImage(1, 1).finalize(); } }\n",
     "cannot find symbol"},
    {"VideoCanvasUser", "abstract class VideoCanvasUser extends javax.microedition.lcdui.Canvas {\n"
                        "  boolean m() { return isShownNow(); }\n}\n", "cannot find symbol"},
    {"ListenerUser", "abstract class ListenerUser extends javax.microedition.lcdui.Canvas {\n"
                     "  void m() { addCanvasListener(null); }\n}\n", "cannot find symbol"},
    {"ConverterUser", "class ConverterUser { Object m() { return new com.vorn.io.Utf8Conv(); } }\n",
     "package com.vorn.io does not exist"},
};

TEST(ApiJar, CompilesWhatMidletsUseAndRefusesTheRuntimesOwn) {
  testsupport::TempFolder src;
  testsupport::TempFolder out;
  std::vector<std::string> files;
  for (const UseCase& use : kUses) {
    files.push_back(src.file(std::string(use.name) + ".java"));
    std::ofstream(files.back()) << use.body;
  }
  std::string output;
  compileAgainstApi(files, out.path(), &output);
  for (const UseCase& use : kUses) {
    const std::string errors = errorsAbout(output, src.path(), use.name);
    if (use.refusal == nullptr) {
      EXPECT_TRUE(errors.empty()) << use.name << " does not compile:\n" << output;
    } else {
      ASSERT_FALSE(errors.empty()) << use.name << " compiles against vorn-api.jar";
      EXPECT_NE(errors.find(use.refusal), std::string::npos) << use.name << ": " << errors;
    }
  }
}

struct LanguageCase {
  const char* name;
  const char* source;   // javac's -source (and -target)
  const char* body;     // a class of its own, named after the case
  const char* refusal;  // what javac says about it; nullptr when it compiles
  bool stopsJavac;      // javac gives up on the whole compilation (a fatal error, or its own failure)
};

// The Java language features that need classes CLDC 1.1 lacks, as writing-midlets.md lists them,
// with the line javac refuses each with; the features that compile are those the suite api_user/
// uses (ApiUser.language()). With -source 7, javac stops at lambdas, method references and
// interface methods with a body with its own clear word, where -source 8 ends in javac's internal
// error for the first two and compiles the third, which vorn refuses at install.
const LanguageCase kLanguage[] = {
    {"Autoboxing", "8", "class Autoboxing { Integer m(int i) { return i; } }", "Unable to find method valueOf", true},
    {"Enums", "8", "class Enums { enum Suit { HEARTS, SPADES } }", "class Enum", false},
    {"TryWithResources", "8",
     "class TryWithResources {\n"
     "  int m(java.io.InputStream s) throws java.io.IOException { try (java.io.InputStream in = s) { return in.read(); } }\n}\n",
     "cannot be converted to AutoCloseable", false},
    {"ForEachVector", "8", "class ForEachVector { void m(java.util.Vector v) { for (Object o : v) { } } }",
     "java.lang.Iterable not found", false},
    {"GenericVector", "8", "class GenericVector { java.util.Vector<String> names; }",
     "type Vector does not take parameters", false},
    {"Annotated", "8", "class Annotated { @Override public String toString() { return \"\"; } }", "class Override",
     false},
    {"OwnAnnotation", "8", "class OwnAnnotation { @interface Marked { } }", "java.lang.annotation.Annotation not found",
     false},
    {"Assert", "8", "class Assert { void m(int x) { assert x > 0; } }", "desiredAssertionStatus()", true},
    {"Lambda", "8", "class Lambda { Runnable r = () -> { }; }", "MethodHandles$Lookup not found", true},
    {"MethodReference", "8", "class MethodReference { Runnable r = this::hashCode; }", "MethodHandles$Lookup not found",
     true},
    {"InterfaceBody", "8", "interface InterfaceBody { default int m() { return 1; } static int n() { return 2; } }",
     nullptr, false},
    {"Lambda7", "7", "class Lambda7 { Runnable r = () -> { }; }", "lambda expressions are not supported in -source 7",
     false},
    {"MethodReference7", "7", "class MethodReference7 { Runnable r = this::hashCode; }",
     "method references are not supported in -source 7", false},
    {"DefaultMethod7", "7", "interface DefaultMethod7 { default int m() { return 1; } }",
     "default methods are not supported in -source 7", false},
    {"StaticInterfaceMethod7", "7", "interface StaticInterfaceMethod7 { static int n() { return 2; } }",
     "static interface methods are not supported in -source 7", false},
};

TEST(ApiJar, LanguageFeaturesCompileOrAreRefusedAsWritingMidletsSays) {
  testsupport::TempFolder src;
  // A case that stops javac is compiled alone; the others together, a compilation for each -source.
  std::map<std::string, std::vector<const LanguageCase*>> compilations;
  for (const LanguageCase& c : kLanguage) {
    compilations[c.stopsJavac ? std::string(c.name) : std::string("-source ") + c.source].push_back(&c);
  }
  for (const auto& [compilation, cases] : compilations) {
    testsupport::TempFolder out;
    std::vector<std::string> files;
    for (const LanguageCase* c : cases) {
      files.push_back(src.file(std::string(c->name) + ".java"));
      std::ofstream(files.back()) << c->body;
    }
    std::string output;
    const int status = compileAgainstApi(files, out.path(), &output, cases.front()->source);
    for (const LanguageCase* c : cases) {
      const std::string said = c->stopsJavac ? output : errorsAbout(output, src.path(), c->name);
      if (c->refusal == nullptr) {
        EXPECT_TRUE(said.empty()) << c->name << " does not compile:\n" << output;
      } else {
        EXPECT_NE(said.find(c->refusal), std::string::npos) << c->name << " (" << compilation << "):\n" << output;
      }
      if (c->stopsJavac) {
        EXPECT_NE(status, 0) << c->name;
      }
    }
  }
  // The features that compile, as a MIDlet uses them, compile with -source 7 too (ApiUser.language()).
  testsupport::TempFolder out;
  std::string output;
  EXPECT_EQ(compileAgainstApi(javaFilesUnder(fs::path(VORN_SOURCE_DIR) / "tests/image/api_user/java"), out.path(),
                              &output, "7"),
            0)
      << output;
}

// The javap beside the javac.
std::string jdkTool(const char* name) { return (fs::path(VORN_JAVAC).parent_path() / name).string(); }

TEST(ApiJar, HoldsThePublicApiAndNamesNothingElse) {
  std::string listing;
  ASSERT_EQ(testsupport::runProgram(jdkTool("jar"), {"tf", VORN_API_JAR}, &listing), 0) << listing;
  std::vector<std::string> classes;
  size_t start = 0;
  for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string entry = listing.substr(start, end - start);
    if (entry.size() < 7 || entry.compare(entry.size() - 6, 6, ".class") != 0) continue;
    const std::string name = entry.substr(0, entry.size() - 6);
    EXPECT_TRUE(name.rfind("java/", 0) == 0 || name.rfind("javax/", 0) == 0 || name == "com/vorn/Extensions") << name;
    EXPECT_EQ(name.find('$'), std::string::npos) << name;
    std::string dotted = name;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    classes.push_back(dotted);
  }
  for (const char* expected : {"java.lang.Object", "java.io.InputStreamReader", "javax.microedition.lcdui.Canvas",
                               "javax.microedition.lcdui.game.GameCanvas", "javax.microedition.m3g.Object3D",
                               "javax.microedition.io.file.FileConnection", "javax.microedition.pim.PIM",
                               "javax.wireless.messaging.MessageConnection", "javax.microedition.media.Manager",
                               "com.vorn.Extensions"}) {
    EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << expected;
  }
  // Every public and protected signature, as javap shows them to an author.
  std::vector<std::string> args = {"-protected", "-bootclasspath", VORN_API_JAR};
  args.insert(args.end(), classes.begin(), classes.end());
  std::string shown;
  ASSERT_EQ(testsupport::runProgram(jdkTool("javap"), args, &shown), 0) << shown;
  size_t at = 0;
  while ((at = shown.find("com.vorn.", at)) != std::string::npos) {
    EXPECT_EQ(shown.compare(at, 19, "com.vorn.Extensions"), 0)
        << shown.substr(shown.rfind('\n', at) + 1, shown.find('\n', at) - shown.rfind('\n', at) - 1);
    at += 9;
  }
  EXPECT_NE(shown.find("public abstract class javax.microedition.lcdui.Canvas extends javax.microedition.lcdui.Displayable {"),
            std::string::npos);
  EXPECT_NE(shown.find("public final class java.lang.StringBuffer {"), std::string::npos);
  EXPECT_NE(shown.find("public class javax.microedition.lcdui.Image {"), std::string::npos);
  EXPECT_EQ(shown.find(" finalize()"), std::string::npos);
  EXPECT_EQ(shown.find(" native "), std::string::npos);
}

TEST(ApiJar, TheBuildRefusesAPublicClassThatNamesAnInternalType) {
  // A library of three classes: java.lang.Object, an API class whose public method returns an
  // internal class, and that class.
  testsupport::TempFolder library;
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"java/lang/Object.java", "package java.lang;\npublic class Object {\n}\n"},
      {"javax/leak/Api.java", "package javax.leak;\npublic class Api {\n"
                              "  public com.vorn.Secret secret() { return null; }\n}\n"},
      {"com/vorn/Secret.java", "package com.vorn;\npublic class Secret {\n}\n"},
  };
  std::vector<std::string> args = {"-source", "8", "-target", "8", "-bootclasspath", library.file("classes"),
                                   "-extdirs", "", "-Xlint:-options", "-d", library.file("classes")};
  for (const auto& [path, text] : sources) {
    fs::create_directories(fs::path(library.file("src/" + path)).parent_path());
    std::ofstream(library.file("src/" + path)) << text;
    args.push_back(library.file("src/" + path));
  }
  fs::create_directories(library.file("classes"));
  std::string output;
  ASSERT_EQ(testsupport::runProgram(VORN_JAVAC, args, &output), 0) << output;
  output.clear();
  const int status = testsupport::runProgram(
      VORN_JAVA, {"-cp", VORN_API_STUBS_TOOL, "ApiStubs", library.file("classes"), library.file("api.jar")}, &output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(output, "vorn-api.jar: javax/leak/Api names com/vorn/Secret, which is not public API\n");
  EXPECT_FALSE(fs::exists(library.file("api.jar")));
  EXPECT_FALSE(fs::exists(library.file("api.jar.tmp")));
}

// Interface methods with a body (default and static) compile with -source 8, and vorn refuses
// the suite at install, naming the method.
TEST(ApiJar, ASuiteWithAnInterfaceMethodBodyIsRefusedAtInstall) {
  testsupport::TempDeviceRoot root;
  testsupport::TempFolder work;
  fs::create_directories(work.file("src/body"));
  fs::create_directories(work.file("classes"));
  std::ofstream(work.file("src/body/Shape.java")) << "package body;\npublic interface Shape {\n  int sides();\n"
                                                     "  default int twice() { return 2 * sides(); }\n}\n";
  std::ofstream(work.file("src/body/BodyMidlet.java"))
      << "package body;\npublic class BodyMidlet extends javax.microedition.midlet.MIDlet {\n"
         "  protected void startApp() { notifyDestroyed(); }\n  protected void pauseApp() { }\n"
         "  protected void destroyApp(boolean unconditional) { }\n}\n";
  std::ofstream(work.file("MANIFEST.MF")) << "MIDlet-Name: Body\nMIDlet-Version: 1.0\nMIDlet-Vendor: Vorn Tests\n"
                                             "MIDlet-1: Body, , body.BodyMidlet\nMicroEdition-Profile: MIDP-2.0\n"
                                             "MicroEdition-Configuration: CLDC-1.1\n";
  std::string output;
  ASSERT_EQ(compileAgainstApi({work.file("src/body/Shape.java"), work.file("src/body/BodyMidlet.java")},
                              work.file("classes"), &output),
            0)
      << output;
  const std::string jar = work.file("body.jar");
  ASSERT_EQ(testsupport::runProgram(jdkTool("jar"), {"cfm", jar, work.file("MANIFEST.MF"), "-C", work.file("classes"), "."},
                                    &output),
            0)
      << output;
  output.clear();
  EXPECT_EQ(testsupport::runProgram(VORN_PROGRAM, {jar}, &output), 4) << output;
  EXPECT_EQ(testsupport::vornLines(output), std::vector<std::string>{"vorn: cannot install " + jar +
                                                                     ": body/Shape.twice: interface methods with a "
                                                                     "body are not supported"})
      << output;
}

TEST(ApiJar, ASuiteCompiledAgainstItRunsInVorn) {
  testsupport::TempDeviceRoot root;
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {VORN_API_SUITES "/api_user.jar"}, &output);
  const std::vector<std::string> lines = testsupport::linesWith(output, "api: ");
  ASSERT_EQ(lines.size(), 6u) << output;
  EXPECT_EQ(lines[0].rfind("api: canvas ", 0), 0u) << output;
  EXPECT_EQ(lines[1], "api: game canvas keys 0");
  // A new mutable image is white, in the screen's 16-bit colours.
  EXPECT_EQ(lines[2], "api: image 3x2 fff8fcf8");
  EXPECT_EQ(lines[3], "api: m3g found true children 1 translate 1,2,3 mesh false");
  EXPECT_EQ(lines[4], "api: reader e9 a -1");
  EXPECT_EQ(lines[5], "api: language boxed 6 2 42 41 -1 7 java.lang.String");
  EXPECT_EQ(status, 0) << output;
}

}  // namespace
