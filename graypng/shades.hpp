// Two-plane images as pictures: four shades, one bit of each pixel in each plane. Shade = light
// bit + 2 x dark bit: 0 white, 1 light gray, 2 dark gray, 3 black. The leftmost pixel is a byte's
// top bit. The files themselves are read and written in the folders that own their formats.
#pragma once

#include <cstddef>
#include <vector>

#include "big_sprite.hpp"
#include "grayscale.hpp"
#include "tiles.hpp"

using Bytes = std::vector<unsigned char>;

// Which of the file's planes holds the light bits: plane 1 (the first in the file) or plane 2.
enum class Plane1 { light, dark };

// The plane of the image that holds the light bits, and the one that holds the dark bits.
template <typename Image> auto& light_plane(Image& image, Plane1 plane1)
{
    return plane1 == Plane1::light ? image.plane1 : image.plane2;
}
template <typename Image> auto& dark_plane(Image& image, Plane1 plane1)
{
    return plane1 == Plane1::light ? image.plane2 : image.plane1;
}

// The largest picture that a two-plane file's width byte and height byte can state.
constexpr unsigned max_import_width = 8 * 255;
constexpr unsigned max_import_height = 255;

// The shade of an 8-bit RGBA pixel: its luminance taken to the nearest of the PNG levels
// 255, 170, 85 and 0; a pixel less than half opaque is white.
unsigned shade_of(unsigned red, unsigned green, unsigned blue, unsigned alpha);

// The two planes of width x height RGBA pixels, a width that is not a multiple of 8 padded with
// white on the right.
GrayscalePlanes planes_from_rgba(const unsigned char* rgba, unsigned width, unsigned height, Plane1 plane1);

// The rows of a 2-bit grayscale PNG of 8 x width by height pixels: sample 3 - shade, four
// pixels a byte, the leftmost in the top bits.
Bytes gray2_rows(const GrayscalePlanes& image, Plane1 plane1);
