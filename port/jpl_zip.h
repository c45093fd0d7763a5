// CRC-32 and the inflate and deflate streams of the class library, over zlib.
//
// The port routines (jpl_inflate_*, jpl_deflate_*) work on a caller's z_stream; the PNG decoder
// uses the inflating ones with the zlib format. The natives keep one z_stream per Java stream
// object (com/vorn/zip/InflaterInputStream and DeflaterOutputStream): it lives in the low-memory
// region, because its address is kept in the object's int field "stream"; the fields "consumed"
// and "produced" receive the byte counts of the last call.
//
// Java code can put any number into an int field, so the natives accept a stream only when it is
// the one the receiver holds and a live stream of the right kind, and they check every slice in
// 64-bit arithmetic before zlib sees it. An end clears the receiver's field, so a later end or the
// finalizer finds nothing to free.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "kernel/object_model.h"

// Results of the run routines and the natives.
inline constexpr int32_t kZipStreamEnd = 1;
inline constexpr int32_t kZipMore = 0;  // more input or more output room is needed
inline constexpr int32_t kZipError = -1;

// Modes of jpl_inflate_init.
inline constexpr int32_t kInflateZlib = 1;  // zlib header and trailer (the PNG decoder)
inline constexpr int32_t kInflateRaw = 0;   // any other mode: raw deflate data

// Prepares the stream (zlib's allocation through calloc and free): 0, or -1.
int32_t jpl_inflate_init(z_stream* stream, int32_t mode);
// Inflates from the input into the output until the stream ends (1), the input or the output is
// used up (0) or an error occurs (-1). *consumed and *produced receive the bytes taken and given.
int32_t jpl_inflate_run(z_stream* stream, const uint8_t* input, int32_t inputLength, uint8_t* output,
                        int32_t outputLength, int32_t* consumed, int32_t* produced);
// inflateEnd's result: 0, or -1.
int32_t jpl_inflate_end(z_stream* stream);

// Prepares a raw deflate stream with a 16 KB window at the level: 0, or -1.
int32_t jpl_deflate_init(z_stream* stream, int32_t level);
// One deflate step with the flush value: 1 the stream ended, 0 done so far, -1 an error.
int32_t jpl_deflate_run(z_stream* stream, const uint8_t* input, int32_t inputLength, uint8_t* output,
                        int32_t outputLength, int32_t flush, int32_t* consumed, int32_t* produced);
// 0, or -1 for a null stream, one without state, or a deflateEnd error.
int32_t jpl_deflate_end(z_stream* stream);

extern "C" {

// The CRC-32 of a slice (the value of Vorn_crc32 from 0); IndexOutOfBoundsException for a slice outside the array,
// NullPointerException for a null array.
int32_t OPL_os_crc32(vorn::ClassObject* cls, vorn::ArrayObject* data, int32_t offset, int32_t length);

// A new raw inflating stream: its address as a word, or 0.
int32_t OPL_os_inflaterInit(vorn::ClassObject* cls);
// Inflates from the input slice into the output slice (1, 0 or -1, the counts into the receiver's
// fields). -1 and nothing touched when `stream` is not the receiver's live stream; slices outside
// their arrays throw IndexOutOfBoundsException, null arrays NullPointerException.
int32_t OPL_os_inflate(vorn::ObjectHeader* self, int32_t stream, vorn::ArrayObject* input, int32_t inputOffset,
                       int32_t inputLength, vorn::ArrayObject* output, int32_t outputOffset, int32_t outputLength);
// Ends and frees the receiver's stream and clears its field: inflateEnd's result; -1 and nothing
// done when `stream` is not the receiver's live stream (a second end).
int32_t OPL_os_inflaterEnd(vorn::ObjectHeader* self, int32_t stream);
// The finalizer: ends and frees the stream the receiver still holds.
void OPL_os_inflaterFinalize(vorn::ObjectHeader* self);

// A new raw deflating stream at level 3: its address as a word, or 0.
int32_t OPL_os_deflaterInit(vorn::ClassObject* cls);
int32_t OPL_os_deflate(vorn::ObjectHeader* self, int32_t stream, vorn::ArrayObject* input, int32_t inputOffset,
                       int32_t inputLength, vorn::ArrayObject* output, int32_t outputOffset, int32_t outputLength,
                       int32_t flush);
int32_t OPL_os_deflaterEnd(vorn::ObjectHeader* self, int32_t stream);
void OPL_os_deflaterFinalize(vorn::ObjectHeader* self);

}  // extern "C"

// Ends and frees the streams that Java objects of an ended run still held (the run loop, after
// every run: the heap and its objects are gone, their finalizers never ran).
void jpl_zip_cleanupAfterRun();
// The number of live streams of the natives (for tests).
int32_t Vorn_liveZipStreams();
