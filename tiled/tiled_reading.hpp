// What the Tiled reader's units share as they read a map: its limits, the names in its refusals,
// and the reader that keeps every file it read and the first refusal.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "files.hpp"
#include "tiled.hpp"
#include "tiled_text.hpp"

// A map file, or a tileset's, is read up to this size; a tileset image is at most this many pixels.
constexpr std::size_t max_tiled_file = 64u << 20;
constexpr std::size_t max_tileset_pixels = 4096 * 4096;
// Cells decoded in all the tile layers together (64 MiB of GIDs): sixteen layers of the largest level.
constexpr std::size_t max_tiled_cells = 16u << 20;
// A tileset holds tiles of local ids 0 to max_tileset_tiles - 1, as a map entry names at most.
constexpr long max_tileset_tiles = 65536;

// "layer 'ground'", "tileset 'set'".
inline std::string quoted(const std::string& what, const std::string& name)
{
    return what + " '" + name + "'";
}

// The refusal of a tile size other than the reader's: its tiles are W x H pixels.
inline std::string tile_size_refusal(long width, long height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels; graypng reads Tiled maps of " +
           std::to_string(tiled_tile_side) + " x " + std::to_string(tiled_tile_side) +
           " tiles (--tile=8 cuts each in four)";
}

struct Reader {
    TiledMap& map;
    std::size_t cells = 0;  // decoded so far, in every layer

    bool refuse(const std::string& file, const std::string& reason)
    {
        map.refused_file = file;
        map.refusal = reason;
        return false;
    }

    bool read(const std::string& path, Bytes& data)
    {
        map.files.push_back(path);
        const int error = read_file_up_to(path.c_str(), max_tiled_file + 1, data);
        if (error != 0)
            return refuse(path, std::strerror(error));
        if (data.size() > max_tiled_file)
            return refuse(path, "the file has more than " + std::to_string(max_tiled_file) +
                                    " bytes, more than graypng reads of a Tiled file");
        return true;
    }
};

// The tileset as the map names it, read from its own file (.tsx, .tsj) where it is not written in
// the map, its picture or pictures cut into tiles of shades.
bool read_tileset(Reader& reader, const TilesetText& in_map, const std::string& map_file, TiledTileset& set);
