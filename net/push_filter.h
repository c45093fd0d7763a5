// The sender filters of push registrations: field 1 of a connection entry, a pattern in which '*'
// stands for any run of characters (none included) and '?' for exactly one. The pattern ends at the
// first ',' or at the end of the text.
//
// Both checks take time proportional to the product of the pattern's and the sender's lengths at
// most, whatever the pattern.
#pragma once

#include <cstdint>

// The peer of an accepted connection: its IPv4 address (host byte order) written as
// "%d.%d.%d.%d" against the filter. A filter beginning "*," accepts every sender.
bool push_checkSenderAddress(const char* filter, uint32_t address);

// The sender of an SMS against the filter. A '+' counts on neither side, so "+49*" and "49*" both
// match "491" and "+491".
bool push_matchFilter(const char* filter, const char* sender);

// The matcher under both: whether `text` (textLength characters) matches `pattern` (up to ',' or
// NUL). With ignorePlus, '+' is passed over on both sides.
bool push_matchPattern(const char* pattern, const char* text, uint32_t textLength, bool ignorePlus);
