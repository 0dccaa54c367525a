// PNG in and out through libspng, with limits set before anything is decoded: the size the
// caller's check passes, bounded chunks, and a bounded total of memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "picture_rows.hpp"
#include "streams.hpp"

#include "png_budget.hpp"

// Decodes the PNG from in row by row, through its IEND chunk, holding one row at a time; the
// reason it was refused, or empty.
std::string decode_png_rows(std::FILE* in, const PictureSizeCheck& check_size, const PictureRowSink& take_row);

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
std::string decode_png_value_rows(std::FILE* in, const PictureSizeCheck& check_size, const PngValuesSink& take_values,
                                  const PictureRowSink& take_row);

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
