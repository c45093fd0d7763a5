// Writes the clips of this folder that FFmpeg's command-line tool cannot make as they are needed:
// a 3GP whose video is Motion JPEG (a codec the media graph has no decoder for) and a 3GP whose
// H.263 and AAC tracks hold no samples. Not built with the project; see README.md.
//   g++ -std=c++17 make_clips.cpp $(pkg-config --cflags --libs libavformat libavcodec libavutil) && ./a.out
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstdlib>

namespace {

void check(int result, const char* what) {
  if (result < 0) {
    std::fprintf(stderr, "%s failed: %d\n", what, result);
    std::exit(1);
  }
}

// A muxer of `path`, branded 3GP: the 3GP muxer, or the MP4 muxer for codecs that one refuses.
AVFormatContext* openMuxer(const char* muxer, const char* path) {
  AVFormatContext* out = nullptr;
  check(avformat_alloc_output_context2(&out, nullptr, muxer, path), "output");
  check(av_opt_set(out->priv_data, "brand", "3gp5", 0), "brand");
  out->flags |= AVFMT_FLAG_BITEXACT;
  check(avio_open(&out->pb, path, AVIO_FLAG_WRITE), "open");
  return out;
}

AVCodecContext* openEncoder(AVCodecID id, AVFormatContext* out, AVStream** stream) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) check(-1, "encoder");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    c->width = 176;
    c->height = 144;
    c->time_base = {1, 5};
    c->pix_fmt = id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 10;
  } else {
    c->sample_rate = 8000;
    c->sample_fmt = codec->sample_fmts[0];
    c->bit_rate = 12000;
    c->time_base = {1, 8000};
    av_channel_layout_default(&c->ch_layout, 1);
  }
  c->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(c, codec, nullptr), "encoder open");
  *stream = avformat_new_stream(out, nullptr);
  check(avcodec_parameters_from_context((*stream)->codecpar, c), "parameters");
  (*stream)->time_base = c->time_base;
  return c;
}

// Ten frames (2 s at 5 a second) of Motion JPEG, red then blue, 176 x 144.
void motionJpeg(const char* path) {
  AVFormatContext* out = openMuxer("mp4", path);
  AVStream* stream = nullptr;
  AVCodecContext* c = openEncoder(AV_CODEC_ID_MJPEG, out, &stream);
  check(avformat_write_header(out, nullptr), "header");
  AVFrame* frame = av_frame_alloc();
  frame->width = c->width;
  frame->height = c->height;
  frame->format = c->pix_fmt;
  check(av_frame_get_buffer(frame, 0), "frame");
  AVPacket* packet = av_packet_alloc();
  for (int i = 0; i <= 10; ++i) {
    if (i < 10) {
      check(av_frame_make_writable(frame), "writable");
      const bool red = i < 5;
      const int planes[3] = {red ? 81 : 41, red ? 90 : 240, red ? 240 : 110};  // Y, Cb, Cr
      for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? c->height : c->height / 2;
        for (int y = 0; y < rows; ++y) {
          for (int x = 0; x < frame->linesize[p]; ++x) frame->data[p][y * frame->linesize[p] + x] = planes[p];
        }
      }
      frame->pts = i;
      frame->quality = c->global_quality;
    }
    check(avcodec_send_frame(c, i < 10 ? frame : nullptr), "send");
    while (avcodec_receive_packet(c, packet) == 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(out, packet), "write");
    }
  }
  check(av_write_trailer(out), "trailer");
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

// An H.263 video track and an AAC sound track, neither with a sample: a movie header and track
// headers that a muxer of fragments writes before its first fragment, and no fragment.
void noSamples(const char* path) {
  AVFormatContext* out = openMuxer("3gp", path);
  AVStream* video = nullptr;
  AVStream* sound = nullptr;
  AVCodecContext* v = openEncoder(AV_CODEC_ID_H263, out, &video);
  AVCodecContext* a = openEncoder(AV_CODEC_ID_AAC, out, &sound);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "empty_moov+frag_keyframe", 0);
  check(avformat_write_header(out, &options), "header");
  av_dict_free(&options);
  check(av_write_trailer(out), "trailer");
  avcodec_free_context(&v);
  avcodec_free_context(&a);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

}  // namespace

int main() {
  motionJpeg("red_blue_mjpeg.3gp");
  noSamples("no_samples.3gp");
  return 0;
}
