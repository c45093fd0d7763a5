// Compiled code as a MIDlet suite meets it in vorn: the differential program (shapes_suite/) run
// by the program itself prints the same numbers with every method compiled the first time it runs
// as with -interpret, where the interpreter runs everything.
#include <gtest/gtest.h>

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
std::string runShapes(const std::vector<std::string>& options, const char* after = "0") {
  testsupport::TempDeviceRoot root;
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

TEST(CompiledSuite, TheDifferentialProgramPrintsWhatTheInterpreterPrints) {
  const std::string interpreted = runShapes({"-interpret"});
  const std::string compiled = runShapes({});
  ASSERT_EQ(testsupport::linesWith(interpreted, "shapes ").size(), 20u) << interpreted;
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

}  // namespace
