// The Base64 codec of RFC 4648 (standard alphabet, padding "="), for the contact picture.
#pragma once

#include <cstdint>

// A new zero-terminated Base64 text of the bytes (malloc; no line breaks), or null when memory
// runs out or the arguments are not a byte range (null bytes with a count, a negative count).
char* jpl_base64_encode(const uint8_t* bytes, int32_t count);

// Decodes a zero-terminated Base64 text into a new buffer (malloc) given through *out: the
// decoded length, or -1 (and *out null) for a malformed text: empty, a length that leaves one
// character in the last group, a character outside the alphabet in any group, padding anywhere
// but at the end of the last group, or memory running out. The last group may come without its
// padding.
int32_t jpl_base64_decode(const char* text, uint8_t** out);

// Frees a result of the codec (null is allowed).
void jpl_base64_free(void* buffer);
