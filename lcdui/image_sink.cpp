// The image sink's operations and the image budget.
#include "lcdui/image_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lcdui/raster.h"
#include "port/vorn_display.h"
#include "port/vorn_properties.h"

namespace vorn {

ImageBudget lcdui_imageBudget = {};

uint32_t lcdui_parseImageBufferLimit(const char* text, uint32_t previous) {
  if (text == nullptr || *text == '\0') return previous;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  int shift;
  switch (*end) {
    case '\0': shift = 0; break;
    case 'K': case 'k': shift = 10; break;
    case 'M': case 'm': shift = 20; break;
    default: return previous;
  }
  // The shifted value must fit in 31 bits: no bit at or above bit 31 - shift.
  if (errno == ERANGE || number < 0 || number >= (1LL << (31 - shift))) return previous;
  return static_cast<uint32_t>(number << shift);
}

void jpl_lcdui_releaseImageBuffer(ImageBuffer* buffer) {
  if (buffer == nullptr || buffer->bitmap == 0) return;
  const uint64_t size = lcdui_imageBytes(buffer->width, buffer->height);
  ImageBudget& budget = lcdui_imageBudget;
  budget.used = budget.used >= size ? budget.used - size : 0;
  Vorn_deleteDibSection(buffer);
}

namespace {

// Palettes always hold 256 entries (those beyond the decoder's count black), so that any byte
// indexes one.
constexpr int32_t kPaletteEntries = 256;

void freePalette(ImageSink* sink) {
  std::free(sink->palette);
  sink->palette = nullptr;
}

ImageBuffer* use(ImageSink* sink) {
  sink->current = sink->descriptor;
  return sink->descriptor;
}

void setPalette(ImageSink* sink, const uint32_t* colours, int32_t n) {
  use(sink);
  freePalette(sink);
  if (colours == nullptr || n <= 0) return;
  n = std::min(n, kPaletteEntries);
  sink->palette = static_cast<uint32_t*>(std::calloc(kPaletteEntries, sizeof(uint32_t)));
  if (sink->palette != nullptr) std::memcpy(sink->palette, colours, static_cast<size_t>(n) * sizeof(uint32_t));
}

int32_t descriptorSize(ImageSink* sink, int32_t, int32_t) {
  use(sink);
  return kImageDescriptorSize;
}

// Whether size more bytes fit the budget, after a collection and then a full collection.
void reserveBudget(uint64_t size) {
  ImageBudget& budget = lcdui_imageBudget;
  if (!budget.parsed) {
    budget.limit = lcdui_parseImageBufferLimit(Vorn_getProperty("com.vorn.imagebufferlimit"), budget.limit);
    budget.parsed = true;
  }
  const auto fits = [&] { return budget.limit == 0 || budget.used + size <= budget.limit; };
  if (fits()) return;
  VornKNI_CollectGarbage(0);
  if (fits()) return;
  VornKNI_CollectGarbage(1);
  if (fits()) return;
  VornKNI_ThrowByCode(18);
}

int32_t init(ImageSink* sink, int32_t width, int32_t height) {
  if (!imageSizeFits(width, height)) VornKNI_ThrowByCode(17);
  const uint64_t size = lcdui_imageBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  reserveBudget(size);
  ImageBuffer* d = use(sink);
  if (d == nullptr) return 0;
  d->width = static_cast<uint32_t>(width) & 0xFFFF;
  d->height = static_cast<uint32_t>(height) & 0xFFFF;
  d->flags = sink->isMutable != 0 ? kImageMutable : 0;
  Vorn_createDibSection(d);
  if (d->bitmap == 0) VornKNI_ThrowByCode(18);
  if (sink->isMutable != 0) {
    const GraphicsRecord white{0, 0, width, height, Vorn_rgb888To565(0xFFFFFF), kStrokeSolid, d};
    gfx_fillRect(white, 0, 0, width, height);
  }
  lcdui_imageBudget.used += size;
  return 1;
}

void setRow(ImageSink* sink, int32_t row, const uint8_t* data, const uint8_t* alphaRow, int32_t rgb) {
  ImageBuffer* d = use(sink);
  if (d == nullptr || sink->isMutable != 0 || d->pixels == 0 || data == nullptr) return;
  if (row < 0 || static_cast<uint32_t>(row) >= d->height) return;
  const int64_t width = d->width;
  if (alphaRow != nullptr && sink->alpha != nullptr) {
    d->flags |= kImageTransparent;
    std::memcpy(sink->alpha + width * row, alphaRow, static_cast<size_t>(width));
  }
  uint16_t* out = imageRow(*d, row);
  if (rgb != 0) {
    for (int64_t i = 0; i < width; ++i, data += 3) {
      out[i] = Vorn_rgb888To565(uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2]);
    }
  } else if (sink->palette == nullptr) {
    // RGB 3-3-2: each field at the top of its 8-bit channel.
    for (int64_t i = 0; i < width; ++i) {
      const uint32_t v = data[i];
      out[i] = Vorn_rgb888To565((v & 0xE0) << 16 | (v & 0x1C) << 11 | (v & 0x03) << 6);
    }
  } else {
    const uint32_t* palette = sink->palette;
    const uint16_t key = d->key;
    for (int64_t i = 0; i < width; ++i) {
      const uint32_t entry = palette[data[i]];
      out[i] = entry < 0x1000000u ? Vorn_rgb888To565(entry) : key;
    }
  }
}

void setRowIndexed(ImageSink* sink, int32_t row, const uint8_t* data) { setRow(sink, row, data, nullptr, 0); }

void copyTransparency(ImageBuffer* d, const ImageBuffer* source) {
  if ((source->flags & kImageTransparent) == 0) return;
  d->flags = static_cast<uint16_t>((d->flags & ~kImageAlphaBlend) | kImageTransparent |
                                   (source->flags & kImageAlphaBlend));
  if ((source->flags & kImageKeyColour) != 0) {
    d->key = source->key;
    d->flags |= kImageKeyColour;
  }
}

void copyFrom(ImageSink* sink, const ImageBuffer* source) {
  ImageBuffer* d = use(sink);
  if (d == nullptr || source == nullptr || d->pixels == 0 || source->pixels == 0) return;
  const uint32_t rows = std::min(d->height, source->height);
  if (d->stride > 0 && d->stride == source->stride) {
    std::memcpy(imagePixels(*d), imagePixels(*source), size_t{d->stride} * rows);
  } else {
    const size_t bytes = size_t{std::min(d->width, source->width)} * 2;
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(imageRow(*d, r), imageRow(*source, r), bytes);
  }
  copyTransparency(d, source);
}

void copyRegion(ImageSink* sink, const ImageBuffer* source, const uint8_t* sourceAlpha, int32_t x,
                int32_t y, int32_t width, int32_t height, int32_t transform) {
  ImageBuffer* d = use(sink);
  if (d == nullptr || source == nullptr) return;
  const GraphicsRecord g{0, 0, static_cast<int32_t>(d->width), static_cast<int32_t>(d->height), 0, kStrokeSolid, d};
  const int32_t result = gfx_drawRegion(g, *source, 0, 0, kAnchorTop | kAnchorLeft, x, y, width, height,
                                        transform, false, true, sourceAlpha, sink->alpha);
  if (result != kRasterOk) VornKNI_ThrowByCode(result);
  copyTransparency(d, source);
}

// What an alpha plane holds: whether any value was 0 and whether any lay strictly between.
struct AlphaSeen {
  bool zero = false;
  bool between = false;
};

// Sets the transparency flags for what the plane holds; an all-opaque plane is dropped.
void classifyAlpha(ImageSink* sink, ImageBuffer* d, AlphaSeen seen) {
  if (seen.between) {
    d->flags |= kImageTransparent | kImageAlphaBlend;
  } else if (seen.zero) {
    d->flags = static_cast<uint16_t>((d->flags | kImageTransparent) & ~kImageAlphaBlend);
  } else {
    d->flags &= static_cast<uint16_t>(~(kImageTransparent | kImageAlphaBlend));
    if (sink->dropAlpha != nullptr) sink->dropAlpha(sink);
  }
}

void setARGB(ImageSink* sink, const int32_t* rgb, int32_t width, int32_t height, int32_t processAlpha) {
  ImageBuffer* d = use(sink);
  if (d == nullptr || rgb == nullptr || d->pixels == 0) return;
  const int64_t w = std::min<int64_t>(std::max(width, 0), d->width);
  const int64_t h = std::min<int64_t>(std::max(height, 0), d->height);
  AlphaSeen seen;
  uint8_t* alpha = processAlpha != 0 ? sink->alpha : nullptr;
  for (int64_t r = 0; r < h; ++r) {
    const int32_t* in = rgb + r * width;
    uint16_t* out = imageRow(*d, r);
    for (int64_t i = 0; i < w; ++i) out[i] = Vorn_rgb888To565(static_cast<uint32_t>(in[i]));
    if (alpha == nullptr) continue;
    uint8_t* plane = alpha + r * d->width;
    for (int64_t i = 0; i < w; ++i) {
      const uint8_t a = static_cast<uint8_t>(static_cast<uint32_t>(in[i]) >> 24);
      plane[i] = a;
      seen.zero |= a == 0;
      seen.between |= a != 0 && a != 255;
    }
  }
  if (processAlpha == 0) {
    d->flags &= static_cast<uint16_t>(~kImageTransparent);
    return;
  }
  d->flags |= kImageTransparent;
  classifyAlpha(sink, d, seen);
}

void finishAlpha(ImageSink* sink) {
  ImageBuffer* d = use(sink);
  if (d == nullptr || (d->flags & kImageTransparent) == 0 || (d->flags & kImageKeyColour) != 0) return;
  AlphaSeen seen;
  if (sink->alpha != nullptr) {
    const uint8_t* a = sink->alpha;
    const uint64_t n = uint64_t{d->width} * d->height;
    for (uint64_t i = 0; i < n && !(seen.zero && seen.between); ++i) {
      seen.zero |= a[i] == 0;
      seen.between |= a[i] != 0 && a[i] != 255;
    }
  }
  classifyAlpha(sink, d, seen);
}

void setTransparent(ImageSink* sink, uint32_t colour, int32_t index) {
  ImageBuffer* d = use(sink);
  if (d == nullptr) return;
  d->flags |= kImageTransparent | kImageKeyColour;
  d->key = Vorn_rgb888To565(colour & 0xFFFFFF);
  if (index >= 0 && index < kPaletteEntries && sink->palette != nullptr) sink->palette[index] |= 0xFF000000u;
}

void getSize(ImageSink* sink, int32_t* width, int32_t* height) {
  const ImageBuffer* d = use(sink);
  if (width != nullptr) *width = d != nullptr ? static_cast<int32_t>(d->width) : 0;
  if (height != nullptr) *height = d != nullptr ? static_cast<int32_t>(d->height) : 0;
}

void destroy(ImageSink* sink) {
  freePalette(sink);
  std::free(sink);
}

}  // namespace

ImageSink* ImageSink_create(int32_t isMutable, SinkAllocArray allocArray, SinkDropAlpha dropAlpha,
                            void* context) {
  auto* sink = static_cast<ImageSink*>(std::calloc(1, sizeof(ImageSink)));
  if (sink == nullptr) return nullptr;
  sink->version = 8;
  sink->state = sink;
  sink->context = context;
  sink->setPalette = setPalette;
  sink->descriptorSize = descriptorSize;
  sink->init = init;
  sink->setRow = setRow;
  sink->setRowIndexed = setRowIndexed;
  sink->copyFrom = copyFrom;
  sink->dropAlpha = dropAlpha;
  sink->copyRegion = copyRegion;
  sink->setARGB = setARGB;
  sink->destroy = destroy;
  sink->getSize = getSize;
  sink->allocArray = allocArray;
  sink->setTransparent = setTransparent;
  sink->finishAlpha = finishAlpha;
  sink->isMutable = isMutable;
  return sink;
}

}  // namespace vorn
