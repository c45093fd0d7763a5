// The device's services as a MIDlet of the product image meets them, through the program vorn:
// the locale it starts in, the extension class (clipboard, CRC-32, deflate streams, language
// texts) and platform requests, whose phone calls and program starts the stand-in prints; players
// to their ends; video in a Form and on a Canvas, read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scripted_run.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/video_clips.h"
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

// The device demo asks for a suite's install: once the MIDlet has ended, the launcher carries the
// request out, and the script dismisses the Alert that says why the suite could not be installed and
// ends vorn with the launcher's Exit.
class DeviceDemo : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  int run(std::vector<std::string> args, std::string* output) {
    args.push_back("com.vorn.demo.DeviceDemo");
    return runScripted(VORN_PROGRAM, args,
                       "await 60000 printed vorn: Cannot install\nawait title Install\nkey SOFT1\n"
                       "await title MIDlets\nkey SOFT2\nkey UP\nkey SELECT\n",
                       output);
  }
};

// A run with a key script on a device root of its own.
class Recipe : protected testsupport::ScriptedRun {
 public:
  const testsupport::TempDeviceRoot& device() const { return root_; }
  int run(const std::vector<std::string>& args, const std::string& keys, std::string* output) {
    return runScripted(VORN_PROGRAM, args, keys, output);
  }
};

TEST_F(DeviceDemo, ReachesEveryServiceAndItsRequestsReachThePhone) {
  std::string output;
  ASSERT_EQ(run({}, &output), 0) << output;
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
      "device: video.snapshot.encodings=encoding=png",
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
  // A suite's URL is an install request, which the launcher carries out once the MIDlet has ended.
  EXPECT_EQ(linesWith(output, "vorn: file:///Temp/game.jad"),
            std::vector<std::string>{"vorn: file:///Temp/game.jad is installed when the running MIDlet has ended"})
      << output;
  const std::vector<std::string> install = linesWith(output, "vorn: Cannot install");
  ASSERT_EQ(install.size(), 1u) << output;
  EXPECT_EQ(install[0].rfind("vorn: Cannot install file:///Temp/game.jad: ", 0), 0u) << output;
}

// The key script of doc/services.md, run as the page runs it: on the device demo, whose install request
// cannot be carried out, and on `-ginstall` of a suite in the device's Temp folder. Each run shows
// the install's result, then says that the launcher waits for a choice (counting the new suite),
// and the keys sent after that line reach the launcher: Exit ends vorn with status 0.
TEST(DocsRecipes, TheKeyScriptEndsTheLauncherAfterItsInstall) {
  std::ifstream in(VORN_SOURCE_DIR "/doc/services.md", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string scriptStart = "cat > keys.txt <<'EOF'\n";
  const size_t begin = page.find(scriptStart);
  ASSERT_NE(begin, std::string::npos) << "the key script of doc/services.md";
  const size_t end = page.find("\nEOF\n", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string keys = page.substr(begin + scriptStart.size(), end - begin - scriptStart.size() + 1);
  const std::string command = "VORN_INPUT_SCRIPT=$PWD/keys.txt scripts/run.sh --headless ";
  struct Case {
    std::string args;
    std::string result;  // the install's line
    std::string waits;   // the launcher's
  };
  const Case cases[] = {
      {"com.vorn.demo.DeviceDemo", "vorn: Cannot install file:///Temp/game.jad: no such file",
       "vorn: launcher: 0 MIDlets; it waits for a choice"},
      {"-ginstall file:///Temp/game.jar", "vorn: installed Ending 1.0 of Vorn Tests",
       "vorn: launcher: 6 MIDlets; it waits for a choice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_NE(page.find(command + c.args + "\n", end), std::string::npos) << "doc/services.md runs the script so";
    Recipe recipe;
    std::ifstream jar(VORN_ENDING_SUITE, std::ios::binary);
    recipe.device().write("Temp/game.jar",
                          std::string((std::istreambuf_iterator<char>(jar)), std::istreambuf_iterator<char>()));
    std::vector<std::string> args;
    std::istringstream words(c.args);
    for (std::string word; words >> word;) args.push_back(word);
    std::string output;
    EXPECT_EQ(recipe.run(args, keys, &output), 0) << output;
    const size_t result = output.find(c.result);
    ASSERT_NE(result, std::string::npos) << output;
    const std::vector<std::string> waits = linesWith(output, "vorn: launcher: ");
    ASSERT_EQ(waits.size(), 1u) << output;
    EXPECT_EQ(waits[0].rfind(c.waits, 0), 0u) << output;
    EXPECT_LT(result, output.find("vorn: launcher: ")) << "the result comes first\n" << output;
  }
}

// The property is set from the UI language before the first MIDlet is made; a -D option still
// overrides it.
TEST_F(DeviceDemo, TheLocaleIsSetBeforeTheFirstMidletStarts) {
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
    std::string output;
    ASSERT_EQ(run(c.options, &output), 0) << output;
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

namespace {

// The demo's video: five vertical bars of 16 pixels, red, yellow, green, cyan and blue, that move
// along every five seconds.
constexpr uint32_t kBars[5] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};

// Whether a pixel has one of the bars' colours (each channel within the codec's and the screen's
// 16-bit rounding of full or none).
bool isBar(uint32_t pixel) {
  uint32_t rounded = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t c = (pixel >> shift) & 0xFF;
    if (c >= 0xE0) {
      rounded |= 0xFFu << shift;
    } else if (c > 0x1F) {
      return false;
    }
  }
  for (uint32_t bar : kBars) {
    if (bar == rounded) return true;
  }
  return false;
}

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// Where the screen shows the video, width 0 when it shows none: the rectangle around every pixel
// of a bar's colour, which such pixels must nearly fill (a scaled picture blends neighbouring bars
// along their edges).
Rect barsOn(const testsupport::Screen& s) {
  int left = s.width, right = -1, top = s.height, bottom = -1;
  long coloured = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (!isBar(s.at(x, y))) continue;
      ++coloured;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (coloured == 0) return {};
  const Rect r{left, top, right - left, bottom - top};
  if (coloured < 9L * r.width * r.height / 10) return {};
  return r;
}

std::string describe(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.left) + ", " +
         std::to_string(r.top) + ")";
}

class Video : public testsupport::ScriptedRun, public ::testing::Test {};

// A MIDlet plays a video of 80 x 64 pixels in a Form, then (Canvas, the left soft key) on a
// full-screen Canvas at display location (20, 40), twice as wide, hides it and shows it again
// (0, 0), shows another Form (5) and comes back (Back), and ends (1). The screens show the picture
// exactly at its display rectangles and nowhere else: in the form where the form lays its item
// out, under the line of text; on the canvas at the location asked for, the form's video gone with
// its closed player; nowhere while hidden or while the canvas is not shown.
TEST_F(Video, ShowsItsFramesAtItsDisplayRectangleInAFormAndOnACanvas) {
  using testsupport::Screen;
  // The video on the canvas, once the canvas has painted its dark grey; the canvas alone, dark grey
  // where the video was too.
  const auto shownOnCanvas = [](const Screen& s) { return barsOn(s).width == 160 && !isBar(s.at(230, 300)); };
  const auto hidden = [](const Screen& s) {
    return barsOn(s).width == 0 && !isBar(s.at(230, 300)) && s.at(100, 70) == s.at(230, 300);
  };
  testsupport::ScreenWatcher watcher(
      png_, {// Once the form has drawn its line of text above the item as well.
             {[](const Screen& s) {
                const Rect r = barsOn(s);
                return r.width == 80 && r.top > 22 && testsupport::inkRuns(s, r.top - 20, r.top - 2, 0, s.width / 2) > 5;
              },
              go("form")},
             {shownOnCanvas, go("canvas")},
             {hidden, go("hidden")},
             {shownOnCanvas, go("shown")},
             // Another Form: its white background, no video.
             {[](const Screen& s) { return barsOn(s).width == 0 && (s.at(120, 200) & 0xF0F0F0) == 0xF0F0F0; }, go("away")},
             {shownOnCanvas, go("back")}});
  std::string output;
  const int status = runScripted(VORN_PROGRAM, {"com.vorn.demo.VideoDemo"},
                                 "await printed video: playing in the form\n"
                                 "await file " + go("form") + "\n"
                                 "key SOFT1\n"
                                 "await printed video: playing on the canvas\n"
                                 "await file " + go("canvas") + "\n"
                                 "key 0\n"
                                 "await printed video: hidden\n"
                                 "await file " + go("hidden") + "\n"
                                 "key 0\n"
                                 "await printed video: shown\n"
                                 "await file " + go("shown") + "\n"
                                 "key 5\n"
                                 "await printed video: away from the canvas\n"
                                 "await file " + go("away") + "\n"
                                 "key SOFT1\n"  // Back
                                 "await printed video: back on the canvas\n"
                                 "await file " + go("back") + "\n"
                                 "key 1\n",
                                 &output);
  watcher.stop();
  ASSERT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {"video: playing in the form, 80x64",
                                             "video: playing on the canvas at 20,40, 160x64",
                                             "video: hidden",
                                             "video: shown",
                                             "video: away from the canvas",
                                             "video: back on the canvas",
                                             "video: done"};
  EXPECT_EQ(linesWith(output, "video: "), expected) << output;
  // Every line says whose it is: the MIDlet's console lines "[JAVA]...", the media graph player's
  // trace of its video window "[media] Set Visible = ...".
  std::istringstream printed(output);
  for (std::string line; std::getline(printed, line);) {
    EXPECT_TRUE(line.rfind("[JAVA]", 0) == 0 || line.rfind("[media] Set Visible = ", 0) == 0) << line;
  }

  const Screen form = watcher.seen(0);
  ASSERT_GT(form.width, 0);
  const Rect inForm = barsOn(form);
  EXPECT_EQ(inForm.height, 64) << describe(inForm);
  // The item starts a row of its own at the form's left margin, under the text's row, above the
  // soft-key bar.
  EXPECT_LT(inForm.left, 8) << describe(inForm);
  EXPECT_GT(inForm.top, 40) << describe(inForm);
  EXPECT_LT(inForm.top + inForm.height, form.height - 26) << describe(inForm);
  // Beside it and above it the form's own background, with the text's ink above.
  const uint32_t background = form.at(form.width - 10, inForm.top + 10);
  EXPECT_EQ(form.at(inForm.left + inForm.width, inForm.top + 10), background);
  EXPECT_GT(testsupport::inkRuns(form, inForm.top - 20, inForm.top - 2, 0, form.width / 2), 5) << "the text's row";

  const Screen canvas = watcher.seen(1);
  ASSERT_GT(canvas.width, 0);
  // Full screen: the canvas's origin is the screen's.
  const Rect onCanvas = barsOn(canvas);
  EXPECT_TRUE((onCanvas == Rect{20, 40, 160, 64})) << describe(onCanvas);
  const uint32_t grey = canvas.at(230, 300);  // the canvas's own dark grey
  EXPECT_FALSE(isBar(grey));
  for (const auto& [x, y] : {std::pair{19, 70}, std::pair{180, 70}, std::pair{100, 39}, std::pair{100, 104}}) {
    EXPECT_EQ(canvas.at(x, y), grey) << x << ", " << y;
  }
  // Hidden by the MIDlet and shown again; hidden while another Form is shown, and shown again
  // at its place when the canvas is back.
  EXPECT_GT(watcher.seen(2).width, 0) << "the video hidden";
  EXPECT_TRUE((barsOn(watcher.seen(3)) == Rect{20, 40, 160, 64})) << describe(barsOn(watcher.seen(3)));
  EXPECT_GT(watcher.seen(4).width, 0) << "another Form shown";
  EXPECT_TRUE((barsOn(watcher.seen(5)) == Rect{20, 40, 160, 64})) << describe(barsOn(watcher.seen(5)));
}

}  // namespace

// Each kind of player lists the controls the phone's media port really carries out: the volume
// for all, the tone sequence for the tone device, the video window for a video, the stop time and
// the rate for all that play through the media graph (not PCM, which the audio device plays), the
// metadata where the content's tags give some; getControl finds exactly those. A MIDI file plays
// through the media graph, which takes no single MIDI events, so no player has a MIDIControl and
// the MIDI device cannot be made; no player records, positions frames or changes pitch or tempo.
TEST(DeviceServices, PlayersListOnlyTheControlsThePhoneCarriesOut) {
  testsupport::TempDeviceRoot root;
  const std::vector<uint8_t> clip = vorn::test::readClip("red_blue_h263.3gp");
  root.write("Storage Card/clip.3gp", std::string(clip.begin(), clip.end()));
  std::string output;
  setenv("VORN_EXIT_REPORT", "1", 1);
  const int status = runVorn({"com.vorn.demo.ControlsDemo"}, &output);
  unsetenv("VORN_EXIT_REPORT");
  ASSERT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "controls: tone device: VolumeControl ToneControl StopTimeControl RateControl, getControl agrees",
      "controls: midi: VolumeControl StopTimeControl RateControl, getControl agrees",
      "controls: wav: VolumeControl MetaDataControl (title=Silence), getControl agrees",
      "controls: mp3: VolumeControl StopTimeControl RateControl MetaDataControl (author=vorn, title=Ten frames), "
      "getControl agrees",
      "controls: video: VolumeControl VideoControl StopTimeControl RateControl, getControl agrees",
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
