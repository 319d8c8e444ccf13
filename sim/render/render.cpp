// PNG output, Unifont text through FreeType and GBK decoding for the virtual printer and display.
#include "spsim/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace spsim::render {
namespace {

// Writes tightly packed 8-bit rows of width * channels bytes as a PNG. Any failure returns false,
// but the file has already been created by then, so a partial one can stay at path.
bool writePng(const std::string& path, int width, int height, int colorType, int channels, const std::uint8_t* pixels) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A null png leaves info null and ok false, which skips the drawing and goes straight to the
    // cleanup.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    // libpng reports an error by jumping back here with a nonzero value, so a failed write also
    // reaches the cleanup below.
    if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * channels));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when ok is false, and a failed final
    // flush counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool writePngGray(const std::string& path, int width, int height, const std::uint8_t* pixels) {
    return writePng(path, width, height, PNG_COLOR_TYPE_GRAY, 1, pixels);
}
bool writePngRgb(const std::string& path, int width, int height, const std::uint8_t* pixels) {
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, 3, pixels);
}

std::u32string fromGbk(const std::uint8_t* p, std::size_t n) {
    std::u32string out;
    // The byte order is named so that iconv writes no byte order mark and its four bytes can land
    // directly in a char32_t on a little-endian host.
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter only ASCII survives; a two-byte character becomes two U+FFFD.
        for (std::size_t i = 0; i < n; ++i) out.push_back(p[i] < 0x80 ? p[i] : 0xFFFD);
        return out;
    }
    std::size_t i = 0;
    while (i < n) {
        // One character at a time, so a bad byte costs only itself.
        std::size_t len = (p[i] >= 0x81 && i + 1 < n) ? 2 : 1;
        // A lead byte at the very end goes in alone, which iconv refuses as incomplete, so it ends
        // up as U+FFFD.
        char in[2] = {static_cast<char>(p[i]), len == 2 ? static_cast<char>(p[i + 1]) : '\0'};
        char* inp = in;
        std::size_t inLeft = len;
        char32_t cp = 0;
        char* outp = reinterpret_cast<char*>(&cp);
        std::size_t outLeft = sizeof cp;
        // For D6 D0 iconv fills all four bytes of cp with U+4E2D, outLeft drops to 0 and i moves
        // on by 2.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 0) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(0xFFFD);
            // Only the lead byte is given up: 81 20 yields U+FFFD and then a normal space.
            i += 1;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

std::string fontPath() {
    const char* env = std::getenv("TARVIX_SIM_FONT");
    return env != nullptr && *env != '\0' ? env : "/usr/share/fonts/opentype/unifont/unifont.otf";
}

// On failure face_ is not set to a face; with a null face_, advance falls back to half the height
// and draw plots nothing.
Font::Font(int pixelHeight) : height_(pixelHeight) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontPath().c_str(), 0, &face) != 0) return;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        FT_Done_Face(face);
        return;
    }
    face_ = face;
}

Font::~Font() {
    // The face goes first, because FT_Done_FreeType also destroys the faces its library still
    // owns.
    if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int Font::advance(char32_t c) {
    if (face_ == nullptr) return height_ / 2;
    FT_Face face = static_cast<FT_Face>(face_);
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return height_ / 2;
    // FreeType counts advances in 1/64 pixel: 512 >> 6 is 8 pixels.
    return static_cast<int>(face->glyph->advance.x >> 6);
}

int Font::width(const std::u32string& s) {
    int w = 0;
    for (char32_t c : s) w += advance(c);
    return w;
}

// y is the top of the line, not the baseline: at height 24 and y 100 the baseline is 100 + 21 =
// 121. Returns the x where the next text would start.
int Font::draw(const std::u32string& s, int x, int y, const std::function<void(int, int, int)>& plot) {
    if (face_ == nullptr) return x;
    FT_Face face = static_cast<FT_Face>(face_);
    // Unifont's ascent is 14 of its 16 pixels; the baseline sits there at every size.
    int baseline = y + height_ * 14 / 16;
    for (char32_t c : s) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const unsigned char* line = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                // Mono bitmaps hold eight pixels a byte, leftmost in the top bit: column 10 is
                // byte 1, mask 0x20.
                bool on =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col / 8] & (0x80 >> (col % 8))) != 0 : line[col] >= 128;
                if (on)
                    plot(x + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row),
                         255);
            }
        }
        x += static_cast<int>(g->advance.x >> 6);
    }
    return x;
}

// Returns the lowest free number, so a deleted page's number is used again. Nothing is created
// here: asking twice without writing gives the same path. An error in the check counts as free,
// which ends the loop.
std::string nextNumbered(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int i = 1;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", i);
        std::string path = dir + "/" + name;
        if (!std::filesystem::exists(path, ec)) return path;
    }
}

std::string outputDir(const char* sub) {
    const char* root = std::getenv("TARVIX_SYSROOT");
    std::string base = root != nullptr && *root != '\0' ? root : ".";
    return base + "/" + sub;
}

}  // namespace spsim::render
