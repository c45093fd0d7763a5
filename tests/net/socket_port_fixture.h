// The socket port's test fixture: a started port with its UI thread (port_harness.h), which
// checks that every socket and connection reference is gone when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "tests/net/port_harness.h"

namespace nettest {

// A started socket port with its UI thread; every socket and connection reference must be gone
// when a test ends.
class SocketPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_waitProtocol = &kFakeProtocol;
    wince::connmgrReset();
    ASSERT_EQ(jpl_socket_init(), 0);
    g_mainWindow = ui_.window();
  }
  void TearDown() override {
    EXPECT_EQ(jpl_connmgr_useCount(), 0) << "connection-manager references left";
    EXPECT_EQ(wince::winsockOpenSocketCount(), 0) << "sockets left open";
    g_mainWindow = nullptr;
    wince::winsockResetHosts();
    WSACleanup();
  }
  UiThread ui_;
};

}  // namespace nettest
