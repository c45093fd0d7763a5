// Code-page converters: bytes of the encodings that the class library's converter classes name,
// to UTF-16 and back. Each converter class passes one of the code-page ids below.
#pragma once

#include <cstdint>

#include "port/jpl_charconv_tables.h"

enum CodePageId : int {
  kCodePageGb2312 = 20936,
  kCodePageBig5 = 950,
  kCodePageIso8859_2 = 28592,
  kCodePageIso8859_3 = 28593,
  kCodePageIso8859_4 = 28594,
  kCodePageIso8859_5 = 28595,
  kCodePageIso8859_6 = 28596,
  kCodePageIso8859_7 = 28597,
  kCodePageIso8859_8 = 28598,
  kCodePageIso8859_9 = 28599,
  // This system's own numbers for ISO-8859-10, -11, -13 and -14; they do not select the platform's
  // code pages of the same numbers.
  kCodePageIso8859_10 = 865,
  kCodePageIso8859_11 = 874,
  kCodePageIso8859_13 = 1257,
  kCodePageIso8859_14 = 38598,
  kCodePageIso8859_15 = 28605,
  kCodePageIso8859_16 = 28606,
};

// Bytes to UTF-16. Writes at most `room` characters to `out` (when `out` is null, counts what the
// whole input gives). Returns the number of characters, or -1 for an unknown id. `consumed`
// (optional) receives the number of bytes used; an incomplete double-byte sequence at the end is
// left unconsumed. The single-byte pages do not write `consumed` when `out` is null.
int jpl_charconv_decode(int id, const uint8_t* bytes, int length, uint16_t* out, int room,
                        int* consumed);

// UTF-16 to bytes. Writes at most `room` bytes to `out`, never a partial double-byte character
// (when `out` is null, counts what the whole input gives). Returns the number of bytes, or -1 for
// an unknown id. Characters that the encoding cannot hold become '?'.
int jpl_charconv_encode(int id, const uint16_t* chars, int count, uint8_t* out, int room);

// The converters of each kind, for callers that already know the encoding.
int jpl_charconv_decodeSingleByte(int id, const uint8_t* bytes, int length, uint16_t* out,
                                  int room, int* consumed);
int jpl_charconv_encodeSingleByte(int id, const uint16_t* chars, int count, uint8_t* out, int room);
int jpl_charconv_decodeGb2312(const uint8_t* bytes, int length, uint16_t* out, int room,
                              int* consumed);
int jpl_charconv_decodeBig5(const uint8_t* bytes, int length, uint16_t* out, int room,
                            int* consumed);

// One character into the room left: returns its size (1 or 2). A byte pair is written (high byte
// first) only when `out` is given and room >= 2; a single byte only when room >= 1.
int jpl_charconv_encodeGb2312Char(uint16_t c, uint8_t* out, int room);
int jpl_charconv_encodeBig5Char(uint16_t c, uint8_t* out, int room);

// The index of code point c in an encoding index's code array, or -1 when c is not encodable.
int jpl_charconv_findDbcsIndex(const DbcsIndexBlock* blocks, int blockCount, uint32_t c);
