// A level from a PNG of any size: its 16 x 16 tiles kept once each, in order of first appearance
// and found by hashing, and the map of which tile stands at each place. A PNG is taken in 16 rows
// at a time, so memory grows with its width and its distinct tiles, not its height; an
// interlaced one is kept whole at 2 bits a pixel until its last pass (its height counts).
#pragma once

#include <cstdio>
#include <string>

#include "shades.hpp"

struct LevelOptions {
    Plane1Holds plane1 = Plane1Holds::light;
    unsigned entry_size = 1;  // bytes a map entry: 1, or 2 (high byte first)
    unsigned base = 0;        // added to every tile index
};

struct Level {
    std::string refusal;  // empty when the level was made
    Bytes tiles;          // 64-byte records: the first tiles given, then the level's new ones
    Bytes map;            // height / 16 rows of width / 16 entries
};

// Makes the level of the PNG read from in, starting from the tile records first_tiles (a whole
// number of them, kept in their order: several levels then share one tile set). has_first_tiles
// says whether they came from a file, for the refusal's wording.
Level make_level(std::FILE* in, const Bytes& first_tiles, bool has_first_tiles, const LevelOptions& options);
