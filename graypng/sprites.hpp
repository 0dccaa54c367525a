// Sprites as the field's grey sprite routines draw them: a PNG sheet cut into frames, each frame
// the two planes and a mask (or a key shade for transparency), in plane order or interlaced; and
// such a file drawn back as a sheet with transparency.
#pragma once

#include <cstdio>
#include <string>

#include "shades.hpp"

// How transparent pixels are written: as white (as import takes them), with a mask (bit 1 where
// the background stays), or as a key shade that the routine leaves alone.
enum class Transparency { white, mask, key_white, key_black };

struct SpriteLayout {
    Plane1Holds plane1 = Plane1Holds::light;
    unsigned planes = 2;  // 1: black and white, a frame's rows then the mask's (1 black; mask 1 transparent)
    unsigned frame_width = 0, frame_height = 0;  // 0: the whole image is one frame
    bool interlaced = false;
    unsigned unit = 0;  // pixels of an interlaced unit; 0: the frame's width if 8, 16 or 32, else 16
    Transparency transparency = Transparency::white;
};

// The largest frame and sheet.
constexpr unsigned min_frame_side = 1, max_frame_side = 256;
constexpr unsigned max_sheet_side = 16384;

// Why a frame of this size cannot take this layout, or empty.
std::string frame_refusal(const SpriteLayout& layout);

// The unit an interlaced frame is cut into, in pixels.
unsigned interlaced_unit(const SpriteLayout& layout);

// The bytes one frame takes.
std::size_t frame_bytes(const SpriteLayout& layout);

struct Sprites {
    std::string refusal;  // empty when the sheet was cut
    Bytes bytes;          // every frame, left to right, then top to bottom
};

// Cuts the PNG read from in into frames of layout's size (the whole image when it gives none),
// its shades as the dither gives them.
Sprites make_sprites(std::FILE* in, const SpriteLayout& layout, Dither dither = Dither::none);

// A sprite file of length bytes drawn back, columns frames a row (0: all in one row, or as many as
// a sheet 16,384 pixels wide holds): the sheet's size, or why the file cannot be drawn.
struct Sheet {
    std::string refusal;
    unsigned width = 0, height = 0;
    std::size_t frames = 0, across = 0;
};
Sheet lay_out_sheet(std::size_t length, const SpriteLayout& layout, unsigned columns);

// Row y of the sheet read from data, as an 8-bit gray and alpha PNG's: two bytes a pixel, level
// then alpha, 0 where a pixel is transparent, the cells after the last frame too.
void sheet_row(const unsigned char* data, const SpriteLayout& layout, const Sheet& sheet, unsigned y,
               unsigned char* row);
