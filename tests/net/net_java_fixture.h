// The fixture of the connection tests that run Java through the engine (net_java_tests): a UI
// thread whose main window hands the socket notifications to the port, a fresh connection manager,
// and a VM in either heap mode (normal, or the debug mode that collects and compacts at every
// allocation). Each test must leave no socket, connection-manager reference or TLS session behind.
#pragma once

#include <gtest/gtest.h>

#include "net/jpl_connmgr.h"
#include "net/jpl_tls.h"
#include "net/native_wait.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/net/port_harness.h"
#include "tests/wince/ui_support.h"

namespace vorn {

class NetJavaFixture : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    wince::connmgrReset();
    // The socket natives install the kernel's blocking-native protocol when the network starts.
    Vorn_waitProtocol = nullptr;
    g_mainWindow = ui_.window();
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    stopVm();
    EXPECT_EQ(jpl_connmgr_useCount(), 0) << "connection-manager references left";
    EXPECT_EQ(wince::winsockOpenSocketCount(), 0) << "sockets left open";
    EXPECT_EQ(jpl_tls_sessionCount(), 0) << "TLS sessions left";
    wince::connmgrReset();
    g_mainWindow = nullptr;
    Vorn_waitProtocol = nullptr;
  }

  nettest::UiThread ui_;
  uitest::Watchdog watchdog_{120};
};

}  // namespace vorn
