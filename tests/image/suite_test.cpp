// MIDlet suites installed and run by vorn itself (`vorn suite.jad`): the test suite (resources,
// attributes from its manifest and JAD, classes of every class-file version and with subroutines,
// when its classes are initialised, the picture it draws), the launcher over its two MIDlets (keys
// choose, each MIDlet runs in a fresh VM, its end comes back, Exit ends vorn), install requests
// while the launcher shows, a suite of 1,000 classes beside a second suite, exceptions that escape
// a MIDlet, the JARs the builder refuses, and suites of what a class file may legally be.
#include <gtest/gtest.h>

#include <windows.h>

#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>
#include <zstd.h>

#include "kernel/stored_code.h"
#include "kernel/suite_image_format.h"
#include "tests/image/jar_maker.h"
#include "tests/support/http_peer.h"
#include "tests/support/scripted_run.h"
#include "tests/support/suite_folder.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"
#include "wince/include/wince_file_testing.h"

namespace {

using testsupport::inkRuns;
using testsupport::linesWith;
using testsupport::runProgram;
using testsupport::Screen;
using testsupport::ScreenWatcher;

// The test suite, installed through its JAD (its JAR lies beside it).
const std::string kTestSuite = VORN_SUITES "/test_suite.jad";

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of the output that start with the prefix (after the console's own marker).
std::vector<std::string> printed(const std::string& output, const std::string& prefix) {
  return linesWith(output, prefix);
}

class Suites : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  // The program with a key script, its screens going to a file of its own.
  int run(const std::string& program, const std::vector<std::string>& args, const std::string& keys,
          std::string* output, const std::function<void(const std::string&)>& watch = nullptr) {
    return runScripted(program, args, keys, output, watch);
  }
};

// The pixel's colour is mostly the channel given (0 red, 1 green, 2 blue) or, with -1, yellow.
bool isColour(const Screen& s, int x, int y, int channel) {
  const uint32_t p = s.at(x, y);
  const int c[3] = {static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  if (channel < 0) return c[0] > 200 && c[1] > 200 && c[2] < 60;
  for (int i = 0; i < 3; ++i)
    if ((i == channel) != (c[i] > 200) || (i != channel && c[i] > 60)) return false;
  return true;
}

// The launcher's list: its first row's icon (red and green quadrants) at the row's left.
bool showsList(const Screen& s) {
  for (int y = 20; y < 60; ++y)
    if (isColour(s, 3, y, 0) && isColour(s, 13, y, 1)) return true;
  return false;
}

// The letters of the left soft key's label: 6 for Launch (under the launcher's list), 4 for Back
// (under its Alerts), 0 while the screen's commands have not reached the bar.
int leftSoftKeyLetters(const Screen& s) { return inkRuns(s, s.height - 24, s.height - 2, 4, s.width / 2 - 4); }

// The lines of text between the title bar and the soft keys: bands of rows with ink.
int textLines(const Screen& s) {
  int lines = 0;
  bool inLine = false;
  for (int y = 28; y < s.height - 28; ++y) {
    const bool ink = inkRuns(s, y, y + 1, 4, s.width - 4) > 0;
    lines += ink && !inLine;
    inLine = ink;
  }
  return lines;
}

// The launcher's list, its commands on the soft keys; an Alert of the launcher, with Back, showing
// its text.
bool launcherList(const Screen& s) { return showsList(s) && leftSoftKeyLetters(s) == 6; }
bool launcherAlert(const Screen& s) { return !showsList(s) && leftSoftKeyLetters(s) == 4 && textLines(s) >= 1; }

// The first MIDlet, run by its MIDlet-1 name: the attributes (the manifest's, the JAD's winning,
// a continuation line joined), the text resource, the getResourceAsStream table, images from
// resources (a PNG, a GIF, a missing one and a corrupt one), when classes are initialised, and the
// PNG drawn at (10, 10) of its full-screen Canvas. What the classes of old compilers compute
// matches what the JDK prints for them.
TEST_F(Suites, TheFirstMidletReadsItsResourcesAndAttributesAndDrawsItsPicture) {
  ScreenWatcher watcher(png_, {{[](const Screen& s) {
                                  // The picture's four quadrants: red, green above yellow, blue.
                                  return isColour(s, 15, 15, 0) && isColour(s, 44, 15, 1) && isColour(s, 15, 34, -1) &&
                                         isColour(s, 44, 34, 2);
                                },
                                go("picture")}});
  std::string output;
  // The Canvas shows after the MIDlet has printed its lines; '#' ends it.
  const int status = run(VORN_PROGRAM, {kTestSuite, "Resources"},
                         "await printed resources: drawn\nawait file " + go("picture") + "\nkey #\n", &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  EXPECT_GT(watcher.seen(0).width, 0) << "the picture at (10, 10)";
  const std::vector<std::string> properties = {
      "property MIDlet-Name=Test Suite",
      "property MIDlet-Vendor=Vorn Tests",
      "property MIDlet-Version=1.2.3",
      "property Test-Manifest=from the manifest",
      "property Test-Both=JAD value",
      "property Test-Jad=only in the JAD",
      "property Test-Long=a value long enough to need a continuation line in a manifest, which goes on here",
      "property Absent=null",
  };
  EXPECT_EQ(printed(output, "property "), properties) << output;
  EXPECT_EQ(printed(output, "text "), std::vector<std::string>{"text Hello from the suite"}) << output;
  const std::vector<std::string> resources = {
      "resource \"/vorn/suite/hello.txt\" 21",
      "resource \"hello.txt\" 21",
      "resource \"data/inner.txt\" 6",
      "resource \"/META-INF/MANIFEST.MF\" " + std::to_string(fileText(VORN_SUITE_MANIFEST).size()),
      "resource \"../suite/hello.txt\" null",
      "resource \"/vorn/suite/./hello.txt\" null",
      "resource \"/nothing.txt\" null",
      "resource \"/vorn/suite/data/\" null",
      "resource \"/vorn/suite/data\" null",
      "resource \"/vorn/suite/ResourceMidlet.class\" null",
      "resource \"/vorn/other/other.txt\" null",
      "resource \"\" null",
  };
  EXPECT_EQ(printed(output, "resource \""), resources) << output;
  const std::vector<std::string> images = {
      "image /vorn/suite/picture.png 40x30",
      "image vorn/suite/anim.gif 20x10",
      "image /vorn/suite/missing.png IOException",
      "image /vorn/suite/corrupt.png IOException",
  };
  EXPECT_EQ(printed(output, "image "), images) << output;
  std::vector<std::string> old = printed(fileText(VORN_SUITES "/old_expected.txt"), "old: ");
  ASSERT_EQ(old.size(), 12u) << "the JDK's lines";
  EXPECT_EQ(printed(output, "old: "), old) << output;
  const std::vector<std::string> init = {
      "init: array of 3",
      "init: instanceof false",
      "init: constant 5",
      "init: Base",
      "init: Derived",
      "init: touched 1",
      "init: again 2",
      "init: faulty java.lang.Error: static initializer of vorn.suite.Init$Faulty: "
      "java.lang.IllegalStateException: boom",
      "init: faulty java.lang.NoClassDefFoundError: vorn.suite.Init$Faulty",
  };
  EXPECT_EQ(printed(output, "init: "), init) << output;
  EXPECT_EQ(printed(output, "resources: "), (std::vector<std::string>{"resources: drawn", "resources: destroyed"}))
      << output;
}

// Without a MIDlet named, the launcher lists the suite's two MIDlets (names and the first one's
// icon); Down and SELECT run the second, whose Done brings the list back, and Exit (the last item
// of the right soft key's menu) ends vorn with status 0. Each time the list is back the launcher
// says it waits for a choice, on a line of vorn's own.
TEST_F(Suites, TheLauncherRunsTheChosenMidletAndComesBackUntilExit) {
  ScreenWatcher watcher(png_, {{launcherList, go("list")},
                               {[](const Screen& s) { return !showsList(s); }, go("second")},
                               {launcherList, go("back")}});
  std::string output;
  const std::string keys = "await file " + go("list") + "\n"
                           "key DOWN\nkey SELECT\n"  // the second MIDlet
                           "await printed second: started\n"
                           "await title Second\n"
                           "await file " + go("second") + "\n"
                           "key SOFT1\n"  // its Done
                           "await printed second: destroyed\n"
                           "await file " + go("back") + "\n"
                           "key SOFT2\nkey UP\nkey SELECT\n";  // Exit, the menu's last item
  const int status = run(VORN_PROGRAM, {kTestSuite}, keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  EXPECT_GT(watcher.seen(0).width, 0) << "the launcher's list with the first MIDlet's icon";
  EXPECT_GT(watcher.seen(2).width, 0) << "the list again after the second MIDlet";
  const std::vector<std::string> lines = {"vorn: launching Second", "second: started", "second: destroyed"};
  std::vector<std::string> seen = printed(output, "vorn: launching ");
  for (const std::string& l : printed(output, "second: ")) seen.push_back(l);
  EXPECT_EQ(seen, lines) << output;
  const std::string ready = "vorn: launcher: 2 MIDlets; it waits for a choice (Exit in the right soft key's menu ends vorn)";
  std::vector<std::string> said = testsupport::vornLines(output);
  said.erase(said.begin());  // the install's
  EXPECT_EQ(said, (std::vector<std::string>{ready, "vorn: launching Second", ready})) << output;
  EXPECT_TRUE(printed(output, "resources: ").empty()) << "the first MIDlet never ran";
}

// Over the air: vorn fetches the JAD from a server on loopback, then the JAR its MIDlet-Jar-URL
// names relative to the JAD's URL (through a redirection), installs the suite and runs the MIDlet
// named. A JAR the server does not have refuses the install: status 4, the reason, and no suite on
// the device.
TEST_F(Suites, ASuiteInstallsOverTheAirFromTheUrlOfItsJad) {
  const std::string jad = fileText(VORN_SUITES "/test_suite.jad");
  const std::string jar = fileText(VORN_SUITES "/test_suite.jar");
  bool jarThere = true;
  httppeer::Server server([&](const httppeer::Request& r) {
    if (r.target == "/games/test_suite.jad")
      return httppeer::response(200, "OK", {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}}, jad);
    if (r.target == "/games/test_suite.jar")
      return httppeer::response(302, "Found", {{"Location", "/store/test_suite.jar"}}, "");
    if (r.target == "/store/test_suite.jar" && jarThere)
      return httppeer::response(200, "OK", {{"Content-Type", "application/java-archive"}}, jar);
    return httppeer::response(404, "Not Found", {}, "");
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/games/test_suite.jad";
  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {url, "Second"},
                "await printed second: started\nawait title Second\nkey SOFT1\n", &output),
            0)
      << output;
  EXPECT_EQ(printed(output, "vorn: installed "),
            std::vector<std::string>{"vorn: installed Test Suite 1.2.3 of Vorn Tests"})
      << output;
  EXPECT_EQ(printed(output, "second: "), (std::vector<std::string>{"second: started", "second: destroyed"})) << output;
  std::vector<std::string> fetched;
  for (const httppeer::Request& r : server.requests()) fetched.push_back(r.method + " " + r.target);
  EXPECT_EQ(fetched, (std::vector<std::string>{"GET /games/test_suite.jad", "GET /games/test_suite.jar",
                                               "GET /store/test_suite.jar"}));

  testsupport::TempDeviceRoot fresh;
  jarThere = false;
  output.clear();
  EXPECT_EQ(run(VORN_PROGRAM, {url, "Second"}, "", &output), 4) << output;
  const std::vector<std::string> refused = printed(output, "vorn: cannot install ");
  ASSERT_EQ(refused.size(), 1u) << output;
  EXPECT_NE(refused[0].find("404"), std::string::npos) << refused[0];
  EXPECT_TRUE(printed(output, "second: ").empty()) << output;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(fresh.host("windows/appdb"), ignored))
    EXPECT_FALSE(std::filesystem::exists(entry.path() / "suite.jar")) << entry.path();
}

// A suite compiled against a vendor's API that this phone lacks installs and runs: the probe in
// try/catch takes its fallback, Class.forName finds the suite's class by a computed name and not
// the vendor's, and a MIDlet whose startApp reaches the missing class gets NoClassDefFoundError,
// printed with its stack trace, and ends.
TEST_F(Suites, CodeThatReachesWhatThePhoneLacksThrowsWhereItRuns) {
  std::string output;
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar", "Probe"}, "", &output), 0) << output;
  const std::vector<std::string> probe = {
      "linkage: fallback after java.lang.NoClassDefFoundError: com/acme/phone/Lights",
      "linkage: forName java.lang.ClassNotFoundException: com.acme.phone.Lights",
      "linkage: made vorn.linkage.Shared",
  };
  EXPECT_EQ(printed(output, "linkage: "), probe) << output;

  // What a suite may not link throws where it runs too: a library class's private field, compiled
  // against a copy of the class that makes it public, an internal class of the runtime, and a
  // method the class leaves unimplemented.
  output.clear();
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar", "Reach"}, "", &output), 0) << output;
  const std::vector<std::string> reach = printed(output, "reach: ");
  ASSERT_EQ(reach.size(), 3u) << output;
  EXPECT_EQ(reach[0].rfind("reach: private field java.lang.IllegalAccessError: ", 0), 0u) << reach[0];
  EXPECT_EQ(reach[1], "reach: internal class java.lang.NoClassDefFoundError: com/vorn/file/NativeFile") << output;
  // A Canvas without paint installs; calling its paint throws AbstractMethodError.
  EXPECT_EQ(reach[2], "reach: unimplemented java.lang.AbstractMethodError") << output;

  output.clear();
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar", "Missing"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "linkage: "), std::vector<std::string>{"linkage: lighting"}) << output;
  EXPECT_NE(output.find("java.lang.NoClassDefFoundError: com/acme/phone/Lights"), std::string::npos) << output;
  EXPECT_NE(output.find("vorn.linkage.MissingMidlet.light"), std::string::npos) << "the trace\n" << output;
}

// A MIDlet whose class cannot be verified without a class the phone lacks (its screen extends a
// vendor's Canvas) is not made, and the error that ends it names the missing class as the JVM does.
TEST_F(Suites, AMidletThatNeedsAnAbsentVendorClassNamesIt) {
  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar", "Vendor"}, "", &output), 3) << output;
  EXPECT_EQ(printed(output, "vendor: "), std::vector<std::string>{}) << output;
  EXPECT_EQ(printed(output, "vorn: cannot run "),
            std::vector<std::string>{"vorn: cannot run vorn.linkage.VendorCanvasMidlet: "
                                     "java.lang.NoClassDefFoundError: com/acme/phone/FullCanvas"})
      << output;
}

// Class.forName of array names answers as HotSpot does, which runs the same checks from the
// suite's JAR: every dimension, primitive, library and suite elements, the same Class as getClass()
// of such an array (or as a second forName when the suite's code makes no such array); malformed
// names and arrays of classes the suite cannot link are not found.
TEST_F(Suites, ClassForNameFindsArrayClassesByTheirNames) {
  std::string output;
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar", "Names"}, "", &output), 0) << output;
  std::string reference;
  ASSERT_EQ(runProgram(VORN_JAVA, {"-cp", VORN_SUITES "/linkage_suite.jar", "vorn.linkage.ArrayNames"}, &reference), 0)
      << reference;
  const std::vector<std::string> expected = printed(reference, "names: ");
  ASSERT_EQ(expected.size(), 27u) << reference;
  EXPECT_EQ(expected[0], "names: [I [I array same");
  EXPECT_EQ(expected[6], "names: [Lvorn.linkage.Shared; [Lvorn.linkage.Shared; array same");
  EXPECT_EQ(expected[9], "names: [D [D array again");
  EXPECT_EQ(expected[11], "names: [ not found");
  EXPECT_EQ(expected[24], "names: [Lvorn.linkage.VendorCanvasMidlet$Board; java.lang.NoClassDefFoundError: "
                          "com/acme/phone/FullCanvas");
  EXPECT_EQ(printed(output, "names: "), expected) << output;
}

// The legal suite holds what a class file may legally be: classes of the default package named as
// the primitive types' letters (B C D F I J S Z, and V), each with a field, a method and arrays of
// itself; lookupswitches of 0, 1 and 2 pairs at every alignment of the opcode, followed by their
// targets or ending their methods, and javac's switch without a case. The suite installs, and each
// MIDlet prints what HotSpot prints running the same classes from the JAR.
TEST_F(Suites, ALegalSuiteRunsAsHotSpotRunsIt) {
  struct Case {
    const char* midlet;
    const char* mainClass;
    const char* prefix;
    size_t lines;
  };
  const Case cases[] = {
      {"Letters", "Letters", "letters: ", 9},
      {"Switches", "vorn.legal.SwitchShapes", "switches: ", 25},
  };
  for (const Case& c : cases) {
    std::string reference;
    ASSERT_EQ(runProgram(VORN_JAVA, {"-cp", VORN_SUITES "/legal_suite.jar", c.mainClass}, &reference), 0) << reference;
    const std::vector<std::string> expected = printed(reference, c.prefix);
    ASSERT_EQ(expected.size(), c.lines) << reference;
    std::string output;
    EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/legal_suite.jar", c.midlet}, "", &output), 0) << output;
    EXPECT_EQ(printed(output, c.prefix), expected) << c.midlet << "\n" << output;
  }
}

// What installing the legal suite says of the classes it carries in the library's packages.
const char* const kLegalSetAside =
    "vorn: set aside the JAR's copies of the library's classes java.lang.Math, java.lang.NoClassDefFoundError; the "
    "classes the JAR adds to the library's packages java.lang.Evil, javax.microedition.media.control.MidiControl "
    "(NoClassDefFoundError where used)";

// The JAR carries its own copies of java.lang classes (NoClassDefFoundError, as suites for CLDC
// 1.0 phones do, and a Math whose max is wrong): the install sets them aside and says so in one
// line, and the suite runs with the library's classes, printing what HotSpot prints. The copies'
// class files are no resources, as no class file is.
TEST_F(Suites, TheJarsCopiesOfLibraryClassesAreSetAside) {
  std::string reference;
  ASSERT_EQ(runProgram(VORN_JAVA, {"-cp", VORN_SUITES "/legal_suite.jar", "vorn.legal.Copies"}, &reference), 0)
      << reference;
  const std::vector<std::string> expected = printed(reference, "copies: ");
  ASSERT_EQ(expected.size(), 3u) << reference;
  EXPECT_EQ(expected[0], "copies: java.lang.NoClassDefFoundError: bundled");
  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/legal_suite.jar", "Copies"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "vorn: installed "), std::vector<std::string>{"vorn: installed Legal Suite 1.0 of Vorn Tests"})
      << output;
  EXPECT_EQ(printed(output, "vorn: set aside "), std::vector<std::string>{kLegalSetAside}) << output;
  EXPECT_EQ(printed(output, "copies: "), expected) << output;
  EXPECT_EQ(printed(output, "copied resource: "),
            (std::vector<std::string>{"copied resource: /java/lang/Math.class null",
                                      "copied resource: /java/lang/NoClassDefFoundError.class null"}))
      << output;
}

// The JAR adds classes to the library's packages, which no suite may: java.lang.Evil and a drum
// machine's javax.microedition.media.control.MidiControl (the API's is MIDIControl). The install
// sets them aside and names them, the suite's other MIDlets run, and its uses of them behave as
// HotSpot runs the same classes from the JAR without the two: what never loads them works (a
// field or parameter of the type, a constant), the rest throws NoClassDefFoundError naming the
// class (as superclass, interface, catch type, in new, instanceof, checkcast and anewarray), and
// Class.forName does not find it.
TEST_F(Suites, TheClassesAJarAddsToTheLibrarysPackagesAreSetAside) {
  const std::vector<imagetest::JarMember> members = imagetest::readMembers(fileText(VORN_SUITES "/legal_suite.jar"));
  std::vector<imagetest::JarMember> without;
  for (const imagetest::JarMember& m : members)
    if (m.name != "java/lang/Evil.class" && m.name != "javax/microedition/media/control/MidiControl.class")
      without.push_back(m);
  ASSERT_EQ(without.size(), members.size() - 2);
  testsupport::TempFolder work;
  {
    std::ofstream out(work.file("without.jar"), std::ios::binary);
    out << imagetest::makeJar(without).bytes;
  }
  std::string reference;
  ASSERT_EQ(runProgram(VORN_JAVA, {"-cp", work.file("without.jar"), "vorn.legal.Added"}, &reference), 0) << reference;
  const std::vector<std::string> expected = printed(reference, "added: ");
  ASSERT_EQ(expected.size(), 11u) << reference;
  EXPECT_EQ(expected[3], "added: new java.lang.NoClassDefFoundError: java/lang/Evil");
  EXPECT_EQ(expected[5], "added: implementor java.lang.NoClassDefFoundError: javax/microedition/media/control/MidiControl");

  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/legal_suite.jar", "Added"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "vorn: set aside "), std::vector<std::string>{kLegalSetAside}) << output;
  EXPECT_EQ(printed(output, "added: "), expected) << output;
  EXPECT_EQ(printed(output, "added resource: "),
            (std::vector<std::string>{"added resource: /java/lang/Evil.class null",
                                      "added resource: /javax/microedition/media/control/MidiControl.class null"}))
      << output;
  EXPECT_EQ(printed(output, "legal: "), std::vector<std::string>{}) << output;
}

// Two obfuscated classes of a real game (class version 45.3, fields overloaded by type, arrays of
// library classes and of classes the JAR lacks, met in the order the translator meets them)
// install, and vorn starts the MIDlet: verifying its class needs one of the game's classes that
// the two leave out, so it ends naming that class, as the JVM would.
TEST_F(Suites, AnObfuscatedSuiteInstallsAndStarts) {
  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_OBFUSCATED_SUITE, "AirBoil"}, "", &output), 3) << output;
  EXPECT_EQ(printed(output, "vorn: installed "), std::vector<std::string>{"vorn: installed AirBoil 1.0 of Cold Core(TM)"})
      << output;
  EXPECT_EQ(printed(output, "vorn: cannot run "),
            std::vector<std::string>{"vorn: cannot run startup: java.lang.NoClassDefFoundError: l"})
      << output;
}

// The console passes every character on in UTF-8 and breaks no line: U+0000 with what follows it,
// a line that starts with it, lines longer than the console's buffer, Chinese, Cyrillic, the euro
// sign and a character beyond the 16-bit range (whose surrogate pair the buffer's end falls
// between), text written as bytes (in microedition.encoding, ISO-8859-1 or UTF-8, whose bytes of
// one character come in writes of their own), each line whole after its one tag; and the line the
// MIDlet left unterminated, which goes out when its run ends.
TEST_F(Suites, TheConsoleKeepsEveryCharacterOfALine) {
  for (const std::string encoding : {"ISO-8859-1", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    std::string output;
    ASSERT_EQ(run(VORN_PROGRAM, {"-Dmicroedition.encoding=" + encoding, VORN_SUITES "/other_suite.jar", "Console"}, "",
                  &output),
              0)
        << output;
    std::string digits;
    for (int i = 0; i < 2000; ++i) digits += static_cast<char>('0' + i % 10);
    EXPECT_NE(output.find(std::string("[JAVA]console: a\0b\n", 19)), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("[JAVA]\0console: after a NUL\n", 28)), std::string::npos) << output;
    EXPECT_NE(output.find("[JAVA]console: " + digits + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[JAVA]console: " + digits.substr(0, 511) + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[JAVA]console: in parts\n"), std::string::npos) << output;
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_NE(output.find("[JAVA]console: \xE4\xB8\xAD\xE6\x96\x87 \xD0\x96 " + euro + " " + clef + "\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("[JAVA]console: \xD0\x96\xD0\xB6 on System.err\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[JAVA]console: " + digits.substr(0, 495) + clef + euro + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[JAVA]console: bytes \xC3\xA9\n[JAVA]console: end\n[JAVA]console: tail " + euro + "\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find('?'), std::string::npos) << output;
  }
}

// A suite whose class declares a native method is refused at install, and nothing of it is kept.
TEST_F(Suites, ASuiteThatDeclaresANativeMethodIsNotInstalled) {
  std::string output;
  EXPECT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/native_suite.jar"}, "", &output), 4) << output;
  const std::vector<std::string> refused = printed(output, "vorn: cannot install ");
  ASSERT_EQ(refused.size(), 1u) << output;
  EXPECT_NE(refused[0].find("a MIDlet suite cannot declare native methods"), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find("vorn/nativecode/NativeMidlet"), std::string::npos) << refused[0];
  EXPECT_EQ(testsupport::suiteStorageFolder(root_.path(), "Vorn Tests", "Native Suite"), "") << output;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(root_.host("windows/appdb"), ignored))
    EXPECT_FALSE(entry.is_directory()) << "a folder of the refused suite: " << entry.path();
}

// Two MIDlets of a suite launched in turn from the launcher: each runs in a VM of its own, so the
// second finds the statics the first set as new and none of the first's threads ticking on.
TEST_F(Suites, EachMidletLaunchedRunsInAFreshVm) {
  std::string output;
  const std::string keys =
      "await title MIDlets\nkey DOWN\nkey DOWN\nkey SELECT\n"  // Counter
      "await printed counter: count\nawait title MIDlets\n"
      "key DOWN\nkey DOWN\nkey DOWN\nkey SELECT\n"  // Reader
      "await printed reader: threads\nawait title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n";
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/linkage_suite.jar"}, keys, &output), 0) << output;
  EXPECT_EQ(printed(output, "counter: count"), std::vector<std::string>{"counter: count 1"}) << output;
  const std::vector<std::string> reader = printed(output, "reader: ");
  ASSERT_EQ(reader.size(), 2u) << output;
  EXPECT_EQ(reader[0], "reader: count 0, ticker none") << output;
  // As many threads as the Counter found before it started its own.
  const std::vector<std::string> counterThreads = printed(output, "counter: threads ");
  ASSERT_EQ(counterThreads.size(), 1u) << output;
  EXPECT_EQ(reader[1], "reader: threads " + counterThreads[0].substr(std::string("counter: threads ").size())) << output;
  const size_t readerAt = output.find("reader: ");
  EXPECT_EQ(output.find("counter: tick", readerAt), std::string::npos) << "the Counter's thread ticked on\n" << output;
}

// A new version of an installed suite (the same name and vendor) replaces it and keeps its record
// stores; the launcher's Remove takes the suite off with its stores, and the next install starts
// afresh.
TEST_F(Suites, AnUpdateKeepsTheRecordsAndRemovingTakesThemAway) {
  std::string output;
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/records_v1.jar"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "records: "), std::vector<std::string>{"records: 0 in 1.0"}) << output;
  output.clear();
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/records_v2.jar"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "vorn: installed "), std::vector<std::string>{"vorn: installed Records Suite 2.0 of Vorn Tests"})
      << output;
  EXPECT_EQ(printed(output, "records: "), std::vector<std::string>{"records: 1 in 2.0"}) << output;
  const std::string folder = root_.host(testsupport::suiteStorageFolder(root_.path(), "Vorn Tests", "Records Suite"));
  ASSERT_TRUE(std::filesystem::exists(folder + "/suite.jar")) << folder;

  // Remove is the second entry of the menu's first sub-menu; an Alert asks first (Remove on the left
  // soft key, Back on the right), then another says it is done (Back on the left). About is the
  // second sub-menu's (Tools, under Keep running). Each time the list is back (at start, after
  // About, after the Remove left undone and after the one done) the launcher says it waits for a
  // choice, and the script awaits that line before its next key.
  ScreenWatcher watcher(png_, {{launcherAlert, go("removed")}});
  output.clear();
  const std::string ready = "await printed it waits for a choice\n";
  const std::string keys = ready +
                           "key SOFT2\nkey UP\nkey UP\nkey RIGHT\nkey SELECT\n"
                           "await title About\nkey SOFT1\n" + ready +
                           "key SOFT2\nkey RIGHT\nkey DOWN\nkey SELECT\n"
                           "await title Remove\nkey SOFT2\n" + ready +
                           "key SOFT2\nkey RIGHT\nkey DOWN\nkey SELECT\n"
                           "await title Remove\nkey SOFT1\n"
                           "await printed vorn: Removed\nawait file " + go("removed") + "\nkey SOFT1\n" + ready +
                           "key SOFT2\nkey UP\nkey SELECT\n";
  const int status = run(VORN_PROGRAM, {"-manage"}, keys, &output);
  watcher.stop();
  ASSERT_EQ(status, 0) << output;
  const std::string one = "vorn: launcher: 1 MIDlets; it waits for a choice (Exit in the right soft key's menu ends vorn)";
  const std::string none = "vorn: launcher: 0 MIDlets; it waits for a choice (Exit in the right soft key's menu ends vorn)";
  EXPECT_EQ(testsupport::vornLines(output), (std::vector<std::string>{one, one, one, "vorn: Removed Records Suite", none}))
      << output;
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;

  output.clear();
  ASSERT_EQ(run(VORN_PROGRAM, {VORN_SUITES "/records_v2.jar"}, "", &output), 0) << output;
  EXPECT_EQ(printed(output, "records: "), std::vector<std::string>{"records: 0 in 2.0"}) << output;
}

// Install requests are carried out while the launcher shows: the suite is installed, an Alert says
// so (Back leaves it) and the list shows the new suite's MIDlets; Exit ends vorn. The requests:
// -ginstall on vorn's own command line, one that a second instance hands over (it says so and ends
// at once, with status 0), the Install command of the menu's first sub-menu (a list of the browser's
// last download and the suites on the storage cards and in the Temp folder, whose third row is
// chosen), the same without a card (Temp is still searched: the second row), a second instance
// given the suite's URL alone, as the launcher's own command line would take it, and one the suite
// cannot be installed from (an Alert says why, nothing changes).
struct InstallCase {
  const char* what;
  std::vector<std::string> args;
  std::string secondInstanceUrl;  // handed over by a second instance once the launcher shows
  bool command;                   // the Install command of the menu
  bool installed;
  std::string printed;
  bool card = true;               // a storage card is in
  bool secondGivesOption = true;  // the second instance is given -ginstall URL, else the URL alone
};
const InstallCase kInstallCases[] = {
    {"own command line", {"-ginstall", "file:///Card/other.jar"}, "", false, true,
     "vorn: installed Other Suite 1.0 of Vorn Tests"},
    {"second instance", {"-manage"}, "file:///Temp/other.jar", false, true,
     "vorn: installed Other Suite 1.0 of Vorn Tests"},
    {"second instance, the URL alone", {"-manage"}, "file:///Temp/other.jar", false, true,
     "vorn: installed Other Suite 1.0 of Vorn Tests", true, false},
    {"Install command", {"-manage"}, "", true, true, "vorn: installed Other Suite 1.0 of Vorn Tests"},
    {"Install command, no card", {"-manage"}, "", true, true, "vorn: installed Other Suite 1.0 of Vorn Tests",
     false},
    {"refused", {"-ginstall", "file:///Card/game.jad"}, "", false, false,
     "vorn: Cannot install file:///Card/game.jad: no MIDlet-Jar-URL attribute (the JAR's name beside the JAD, or its "
     "http URL)"},
};

class InstallRequests : public Suites, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallRequests, AreCarriedOutInTheLauncher) {
  const std::string otherJar = fileText(VORN_SUITES "/other_suite.jar");
  const std::string leave = "key SOFT1\nawait file " + go("back") + "\nkey SOFT2\nkey UP\nkey SELECT\n";
  const InstallCase& c = GetParam();
  testsupport::TempDeviceRoot root;
  script_ = root.host("keys.txt");
  png_ = root.host("screen.png");
  // The test suite first, so that the launcher has its list.
  std::string installOutput;
  ASSERT_EQ(run(VORN_PROGRAM, {kTestSuite, "Nowhere"}, "", &installOutput), 3) << installOutput;
  std::filesystem::remove(go("list"));
  std::filesystem::remove(go("alert"));
  std::filesystem::remove(go("back"));
  std::vector<ScreenWatcher::Sought> sought = {{launcherAlert, go("alert")}, {launcherList, go("back")}};
  if (c.command) sought.insert(sought.begin(), ScreenWatcher::Sought{launcherList, go("list")});
  ScreenWatcher watcher(png_, sought);
  const std::string keys =
      (c.command ? "await file " + go("list") + "\nkey SOFT2\nkey RIGHT\nkey SELECT\n"
                   "await title Install\n" + std::string(c.card ? "key DOWN\nkey DOWN\n" : "key DOWN\n") +
                   "key SELECT\n"
                 : std::string()) +
      "await printed vorn: " + (c.installed ? "installed" : "Cannot install") + "\nawait file " + go("alert") + "\n" +
      leave;
  root.write("registry.txt", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Opera\\Downloads\\URL]\n"
                             "@=\"http://browser.example/last.jad\"\n");
  if (c.card) {
    ASSERT_TRUE(wince::insertStorageCard(u"Card"));
  }
  root.write("Card/game.jad", "MIDlet-Name: Game\n");
  root.write("Card/other.jar", otherJar);
  root.write("Temp/other.jar", otherJar);
  std::string output;
  std::string secondOutput;
  int secondStatus = -1;
  std::thread second;
  const int status = run(VORN_PROGRAM, c.args, keys, &output, [&](const std::string& so_far) {
    if (c.secondInstanceUrl.empty() || second.joinable() || so_far.find("vorn: launcher: 2 MIDlets") == std::string::npos)
      return;
    second = std::thread([&] {
      std::vector<std::string> secondArgs{c.secondInstanceUrl};
      if (c.secondGivesOption) secondArgs.insert(secondArgs.begin(), "-ginstall");
      secondStatus = runProgram(VORN_PROGRAM, secondArgs, &secondOutput);
    });
  });
  if (second.joinable()) second.join();
  watcher.stop();
  EXPECT_EQ(status, 0) << c.what << "\n" << output;
  const std::string prefix = c.installed ? "vorn: installed" : "vorn: Cannot install";
  EXPECT_EQ(printed(output, prefix), std::vector<std::string>{c.printed}) << c.what << "\n" << output;
  const std::string list = fileText(root.host("windows/appdb/selector.utf"));
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), c.installed ? 2 : 1) << c.what << ": " << list;
  EXPECT_EQ(testsupport::suiteStorageFolder(root.path(), "Vorn Tests", "Other Suite").empty(), !c.installed) << c.what;
  if (!c.secondInstanceUrl.empty()) {
    EXPECT_EQ(secondStatus, 0) << secondOutput;
    EXPECT_EQ(printed(secondOutput, "vorn: handed "),
              std::vector<std::string>{"vorn: handed " + c.secondInstanceUrl + " to the vorn that runs already"})
        << secondOutput;
  }
}

INSTANTIATE_TEST_SUITE_P(Suites, InstallRequests, ::testing::ValuesIn(kInstallCases));

// A suite of 1,000 generated classes installs and runs: every class is initialised and adds its
// value, Class.forName finds a class named by a string constant and one whose name is computed,
// the last class tells its name, a stack trace runs through the generated classes, and another
// suite's resource is not this one's.
TEST_F(Suites, AThousandClassesInstallAndRun) {
  std::string output;
  const int status = runProgram(VORN_PROGRAM, {VORN_SUITES "/big_suite.jar"}, &output);
  EXPECT_EQ(status, 0) << output;
  int total = 0;
  for (int i = 0; i < 1000; ++i) total += 7 * i + 1;
  const std::vector<std::string> lines = {
      "big: total " + std::to_string(total),
      "big: named vorn.big.C0002 2",
      "big: computed name vorn.big.C0001",
      "big: last vorn.big.C0999",
      "big: resource null",
  };
  EXPECT_EQ(printed(output, "big: "), lines) << output;
  EXPECT_NE(output.find("java.lang.IllegalStateException: from C0999\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\tat vorn.big.C0999.fail\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\tat vorn.big.BigMidlet.startApp\n"), std::string::npos) << output;
}

// The big suite's methods compiled when it was installed: the threshold is too high for anything
// to be compiled while it runs, so what ran compiled is the stored code.
class StoredCode : public Suites {
 protected:
  void SetUp() override {
    setenv("VORN_COMPILE_LOG", "1", 1);
    setenv("VORN_COMPILE_AFTER", "1000000", 1);
  }
  void TearDown() override {
    unsetenv("VORN_COMPILE_LOG");
    unsetenv("VORN_COMPILE_AFTER");
    unsetenv("VORN_INTERPRET");
  }
  std::string imagePath() const { return root_.host("windows/appdb/suite-1/suite.img"); }

  // Runs the big suite: its lines right, and how many of its methods ran from stored code (-1: the
  // line saying so is missing).
  int runBig(std::string* output) {
    output->clear();
    EXPECT_EQ(runProgram(VORN_PROGRAM, {VORN_SUITES "/big_suite.jar"}, output), 0) << *output;
    int total = 0;
    for (int i = 0; i < 1000; ++i) total += 7 * i + 1;
    EXPECT_EQ(printed(*output, "big: total "), std::vector<std::string>{"big: total " + std::to_string(total)})
        << *output;
    EXPECT_NE(output->find("\tat vorn.big.C0999.fail\n"), std::string::npos) << *output;
    EXPECT_EQ(output->find("stored code is not used"), std::string::npos) << *output;
    const std::vector<std::string> lines = printed(*output, "vorn: compile: ");
    for (const std::string& line : lines) {
      int n = 0;
      if (std::sscanf(line.c_str(), "vorn: compile: %d methods of the suite run from stored code", &n) == 1) return n;
    }
    return -1;
  }

  std::vector<uint8_t> readImage() const {
    const std::string text = fileText(imagePath());
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // The image written back; fixChecksum: with the checksum its header would have (of its fixed
  // part and its compiled code's tables).
  void writeImage(std::vector<uint8_t> bytes, bool fixChecksum) const {
    if (fixChecksum) {
      const size_t from = offsetof(vorn::SuiteImageHeader, libraryStamp);
      const size_t fixedEnd = sectionOf(bytes);
      const vorn::StoredCodeHeader t = trailerOf(bytes);
      const uint64_t tables = sizeof t + uint64_t{t.methodCount} * sizeof(vorn::StoredMethod);
      uLong crc = 0;
      if (fixedEnd + t.blobBytes + tables == bytes.size()) {
        crc = crc32_z(0, bytes.data() + from, fixedEnd - from);
        crc = crc32_z(crc, bytes.data() + bytes.size() - tables, tables);
      } else {
        crc = crc32_z(0, bytes.data() + from, bytes.size() - from);  // as a checker that cannot split it
      }
      const auto sum = static_cast<uint32_t>(crc);
      std::memcpy(bytes.data() + offsetof(vorn::SuiteImageHeader, checksum), &sum, 4);
    }
    std::ofstream(imagePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Where the image's compiled-code section starts in its file.
  static size_t sectionOf(const std::vector<uint8_t>& bytes) {
    vorn::SuiteImageHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_GT(h.compiledCodeSize, sizeof(vorn::StoredCodeHeader));
    return h.imageSize + 4 * size_t{h.relocationCount};
  }
  // The section's header: its last bytes.
  static vorn::StoredCodeHeader trailerOf(const std::vector<uint8_t>& bytes) {
    vorn::StoredCodeHeader t;
    std::memcpy(&t, bytes.data() + bytes.size() - sizeof t, sizeof t);
    return t;
  }
  // Where method i's record lies in the file.
  static size_t methodRecord(const std::vector<uint8_t>& bytes, uint32_t i) {
    return sectionOf(bytes) + trailerOf(bytes).blobBytes + size_t{i} * sizeof(vorn::StoredMethod);
  }
  static vorn::StoredMethod methodOf(const std::vector<uint8_t>& bytes, uint32_t i) {
    vorn::StoredMethod m;
    std::memcpy(&m, bytes.data() + methodRecord(bytes, i), sizeof m);
    return m;
  }
};

// The chunks of an image's compiled code decompressed by zstd, by their offsets in the section, so
// that a test reads and changes the methods' blobs; repack compresses them again into an image.
struct Unpacked {
  std::map<uint32_t, std::vector<uint8_t>> chunks;
  uint8_t* blob(const vorn::StoredMethod& m) { return chunks.at(m.chunkOffset).data() + m.blobOffset; }
};

Unpacked unpack(const std::vector<uint8_t>& image) {
  vorn::SuiteImageHeader h;
  std::memcpy(&h, image.data(), sizeof h);
  const size_t section = h.imageSize + 4 * size_t{h.relocationCount};
  vorn::StoredCodeHeader t;
  std::memcpy(&t, image.data() + image.size() - sizeof t, sizeof t);
  Unpacked u;
  for (uint32_t i = 0; i < t.methodCount; ++i) {
    vorn::StoredMethod m;
    std::memcpy(&m, image.data() + section + t.blobBytes + size_t{i} * sizeof m, sizeof m);
    if (m.codeBytes == 0 || u.chunks.count(m.chunkOffset) != 0) continue;
    std::vector<uint8_t> bytes(m.chunkSize);
    EXPECT_EQ(ZSTD_decompress(bytes.data(), bytes.size(), image.data() + section + m.chunkOffset, m.chunkBytes),
              size_t{m.chunkSize});
    u.chunks[m.chunkOffset] = std::move(bytes);
  }
  return u;
}

// The image with the chunks of u in place of its own, its records, section size and header saying
// where they now lie (the image's checksum is left as it was).
std::vector<uint8_t> repack(const std::vector<uint8_t>& image, const Unpacked& u) {
  vorn::SuiteImageHeader h;
  std::memcpy(&h, image.data(), sizeof h);
  const size_t section = h.imageSize + 4 * size_t{h.relocationCount};
  vorn::StoredCodeHeader t;
  std::memcpy(&t, image.data() + image.size() - sizeof t, sizeof t);
  std::vector<uint8_t> out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(section));
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> moved;  // old offset: new offset, compressed bytes
  for (const auto& [offset, bytes] : u.chunks) {
    std::vector<uint8_t> compressed(ZSTD_compressBound(bytes.size()));
    const size_t size = ZSTD_compress(compressed.data(), compressed.size(), bytes.data(), bytes.size(), 1);
    EXPECT_FALSE(ZSTD_isError(size));
    moved[offset] = {static_cast<uint32_t>(out.size() - section), static_cast<uint32_t>(size)};
    out.insert(out.end(), compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(size));
  }
  const auto blobBytes = static_cast<uint32_t>(out.size() - section);
  for (uint32_t i = 0; i < t.methodCount; ++i) {
    vorn::StoredMethod m;
    std::memcpy(&m, image.data() + section + t.blobBytes + size_t{i} * sizeof m, sizeof m);
    if (m.codeBytes != 0) {
      const auto& [offset, compressed] = moved.at(m.chunkOffset);
      m.chunkOffset = offset;
      m.chunkBytes = compressed;
    }
    const auto* record = reinterpret_cast<const uint8_t*>(&m);
    out.insert(out.end(), record, record + sizeof m);
  }
  t.blobBytes = blobBytes;
  const auto* trailer = reinterpret_cast<const uint8_t*>(&t);
  out.insert(out.end(), trailer, trailer + sizeof t);
  h.compiledCodeSize = static_cast<uint32_t>(out.size() - section);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

TEST_F(StoredCode, ASuiteRunsFromTheCodeCompiledAtItsInstall) {
  std::string output;
  const int stored = runBig(&output);
  EXPECT_GT(stored, 1000) << output;  // a thousand classes, each with methods
  // The next run places the same code again.
  EXPECT_EQ(runBig(&output), stored) << output;
  // The interpreter runs everything, stored code or not.
  setenv("VORN_INTERPRET", "1", 1);
  EXPECT_EQ(runBig(&output), -1) << output;
}

// Compiled code whose tables are damaged, made by another build or name what lies outside the
// image never runs: the image is refused at the launch and made again from the suite's JAR (and
// its code with it), and the suite runs.
TEST_F(StoredCode, DamagedOrStaleCodeTablesAreMadeAgainNeverRun) {
  std::string output;
  const int stored = runBig(&output);
  ASSERT_GT(stored, 0) << output;
  const std::vector<uint8_t> sound = readImage();
  const size_t section = sectionOf(sound);
  const size_t trailer = sound.size() - sizeof(vorn::StoredCodeHeader);
  const vorn::StoredCodeHeader header = trailerOf(sound);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool fixChecksum;
  };
  const auto setWord = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  // The last method with code.
  uint32_t last = header.methodCount - 1;
  while (last > 0 && methodOf(sound, last).codeBytes == 0) --last;
  const size_t lastMethod = methodRecord(sound, last);
  const std::vector<Case> cases = {
      {"a flipped byte of a method's record", [&](std::vector<uint8_t>& b) { b[lastMethod + 9] ^= 0x5a; }, false},
      {"another build's stamp", [&](std::vector<uint8_t>& b) { setWord(b, trailer + 4, header.stamp + 1); }, true},
      {"a method count beyond the section", [&](std::vector<uint8_t>& b) { setWord(b, trailer + 0x10, 0x10000000u); },
       true},
      {"a method's chunk beyond the section",
       [&](std::vector<uint8_t>& b) { setWord(b, lastMethod + offsetof(vorn::StoredMethod, chunkOffset), header.blobBytes); },
       true},
      {"a method's blob beyond its chunk",
       [&](std::vector<uint8_t>& b) {
         setWord(b, lastMethod + offsetof(vorn::StoredMethod, blobOffset), methodOf(sound, last).chunkSize);
       },
       true},
      {"a method outside the image",
       [&](std::vector<uint8_t>& b) { setWord(b, lastMethod, static_cast<uint32_t>(section)); }, true},
      {"more call sites than its methods have",
       [&](std::vector<uint8_t>& b) { setWord(b, trailer + 0x14, header.siteCount + 1); }, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = sound;
    c.damage(damaged);
    writeImage(damaged, c.fixChecksum);
    EXPECT_EQ(runBig(&output), stored) << c.what << "\n" << output;
    const std::vector<uint8_t> remade = readImage();
    EXPECT_EQ(trailerOf(remade).stamp, header.stamp) << c.what;
    EXPECT_NE(remade, damaged) << c.what;
  }
}

// A method's code, relocations and entries are checked when the method is first placed: damaged
// (its checksum fails) or naming what lies outside its code, image or section (its checksum made
// right), it never runs. The suite still runs, on the interpreter, says its code is damaged, and
// its next launch makes the image again from its JAR.
TEST_F(StoredCode, DamagedMethodsNeverRunAndTheImageIsMadeAgain) {
  std::string output;
  const int stored = runBig(&output);
  ASSERT_GT(stored, 0) << output;
  const std::vector<uint8_t> sound = readImage();
  const size_t section = sectionOf(sound);
  const vorn::StoredCodeHeader header = trailerOf(sound);
  // Every method with code damaged the same way, so that whichever runs meets it; fixChecksum:
  // each method's checksum made right for its damaged bytes. A damage returns false for a method
  // it cannot apply to. A damage of the compressed chunks or of the records (the image's checksum
  // made right) is done on the image and hits every method.
  using Damage = std::function<bool(uint8_t* blob, const vorn::StoredMethod& m)>;
  using ImageDamage = std::function<void(std::vector<uint8_t>& image)>;
  const auto relocations = [](uint8_t* blob, const vorn::StoredMethod& m) { return blob + (m.codeBytes + 3) / 4 * 4; };
  const auto setWord = [](uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); };
  struct Case {
    const char* what;
    Damage damage;
    bool fixChecksum;
    ImageDamage imageDamage = nullptr;
  };
  // Each chunk's compressed bytes, or each method's record, changed.
  const auto eachChunk = [&](std::vector<uint8_t>& b, const std::function<void(uint8_t* compressed, uint32_t bytes)>& f) {
    std::set<uint32_t> done;
    for (uint32_t i = 0; i < header.methodCount; ++i) {
      const vorn::StoredMethod m = methodOf(b, i);
      if (m.codeBytes != 0 && done.insert(m.chunkOffset).second) f(b.data() + section + m.chunkOffset, m.chunkBytes);
    }
  };
  const auto eachRecord = [&](std::vector<uint8_t>& b, const std::function<void(vorn::StoredMethod& m)>& f) {
    for (uint32_t i = 0; i < header.methodCount; ++i) {
      vorn::StoredMethod m = methodOf(b, i);
      if (m.codeBytes == 0) continue;
      f(m);
      std::memcpy(b.data() + methodRecord(b, i), &m, sizeof m);
    }
  };
  const std::vector<Case> cases = {
      {"a flipped byte of each compressed chunk", nullptr, false,
       [&](std::vector<uint8_t>& b) { eachChunk(b, [](uint8_t* compressed, uint32_t bytes) { compressed[bytes / 2] ^= 0x5a; }); }},
      {"a chunk said to inflate to more than its methods' blobs", nullptr, false,
       [&](std::vector<uint8_t>& b) { eachRecord(b, [](vorn::StoredMethod& m) { m.chunkSize += 4; }); }},
      {"a flipped byte of machine code",
       [](uint8_t* blob, const vorn::StoredMethod& m) {
         blob[m.codeBytes / 2] ^= 0x5a;
         return true;
       },
       false},
      {"a relocation past its method's code",
       [&](uint8_t* blob, const vorn::StoredMethod& m) {
         if (m.relocationCount == 0) return false;
         setWord(relocations(blob, m), m.codeBytes - 2);
         return true;
       },
       true},
      {"a relocation of an unknown kind",
       [&](uint8_t* blob, const vorn::StoredMethod& m) {
         if (m.relocationCount == 0) return false;
         relocations(blob, m)[4] = vorn::kStoredRelocationKinds;
         return true;
       },
       true},
      {"a call naming a method the section lacks",
       [&](uint8_t* blob, const vorn::StoredMethod& m) {
         for (uint32_t k = 0; k < m.relocationCount; ++k) {
           uint8_t* r = relocations(blob, m) + k * sizeof(vorn::StoredRelocation);
           if (r[4] == vorn::kStoredCallEntry) {
             setWord(r + 8, 4);  // the image's header, no method
             return true;
           }
         }
         return false;
       },
       true},
      {"an entry point outside its method",
       [&](uint8_t* blob, const vorn::StoredMethod& m) {
         if (m.entryCount == 0) return false;
         setWord(relocations(blob, m) + m.relocationCount * sizeof(vorn::StoredRelocation) + 4, m.codeBytes);
         return true;
       },
       true},
  };
  setenv("VORN_COMPILE_LOG", "2", 1);
  // The suite's methods compiled whole (a suite's type ids carry its component in their upper
  // half, from 65536; the library's methods run from the code compiled when vorn was built, as
  // far as the run calls them).
  const auto compiledWhole = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find(": compiled whole"); at != std::string::npos; at = text.find(": compiled whole", at + 1)) {
      const size_t type = text.rfind("(type ", at);
      if (type != std::string::npos && std::strtoul(text.c_str() + type + 6, nullptr, 10) >= 65536) ++n;
    }
    return n;
  };
  // The suite's methods whose code was placed (a group at a time: a method is placed with its
  // neighbours whether or not the run enters it through the interpreter).
  const auto suitePlaced = [](const std::string& text) {
    int total = 0;
    for (const std::string& line : printed(text, "vorn: compile: at stop: ")) {
      int library = 0, running = 0, suite = 0;
      if (std::sscanf(line.c_str(),
                      "vorn: compile: at stop: %d methods of the class library placed from stored code, %d compiled "
                      "while running, %d methods of the suite placed",
                      &library, &running, &suite) == 3) {
        total += suite;
      }
    }
    return total;
  };
  ASSERT_EQ(runBig(&output), stored) << output;
  const int soundPlaced = suitePlaced(output);
  ASSERT_GT(soundPlaced, 1000) << output;
  uint32_t withCode = 0;
  for (uint32_t i = 0; i < header.methodCount; ++i) withCode += methodOf(sound, i).codeBytes != 0 ? 1 : 0;
  const auto codeBytesOf = [](const std::vector<uint8_t>& image) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < trailerOf(image).methodCount; ++i) bytes += methodOf(image, i).codeBytes;
    return bytes;
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = sound;
    uint32_t hit = 0;
    if (c.imageDamage) {
      c.imageDamage(damaged);
      hit = withCode;
    } else {
      Unpacked unpacked = unpack(damaged);
      for (uint32_t i = 0; i < header.methodCount; ++i) {
        vorn::StoredMethod m = methodOf(damaged, i);
        if (m.codeBytes == 0) continue;
        uint8_t* blob = unpacked.blob(m);
        if (!c.damage(blob, m)) continue;
        ++hit;
        if (c.fixChecksum) {
          m.checksum = static_cast<uint32_t>(crc32_z(0, blob, vorn::storedBlobBytes(m)));
          std::memcpy(damaged.data() + methodRecord(damaged, i), &m, sizeof m);
        }
      }
      damaged = repack(damaged, unpacked);
    }
    ASSERT_GT(hit, 100u) << c.what;
    writeImage(damaged, true);
    // The image is placed, its damaged methods run on the interpreter: nothing of the suite runs
    // compiled, its lines are right.
    EXPECT_EQ(runBig(&output), stored) << c.what << "\n" << output;
    // What was damaged never ran compiled: nothing did when every method was.
    if (hit == withCode) {
      EXPECT_EQ(compiledWhole(output), 0u) << c.what << "\n" << output;
      EXPECT_EQ(suitePlaced(output), 0) << c.what << "\n" << output;
    } else {
      EXPECT_LT(suitePlaced(output), soundPlaced) << c.what << "\n" << output;
    }
    EXPECT_EQ(printed(output, "vorn: the compiled code of "),
              std::vector<std::string>{"vorn: the compiled code of Big Suite is damaged: its image is made again at its next launch"})
        << c.what << "\n" << output;
    // The next launch makes the image again, and its code runs.
    EXPECT_EQ(runBig(&output), stored) << c.what << "\n" << output;
    EXPECT_EQ(suitePlaced(output), soundPlaced) << c.what << "\n" << output;
    EXPECT_GT(compiledWhole(output), 0u) << c.what << "\n" << output;
    EXPECT_EQ(output.find("vorn: the compiled code of "), std::string::npos) << c.what << "\n" << output;
    // (The code holds where the compile found the image, so its compressed size varies a little.)
    const std::vector<uint8_t> remade = readImage();
    EXPECT_EQ(trailerOf(remade).methodCount, header.methodCount) << c.what;
    EXPECT_EQ(codeBytesOf(remade), codeBytesOf(sound)) << c.what;
  }
}

// The functions of the program's own file (vorn is linked at a fixed address): every symbol of
// its symbol table that is a function.
std::set<uint64_t> programFunctions(const std::string& path) {
  const std::string text = fileText(path);
  std::set<uint64_t> functions;
  Elf64_Ehdr e;
  if (text.size() < sizeof e) return functions;
  std::memcpy(&e, text.data(), sizeof e);
  for (uint64_t i = 0; i < e.e_shnum; ++i) {
    Elf64_Shdr sh;
    const uint64_t at = e.e_shoff + i * sizeof sh;
    if (at + sizeof sh > text.size()) break;
    std::memcpy(&sh, text.data() + at, sizeof sh);
    if (sh.sh_type != SHT_SYMTAB || sh.sh_offset + sh.sh_size > text.size()) continue;
    for (uint64_t k = 0; k + sizeof(Elf64_Sym) <= sh.sh_size; k += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, text.data() + sh.sh_offset + k, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_value != 0) functions.insert(sym.st_value);
    }
  }
  return functions;
}

// The windows of a suite image's stored code that hold an address of the running program which no
// relocation covers ("method M at +O"), as the code lies in the file, before it is placed: an
// 8-byte window holding a function of the program or an address any relocation of the runtime's
// words and functions names, or a 4-byte window holding such an address. Such an address would
// be right only in a process of the very build that made the code.
std::vector<std::string> unrelocatedAddresses(const std::vector<uint8_t>& image, Unpacked& unpacked,
                                              const std::set<uint64_t>& functions) {
  vorn::SuiteImageHeader h;
  std::memcpy(&h, image.data(), sizeof h);
  const size_t section = h.imageSize + 4 * size_t{h.relocationCount};
  vorn::StoredCodeHeader t;
  std::memcpy(&t, image.data() + image.size() - sizeof t, sizeof t);
  const auto methodAt = [&](uint32_t i) {
    vorn::StoredMethod m;
    std::memcpy(&m, image.data() + section + t.blobBytes + size_t{i} * sizeof m, sizeof m);
    return m;
  };
  const auto relocationsOf = [&](const vorn::StoredMethod& m) {
    std::vector<vorn::StoredRelocation> rs(m.relocationCount);
    std::memcpy(rs.data(), unpacked.blob(m) + (m.codeBytes + 3) / 4 * 4, rs.size() * sizeof(vorn::StoredRelocation));
    return rs;
  };
  // The runtime's addresses, as the code was made: what its runtime relocations hold.
  std::set<uint64_t> runtime;
  for (uint32_t i = 0; i < t.methodCount; ++i) {
    const vorn::StoredMethod m = methodAt(i);
    if (m.codeBytes == 0) continue;
    for (const vorn::StoredRelocation& r : relocationsOf(m)) {
      uint64_t v = 0;
      std::memcpy(&v, unpacked.blob(m) + r.offset, r.width);
      if (r.kind == vorn::kStoredRuntime) runtime.insert(v);
    }
  }
  std::vector<std::string> found;
  for (uint32_t i = 0; i < t.methodCount; ++i) {
    const vorn::StoredMethod m = methodAt(i);
    if (m.codeBytes == 0) continue;
    std::vector<bool> covered(m.codeBytes, false);
    for (const vorn::StoredRelocation& r : relocationsOf(m))
      for (uint32_t b = 0; b < r.width && r.offset + b < m.codeBytes; ++b) covered[r.offset + b] = true;
    const uint8_t* code = unpacked.blob(m);
    for (uint32_t o = 0; o < m.codeBytes; ++o) {
      for (const uint32_t width : {8u, 4u}) {
        if (o + width > m.codeBytes) continue;
        bool free = true;
        for (uint32_t b = 0; b < width; ++b) free = free && !covered[o + b];
        uint64_t v = 0;
        std::memcpy(&v, code + o, width);
        if (free && (runtime.count(v) != 0 || (width == 8 && functions.count(v) != 0))) {
          found.push_back("method " + std::to_string(m.method) + " at +" + std::to_string(o));
          break;  // (the address's low half is the 4-byte window's)
        }
      }
    }
  }
  return found;
}

// Stored code names the program's words and functions only through relocations: no window of it
// holds an address of the program that no relocation covers (vorn is linked at a fixed address,
// so such a word would still be right in every process of one build, and wrong in the next). The
// scan finds the word of a runtime relocation taken out of a method.
TEST_F(StoredCode, NoProgramAddressIsLeftWithoutARelocation) {
  std::string output;
  ASSERT_GT(runBig(&output), 0) << output;
  const std::vector<uint8_t> image = readImage();
  const std::set<uint64_t> functions = programFunctions(VORN_PROGRAM);
  ASSERT_GT(functions.size(), 1000u);
  Unpacked unpacked = unpack(image);
  EXPECT_EQ(unrelocatedAddresses(image, unpacked, functions), std::vector<std::string>{});

  // One method's first runtime relocation taken out (the relocations after it move up, its
  // entries with them): the scan names its word.
  std::vector<uint8_t> cut = image;
  Unpacked cutUnpacked = unpack(cut);
  const vorn::StoredCodeHeader t = trailerOf(cut);
  std::string expected;
  for (uint32_t i = 0; i < t.methodCount && expected.empty(); ++i) {
    vorn::StoredMethod m = methodOf(cut, i);
    if (m.codeBytes == 0) continue;
    uint8_t* relocations = cutUnpacked.blob(m) + (m.codeBytes + 3) / 4 * 4;
    for (uint32_t k = 0; k < m.relocationCount; ++k) {
      vorn::StoredRelocation r;
      std::memcpy(&r, relocations + k * sizeof r, sizeof r);
      if (r.kind != vorn::kStoredRuntime) continue;
      uint8_t* next = relocations + (k + 1) * sizeof r;
      const size_t rest = (m.relocationCount - k - 1) * sizeof r + m.entryCount * sizeof(vorn::StoredEntry);
      std::memmove(relocations + k * sizeof r, next, rest);
      --m.relocationCount;
      std::memcpy(cut.data() + methodRecord(cut, i), &m, sizeof m);
      expected = "method " + std::to_string(m.method) + " at +" + std::to_string(r.offset);
      break;
    }
  }
  ASSERT_FALSE(expected.empty()) << "no method names a runtime word";
  EXPECT_EQ(unrelocatedAddresses(cut, cutUnpacked, functions), std::vector<std::string>{expected});
}

// Two suites installed on one device keep their own resources, attributes, storage folders and
// push registrations; a suite's code cannot reach the platform's own classes.
TEST_F(Suites, EachSuiteHasItsOwnResourcesAndAttributes) {
  std::string output;
  ASSERT_EQ(runProgram(VORN_PROGRAM, {VORN_SUITES "/big_suite.jar"}, &output), 0) << output;
  output.clear();
  const int status = runProgram(VORN_PROGRAM, {VORN_SUITES "/other_suite.jar", "Other"}, &output);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> lines = {
      "other: resource /vorn/other/other.txt found",
      "other: resource other.txt found",
      "other: resource /vorn/big/big.txt null",
      "other: name Other Suite, Test-Both null",
      "other: suite Other Suite Vorn Tests 1.0",
      "other: push socket://:5000, vorn.other.OtherMidlet, *",
      "other: the platform's classes are out of reach",
  };
  EXPECT_EQ(printed(output, "other: "), lines) << output;
  // Each suite has a folder of its own, numbered by the database, that its suite.txt names it in.
  std::vector<std::string> folders;
  for (const auto& e : std::filesystem::directory_iterator(root_.host("windows/appdb")))
    if (e.is_directory()) folders.push_back("windows/appdb/" + e.path().filename().string());
  std::sort(folders.begin(), folders.end());
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& folder : folders)
    EXPECT_TRUE(std::regex_match(folder, std::regex("windows/appdb/suite-[0-9]+"))) << folder;
  std::vector<std::string> owned = {testsupport::suiteStorageFolder(root_.path(), "Vorn Tests", "Big Suite"),
                                    testsupport::suiteStorageFolder(root_.path(), "Vorn Tests", "Other Suite")};
  std::sort(owned.begin(), owned.end());
  EXPECT_EQ(owned, folders);
}

// An exception that escapes a MIDlet's static initializer or startApp is printed with its stack
// trace; a MIDlet that cannot be made ends vorn with status 3, one whose startApp throws is
// destroyed and vorn ends with status 0. A MIDlet name the suite lacks ends vorn with status 3 and
// a line that lists the suite's MIDlets.
TEST_F(Suites, AnExceptionEscapingAMidletIsPrintedAndTheMidletEnds) {
  struct Case {
    const char* midlet;
    int status;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"Failing", 3,
       {"vorn: cannot run vorn.other.FailingMidlet: java.lang.Error: static initializer of vorn.other.FailingMidlet: "
        "java.lang.IllegalStateException: the initializer fails\n",
        "\tat vorn.other.FailingMidlet.fail\n", "\tat vorn.other.FailingMidlet.<clinit>\n"}},
      {"Throwing", 0,
       {"java.lang.NullPointerException\n", "\tat vorn.other.ThrowingMidlet.startApp\n", "throwing: destroyed\n"}},
      {"Nowhere", 3,
       {"vorn: Other Suite has no MIDlet Nowhere; its MIDlets: Other (vorn.other.OtherMidlet), Failing "
        "(vorn.other.FailingMidlet), Throwing (vorn.other.ThrowingMidlet), Console (vorn.other.ConsoleMidlet)\n"}},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(runProgram(VORN_PROGRAM, {VORN_SUITES "/other_suite.jar", c.midlet}, &output), c.status) << output;
    for (const std::string& text : c.texts) EXPECT_NE(output.find(text), std::string::npos) << text << output;
    EXPECT_EQ(output.find("Exception in"), std::string::npos) << output;
  }
}

// The builder refuses what cannot be a suite, with a message naming the JAR (and the class it
// cannot build) and the reason, status 1 and no image left behind (not even one an earlier build
// wrote).
TEST(SuiteBuilder, RefusesJarsThatAreNoSuites) {
  struct Case {
    const char* jar;
    const char* message;
  };
  const Case cases[] = {
      {"notzip", "notzip.jar: not a JAR (no ZIP archive)"},
      {"truncated", "truncated.jar: truncated JAR"},
      {"nomidlet", "nomidlet.jar: no MIDlet-1 attribute"},
      {"missingclass", "missingclass.jar: MIDlet-1 names the class vorn.suite.Nowhere, which is not in the JAR"},
      {"notmidlet", "notmidlet.jar: MIDlet-1 names the class vorn.suite.Old, which is not a MIDlet"},
      {"version53", "version53.jar!/vorn/suite/V53.class: class file version 53.0 (versions 45.3 to 52.0 are built"},
      {"dynamic", "vorn/suite/Dynamic.run()V at offset 0: invokedynamic is not supported"},
      {"internal", "internal.jar!/com/vorn/ams/Installer.class: class com/vorn/ams/Installer is a class of the library"},
  };
  testsupport::TempDeviceRoot work;
  const std::string image = work.host("suite.img");
  for (const Case& c : cases) {
    work.write("suite.img", "an earlier image");
    std::string output;
    const int status = runProgram(VORN_IMAGE_BUILDER,
                                  {"--suite-image", image, "--library-link", VORN_LIBRARY_LINK, "--suite",
                                   std::string(VORN_SUITES "/bad/") + c.jar + ".jar"},
                                  &output);
    EXPECT_EQ(status, 1) << c.jar << ": " << output;
    EXPECT_NE(output.find(std::string("vorn_image_build: error: ")), std::string::npos) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.jar << ": " << output;
    EXPECT_FALSE(std::filesystem::exists(image)) << c.jar;
  }
  // vorn itself refuses such a suite with the builder's reason and status 4, and installs nothing.
  const std::pair<const char*, const char*> refusals[] = {
      {"missingclass", "which is not in the JAR"},
      {"internal", "!/com/vorn/ams/Installer.class: class com/vorn/ams/Installer is a class of the library"},
  };
  for (const auto& [jar, reason] : refusals) {
    std::string output;
    EXPECT_EQ(runProgram(VORN_PROGRAM, {std::string(VORN_SUITES "/bad/") + jar + ".jar"}, &output), 4) << output;
    EXPECT_NE(output.find(std::string("vorn: cannot install ") + VORN_SUITES "/bad/" + jar + ".jar: "), std::string::npos)
        << output;
    EXPECT_NE(output.find(reason), std::string::npos) << output;
    EXPECT_EQ(output.find("vorn: installed"), std::string::npos) << output;
  }
}

}  // namespace
