#include "tests/lcdui/decode_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/low_memory.h"
#include "kernel/native_call_state.h"
#include "kernel/object_model.h"
#include "lcdui/image_decode.h"
#include "lcdui/raster.h"

namespace vorn::test {

namespace {

// The byte arrays of one decode, freed at its end.
std::vector<ArrayObject*>* g_arrays = nullptr;
bool g_alphaDropped = false;

ArrayObject* allocArray(ObjectHeader*, int32_t n, int32_t) {
  if (n < 0) return nullptr;
  auto* array = static_cast<ArrayObject*>(Vorn_lowAllocZeroed(sizeof(ArrayObject) + static_cast<size_t>(n)));
  if (array == nullptr) VornKNI_ThrowByCode(kKniOutOfMemory);  // as the natives' callback does
  array->length = n;
  g_arrays->push_back(array);
  return array;
}

void dropAlpha(ImageSink*) { g_alphaDropped = true; }

DecodeResult run(Decoder decoder, ImageSink* sink, const uint8_t** data, int32_t length) {
  switch (decoder) {
    case Decoder::png: return pngDecode(data, length, sink);
    case Decoder::gif: return gifDecode(data, length, sink);
    case Decoder::wbmp: return wbmpDecode(data, length, sink);
    case Decoder::jpeg: return jpegDecode(data, length, sink);
    case Decoder::sniffer: break;
  }
  return lcdui_decodeImage(sink, data, length);
}

// A root stack for the decoders' interior roots while no VM runs.
struct OwnRootStack {
  NativeCallWord region[128];
  NativeContext context{};
  NativeContext* previous;
  OwnRootStack() : previous(Vorn_currentContext()) {
    Vorn_contextInitRegion(&context, region, sizeof region, nullptr);
    Vorn_contextSwitch(&context);
  }
  ~OwnRootStack() {
    Vorn_contextSwitch(previous);
    Vorn_contextRelease(&context);
  }
};

// One decode; the image is read back into *readBack when it is given, its pixels when it has no
// more than maxPixels.
int32_t decode(const uint8_t* data, size_t size, Decoder decoder, Decoded* readBack, size_t maxPixels) {
  Decoded out;
  if (size > INT32_MAX) return out.result;
  std::vector<ArrayObject*> arrays;
  g_arrays = &arrays;
  g_alphaDropped = false;
  // No budget here; a VM's budget of the same process is left as it was.
  const ImageBudget budget = lcdui_imageBudget;
  lcdui_imageBudget = ImageBudget{0, 0, true};
  OwnRootStack roots;
  ObjectHeader* image = nullptr;
  ImageSink* sink = ImageSink_create(0, allocArray, dropAlpha, &image);
  // The decoders read through this pointer as through the natives' registered data pointer.
  const uint8_t* cursor = data;
  {
    NativeRootScope scope;
    try {
      switch (run(decoder, sink, &cursor, static_cast<int32_t>(size))) {
        case DecodeResult::ok: out.result = 1; break;
        case DecodeResult::malformed: out.result = kKniIllegalArgument; break;
        case DecodeResult::outOfMemory: out.result = kKniOutOfMemory; break;
      }
    } catch (const JavaThrow&) {
      // Without a VM the only exception the sink can throw is the preallocated OutOfMemoryError.
      out.result = kKniOutOfMemory;
    }
  }
  ImageBuffer* d = sink->descriptor;
  if (readBack != nullptr && out.result == 1 && d != nullptr) {
    out.width = d->width;
    out.height = d->height;
    out.flags = d->flags;
    out.key = d->key;
    const uint8_t* alpha = (d->flags & kImageTransparent) != 0 && (d->flags & kImageKeyColour) == 0 && !g_alphaDropped
                               ? sink->alpha
                               : nullptr;
    out.alphaPlane = alpha != nullptr;
    const size_t n = size_t{d->width} * d->height;
    out.pixelsRead = n <= maxPixels;
    if (out.pixelsRead) {
      out.argb.resize(n);
      out.pixels.resize(n);
    }
    if (out.pixelsRead && n > 0 && d->pixels != 0) {
      gfx_getRGB(reinterpret_cast<int32_t*>(out.argb.data()), static_cast<int32_t>(n), 0, d->width, 0, 0, d->width,
                 d->height, *d, alpha);
      for (uint32_t y = 0; y < d->height; ++y) {
        std::memcpy(out.pixels.data() + size_t{y} * d->width, imageRow(*d, y), size_t{d->width} * 2);
      }
    }
  }
  if (d != nullptr) jpl_lcdui_releaseImageBuffer(d);
  sink->destroy(sink);
  for (ArrayObject* a : arrays) Vorn_lowFree(a);
  g_arrays = nullptr;
  lcdui_imageBudget = budget;
  const int32_t result = out.result;
  if (readBack != nullptr) *readBack = std::move(out);
  return result;
}

}  // namespace

Decoded decodeOutsideVm(const uint8_t* data, size_t size, Decoder decoder) {
  Decoded out;
  decode(data, size, decoder, &out, SIZE_MAX);
  return out;
}

int32_t decodeWithoutReadBack(const uint8_t* data, size_t size, Decoder decoder) {
  return decode(data, size, decoder, nullptr, 0);
}

std::string decodedImageFaults(const Decoded& image) {
  if (image.result != 1) return "";
  if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    return "size outside 1 to 65535";
  }
  const uint16_t f = image.flags;
  if ((f & ~(kImageTransparent | kImageAlphaBlend | kImageKeyColour)) != 0) return "flags of a mutable image";
  if ((f & (kImageAlphaBlend | kImageKeyColour)) != 0 && (f & kImageTransparent) == 0) return "transparency bits without flag 2";
  if ((f & kImageAlphaBlend) != 0 && (f & kImageKeyColour) != 0) return "key colour and blending";
  if ((f & kImageTransparent) != 0 && (f & kImageKeyColour) == 0 && !image.alphaPlane) return "flag 2 without a plane";
  if (!image.pixelsRead) return "";
  if (image.argb.size() != size_t{image.width} * image.height) return "pixels missing";
  bool between = false;
  for (uint32_t v : image.argb) between |= (v >> 24) != 0 && (v >> 24) != 255;
  if (between != ((f & kImageAlphaBlend) != 0)) return "flag 4 does not match the alpha values";
  return "";
}

int fuzzDecode(const uint8_t* data, size_t size, Decoder decoder) {
  // Images of millions of pixels still decode under the sanitizers, but reading every pixel back
  // would make such an input take seconds.
  constexpr size_t kMaxPixelsReadBack = size_t{1} << 20;
  Decoded image;
  decode(data, size, decoder, &image, kMaxPixelsReadBack);
  const std::string fault = decodedImageFaults(image);
  if (!fault.empty()) {
    std::fprintf(stderr, "decoded image broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace vorn::test
