// Pictures of the renderer tests: RGB565 frames written as PNG files into the build folder, so
// that a person can look at what a test drew.
#pragma once

#include <cstdint>
#include <string>

// The folder the pictures go to (made when missing).
std::string pictureFolder();
// Writes an RGB565 frame (rows top-down) as an 8-bit RGB PNG: true on success.
bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height);
