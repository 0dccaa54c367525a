// What a level takes from a Tiled map: the picture of its tile layers, drawn a row at a time as a
// PNG's rows are decoded, the byte map of a tile property (the collision map) and the records of
// its objects.
#pragma once

#include <string>
#include <vector>

#include "png.hpp"
#include "tiled.hpp"

using TiledLayers = std::vector<const TiledLayer*>;

// The tile layer named (hidden or not), else those that every_visible asks for: the visible ones,
// or all. Empty, with a refusal, when no layer has the name.
struct PickedLayers {
    std::string refusal;
    TiledLayers layers;
};
PickedLayers pick_layers(const TiledMap& map, const char* name, bool only_visible);

// The layers drawn over white, first to last, each cell's tile flipped as its GID says: a row of
// shades at a time, given to take_row as decode_png_shade_rows gives a PNG's (check_size first).
std::string draw_tiled_rows(const TiledMap& map, const TiledLayers& layers, const PictureSizeCheck& check_size,
                            const PictureRowSink& take_row);

struct TiledBytes {
    std::string refusal;
    Bytes bytes;
};

// A byte a cell, row by row: the property's value on the topmost of the layers' tiles there that
// has it, else 0 (a tile without it is 0). A value that is no whole number from 0 to 255 is
// refused, naming its tile; so is a name that no tile of the map's tilesets has.
TiledBytes property_map(const TiledMap& map, const TiledLayers& layers, const std::string& name);

// Each object's x, y, width and height, then each field's value (the object's property, else its
// tile's, else 0), as big-endian 16-bit words. A field that no object (nor its tile) has is
// refused, naming those they have.
TiledBytes object_records(const TiledMap& map, const std::vector<std::string>& fields);
