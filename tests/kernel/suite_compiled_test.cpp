// Compiled code as a MIDlet suite meets it in vorn: the differential program (shapes_suite/) run
// by the program itself prints the same numbers with every method compiled the first time it runs
// as with -interpret, where the interpreter runs everything.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_lines.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

// One run of the suite's MIDlet with compiled code switched on and every method compiled once the
// loop has run it `after` times (unless the options say -interpret), in a device root of its own,
// headless, with the compiler's debug lines.
std::string runShapesIn(const std::vector<std::string>& options, const char* after) {
  std::vector<std::string> args = options;
  args.push_back(VORN_SHAPES_SUITE);
  args.push_back("Shapes");
  setenv("VORN_COMPILE", "1", 1);
  setenv("VORN_COMPILE_AFTER", after, 1);
  setenv("VORN_COMPILE_LOG", "2", 1);
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, args, &output);
  unsetenv("VORN_COMPILE_LOG");
  unsetenv("VORN_COMPILE_AFTER");
  unsetenv("VORN_COMPILE");
  EXPECT_EQ(status, 0) << output;
  return output;
}

std::string runShapes(const std::vector<std::string>& options, const char* after = "0") {
  testsupport::TempDeviceRoot root;
  return runShapesIn(options, after);
}

// The count after `name ` in the engine's totals of ways out of compiled code to the interpreter
// (summed over the runs of the output), and how many such totals it printed.
uint64_t waysOut(const std::string& output, const std::string& name, int* totals) {
  uint64_t sum = 0;
  *totals = 0;
  for (const std::string& line : testsupport::linesWith(output, "vorn: compile: totals: ways out")) {
    ++*totals;
    const size_t at = line.find(" " + name + " ");
    if (at != std::string::npos) sum += std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
  }
  return sum;
}

// How many of the suite's methods ran from the code stored at its install; -1 when none did.
int storedMethods(const std::string& output) {
  for (const std::string& line : testsupport::linesWith(output, "vorn: compile: ")) {
    int n = 0;
    if (std::sscanf(line.c_str(), "vorn: compile: %d methods of the suite run from stored code", &n) == 1) return n;
  }
  return -1;
}

TEST(CompiledSuite, TheDifferentialProgramPrintsWhatTheInterpreterPrints) {
  const std::string interpreted = runShapes({"-interpret"});
  const std::string compiled = runShapes({});
  ASSERT_EQ(testsupport::linesWith(interpreted, "shapes ").size(), 24u) << interpreted;
  EXPECT_EQ(testsupport::linesWith(compiled, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  // The suite's code ran compiled, none of it refused, and nothing did with -interpret.
  EXPECT_FALSE(testsupport::linesWith(compiled, "vorn: compile: section").empty()) << compiled;
  EXPECT_TRUE(testsupport::linesWith(compiled, "runs on the interpreter").empty()) << compiled;
  EXPECT_TRUE(testsupport::linesWith(interpreted, "vorn: compile:").empty()) << interpreted;
  // Methods compiled while the loop runs them: the loop goes into their code in the middle, at
  // whatever entry point it reaches next, with values on the operand stack.
  const std::string midway = runShapes({}, "2");
  EXPECT_EQ(testsupport::linesWith(midway, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  EXPECT_FALSE(testsupport::linesWith(midway, "vorn: compile: section").empty()) << midway;
}

// Array stores and the returns of Java code that native code called run in compiled code: the
// only stores that come out to the interpreter are those that fail (the array-store test refuses
// the value, or the index is outside: the interpreter then throws), and no return does but that of
// a synchronized method whose monitor another thread waits for (the interpreter hands it over):
// the threads of the native-callers section and those that join them contend for at most four.
TEST(CompiledSuite, StoresAndReturnsToNativeCodeStayInCompiledCode) {
  const std::string compiled = runShapes({});
  const std::vector<std::string> failedLines = testsupport::linesWith(compiled, "stores failed ");
  ASSERT_EQ(failedLines.size(), 1u) << compiled;
  const uint64_t failed = std::strtoull(failedLines[0].c_str() + failedLines[0].find("failed ") + 7, nullptr, 10);
  EXPECT_GT(failed, 10u);
  int totals = 0;
  EXPECT_LE(waysOut(compiled, "AStoreRef", &totals), failed) << compiled;
  EXPECT_GE(totals, 1) << compiled;
  EXPECT_LE(waysOut(compiled, "ReturnVoid", &totals), 4u) << compiled;
  for (const char* op : {"ReturnWord", "ReturnRef", "ReturnWide", "ReturnFieldThis32", "ReturnFieldThisRef"}) {
    EXPECT_EQ(waysOut(compiled, op, &totals), 0u) << op << "\n" << compiled;
  }
}

// The suite's methods compiled at its install run in later processes, where the program, the
// image and the static area lie elsewhere: every address the code names (the engine's routines
// for allocation, type tests, monitors and natives reached through vtables included) is moved
// to where it lies in that run. Nothing is compiled while the program runs (the threshold is out
// of reach), so every compiled method is stored code.
TEST(CompiledSuite, CodeStoredAtInstallRunsInTheNextProcesses) {
  const std::string interpreted = runShapes({"-interpret"});
  ASSERT_EQ(testsupport::linesWith(interpreted, "shapes ").size(), 24u) << interpreted;
  testsupport::TempDeviceRoot root;
  const std::string installing = runShapesIn({}, "1000000");
  EXPECT_EQ(testsupport::linesWith(installing, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  const int stored = storedMethods(installing);
  EXPECT_GT(stored, 20) << installing;
  for (int run = 0; run < 2; ++run) {
    const std::string later = runShapesIn({}, "1000000");
    EXPECT_EQ(testsupport::linesWith(later, "shapes "), testsupport::linesWith(interpreted, "shapes ")) << later;
    EXPECT_EQ(storedMethods(later), stored) << later;
    EXPECT_TRUE(testsupport::linesWith(later, "stored code is not used").empty()) << later;
    // The sections of allocations, type tests, throws and monitors, natives through vtables and
    // locals kept in registers ran compiled: none of their methods was left to the interpreter.
    for (const char* name : {"allocations", "typeTests", "throwsAndMonitors", "nativesThroughTables", "loopLocals"}) {
      for (const std::string& line : testsupport::linesWith(later, std::string("vorn: compile: ") + name + " (")) {
        EXPECT_EQ(line.find("runs on the interpreter"), std::string::npos) << line;
      }
    }
  }
}

// The figures of a totals line "...: <a> <what>, <b> <what>": the numbers in it, in order.
std::vector<uint64_t> numbersIn(const std::string& line) {
  std::vector<uint64_t> numbers;
  for (size_t at = line.find(": ", line.find("totals")); at < line.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(line[at])) != 0 && !std::isalnum(static_cast<unsigned char>(line[at - 1]))) {
      char* end = nullptr;
      numbers.push_back(std::strtoull(line.c_str() + at, &end, 10));
      at = static_cast<size_t>(end - line.c_str());
    }
  }
  return numbers;
}

// Nothing runs on the interpreter but what it throws for, polls and blocks: the class library and
// the suite run from stored code with nothing refused and no instruction left out, classes are
// initialised and the kernel's Java calls of static methods (the static initialisers, the task's
// boot initialisers and main entry) are made in compiled code, and every method the interpreter
// reaches at its start (after a way out, or called by native code) is entered in its compiled code.
// The statics section (classes initialised at first use, initialisers that throw, constructors that
// Class.newInstance calls) and the library section (sprites, a record store, a vector) print what
// the interpreter prints.
TEST(CompiledSuite, NoMethodIsCalledOnTheInterpreter) {
  const std::string interpreted = runShapes({"-interpret"});
  ASSERT_EQ(testsupport::linesWith(interpreted, "shapes ").size(), 24u) << interpreted;
  testsupport::TempDeviceRoot root;
  const std::string installing = runShapesIn({}, "1000000");
  EXPECT_EQ(testsupport::linesWith(installing, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  const std::string compiled = runShapesIn({}, "1000000");
  EXPECT_EQ(testsupport::linesWith(compiled, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  EXPECT_TRUE(testsupport::linesWith(compiled, "runs on the interpreter").empty()) << compiled;
  EXPECT_TRUE(testsupport::linesWith(compiled, "is called on the interpreter").empty()) << compiled;
  for (const std::string& line : testsupport::linesWith(compiled, "instructions left to the interpreter")) {
    EXPECT_EQ(line.find("(type "), std::string::npos) << line;
  }
  const std::vector<std::string> left = testsupport::linesWith(compiled, "vorn: compile: totals: 0 methods compiled");
  ASSERT_FALSE(left.empty()) << compiled;
  for (const std::string& line : left) {
    EXPECT_NE(line.find("0 refused; instructions left to the interpreter: none"), std::string::npos) << line;
  }
  const std::vector<std::string> calls = testsupport::linesWith(compiled, "vorn: compile: totals: calls run on the interpreter");
  ASSERT_EQ(calls.size(), left.size()) << compiled;
  for (const std::string& line : calls) EXPECT_EQ(numbersIn(line), (std::vector<uint64_t>{0, 0})) << line;
}

// The class library's methods were compiled when vorn was built: every start places them from that
// code, each the first time it is called, whatever the threshold; nothing is compiled while the
// program runs, and the program prints what the interpreter prints.
TEST(CompiledSuite, TheLibraryRunsFromCodeCompiledWhenVornWasBuilt) {
  const std::string interpreted = runShapes({"-interpret"});
  ASSERT_EQ(testsupport::linesWith(interpreted, "shapes ").size(), 24u) << interpreted;
  const std::string compiled = runShapes({}, "1000000");
  EXPECT_EQ(testsupport::linesWith(compiled, "shapes "), testsupport::linesWith(interpreted, "shapes "));
  EXPECT_TRUE(testsupport::linesWith(compiled, "the class library's stored code is not used").empty()) << compiled;
  int starts = 0;
  for (const std::string& line : testsupport::linesWith(compiled, "vorn: compile: ")) {
    int methods = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "vorn: compile: %d methods of the class library run from stored cod%c", &methods,
                    &end) != 2) {
      continue;
    }
    ++starts;
    EXPECT_GT(methods, 2000) << line;
  }
  EXPECT_GT(starts, 0) << compiled;
  const std::vector<std::string> stops = testsupport::linesWith(compiled, "vorn: compile: at stop: ");
  ASSERT_FALSE(stops.empty()) << compiled;
  for (const std::string& line : stops) {
    int placed = 0, whileRunning = -1;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "vorn: compile: at stop: %d methods of the class library placed from stored code, %d",
                          &placed, &whileRunning),
              2)
        << line;
    EXPECT_GT(placed, 100) << line;
    EXPECT_EQ(whileRunning, 0) << line;
  }
  // On the interpreter nothing is placed.
  EXPECT_TRUE(testsupport::linesWith(interpreted, "vorn: compile:").empty()) << interpreted;
}

}  // namespace
