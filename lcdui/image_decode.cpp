// The format sniffer in front of the decoders, the decoders' shared steps of building an image,
// and the entry point of Image.createImage from data.
#include "lcdui/image_decode.h"

#include <cstring>
#include <initializer_list>

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/object_model.h"
#include "lcdui/lcdui_services.h"
#include "port/vorn_display.h"

namespace vorn {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool startsWith(const uint8_t* data, int32_t length, const uint8_t* prefix, int32_t count) {
  return length >= count && std::memcmp(data, prefix, static_cast<size_t>(count)) == 0;
}

// The Image the sink builds: the caller keeps it in a registered variable that a collection
// updates, so it is read again for every allocation.
ObjectHeader* sinkImage(ImageSink* sink) {
  return sink->context != nullptr ? *static_cast<ObjectHeader**>(sink->context) : nullptr;
}

// allocArray for the image the sink builds; the array's elements go into *slot and become an
// interior root.
template <class T>
DecodeResult allocInto(ImageSink* sink, int64_t n, int32_t which, T** slot) {
  if (n > INT32_MAX) return DecodeResult::outOfMemory;  // no Java array holds it
  ArrayObject* array = sink->allocArray(sinkImage(sink), static_cast<int32_t>(n), which);
  if (array == nullptr) return DecodeResult::outOfMemory;
  *slot = array->elements<T>();
  Vorn_pushInteriorRoot(slot, array);
  return DecodeResult::ok;
}

}  // namespace

DecodeResult lcdui_beginImage(ImageSink* sink, int64_t width, int64_t height, bool alphaPlane) {
  if (!decodableSize(width, height)) return DecodeResult::malformed;
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  const int32_t size = sink->descriptorSize(sink, w, h);
  DecodeResult r = allocInto(sink, size, 0, &sink->descriptor);
  if (r != DecodeResult::ok) return r;
  if (alphaPlane) {
    r = lcdui_addAlphaPlane(sink, width, height);
    if (r != DecodeResult::ok) return r;
  }
  // init returns 0 only without a descriptor, which the allocation above rules out.
  return sink->init(sink, w, h) != 0 ? DecodeResult::ok : DecodeResult::outOfMemory;
}

DecodeResult lcdui_addAlphaPlane(ImageSink* sink, int64_t width, int64_t height) {
  return allocInto(sink, width * height, 1, &sink->alpha);
}

DecodeResult lcdui_setPalette(ImageSink* sink, const uint32_t* colours, int32_t n) {
  sink->setPalette(sink, colours, n);
  return sink->palette != nullptr ? DecodeResult::ok : DecodeResult::outOfMemory;
}

namespace {
uint16_t pixelOf(uint32_t colour) { return Vorn_rgb888To565(colour & 0xFFFFFF); }
}  // namespace

int32_t lcdui_findPaletteColour(const uint32_t* palette, uint32_t count, uint16_t pixel, int32_t excluded) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t e = palette[k];
    if (static_cast<int32_t>(k) != excluded && (e >> 24) == 0 && pixelOf(e) == pixel) return static_cast<int32_t>(k);
  }
  return -1;
}

void lcdui_uniqueColour(uint32_t* palette, uint32_t count, uint32_t i) {
  const uint32_t entry = palette[i];
  const auto unique = [&](uint32_t candidate) {
    if (lcdui_findPaletteColour(palette, count, pixelOf(candidate), static_cast<int32_t>(i)) >= 0) return false;
    palette[i] = candidate;
    return true;
  };
  // k = 8 to 2047: channel k & 3 (0 blue, 1 green, 2 red, 3 none), moved down when k & 4, by k >> 3.
  for (uint32_t k = 8; k < 2048; ++k) {
    const uint32_t channel = k & 3;
    if (channel == 3) continue;
    const uint32_t shift = channel * 8;
    const int32_t step = static_cast<int32_t>(k >> 3);
    const int32_t v = static_cast<int32_t>((entry >> shift) & 0xFF) + ((k & 4) != 0 ? -step : step);
    if (v < 0 || v > 255) continue;
    if (unique((entry & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift)) return;
  }
  for (int32_t d = 1; d <= 255; ++d) {
    for (const int32_t signedStep : {d, -d}) {
      uint32_t candidate = entry & 0xFF000000u;
      for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int32_t v = static_cast<int32_t>((entry >> shift) & 0xFF) + signedStep;
        candidate |= static_cast<uint32_t>(v < 0 || v > 255 ? 0 : v) << shift;
      }
      if (unique(candidate)) return;
    }
  }
}

DecodeResult lcdui_decodeImage(ImageSink* sink, const uint8_t** data, int32_t length) {
  const uint8_t* d = *data;
  if (d == nullptr || length <= 0) return DecodeResult::malformed;
  if (length > 8 && startsWith(d, length, kPngSignature, 8)) return pngDecode(data, length, sink);
  if (length > 3 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return gifDecode(data, length, sink);
  if (length > 2 && d[0] == 0x00 && d[1] == 0x00) return wbmpDecode(data, length, sink);
  if (length > 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return jpegDecode(data, length, sink);
  return DecodeResult::malformed;
}

int32_t jpl_lcdui_decodeImage(ImageSink* sink, const uint8_t** data, int32_t length) {
  switch (lcdui_decodeImage(sink, data, length)) {
    case DecodeResult::ok:
      return 1;
    case DecodeResult::outOfMemory:
      VornKNI_ThrowByCode(kKniOutOfMemory);
    case DecodeResult::malformed:
      break;
  }
  VornKNI_ThrowByCode(kKniIllegalArgument);
}

}  // namespace vorn
