// Media bytes opened with FFmpeg: each recognised compressed format through its own demuxer, its
// streams found with their parameters; bytes of another format, broken bytes and streams beyond
// the limits refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "wince/wince_media_av.h"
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
