// A Tiled map's tilesets: each read from the map or its own file, its picture (or a picture a
// tile) decoded into shades, a transparent colour or a pixel under half opaque clear, and cut into
// tiles of 16 x 16 pixels.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "png.hpp"
#include "shades.hpp"
#include "tiled_reading.hpp"

namespace {

// Turns the text of one tileset into 16 x 16 tiles of shades held in a TiledTileset. read_tileset
// takes the text from the map or from the tileset's own file and hands it to make_tileset, which
// checks it, then either cuts one picture into tiles or sizes a collection and loads a picture for
// each tile. Pictures pass through a ShadeImage, filled by read_image and copied out by
// put_tile_pixels. The set must have its count and pixels before a tile is copied in, and it is
// complete only when read_tileset returns true.
struct ShadeImage {
    unsigned width = 0, height = 0;
    Bytes pixels;  // a shade or clear_pixel each
};

// The colour "rrggbb" (Tiled's trans), or -1 when there is none.
long transparent_colour(const std::string& trans)
{
    // Length and digits are checked first, so strtol can meet no sign, prefix or stray letter:
    // "ff00ff" gives 16711935, while "#ff00ff" has seven characters and gives -1. Empty text gives
    // -1 too, so make_tileset looks at the text itself to tell a bad colour from none.
    if (trans.size() != 6 || trans.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return std::strtol(trans.c_str(), nullptr, 16);
}

bool read_image(Reader& reader, const std::string& path, long trans, ShadeImage& image)
{
    // Listed before the file is opened, so a picture that can't be opened is in the list as well.
    reader.map.files.push_back(path);
    std::FILE* in = open_file(path.c_str(), "rb");
    if (in == nullptr)
        return reader.refuse(path, std::strerror(errno));
    // Holds the size to the limit before memory is taken for it, multiplying as size_t so that the
    // product isn't cut to an unsigned. The reason comes back as text, empty for a size that is
    // accepted.
    const auto check = [&](unsigned width, unsigned height, bool) -> std::string {
        if (static_cast<std::size_t>(width) * height > max_tileset_pixels)
            return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; a tileset's image is at most " + std::to_string(max_tileset_pixels) + " pixels";
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<std::size_t>(width) * height, clear_pixel);
        return "";
    };
    // Fills the pixels x0, x0 + dx, x0 + 2dx and so on of row y. The source is indexed by x
    // itself, not packed: with x0 = 4, dx = 8 and a width of 16, it reads pixels 4 and 12, at
    // bytes 16 and 48.
    const auto take = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba) {
        unsigned char* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (unsigned x = x0; x < image.width; x += dx) {
            const unsigned char* p = rgba + 4 * x;
            // Packed in the order transparent_colour gives, so the two compare directly. The
            // result is never negative, so a trans of -1 matches no pixel.
            const long colour = static_cast<long>(p[0]) << 16 | p[1] << 8 | p[2];
            row[x] = under_half_opaque(p[3]) || colour == trans
                         ? clear_pixel
                         : static_cast<unsigned char>(shade_of(p[0], p[1], p[2], 255));
        }
    };
    const std::string refusal = decode_png_rows(in, check, take);
    std::fclose(in);
    return refusal.empty() || reader.refuse(path, refusal);
}

// Checks nothing: the caller must make sure that id is below set.count and that a whole tile fits
// in the image at left, top. It copies row by row because the image's rows are image.width apart,
// while a tile's rows lie end to end.
void put_tile_pixels(TiledTileset& set, std::uint32_t id, const ShadeImage& image, unsigned left, unsigned top)
{
    unsigned char* tile = set.pixels.data() + static_cast<std::size_t>(id) * tiled_tile_pixels;
    for (unsigned r = 0; r < tiled_tile_side; r++)
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(top + r) * image.width + left, tiled_tile_side,
                    tile + tiled_tile_side * r);
}

// A tileset of one picture: its tiles in rows of columns, margin pixels from its left and top
// edges (Tiled writes no margin after the last column and row), spacing between them.
bool cut_tileset_picture(Reader& reader, const TilesetText& text, const std::string& file, long trans,
                         TiledTileset& set)
{
    const std::string where = quoted("tileset", text.name) + ": ";
    // A columns of 0 passes here, as it is worked out from the picture below.
    if (text.tile_count <= 0 || text.margin < 0 || text.spacing < 0 || text.columns < 0 ||
        text.tile_count > max_tileset_tiles)
        return reader.refuse(file, where + "tilecount " + std::to_string(text.tile_count) + ", margin " +
                                       std::to_string(text.margin) + " or spacing " + std::to_string(text.spacing) +
                                       " out of bounds (1 to " + std::to_string(max_tileset_tiles) +
                                       " tiles, no negative sides)");
    ShadeImage image;
    const std::string path = beside(file, text.image);
    if (!read_image(reader, path, trans, image))
        return false;
    const long step = tiled_tile_side + text.spacing;
    // The last column has no spacing after it, so one spacing is added before dividing: 169 pixels
    // with spacing 1 and no margin give (169 + 1) / 17 = 10 columns. At least 1 keeps the
    // divisions below from dividing by zero; a picture too narrow for that one column is refused
    // by the size check.
    const long columns = text.columns > 0
                             ? text.columns
                             : std::max(1L, (static_cast<long>(image.width) - 2 * text.margin + text.spacing) / step);
    // Rounded up for a last row that is not full: 25 tiles in 10 columns take (25 + 9) / 10 = 3
    // rows.
    const long rows = (text.tile_count + columns - 1) / columns;
    const long width = text.margin + columns * step - text.spacing;
    const long height = text.margin + rows * step - text.spacing;
    // Keeps every copy below inside the picture. A larger picture passes, and what lies beyond the
    // tiles is ignored.
    if (static_cast<long>(image.width) < width || static_cast<long>(image.height) < height)
        return reader.refuse(path, where + "the image is " + std::to_string(image.width) + " x " +
                                       std::to_string(image.height) + " pixels, smaller than its " +
                                       std::to_string(text.tile_count) + " tiles need: " + std::to_string(width) +
                                       " x " + std::to_string(height));
    set.count = static_cast<std::uint32_t>(text.tile_count);
    set.held.assign(set.count, true);
    set.pixels.assign(static_cast<std::size_t>(set.count) * tiled_tile_pixels, clear_pixel);
    // With 10 columns, margin 1 and spacing 1, tile 23 is in column 3 of row 2, so its corner is
    // at 1 + 3 * 17 = 52 across and 1 + 2 * 17 = 35 down.
    for (std::uint32_t id = 0; id < set.count; id++)
        put_tile_pixels(set, id, image, static_cast<unsigned>(text.margin + id % columns * step),
                        static_cast<unsigned>(text.margin + id / columns * step));
    return true;
}

// A collection of pictures, a tile each: as many ids as its largest, the others no tile.
bool size_collection(Reader& reader, const TilesetText& text, const std::string& file, TiledTileset& set)
{
    // Starting at -1 makes a collection without tiles a set of count 0; ids 0, 2 and 5 make a
    // count of 6.
    long most = -1;
    for (const TilesetText::Tile& tile : text.tiles) {
        if (tile.id < 0 || tile.id >= max_tileset_tiles)
            return reader.refuse(file, quoted("tileset", text.name) + ": tile id " + std::to_string(tile.id) +
                                           " is out of 0 to " + std::to_string(max_tileset_tiles - 1));
        most = std::max(most, tile.id);
    }
    set.count = static_cast<std::uint32_t>(most + 1);
    // No tile is held yet: make_tileset marks each one once its picture is in, and the ids between
    // stay clear and not held.
    set.held.assign(set.count, false);
    set.pixels.assign(static_cast<std::size_t>(set.count) * tiled_tile_pixels, clear_pixel);
    return true;
}

// The file is the one the text came from: refusals of the text name it, and picture paths are
// taken from beside it.
bool make_tileset(Reader& reader, const TilesetText& text, const std::string& file, TiledTileset& set)
{
    const std::string where = quoted("tileset", text.name) + ": ";
    set.name = text.name;
    set.firstgid = text.firstgid;
    if (text.tile_width != tiled_tile_side || text.tile_height != tiled_tile_side)
        return reader.refuse(file, where + "its tiles are " + tile_size_refusal(text.tile_width, text.tile_height));
    const long trans = transparent_colour(text.trans);
    if (!text.trans.empty() && trans < 0)
        return reader.refuse(file, where + "the transparent colour '" + text.trans + "' is not RRGGBB");
    if (text.firstgid == 0)
        return reader.refuse(file, where + "its firstgid is 0; the first GID is 1");
    // Either way count, held and pixels are set on success, which the properties and the loop
    // below depend on.
    if (!(text.image.empty() ? size_collection(reader, text, file, set)
                             : cut_tileset_picture(reader, text, file, trans, set)))
        return false;
    set.properties.assign(set.count, {});
    for (const TilesetText::Tile& tile : text.tiles) {
        // A collection's ids passed this bound when it was sized; for a single picture this is
        // what keeps the index into properties in range.
        if (tile.id < 0 || tile.id >= static_cast<long>(set.count))
            return reader.refuse(file, where + "tile " + std::to_string(tile.id) + " is past its " +
                                           std::to_string(set.count) + " tiles");
        const auto id = static_cast<std::uint32_t>(tile.id);
        set.properties[id] = tile.properties;
        // A single picture's tiles are already cut. A collection's tile without an image keeps its
        // properties but stays not held.
        if (!text.image.empty() || tile.image.empty())
            continue;
        ShadeImage image;
        const std::string path = beside(file, tile.image);
        if (!read_image(reader, path, trans, image))
            return false;
        if (image.width != tiled_tile_side || image.height != tiled_tile_side)
            return reader.refuse(path, where + "tile " + std::to_string(id) + "'s image is " +
                                           tile_size_refusal(image.width, image.height));
        set.held[id] = true;
        put_tile_pixels(set, id, image, 0, 0);
    }
    return true;
}

}  // namespace

bool read_tileset(Reader& reader, const TilesetText& in_map, const std::string& map_file, TiledTileset& set)
{
    if (in_map.source.empty())
        return make_tileset(reader, in_map, map_file, set);
    const std::string path = beside(map_file, in_map.source);
    Bytes data;
    if (!reader.read(path, data))
        return false;
    TilesetText text;
    // The firstgid belongs to the map, not to the tileset's file, so it is put in before parsing;
    // parse_tsx preserves it while replacing the rest.
    text.firstgid = in_map.firstgid;
    // Any extension but ".tsx" is read as JSON.
    const std::string refusal = extension_of(path) == ".tsx" ? parse_tsx(data, text) : parse_tsj(data, text);
    if (!refusal.empty())
        return reader.refuse(path, refusal);
    return make_tileset(reader, text, path, set);
}
