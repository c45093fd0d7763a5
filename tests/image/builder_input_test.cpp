// The builder program over hostile suites: JADs, JARs, manifests and class files made here, each
// refused with status 1, a message naming the file and the reason, no image left behind, and
// within a few seconds of CPU and a few hundred MB; and their accepted neighbours.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/image/jar_maker.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_program.h"

namespace {

using imagetest::JarMember;
using imagetest::makeJar;
using imagetest::put16;
using imagetest::put32;

// What a refusal may cost at most: loose bounds (the builder runs under the sanitizers), far below
// what the unbounded readers took (minutes, gigabytes).
constexpr double kMaxCpuSeconds = 10;
constexpr long kMaxResidentMb = 400;

struct BuilderRun {
  int status = -1;
  std::string output;
  double cpuSeconds = 0;
  long residentMb = 0;
};

// Runs the builder; its status, output and what it cost.
BuilderRun runBuilder(const std::vector<std::string>& args) {
  BuilderRun run;
  rusage usage{};
  run.status = testsupport::runProgram(VORN_IMAGE_BUILDER, args, &run.output, nullptr, &usage);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.residentMb = usage.ru_maxrss / 1024;
  return run;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file of `size` bytes that starts with `head` and is zero after it, without writing the zeros.
void writeSparse(const std::string& path, const std::string& head, off_t size) {
  writeFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

std::string repeated(const std::string& s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

const std::string kManifest =
    "Manifest-Version: 1.0\r\nMIDlet-Name: Test Suite\r\nMIDlet-Vendor: Vorn Tests\r\nMIDlet-Version: 1.2.3\r\n"
    "MIDlet-1: Resources, , vorn.suite.ResourceMidlet\r\n\r\n";

// A JAD for the test suite's JAR (identity as its manifest gives it) with the lines given after.
std::string jadFor(const std::string& jarUrl, const std::string& more = "") {
  return "MIDlet-Name: Test Suite\nMIDlet-Vendor: Vorn Tests\nMIDlet-Version: 1.2.3\nMIDlet-Jar-URL: " + jarUrl +
         "\n" + more;
}

// A class file: "A" extends the class at pool entry `super` (4: java/lang/Object), the constant
// pool given after its first four entries (1 "A", 2 class A, 3 "java/lang/Object", 4 class
// Object), then `tail` after the interfaces, fields, methods and attributes counts (all 0).
std::string classFile(const std::string& morePool, int morePoolEntries, const std::string& tail = "", int super = 4) {
  auto u2 = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
  std::string c = "\xCA\xFE\xBA\xBE" + u2(0) + u2(49) + u2(5 + morePoolEntries);
  c += std::string("\x01") + u2(1) + "A" + "\x07" + u2(1);
  c += std::string("\x01") + u2(16) + "java/lang/Object" + "\x07" + u2(3);
  c += morePool;
  c += u2(0x21) + u2(2) + u2(super) + u2(0) + u2(0) + u2(0) + u2(0) + tail;
  return c;
}

// A class file of a class of that name, extending java/lang/Object, with no members.
std::string emptyClass(const std::string& name) {
  auto u2 = [](size_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
  std::string c = "\xCA\xFE\xBA\xBE" + u2(0) + u2(49) + u2(5);
  c += "\x01" + u2(name.size()) + name + "\x07" + u2(1);
  c += std::string("\x01") + u2(16) + "java/lang/Object" + "\x07" + u2(3);
  return c + u2(0x21) + u2(2) + u2(4) + u2(0) + u2(0) + u2(0) + u2(0);
}

class BuilderInputs : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return work_.file(name); }

  // The test suite's JAR under a name of this test's folder, and the JAD beside it.
  std::string suiteBeside(const std::string& jarName, const std::string& jad) {
    std::filesystem::copy_file(VORN_SUITES "/test_suite.jar", path(jarName),
                               std::filesystem::copy_options::overwrite_existing);
    writeFile(path("suite.jad"), jad);
    return path("suite.jad");
  }

  // The builder making the suite's image over the class library, as an install makes it.
  BuilderRun build(const std::vector<std::string>& suiteArgs) {
    std::vector<std::string> args = {"--suite-image", path("suite.img"), "--library-link", VORN_LIBRARY_LINK};
    args.insert(args.end(), suiteArgs.begin(), suiteArgs.end());
    return runBuilder(args);
  }

  void expectRefused(const BuilderRun& run, const std::string& what, const std::string& message) {
    EXPECT_EQ(run.status, 1) << what << ": " << run.output;
    EXPECT_NE(run.output.find("vorn_image_build: error: " + message), std::string::npos) << what << ": " << run.output;
    EXPECT_LT(run.cpuSeconds, kMaxCpuSeconds) << what;
    EXPECT_LT(run.residentMb, kMaxResidentMb) << what;
    EXPECT_FALSE(std::filesystem::exists(path("suite.img"))) << what;
  }

  testsupport::TempFolder work_;
};

// A JAD leads only to a JAR beside it or to an http(s) URL, within 64 KB in lines of 4 KB, by
// MIDP's attribute grammar, and agrees with the JAR. Each case is refused both where the JAD names
// the JAR (--suite x.jad) and, where the JAR is named outright, with --jad.
TEST_F(BuilderInputs, HostileJadsAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string jad;
    std::string message;  // after the JAD's path
  };
  const std::string name300 = std::string(300, 'n') + ".jar";
  const Case cases[] = {
      {"file URL with a host", jadFor("file://host"),
       ": MIDlet-Jar-URL \"file://host\" is a file: URL, an absolute path"},
      {"file URL", jadFor("file:///etc/passwd"), ": MIDlet-Jar-URL \"file:///etc/passwd\" is a file: URL"},
      {"300-character name", jadFor(name300), ": MIDlet-Jar-URL \"" + name300 + "\": no file \"" + name300 +
                                                   "\" beside the JAD (File name too long)"},
      {"absolute path", jadFor("/etc/passwd"), ": MIDlet-Jar-URL \"/etc/passwd\" is an absolute path"},
      {"parent folder", jadFor("../x.jar"), ": MIDlet-Jar-URL \"../x.jar\" names a file in another folder"},
      {"sub-folder", jadFor("./sub/x.jar"), ": MIDlet-Jar-URL \"./sub/x.jar\" names a file in another folder"},
      {"backslash", jadFor("..\\x.jar"), ": MIDlet-Jar-URL \"..\\x.jar\" names a file in another folder"},
      {"escaped parent", jadFor("%2e%2e%2fx.jar"), ": MIDlet-Jar-URL \"%2e%2e%2fx.jar\" holds \"..\""},
      {"escaped slash", jadFor("%2Fetc%2Fpasswd"), ": MIDlet-Jar-URL \"%2Fetc%2Fpasswd\" holds an escaped '/'"},
      {"escaped NUL", jadFor("x.jar%00.txt"), ": MIDlet-Jar-URL \"x.jar%00.txt\" holds an escaped NUL"},
      {"malformed escape", jadFor("x%2.jar"), ": MIDlet-Jar-URL \"x%2.jar\" holds a malformed %-escape"},
      {"other scheme", jadFor("ftp://host/x.jar"),
       ": MIDlet-Jar-URL \"ftp://host/x.jar\" is neither the name of a file beside the JAD nor an http or https URL"},
      {"drive letter", jadFor("C:\\x.jar"), ": MIDlet-Jar-URL \"C:\\x.jar\" is neither"},
      {"URL without a file", jadFor("http://host/dir/"), ": MIDlet-Jar-URL \"http://host/dir/\" names no file"},
      {"URL without a host", jadFor("http:///x.jar"), ": MIDlet-Jar-URL \"http:///x.jar\" names no host"},
      {"no MIDlet-Jar-URL", "MIDlet-Name: Test Suite\nMIDlet-Vendor: Vorn Tests\n",
       ": no MIDlet-Jar-URL attribute"},
      {"empty MIDlet-Jar-URL", jadFor(""), ": no MIDlet-Jar-URL attribute"},
      {"a line over 4 KB", jadFor("x.jar", "Long: " + std::string(5000, 'v') + "\n"),
       ":5: a line of more than 4096 bytes"},
      {"more than 64 KB", jadFor("x.jar", repeated("Attribute-Line: a value of some length\n", 2000)),
       ": more than 65536 bytes (a JAD is at most 64 KB)"},
      {"a separator in a name", jadFor("x.jar", "Game(Level): 3\n"), ":5: \"Game(Level): 3\" is no attribute"},
      {"a control character in a value", jadFor("x.jar", "Level: 3\x1b[2J\n"),
       ":5: the value of Level holds a control character"},
      {"a continuation without an attribute", " more\n" + jadFor("x.jar"), ":1: a continuation line without"},
  };
  for (const Case& c : cases) {
    const std::string jad = suiteBeside("x.jar", c.jad);
    expectRefused(build({"--suite", jad}), c.what, jad + c.message);
    // With the JAR named outright, the JAD is held to the same rules (the file name's length
    // aside: that is only the file's).
    if (std::string(c.what) != "300-character name")
      expectRefused(build({"--suite", path("x.jar"), "--jad", jad}), std::string(c.what) + " (--jad)", jad + c.message);
  }
}

// A JAD that names the JAR beside it but disagrees with it says which attribute differs.
TEST_F(BuilderInputs, AJadThatDisagreesWithItsJarIsRefused) {
  const std::string size = std::to_string(std::filesystem::file_size(VORN_SUITES "/test_suite.jar"));
  struct Case {
    const char* what;
    std::string jad;
    std::string message;
  };
  const Case cases[] = {
      {"size", jadFor("x.jar", "MIDlet-Jar-Size: 5\n"),
       ": MIDlet-Jar-Size is 5 but " + path("x.jar") + " holds " + size + " bytes"},
      {"name", "MIDlet-Name: Other\nMIDlet-Jar-URL: x.jar\n",
       ": MIDlet-Name \"Other\" differs from the manifest's \"Test Suite\""},
      {"vendor", "MIDlet-Vendor: Other\nMIDlet-Jar-URL: x.jar\n",
       ": MIDlet-Vendor \"Other\" differs from the manifest's \"Vorn Tests\""},
      {"version", "MIDlet-Version: 1.2.4\nMIDlet-Jar-URL: x.jar\n",
       ": MIDlet-Version \"1.2.4\" differs from the manifest's \"1.2.3\""},
  };
  for (const Case& c : cases) {
    const std::string jad = suiteBeside("x.jar", c.jad);
    expectRefused(build({"--suite", jad}), c.what, jad + c.message);
  }
}

// Inputs far beyond the limits are refused by their size, without being read whole.
TEST_F(BuilderInputs, HugeInputsAreRefusedWithoutBeingRead) {
  writeSparse(path("huge.jad"), jadFor("x.jar", "Huge: "), 100 << 20);
  expectRefused(build({"--suite", path("huge.jad")}), "a 100 MB attribute", path("huge.jad") + ": more than 65536 bytes");
  writeSparse(path("huge.jar"), "PK\x03\x04", (128 << 20) + 1);
  expectRefused(build({"--suite", path("huge.jar")}), "a JAR over 128 MB", path("huge.jar") + ": larger than 128 MB");
}

// JARs whose structure lies: sizes deflate cannot reach, a bomb beyond the stated total, entries
// over the same bytes, local headers that differ from the directory, names that leave the suite.
TEST_F(BuilderInputs, HostileJarsAreRefusedWithTheReason) {
  const JarMember manifest{"META-INF/MANIFEST.MF", kManifest};
  const JarMember text{"vorn/suite/hello.txt", "Hello from the suite\n", false};
  const JarMember other{"vorn/suite/other.txt", "Another resource\n", false};
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // after the JAR's path
  };
  std::vector<Case> cases;
  {
    // 32 MB of zeros packs into about 32 KB; three of them exceed the 64 MB that a suite may hold.
    const std::string zeros(32 << 20, '\0');
    const std::string jar = makeJar({manifest, {"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}}).bytes;
    cases.push_back({"a bomb beyond the total", jar, ": the entries add up to more than 64 MB"});
  }
  {
    imagetest::MadeJar jar = makeJar({manifest, {"lie.bin", std::string(1000, 'x')}});
    put32(jar.bytes, jar.directory[1] + 24, 0xfffffff0);
    put32(jar.bytes, jar.local[1] + 22, 0xfffffff0);
    cases.push_back({"a size deflate cannot reach", jar.bytes, ": entry lie.bin claims to inflate"});
  }
  {
    // The first entry (stored) claims the bytes of the second as its own.
    imagetest::MadeJar jar = makeJar({text, other, manifest});
    const uint32_t covering = static_cast<uint32_t>(jar.local[2] - jar.local[0] - 30 - text.name.size());
    for (const size_t at : {jar.directory[0] + 20, jar.directory[0] + 24}) put32(jar.bytes, at, covering);
    for (const size_t at : {jar.local[0] + 18, jar.local[0] + 22}) put32(jar.bytes, at, covering);
    cases.push_back({"overlapping entries", jar.bytes, ": entries vorn/suite/hello.txt and vorn/suite/other.txt overlap"});
  }
  {
    // Two directory records over one local header (and so one stream) under one name.
    imagetest::MadeJar jar = makeJar({manifest, text, text});
    put32(jar.bytes, jar.directory[2] + 42, static_cast<uint32_t>(jar.local[1]));
    cases.push_back({"one entry given twice", jar.bytes, ": entry vorn/suite/hello.txt is given twice"});
  }
  {
    imagetest::MadeJar jar = makeJar({manifest, text});
    jar.bytes[jar.local[1] + 30] = 'W';  // "worn/suite/hello.txt"
    cases.push_back({"a local name that differs", jar.bytes, ": entry vorn/suite/hello.txt: its local header names another entry"});
  }
  {
    imagetest::MadeJar jar = makeJar({manifest, text});
    put16(jar.bytes, jar.local[1] + 8, 8);
    cases.push_back({"a local method that differs", jar.bytes, ": entry vorn/suite/hello.txt: its local header gives another compression method"});
  }
  {
    imagetest::MadeJar jar = makeJar({manifest, text});
    put32(jar.bytes, jar.local[1] + 22, 5);
    cases.push_back({"a local size that differs", jar.bytes, ": entry vorn/suite/hello.txt: its local header gives another size"});
  }
  // Every entry inflates to its size and CRC, a class file as much as a resource.
  for (const JarMember& entry : {text, JarMember{"A.class", classFile("", 0)}, JarMember{"A.class", classFile("", 0), false}}) {
    imagetest::MadeJar jar = makeJar({manifest, entry});
    for (const size_t at : {jar.directory[1] + 16, jar.local[1] + 14}) jar.bytes[at] ^= 1;
    cases.push_back({"a CRC that differs", jar.bytes, ": entry " + entry.name + " fails its CRC check"});
    if (!entry.deflate) continue;
    for (const long by : {1L, -1L}) {
      imagetest::MadeJar lie = makeJar({manifest, entry});
      const uint32_t size = static_cast<uint32_t>(static_cast<long>(entry.data.size()) + by);
      for (const size_t at : {lie.directory[1] + 24, lie.local[1] + 22}) put32(lie.bytes, at, size);
      cases.push_back({by > 0 ? "inflating to less than its size" : "inflating to more than its size", lie.bytes,
                       ": entry " + entry.name + " does not inflate to its size of " + std::to_string(size) + " bytes"});
    }
  }
  cases.push_back({"a name with NUL", makeJar({manifest, {std::string("a.class\0.txt", 12), "x"}}).bytes,
                   ": entry a.class?.txt holds a NUL"});
  cases.push_back({"a .. segment", makeJar({manifest, {"vorn/../../evil.txt", "x"}}).bytes,
                   ": entry vorn/../../evil.txt has a \"..\" segment"});
  cases.push_back({"an absolute name", makeJar({manifest, {"/etc/evil.txt", "x"}}).bytes,
                   ": entry /etc/evil.txt is an absolute path"});
  cases.push_back({"a drive", makeJar({manifest, {"C:\\evil.txt", "x"}}).bytes, ": entry C:\\evil.txt is an absolute path"});
  cases.push_back({"two entries of a name", makeJar({manifest, text, text}).bytes, ": entry vorn/suite/hello.txt is given twice"});
  {
    std::string big;
    for (int i = 0; big.size() <= 64 * 1024; ++i) big += "Attribute-" + std::to_string(i) + ": a value\r\n";
    cases.push_back({"a manifest's main section over 64 KB", makeJar({{"META-INF/MANIFEST.MF", big}}).bytes,
                     "!/META-INF/MANIFEST.MF: a main section of more than 65536 bytes"});
  }
  cases.push_back({"a manifest line over 4 KB",
                   makeJar({{"META-INF/MANIFEST.MF", kManifest.substr(0, kManifest.size() - 2) + "Long: " +
                                                         std::string(5000, 'v') + "\r\n"}}).bytes,
                   "!/META-INF/MANIFEST.MF:6: a line of more than 4096 bytes"});
  // A manifest's names are the JAR format's: no '.', which a JAD's may hold.
  cases.push_back({"a '.' in a manifest's name", makeJar({{"META-INF/MANIFEST.MF", "Game.Level: 3\r\n" + kManifest}}).bytes,
                   "!/META-INF/MANIFEST.MF:1: \"Game.Level: 3\" is no attribute"});
  for (const Case& c : cases) {
    writeFile(path("hostile.jar"), c.bytes);
    expectRefused(build({"--suite", path("hostile.jar")}), c.what, path("hostile.jar") + c.message);
  }
}

// Class files whose structure lies are refused with the class and the reason.
TEST_F(BuilderInputs, MalformedClassFilesAreRefusedWithTheClass) {
  auto u2 = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"a method reference to entry 99", classFile("\x0a" + u2(99) + u2(1), 1), "bad constant-pool reference 99"},
      {"a long in the pool's last entry", classFile(std::string("\x05") + std::string(8, '\0'), 1),
       "a long or double constant in the constant pool's last entry"},
      {"bytes after the end", classFile("", 0, "extra"), "bytes after the end of the class file"},
      {"cut short", classFile("", 0).substr(0, 40), "truncated class file"},
      {"an array as the superclass",
       classFile(std::string("\x01") + u2(2) + "[I" + "\x07" + u2(5), 2, "", 6),
       "\"[I\" is no class name"},
  };
  for (const Case& c : cases) {
    writeFile(path("class.jar"), makeJar({{"META-INF/MANIFEST.MF", kManifest}, {"A.class", c.bytes}}).bytes);
    expectRefused(build({"--suite", path("class.jar")}), c.what, path("class.jar") + "!/A.class: " + c.message);
  }
}

// A suite's class files are kept as its JAR packs them until they are translated: a JAR whose
// classes are stored, or deflated another way, builds the very image its JAR as made builds.
TEST_F(BuilderInputs, TheImageIsTheSameHoweverTheClassesArePacked) {
  std::ifstream in(VORN_SUITES "/test_suite.jar", std::ios::binary);
  const std::string made((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<JarMember> members = imagetest::readMembers(made);
  ASSERT_GT(members.size(), 10u);
  auto imageOf = [&](const std::string& jar, const char* what) {
    writeFile(path("suite.jar"), jar);
    const BuilderRun run = build({"--suite", path("suite.jar")});
    EXPECT_EQ(run.status, 0) << what << ": " << run.output;
    std::ifstream image(path("suite.img"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path("suite.img"));
    return bytes;
  };
  const std::string expected = imageOf(made, "as made");
  ASSERT_FALSE(expected.empty());
  for (const bool deflate : {false, true}) {
    int classes = 0;
    for (JarMember& m : members) {
      if (m.name.size() <= 6 || m.name.compare(m.name.size() - 6, 6, ".class") != 0) continue;
      m.deflate = deflate;
      ++classes;
    }
    ASSERT_GT(classes, 5);
    const char* what = deflate ? "classes deflated again" : "classes stored";
    EXPECT_TRUE(imageOf(makeJar(members).bytes, what) == expected) << what;
  }
}

// A JAR's copy of a class the library has is set aside, as a phone's class loader never uses it,
// and so is a class it would add to the library's packages (java.*, javax.*), which no suite may:
// found by its entry's name, it is not even read (bytes that are no class file); under another
// entry, by the name its class file gives. The build names them in one line. A class in the
// runtime's own packages, new or a copy, still refuses the suite.
TEST_F(BuilderInputs, CopiesOfTheLibrarysClassesAreSetAside) {
  std::ifstream in(VORN_SUITES "/test_suite.jar", std::ios::binary);
  const std::vector<JarMember> suite =
      imagetest::readMembers(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  auto jarWith = [&](const std::vector<JarMember>& more) {
    std::vector<JarMember> members = suite;
    members.insert(members.end(), more.begin(), more.end());
    writeFile(path("copies.jar"), makeJar(members).bytes);
    return build({"--suite", path("copies.jar")});
  };
  const BuilderRun run = jarWith({{"java/lang/Math.class", "no class file at all"},
                                  {"javax/microedition/lcdui/Canvas.class", emptyClass("javax/microedition/lcdui/Canvas")},
                                  {"vorn/suite/Shadow.class", emptyClass("java/lang/String")},
                                  {"java/lang/Nowhere.class", "no class file either"},
                                  {"vorn/suite/Hidden.class", emptyClass("javax/microedition/media/control/MidiControl")}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(testsupport::linesWith(run.output, "vorn_image_build: "),
            std::vector<std::string>{"vorn_image_build: set aside the JAR's copies of the library's classes "
                                     "java.lang.Math, java.lang.String, javax.microedition.lcdui.Canvas; the classes "
                                     "the JAR adds to the library's packages java.lang.Nowhere, "
                                     "javax.microedition.media.control.MidiControl (NoClassDefFoundError where used)"});
  EXPECT_TRUE(std::filesystem::remove(path("suite.img")));

  struct Case {
    const char* what;
    JarMember entry;
    std::string message;
  };
  const Case refused[] = {
      {"a class the runtime lacks in com/vorn", {"com/vorn/Nowhere.class", emptyClass("com/vorn/Nowhere")},
       "!/com/vorn/Nowhere.class: class com/vorn/Nowhere is in a package of the library"},
      {"a copy of an internal class", {"com/vorn/ams/Suite.class", emptyClass("com/vorn/ams/Suite")},
       "!/com/vorn/ams/Suite.class: class com/vorn/ams/Suite is a class of the library"},
      {"an internal class under another entry", {"vorn/suite/Inside.class", emptyClass("com/vorn/ams/Installer")},
       "!/vorn/suite/Inside.class: class com/vorn/ams/Installer is a class of the library"},
  };
  for (const Case& c : refused) expectRefused(jarWith({c.entry}), c.what, path("copies.jar") + c.message);
}

// What a JAD may name: the JAR's file beside it, said outright ("./x.jar"), percent-encoded
// (decoded once only), or an http(s) URL whose last name is looked for beside the JAD; the suite
// is built from the JAR found there. Names MIDP allows (a '.' in a name) are attributes.
TEST_F(BuilderInputs, TheAcceptedNeighboursBuild) {
  struct Case {
    const char* url;
    const char* file;  // the JAR's name beside the JAD
  };
  const Case cases[] = {
      {"x.jar", "x.jar"},
      {"./x.jar", "x.jar"},
      {"my%20game.jar", "my game.jar"},
      {"x%252e.jar", "x%2e.jar"},
      {"http://example.com/dl/x.jar?session=1#top", "x.jar"},
      {"HTTPS://example.com/a/../x.jar", "x.jar"},
  };
  const std::string size = std::to_string(std::filesystem::file_size(VORN_SUITES "/test_suite.jar"));
  for (const Case& c : cases) {
    const std::string jad = suiteBeside(c.file, jadFor(c.url, "MIDlet-Jar-Size: " + size + "\n"));
    const BuilderRun run = build({"--suite", jad});
    EXPECT_EQ(run.status, 0) << c.url << ": " << run.output;
    EXPECT_TRUE(std::filesystem::remove(path("suite.img"))) << c.url;
    std::filesystem::remove(path(c.file));
    // Without its JAR beside it, the JAD is refused naming the file it looked for.
    const BuilderRun missing = build({"--suite", jad});
    EXPECT_EQ(missing.status, 1) << c.url;
    EXPECT_NE(missing.output.find("no file \"" + std::string(c.file) + "\" beside the JAD"), std::string::npos)
        << c.url << ": " << missing.output;
  }
  // MIDP names with '.' are attributes like any other.
  const std::string jad = suiteBeside("x.jar", jadFor("./x.jar", "MIDlet-Jar-Size: " + size + "\nGame.Level-Pack: 3\n"));
  const BuilderRun run = build({"--suite", jad});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(path("suite.img")));
}

// Suites are installed, each into an image of its own: the class library's build takes none.
TEST_F(BuilderInputs, TheLibrarysBuildTakesNoSuite) {
  const BuilderRun run = runBuilder({"-o", path("image.s"), "--callers", path("callers.cpp"), "--arguments",
                                     VORN_LIBRARY_ARGS, "--suite", VORN_SUITES "/test_suite.jar"});
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("--suite goes with --suite-image"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(path("image.s")));
}

}  // namespace
