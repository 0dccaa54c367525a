// For the tests and the fuzz targets, beside what the program runs: a PNG decoded whole as 8-bit
// RGBA, and the two planes of RGBA pixels, a pixel at a time.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "png.hpp"
#include "shades.hpp"

struct DecodedPng {
    std::string refusal;  // empty when the image was decoded; else the reason
    unsigned width = 0;
    unsigned height = 0;
    Bytes rgba;  // 8-bit RGBA, rows from the top, no gamma correction
};

// Decodes the whole PNG from in, through its IEND chunk, once check_size has passed its size. A
// read error gives the system's reason.
inline DecodedPng decode_png(std::FILE* in, const PictureSizeCheck& check_size)
{
    DecodedPng png;
    const auto check = [&](unsigned width, unsigned height, bool interlaced) {
        std::string refusal = check_size(width, height, interlaced);
        if (refusal.empty()) {
            png.width = width;
            png.height = height;
            png.rgba.assign(4 * static_cast<std::size_t>(width) * height, 0);
        }
        return refusal;
    };
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba) {
        unsigned char* row = png.rgba.data() + 4 * static_cast<std::size_t>(y) * png.width;
        for (std::size_t x = x0; x < png.width; x += dx)
            std::memcpy(row + 4 * x, rgba + 4 * x, 4);
    };
    if (std::string refusal = decode_png_rows(in, check, take_row); !refusal.empty()) {
        png = DecodedPng{};
        png.refusal = std::move(refusal);
    }
    return png;
}

// The two planes of width x height RGBA pixels, a width that is not a multiple of 8 padded with
// white on the right.
inline GrayscalePlanes planes_from_rgba(const unsigned char* rgba, unsigned width, unsigned height, Plane1Holds plane1)
{
    GrayscalePlanes image;
    image.width = (width + 7) / 8;
    image.height = height;
    const std::size_t plane_size = static_cast<std::size_t>(image.width) * height;
    image.plane1.assign(plane_size, 0);
    image.plane2.assign(plane_size, 0);
    Bytes& light = light_plane(image, plane1);
    Bytes& dark = dark_plane(image, plane1);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            const unsigned char* p = rgba + 4 * (static_cast<std::size_t>(y) * width + x);
            const std::size_t at = static_cast<std::size_t>(y) * image.width + x / 8;
            const unsigned shade = shade_of(p[0], p[1], p[2], p[3]);
            const auto bit = static_cast<unsigned char>(0x80u >> (x % 8));
            light[at] = static_cast<unsigned char>(light[at] | ((shade & 1) != 0 ? bit : 0));
            dark[at] = static_cast<unsigned char>(dark[at] | ((shade & 2) != 0 ? bit : 0));
        }
    }
    return image;
}
