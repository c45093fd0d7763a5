// Code-page converters. The single-byte pages share one frame (0x00-0x7F and 0xA0 as themselves,
// 0x80-0x9F undefined) and differ only in 0xA1-0xFF, which a page gives either as a table or by a
// rule. GB2312 and Big5 decode through row/column tables and encode through a bitmap-compressed
// index, 8 bytes per 32 code points plus 2 bytes per character, instead of a 64 K-entry table.
#include "port/jpl_charconv.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

// This is what every decoder here yields for an undefined or ill-formed byte.
constexpr uint16_t kUndefined = 0xFFFD;
constexpr uint8_t kReplacementByte = '?';

// How a single-byte page gives the bytes 0xA1-0xFF.
enum class SingleByteRule { Table, Iso8859_5, Iso8859_8, Iso8859_9, Iso8859_11, Iso8859_15 };

// Maps a code-page id to how its upper bytes are decoded; a Table page also needs an entry with
// the same id in jpl_charconv_singleByteTables.
struct SingleBytePage {
  int id;
  SingleByteRule rule;
};

constexpr SingleBytePage kSingleBytePages[] = {
    {kCodePageIso8859_2, SingleByteRule::Table},      {kCodePageIso8859_3, SingleByteRule::Table},
    {kCodePageIso8859_4, SingleByteRule::Table},      {kCodePageIso8859_5, SingleByteRule::Iso8859_5},
    {kCodePageIso8859_6, SingleByteRule::Table},      {kCodePageIso8859_7, SingleByteRule::Table},
    {kCodePageIso8859_8, SingleByteRule::Iso8859_8},  {kCodePageIso8859_9, SingleByteRule::Iso8859_9},
    {kCodePageIso8859_10, SingleByteRule::Table},     {kCodePageIso8859_11, SingleByteRule::Iso8859_11},
    {kCodePageIso8859_13, SingleByteRule::Table},     {kCodePageIso8859_14, SingleByteRule::Table},
    {kCodePageIso8859_15, SingleByteRule::Iso8859_15}, {kCodePageIso8859_16, SingleByteRule::Table},
};
static_assert(std::size(kSingleBytePages) == 14);

// A page resolved for conversion: its rule and, for a table page, its cells.
struct ResolvedPage {
  SingleByteRule rule;
  const uint16_t* cells;
};

// Linear search of the page list that fills page only on a match. An unknown id, or a Table page
// whose cells are not found, gives false, which the public single-byte converters report as -1.
bool resolveSingleBytePage(int id, ResolvedPage* page) {
  for (const SingleBytePage& p : kSingleBytePages) {
    if (p.id != id) continue;
    page->rule = p.rule;
    page->cells = nullptr;
    if (p.rule == SingleByteRule::Table) {
      for (const SingleBytePageTable& t : jpl_charconv_singleByteTables) {
        if (t.id == id) page->cells = t.cells;
      }
      if (page->cells == nullptr) return false;
    }
    return true;
  }
  return false;
}

uint16_t decodeUpperByte(const ResolvedPage& page, uint8_t b) {
  switch (page.rule) {
    case SingleByteRule::Table:
      // Here b is 0xA1-0xFF, so the index runs from 0 to 94.
      return page.cells[b - 0xA1];
    case SingleByteRule::Iso8859_5:
      if (b == 0xAD) return 0x00AD;
      if (b == 0xF0) return 0x2116;
      if (b == 0xFD) return 0x00A7;
      // The remaining bytes shift by a fixed offset: 0xA1 gives U+0401 and 0xFF gives U+045F.
      return static_cast<uint16_t>(b + 0x360);
    case SingleByteRule::Iso8859_8:
      // The old edition: 0xAF is the overline, 0xFD and 0xFE (direction marks later) undefined.
      if (b >= 0xA2 && b <= 0xBE) {
        if (b == 0xAA) return 0x00D7;
        if (b == 0xAF) return 0x203E;
        if (b == 0xBA) return 0x00F7;
        // The rest of 0xA2-0xBE decode as themselves. 0xA1, 0xBF-0xDE (except 0xDF) and 0xFB-0xFF
        // end up undefined.
        return b;
      }
      if (b == 0xDF) return 0x2017;
      // 0xE0 gives U+05D0 and 0xFA gives U+05EA.
      if (b >= 0xE0 && b <= 0xFA) return static_cast<uint16_t>(b + 0x4F0);
      return kUndefined;
    case SingleByteRule::Iso8859_9:
      switch (b) {
        case 0xD0: return 0x011E;
        case 0xDD: return 0x0130;
        case 0xDE: return 0x015E;
        case 0xF0: return 0x011F;
        case 0xFD: return 0x0131;
        case 0xFE: return 0x015F;
        // Bytes other than the six listed keep their Latin-1 value.
        default: return b;
      }
    case SingleByteRule::Iso8859_11:
      // 0xA1 gives U+0E01, while 0xDB-0xDE and 0xFC-0xFF stay undefined.
      if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB)) return static_cast<uint16_t>(b + 0xD60);
      return kUndefined;
    case SingleByteRule::Iso8859_15:
      switch (b) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        default: return b;
      }
  }
  return kUndefined;
}

uint16_t decodeSingleByte(const ResolvedPage& page, uint8_t b) {
  // The shared frame is settled first, so decodeUpperByte only ever sees 0xA1-0xFF.
  if (b < 0x80 || b == 0xA0) return b;
  if (b < 0xA0) return kUndefined;  // C1 controls are not passed through
  return decodeUpperByte(page, b);
}

// Inverts decodeSingleByte by search: the shared frame first, then a scan that returns the lowest
// byte decoding to c; a character the scan does not find becomes '?'.
uint8_t encodeSingleByte(const ResolvedPage& page, uint16_t c) {
  if (c < 0x80 || c == 0xA0) return static_cast<uint8_t>(c);
  // U+FFFD is what undefined bytes decode to; it has no byte of its own.
  if (c == kUndefined) return kReplacementByte;
  // The Thai page also takes the four characters its decoder leaves out of 0xDB-0xDE.
  if (page.rule == SingleByteRule::Iso8859_11 && c >= 0x0E3B && c <= 0x0E3E) {
    return static_cast<uint8_t>(c - 0x0E3B + 0xDB);
  }
  // 95 candidates at most: a reverse table per page would cost more than it saves here.
  for (int b = 0xA1; b <= 0xFF; ++b) {
    if (decodeUpperByte(page, static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
  }
  return kReplacementByte;
}

// ---- Double-byte pages ----

struct DbcsCodec {
  uint8_t lastLead;  // lead bytes are 0xA1..lastLead
  // isTrail decides whether the byte after a lead forms a pair, and lookup maps a valid pair to
  // UTF-16. blocks, blockCount and codes form the index that encoding searches, with each code
  // holding its byte pair high byte first.
  bool (*isTrail)(uint8_t b);
  uint16_t (*lookup)(uint8_t lead, uint8_t trail);
  const DbcsIndexBlock* blocks;
  int blockCount;
  const uint16_t* codes;
};

bool isGb2312Trail(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

uint16_t lookupGb2312(uint8_t lead, uint8_t trail) {
  int row;
  // Leads 0xA1-0xA9 map to rows 0-8 and 0xB0-0xF7 to rows 9-80, filling the 81 stored rows; for
  // example, lead 0xB0 with trail 0xA1 reads row 9, column 0.
  if (lead <= 0xA9) {
    row = lead - 0xA1;
  } else if (lead < 0xB0) {
    return kUndefined;  // 0xAA-0xAF hold no characters and are not stored
  } else {
    row = lead - 0xB0 + 9;
  }
  return jpl_charconv_gb2312Table[row][trail - 0xA1];
}

bool isBig5Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

uint16_t lookupBig5(uint8_t lead, uint8_t trail) {
  // Trails 0x40-0x7E map to columns 0-62 and 0xA1-0xFE to columns 63-156, the 157 stored, while
  // leads 0xA1-0xF9 give the 89 rows; for example, trail 0xA1 reads column 63.
  int column = trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;
  return jpl_charconv_big5Table[lead - 0xA1][column];
}

const DbcsCodec kGb2312 = {0xF7, isGb2312Trail, lookupGb2312, jpl_charconv_gb2312IndexBlocks,
                           kDbcsIndexBlocks_gb2312, jpl_charconv_gb2312IndexCodes};
const DbcsCodec kBig5 = {0xF9, isBig5Trail, lookupBig5, jpl_charconv_big5IndexBlocks,
                         kDbcsIndexBlocks_big5, jpl_charconv_big5IndexCodes};

// Each step takes an ASCII byte, a lead with a valid trail (two bytes), or one undefined byte.
// With out null the limit is length, and since each character uses at least one byte the loop only
// ends with the input, so the whole input is counted.
int decodeDbcs(const DbcsCodec& codec, const uint8_t* bytes, int length, uint16_t* out, int room,
               int* consumed) {
  length = std::max(length, 0);
  const int limit = out != nullptr ? std::max(room, 0) : length;
  int i = 0;
  int k = 0;
  while (i < length && k < limit) {
    const uint8_t b = bytes[i];
    uint16_t c;
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if (b >= 0xA1 && b <= codec.lastLead) {
      if (i + 1 == length) break;  // the trail byte may come with the next input
      const uint8_t trail = bytes[i + 1];
      if (codec.isTrail(trail)) {
        c = codec.lookup(b, trail);
        i += 2;
      } else {
        c = kUndefined;  // the second byte starts afresh
        i += 1;
      }
    } else {
      c = kUndefined;
      i += 1;
    }
    if (out != nullptr) out[k] = c;
    ++k;
  }
  if (consumed != nullptr) *consumed = i;
  return k;
}

// Returns the size c needs whether or not it was written, so a caller can measure with out null. A
// code point found in the index takes two bytes, and any other one above 0x7F becomes one '?'.
int encodeDbcsChar(const DbcsCodec& codec, uint16_t c, uint8_t* out, int room) {
  if (c < 0x80) {
    if (out != nullptr && room >= 1) out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  const int index = jpl_charconv_findDbcsIndex(codec.blocks, codec.blockCount, c);
  if (index < 0) {
    if (out != nullptr && room >= 1) out[0] = kReplacementByte;
    return 1;
  }
  if (out != nullptr && room >= 2) {
    const uint16_t pair = codec.codes[index];
    out[0] = static_cast<uint8_t>(pair >> 8);
    out[1] = static_cast<uint8_t>(pair);
  }
  return 2;
}

// Each character is sized first with a null buffer and written only if it fits whole, so the
// result may stop short of room. With out null, the result is the full encoded length.
int encodeDbcs(const DbcsCodec& codec, const uint16_t* chars, int count, uint8_t* out, int room) {
  int total = 0;
  if (out == nullptr) {
    for (int i = 0; i < count; ++i) total += encodeDbcsChar(codec, chars[i], nullptr, 0);
    return total;
  }
  for (int i = 0; i < count && total < room; ++i) {
    const int size = encodeDbcsChar(codec, chars[i], nullptr, 0);
    if (size > room - total) break;  // never a partial character
    total += encodeDbcsChar(codec, chars[i], out + total, room - total);
  }
  return total;
}

}  // namespace

// Binary search over blocks, which must be sorted by base and must not overlap. Inside the block
// covering c, a clear bit means c cannot be encoded; otherwise the index is start plus the number
// of set bits below c's bit. Example: with bitmap 0b1011 and c = base + 3, bit 3 is set and the
// lower bits 0b011 hold two set bits, giving start + 2.
int jpl_charconv_findDbcsIndex(const DbcsIndexBlock* blocks, int blockCount, uint32_t c) {
  int low = 0;
  int high = blockCount - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const DbcsIndexBlock& block = blocks[mid];
    if (c < block.base) {
      high = mid - 1;
    } else if (c >= static_cast<uint32_t>(block.base) + 32) {
      low = mid + 1;
    } else {
      const uint32_t bit = c - block.base;
      if ((block.bitmap & (1u << bit)) == 0) return -1;
      return block.start + std::popcount(block.bitmap & ((1u << bit) - 1));
    }
  }
  return -1;
}

// The id is checked first, so an unknown page gives -1 even when only counting. Since one byte
// makes one character, counting returns length without reading the bytes.
int jpl_charconv_decodeSingleByte(int id, const uint8_t* bytes, int length, uint16_t* out,
                                  int room, int* consumed) {
  ResolvedPage page;
  if (!resolveSingleBytePage(id, &page)) return -1;
  length = std::max(length, 0);
  if (out == nullptr) return length;  // one character per byte
  // A negative length or room counts as 0; for example, length 10 with room 4 decodes 4 bytes and
  // reports 4 consumed.
  const int n = std::min(length, std::max(room, 0));
  for (int i = 0; i < n; ++i) out[i] = decodeSingleByte(page, bytes[i]);
  if (consumed != nullptr) *consumed = n;
  return n;
}

int jpl_charconv_encodeSingleByte(int id, const uint16_t* chars, int count, uint8_t* out, int room) {
  ResolvedPage page;
  if (!resolveSingleBytePage(id, &page)) return -1;
  count = std::max(count, 0);
  if (out == nullptr) return count;
  const int n = std::min(count, std::max(room, 0));
  for (int i = 0; i < n; ++i) out[i] = encodeSingleByte(page, chars[i]);
  return n;
}

int jpl_charconv_decodeGb2312(const uint8_t* bytes, int length, uint16_t* out, int room,
                              int* consumed) {
  return decodeDbcs(kGb2312, bytes, length, out, room, consumed);
}

int jpl_charconv_decodeBig5(const uint8_t* bytes, int length, uint16_t* out, int room,
                            int* consumed) {
  return decodeDbcs(kBig5, bytes, length, out, room, consumed);
}

int jpl_charconv_encodeGb2312Char(uint16_t c, uint8_t* out, int room) {
  return encodeDbcsChar(kGb2312, c, out, room);
}

int jpl_charconv_encodeBig5Char(uint16_t c, uint8_t* out, int room) {
  return encodeDbcsChar(kBig5, c, out, room);
}

// Any id other than the two double-byte pages goes through the single-byte resolver, which is
// where an unknown id becomes -1.
int jpl_charconv_decode(int id, const uint8_t* bytes, int length, uint16_t* out, int room,
                        int* consumed) {
  switch (id) {
    case kCodePageGb2312: return jpl_charconv_decodeGb2312(bytes, length, out, room, consumed);
    case kCodePageBig5: return jpl_charconv_decodeBig5(bytes, length, out, room, consumed);
    default: return jpl_charconv_decodeSingleByte(id, bytes, length, out, room, consumed);
  }
}

// Encoding dispatches the same way, but the double-byte pages use the whole-string encodeDbcs.
int jpl_charconv_encode(int id, const uint16_t* chars, int count, uint8_t* out, int room) {
  switch (id) {
    case kCodePageGb2312: return encodeDbcs(kGb2312, chars, count, out, room);
    case kCodePageBig5: return encodeDbcs(kBig5, chars, count, out, room);
    default: return jpl_charconv_encodeSingleByte(id, chars, count, out, room);
  }
}
