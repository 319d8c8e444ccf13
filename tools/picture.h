// PNG input for the printer and the display: a picture read with libpng and turned into the
// printer's raster (1 bit a dot) or the display's RGB565, photos dithered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, alpha laid over white
};

// Reads a PNG; false (with *error set) when it cannot.
bool readPicture(const std::string& path, Picture* out, std::string* error);

// Raster of maxDots width (48 bytes a line for 384 dots): wider pictures are scaled down, narrower
// ones centred; most significant bit leftmost, 1 = black. Pictures with many mid tones (photos) are
// dithered, others cut at half gray.
std::vector<std::uint8_t> toRaster(const Picture& p, int maxDots, int* lines);

// The picture scaled to fit width x height (aspect kept, centred on black) as RGB565 big-endian.
std::vector<std::uint8_t> toRgb565(const Picture& p, int width, int height);

// A QR code of data as raster of maxDots width, modules as large as fit within maxSize dots.
std::vector<std::uint8_t> qrRaster(const std::string& data, int maxDots, int maxSize, int* lines);

}  // namespace tool
