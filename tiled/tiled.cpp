// Reading a Tiled map: the file parsed by its kind, its tilesets read (tiled_tilesets.cpp), its
// layers walked through their groups, their cells decoded (tiled_cells.cpp) and placed on one grid,
// its objects placed, and everything checked before any of it is used.
#include "tiled.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tiled_reading.hpp"
#include "tiles.hpp"

// Goes by the name alone: a .json file that holds something else is claimed here too, and is found
// out only when read_tiled_map parses it.
bool is_tiled_map(const char* path)
{
    const std::string extension = extension_of(path);
    return extension == ".tmx" || extension == ".tmj" || extension == ".json";
}

// Finds the last tileset whose firstgid is not above the GID. With tilesets starting at 1 and 101,
// 0x80000065 loses its flip and is 101, so the second set answers with local id 0. The set
// returned points into map.tilesets and holds only while that vector is unchanged.
TiledTile tiled_tile(const TiledMap& map, std::uint32_t gid)
{
    gid &= ~gid_flags;
    // The binary search needs the tilesets in ascending firstgid, the order read_map_text sorts
    // them into.
    const auto after = std::upper_bound(map.tilesets.begin(), map.tilesets.end(), gid,
                                        [](std::uint32_t g, const TiledTileset& set) { return g < set.firstgid; });
    if (gid == 0 || after == map.tilesets.begin())
        return {};
    const TiledTileset& set = *(after - 1);
    const std::uint32_t id = gid - set.firstgid;
    // The range is tested first, as held is indexed by the local id and a GID past the last
    // tileset gives an id of any size.
    if (id >= set.count || !set.held[id])
        return {};
    return {&set, id};
}

// Leaves integer untouched when it returns false, so a caller may set its default beforehand.
bool property_integer(const std::string& value, long long& integer)
{
    if (value == "true" || value == "false") {
        integer = value == "true";
        return true;
    }
    const char* text = value.c_str();
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text, &end);
    // The whole text must be used up, so "12px" fails while "1e3" is 1000. NaN fails the floor
    // comparison and infinity the limit, which lies under 2^53, where a double still holds each
    // whole number exactly; it also keeps the cast below in range.
    if (value.empty() || *end != '\0' || errno != 0 || number != std::floor(number) || std::fabs(number) > 9.0e15)
        return false;
    integer = static_cast<long long>(number);
    return true;
}

// The first property of that name wins. The pointer is into the caller's list, and null means
// there is none.
const TiledProperty* find_property(const TiledProperties& properties, const std::string& name)
{
    for (const TiledProperty& p : properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

namespace {

// A tile layer decoded before the grid is known (an infinite map's spans its chunks).
struct DecodedLayer {
    std::string name;
    bool visible = true;
    // Position and size in cells, with x and y negative where an infinite map reaches left of or
    // above its origin. The GIDs run row by row, width x height of them, their flip bits still on.
    struct Chunk {
        long x, y, width, height;
        std::vector<std::uint32_t> gids;
    };
    std::vector<Chunk> chunks;  // a finite map's layer: one, the whole map
};

// What the recursion through the groups shares: the layers and objects pile up here in the order
// they are met, so nested groups come out as one flat list in drawing order.
struct Walk {
    Reader& reader;
    const std::string& file;
    const MapText& text;
    std::vector<DecodedLayer> layers;
    std::vector<ObjectText> objects;
};

// A layer drawn as the calculator cannot draw it: the reason, or empty.
std::string unshowable(const LayerText& layer)
{
    if (layer.opacity < 1)
        return "its opacity is under 1";
    // White leaves the colours as they are, so it passes with or without its alpha digits.
    if (!layer.tint.empty() && layer.tint != "#ffffff" && layer.tint != "#ffffffff")
        return "it is tinted " + layer.tint;
    if (layer.offset_x != 0 || layer.offset_y != 0)
        return "it is offset";
    if (layer.parallax_x != 1 || layer.parallax_y != 1)
        return "it has a parallax factor";
    return "";
}

// Decodes one block of cells and adds it to the layer, after its size and the running total are
// checked, so that a file cannot ask for a huge buffer by its numbers alone.
bool decode_chunk(Walk& walk, const std::string& where, long x, long y, long width, long height, const CellsText& cells,
                  DecodedLayer& layer)
{
    if (width <= 0 || height <= 0 || width > static_cast<long>(max_map_cells) ||
        height > static_cast<long>(max_map_cells))
        return walk.reader.refuse(walk.file, where + "a chunk of " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " cells; a level has 1 to " +
                                                 std::to_string(max_map_cells) + " a side");
    // Both sides are between 1 and max_map_cells by now, so neither cast can turn a negative into
    // a huge count.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The count is the reader's and not the layer's: many layers or chunks, each small enough
    // alone, still add up to the limit.
    walk.reader.cells += count;
    if (walk.reader.cells > max_tiled_cells)
        return walk.reader.refuse(walk.file, where + "the tile layers hold more than " +
                                                 std::to_string(max_tiled_cells) + " cells in all");
    DecodedLayer::Chunk chunk{x, y, width, height, {}};
    if (const std::string fault = decode_cells(cells, count, chunk.gids); !fault.empty())
        return walk.reader.refuse(walk.file, where + fault);
    layer.chunks.push_back(std::move(chunk));
    return true;
}

// Goes depth first and stops at the first refusal. visible is whether every group around these
// layers is shown, and group is the text naming those groups, put before each message.
bool walk_layers(Walk& walk, const std::vector<LayerText>& layers, bool visible, const std::string& group)
{
    for (const LayerText& layer : layers) {
        const std::string where =
            group + quoted(layer.kind == LayerText::Kind::group ? "group" : "layer", layer.name) + ": ";
        const bool shown = visible && layer.visible;
        // Hidden layers are let through, as they are not drawn, and object layers have no cells to
        // draw. A group is tested here before its members, so its own opacity or offset need not
        // be handed down to them.
        if (shown && layer.kind != LayerText::Kind::objects)
            if (const std::string reason = unshowable(layer); !reason.empty())
                return walk.reader.refuse(walk.file, where + reason + ", which the calculator cannot show");
        if (layer.kind == LayerText::Kind::image && shown)
            return walk.reader.refuse(walk.file,
                                      where + "a visible image layer; a level is drawn from tile layers only");
        // Objects are taken from hidden layers too, and nothing of the layer's visibility goes
        // with them.
        if (layer.kind == LayerText::Kind::objects)
            walk.objects.insert(walk.objects.end(), layer.objects.begin(), layer.objects.end());
        // The group's layers are added at the group's own place in the list, which keeps the
        // drawing order.
        if (layer.kind == LayerText::Kind::group && !walk_layers(walk, layer.layers, shown, where))
            return false;
        if (layer.kind != LayerText::Kind::tiles)
            continue;
        // A hidden tile layer is still decoded and kept, marked as not visible, so its data must
        // be sound as well.
        DecodedLayer decoded{layer.name, shown, {}};
        // A finite map's layer becomes a single chunk at 0, 0. It must match the map's size
        // exactly, since grid_bounds takes the grid from the map and not from the layers.
        if (!walk.text.infinite) {
            if (layer.width != walk.text.width || layer.height != walk.text.height)
                return walk.reader.refuse(walk.file, where + "it is " + std::to_string(layer.width) + " x " +
                                                         std::to_string(layer.height) + " cells, the map " +
                                                         std::to_string(walk.text.width) + " x " +
                                                         std::to_string(walk.text.height));
            if (!decode_chunk(walk, where, 0, 0, layer.width, layer.height, layer.cells, decoded))
                return false;
        }
        // For a finite map this runs over an empty list, so chunks are read only where the map is
        // infinite.
        for (const ChunkText& c : walk.text.infinite ? layer.chunks : std::vector<ChunkText>{})
            if (!decode_chunk(walk, where, c.x, c.y, c.width, c.height, c.cells, decoded))
                return false;
        walk.layers.push_back(std::move(decoded));
    }
    return true;
}

// The grid's corner and size: a finite map's own, or the bounds of the chunks that hold a tile.
struct Bounds {
    // right and bottom are one past the last cell, so a size is a plain difference, and the zeros
    // here mean a grid with no cells.
    long left = 0, top = 0, right = 0, bottom = 0;
};

// Two 16 x 16 chunks at x -16 and x 0, each holding a tile, give left -16 and right 16, a grid 32
// wide. Hidden layers' chunks count as well. Where no chunk holds a tile, the zero bounds go back
// and read_tiled_map refuses them.
Bounds grid_bounds(const MapText& text, const std::vector<DecodedLayer>& layers)
{
    if (!text.infinite)
        return {0, 0, text.width, text.height};
    Bounds b;
    bool any = false;
    for (const DecodedLayer& layer : layers)
        for (const DecodedLayer::Chunk& c : layer.chunks) {
            // Empty chunks would only widen the level with blank cells, perhaps past its limit.
            if (std::all_of(c.gids.begin(), c.gids.end(), [](std::uint32_t g) { return g == 0; }))
                continue;
            // The first chunk sets the bounds outright. Merged with the zeros instead, a map whose
            // only chunk is at 32, 32 would stretch back to 0, 0.
            if (!any)
                b = {c.x, c.y, c.x + c.width, c.y + c.height};
            b = {std::min(b.left, c.x), std::min(b.top, c.y), std::max(b.right, c.x + c.width),
                 std::max(b.bottom, c.y + c.height)};
            any = true;
        }
    return b;
}

// Needs the tilesets read already. A cell with only flip bits set counts as empty. The column and
// row in the message are the grid's: with a width of 16, cell 37 is column 5, row 2, counted from
// the grid's corner even where an infinite map's own coordinates differ.
bool check_cells(Reader& reader, const std::string& file, const TiledLayer& layer, unsigned width)
{
    for (std::size_t k = 0; k < layer.cells.size(); k++) {
        const std::uint32_t gid = layer.cells[k];
        if ((gid & ~gid_flags) == 0 || tiled_tile(reader.map, gid).set != nullptr)
            continue;
        return reader.refuse(file, quoted("layer", layer.name) + ": the cell at column " + std::to_string(k % width) +
                                       ", row " + std::to_string(k / width) + " holds GID " +
                                       std::to_string(gid & ~gid_flags) + ", which no tileset holds");
    }
    return true;
}

// The map's layers placed on one grid, its corner at the bounds' (an infinite map's), each cell's
// GID one that a tileset holds.
bool place_layers(Reader& reader, const char* path, std::vector<DecodedLayer>& layers, const Bounds& b)
{
    TiledMap& map = reader.map;
    const long width = b.right - b.left, height = b.bottom - b.top;
    for (DecodedLayer& decoded : layers) {
        // The grid starts out all 0, so cells that no chunk covers are empty.
        TiledLayer layer{decoded.name, decoded.visible,
                         std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
        for (const DecodedLayer::Chunk& c : decoded.chunks)
            for (long r = 0; r < c.height; r++)
                for (long col = 0; col < c.width; col++) {
                    // From the map's coordinates to the grid's: with left at -32, column 3 of a
                    // chunk at x -16 lands in column 19.
                    const long x = c.x + col - b.left, y = c.y + r - b.top;
                    // A chunk without tiles was left out of the bounds and may lie outside the
                    // grid, where writing its zeros would run past the cells.
                    if (x >= 0 && y >= 0 && x < width && y < height)
                        layer.cells[static_cast<std::size_t>(y * width + x)] =
                            c.gids[static_cast<std::size_t>(r * c.width + col)];
                }
        // Frees this layer's decoded cells before the next layer's grid is made, so the two forms
        // are not both held for the whole map.
        decoded.chunks.clear();
        if (!check_cells(reader, path, layer, map.width))
            return false;
        map.layers.push_back(std::move(layer));
    }
    return true;
}

// The objects, placed from the picture's corner; a tile object's y is its bottom edge.
bool place_objects(Reader& reader, const char* path, const std::vector<ObjectText>& objects, const Bounds& b)
{
    const double side = tiled_tile_side;
    for (const ObjectText& o : objects) {
        if (!o.template_file.empty())
            return reader.refuse(path, "object " + std::to_string(o.id) + " stands for the template '" +
                                           o.template_file +
                                           "', which graypng does not read (Tiled's --detach-templates writes it out)");
        // Object positions are in pixels and the bounds in cells, hence the 16. A tile object 16
        // high at y 48 has its top at 32; with the grid's top at -16, another 256 is added.
        reader.map.objects.push_back({o.id, o.name, o.x - side * static_cast<double>(b.left),
                                      (o.gid != 0 ? o.y - o.height : o.y) - side * static_cast<double>(b.top), o.width,
                                      o.height, o.gid, o.properties});
    }
    return true;
}

// The map's own text, parsed by its kind, and what a level takes of it checked: its orientation
// and tile size, its tilesets read.
bool read_map_text(Reader& reader, const char* path, MapText& text)
{
    Bytes data;
    if (!reader.read(path, data))
        return false;
    // Whatever is not .tmx is parsed as JSON.
    const std::string refusal = extension_of(path) == ".tmx" ? parse_tmx(data, text) : parse_tmj(data, text);
    if (!refusal.empty())
        return reader.refuse(path, refusal);
    data = Bytes();  // the text is parsed: its tilesets need not wait beside it
    if (text.orientation != "orthogonal")
        return reader.refuse(path, "the map is " + (text.orientation.empty() ? "of no orientation" : text.orientation) +
                                       "; a level is an orthogonal map");
    if (text.tile_width != tiled_tile_side || text.tile_height != tiled_tile_side)
        return reader.refuse(path, "the map's tiles are " + tile_size_refusal(text.tile_width, text.tile_height));
    // tiled_tile searches by firstgid, and a file may list its tilesets in another order.
    std::stable_sort(text.tilesets.begin(), text.tilesets.end(),
                     [](const TilesetText& a, const TilesetText& b) { return a.firstgid < b.firstgid; });
    for (const TilesetText& t : text.tilesets) {
        // The tileset is filled in place, so a refused one stays in the map half read. The
        // reference must not outlive this turn, as the next emplace_back may move the whole
        // vector.
        reader.map.tilesets.emplace_back();
        if (!read_tileset(reader, t, path, reader.map.tilesets.back()))
            return false;
    }
    const long most = static_cast<long>(max_map_cells);
    // An infinite map's stated size is not tested, since its grid comes from its chunks and is
    // checked in read_tiled_map.
    if (!text.infinite && (text.width <= 0 || text.height <= 0 || text.width > most || text.height > most))
        return reader.refuse(path, "the map is " + std::to_string(text.width) + " x " + std::to_string(text.height) +
                                       " tiles; a level is 1 to " + std::to_string(max_map_cells) + " tiles a side (" +
                                       std::to_string(max_map_side) + " pixels)");
    return true;
}

}  // namespace

// Each step relies on the one before it, and the first refusal ends the reading. The map then
// comes back as far as it was filled, so a caller must look at refusal before using the rest.
TiledMap read_tiled_map(const char* path)
{
    TiledMap map;
    Reader reader{map};
    MapText text;
    if (!read_map_text(reader, path, text))
        return map;
    // walk.file refers to a string made here from path. The braces keep that temporary alive as
    // long as walk; a constructor taking the reference would not.
    Walk walk{reader, path, text, {}, {}};
    if (!walk_layers(walk, text.layers, true, ""))
        return map;
    const Bounds b = grid_bounds(text, walk.layers);
    const long width = b.right - b.left, height = b.bottom - b.top;
    // A finite map has passed this test already. An infinite one can fail it with small chunks, if
    // they lie far enough apart.
    if (width <= 0 || height <= 0 || width > static_cast<long>(max_map_cells) ||
        height > static_cast<long>(max_map_cells)) {
        reader.refuse(path, width <= 0 ? "the infinite map's tile layers hold no tile"
                                       : "the tile layers' chunks span " + std::to_string(width) + " x " +
                                             std::to_string(height) + " tiles; a level is at most " +
                                             std::to_string(max_map_cells) + " a side");
        return map;
    }
    // Set before the layers are placed, as check_cells divides by the map's width.
    map.width = static_cast<unsigned>(width);
    map.height = static_cast<unsigned>(height);
    if (place_layers(reader, path, walk.layers, b))
        place_objects(reader, path, walk.objects, b);
    return map;
}
