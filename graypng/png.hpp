// PNG in and out through libspng, with limits set before anything is decoded: the size the
// caller's check passes, bounded chunks, and a bounded total of memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include <vector>

#include "shades.hpp"

using Bytes = std::vector<unsigned char>;

// The decoder's own memory (rows, inflate state, chunks kept) never exceeds this.
constexpr std::size_t png_decoder_memory = 4 * 1024 * 1024;

// For the tests: a smaller budget than png_decoder_memory, to reach the decoder's refusal of an
// allocation past it (0 puts the budget back).
void set_png_decoder_memory_for_tests(std::size_t budget);

struct DecodedPng {
    std::string refusal;  // empty when the image was decoded; else the reason
    unsigned width = 0;
    unsigned height = 0;
    Bytes rgba;  // 8-bit RGBA, rows from the top, no gamma correction
};

// Told the header's size and whether the rows come interlaced; a refusal, if not empty, ends the
// decoding before any pixel is decoded.
using PngSizeCheck = std::function<std::string(unsigned width, unsigned height, bool interlaced)>;

// Decodes the whole PNG from in, through its IEND chunk, once check_size has passed its size. A
// read error gives the system's reason.
DecodedPng decode_png(std::FILE* in, const PngSizeCheck& check_size);

// Given each decoded row y as 8-bit RGBA, of which pixels x0, x0 + dx, ... are new: a row comes
// once, whole and top to bottom, unless the PNG is interlaced (then once for each of its passes).
using PngRowSink = std::function<void(unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba)>;

// Decodes the PNG from in row by row, through its IEND chunk, holding one row at a time; the
// reason it was refused, or empty.
std::string decode_png_rows(std::FILE* in, const PngSizeCheck& check_size, const PngRowSink& take_row);

// The same with each row as shades, one byte a pixel, as shade_of gives them for its RGBA pixels.
// A grey or palette PNG of up to 8 bits is decoded at its own depth and its values taken through
// a table of their shades: no row is widened to RGBA.
std::string decode_png_shade_rows(std::FILE* in, const PngSizeCheck& check_size, const PngRowSink& take_shades);

// The whole PNG as two planes of shades, a width that is not a multiple of 8 padded with white:
// what planes_from_rgba makes of decode_png's pixels, without them.
struct DecodedPlanes {
    std::string refusal;
    GrayscalePlanes image;
};
DecodedPlanes decode_png_planes(std::FILE* in, const PngSizeCheck& check_size, Plane1Holds plane1);

struct EncodedPng {
    std::string refusal;
    Bytes bytes;
};

// A 2-bit grayscale PNG, not interlaced, of the rows gray2_rows gives.
EncodedPng encode_gray2_png(const Bytes& rows, unsigned width, unsigned height);

// The same from rows given one at a time, top to bottom, so that no picture is held whole: row_at(y)
// points at row y's (width + 3) / 4 bytes, valid until the next call.
using PngRowSource = std::function<const unsigned char*(unsigned y)>;
EncodedPng encode_gray2_png_rows(const PngRowSource& row_at, unsigned width, unsigned height);

// An 8-bit gray and alpha PNG, not interlaced, of rows of two bytes a pixel: level, then alpha.
EncodedPng encode_gray_alpha_png(const Bytes& rows, unsigned width, unsigned height);
