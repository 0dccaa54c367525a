// PNG in and out through libspng, with limits set before anything is decoded: the size the
// caller's check passes, bounded chunks, and a bounded total of memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "streams.hpp"

// The decoder's own memory (rows, inflate state, chunks kept) never exceeds this.
constexpr std::size_t png_decoder_memory = 4 * 1024 * 1024;

// For the tests: a smaller budget than png_decoder_memory, to reach the decoder's refusal of an
// allocation past it (0 puts the budget back).
void set_png_decoder_memory_for_tests(std::size_t budget);

// Told the header's size and whether the rows come interlaced; a refusal, if not empty, ends the
// decoding before any pixel is decoded.
using PngSizeCheck = std::function<std::string(unsigned width, unsigned height, bool interlaced)>;

// Given each decoded row y as 8-bit RGBA, of which pixels x0, x0 + dx, ... are new: a row comes
// once, whole and top to bottom, unless the PNG is interlaced (then once for each of its passes).
using PngRowSink = std::function<void(unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba)>;

// Decodes the PNG from in row by row, through its IEND chunk, holding one row at a time; the
// reason it was refused, or empty.
std::string decode_png_rows(std::FILE* in, const PngSizeCheck& check_size, const PngRowSink& take_row);

// How the rows of decode_png_value_rows come: at the file's own depth for a grey or palette PNG of
// up to 8 bits, not interlaced and without significant bits of its own (sBIT), each value standing
// for the 8-bit RGBA pixel that decode_png_rows would give for it; else as 8-bit RGBA.
struct PngValues {
    unsigned depth = 0;               // bits a value, the leftmost pixel in a byte's top bits; 0: RGBA
    unsigned char rgba[256][4] = {};  // each value's pixel (an index past a palette black)
};
using PngValuesSink = std::function<void(const PngValues& values)>;

// Decodes the PNG from in row by row, as decode_png_rows does, but at its own depth where it can
// be: take_values is told how the rows come before the first of them.
std::string decode_png_value_rows(std::FILE* in, const PngSizeCheck& check_size, const PngValuesSink& take_values,
                                  const PngRowSink& take_row);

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

// And written to out as it is encoded, so that the PNG is never held whole either: 0, or the
// error number of the write that failed (ENOMEM when the encoder could not have its memory).
int write_gray2_png_rows(const PngRowSource& row_at, unsigned width, unsigned height, std::FILE* out);

// An 8-bit gray and alpha PNG, not interlaced, of rows of two bytes a pixel (level, then alpha),
// written to out as it is encoded, as write_gray2_png_rows writes.
int write_gray_alpha_png_rows(const PngRowSource& row_at, unsigned width, unsigned height, std::FILE* out);
