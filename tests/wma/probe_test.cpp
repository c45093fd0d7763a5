// The messaging and push APIs as a MIDlet meets them, through vorn and the probe MIDlets of
// vorn.wmaprobe (probe/), with texts sent to the phone's own number over the model network: a port
// opened twice, texts of several segments received whole, messages too long for any number of
// segments, a listener set while messages wait, a segment the network loses, and PushRegistry's
// documented exceptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

// A probe's whole run, the minute a lost segment is waited for and a loaded machine included.
constexpr int kRunMs = 200000;

struct ProbeRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
};

ProbeRun runProbe(const std::string& midlet, const std::string& registry = "") {
  testsupport::TempDeviceRoot root;
  if (!registry.empty()) root.write("registry.txt", registry);
  testsupport::VornChild child(VORN_PROGRAM, {VORN_WMA_PROBE_SUITE, midlet}, {{"VORN_DEVICE_ROOT", root.path()}});
  ProbeRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  r.lines = child.lines("probe: ");
  return r;
}

TEST(MessagingProbe, PortsLongTextsTooLongMessagesAndListeners) {
  const ProbeRun r = runProbe("Messaging");
  const std::vector<std::string> expected = {
      "probe: second open: java.io.IOException: Port 5440 is open already",
      "probe: first receives: \"to the first\"",
      "probe: reopened receives: \"after the close\"",
      "probe: text in 2 segments: 160 characters, as sent",
      "probe: text in 2 segments: 100 characters, as sent",
      "probe: text in 1 segments: 1 characters, as sent",
      "probe: too long a text: java.lang.IllegalArgumentException, segments 0",
      "probe: too long a binary message: java.lang.IllegalArgumentException, segments 0",
      "probe: listeners: the first told of 2, the new one of 2 waiting; read \"one\" \"two\"",
      "probe: done",
  };
  EXPECT_EQ(r.lines, expected) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

// The network loses the second of three segments: the phone waits a minute for it, then delivers
// the first and the third as one message.
TEST(MessagingProbe, AMessageWithoutASegmentArrivesAfterAMinuteWithTheOthers) {
  const ProbeRun r = runProbe("Missing Segment",
                              "[HKEY_LOCAL_MACHINE\\System\\Standin\\Messaging]\n\"LoseSegment\"=dword:00000002\n");
  const std::vector<std::string> expected = {
      "probe: without its second segment: 155 characters, the first and the last segment, after a minute: true",
      "probe: done",
  };
  EXPECT_EQ(r.lines, expected) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(PushProbe, RegistrationsRefusedAsTheApiStates) {
  const ProbeRun r = runProbe("Push");
  const std::vector<std::string> expected = {
      "probe: a class of the suite that is no MIDlet: java.lang.ClassNotFoundException",
      "probe: a MIDlet of the library: java.lang.ClassNotFoundException",
      "probe: a class of the library: java.lang.ClassNotFoundException",
      "probe: no class: java.lang.ClassNotFoundException",
      "probe: a client socket: java.lang.IllegalArgumentException",
      "probe: a client SMS address: java.lang.IllegalArgumentException",
      "probe: a socket without a port: java.lang.IllegalArgumentException",
      "probe: a socket port of 0: java.lang.IllegalArgumentException",
      "probe: an SMS port past 65535: java.lang.IllegalArgumentException",
      "probe: no scheme: java.lang.IllegalArgumentException",
      "probe: a datagram port: javax.microedition.io.ConnectionNotFoundException",
      "probe: an SMS port: registered",
      "probe: the same SMS port again: java.io.IOException",
      "probe: a socket port: registered",
      "probe: registered: vorn.wmaprobe.PushProbe vorn.wmaprobe.MessagingProbe null",
      "probe: an alarm for a class that is no MIDlet: java.lang.ClassNotFoundException",
      "probe: an alarm for a MIDlet of the library: java.lang.ClassNotFoundException",
      "probe: an alarm: set, before 0",
      "probe: the alarm again: set, before 4102444800000",
      "probe: unregistered: true true false",
      "probe: done",
  };
  EXPECT_EQ(r.lines, expected) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
