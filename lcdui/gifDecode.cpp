// The GIF decoder: GIF87a and GIF89a, the first image only, LZW with codes up to 12 bits,
// interlaced rows, one transparent colour from the graphic control extension.
//
// The image is the logical screen: a first frame smaller than the screen is placed at its left
// and top, and the pixels it does not cover take the transparent index when the frame has one,
// else the background colour of the global colour table, else index 0. The transparent colour is
// made unique in RGB565 before it becomes the key colour. A frame that reaches
// beyond the screen, a stream without a colour table, a minimum code size above 11 and data that
// ends before the frame's last row are refused as malformed.
#include <cstring>
#include <memory>
#include <new>

#include "lcdui/image_decode.h"
#include "port/vorn_display.h"

namespace vorn {

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kStackSlots = kMaxCodes + 1;

// The string tables: one set for the process, used by the VM thread only, cleared for every
// image. Strings are written out backwards from their lengths, or through the explicit stack when
// they cross rows; never by recursion.
struct LzwTables {
  int16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint32_t length[kMaxCodes];  // pixels of each entry's string
  uint8_t stack[kStackSlots];
};
LzwTables lzw;

struct GifState {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  uint8_t screenFlags = 0;
  uint8_t background = 0;
  uint32_t globalPalette[256] = {};
  int32_t globalCount = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t frameFlags = 0;
  uint32_t localPalette[256] = {};
  int32_t localCount = 0;
  uint8_t controlFlags = 0;
  uint8_t transparentIndex = 0;
};

uint32_t readLe16(DecodeInput& in) {
  const uint32_t low = in.byte();
  return low | uint32_t{in.byte()} << 8;
}

// A colour table of 2 << (flags & 7) entries; false when the data does not hold it.
bool readColourTable(DecodeInput& in, uint8_t flags, uint32_t* palette, int32_t& count) {
  count = 2 << (flags & 7);
  if (in.remaining < 3 * count) return false;
  const uint8_t* p = in.at();
  for (int32_t i = 0; i < count; ++i, p += 3) palette[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  in.skip(3 * count);
  return true;
}

// Data sub-blocks up to the terminating size 0 (or the end of the data); false when a sub-block
// runs past the end.
bool skipSubBlocks(DecodeInput& in) {
  for (;;) {
    const uint8_t n = in.byte();
    if (n == 0) return true;
    if (n > in.remaining) return false;
    in.skip(n);
  }
}

// The frame's LZW data into the sink (the input at the minimum code size).
DecodeResult gif_decodeLzw(DecodeInput& in, ImageSink* sink, const GifState& g) {
  const int32_t minimumCodeSize = in.byte();
  if (minimumCodeSize > 11) return DecodeResult::malformed;  // codes would outgrow the tables
  const uint32_t* palette = (g.frameFlags & 0x80) != 0 ? g.localPalette : g.globalPalette;
  const int32_t count = (g.frameFlags & 0x80) != 0 ? g.localCount : g.globalCount;
  if (count == 0) return DecodeResult::malformed;  // indices would have no colours
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(g.screenWidth)]);
  if (row == nullptr) return DecodeResult::outOfMemory;
  std::memset(&lzw, 0, sizeof lzw);
  // A transparent index outside the palette marks nothing. The transparent entry's colour becomes
  // the key colour: it is first made unlike every other entry in RGB565, or pixels of another
  // index with the same RGB565 colour would turn transparent too.
  const bool transparent = (g.controlFlags & 1) != 0 && g.transparentIndex < count;
  uint32_t colours[256];
  std::memcpy(colours, palette, sizeof(uint32_t) * static_cast<size_t>(count));
  if (transparent) {
    const uint32_t t = g.transparentIndex;
    if (lcdui_findPaletteColour(colours, static_cast<uint32_t>(count), Vorn_rgb888To565(colours[t]),
                                static_cast<int32_t>(t)) >= 0) {
      lcdui_uniqueColour(colours, static_cast<uint32_t>(count), t);
    }
  }
  DecodeResult r = lcdui_setPalette(sink, colours, count);
  if (r != DecodeResult::ok) return r;
  if (transparent) sink->setTransparent(sink, colours[g.transparentIndex], g.transparentIndex);

  int64_t blockLeft = in.byte();
  if (blockLeft == 0 || blockLeft > in.remaining) return DecodeResult::malformed;

  // What the frame does not cover; written once above and below it, and kept in the row
  // buffer's columns beside it.
  const bool partial = g.width < g.screenWidth || g.height < g.screenHeight;
  const uint8_t fill = transparent ? g.transparentIndex
                       : (g.frameFlags & 0x80) == 0 && g.background < count ? g.background
                                                                              : 0;
  if (partial) {
    std::memset(row.get(), fill, static_cast<size_t>(g.screenWidth));
    for (int32_t y = 0; y < g.top; ++y) sink->setRowIndexed(sink, y, row.get());
  }

  const int32_t clear = 1 << minimumCodeSize;
  const int32_t end = clear + 1;
  const int32_t initialWidth = minimumCodeSize + 1;
  int32_t next = clear + 2;
  int32_t codeWidth = initialWidth;
  int32_t limit = 1 << codeWidth;
  // Once next reaches the limit the codes grow by a bit, up to 12; then the table is full and
  // every later code replaces the last entry.
  const auto widen = [&] {
    if (codeWidth < 12) {
      ++codeWidth;
      limit <<= 1;
    } else {
      next = kMaxCodes - 1;
    }
  };
  const bool interlaced = (g.frameFlags & 0x40) != 0;
  int32_t step = interlaced ? 8 : 1;
  int32_t passBase = step;
  int32_t y = 0;
  int32_t x = 0;
  int32_t previousCode = 0;
  uint8_t previousFirst = 0;
  uint32_t bits = 0;
  int32_t bitCount = 0;
  bool rowsDone = false;
  r = DecodeResult::ok;
  // The data is read through a local pointer: nothing here allocates on the Java heap.
  const uint8_t* p = in.at();
  int64_t remaining = in.remaining;
  uint8_t* const frameRow = row.get() + g.left;

  for (;;) {
    while (bitCount < codeWidth) {
      if (blockLeft == 0) {
        // The next sub-block; its size 0, or one longer than the data left, ends the data.
        blockLeft = remaining > 0 ? *p : 0;
        if (remaining > 0) {
          ++p;
          --remaining;
        }
        if (blockLeft == 0 || blockLeft > remaining) {
          r = DecodeResult::malformed;
          break;
        }
      }
      bits |= uint32_t{*p++} << bitCount;
      --remaining;
      --blockLeft;
      bitCount += 8;
    }
    if (r != DecodeResult::ok) break;
    const int32_t code = static_cast<int32_t>(bits & ((1u << codeWidth) - 1));
    bits >>= codeWidth;
    bitCount -= codeWidth;

    if (code == clear) {
      if (rowsDone) break;
      codeWidth = initialWidth;
      limit = 1 << codeWidth;
      // The entry made after the next code lands in the end code's slot, which is never expanded.
      next = end;
      continue;
    }
    if (code == end) break;
    if (code > next) {
      r = DecodeResult::malformed;
      break;
    }
    // A code not yet defined (code == next) is the previous string followed by its own first
    // pixel.
    const uint32_t previousLength = previousCode < clear ? 1 : lzw.length[previousCode];
    const uint32_t stringLength = code == next ? previousLength + 1 : code < clear ? 1 : lzw.length[code];
    if (stringLength < static_cast<uint32_t>(g.width - x)) {
      // The common case: the string ends inside the row, so it is written there directly, last
      // pixel first. A chain that does not reach a literal within the string's length is corrupt
      // (entry 4095 may name itself as its prefix).
      uint8_t* out = frameRow + x + stringLength;
      int32_t c = code;
      if (code == next) {
        *--out = previousFirst;
        c = previousCode;
      }
      while (out > frameRow + x + 1) {
        *--out = lzw.suffix[c];
        c = lzw.prefix[c];
      }
      if (c >= clear) {
        r = DecodeResult::malformed;
        break;
      }
      *--out = static_cast<uint8_t>(c);
      x += static_cast<int32_t>(stringLength);
      lzw.suffix[next] = static_cast<uint8_t>(c);
      lzw.prefix[next] = static_cast<int16_t>(previousCode);
      lzw.length[next] = previousLength + 1;
      ++next;
      previousCode = code;
      previousFirst = static_cast<uint8_t>(c);
      if (next >= limit) widen();
      continue;
    }
    // Otherwise the string goes through the stack, last pixel first, and on into the rows.
    int32_t sp = kStackSlots;
    int32_t c = code;
    if (code == next) {
      lzw.stack[--sp] = previousFirst;
      c = previousCode;
    }
    while (c >= clear && sp > 1) {
      lzw.stack[--sp] = lzw.suffix[c];
      c = lzw.prefix[c];
    }
    if (c >= clear) {  // a chain longer than any string: the tables are corrupt
      r = DecodeResult::malformed;
      break;
    }
    lzw.stack[--sp] = static_cast<uint8_t>(c);
    const uint8_t first = static_cast<uint8_t>(c);

    // The string's pixels into the rows.
    const uint8_t* s = lzw.stack + sp;
    int32_t length = kStackSlots - sp;
    while (length > 0 && !rowsDone) {
      const int32_t n = length < g.width - x ? length : g.width - x;
      std::memcpy(frameRow + x, s, static_cast<size_t>(n));
      x += n;
      s += n;
      length -= n;
      if (x < g.width) break;
      sink->setRowIndexed(sink, g.top + y, row.get());
      x = 0;
      y += step;
      while (y >= g.height) {
        step = passBase;
        passBase >>= 1;
        if (passBase == 0) {
          rowsDone = true;
          break;
        }
        y = passBase;
      }
    }
    if (rowsDone) break;

    lzw.suffix[next] = first;
    lzw.prefix[next] = static_cast<int16_t>(previousCode);
    lzw.length[next] = previousLength + 1;
    ++next;
    previousCode = code;
    previousFirst = first;
    if (next >= limit) widen();
  }
  in.skip(in.remaining - remaining);

  if (r == DecodeResult::ok && partial) {
    std::memset(row.get(), fill, static_cast<size_t>(g.screenWidth));
    for (int32_t yy = g.top + g.height; yy < g.screenHeight; ++yy) sink->setRowIndexed(sink, yy, row.get());
  }
  return r;
}

// The image descriptor (the input after its 0x2C), the local colour table, then the LZW data.
DecodeResult gif_readImage(DecodeInput& in, ImageSink* sink, GifState& g) {
  if (in.remaining < 9) return DecodeResult::malformed;
  g.left = static_cast<int32_t>(readLe16(in));
  g.top = static_cast<int32_t>(readLe16(in));
  g.width = static_cast<int32_t>(readLe16(in));
  g.height = static_cast<int32_t>(readLe16(in));
  g.frameFlags = in.byte();
  if (g.width == 0 || g.height == 0 || g.left + g.width > g.screenWidth || g.top + g.height > g.screenHeight) {
    return DecodeResult::malformed;
  }
  if ((g.frameFlags & 0x80) != 0 && !readColourTable(in, g.frameFlags, g.localPalette, g.localCount)) {
    return DecodeResult::malformed;
  }
  return gif_decodeLzw(in, sink, g);
}

}  // namespace

DecodeResult gifDecode(const uint8_t** data, int32_t length, ImageSink* sink) {
  DecodeInput in{data, length};
  if (length < 6 || (std::memcmp(in.at(), "GIF87a", 6) != 0 && std::memcmp(in.at(), "GIF89a", 6) != 0)) {
    return DecodeResult::malformed;
  }
  in.skip(6);
  if (in.remaining < 7) return DecodeResult::malformed;
  GifState g;
  g.screenWidth = static_cast<int32_t>(readLe16(in));
  g.screenHeight = static_cast<int32_t>(readLe16(in));
  g.screenFlags = in.byte();
  g.background = in.byte();
  in.byte();  // pixel aspect ratio
  DecodeResult r = lcdui_beginImage(sink, g.screenWidth, g.screenHeight, false);
  if (r != DecodeResult::ok) return r;
  if ((g.screenFlags & 0x80) != 0 && !readColourTable(in, g.screenFlags, g.globalPalette, g.globalCount)) {
    return DecodeResult::malformed;
  }
  for (;;) {
    switch (in.byte()) {
      case 0x21:
        switch (in.byte()) {
          case 0xF9: {  // graphic control: a later one replaces an earlier one
            const uint8_t size = in.byte();
            if (size != 4 || size > in.remaining) return DecodeResult::malformed;
            g.controlFlags = in.byte();
            readLe16(in);  // delay time
            g.transparentIndex = in.byte();
            if (in.byte() != 0) return DecodeResult::malformed;
            break;
          }
          case 0xFE:  // comment
          case 0x01:  // plain text: its 12-byte header is the first sub-block
            if (!skipSubBlocks(in)) return DecodeResult::malformed;
            break;
          case 0xFF: {  // application (the NETSCAPE2.0 looping extension among them)
            const uint8_t size = in.byte();
            if (size > in.remaining) return DecodeResult::malformed;
            in.skip(size);
            if (size == 11 && !skipSubBlocks(in)) return DecodeResult::malformed;
            break;
          }
          default:
            return DecodeResult::malformed;
        }
        break;
      case 0x2C:
        r = gif_readImage(in, sink, g);
        if (r == DecodeResult::ok) sink->finishAlpha(sink);
        return r;
      case 0x3B:  // trailer before any image: the screen with the new buffer's pixels
        sink->finishAlpha(sink);
        return DecodeResult::ok;
      default:
        return DecodeResult::malformed;
    }
  }
}

}  // namespace vorn
