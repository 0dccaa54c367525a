// What a Tiled map or tileset file says, as its parser (XML or JSON) found it: text and numbers
// not yet checked against each other, no file but the one parsed read. tiled.cpp makes the map
// of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"

struct TiledProperty {
    std::string name;
    std::string value;  // as written; a bool "true" or "false"
};
using TiledProperties = std::vector<TiledProperty>;

struct TilesetText {
    std::uint32_t firstgid = 0;
    std::string source;  // the file that holds it, when it is not written in the map
    std::string name;
    long tile_width = 0, tile_height = 0, tile_count = 0, columns = 0, margin = 0, spacing = 0;
    std::string image;  // one image for every tile, or empty for a collection of images
    std::string trans;  // the colour that is transparent, "rrggbb", or empty
    struct Tile {
        long id = 0;
        std::string image;  // a collection's image of this tile
        TiledProperties properties;
    };
    std::vector<Tile> tiles;
};

// Cells as written: text in an encoding (csv, or base64 with its compression), or GIDs one by one.
struct CellsText {
    std::string encoding;     // "csv", "base64", or empty for GIDs one by one
    std::string compression;  // "zlib", "gzip", "zstd" or empty
    std::string text;
    std::vector<std::uint32_t> gids;
};

struct ChunkText {
    long x = 0, y = 0, width = 0, height = 0;
    CellsText cells;
};

struct ObjectText {
    long id = 0;
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
    std::uint32_t gid = 0;
    TiledProperties properties;
    std::string template_file;  // the template it stands for, whose contents are not read
};

struct LayerText {
    enum class Kind { tiles, objects, image, group } kind = Kind::tiles;
    std::string name;
    bool visible = true;
    double opacity = 1, offset_x = 0, offset_y = 0, parallax_x = 1, parallax_y = 1;
    std::string tint;  // as written, or empty
    long width = 0, height = 0;
    CellsText cells;                // a finite map's
    std::vector<ChunkText> chunks;  // an infinite map's
    std::vector<ObjectText> objects;
    std::vector<LayerText> layers;  // a group's
};

struct MapText {
    std::string orientation;
    long width = 0, height = 0, tile_width = 0, tile_height = 0;
    bool infinite = false;
    std::vector<TilesetText> tilesets;
    std::vector<LayerText> layers;
};

// Groups within groups, as deep as a reader follows them.
constexpr unsigned max_group_depth = 64;

// Each parses a whole file into what it says; the reason it cannot ("line N: ..."), or empty.
std::string parse_tmx(const Bytes& file, MapText& map);
std::string parse_tsx(const Bytes& file, TilesetText& tileset);
std::string parse_tmj(const Bytes& file, MapText& map);
std::string parse_tsj(const Bytes& file, TilesetText& tileset);
