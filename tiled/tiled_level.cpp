// A Tiled map's picture, property map and objects, as a level's files take them.
#include "tiled_level.hpp"

#include <algorithm>
#include <cmath>

#include "strips.hpp"

namespace {

// A cell of a property's map is a byte; an object's record holds words, a field signed or not.
constexpr long long max_cell = 0xFF, max_word = 0xFFFF, min_signed_word = -0x8000;

std::string tile_name(const TiledTile& tile)
{
    return "tile " + std::to_string(tile.id) + " of tileset '" + tile.set->name + "'";
}

// High byte first, so 300 is stored as 1, 44; bits above the low sixteen are dropped.
void put_word(Bytes& bytes, unsigned word)
{
    bytes.push_back(static_cast<unsigned char>(word >> 8));
    bytes.push_back(static_cast<unsigned char>(word));
}

// Draws the cell's tile into the strip's rows of a tile at pixel column left.
void draw_cell(const TiledMap& map, std::uint32_t gid, unsigned char* strip, std::size_t stride, std::size_t left)
{
    const TiledTile tile = tiled_tile(map, gid);
    if (tile.set == nullptr)
        return;
    const unsigned char* pixels = tile.set->pixels.data() + static_cast<std::size_t>(tile.id) * tiled_tile_pixels;
    const bool h = gid & flipped_horizontally, v = gid & flipped_vertically, d = gid & flipped_diagonally;
    constexpr unsigned side = tiled_tile_side, last = side - 1;
    for (unsigned oy = 0; oy < side; oy++) {
        unsigned char* out = strip + oy * stride + left;
        // The loops walk the output and ask which source pixel lands there. With v, output row 0
        // takes row 15 of a 16-pixel tile.
        const unsigned y = v ? last - oy : oy;
        for (unsigned ox = 0; ox < side; ox++) {
            const unsigned x = h ? last - ox : ox;
            // h and v are undone first and the diagonal swap last, which amounts to swapping the
            // tile's axes before flipping it. With d alone, output column 3 of row 0 comes from
            // source column 0 of row 3; undoing these in another order would turn tiles with mixed
            // flags the wrong way.
            const unsigned char pixel = d ? pixels[side * x + y] : pixels[side * y + x];
            if (pixel != clear_pixel)
                out[ox] = pixel;
        }
    }
}

// The names of the properties, sorted, each once, as a refusal lists them.
struct PropertyNames {
    std::vector<std::string> names;
    void add(const TiledProperties& properties)
    {
        for (const TiledProperty& p : properties)
            if (std::find(names.begin(), names.end(), p.name) == names.end())
                names.push_back(p.name);
    }
    std::string listed(const char* of_whom)
    {
        // Sorts in place, which add can bear since it searches from end to end and relies on no
        // order. The text starts with a space so that it can be joined to a refusal.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return names.empty() ? std::string(" (") + of_whom + " have no properties)"
                             : std::string(" (") + of_whom + " have " + text + ")";
    }
};

}  // namespace

// Keeps the map's order, which is the order of drawing. The result points into map.layers, so the
// map must outlive it and its layers must not be added to or removed.
PickedLayers pick_layers(const TiledMap& map, const char* name, bool only_visible)
{
    PickedLayers picked;
    // A name decides alone, whether the layer is hidden or not, and picks more than one layer if
    // several share it.
    for (const TiledLayer& layer : map.layers)
        if (name != nullptr ? layer.name == name : layer.visible || !only_visible)
            picked.layers.push_back(&layer);
    if (name != nullptr && picked.layers.empty())
        picked.refusal = std::string("--layer=") + name + ": the map has no tile layer of that name";
    return picked;
}

std::string draw_tiled_rows(const TiledMap& map, const TiledLayers& layers, const PictureSizeCheck& check_size,
                            const PictureRowSink& take_row)
{
    const unsigned side = tiled_tile_side;
    // The size is put to the check before the strip is allocated, so a refused picture costs no
    // buffer.
    if (std::string refusal = check_size(side * map.width, side * map.height, false); !refusal.empty())
        return refusal;
    const Strips strips{side, side * map.height, false};
    const std::size_t stride = side * static_cast<std::size_t>(map.width);
    Bytes strip(rows_held(strips) * stride);
    for (unsigned y = 0; y < strips.height; y++) {
        // The lambda draws one row of map tiles: with 16-pixel tiles top 32 is map row 2, and in a
        // map 7 wide its cells start at 14.
        row_wanted(strips, y, [&](unsigned top) {
            // The buffer still holds an earlier strip, and clear pixels write nothing, so without
            // this the old rows would show through.
            std::fill(strip.begin(), strip.end(), 0);
            const std::size_t first = static_cast<std::size_t>(top / side) * map.width;
            for (const TiledLayer* layer : layers)
                for (unsigned column = 0; column < map.width; column++)
                    if (const std::uint32_t gid = layer->cells[first + column])
                        draw_cell(map, gid, strip.data(), stride, side * static_cast<std::size_t>(column));
        });
        take_row(y, 0, 1, strip.data() + static_cast<std::size_t>(held_row(strips, y)) * stride);
    }
    return "";
}

TiledBytes property_map(const TiledMap& map, const TiledLayers& layers, const std::string& name)
{
    // Each tile's value found once, not once a cell: -1 where it has no such property, -2 where
    // its value is no byte.
    std::vector<std::vector<int>> values(map.tilesets.size());
    for (std::size_t s = 0; s < map.tilesets.size(); s++)
        for (const TiledProperties& properties : map.tilesets[s].properties) {
            // values[s] is filled in the order of the tileset's properties, so the local id
            // indexes it later. 300 reads as an integer but is over 255, so it becomes -2.
            const TiledProperty* p = find_property(properties, name);
            long long value = 0;
            values[s].push_back(p == nullptr ? -1
                                : property_integer(p->value, value) && value >= 0 && value <= max_cell
                                    ? static_cast<int>(value)
                                    : -2);
        }
    TiledBytes made;
    // A name that no tile has is a misspelt one: its map would be all zeros.
    PropertyNames defined;
    for (const TiledTileset& set : map.tilesets)
        for (const TiledProperties& properties : set.properties)
            defined.add(properties);
    if (std::find(defined.names.begin(), defined.names.end(), name) == defined.names.end()) {
        made.refusal = "--property=" + name + ": no tile of the map's tilesets has a property '" + name + "'" +
                       defined.listed("they");
        return made;
    }
    made.bytes.assign(static_cast<std::size_t>(map.width) * map.height, 0);
    // Cells run row by row; the layers are searched from the last, which is drawn on top,
    // downwards.
    for (std::size_t k = 0; k < made.bytes.size(); k++)
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            const TiledTile tile = tiled_tile(map, (*layer)->cells[k]);
            if (tile.set == nullptr)
                continue;
            // tile.set points into map.tilesets, so the difference of pointers is the tileset's
            // index.
            const int value = values[static_cast<std::size_t>(tile.set - map.tilesets.data())][tile.id];
            // A tile without the property does not hide one below that has it.
            if (value == -1)
                continue;
            // Refused only when a cell would use the value, so a bad value on a covered or unused
            // tile passes. -2 was given to a property that exists, so find_property cannot come
            // back null here.
            if (value == -2) {
                made.refusal = "--property=" + name + ": " + tile_name(tile) + " has " + name + " '" +
                               find_property(tile.set->properties[tile.id], name)->value +
                               "', not a whole number from 0 to " + std::to_string(max_cell);
                return made;
            }
            made.bytes[k] = static_cast<unsigned char>(value);
            break;
        }
    return made;
}

TiledBytes object_records(const TiledMap& map, const std::vector<std::string>& fields)
{
    TiledBytes made;
    PropertyNames defined;
    for (const TiledObject& o : map.objects) {
        defined.add(o.properties);
        if (const TiledTile tile = o.gid != 0 ? tiled_tile(map, o.gid) : TiledTile{}; tile.set != nullptr)
            defined.add(tile.set->properties[tile.id]);
    }
    for (const std::string& field : fields)
        if (std::find(defined.names.begin(), defined.names.end(), field) == defined.names.end()) {
            made.refusal = "--object-field=" + field + ": no object of the map, nor its tile, has a property '" +
                           field + "'" + defined.listed("they");
            return made;
        }
    for (const TiledObject& o : map.objects) {
        const std::string object = "object " + std::to_string(o.id) + (o.name.empty() ? "" : " '" + o.name + "'");
        const double numbers[] = {o.x, o.y, o.width, o.height};
        for (const double n : numbers) {
            // Rounds to the nearest pixel: 40.4 gives 40 and 3.6 gives 4.
            const double whole = std::round(n);
            // Written as a negated test so that NaN, which fails both comparisons, is refused too.
            if (!(whole >= 0 && whole <= max_word)) {
                made.refusal = "--objects: " + object + " stands at " + std::to_string(std::lround(o.x)) + ", " +
                               std::to_string(std::lround(o.y)) + " (" + std::to_string(std::lround(o.width)) + " x " +
                               std::to_string(std::lround(o.height)) + "), past what 16-bit words hold (0 to " +
                               std::to_string(max_word) + ")";
                return made;
            }
            put_word(made.bytes, static_cast<unsigned>(whole));
        }
        const TiledTile tile = o.gid != 0 ? tiled_tile(map, o.gid) : TiledTile{};
        for (const std::string& field : fields) {
            // The object's own value comes first and its tile's is only the fallback; with
            // neither, p stays null and value stays 0.
            const TiledProperty* p = find_property(o.properties, field);
            if (p == nullptr && tile.set != nullptr)
                p = find_property(tile.set->properties[tile.id], field);
            long long value = 0;
            if (p != nullptr && (!property_integer(p->value, value) || value < min_signed_word || value > max_word)) {
                made.refusal = "--object-field=" + field + ": " + object + " has " + field + " '" + p->value +
                               "', not a whole number from " + std::to_string(min_signed_word) + " to " +
                               std::to_string(max_word);
                return made;
            }
            // A negative value goes out as two's complement: -1 becomes 255, 255, the same bytes
            // as 65535. A record is 8 bytes plus 2 for each field.
            put_word(made.bytes, static_cast<unsigned>(value) & 0xFFFF);
        }
    }
    return made;
}
