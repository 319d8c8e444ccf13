// PNG pictures and QR codes turned into the printer's raster and the display's RGB565.
#include "picture.h"

#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>

namespace tool {
namespace {

constexpr float kPhotoShare = 0.05f;  // of pixels in mid tones: a photo, dithered

// Box-filtered scale of one channel plane set (3 channels) to w x h.
std::vector<float> scaled(const Picture& p, int w, int h) {
    // Each output pixel is the plain average of the block of source pixels it covers, kept as
    // float so that dithering can work on fractions.
    std::vector<float> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0.0f);
    for (int y = 0; y < h; ++y) {
        // Scaling 100 rows to 40, output row 1 covers source rows 2 to 4. When enlarging, the
        // division can give an empty range, so at least one row is taken; columns work the same
        // way.
        int y0 = y * p.height / h, y1 = std::max(y0 + 1, (y + 1) * p.height / h);
        for (int x = 0; x < w; ++x) {
            int x0 = x * p.width / w, x1 = std::max(x0 + 1, (x + 1) * p.width / w);
            float sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* s = &p.rgb[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(p.width) +
                                                    static_cast<std::size_t>(sx)) *
                                                   3];
                    for (int c = 0; c < 3; ++c) sum[c] += s[c];
                }
            }
            float n = static_cast<float>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c) {
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 +
                    static_cast<std::size_t>(c)] = sum[c] / n;
            }
        }
    }
    return out;
}

// Judges one channel of an interleaved plane. Values from 32 down and from 223 up do not count as
// mid tones, so line art with slightly soft edges stays below the share. An empty plane is no
// photo.
bool isPhoto(const std::vector<float>& v, std::size_t stride, std::size_t channel) {
    std::size_t mid = 0, n = v.size() / stride;
    for (std::size_t i = 0; i < n; ++i) {
        float x = v[i * stride + channel];
        mid += x > 32.0f && x < 223.0f ? 1 : 0;
    }
    return n > 0 && static_cast<float>(mid) > kPhotoShare * static_cast<float>(n);
}

// Floyd-Steinberg on one channel of an interleaved plane, to `levels` levels over 0..255.
void dither(std::vector<float>& v, int w, int h, std::size_t stride, std::size_t channel, int levels) {
    // Distance between neighbouring levels: 255 for 2 levels, about 8.2 for 32. levels must be at
    // least 2, or this divides by zero.
    float step = 255.0f / static_cast<float>(levels - 1);
    auto at = [&](int x, int y) -> float& {
        return v[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * stride +
                 channel];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float old = at(x, y);
            // Clamped because error carried over from neighbours can push a value outside 0..255.
            float q = std::clamp(std::round(old / step), 0.0f, static_cast<float>(levels - 1)) * step;
            at(x, y) = q;
            // What rounding lost goes to pixels not yet visited, in sixteenths that add up to 16.
            // With 2 levels, a value of 100 becomes 0 and passes 43.75 to the right. Shares that
            // would fall outside the picture are dropped.
            float e = old - q;
            if (x + 1 < w) at(x + 1, y) += e * 7 / 16;
            if (y + 1 < h) {
                if (x > 0) at(x - 1, y + 1) += e * 3 / 16;
                at(x, y + 1) += e * 5 / 16;
                if (x + 1 < w) at(x + 1, y + 1) += e * 1 / 16;
            }
        }
    }
}

}  // namespace

// Uses libpng's simplified interface: read the header, choose the output format, then decode. On
// failure out may already have been changed, so use it only after true.
bool readPicture(const std::string& path, Picture* out, std::string* error) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&img, path.c_str()) == 0) {
        *error = img.message;
        return false;
    }
    // Asking for RGB makes libpng convert grey, palette and 16-bit pictures, so the rest of the
    // code handles one layout.
    img.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    out->rgb.assign(PNG_IMAGE_SIZE(img), 0);
    // Background for transparent pixels, white like the paper.
    png_color white{255, 255, 255};
    if (png_image_finish_read(&img, &white, out->rgb.data(), 0, nullptr) == 0) {
        *error = img.message;
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    if (out->width <= 0 || out->height <= 0) {
        *error = "empty picture";
        return false;
    }
    return true;
}

// The picture must not be empty, since its width is a divisor here; readPicture refuses such
// pictures. lines receives the raster's height.
std::vector<std::uint8_t> toRaster(const Picture& p, int maxDots, int* lines) {
    int w = std::min(p.width, maxDots);
    // Keeps the aspect ratio: 1000 x 500 on 384 dots becomes 384 x 192. A very flat picture still
    // gets one line.
    int h = std::max(1, p.height * w / p.width);
    std::vector<float> rgb = scaled(p, w, h);
    std::vector<float> gray(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < gray.size(); ++i) {
        // The weights add up to 1, so white stays at 255 and the half-gray cut keeps its meaning.
        gray[i] = 0.299f * rgb[i * 3] + 0.587f * rgb[i * 3 + 1] + 0.114f * rgb[i * 3 + 2];
    }
    // Two levels leave only 0 and 255, which the cut at 128 below then separates cleanly.
    if (isPhoto(gray, 1, 0)) dither(gray, w, h, 1, 0, 2);
    int lineBytes = maxDots / 8;
    int left = (maxDots - w) / 2;
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(lineBytes) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] >= 128.0f)
                continue;
            int dot = left + x;
            // Dot 92 lands in byte 11 with mask 0x08, as the leftmost dot of a byte is its highest
            // bit.
            raster[static_cast<std::size_t>(y * lineBytes + dot / 8)] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
        }
    }
    *lines = h;
    return raster;
}

std::vector<std::uint8_t> toRgb565(const Picture& p, int width, int height) {
    // The smaller ratio wins so that both sides fit. Unlike toRaster this also enlarges: 100 x 50
    // on 320 x 240 is scaled by 3.2 to 320 x 160, with 40 black rows above and below.
    double fit = std::min(static_cast<double>(width) / p.width, static_cast<double>(height) / p.height);
    int w = std::max(1, static_cast<int>(p.width * fit)), h = std::max(1, static_cast<int>(p.height * fit));
    std::vector<float> rgb = scaled(p, w, h);
    // Green alone decides for the whole picture; the three channels are then dithered separately,
    // to the levels that 5, 6 and 5 bits can hold.
    if (isPhoto(rgb, 3, 1)) {
        dither(rgb, w, h, 3, 0, 32);
        dither(rgb, w, h, 3, 1, 64);
        dither(rgb, w, h, 3, 2, 32);
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2, 0);
    int x0 = (width - w) / 2, y0 = (height - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* s =
                &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
            // Rounds to the nearest level number. Dithered values already lie on a level, so they
            // keep it here.
            auto q = [](float v, int levels) {
                return static_cast<unsigned>(std::clamp(std::lround(v * static_cast<float>(levels - 1) / 255.0f), 0L,
                                                        static_cast<long>(levels - 1)));
            };
            unsigned v = (q(s[0], 32) << 11) | (q(s[1], 64) << 5) | q(s[2], 32);
            std::size_t at = (static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x0 + x)) *
                             2;
            // High byte first: pure red is 0xF800 and is stored as F8 00.
            out[at] = static_cast<std::uint8_t>(v >> 8);
            out[at + 1] = static_cast<std::uint8_t>(v);
        }
    }
    return out;
}

// When encoding fails the raster is empty and lines is 0, so the caller can tell by either.
std::vector<std::uint8_t> qrRaster(const std::string& data, int maxDots, int maxSize, int* lines) {
    *lines = 0;
    // Version 0 lets libqrencode pick the smallest symbol that holds the data. The length is
    // passed explicitly, so zero bytes in data are encoded too.
    QRcode* qr = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()),
                                   0, QR_ECLEVEL_M);
    if (qr == nullptr) return {};
    // Light margin in modules on each side, which QR readers need to find the symbol.
    constexpr int kQuiet = 4;
    int modules = qr->width + 2 * kQuiet;
    // Whole dots per module keep all modules equally large. A 25-module code is 33 with its
    // margins; within 200 dots that gives 6 dots a module and a size of 198.
    int scale = std::max(1, std::min(maxSize, maxDots) / modules);
    int size = modules * scale;
    int lineBytes = maxDots / 8, left = (maxDots - size) / 2;
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(lineBytes) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y) {
        int my = y / scale - kQuiet;
        for (int x = 0; x < size; ++x) {
            int mx = x / scale - kQuiet;
            // Dots in the margin map to module numbers outside the symbol and stay white.
            if (my < 0 || mx < 0 || my >= qr->width || mx >= qr->width) continue;
            // Only the lowest bit of a libqrencode module says dark or light; the other bits
            // describe its role.
            if ((qr->data[my * qr->width + mx] & 1) == 0) continue;
            int dot = left + x;
            raster[static_cast<std::size_t>(y * lineBytes + dot / 8)] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
        }
    }
    // The symbol belongs to this function and is released only after its last module has been
    // read.
    QRcode_free(qr);
    *lines = size;
    return raster;
}

}  // namespace tool
