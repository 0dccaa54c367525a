// A Tiled map as a level is made of it: its tile layers' cells on one grid, its tilesets' tiles
// as shades, the properties of its tiles and objects, and every file it was read from. What the
// calculator cannot show (another orientation or tile size, a see-through or shifted layer, a
// visible image layer) is refused, naming the file and the layer or tileset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"
#include "tiled_text.hpp"

// A GID's top bits: the flips of its cell (the diagonal one a swap of x and y, done first), and the
// hexagonal maps' rotation, which an orthogonal map leaves unset.
constexpr std::uint32_t flipped_horizontally = 0x80000000u;
constexpr std::uint32_t flipped_vertically = 0x40000000u;
constexpr std::uint32_t flipped_diagonally = 0x20000000u;
constexpr std::uint32_t rotated_hexagonally = 0x10000000u;
constexpr std::uint32_t gid_flags = 0xF0000000u;

// A tile pixel that leaves what is below it: a pixel under half opaque, or of the tileset's
// transparent colour. Any other is its shade, 0 (white) to 3 (black).
constexpr unsigned char clear_pixel = 4;
// The side of the tiles graypng reads a map of, and of its tilesets' tiles.
constexpr unsigned tiled_tile_side = 16;
constexpr unsigned tiled_tile_pixels = tiled_tile_side * tiled_tile_side;

struct TiledTileset {
    std::string name;
    std::uint32_t firstgid = 0;
    std::uint32_t count = 0;                  // local ids 0 to count - 1
    std::vector<bool> held;                   // which of them are tiles (a collection may skip some)
    Bytes pixels;                             // tiled_tile_pixels a tile, row by row
    std::vector<TiledProperties> properties;  // each tile's
};

struct TiledLayer {
    std::string name;
    bool visible = true;               // hidden when it or a group that holds it is
    std::vector<std::uint32_t> cells;  // the map's rows of GIDs
};

struct TiledObject {
    long id = 0;
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;  // its top-left corner, from the picture's
    std::uint32_t gid = 0;                       // a tile object's tile
    TiledProperties properties;
};

struct TiledMap {
    std::string refusal;       // empty when the map was read
    std::string refused_file;  // the file the refusal is about
    unsigned width = 0, height = 0;
    std::vector<TiledTileset> tilesets;  // by firstgid
    std::vector<TiledLayer> layers;      // the tile layers, the first drawn first
    std::vector<TiledObject> objects;    // the object layers', in the files' order
    std::vector<std::string> files;      // the map, then every tileset and image it was made of
};

// Whether a path names a Tiled map by its extension (.tmx, .tmj or .json, in any case).
bool is_tiled_map(const char* path);

// Reads the map and every tileset and image it names.
TiledMap read_tiled_map(const char* path);

// The tileset and local id of a GID (its flags taken off), or a null set where no tileset holds it
// (GID 0, past the last tileset, or a gap in a collection).
struct TiledTile {
    const TiledTileset* set = nullptr;
    std::uint32_t id = 0;
};
TiledTile tiled_tile(const TiledMap& map, std::uint32_t gid);

// The GIDs of cells as written, exactly count of them (a longer or shorter text is refused); the
// reason they cannot be had, or empty.
std::string decode_cells(const CellsText& cells, std::size_t count, std::vector<std::uint32_t>& gids);

// The integer a property holds ("true" 1, "false" 0, or a whole number written as one); false
// when it holds something else.
bool property_integer(const std::string& value, long long& integer);
const TiledProperty* find_property(const TiledProperties& properties, const std::string& name);
