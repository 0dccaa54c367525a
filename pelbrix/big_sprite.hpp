// The big-sprite layout: the height, the width in 16-pixel columns, then each row as columns of
// four bytes: plane 2's 16-pixel word, then plane 1's, each big-endian. An odd width ends every
// row with a half column whose missing bytes are zero.
#pragma once

#include <cstddef>
#include <vector>

#include "grayscale.hpp"

#include "streams.hpp"

constexpr std::size_t big_sprite_header_size = 2;
constexpr std::size_t max_big_sprite_row = 512;  // 128 columns of 4 bytes, for a width of 255
// The most a header can state: 255 columns by 255 rows.
// A big sprite's bytes: its header, then each row's columns of two words.
constexpr std::size_t big_sprite_size(std::size_t columns, std::size_t height)
{
    return big_sprite_header_size + 4 * columns * height;
}
constexpr std::size_t max_big_sprite_file = big_sprite_size(255, 255);

// Columns of 16 pixels: half the width in bytes, an odd width rounded up.
constexpr unsigned big_sprite_columns(unsigned width)
{
    return (width + 1) / 2;
}

// Writes row r of the image in big-sprite order into out (4 bytes a column); returns its length.
std::size_t big_sprite_row(const GrayscaleImage& image, unsigned row, unsigned char* out);

// The whole big sprite of the image: the header, then every row.
Bytes big_sprite_file(const GrayscaleImage& image);

// The image of a big-sprite file, which holds exactly its header and rows.
ReadImage read_big_sprite(const unsigned char* data, std::size_t length);
