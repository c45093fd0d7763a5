// Media bytes opened with FFmpeg: each recognised compressed format through its own demuxer, its
// streams found with their parameters; bytes of another format, broken bytes and streams beyond
// the limits refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pcm_analysis.h"
#include "wince/wince_media_av.h"
#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<wince::AvMedia> openAs(wince::MediaFormat format, Bytes bytes, std::string* why) {
  return wince::AvMedia::open(format, std::make_shared<const Bytes>(std::move(bytes)), why);
}

TEST(MediaAv, OpensEachFormatThroughItsDemuxerAndFindsTheAudioStream) {
  struct Case {
    const char* file;
    wince::MediaFormat format;
    AVCodecID codec;
    int rate;
    int channels;
  };
  const Case cases[] = {
      {"sine1k.mp3", wince::MediaFormat::Mp3, AV_CODEC_ID_MP3, 22050, 1},
      {"sine440.aac", wince::MediaFormat::Adts, AV_CODEC_ID_AAC, 44100, 2},
      {"sine1k.m4a", wince::MediaFormat::Mp4, AV_CODEC_ID_AAC, 32000, 1},
      {"sine440.amr", wince::MediaFormat::Amr, AV_CODEC_ID_AMR_NB, 8000, 1},
      {"sine1k.awb", wince::MediaFormat::AmrWideband, AV_CODEC_ID_AMR_WB, 16000, 1},
      {"sine440.3gp", wince::MediaFormat::Mp4, AV_CODEC_ID_AMR_NB, 8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = fixture(c.file);
    wince::MediaInfo info;
    ASSERT_TRUE(wince::sniffMedia(bytes.data(), bytes.size(), &info));
    ASSERT_EQ(info.format, c.format);
    std::string why;
    auto media = openAs(info.format, bytes, &why);
    ASSERT_NE(media, nullptr) << why;
    ASSERT_NE(media->audio(), nullptr);
    EXPECT_EQ(media->video(), nullptr);
    const AVCodecParameters* p = media->audio()->codecpar;
    EXPECT_EQ(p->codec_id, c.codec);
    EXPECT_EQ(p->sample_rate, c.rate);
    EXPECT_EQ(p->ch_layout.nb_channels, c.channels);
    auto decoder = media->openDecoder(media->audio(), &why);
    EXPECT_NE(decoder, nullptr) << why;
  }
}

// A file is read only by the demuxer of the format it was recognised as, so bytes of another
// format, or a recognised file cut to its first bytes, open nothing.
TEST(MediaAv, RefusesBytesItsDemuxerCannotRead) {
  const Bytes mp3 = fixture("sine1k.mp3");
  const Bytes m4a = fixture("sine1k.m4a");
  struct Case {
    const char* what;
    wince::MediaFormat format;
    Bytes bytes;
  };
  const Case cases[] = {
      {"an MP4 read as AMR", wince::MediaFormat::Amr, m4a},
      {"an MP3 read as MP4", wince::MediaFormat::Mp4, mp3},
      {"an MP4 cut after 40 bytes", wince::MediaFormat::Mp4, Bytes(m4a.begin(), m4a.begin() + 40)},
      {"nothing", wince::MediaFormat::Mp3, Bytes{}},
      {"a WAVE file (never opened with FFmpeg)", wince::MediaFormat::Wave, mp3},
      {"a MIDI file (never opened with FFmpeg)", wince::MediaFormat::Midi, mp3},
  };
  for (const Case& c : cases) {
    std::string why;
    auto media = openAs(c.format, c.bytes, &why);
    EXPECT_TRUE(media == nullptr || media->audio() == nullptr) << c.what;
    if (media == nullptr) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
}

}  // namespace

namespace {

std::unique_ptr<wince::AudioDecoder> decoderOf(const Bytes& bytes, std::string* why) {
  wince::MediaInfo info;
  if (!wince::sniffMedia(bytes.data(), bytes.size(), &info)) {
    *why = "not recognised";
    return nullptr;
  }
  return wince::makeAudioDecoder(info, bytes, why);
}

// Every frame the decoder gives, in calls of `chunk` frames (odd, so calls end inside codec frames).
std::vector<int16_t> decodeAll(wince::AudioDecoder& d, size_t chunk = 999) {
  std::vector<int16_t> all;
  std::vector<int16_t> buffer(chunk * 2);
  while (all.size() / 2 < 20 * 44100) {
    const size_t got = d.render(buffer.data(), chunk);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got * 2));
    if (got < chunk) break;
  }
  return all;
}

struct Clip {
  const char* file;
  double hz;
  double level;       // of the sine at half the full scale, as FFmpeg's own tool decodes it
  uint32_t rate;      // the clip's own, at which it is given
  size_t frames;      // what FFmpeg's own tool decodes the file to at that rate
  size_t codecFrame;  // one frame of the codec
  bool mono;
};

// The speech codecs keep the pitch but not quite the level of a pure tone.
const Clip kClips[] = {
    {"sine1k.mp3", 1000, 1.0, 22050, 22050, 576, true},
    {"sine440.aac", 440, 1.0, 44100, 46080, 1024, false},
    {"sine1k.m4a", 1000, 1.0, 32000, 32768, 1024, true},
    {"sine440.amr", 440, 0.86, 8000, 8000, 160, true},
    {"sine1k.awb", 1000, 0.76, 16000, 16000, 320, true},
    {"sine440.3gp", 440, 0.86, 8000, 8000, 160, true},
};

// Each clip, at its own rate: its length within a codec frame of FFmpeg's own decoding and of the
// duration the recognition reads (which the player reports and ends at), the pitch of its sine by
// the zero crossings, the level of a sine at half the full scale, and mono given to both channels.
TEST(CompressedAudio, DecodesEachClipAtItsPitchLevelAndLength) {
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = fixture(c.file);
    wince::MediaInfo info;
    ASSERT_TRUE(wince::sniffMedia(bytes.data(), bytes.size(), &info));
    std::string why;
    auto decoder = wince::makeAudioDecoder(info, bytes, &why);
    ASSERT_NE(decoder, nullptr) << why;
    ASSERT_EQ(decoder->rate(), c.rate);
    const std::vector<int16_t> s = decodeAll(*decoder);
    EXPECT_NEAR(static_cast<double>(s.size() / 2), static_cast<double>(c.frames), static_cast<double>(c.codecFrame));
    EXPECT_NEAR(static_cast<double>(s.size() / 2), static_cast<double>(info.duration) * c.rate / 1e7,
                static_cast<double>(c.codecFrame));
    const std::vector<double> x = vorn::test::channel(s.data(), 2, c.rate / 5, c.rate * 4 / 5);
    EXPECT_NEAR(vorn::test::zeroCrossingHz(x, c.rate), c.hz, c.hz * 0.005);
    const double half = 0.5 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(vorn::test::rms(x), half * c.level, half * 0.08);
    const std::vector<double> right = vorn::test::channel(s.data(), 2, c.rate / 5, c.rate * 4 / 5, 1);
    EXPECT_NEAR(vorn::test::rms(right), half * c.level, half * 0.08);
    if (c.mono) {
      EXPECT_EQ(x, right) << "mono in both channels alike";
    }
  }
}

// A seek forward, back and past the end: the frames from the place are those a whole decoding
// has there, to the sample, and the media ends where it ended.
TEST(CompressedAudio, SeeksToTheFrame) {
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.file);
    std::string why;
    auto decoder = decoderOf(fixture(c.file), &why);
    ASSERT_NE(decoder, nullptr) << why;
    const std::vector<int16_t> whole = decodeAll(*decoder);
    const size_t length = whole.size() / 2;
    const size_t rate = c.rate;
    for (size_t at : {rate / 2, rate / 4, size_t{0}, rate * 2 / 3 + 1, length, length + 5000}) {
      decoder->seek(at);
      const std::vector<int16_t> rest = decodeAll(*decoder, 4096);
      ASSERT_EQ(rest.size() / 2, at < length ? length - at : 0) << at;
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + static_cast<ptrdiff_t>(2 * std::min(at, length)))) << at;
    }
  }
}

}  // namespace
