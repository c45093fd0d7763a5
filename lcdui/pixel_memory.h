// Memory whose address enters a Java word: the pixels of DIB sections and the stand-in surfaces
// behind them. Every such allocation of the LCDUI goes through these two functions, which take it
// from the low region.
#pragma once

#include <cstddef>

namespace vorn {

// Zero-filled, 16-byte aligned memory of the given size from the low region; null when the region
// has no room.
void* lcdui_allocPixelMemory(size_t bytes);
void lcdui_freePixelMemory(void* memory, size_t bytes);

}  // namespace vorn
