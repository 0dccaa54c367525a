// Reading a Tiled map: the file parsed by its kind, its tilesets read (from their own files where
// they are not written in the map) with their images cut into tiles of shades, its layers' cells
// decoded from whichever encoding and compression Tiled wrote, and everything checked before any
// of it is used.
#include "tiled.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>
#include <zstd.h>

#include "png.hpp"
#include "shades.hpp"
#include "tiles.hpp"

namespace {

// A map file, or a tileset's, is read up to this size; a tileset image is at most this many pixels.
constexpr std::size_t max_tiled_file = 64u << 20;
constexpr std::size_t max_tileset_pixels = 4096 * 4096;
// Cells decoded in all the tile layers together (64 MiB of GIDs): sixteen layers of the largest level.
constexpr std::size_t max_tiled_cells = 16u << 20;

std::string lower_extension(const std::string& path)
{
    // A dot ahead of the last slash belongs to a folder's name: "maps.v2/level" has no extension,
    // and "maps/Level.TMX" gives ".tmx", the dot included.
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    // tolower takes only unsigned char values and EOF, so a negative char is converted before the
    // call.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A file named in another, relative to that one's folder unless it is a whole path.
std::string beside(const std::string& file, const std::string& name)
{
    // A leading slash or backslash, or a colon as the second character (a drive letter, as in
    // "C:\tiles.png"), makes a whole path.
    const bool whole = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    const std::size_t slash = file.find_last_of("/\\");
    // The slash stays with the folder: "maps/a.tmx" and "t.png" give "maps/t.png". A file named
    // without a folder leaves the name as it is.
    return whole || slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

std::string quoted(const std::string& what, const std::string& name)
{
    return what + " '" + name + "'";
}

// Carries the map being filled through the reading functions. A refusal is written into the map
// itself, and callers return as soon as they get false, so the reason that reaches the caller is
// the first one met.
struct Reader {
    TiledMap& map;
    std::size_t cells = 0;  // decoded so far, in every layer

    // Returns false so that a bool function can refuse and leave in one statement.
    bool refuse(const std::string& file, const std::string& reason)
    {
        map.refused_file = file;
        map.refusal = reason;
        return false;
    }

    bool read(const std::string& path, Bytes& data)
    {
        // The path is listed before the file is opened, so files also names one that could not be
        // read.
        map.files.push_back(path);
        // One byte past the limit is asked for: that byte tells a file that is too long from one
        // exactly at the limit.
        const int error = read_file_up_to(path.c_str(), max_tiled_file + 1, data);
        if (error != 0)
            return refuse(path, std::strerror(error));
        if (data.size() > max_tiled_file)
            return refuse(path, "the file has more than " + std::to_string(max_tiled_file) +
                                    " bytes, more than graypng reads of a Tiled file");
        return true;
    }
};

// --- Tilesets: their images as shades, cut into tiles ------------------------------------------

struct ShadeImage {
    unsigned width = 0, height = 0;
    Bytes pixels;  // a shade or clear_pixel each
};

// The colour "rrggbb" (Tiled's trans), or -1 when there is none.
long transparent_colour(const std::string& trans)
{
    // Exactly six hex digits are taken, so "ff00ff" gives 16711935 while "#ff00ff" and an empty
    // text give -1. make_tileset tells those two apart by whether the text is empty.
    if (trans.size() != 6 || trans.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return std::strtol(trans.c_str(), nullptr, 16);
}

// Decodes one PNG into shades. check sizes the buffer that take writes into, so it has to run
// before the first row arrives; a refusal from it stops an oversized image before its pixels are
// allocated.
bool read_image(Reader& reader, const std::string& path, long trans, ShadeImage& image)
{
    // Listed before it is opened, as in Reader::read.
    reader.map.files.push_back(path);
    std::FILE* in = open_file(path.c_str(), "rb");
    if (in == nullptr)
        return reader.refuse(path, std::strerror(errno));
    const auto check = [&](unsigned width, unsigned height, bool) -> std::string {
        if (static_cast<std::size_t>(width) * height > max_tileset_pixels)
            return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; a tileset's image is at most " + std::to_string(max_tileset_pixels) + " pixels";
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<std::size_t>(width) * height, clear_pixel);
        return "";
    };
    const auto take = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba) {
        unsigned char* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        // A row may bring only some of its pixels, as an interlaced pass does: x0 4 and dx 8 set
        // columns 4, 12, 20 and so on. rgba is indexed by the picture's column, not by the count
        // of pixels brought.
        for (unsigned x = x0; x < image.width; x += dx) {
            const unsigned char* p = rgba + 4 * x;
            // The colour lies between 0 and 0xFFFFFF, so a trans of -1 matches no pixel and needs
            // no test of its own.
            const long colour = static_cast<long>(p[0]) << 16 | p[1] << 8 | p[2];
            // Transparency is settled before the shade: a pixel that stays is given to shade_of as
            // fully opaque, so its alpha does not alter the shade.
            row[x] = under_half_opaque(p[3]) || colour == trans
                         ? clear_pixel
                         : static_cast<unsigned char>(shade_of(p[0], p[1], p[2], 255));
        }
    };
    const std::string refusal = decode_png_rows(in, check, take);
    std::fclose(in);
    return refusal.empty() || reader.refuse(path, refusal);
}

// Copies a 16 x 16 square into the tile's place in set.pixels, where a tile's rows follow one
// another. Nothing is checked here: the caller must have sized set.pixels for id and made sure
// that the image reaches left + 16 and top + 16.
void put_tile_pixels(TiledTileset& set, std::uint32_t id, const ShadeImage& image, unsigned left, unsigned top)
{
    unsigned char* tile = set.pixels.data() + static_cast<std::size_t>(id) * tiled_tile_pixels;
    for (unsigned r = 0; r < 16; r++)
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(top + r) * image.width + left, 16, tile + 16 * r);
}

// Fills set from a parsed tileset of either kind: one image cut into a grid, or a collection whose
// tiles each name an image. file is the one the text came from; image names are resolved against
// it and most refusals name it.
bool make_tileset(Reader& reader, const TilesetText& text, const std::string& file, TiledTileset& set)
{
    const std::string where = quoted("tileset", text.name) + ": ";
    set.name = text.name;
    set.firstgid = text.firstgid;
    if (text.tile_width != 16 || text.tile_height != 16)
        return reader.refuse(file, where + "its tiles are " + std::to_string(text.tile_width) + " x " +
                                       std::to_string(text.tile_height) + " pixels; a level's are 16 x 16");
    const long trans = transparent_colour(text.trans);
    // transparent_colour gives -1 both for no colour and for a malformed one; only the malformed
    // one is refused.
    if (!text.trans.empty() && trans < 0)
        return reader.refuse(file, where + "the transparent colour '" + text.trans + "' is not RRGGBB");
    // GID 0 marks an empty cell, so no tile may have it.
    if (text.firstgid == 0)
        return reader.refuse(file, where + "its firstgid is 0; the first GID is 1");
    if (!text.image.empty()) {
        // Checked before the image is read: the count sizes the pixel buffer and the sides go into
        // the divisions below. A columns of 0 passes and means that the number is worked out from
        // the image.
        if (text.tile_count <= 0 || text.margin < 0 || text.spacing < 0 || text.columns < 0 || text.tile_count > 65536)
            return reader.refuse(file, where + "tilecount " + std::to_string(text.tile_count) + ", margin " +
                                           std::to_string(text.margin) + " or spacing " + std::to_string(text.spacing) +
                                           " out of bounds (1 to 65536 tiles, no negative sides)");
        ShadeImage image;
        if (!read_image(reader, beside(file, text.image), trans, image))
            return false;
        // From one tile's left edge to the next. With margin 1, spacing 2, 4 columns and 10 tiles,
        // step is 18, rows is 3, width is 2 + 72 - 2 = 72 and height is 2 + 54 - 2 = 54.
        const long step = 16 + text.spacing;
        // Spacing is added once because the last column has none after it: an image 74 wide with
        // margin 1 and spacing 2 has (74 - 2 + 2) / 18 = 4 columns. The floor of 1 keeps the
        // divisions by columns below from dividing by 0.
        const long columns =
            text.columns > 0 ? text.columns
                             : std::max(1L, (static_cast<long>(image.width) - 2 * text.margin + text.spacing) / step);
        // Rounded up, so that a last row that is only partly filled counts.
        const long rows = (text.tile_count + columns - 1) / columns;
        const long width = 2 * text.margin + columns * step - text.spacing;
        const long height = 2 * text.margin + rows * step - text.spacing;
        // The right and bottom margins hold no tile pixels, so an image may lack them: the 72 x 54
        // of the example above needs only 71 x 53. This test keeps the cutting below inside the
        // image.
        if (static_cast<long>(image.width) < width - text.margin ||
            static_cast<long>(image.height) < height - text.margin)
            return reader.refuse(beside(file, text.image), where + "the image is " + std::to_string(image.width) +
                                                               " x " + std::to_string(image.height) +
                                                               " pixels, smaller than its " +
                                                               std::to_string(text.tile_count) +
                                                               " tiles need: " + std::to_string(width - text.margin) +
                                                               " x " + std::to_string(height - text.margin));
        set.count = static_cast<std::uint32_t>(text.tile_count);
        // A grid has pixels for each id below count, so there are no gaps as in a collection.
        set.held.assign(set.count, true);
        set.pixels.assign(static_cast<std::size_t>(set.count) * tiled_tile_pixels, clear_pixel);
        // Ids run along the rows: with 4 columns, margin 1 and step 18, id 5 is column 1 of row 1,
        // cut from left 19 and top 19.
        for (std::uint32_t id = 0; id < set.count; id++)
            put_tile_pixels(set, id, image, static_cast<unsigned>(text.margin + id % columns * step),
                            static_cast<unsigned>(text.margin + id / columns * step));
    } else {
        // A collection's ids may have gaps, so the count comes from the largest: ids 0, 3 and 7
        // make a count of 8. With no tiles, most stays -1 and the count is 0.
        long most = -1;
        for (const TilesetText::Tile& tile : text.tiles) {
            if (tile.id < 0 || tile.id >= 65536)
                return reader.refuse(file, where + "tile id " + std::to_string(tile.id) + " is out of 0 to 65535");
            most = std::max(most, tile.id);
        }
        set.count = static_cast<std::uint32_t>(most + 1);
        // An id becomes held only once its own image has been read, so a GID that falls in a gap
        // finds no tile.
        set.held.assign(set.count, false);
        set.pixels.assign(static_cast<std::size_t>(set.count) * tiled_tile_pixels, clear_pixel);
    }
    // Indexed by tile id, so it waits until either branch has set the count.
    set.properties.assign(set.count, {});
    for (const TilesetText::Tile& tile : text.tiles) {
        // This catches entries of a grid tileset past its tilecount; a collection's count was
        // taken from these same ids.
        if (tile.id < 0 || tile.id >= static_cast<long>(set.count))
            return reader.refuse(file, where + "tile " + std::to_string(tile.id) + " is past its " +
                                           std::to_string(set.count) + " tiles");
        const auto id = static_cast<std::uint32_t>(tile.id);
        set.properties[id] = tile.properties;
        // In a grid tileset an entry only adds properties. In a collection, one without an image
        // keeps its properties but is not held.
        if (!text.image.empty() || tile.image.empty())
            continue;
        ShadeImage image;
        const std::string path = beside(file, tile.image);
        if (!read_image(reader, path, trans, image))
            return false;
        // An exact size, since the copy below takes 16 x 16 from the corner and would leave the
        // rest out or read past the end.
        if (image.width != 16 || image.height != 16)
            return reader.refuse(path, where + "tile " + std::to_string(id) + "'s image is " +
                                           std::to_string(image.width) + " x " + std::to_string(image.height) +
                                           " pixels; a level's tiles are 16 x 16");
        set.held[id] = true;
        put_tile_pixels(set, id, image, 0, 0);
    }
    return true;
}

// Takes a tileset written in the map as it is, or reads the file that the map names as its source.
// The set's image names are relative to the file that holds them, so make_tileset gets the map's
// path in the first case and the tileset's in the second.
bool read_tileset(Reader& reader, const TilesetText& in_map, const std::string& map_file, TiledTileset& set)
{
    if (in_map.source.empty())
        return make_tileset(reader, in_map, map_file, set);
    const std::string path = beside(map_file, in_map.source);
    Bytes data;
    if (!reader.read(path, data))
        return false;
    TilesetText text;
    // The firstgid belongs to the map: the same tileset file can begin at another GID in another
    // map.
    text.firstgid = in_map.firstgid;
    const std::string extension = lower_extension(path);
    // An extension other than .tsx is read as JSON.
    const std::string refusal = extension == ".tsx" ? parse_tsx(data, text) : parse_tsj(data, text);
    if (!refusal.empty())
        return reader.refuse(path, refusal);
    return make_tileset(reader, text, path, set);
}

// --- Layer data -------------------------------------------------------------------------------

int base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    // The -1 makes from_base64 refuse the text. The padding sign is handled there before this is
    // called.
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of base64 text (white space between them allowed), or false where it is not base64.
bool from_base64(const std::string& text, Bytes& bytes)
{
    // bits keeps the latest digits and held counts those of its low bits not yet written out.
    // "AQID" is the digits 0, 16, 8, 3: after the second, held is 12, so 16 >> 4 gives byte 1 and
    // 4 bits wait; the third gives 2 and the fourth 3.
    unsigned bits = 0, held = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u))
            continue;
        if (c == '=') {
            padding++;
            continue;
        }
        const int value = base64_value(u);
        // A digit after the padding is refused like a character that is no digit.
        if (value < 0 || padding != 0)
            return false;
        // The mask only stops bits from growing; fewer than 16 bits are ever waiting, and the cast
        // to a byte below drops those already written.
        bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> held));
        }
    }
    // Bits left over that fill no byte are dropped; decode_cells compares the length with the
    // cells expected.
    return padding <= 2;
}

// Inflates zlib's or gzip's stream to at most most bytes (one more shows a longer stream).
std::string inflate_cells(const Bytes& packed, bool gzip, std::size_t most, Bytes& out)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its
    // own.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        return "zlib could not start";
    // The extra byte is the sign of a longer stream: for 4 cells most is 16, and a stream of 20
    // bytes stops at 17.
    out.resize(most + 1);
    stream.next_in = const_cast<unsigned char*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough, because the whole input and all the room allowed for the output are
    // given at once.
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Z_BUF_ERROR with the output full means that the stream goes on past most. That passes here,
    // so that decode_cells can report too many cells; with room left it means that the input ran
    // out.
    if (status == Z_STREAM_END || (status == Z_BUF_ERROR && out.size() > most))
        return "";
    return std::string(gzip ? "gzip" : "zlib") + " data is broken or cut short";
}

// The counterpart of inflate_cells for zstd, with the same contract: an empty string and more than
// most bytes for a stream that is too long.
std::string unzstd_cells(const Bytes& packed, std::size_t most, Bytes& out)
{
    ZSTD_DStream* stream = ZSTD_createDStream();
    if (stream == nullptr)
        return "zstd could not start";
    out.resize(most + 1);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    // zstd returns 0 once a frame is decoded and written out whole; starting at 1 lets the loop
    // begin.
    std::size_t left = 1;
    while (left != 0 && to.pos < to.size) {
        left = ZSTD_decompressStream(stream, &to, &in);
        // Input used up with the frame unfinished and room still in the output means a stream cut
        // short; without this test the loop would not end.
        if (ZSTD_isError(left) || (left != 0 && in.pos == in.size && to.pos < to.size))
            break;
    }
    ZSTD_freeDStream(stream);
    out.resize(to.pos);
    // Bytes after the first frame are refused too, unless the output has already run past most,
    // which decode_cells reports as too many cells.
    if ((left == 0 && in.pos == in.size) || out.size() > most)
        return "";
    return "zstd data is broken or cut short";
}

// --- Layers -----------------------------------------------------------------------------------

// A tile layer decoded before the grid is known (an infinite map's spans its chunks).
struct DecodedLayer {
    std::string name;
    // False also when a group around the layer is hidden.
    bool visible = true;
    struct Chunk {
        // In cells, not pixels; an infinite map's chunks may have a negative x or y.
        long x, y, width, height;
        std::vector<std::uint32_t> gids;
    };
    std::vector<Chunk> chunks;  // a finite map's layer: one, the whole map
};

// What walk_layers needs and what it gathers: the groups are flattened, and layers and objects
// keep the order in which the walk meets them. The references must outlive the walk.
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
    // White leaves the colours unchanged, so it passes as a tint, with or without its alpha
    // digits.
    if (!layer.tint.empty() && layer.tint != "#ffffff" && layer.tint != "#ffffffff")
        return "it is tinted " + layer.tint;
    if (layer.offset_x != 0 || layer.offset_y != 0)
        return "it is offset";
    if (layer.parallax_x != 1 || layer.parallax_y != 1)
        return "it has a parallax factor";
    return "";
}

// Adds one decoded rectangle of cells to layer. The sides are checked before they are multiplied
// and the running total before anything is decoded, so a map cannot ask for a huge buffer by its
// numbers alone.
bool decode_chunk(Walk& walk, const std::string& where, long x, long y, long width, long height, const CellsText& cells,
                  DecodedLayer& layer)
{
    if (width <= 0 || height <= 0 || width > static_cast<long>(max_map_cells) ||
        height > static_cast<long>(max_map_cells))
        return walk.reader.refuse(walk.file, where + "a chunk of " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " cells; a level has 1 to " +
                                                 std::to_string(max_map_cells) + " a side");
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Hidden layers and empty chunks count as well, since they are decoded too.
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

// Walks the layers depth first. visible tells whether the groups around them are all shown, and
// group is the text that leads to them, so a refusal reads "group 'Back': layer 'Sky': " and then
// the reason.
bool walk_layers(Walk& walk, const std::vector<LayerText>& layers, bool visible, const std::string& group)
{
    for (const LayerText& layer : layers) {
        const std::string where =
            group + quoted(layer.kind == LayerText::Kind::group ? "group" : "layer", layer.name) + ": ";
        const bool shown = visible && layer.visible;
        // A hidden layer may have looks that cannot be drawn, because it will not be; its cells
        // are still decoded and checked. A group is tested here itself, since its opacity or
        // offset would apply to what it holds.
        if (shown && layer.kind != LayerText::Kind::objects)
            if (const std::string reason = unshowable(layer); !reason.empty())
                return walk.reader.refuse(walk.file, where + reason + ", which the calculator cannot show");
        if (layer.kind == LayerText::Kind::image && shown)
            return walk.reader.refuse(walk.file,
                                      where + "a visible image layer; a level is drawn from tile layers only");
        // Objects are gathered whether or not their layer is shown.
        if (layer.kind == LayerText::Kind::objects)
            walk.objects.insert(walk.objects.end(), layer.objects.begin(), layer.objects.end());
        // The group's own visibility and name are handed down to its layers.
        if (layer.kind == LayerText::Kind::group && !walk_layers(walk, layer.layers, shown, where))
            return false;
        if (layer.kind != LayerText::Kind::tiles)
            continue;
        DecodedLayer decoded{layer.name, shown, {}};
        if (!walk.text.infinite) {
            if (layer.width != walk.text.width || layer.height != walk.text.height)
                return walk.reader.refuse(walk.file, where + "it is " + std::to_string(layer.width) + " x " +
                                                         std::to_string(layer.height) + " cells, the map " +
                                                         std::to_string(walk.text.width) + " x " +
                                                         std::to_string(walk.text.height));
            if (!decode_chunk(walk, where, 0, 0, layer.width, layer.height, layer.cells, decoded))
                return false;
        }
        // For a finite map this runs over an empty list, its one chunk having been decoded above.
        for (const ChunkText& c : walk.text.infinite ? layer.chunks : std::vector<ChunkText>{})
            if (!decode_chunk(walk, where, c.x, c.y, c.width, c.height, c.cells, decoded))
                return false;
        walk.layers.push_back(std::move(decoded));
    }
    return true;
}

// The grid's corner and size: a finite map's own, or the bounds of the chunks that hold a tile.
struct Bounds {
    // right and bottom are one past the last cell, so a width is right - left.
    long left = 0, top = 0, right = 0, bottom = 0;
};

Bounds grid_bounds(const MapText& text, const std::vector<DecodedLayer>& layers)
{
    if (!text.infinite)
        return {0, 0, text.width, text.height};
    Bounds b;
    bool any = false;
    for (const DecodedLayer& layer : layers)
        for (const DecodedLayer::Chunk& c : layer.chunks) {
            // A chunk of empty cells alone would stretch the level without adding a tile.
            if (std::all_of(c.gids.begin(), c.gids.end(), [](std::uint32_t g) { return g == 0; }))
                continue;
            // The first chunk with a tile replaces the zeros: otherwise a lone chunk at x 32, 16
            // wide, would span 0 to 48 instead of 32 to 48.
            if (!any)
                b = {c.x, c.y, c.x + c.width, c.y + c.height};
            b = {std::min(b.left, c.x), std::min(b.top, c.y), std::max(b.right, c.x + c.width),
                 std::max(b.bottom, c.y + c.height)};
            any = true;
        }
    // With no tile found the bounds are still all 0, and read_tiled_map refuses the width of 0.
    return b;
}

// Needs the tilesets already read and sorted, as tiled_tile looks them up. Hidden layers are
// checked as well.
bool check_cells(Reader& reader, const std::string& file, const TiledLayer& layer, unsigned width)
{
    for (std::size_t k = 0; k < layer.cells.size(); k++) {
        const std::uint32_t gid = layer.cells[k];
        // Flags on an otherwise zero GID still make an empty cell.
        if ((gid & ~gid_flags) == 0 || tiled_tile(reader.map, gid).set != nullptr)
            continue;
        return reader.refuse(file, quoted("layer", layer.name) + ": the cell at column " + std::to_string(k % width) +
                                       ", row " + std::to_string(k / width) + " holds GID " +
                                       std::to_string(gid & ~gid_flags) + ", which no tileset holds");
    }
    return true;
}

}  // namespace

// Turns a layer's or chunk's data into exactly count GIDs, or returns the reason it cannot. gids
// must come in empty: the CSV branch appends to it and counts by its size. After a refusal it may
// hold part of the cells.
std::string decode_cells(const CellsText& cells, std::size_t count, std::vector<std::uint32_t>& gids)
{
    const auto wrong_count = [&](std::size_t had, bool more) {
        return "the data holds " + std::string(more ? "more than " : "") + std::to_string(had) + " cells, not the " +
               std::to_string(count) + " of its width x height";
    };
    // No encoding means that the parser already has the cells as numbers.
    if (cells.encoding.empty()) {
        if (cells.gids.size() != count)
            return wrong_count(cells.gids.size(), false);
        gids = cells.gids;
        return "";
    }
    if (cells.encoding == "csv") {
        if (!cells.compression.empty())
            return "CSV data is not compressed, not '" + cells.compression + "'";
        gids.reserve(count);
        const char* p = cells.text.c_str();
        while (true) {
            while (std::isspace(static_cast<unsigned char>(*p)))
                p++;
            if (*p == '\0')
                break;
            char* end = nullptr;
            errno = 0;
            // strtoull would accept a sign and wrap "-1" round to a huge number, so a digit must
            // come first; otherwise end stays null and the text is refused below.
            const unsigned long long value =
                std::isdigit(static_cast<unsigned char>(*p)) ? std::strtoull(p, &end, 10) : 0;
            // errno catches numbers too long for strtoull, the comparison those past 32 bits. The
            // whole 32-bit range is allowed because the flags sit in the GID beside the tile's
            // number.
            if (end == nullptr || errno != 0 || value > 0xFFFFFFFFu)
                return "the CSV data has '" + std::string(p, std::min<std::size_t>(std::strlen(p), 12)) +
                       "' where a GID (0 to 4294967295) belongs";
            // Tested before the number is added, so a list that is too long stops at its first
            // extra cell.
            if (gids.size() == count)
                return wrong_count(count, true);
            gids.push_back(static_cast<std::uint32_t>(value));
            p = end;
            while (std::isspace(static_cast<unsigned char>(*p)))
                p++;
            // A comma may be missing or may end the list: "1,2 3," holds three cells. Two commas
            // in a row are refused, as the second stands where a digit must.
            if (*p == ',')
                p++;
        }
        return gids.size() == count ? "" : wrong_count(gids.size(), false);
    }
    if (cells.encoding != "base64")
        return "the encoding '" + cells.encoding + "' is none of csv and base64";
    Bytes packed, bytes;
    if (!from_base64(cells.text, packed))
        return "the data is not base64";
    std::string fault;
    // A cell is four bytes, so 4 * count is the most a decompressor should give.
    if (cells.compression.empty())
        bytes = std::move(packed);
    else if (cells.compression == "zlib" || cells.compression == "gzip")
        fault = inflate_cells(packed, cells.compression == "gzip", 4 * count, bytes);
    else if (cells.compression == "zstd")
        fault = unzstd_cells(packed, 4 * count, bytes);
    else
        return "the compression '" + cells.compression + "' is none of zlib, gzip and zstd";
    if (!fault.empty())
        return fault;
    // The decompressors let one byte too many through for this test: with 4 cells, 17 bytes are
    // reported as more than 4 cells. Fewer bytes are reported as the whole cells they make.
    if (bytes.size() != 4 * count)
        return wrong_count(bytes.size() / 4, bytes.size() > 4 * count);
    gids.resize(count);
    for (std::size_t k = 0; k < count; k++) {
        const unsigned char* b = bytes.data() + 4 * k;
        // The lowest byte comes first whatever the machine's own order: bytes 1, 0, 0, 0x80 make
        // 0x80000001. The casts come before the shifts so that the top byte is not shifted into an
        // int's sign.
        gids[k] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                  static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    return "";
}

// Goes by the name alone; the file is not opened, so any .json counts as a map until
// read_tiled_map parses it.
bool is_tiled_map(const char* path)
{
    const std::string extension = lower_extension(path);
    return extension == ".tmx" || extension == ".tmj" || extension == ".json";
}

TiledTile tiled_tile(const TiledMap& map, std::uint32_t gid)
{
    gid &= ~gid_flags;
    // This is the first set that starts past the GID, so the one before it is the candidate: with
    // firstgids 1 and 101, GID 100 is id 99 of the first set and GID 101 is id 0 of the second.
    const auto after = std::upper_bound(map.tilesets.begin(), map.tilesets.end(), gid,
                                        [](std::uint32_t g, const TiledTileset& set) { return g < set.firstgid; });
    if (gid == 0 || after == map.tilesets.begin())
        return {};
    const TiledTileset& set = *(after - 1);
    const std::uint32_t id = gid - set.firstgid;
    // GIDs between the end of one set and the start of the next, and a collection's gaps, hold no
    // tile.
    if (id >= set.count || !set.held[id])
        return {};
    return {&set, id};
}

// Reads a property's text as a whole number, with true as 1 and false as 0. On failure integer is
// left as it was.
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
    // "3.0" and "1e3" pass, "2.5" and "12px" do not. The limit lies under 2 to the 53rd, where a
    // double still holds each whole number exactly, and it keeps the conversion below in range;
    // infinity fails it, and NaN fails the comparison with its floor.
    if (value.empty() || *end != '\0' || errno != 0 || number != std::floor(number) || std::fabs(number) > 9.0e15)
        return false;
    integer = static_cast<long long>(number);
    return true;
}

// The first property of that name, or null. The pointer is into the list passed in and lasts no
// longer than it does.
const TiledProperty* find_property(const TiledProperties& properties, const std::string& name)
{
    for (const TiledProperty& p : properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Reads the map in stages, each relying on the one before: parse, tilesets, layers, grid, cells,
// objects. On a refusal it returns the map as far as it got, so a caller must look at refusal
// before using the rest; files is filled in either case.
TiledMap read_tiled_map(const char* path)
{
    TiledMap map;
    Reader reader{map};
    Bytes data;
    if (!reader.read(path, data))
        return map;
    MapText text;
    // An extension other than .tmx is read as JSON.
    const std::string refusal = lower_extension(path) == ".tmx" ? parse_tmx(data, text) : parse_tmj(data, text);
    if (!refusal.empty()) {
        reader.refuse(path, refusal);
        return map;
    }
    // Lets go of the file's bytes before the images and cells take their own memory.
    data = Bytes();
    if (text.orientation != "orthogonal") {
        reader.refuse(path, "the map is " + (text.orientation.empty() ? "of no orientation" : text.orientation) +
                                "; a level is an orthogonal map");
        return map;
    }
    if (text.tile_width != 16 || text.tile_height != 16) {
        reader.refuse(path, "the map's tiles are " + std::to_string(text.tile_width) + " x " +
                                std::to_string(text.tile_height) + " pixels; a level's are 16 x 16");
        return map;
    }
    // tiled_tile searches by halves and needs this order. The sort comes before the sets are read,
    // so map.tilesets is built in order.
    std::stable_sort(text.tilesets.begin(), text.tilesets.end(),
                     [](const TilesetText& a, const TilesetText& b) { return a.firstgid < b.firstgid; });
    for (const TilesetText& t : text.tilesets) {
        map.tilesets.emplace_back();
        if (!read_tileset(reader, t, path, map.tilesets.back()))
            return map;
    }

    // An infinite map's own width and height are not looked at; its size comes from its chunks
    // further down.
    if (!text.infinite && (text.width <= 0 || text.height <= 0 || text.width > static_cast<long>(max_map_cells) ||
                           text.height > static_cast<long>(max_map_cells))) {
        reader.refuse(path, "the map is " + std::to_string(text.width) + " x " + std::to_string(text.height) +
                                " tiles; a level is 1 to " + std::to_string(max_map_cells) + " tiles a side (" +
                                std::to_string(max_map_side) + " pixels)");
        return map;
    }
    // Walk::file is a reference, and path becomes a temporary std::string here. Braces on an
    // aggregate keep that string alive as long as walk; a constructor taking the reference would
    // not.
    Walk walk{reader, path, text, {}, {}};
    if (!walk_layers(walk, text.layers, true, ""))
        return map;
    const Bounds b = grid_bounds(text, walk.layers);
    const long width = b.right - b.left, height = b.bottom - b.top;
    // A finite map has passed this test already. For an infinite one, two small chunks far apart
    // can still span too much.
    if (width <= 0 || height <= 0 || width > static_cast<long>(max_map_cells) ||
        height > static_cast<long>(max_map_cells)) {
        // Each chunk is at least one cell wide, so a width of 0 means that none with a tile was
        // found.
        reader.refuse(path, width <= 0 ? "the infinite map's tile layers hold no tile"
                                       : "the tile layers' chunks span " + std::to_string(width) + " x " +
                                             std::to_string(height) + " tiles; a level is at most " +
                                             std::to_string(max_map_cells) + " a side");
        return map;
    }
    map.width = static_cast<unsigned>(width);
    map.height = static_cast<unsigned>(height);
    for (DecodedLayer& decoded : walk.layers) {
        // Starts as empty cells, which is what stays where an infinite map has no chunk.
        TiledLayer layer{decoded.name, decoded.visible,
                         std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
        for (const DecodedLayer::Chunk& c : decoded.chunks)
            for (long r = 0; r < c.height; r++)
                for (long col = 0; col < c.width; col++) {
                    // Moves the cell so that the bounds' corner becomes 0, 0: with left at -16,
                    // the first column of a chunk at x -16 lands in column 0.
                    const long x = c.x + col - b.left, y = c.y + r - b.top;
                    // Only chunks without a tile, which grid_bounds passed over, can reach outside
                    // the grid, so nothing but empty cells is dropped.
                    if (x >= 0 && y >= 0 && x < width && y < height)
                        layer.cells[static_cast<std::size_t>(y * width + x)] =
                            c.gids[static_cast<std::size_t>(r * c.width + col)];
                }
        // Frees this layer's decoded cells now, so that the layers are not all held twice.
        decoded.chunks.clear();
        if (!check_cells(reader, path, layer, map.width))
            return map;
        map.layers.push_back(std::move(layer));
    }
    // A tile object's y is its bottom edge; every object is placed from the picture's corner.
    for (const ObjectText& o : walk.objects) {
        if (!o.template_file.empty()) {
            reader.refuse(path, "object " + std::to_string(o.id) + " stands for the template '" + o.template_file +
                                    "', which graypng does not read (Tiled's --detach-templates writes it out)");
            return map;
        }
        // The grid's corner is in cells of 16 pixels and is taken off in pixels: with left at -16,
        // an object at x 8 moves to 264. A tile object 16 high at y 64 has its top at 48.
        map.objects.push_back({o.id, o.name, o.x - 16.0 * static_cast<double>(b.left),
                               (o.gid != 0 ? o.y - o.height : o.y) - 16.0 * static_cast<double>(b.top), o.width,
                               o.height, o.gid, o.properties});
    }
    return map;
}
