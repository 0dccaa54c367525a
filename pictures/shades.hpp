// Two-plane images as pictures: four shades, one bit of each pixel in each plane (grayscale/ holds
// the bits). The leftmost pixel is a byte's top bit. The files themselves are read and written in
// the folders that own their formats.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dither.hpp"
#include "grayscale.hpp"
#include "png.hpp"

// Which of the file's planes holds the light bits: plane 1 (the first in the file) or plane 2.
enum class Plane1Holds { light, dark };

// The plane of the image that holds the light bits, and the one that holds the dark bits.
template <typename Image> auto& light_plane(Image& image, Plane1Holds plane1)
{
    return plane1 == Plane1Holds::light ? image.plane1 : image.plane2;
}
template <typename Image> auto& dark_plane(Image& image, Plane1Holds plane1)
{
    return plane1 == Plane1Holds::light ? image.plane2 : image.plane1;
}

// A pixel less than half opaque, by its 8-bit alpha: transparent where the layout keeps
// transparency, else white.
constexpr bool under_half_opaque(unsigned alpha)
{
    return alpha < 128;
}

// The 8-bit luminance of an RGB pixel, a grey pixel's level as it is.
unsigned luminance_of(unsigned red, unsigned green, unsigned blue);

// An RGBA pixel's tone: its luminance, or transparent_tone when it is under half opaque.
unsigned tone_of(unsigned red, unsigned green, unsigned blue, unsigned alpha);

// The shade of an 8-bit RGBA pixel: its luminance taken to the nearest of the PNG levels
// 255, 170, 85 and 0; a pixel less than half opaque is white.
unsigned shade_of(unsigned red, unsigned green, unsigned blue, unsigned alpha);

// Why a picture of this size cannot be imported as a two-plane image (larger than its header can
// state), or empty.
std::string import_size_refusal(unsigned width, unsigned height, bool interlaced);

// Puts a row of shades, one byte a pixel, into bytes bytes of a row of each plane: pixels x0, x0 +
// dx, ... of it, or (dx 1) all 8 x bytes of them, each plane byte made of its eight at once.
void put_shade_row(unsigned char* light, unsigned char* dark, std::size_t bytes, unsigned x0, unsigned dx,
                   const unsigned char* shades);

// The 2-bit samples of bytes of plane bytes (8 pixels each) into 2 x bytes bytes of out.
void gray2_row(const unsigned char* light, const unsigned char* dark, std::size_t bytes, unsigned char* out);

// The rows of a 2-bit grayscale PNG of 8 x width by height pixels: sample 3 - shade, four
// pixels a byte, the leftmost in the top bits.
Bytes gray2_rows(const GrayscalePlanes& image, Plane1Holds plane1);

// A PNG decoded row by row as shades, one byte a pixel, by the rule: undithered, each pixel's
// shade is what shade_of gives for its RGBA pixel (taken to black or white for one plane). A grey
// or palette PNG of up to 8 bits is decoded at its own depth and its values taken through a
// table: no row is widened to RGBA. Diffusion takes an interlaced PNG's tones whole, then gives
// its rows once, top to bottom, after the last pass.
std::string decode_png_shade_rows(std::FILE* in, const PictureSizeCheck& check_size, const ShadeRule& rule,
                                  const PictureRowSink& take_shades);

// The whole PNG as two planes of shades, a width that is not a multiple of 8 padded with white:
// what the tests' planes_from_rgba makes of decode_png's pixels (png_reference.hpp), without them.
struct DecodedPlanes {
    std::string refusal;
    GrayscalePlanes image;
};
DecodedPlanes decode_png_planes(std::FILE* in, const PictureSizeCheck& check_size, Plane1Holds plane1,
                                const ShadeRule& rule = {});
