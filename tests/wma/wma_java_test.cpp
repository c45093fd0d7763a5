// The messaging and push classes through the engine (com/vorn/wma/MessagingJavaTest of the test
// image) over the stand-in's model network and a device folder of the test's own: messages sent and
// received through Connector, registrations at run time and by install and update, and a push
// registration that wakes its MIDlet, from the SMS to the text the MIDlet reads.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/builder/image_builder.h"
#include "kernel/engine.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/suite_image.h"
#include "kernel/vorn_upcall.h"
#include "net/push_internal.h"
#include "net/push_registry.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "tests/wince/ui_support.h"
#include "tests/wma/wma_harness.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/wma/MessagingJavaTest";
constexpr char16_t kMidlet[] = u"com.vorn.wma.MessagingJavaTest";

std::u16string textOf(const ObjectHeader* object) {
  const auto* s = reinterpret_cast<const StringObject*>(object);
  return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
}

// The probe suite's image over the test image, as vorn makes it when it installs the suite (made
// once for the whole program).
const std::vector<uint8_t>& probeSuiteImage() {
  static const std::vector<uint8_t> image = [] {
    std::ifstream in(VORN_WMA_LINK, std::ios::binary);
    const std::vector<uint8_t> link((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return imagebuild::buildSuiteImage(imagebuild::SuiteInput{VORN_WMA_PROBE_SUITE, ""}, link.data(), link.size()).image;
  }();
  return image;
}

// The probe suite's image as the next VM start takes it (vorn hands over the mapped file).
class ProbeImageFile : public SuiteImageFile {
 public:
  const uint8_t* data() const override { return probeSuiteImage().data(); }
  size_t size() const override { return probeSuiteImage().size(); }
};

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class MessagingJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The probe suite is the one this run is for.
    ASSERT_EQ(checkSuiteImage(probeSuiteImage()), "");
    setNextSuiteImage(std::make_unique<ProbeImageFile>(), true);
    device_.write("Windows/appdb/.keep", "");
    wince::registryReset();
    wince::smsReset();
    wince::wapReset();
    wince::smsSetOwnNumber(u"+15550100");
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    push_shutdown();
    wma_closeAll();
    stopVm();
    EXPECT_EQ(wma_openPortCount(), 0);
    EXPECT_EQ(push_watcherRunning(), 0);
    wince::smsReset();
    wince::wapReset();
  }

  static uint64_t call(const char* method, std::vector<uint32_t> args = {}) {
    return engine::callJava(methodOf(kTestClass, method), args.data());
  }
  static int32_t callInt(const char* method) { return static_cast<int32_t>(call(method)); }
  static std::u16string callText(const char* method) {
    return textOf(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(call(method))));
  }
  // Calls a method with String arguments made from the texts (each stays a root while the next is
  // made) and leading words.
  static uint64_t callWithTexts(const char* method, std::vector<std::u16string> texts, std::vector<uint32_t> trailing = {}) {
    NativeRootScope scope;
    std::vector<StringObject*> strings(texts.size(), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      strings[i] = VornKNI_NewStringFromChars(texts[i].data(), static_cast<int32_t>(texts[i].size()));
      scope.push(&strings[i]);
    }
    std::vector<uint32_t> args;
    for (StringObject* s : strings) args.push_back(wordFromPointer(s));
    args.insert(args.end(), trailing.begin(), trailing.end());
    return engine::callJava(methodOf(kTestClass, method), args.data());
  }

  std::string list() const { return device_.read("Windows/appdb/pushlist.txt"); }

  testsupport::TempDeviceRoot device_;
  uitest::Watchdog watchdog_{60};
};

TEST_P(MessagingJava, SendAndReceiveThroughConnector) {
  EXPECT_EQ(callWithTexts("sendText", {u"sms://+4917012345:5000", std::u16string(161, u'a')}), 2u);
  auto sent = wince::smsSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data.size(), 145u * 2);
  EXPECT_EQ(sent[0].header.size(), 11u) << "port and concatenation";
  EXPECT_EQ(sent[0].encoding, SMSDE_GSM);
  EXPECT_EQ(sent[1].data.size(), 16u * 2);

  wince::smsReset();
  wince::smsSetOwnNumber(u"+15550100");
  EXPECT_EQ(callWithTexts("sendText", {u"sms://0301234", u"h\u00e9llo"}), 1u);
  sent = wince::smsSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].encoding, SMSDE_UCS2);
  EXPECT_EQ(sent[0].destinationType, SMSAT_NATIONAL);
  EXPECT_TRUE(sent[0].header.empty());

  EXPECT_EQ(callWithTexts("sendBinary", {u"sms://+4917012345:2948"}, {10}), 0u);
  const auto datagrams = wince::wapSent();
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0].destination, u"+4917012345");
  EXPECT_EQ(datagrams[0].destinationPort, 2948u);
  EXPECT_EQ(datagrams[0].data.size(), 10u);

  wince::smsInject(wmatest::textSms(u"+4917012345", u"hello", wmatest::portHeader(5000, 3000)));
  EXPECT_EQ(textOf(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(callWithTexts("receiveOne", {u"sms://:5000"})))),
            u"sms://+4917012345:3000|hello|true");
  wince::InboundSms raw;
  raw.provider = wince::SmsProvider::kRaw;
  raw.sender = u"+4917000000000000000";  // longer than the holder's 16-byte address array
  raw.data = {1, 2};
  raw.header = wmatest::portHeader(5001);
  wince::smsInject(raw);
  EXPECT_EQ(textOf(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(callWithTexts("receiveOne", {u"sms://:5001"})))),
            u"sms://+4917000000000000000|1,2,|true");
  EXPECT_EQ(callInt("refusedUrls"), 0);
}

TEST_P(MessagingJava, RegistrationsAtRunTime) {
  EXPECT_EQ(callInt("registrations"), 0);
  EXPECT_EQ(list(), "") << "the unregistration and the cleared alarm are on the disk when the calls return";
  push_cleanupAfterRun();
  EXPECT_EQ(list(), "") << "the unregistered connection and the cleared alarm stay gone";
  EXPECT_EQ(push_firstEntry(), nullptr);
}

TEST_P(MessagingJava, UpdateKeepsWhatItRepeatsAndDropsTheRest) {
  call("install");
  EXPECT_EQ(list(),
            "Psms://:5001,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n"
            "Psms://:5000,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n");
  EXPECT_EQ(wma_openPortCount(), 2) << "committed registrations are open";
  call("update");
  EXPECT_EQ(list(),
            "Psms://:5002,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n"
            "Psms://:5000,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n");
  EXPECT_EQ(wma_openPortCount(), 2) << "5001 closed, 5002 opened";
}

// With no MIDlet running, an SMS for a registered port makes push event 1100, the application
// manager launches the registration's MIDlet and the MIDlet reads the text; the registration
// survives the run and a restart.
TEST_P(MessagingJava, PushRegistrationWakesItsMidlet) {
  call("install");
  push_shutdown();  // the program ends
  EXPECT_EQ(push_firstEntry(), nullptr);
  push_load(true);  // and starts again: the run loop loads and opens the registrations
  PushEntry* entry = push_firstEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(std::string(entry->line()), "Psms://:5001,*,com.vorn.wma.MessagingJavaTest,suite-1,0012");
  entry = entry->next;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->state, kStateWaiting);

  call("listen");
  wince::smsInject(wmatest::textSms(u"+4917012345", u"wake up", wmatest::portHeader(5000)));
  // The watcher's pass (the test makes it rather than wait for the thread's 5000 ms pause).
  for (int i = 0; i < 100 && entry->state != kStateReady; ++i) push_watchPass();
  ASSERT_EQ(entry->state, kStateReady);
  // The watcher thread may have been the one to find the message, and be between marking the
  // entry ready and posting its event: one more pass takes the registry's lock after it.
  push_watchPass();
  EXPECT_EQ(entry->notify, kNotifyPosted);
  // The run step hands the push event to the Java dispatcher; the event thread delivers it.
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  EXPECT_EQ(callText("deliverEvents"), std::u16string(u"sms://:5000|") + kMidlet + u"|suite-1");
  EXPECT_EQ(entry->notify, kNotifyTaken);

  EXPECT_EQ(callText("midletReads"), u"sms://+4917012345|wake up");
  EXPECT_EQ(entry->inUse, 1);
  EXPECT_EQ(entry->state, kStateWaiting) << "its queue was read";
  EXPECT_EQ(callInt("openedTwice"), 0);
  call("midletEnds");

  // The run ends.
  push_cleanupAfterRun();
  wma_closeAll();
  EXPECT_EQ(entry->inUse, 0) << "no MIDlet has it open";
  EXPECT_EQ(entry->state, kStateWaiting) << "watched again";
  EXPECT_EQ(entry->notify, kNotifyLaunched);
  EXPECT_EQ(list(),
            "Psms://:5001,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n"
            "Psms://:5000,*,com.vorn.wma.MessagingJavaTest,suite-1,0012\n");
  push_shutdown();
  push_load(true);
  ASSERT_NE(push_firstEntry(), nullptr);
  EXPECT_NE(push_firstEntry()->next, nullptr) << "still registered after a restart";
}

INSTANTIATE_TEST_SUITE_P(Heap, MessagingJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
