// A picture given as rows, whatever gives them (a PNG decoded, a Tiled map drawn): its size told
// first, so that a refusal comes before any pixel, then each row to the one that takes it.
#pragma once

#include <functional>
#include <string>

// Told the header's size and whether the rows come interlaced; a refusal, if not empty, ends the
// decoding before any pixel is decoded.
using PictureSizeCheck = std::function<std::string(unsigned width, unsigned height, bool interlaced)>;

// Given each row y, its pixels as the giver says (8-bit RGBA from a PNG's decoder, a byte a pixel
// from a picture of shades), of which pixels x0, x0 + dx, ... are new: a row comes once, whole and
// top to bottom, unless the PNG is interlaced (then once for each of its passes).
using PictureRowSink = std::function<void(unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba)>;
