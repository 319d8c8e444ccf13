// What the virtual printer and display draw with: PNG files (libpng), text in GNU Unifont through
// FreeType, GBK text decoded with iconv, and numbered output files under the sysroot.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "spsim/sim.h"

namespace spsim::render {

// 8-bit gray (0 black) or 8-bit RGB images, rows top to bottom.
bool writePngGray(const std::string& path, int width, int height, const std::uint8_t* pixels);
bool writePngRgb(const std::string& path, int width, int height, const std::uint8_t* pixels);

// GBK (ASCII and two-byte characters) to code points; an undecodable byte becomes U+FFFD.
std::u32string fromGbk(const std::uint8_t* p, std::size_t n);

// $TARVIX_SIM_FONT, or Debian's Unifont.
std::string fontPath();

// Text at a pixel height; plot(x, y, coverage 0..255) for every inked pixel.
class Font {
public:
    explicit Font(int pixelHeight);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return face_ != nullptr; }
    int height() const { return height_; }
    int advance(char32_t c);
    int width(const std::u32string& s);
    // Draws s with its top-left corner at (x, y); returns the pen position after it.
    int draw(const std::u32string& s, int x, int y, const std::function<void(int, int, int)>& plot);

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    int height_;
};

// The next free "dir/NNNN.png" (dir created), numbering from 0001.
std::string nextNumbered(const std::string& dir);
// $TARVIX_SYSROOT/sub, or ./sub without a sysroot.
std::string outputDir(const char* sub);

}  // namespace spsim::render
