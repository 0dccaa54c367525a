// The kit's two-plane images as pictures: four shades, one bit of each pixel in each plane, and
// the readers of the files that pelbrix and tessor write. Shade = light bit + 2 x dark bit:
// 0 white, 1 light gray, 2 dark gray, 3 black. The leftmost pixel is a byte's top bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Which of the file's planes holds the light bits: plane 1 (the first in the file) or plane 2.
enum class Plane1 { light, dark };

// A two-plane image: height rows of width bytes in each plane, 8 pixels a byte.
struct TwoPlaneImage {
    unsigned width = 0;  // bytes a plane row
    unsigned height = 0;
    Bytes plane1;
    Bytes plane2;
};

// The largest picture that a two-plane file's width byte and height byte can state.
constexpr unsigned max_import_width = 8 * 255;
constexpr unsigned max_import_height = 255;

// The shade of an 8-bit RGBA pixel: its luminance taken to the nearest of the PNG levels
// 255, 170, 85 and 0; a pixel less than half opaque is white.
unsigned shade_of(unsigned red, unsigned green, unsigned blue, unsigned alpha);

// The two planes of width x height RGBA pixels, a width that is not a multiple of 8 padded with
// white on the right.
TwoPlaneImage planes_from_rgba(const unsigned char* rgba, unsigned width, unsigned height, Plane1 plane1);

// The two-plane file: bytes 0-5 zero, 6 the width in bytes, 7 the height, 8 zero, then the planes.
Bytes two_plane_file(const TwoPlaneImage& image);

// The image a file holds, or why it holds none (a reason to print after the file's name).
struct ReadImage {
    std::string refusal;  // empty when the image was read
    TwoPlaneImage image;
};

// The most bytes each reader looks at: a file may be longer only where the format allows it.
constexpr std::size_t max_two_plane_file = 9 + 2 * 255 * 255;
constexpr std::size_t max_big_sprite_file = 2 + 4 * 255 * 255;
constexpr std::size_t max_tiles = 256;
constexpr std::size_t tile_bytes = 64;
constexpr unsigned tiles_a_row = 15;

// A two-plane image file (bytes after plane 2 are ignored).
ReadImage read_two_plane_file(const unsigned char* data, std::size_t length);

// pelbrix's big sprite: height H, columns N, then H rows of N x (plane 2's word, plane 1's word).
ReadImage read_big_sprite(const unsigned char* data, std::size_t length);

// tessor's tile set: 1 to 256 records of 16 rows of (plane 2's word, plane 1's word), laid out
// 15 tiles a row, the cells after the last tile white.
ReadImage read_tile_set(const unsigned char* data, std::size_t length);

// The rows of a 2-bit grayscale PNG of 8 x width by height pixels: sample 3 - shade, four
// pixels a byte, the leftmost in the top bits.
Bytes gray2_rows(const TwoPlaneImage& image, Plane1 plane1);
