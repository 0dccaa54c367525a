// The calculator's own one-plane pictures: the operating system's BITMAP (what BitmapGet writes
// and BitmapPut draws) from a PNG, and the same bitmap as a picture variable in a link file.
#pragma once

#include <cstdio>
#include <string>

#include "shades.hpp"

// The largest bitmap: the TI-92's screen.
constexpr unsigned max_bitmap_width = 240, max_bitmap_height = 128;

struct Bitmap {
    std::string refusal;  // empty when it was made
    Bytes bytes;          // rows and columns as big-endian words, then the rows, 1 black
};

// The bitmap of the PNG read from in: each row (columns + 7) / 8 bytes, the leftmost pixel in the
// top bit, the bits past the last column 0; a transparent pixel white.
Bitmap make_bitmap(std::FILE* in, Dither dither);

// The link file of a picture variable holding the bitmap, for the model that the path's extension
// names (.92i, .89i, .9xi, .v2i; the TI-92 for any other), named after the path, in folder main.
Bytes picture_file(const Bytes& bitmap, const char* path);
