// The media graph's video: the pictures of a 3GP/MP4 file's video track (H.263, MPEG-4 Visual,
// H.264) decoded with FFmpeg (wince_media_av), frame by frame at the times the graph asks for. Not part of the
// platform interface (the graph of wince_dshow.cpp, its tests and fuzz target use it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wince {

// The largest picture decoded or drawn, each side and in all: larger declared or decoded sizes are
// refused before anything of their size is allocated.
constexpr int32_t kMaxVideoSide = 4096;
constexpr int64_t kMaxVideoPixels = int64_t{4096} * 2304;

class VideoDecoder {
 public:
  // A decoder of the first video track of the file's bytes, positioned before its first frame;
  // null with `why` saying why when there is none it can decode (no video track, another codec, a
  // picture size out of bounds, a file FFmpeg cannot read).
  static std::unique_ptr<VideoDecoder> open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* why);

  virtual ~VideoDecoder() = default;

  // The picture size the track declares.
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;

  // Makes the current frame the one shown at `position` (100-ns units from the start): the last
  // frame that starts at or before it, the first frame for a position before it, the last one for
  // a position past the end. Frames passed over are decoded but never converted; a position
  // before the current frame, or far after it, seeks to the key frame before it and decodes on
  // from there. True when the current frame changed.
  virtual bool showAt(int64_t position) = 0;

  // When the frame after the current one starts (100-ns units), -1 when none is known to follow.
  virtual int64_t nextFrameTime() = 0;

  // Whether a frame is current.
  virtual bool hasFrame() const = 0;

  // The part of the current frame at (left, top), sourceWidth x sourceHeight (clipped to the
  // frame), scaled to width x height pixels of 0x00RRGGBB, rows `stride` pixels apart. False (and
  // `out` untouched) without a current frame or for a size out of bounds.
  virtual bool draw(int32_t left, int32_t top, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                    int32_t height, uint32_t* out, size_t stride) = 0;
};

}  // namespace wince
