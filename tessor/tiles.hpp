// Tiles of two-plane images: 16 x 16 pixels, each a 64-byte record of 16 rows of four bytes (plane
// 2's 16-pixel word, then plane 1's), cut from a 240 x 128 screen or a strip of a level, kept once
// each in a hashed table in the order they first appear; the map of which tile stands where, both
// ways; and a tile set read back as a picture of its tiles. A level's tiles may also be 8 x 8, and
// black and white (one plane): the same rows, narrower or of one plane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "grayscale.hpp"

#include "streams.hpp"

constexpr unsigned tile_image_width = 30;  // bytes per plane row: 240 pixels
constexpr unsigned tile_image_height = 128;
constexpr unsigned tiles_across = 15;
constexpr unsigned tiles_down = 8;
constexpr unsigned tile_record_size = 64;

// A tile's shape: its side, 16 or 8 pixels, and its planes: two (each row plane 2's side / 8
// bytes, then plane 1's), or one, black and white (each row's side / 8 bytes, 1 black), which the
// image holds in both planes alike.
struct TileShape {
    unsigned side = 16;
    unsigned planes = 2;
};

constexpr std::size_t record_size(const TileShape& shape)
{
    return static_cast<std::size_t>(shape.side) * shape.side / 8 * shape.planes;
}

// Two records are the same tile only when all their bytes are equal: a mirror image or a one-pixel
// change is another tile. A smaller record than 64 bytes leaves the rest 0.
using TileRecord = std::array<unsigned char, tile_record_size>;

struct TileHash {
    std::size_t operator()(const TileRecord& tile) const;
};

// The tiles kept, in the order they first appear, and where each first stands.
struct TileTable {
    std::size_t record_size = tile_record_size;
    Bytes records;  // back to back, as a tile file holds them
    std::unordered_map<TileRecord, std::uint32_t, TileHash> index;
};

// The records the table holds.
inline std::size_t tile_count(const TileTable& table)
{
    return table.records.size() / table.record_size;
}

// The index of the tile's first appearance in the table; a new tile is appended.
std::uint32_t add_tile(TileTable& table, const TileRecord& tile);

// Appends a record of a tile set given whole, even one equal to an earlier record, which keeps
// its index: the set stays as it was, and later equal tiles take the first index.
void append_tile(TileTable& table, const TileRecord& tile);

// The header check, with any size but 30 x 128 a wrong size once the header is there.
ImageFault tile_image_fault(const unsigned char* buffer, std::size_t length);

// The record of tile column tx of the shape's rows of planes width bytes wide, plane1 and plane2
// at the first byte of the top row (one plane: plane1's bits).
TileRecord cut_tile(const unsigned char* plane1, const unsigned char* plane2, std::size_t width, std::size_t tx,
                    const TileShape& shape = {});

// The record of tile (tx, ty) of a 30 x 128 image: tile column tx 0-14, tile row ty 0-7.
TileRecord cut_tile(const GrayscaleImage& image, unsigned tx, unsigned ty);

// A map: a row-major matrix of entries, each a tile's 0-based index in its tile file plus base,
// in entry_size bytes (1, or 2 with the high byte first), columns entries a row. tessor's map is
// 8 rows of 15 one-byte entries from 0; a tile file keeps its tiles in the order they first
// appear, so each entry is at most one more than the largest before it.
struct MapLayout {
    unsigned columns = tiles_across;
    unsigned entry_size = 1;
    unsigned base = 0;
    TileShape shape;
};

// The largest picture a map may draw, in pixels each way, and so the most rows and columns (of
// 16-pixel tiles; twice as many of 8-pixel ones).
constexpr unsigned max_map_side = 16384;
constexpr unsigned max_map_cells = max_map_side / 16;
constexpr unsigned max_map_cells_of(const TileShape& shape)
{
    return max_map_side / shape.side;
}
// The largest entry a map's entries of entry_size bytes (1 or 2) hold.
constexpr unsigned max_map_entry(unsigned entry_size)
{
    return entry_size == 1 ? 0xFF : 0xFFFF;
}
// The most tiles a map entry can name (16-bit entries from base 0), and their tile file's size.
constexpr std::size_t max_map_tiles = max_map_entry(2) + 1;
constexpr std::size_t max_map_tile_file = max_map_tiles * tile_record_size;

// A tile file is a whole number of records: the rule every reader of one applies, before its own
// bounds on their number.
constexpr bool whole_tiles(std::size_t length, const TileShape& shape = {})
{
    return length % record_size(shape) == 0;
}

// Why a file of this length is not a tile file of the shape; or empty.
std::string tile_file_refusal(std::size_t length, const TileShape& shape = {});

// Entry k of a map (bytes at k * entry_size), without the base taken off; and an entry appended.
unsigned map_entry(const unsigned char* map, std::size_t k, unsigned entry_size);
void put_map_entry(Bytes& map, unsigned entry, unsigned entry_size);

// The picture a map draws with its tile file (a whole number of records): each cell the tile its
// entry names. The refusal names what is wrong with the map, or the tile file when tiles_refused.
struct MapPicture {
    std::string refusal;  // empty when the picture was drawn
    bool tiles_refused = false;
    GrayscalePlanes image;
};
MapPicture read_tile_map(const unsigned char* tiles, std::size_t tiles_length, const unsigned char* map,
                         std::size_t map_length, const MapLayout& layout);

// The same checks without the picture: its size (width and height, no planes), or the refusal.
MapPicture check_tile_map(std::size_t tiles_length, const unsigned char* map, std::size_t map_length,
                          const MapLayout& layout);

// Draws map row row (checked) as a tile's rows of pixels from row top of the image, columns tiles
// wide: a level's picture a strip at a time.
void draw_map_row(const unsigned char* tiles, const unsigned char* map, const MapLayout& layout, std::size_t row,
                  GrayscalePlanes& image, std::size_t top);

// A tile set shown as a picture: its 1 to max_map_tiles records (tessor's, or a level's) laid out
// tiles_across a row, as a screen's stood in its image, the cells after the last tile white.
ReadImage read_tile_set(const unsigned char* data, std::size_t length, const TileShape& shape = {});
