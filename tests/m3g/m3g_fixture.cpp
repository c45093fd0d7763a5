#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g::testing {

namespace {
int64_t blocksAtStart = 0;
}

void M3gTest::SetUp() {
  m3g_takePendingException();
  m3g_failAllocationsAfter(-1);
  blocksAtStart = m3g_liveBlocks();
}

void M3gTest::TearDown() {
  m3g_failAllocationsAfter(-1);
  EXPECT_EQ(takePending(), "") << "an exception was left pending";
  EXPECT_EQ(m3g_liveBlocks(), blocksAtStart) << "engine blocks leaked";
}

std::string M3gTest::takePending() {
  const char* name = m3g_takePendingException();
  return name == nullptr ? "" : name;
}

}  // namespace vorn::m3g::testing
