// Pixels to planes and back, and PNG rows to shades.
#include "shades.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

unsigned luminance_of(unsigned red, unsigned green, unsigned blue)
{
    // Integer weights that leave a gray pixel's level as it is.
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
}

unsigned shade_of(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    if (under_half_opaque(alpha))
        return 0;
    const unsigned luminance = luminance_of(red, green, blue);
    return luminance >= 213 ? 0 : luminance >= 128 ? 1 : luminance >= 43 ? 2 : 3;
}

std::string import_size_refusal(unsigned width, unsigned height, bool)
{
    if (width <= max_grayscale_pixel_width && height <= max_grayscale_pixel_height)
        return "";
    return "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
           std::to_string(max_grayscale_pixel_width) + " x " + std::to_string(max_grayscale_pixel_height) +
           " can be imported";
}

void put_shade_row(unsigned char* light, unsigned char* dark, std::size_t bytes, unsigned x0, unsigned dx,
                   const unsigned char* shades)
{
    if (dx == 1) {
        // A plane byte's eight bits at once: shade k's bit in byte k of a 64-bit word, and one
        // multiply moves bit 8k to bit 63 - k, each to a place of its own, so nothing carries.
        constexpr std::uint64_t low_bits = 0x0101010101010101u, gather = 0x8040201008040201u;
        for (std::size_t b = 0; b < bytes; b++) {
            const unsigned char* s = shades + 8 * b;
            const auto at = [s](unsigned k) { return static_cast<std::uint64_t>(s[k]) << (8 * k); };
            const std::uint64_t eight = at(0) | at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7);
            light[b] = static_cast<unsigned char>(((eight & low_bits) * gather) >> 56);
            dark[b] = static_cast<unsigned char>(((eight >> 1 & low_bits) * gather) >> 56);
        }
        return;
    }
    for (std::size_t x = x0; x < 8 * bytes; x += dx)
        put_shade(light[x / 8], dark[x / 8], 0x80u >> (x % 8), shades[x]);
}

void gray2_row(const unsigned char* light, const unsigned char* dark, std::size_t bytes, unsigned char* out)
{
    for (std::size_t i = 0; i < bytes; i++) {
        // Eight pixels of the plane byte become two bytes of four 2-bit samples.
        unsigned samples = 0;
        for (unsigned bit = 0x80; bit != 0; bit >>= 1)
            samples = samples << 2 | (3 - shade_at(light[i], dark[i], bit));
        out[2 * i] = static_cast<unsigned char>(samples >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(samples);
    }
}

Bytes gray2_rows(const GrayscalePlanes& image, Plane1Holds plane1)
{
    const Bytes& light = light_plane(image, plane1);
    Bytes rows(2 * light.size());
    gray2_row(light.data(), dark_plane(image, plane1).data(), light.size(), rows.data());
    return rows;
}

unsigned tone_of(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    return under_half_opaque(alpha) ? transparent_tone : luminance_of(red, green, blue);
}

namespace {

// A PNG's rows into shades: for a PNG decoded at its own depth, the tones and the shades
// undithered of the pixels of each byte value; a row of tones and of shades; an interlaced PNG's
// tones held whole, for diffusion to take from the top.
struct ShadeDecoder {
    const ShadeRule& rule;
    const PictureRowSink& take_row;
    std::uint16_t tones_of_byte[256][8] = {};
    unsigned char shades_of_byte[256][8] = {};
    unsigned per_byte = 0;  // pixels a byte at the file's own depth; 0 for rows of RGBA
    Bytes shades;
    std::vector<std::uint16_t> tones;
    std::vector<std::uint16_t> held;
    Toner toner;
    unsigned height = 0;

    std::size_t width() const { return shades.size() - 8; }

    void start(unsigned picture_width, unsigned picture_height, bool interlaced)
    {
        shades.assign(picture_width + 8, 0);  // room for the last byte's pixels past the width
        tones.assign(picture_width + 8, 0);
        toner = make_toner(rule, picture_width);
        height = picture_height;
        if (interlaced && rule.dither == Dither::diffusion)
            held.assign(static_cast<std::size_t>(picture_width) * picture_height, 0);
    }

    void take_values(const PngValues& values)
    {
        if (values.depth == 0)
            return;
        std::uint16_t tone_of_value[256];
        for (unsigned v = 0; v < 256; v++) {
            const unsigned char* p = values.rgba[v];
            tone_of_value[v] = static_cast<std::uint16_t>(tone_of(p[0], p[1], p[2], p[3]));
        }
        const unsigned depth = values.depth, mask = (1u << depth) - 1;
        per_byte = 8 / depth;
        for (unsigned b = 0; b < 256; b++)
            for (unsigned k = 0; k < per_byte; k++) {
                tones_of_byte[b][k] = tone_of_value[(b >> (8 - depth * (k + 1))) & mask];
                shades_of_byte[b][k] = nearest_shade(tones_of_byte[b][k], rule);
            }
    }

    void take(unsigned y, unsigned x0, unsigned dx, const unsigned char* row)
    {
        const std::size_t bytes = per_byte == 0 ? 0 : (width() + per_byte - 1) / per_byte;
        if (per_byte != 0 && rule.dither == Dither::none) {
            // Eight shades a byte, whatever its pixels: one fixed copy, the next byte's overwriting
            // what is past this one's.
            unsigned char* at = shades.data();
            for (const unsigned char* byte = row; byte != row + bytes; byte++, at += per_byte)
                std::memcpy(at, shades_of_byte[*byte], 8);
            std::fill(shades.begin() + static_cast<std::ptrdiff_t>(width()), shades.end(), 0);  // white past it
            return take_row(y, x0, dx, shades.data());
        }
        if (per_byte != 0) {
            std::uint16_t* at = tones.data();
            for (const unsigned char* byte = row; byte != row + bytes; byte++, at += per_byte)
                std::memcpy(at, tones_of_byte[*byte], sizeof tones_of_byte[0]);
        } else {
            for (std::size_t x = x0; x < width(); x += dx)
                tones[x] =
                    static_cast<std::uint16_t>(tone_of(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]));
        }
        if (!held.empty()) {
            for (std::size_t x = x0; x < width(); x += dx)
                held[y * width() + x] = tones[x];
            return;
        }
        tone_row(toner, y, x0, dx, tones.data(), shades.data());
        take_row(y, x0, dx, shades.data());
    }

    // An interlaced PNG's held tones, diffused from the top.
    void finish()
    {
        for (unsigned y = 0; !held.empty() && y < height; y++) {
            tone_row(toner, y, 0, 1, held.data() + y * width(), shades.data());
            take_row(y, 0, 1, shades.data());
        }
    }
};

}  // namespace

std::string decode_png_shade_rows(std::FILE* in, const PictureSizeCheck& check_size, const ShadeRule& rule,
                                  const PictureRowSink& take_row)
{
    ShadeDecoder decoder{rule, take_row, {}, {}, 0, {}, {}, {}, {}, 0};
    const auto check = [&](unsigned width, unsigned height, bool interlaced) {
        std::string refusal = check_size(width, height, interlaced);
        if (refusal.empty())
            decoder.start(width, height, interlaced);
        return refusal;
    };
    const auto take_values = [&](const PngValues& values) { decoder.take_values(values); };
    const auto take = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* row) {
        decoder.take(y, x0, dx, row);
    };
    const std::string refusal = decode_png_value_rows(in, check, take_values, take);
    if (refusal.empty())
        decoder.finish();
    return refusal;
}

DecodedPlanes decode_png_planes(std::FILE* in, const PictureSizeCheck& check_size, Plane1Holds plane1,
                                const ShadeRule& rule)
{
    DecodedPlanes decoded;
    GrayscalePlanes& image = decoded.image;
    const auto check = [&](unsigned width, unsigned height, bool interlaced) {
        std::string refusal = check_size(width, height, interlaced);
        if (refusal.empty()) {
            image.width = (width + 7) / 8;
            image.height = height;
            image.plane1.assign(static_cast<std::size_t>(image.width) * height, 0);
            image.plane2.assign(image.plane1.size(), 0);
        }
        return refusal;
    };
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* shades) {
        const std::size_t at = static_cast<std::size_t>(y) * image.width;
        put_shade_row(light_plane(image, plane1).data() + at, dark_plane(image, plane1).data() + at, image.width, x0,
                      dx, shades);
    };
    decoded.refusal = decode_png_shade_rows(in, check, rule, take_row);
    return decoded;
}
