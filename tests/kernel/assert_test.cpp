/*
 * Tests VORN_ASSERT and VORN_ASSERT_AT. A failing check exits with kVornAssertExitStatus after
 * writing a CRLF-separated report to standard error that holds the path, the line in parentheses
 * and the expression text. A passing check has no effect.
 */
#include "kernel/vorn_assert.h"

#include <gtest/gtest.h>

TEST(AssertDeathTest, ReportNamesPathLineAndExpression) {
  // The debug output goes to standard error, so the report can be matched there.
  EXPECT_EXIT(VORN_ASSERT_AT(1 + 1 == 3, "src/vorn_os", 134, "d != (0)"),
              testing::ExitedWithCode(kVornAssertExitStatus),
              "\r\n\\*\\*\\* ASSERTION FAILED in src/vorn_os\\(134\\):\r\nd != \\(0\\)\r\n");
}

TEST(AssertDeathTest, PlainAssertReportsTheSourceExpression) {
  int* p = nullptr;
  // The pattern allows any line number, so the plain macro supplies this file's path and line and
  // the expression's source text itself.
  EXPECT_EXIT(VORN_ASSERT(p != nullptr), testing::ExitedWithCode(kVornAssertExitStatus),
              "assert_test\\.cpp\\([0-9]+\\):\r\np != nullptr\r\n");
}

TEST(AssertTest, PassingCheckDoesNothing) {
  int value = 5;
  VORN_ASSERT(value == 5);
  VORN_ASSERT_AT(value > 0, "src/vorn_os", 1, "value > 0");
  SUCCEED();
}
