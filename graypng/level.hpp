// A level from a picture of any size (a PNG, or a Tiled map drawn): its tiles (16 x 16 or 8 x 8,
// grey or black and white) kept once each, in order of first appearance and found by hashing, and
// the map of which tile stands at each place. The picture is taken a tile's rows at a time, so
// memory grows with its width and its distinct tiles, not its height; an interlaced PNG is kept
// whole at 2 bits a pixel until its last pass (its height counts).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "shades.hpp"
#include "tiles.hpp"

struct LevelOptions {
    Plane1Holds plane1 = Plane1Holds::light;
    unsigned entry_size = 1;    // bytes a map entry: 1, or 2 (high byte first)
    unsigned base = 0;          // added to every tile index
    std::size_t max_tiles = 0;  // the most the tile set may hold, first tiles too; 0: what entries name
    TileShape shape;            // one plane: a pixel black where its shade is dark grey or black
};

// A picture given as rows of shades: check_size told its size, then take_row given its rows, as
// decode_png_shade_rows gives a PNG's; the reason it cannot be had, or empty.
using ShadeRows = std::function<std::string(const PictureSizeCheck& check_size, const PictureRowSink& take_row)>;

struct Level {
    std::string refusal;             // empty when the level was made
    Bytes tiles;                     // records of the shape: the first tiles given, then the level's new ones
    Bytes map;                       // a row of entries for each row of tiles
    unsigned columns = 0, rows = 0;  // of the map
};

// Makes the level of the picture, starting from the tile records first_tiles (a whole
// number of them, kept in their order: several levels then share one tile set). has_first_tiles
// says whether they came from a file, for the refusal's wording.
Level make_level(const ShadeRows& picture, const Bytes& first_tiles, bool has_first_tiles, const LevelOptions& options);
