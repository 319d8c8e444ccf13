// The virtual customer display: 320 x 240 pixels. Bitmaps (26 05) and pictures travel as RGB565,
// two bytes a pixel, big-endian, rows top to bottom. The picture memory holds kPictures full
// screens back to back; start-show mode n (1..kPictures) shows picture n, 0 the idle screen. Every
// screen change is written as $TARVIX_SYSROOT/display/NNNN.png (8-bit RGB).
//   26 03  parameter (4): its low byte the error-correction level (0 L, 1 M, 2 Q, 3 H); the data is
//          the QR code's content, drawn as large as fits with a four-module quiet zone.
//   26 04  value 3 the font size (1: 16 px, 2: 24, 3: 32), value 1 the row (24-pixel rows), value 2
//          the column (8-pixel cells), then GBK text, drawn white over a black strip on the screen.
//   26 05  x, y, width, height (2 bytes each, big-endian), then width x height RGB565 pixels.
//   26 06  the info word: width and height, 2 bytes each, little-endian.
//   26 09  mode (0 off, 1 on) and the interval in milliseconds between slides.
//   0C 23  the clock, 7 bytes of BCD: century, year, month, day, hour, minute, second.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "spsim/sim.h"

namespace spsim {

struct DisplayState {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr std::size_t kPictureBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
    static constexpr int kPictures = 4;
    static constexpr std::uint8_t kBadRequest = 0x02, kOutOfMemory = 0x03;

    enum class Screen { kIdle, kAmount, kQr, kText, kBitmap, kPicture };
    Screen screen = Screen::kIdle;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    std::vector<std::uint8_t> pictures = std::vector<std::uint8_t>(kPictureBytes * kPictures, 0);
    std::vector<std::pair<std::uint32_t, std::size_t>> packages;  // offset and size of each 26 07 / 26 0A
    std::uint32_t amount = 0;
    std::string qrData;
    std::uint8_t startMode = 0;
    bool slides = false;
    std::uint32_t slideInterval = 0;
    Bytes clock;                             // 7 bytes once set
    std::deque<std::uint8_t> packageStatus;  // fault: status of the next 26 0A packages
    std::uint8_t statusNext = 0;             // fault: status of the next display command
    std::vector<std::string> frames;         // PNG files written
    std::string outDir;                      // default $TARVIX_SYSROOT/display
};

}  // namespace spsim
