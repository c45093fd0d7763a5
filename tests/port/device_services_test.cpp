// The device's services as a MIDlet of the product image meets them, through the program vorn:
// the locale it starts in, the extension class (clipboard, CRC-32, deflate streams, language
// texts) and platform requests, whose phone calls and program starts the stand-in prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/media_samples.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

using testsupport::linesWith;

int runVorn(const std::vector<std::string>& args, std::string* output) {
  return testsupport::runProgram(VORN_PROGRAM, args, output);
}

// The UI language in the stand-in's registry.
void setUiLanguage(const testsupport::TempDeviceRoot& root, const char* langIdHex) {
  root.write("registry.txt", std::string("[HKEY_CURRENT_USER\\MUI]\n\"CurLang\"=dword:") + langIdHex + "\n");
}

TEST(DeviceServices, TheDemoMidletReachesEveryServiceAndItsRequestsReachThePhone) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runVorn({"com.vorn.demo.DeviceDemo"}, &output), 0) << output;
  const std::vector<std::string> expected = {
      "device: locale en-US",
      "device: clipboard caf\xC3\xA9, then null",  // reading empties it
      "device: crc32 abc 352441c2",                // zlib's crc32 of "abc"
      "device: zip 1000 bytes to 18 and back unchanged",
      "device: localized 4065 <unknown>",  // no language module on this machine
      // Defined, so that a game that splits them finds a list; nothing is captured or streamed.
      "device: microedition.media.version=1.1",
      "device: supports.mixing=true",
      "device: supports.audio.capture=false",
      "device: supports.video.capture=false",
      "device: supports.recording=false",
      "device: audio.encodings=",
      "device: video.encodings=",
      "device: video.snapshot.encodings=",
      "device: streamable.contents=",
      "device: request tel:123: must exit false",
      "device: request http://example.org/vorn: must exit false",
      "device: request file:///Temp/game.jad: must exit false",
      "device: request mailto:someone@example.org: not handled",
      "device: done"};
  EXPECT_EQ(linesWith(output, "device: "), expected) << output;
  // The UI thread takes the requests over: the call is dialled, the user is asked about the page
  // (the prompt's default, Yes, opens it) and the browser starts with the URL.
  EXPECT_EQ(linesWith(output, "[phone call]"), std::vector<std::string>{"[phone call] 123"}) << output;
  EXPECT_EQ(linesWith(output, "[message box]"), std::vector<std::string>{"[message box] <unknown> URL ?: http://example.org/vorn"})
      << output;
  EXPECT_EQ(linesWith(output, "[program start]"),
            std::vector<std::string>{"[program start] iexplore.exe \"http://example.org/vorn\""})
      << output;
  // A suite's URL is an install request, which the application manager answers.
  EXPECT_EQ(linesWith(output, "vorn: Cannot install"),
            std::vector<std::string>{"vorn: Cannot install file:///Temp/game.jad here: MIDlet suites are built into the "
                                     "image ahead of time"})
      << output;
}

// The property is set from the UI language before the first MIDlet is made; a -D option still
// overrides it.
TEST(DeviceServices, TheLocaleIsSetBeforeTheFirstMidletStarts) {
  struct Case {
    const char* langId;  // nullptr: no UI language in the registry
    std::vector<std::string> options;
    const char* locale;
  };
  const Case cases[] = {
      {nullptr, {}, "en-US"},
      {"00000407", {}, "de-DE"},
      {"00000c04", {}, "zh-CN"},  // Hong Kong maps to Chinese (PRC)
      {"00000809", {}, "en-US"},  // English variants are US English
      {"00000416", {}, "pt-BR"},
      {"0000040b", {}, "fi-FI"},
      {"00000407", {"-Dmicroedition.locale=fr-FR"}, "fr-FR"},
  };
  for (const Case& c : cases) {
    testsupport::TempDeviceRoot root;
    if (c.langId != nullptr) setUiLanguage(root, c.langId);
    std::vector<std::string> args = c.options;
    args.push_back("com.vorn.demo.DeviceDemo");
    std::string output;
    ASSERT_EQ(runVorn(args, &output), 0) << output;
    const std::vector<std::string> lines = linesWith(output, "device: locale");
    EXPECT_EQ(lines, std::vector<std::string>{std::string("device: locale ") + c.locale})
        << (c.langId != nullptr ? c.langId : "none") << "\n"
        << output;
  }
}

}  // namespace

// The media as a MIDlet meets it in vorn: a tone sequence and a MIDI file, each looped three times,
// reach END_OF_MEDIA three times and stop, and a hundred Manager.playTone notes each close their
// own player when they end, so that no player is left open when the program ends.
TEST(DeviceServices, PlayersReachTheirEndsAndPlayedTonesLeaveNoPlayerBehind) {
  testsupport::TempDeviceRoot root;
  std::string output;
  setenv("VORN_EXIT_REPORT", "1", 1);
  const int status = runVorn({"com.vorn.demo.MediaDemo"}, &output);
  unsetenv("VORN_EXIT_REPORT");
  ASSERT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      // Two eighth notes at 120 beats a minute; one quarter note of MIDI at the default tempo.
      "media: tone sequence END_OF_MEDIA at 500 ms 500 ms 500 ms, then prefetched",
      "media: midi END_OF_MEDIA at 500 ms 500 ms 500 ms, then prefetched",
      "media: 100 tones started",
      "media: after the tones END_OF_MEDIA at 500 ms, then prefetched",
      "media: done"};
  EXPECT_EQ(linesWith(output, "media: "), expected) << output;
  EXPECT_EQ(linesWith(output, "vorn: media "),
            (std::vector<std::string>{"vorn: media players open at exit: 0", "vorn: media COM uses at exit: 0"}))
      << output;
  const std::vector<std::string> report = linesWith(output, "vorn: at exit ");
  ASSERT_EQ(report.size(), 1u) << output;
  // Each player's records live in low memory too: what stays is the kernel's own, a few hundred bytes.
  size_t lowBytes = 0;
  ASSERT_EQ(std::sscanf(report[0].c_str(), "vorn: at exit %*d blocks of the 3D engine and %zu bytes", &lowBytes), 1)
      << report[0];
  EXPECT_LT(lowBytes, 1024u) << report[0];
}

// Each kind of player lists the controls the phone's media port really carries out: the volume
// for all, the tone sequence for the tone device, the video window for a video; a MIDI file plays
// through the media graph, which takes no single MIDI events, so no player has a MIDIControl and
// the MIDI device cannot be made.
TEST(DeviceServices, PlayersListOnlyTheControlsThePhoneCarriesOut) {
  testsupport::TempDeviceRoot root;
  const vorn::test::Bytes clip = vorn::test::makeMp4(176, 144, 2000);
  root.write("Storage Card/clip.3gp", std::string(clip.begin(), clip.end()));
  std::string output;
  setenv("VORN_EXIT_REPORT", "1", 1);
  const int status = runVorn({"com.vorn.demo.ControlsDemo"}, &output);
  unsetenv("VORN_EXIT_REPORT");
  ASSERT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "controls: tone device: VolumeControl ToneControl, no MIDIControl",
      "controls: midi: VolumeControl, no MIDIControl",
      "controls: wav: VolumeControl, no MIDIControl",
      "controls: video: VolumeControl VideoControl, no MIDIControl",
      "controls: midi device: MediaException no MIDI device: MIDI plays from files only",
      "controls: done",
      // The MIDlet ended with its MIDI player looping: the application manager closed it, and
      // with it went the media graph, its spool file and the COM use.
      "controls: left playing: closed"};
  EXPECT_EQ(linesWith(output, "controls: "), expected) << output;
  EXPECT_EQ(linesWith(output, "vorn: media "),
            (std::vector<std::string>{"vorn: media players open at exit: 0", "vorn: media COM uses at exit: 0"}))
      << output;
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(root.host("Temp"), ec)) << "spool files left behind";
}
