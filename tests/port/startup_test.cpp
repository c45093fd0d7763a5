// Start-up: the command-line split, the options, the install URL, the directory and registry
// properties, the fatal-error line, the clock, and the single instance across two real processes.
#include <gtest/gtest.h>
#include <wince_desktop.h>
#include <wince_testing.h>
#include <windows.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "port/vorn_os.h"
#include "port/vorn_os_services.h"
#include "port/vorn_properties.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/program_lines.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"
#include "tests/support/vorn_program.h"

namespace {

std::string narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

std::vector<std::string> split(const char16_t* line) {
  int count = -1;
  char16_t** entries = jpl_splitCommandLine(line, &count, u"vorn.exe");
  std::vector<std::string> out;
  for (int i = 0; entries != nullptr && i < count; ++i) out.push_back(narrow(entries[i]));
  jpl_freeCommandLine(count, entries);
  return out;
}

TEST(CommandLine, SplitsAsThePlatformShellQuotes) {
  using V = std::vector<std::string>;
  struct Case {
    const char16_t* line;
    V entries;
  };
  const Case cases[] = {
      {nullptr, V{"vorn.exe"}},
      {u"", V{"vorn.exe"}},
      {u"  \n ", V{"vorn.exe"}},
      {u"ab \"c d\" e", V{"vorn.exe", "ab", "c d", "e"}},
      // The scan goes on right after a closing quote.
      {u"\"ab\"cd", V{"vorn.exe", "ab", "cd"}},
      // An unclosed quote drops the rest of the text, its token included.
      {u"a \"b c", V{"vorn.exe", "a"}},
      {u"\n-x\n\ny  ", V{"vorn.exe", "-x", "y"}},
      {u"\"\" z", V{"vorn.exe", "", "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.entries) << (c.line ? narrow(c.line) : "(null)");
}

TEST(CommandLine, KeepsTheProgramNameAndTheFirstNineteenWords) {
  std::u16string line;
  for (int i = 0; i < 25; ++i) line += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" ";
  const std::vector<std::string> entries = split(line.c_str());
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries[0], "vorn.exe");
  EXPECT_EQ(entries[19], "ws");
}

TEST(CommandLine, ADeviceThatNeverRanSuitesStartsWithThePreinstallFolder) {
  testsupport::TempDeviceRoot root;
  const char16_t* given = u"Foo";
  EXPECT_EQ(Vorn_startupCommandLine(given), given);
  std::filesystem::create_directories(root.host("Windows/JPreinstall"));
  EXPECT_EQ(narrow(Vorn_startupCommandLine(given)), "-preinstall \\Windows\\JPreinstall\\ -manage");
  // A list that a stop left committed but not yet in place counts as one.
  for (const char* list : {"selector.new", "selector.utf.new", "selector.utf"}) {
    root.write(std::string("Windows/appdb/") + list, "x");
    EXPECT_EQ(Vorn_startupCommandLine(given), given) << list;
    std::filesystem::remove(root.host(std::string("Windows/appdb/") + list));
  }
  root.write("Windows/appdb/selector.tmp", "x");
  EXPECT_EQ(narrow(Vorn_startupCommandLine(given)), "-preinstall \\Windows\\JPreinstall\\ -manage")
      << "a list never committed";
}

// The options, each case from a clean property store and heap size.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    for (const char* name : {"TCKRunnerMIDP.URL", "TCKRunnerMIDP.single", "com.vorn.ams.Main.manager", "a", "name", ""}) {
      Vorn_removeProperty(name);
    }
    Vorn_setRequestedHeapSize(0);
  }
  static std::vector<std::string> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vorn.exe");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int n = -1;
    const char** passed = Vorn_parseOptions(static_cast<int>(argv.size()), argv.data(), &n);
    std::vector<std::string> out(passed, passed + n);
    std::free(passed);
    return out;
  }
  static std::string property(const char* name) {
    const char* v = Vorn_getProperty(name);
    return v != nullptr ? v : "(none)";
  }
};

TEST_F(Options, PropertiesAndWhatIsPassedOn) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    V passed;
    const char* name;  // a property to look at, with its expected value
    const char* value;
  };
  const Case cases[] = {
      {V{"-D=x"}, V{}, "", "(none)"},
      {V{"-Dname="}, V{}, "name", "(none)"},
      {V{"-Dname"}, V{}, "name", "(none)"},
      {V{"-Da=b=c"}, V{}, "a", "b=c"},
      {V{"-tck", "http://h/t"}, V{}, "TCKRunnerMIDP.URL", "http://h/t"},
      {V{"-autotest", "http://h/t"}, V{}, "com.vorn.ams.Main.manager", "com.vorn.ams.TCKRunner"},
      {V{"-tck1"}, V{}, "TCKRunnerMIDP.single", "1"},
      {V{"-tck1"}, V{}, "com.vorn.ams.Main.manager", "com.vorn.ams.Manager"},
      {V{"-tck1", "http://h/t"}, V{}, "TCKRunnerMIDP.URL", "http://h/t"},
      {V{"-heapsize"}, V{}, "", "(none)"},
      {V{"-orientation", "45"}, V{}, "", "(none)"},
      {V{"-manage", "-preinstall", "\\Windows\\JPreinstall\\", "-ginstall", "http://h/a.jad", "Foo"},
       V{"-manage", "-preinstall", "\\Windows\\JPreinstall\\", "-ginstall", "http://h/a.jad", "Foo"}, "", "(none)"},
      {V{"-Xexcept", "-D", "x"}, V{"-Xexcept", "x"}, "", "(none)"},
  };
  for (const Case& c : cases) {
    clean();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parse(c.args), c.passed) << c.args[0];
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(property(c.name), c.value) << c.args[0] << " " << c.name;
  }
}

TEST_F(Options, HeapSizeIsClampedAndOnlyAValidSizeCounts) {
  struct Case {
    const char* text;
    uint32_t heap;
  };
  const Case cases[] = {
      {"100", 307200},  {"64M", 8388608},    {"512k", 524288}, {"1m", 1048576}, {"0", 0},
      {"4194304K", 0},  {"99999999999", 0},  {"abc", 0},       {"12x", 0},      {"-5", 0},
      // 1 byte to under 2 GB, clamped.
      {"1", 307200},    {"2147483647", 8388608}, {"2147483648", 0}, {"2047M", 8388608}, {"2048M", 0},
      {"2097151k", 8388608}, {"2097152K", 0},
  };
  for (const Case& c : cases) {
    Vorn_setRequestedHeapSize(0);
    parse({"-heapsize", c.text});
    EXPECT_EQ(Vorn_requestedHeapSize(), c.heap) << c.text;
  }
}

TEST_F(Options, HelpPrintsTheUsageAndEndsTheProgram) {
  ::testing::internal::CaptureStdout();
  const std::vector<std::string> passed = parse({"-help", "x"});
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The usage, then the desktop window's keys and settings.
  EXPECT_EQ(out, std::string(kVornUsage) + kVornOptionsHelp + WinceDesktop_Help());
  EXPECT_EQ(passed, std::vector<std::string>{"x"});
  EXPECT_TRUE(Vorn_helpShown());
  parse({"x"});
  EXPECT_FALSE(Vorn_helpShown()) << "each reading of the options starts without it";
}

TEST_F(Options, InterpretRunsEveryMethodOnTheInterpreterForThatReadingOnly) {
  EXPECT_EQ(parse({"-interpret", "Foo"}), std::vector<std::string>{"Foo"});
  EXPECT_TRUE(Vorn_interpretRequested());
  parse({"Foo"});
  EXPECT_FALSE(Vorn_interpretRequested());
}

// The program itself: the usage is all it does, and it ends with status 0 at once.
TEST(Program, HelpPrintsTheUsageAndRunsNothing) {
  testsupport::TempDeviceRoot root;
  std::string output;
  EXPECT_EQ(testsupport::runProgram(VORN_PROGRAM, {"-help", "com.vorn.demo.DemoMIDlet"}, &output), 0) << output;
  EXPECT_NE(output.find(kVornUsage), std::string::npos) << output;
  EXPECT_EQ(output.find("demo:"), std::string::npos) << "no MIDlet runs after the usage:\n" << output;
}

// The command line as a user types it: each option with and without its argument, values vorn
// cannot use, an unknown MIDlet and a folder of this machine for -preinstall. Each answer is one
// line and an exit status of the documented table; -help after the rest ends the runs that would
// otherwise go on once the command line was read.
TEST(Program, EveryOptionWithAndWithoutItsArgumentGetsOneLineAndItsStatus) {
  testsupport::TempDeviceRoot root;
  // Not \Windows\JPreinstall: on a device that never ran suites that folder replaces the command line.
  std::filesystem::create_directories(root.host("Suites"));
  root.write("Windows/file.txt", "x");
  const std::string hostFolder = root.host("host-suites");
  std::filesystem::create_directories(hostFolder);
  const std::string notes = root.host("notes.jar");
  root.write("notes.jar", "hello\n");
  using V = std::vector<std::string>;
  struct Case {
    V args;
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    V lines;  // the lines vorn said, each starting "vorn: ", whichever side printed it
  };
  const std::string help = "-help";
  const Case cases[] = {
      // Without the argument, at the end or before another option.
      {V{"-ginstall"}, {}, 2, V{"vorn: -ginstall needs a URL after it (vorn -help lists the options)"}},
      {V{"-ginstall", "-manage"}, {}, 2, V{"vorn: -ginstall needs a URL after it (vorn -help lists the options)"}},
      {V{"-preinstall"}, {}, 2,
       V{"vorn: -preinstall needs a folder of the device after it (vorn -help lists the options)"}},
      {V{"-heapsize"}, {}, 2, V{"vorn: -heapsize needs a size after it (vorn -help lists the options)"}},
      {V{"-orientation", "-Da=b"}, {}, 2,
       V{"vorn: -orientation needs 0, 90, 180 or 270 after it (vorn -help lists the options)"}},
      {V{"-tck"}, {}, 2, V{"vorn: -tck needs a URL after it (vorn -help lists the options)"}},
      {V{"-autotest"}, {}, 2, V{"vorn: -autotest needs a URL after it (vorn -help lists the options)"}},
      {V{"-tck1"}, {}, 2, V{"vorn: -tck1 needs a URL after it (vorn -help lists the options)"}},
      {V{"-bogus"}, {}, 2, V{"vorn: unknown option -bogus (vorn -help lists the options)"}},
      // With it.
      {V{"-ginstall", "http://example.org/a.jad", help}, {}, 0, V{}},
      {V{"-preinstall", "\\Suites\\", help}, {}, 0, V{}},
      {V{"-preinstall", "/Suites", "-manage", help}, {}, 0, V{}},
      {V{"-heapsize", "512K", help}, {}, 0, V{}},
      {V{"-orientation", "90", help}, {}, 0, V{}},
      {V{"-tck", "http://example.org/next", help}, {}, 0, V{}},
      {V{"-Dname=value", help}, {}, 0, V{}},
      // Arguments of the wrong kind.
      {V{"-ginstall", "/home/me/game.jar"}, {}, 2,
       V{"vorn: -ginstall /home/me/game.jar: not an http:, https: or file:/// URL (a suite file of this machine "
         "installs with vorn /home/me/game.jar)"}},
      {V{"-preinstall", "/NoSuchFolder"}, {}, 4,
       V{"vorn: -preinstall /NoSuchFolder: no such folder on the device (the device is " + root.path() +
         "); nothing installed"}},
      {V{"-preinstall", "/Windows/file.txt"}, {}, 4,
       V{"vorn: -preinstall /Windows/file.txt: a file, not a folder (the device is " + root.path() +
         "); nothing installed"}},
      {V{"-preinstall", hostFolder}, {}, 4,
       V{"vorn: -preinstall " + hostFolder + ": that is a folder of this machine; -preinstall takes a folder of the "
         "device (" + root.path() + "); a suite of this machine installs with vorn path/to/suite.jar"}},
      {V{"-heapsize", "12x", help}, {}, 0,
       V{"vorn: -heapsize 12x ignored: give bytes, or a number with K or M, 1 byte to under 2 GB (it is clamped to "
         "307,200 to 8,388,608 bytes)"}},
      {V{"-orientation", "45", help}, {}, 0, V{"vorn: -orientation 45 ignored: use 0, 90, 180 or 270"}},
      {V{"-Dname", help}, {}, 0, V{"vorn: -Dname ignored: a property is set with -D<name>=<value>"}},
      // A MIDlet that is nowhere: the installed ones are listed (none here), with no stack trace.
      {V{"NoSuchMidlet"}, {}, 3,
       V{"vorn: no MIDlet NoSuchMidlet; installed MIDlets: none; vorn's own demos are com.vorn.demo.* (such as "
         "com.vorn.demo.DemoMIDlet)"}},
      // A suite vorn refuses: the reason, as the pages show it.
      {V{notes}, {}, 4, V{"vorn: cannot install " + notes + ": not a JAR (no ZIP archive)"}},
      {V{"-heapsize", "abc", notes}, {}, 4,
       V{"vorn: -heapsize abc ignored: give bytes, or a number with K or M, 1 byte to under 2 GB (it is clamped to "
         "307,200 to 8,388,608 bytes)",
         "vorn: cannot install " + notes + ": not a JAR (no ZIP archive)"}},
      // Settings the program cannot use are named, and it goes on without them.
      {V{"NoSuchMidlet"}, {{"VORN_SCREEN", "big"}, {"VORN_LOW_MEMORY", "2G"}}, 3,
       V{"vorn: VORN_SCREEN=big ignored: the screen is WIDTHxHEIGHT, each 1 to 4096 (240x320)",
         "vorn: VORN_LOW_MEMORY=2G ignored: the region is megabytes, from 8 to 1024 (32)",
         "vorn: no MIDlet NoSuchMidlet; installed MIDlets: none; vorn's own demos are com.vorn.demo.* (such as "
         "com.vorn.demo.DemoMIDlet)"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, c.args, &output);
    for (const auto& [name, value] : c.environment) unsetenv(name.c_str());
    EXPECT_EQ(status, c.status) << shown << "\n" << output;
    V lines = testsupport::vornLines(output);
    std::sort(lines.begin(), lines.end());
    V expected = c.lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << shown << "\n" << output;
    EXPECT_EQ(output.find("Exception"), std::string::npos) << shown << "\n" << output;
  }
}

// What -heapsize does is said alike by the line that refuses a size, by -help and by the manual
// page: the sizes it takes and the range it clamps them to.
TEST(Program, HeapSizeReadsAlikeInItsRefusalTheHelpAndTheManualPage) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(testsupport::runProgram(VORN_PROGRAM, {"-heapsize", "0", "-help"}, &output), 0) << output;
  const std::vector<std::string> refusal = testsupport::vornLines(output);
  ASSERT_EQ(refusal.size(), 1u) << output;
  ASSERT_NE(output.find("-heapsize <size>"), std::string::npos) << output;
  // Words and line breaks as they fall: the texts compared with their spaces made single.
  const auto flat = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::isspace(static_cast<unsigned char>(c)) == 0) {
        out += c;
      } else if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    }
    return out;
  };
  std::ifstream page(VORN_SOURCE_DIR "/doc/vorn.1");
  const std::string manual((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  const size_t option = manual.find(".BI \\-heapsize");
  ASSERT_NE(option, std::string::npos);
  const std::string help = output.substr(output.find("-heapsize <size>"));
  const struct {
    const char* what;
    std::string text;
  } sayings[] = {
      {"the refusal", refusal[0]},
      {"-help", flat(help.substr(0, help.find("\n  -", 1)))},
      {"the manual page", flat(manual.substr(option, manual.find(".TP", option) - option))},
  };
  for (const auto& said : sayings) {
    for (const char* words : {"1 byte to under 2 GB", "clamped to 307,200 to 8,388,608 bytes"}) {
      EXPECT_NE(said.text.find(words), std::string::npos) << said.what << " lacks \"" << words << "\": " << said.text;
    }
  }
}

// -help names every option the program takes, one a line, after the usage.
TEST(Program, HelpListsEveryOption) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(testsupport::runProgram(VORN_PROGRAM, {"-help"}, &output), 0) << output;
  for (const char* option : {"-ginstall <url>", "-preinstall <folder>", "-manage", "-heapsize <size>",
                             "-orientation <deg>", "-D<name>=<value>", "<suite> [<MIDlet>]", "<MIDlet>",
                             "-tck <url>, -autotest <url>", "-tck1 <url>", "-help"}) {
    EXPECT_NE(output.find("\n  " + std::string(option) + " "), std::string::npos) << option << "\n" << output;
  }
}

// The install target puts a program on the PATH that runs from there, away from the build tree,
// and the API JAR beside its data.
TEST(Program, TheInstalledProgramRunsFromThePath) {
  testsupport::TempDeviceRoot root;
  const std::string prefix = root.host("prefix");
  std::string output;
  ASSERT_EQ(testsupport::runProgram(VORN_CMAKE, {"--install", VORN_BUILD_DIR, "--prefix", prefix}, &output), 0)
      << output;
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/share/vorn/vorn-api.jar")) << output;
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  output.clear();
  const int status =
      testsupport::runProgram("/bin/sh", {"-c", "PATH=\"" + prefix + "/bin:" + path + "\" && cd / && vorn -help"}, &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find(kVornUsage), std::string::npos) << output;
}

// A run ended by SIGTERM (`timeout`, a service manager) removes the socket through which other
// processes reach its windows, and a socket that a run killed outright left behind is cleared away
// by the next run.
TEST(Program, ARunEndedBySigtermLeavesNoSocketBehind) {
  testsupport::TempDeviceRoot root;
  namespace fs = std::filesystem;
  // The leftover: a socket nobody listens on, named after a process that does not exist.
  const std::string left = root.host("windows/2147483646.sock");
  fs::create_directories(root.host("windows"));
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(left.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, left.c_str(), left.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << left;
    close(fd);
  }
  testsupport::VornChild vorn(VORN_PROGRAM, {"-Dvorn.demo.frames=100000"}, {{"VORN_HEADLESS", "1"}});
  ASSERT_TRUE(vorn.started());
  const std::string own = root.host("windows/" + std::to_string(vorn.pid()) + ".sock");
  std::string why;
  ASSERT_TRUE(vorn.waitFor("demo: started", testsupport::kWaitLimitMs, "the demo's start", &why)) << why;
  EXPECT_TRUE(fs::exists(own)) << "the run listens for other processes";
  EXPECT_FALSE(fs::exists(left)) << "the leftover of a run killed outright is gone";
  vorn.signal(SIGTERM);
  EXPECT_EQ(vorn.finish(testsupport::kWaitLimitMs), 128 + SIGTERM) << "the signal still ends the run:\n"
                                                                   << vorn.output();
  EXPECT_FALSE(fs::exists(own));
}

// What a headless run has in memory: none of the display and sound servers' libraries (SDL brings
// them, and it is loaded only for a window), and each font file mapped once however many sizes of
// it are drawn.
TEST(Program, AHeadlessRunLoadsNoDisplayLibraryAndMapsEachFontFileOnce) {
  testsupport::TempDeviceRoot root;
  testsupport::VornChild vorn(VORN_PROGRAM,
                              {"com.vorn.demo.TextDemo", "-Ddeviceinfo.javafont.sizesmall=11",
                               "-Ddeviceinfo.javafont.sizemedium=14", "-Ddeviceinfo.javafont.sizelarge=19"},
                              {{"VORN_HEADLESS", "1"}});
  std::string why;
  ASSERT_TRUE(vorn.waitFor("text: painted", testsupport::kWaitLimitMs, "the text demo's paint", &why)) << why;
  std::ifstream maps("/proc/" + std::to_string(vorn.pid()) + "/maps");
  ASSERT_TRUE(maps.is_open());
  std::map<std::string, int> fontMappings;
  std::vector<std::string> displayLibraries;
  for (std::string line; std::getline(maps, line);) {
    const size_t at = line.find('/');
    if (at == std::string::npos) continue;
    const std::string path = line.substr(at);
    if (path.ends_with(".ttf")) ++fontMappings[path];
    for (const char* library : {"libSDL2", "libX11", "libwayland-client", "libpulse", "libasound", "libdbus"}) {
      if (path.find(library) != std::string::npos) displayLibraries.push_back(path);
    }
  }
  vorn.kill();
  EXPECT_GE(fontMappings.size(), 2u) << "the demo drew text in several faces";
  for (const auto& [file, count] : fontMappings) EXPECT_EQ(count, 1) << file;
  EXPECT_TRUE(displayLibraries.empty()) << displayLibraries.front();
}

TEST(InstallUrl, IsNormalisedAndOnlyWebAndDeviceFileUrlsAreAccepted) {
  struct Case {
    std::u16string url;
    const char* normal;  // null: refused
  };
  const std::u16string longPath(2049 - std::strlen("http://h/"), u'a');  // one byte too many
  const Case cases[] = {
      // "file:\\" is seven characters, all of them replaced.
      {u"file:\\\\My Documents\\app.jad", "file:///My Documents/app.jad"},
      {u"wsp://host/a.jad", "http://host/a.jad"},
      {u"http://h/x\\y.jar", "http://h/x/y.jar"},
      {u"HTTPS://h/a.jad", "HTTPS://h/a.jad"},
      {u"http://h/" + longPath, nullptr},
      {u"http://h/" + longPath.substr(1), "ok"},
      {u"javascript:alert(1)", nullptr},
      {u"ftp://h/a.jad", nullptr},
      {u"file:///../etc/passwd", nullptr},
      {u"file:\\\\a\\..\\..\\x", nullptr},
      {u"file:///a/..b/c.jad", "file:///a/..b/c.jad"},
      {u"http://", nullptr},
      {u"http:///x", nullptr},
      {u"http://h/a\nb", nullptr},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    char* normal = Vorn_normalizeInstallUrl(c.url.c_str());
    if (c.normal == nullptr) {
      EXPECT_EQ(normal, nullptr) << narrow(c.url.c_str());
    } else if (std::strcmp(c.normal, "ok") == 0) {
      EXPECT_NE(normal, nullptr);
    } else {
      ASSERT_NE(normal, nullptr) << narrow(c.url.c_str());
      EXPECT_STREQ(normal, c.normal);
    }
    std::free(normal);
  }
  // What the receiving window checks: the bytes as they came, no terminator needed.
  EXPECT_FALSE(Vorn_isAcceptableInstallUrl(nullptr, 0));
  EXPECT_TRUE(Vorn_isAcceptableInstallUrl("http://h/a.jadXXXX", 14));
  EXPECT_FALSE(Vorn_isAcceptableInstallUrl("http://h/a\0b", 12));
}

TEST(Directories, TrailingSlashAndTheDefaultsUnderTheRoot) {
  struct Case {
    const char* path;
    const char* fixed;
  };
  const Case cases[] = {{nullptr, "/"}, {"", "/"}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
  for (const Case& c : cases) {
    char* fixed = Vorn_ensureTrailingSlash(c.path != nullptr ? strdup(c.path) : nullptr);
    EXPECT_STREQ(fixed, c.fixed);
    std::free(fixed);
  }
  Vorn_setProperty("File.rootdir", "/");
  Vorn_initDirProperties();
  EXPECT_STREQ(Vorn_getProperty("File.rootdir"), "/Windows/");
  EXPECT_STREQ(Vorn_getProperty("File.basedir"), "/Windows/appdb/");
  EXPECT_STREQ(Vorn_getProperty("Ams.local-install-dir"), "/Windows/LocalInstall/");
  EXPECT_STREQ(Vorn_getProperty("Ams.pending-install-dir"), "/Windows/PendingInstall/");
  EXPECT_STREQ(OPL_os_getBaseDir(), "/Windows/appdb/");
  Vorn_freeDirProperties();
  Vorn_setProperty("File.basedir", "/Installed/");
  Vorn_setProperty("Ams.local-install-dir", "/Local");
  Vorn_initDirProperties();
  EXPECT_STREQ(Vorn_getProperty("File.basedir"), "/Windows/appdb/");
  EXPECT_STREQ(Vorn_getProperty("Ams.local-install-dir"), "/Local");
  Vorn_freeDirProperties();
}

TEST(Registry, EveryNamedStringValueBecomesAProperty) {
  wince::registryReset();
  const wince::SeedResult seed = wince::registryLoadSeedText(
      "[HKLM\\SOFTWARE\\Apps\\Quendrix Java\\Properties]\n"
      "\"vorn.test.one\"=\"first\"\n"
      "\"vorn.test.num\"=dword:00000005\n"
      "@=\"unnamed\"\n"
      "\"vorn.test.two\"=\"zwei \\\"2\\\"\"\n");
  ASSERT_EQ(seed.values, 4);
  EXPECT_EQ(Vorn_loadRegistryProperties(), 1);
  EXPECT_STREQ(Vorn_getProperty("vorn.test.one"), "first");
  EXPECT_STREQ(Vorn_getProperty("vorn.test.two"), "zwei \"2\"");
  EXPECT_EQ(Vorn_getProperty("vorn.test.num"), nullptr);
  // A missing key is created and nothing is read.
  wince::registryReset();
  EXPECT_EQ(Vorn_loadRegistryProperties(), 1);
}

TEST(FatalError, TheLineKeepsItsTerminatorInside) {
  const std::string message(2000, 'x');
  ::testing::internal::CaptureStderr();
  Vorn_writeFatalLine(message.c_str());
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "OPL_os_fatalError: " + std::string(1024 - 19 - 1, 'x'));
}

// The millisecond clock over the stand-in's fake clock: the tick counter between looks at the
// wall clock, which it follows only when it differs by more than 2 s.
TEST(Clock, FollowsTheWallClockOnlyWhenItJumps) {
  wince::FakeClock fake(0xFFFFF000u);  // the tick counter wraps 4096 ms from now
  wince::ScopedClock scoped(fake);
  Vorn_resetClockForTesting();
  const int64_t start = OPL_os_currentTimeMillis();
  EXPECT_EQ(start, wince::FakeClock::kDefaultLocalMs);
  fake.advance(5000);  // past the wrap
  EXPECT_EQ(OPL_os_currentTimeMillis(), start + 5000);
  // A drift of one second is not followed.
  SYSTEMTIME t;
  GetLocalTime(&t);
  t.wSecond = static_cast<WORD>((t.wSecond + 1) % 60);
  if (t.wSecond != 0) {
    SetLocalTime(&t);
    fake.advance(1000);
    EXPECT_EQ(OPL_os_currentTimeMillis(), start + 6000);
  }
  // A minute forward is seen at the next look, at least a second after the last.
  GetLocalTime(&t);
  t.wMinute = static_cast<WORD>((t.wMinute + 1) % 60);
  SetLocalTime(&t);
  EXPECT_EQ(OPL_os_currentTimeMillis(), start + 6000);
  fake.advance(1000);
  EXPECT_GE(OPL_os_currentTimeMillis(), start + 7000 + 59000);
  Vorn_resetClockForTesting();
}

// ---------------------------------------------------------------------------------------------
// The single instance: this test program is the first instance and shows a form window; the vorn
// program, started as a second process, hands its install URL over and ends.

struct HandOver {
  std::atomic<int> count{0};
  ULONG_PTR dwData = 0;
  std::string bytes;
};
HandOver g_handOver;

LRESULT CALLBACK formWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_handOver.dwData = record->dwData;
    g_handOver.bytes.assign(static_cast<const char*>(record->lpData), record->cbData);
    g_handOver.count.fetch_add(1);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs the program with the arguments; its exit status.
int runProgram(const std::vector<std::string>& args) {
  // Everything the child needs is made before the fork: the parent has other threads.
  std::string program = VORN_PROGRAM;
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The name is the process's until it ends: each case gives it back, and the window class of the
// stand-in form window goes, so that the real form window of a later test gets its own.
class SingleInstance : public ::testing::Test {
 protected:
  void TearDown() override {
    Vorn_resetInstanceForTesting();
    UnregisterClassW(kInstanceName, nullptr);
  }
  testsupport::TempDeviceRoot root_;
};

TEST_F(SingleInstance, ASecondProcessHandsItsInstallUrlToTheFirst) {
  ASSERT_EQ(jpl_singleInstance(kInstanceName, nullptr), 1);
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> threadId{0};
  std::thread ui([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = formWindowProc;
    wc.lpszClassName = kInstanceName;
    RegisterClassW(&wc);
    threadId = GetCurrentThreadId();
    window = CreateWindowExW(0, kInstanceName, u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(window);
  });
  if (const auto shown = testsupport::waitUntil([&] { return window.load() != nullptr; }, "the first instance's window");
      !shown) {
    ui.detach();  // stuck before its message loop: the test ends with the failure
    FAIL() << shown.message();
  }

  // The program's own console line says nothing on success; its status is 0.
  EXPECT_EQ(runProgram({"-ginstall", "file:\\\\My Documents\\app.jad"}), 0);
  EXPECT_EQ(g_handOver.count.load(), 1);
  EXPECT_EQ(g_handOver.dwData, kInstallHandOver);
  EXPECT_EQ(g_handOver.bytes, "file:///My Documents/app.jad");
  // A URL that is not an install URL is refused and not sent.
  EXPECT_EQ(runProgram({"-ginstall", "javascript:alert(1)"}), 2);
  EXPECT_EQ(g_handOver.count.load(), 1);
  // A suite's URL in place of a MIDlet is handed over as -ginstall hands it.
  EXPECT_EQ(runProgram({"http://example.org/game.jad", "Game"}), 0);
  EXPECT_EQ(g_handOver.count.load(), 2);
  EXPECT_EQ(g_handOver.bytes, "http://example.org/game.jad");
  // A file of this machine is not (the running vorn reads only the device's files): not installed.
  EXPECT_EQ(runProgram({"/home/me/game.jar"}), 4);
  // A MIDlet's name only brings the running vorn to the front.
  EXPECT_EQ(runProgram({"com.vorn.demo.FormDemo"}), 0);
  EXPECT_EQ(g_handOver.count.load(), 2);

  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  ui.join();
}

// The name is held but the holder never shows a window (a vorn that hangs): after the wait the
// caller goes on as the first instance and keeps the name, which outlives the stuck holder; a
// holder that lets the name go during the wait (it ended, or was killed) leaves it to the caller at
// once, however long the wait would still have been.
TEST_F(SingleInstance, AHolderWithoutAWindowIsWaitedForOnlyUntilItGoesOrTheWaitEnds) {
  HANDLE stuck = CreateMutexW(nullptr, FALSE, kInstanceName);
  ASSERT_NE(stuck, nullptr);
  Vorn_setInstanceWindowWait(300);
  HWND other = reinterpret_cast<HWND>(1);
  EXPECT_EQ(jpl_singleInstance(kInstanceName, &other), 0);
  EXPECT_EQ(other, nullptr);
  CloseHandle(stuck);
  HANDLE after = CreateMutexW(nullptr, FALSE, kInstanceName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the caller keeps the name";
  CloseHandle(after);
  Vorn_resetInstanceForTesting();

  HANDLE ending = CreateMutexW(nullptr, FALSE, kInstanceName);
  ASSERT_NE(ending, nullptr);
  Vorn_setInstanceWindowWait(600000);  // far longer than any test runs
  std::thread end([ending] { CloseHandle(ending); });
  EXPECT_EQ(jpl_singleInstance(kInstanceName, nullptr), 1);
  end.join();
}

}  // namespace
