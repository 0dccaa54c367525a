// Cutting and collecting 16 x 16 tiles, the map both ways, and a tile set read back into planes.
#include "tiles.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

// Tiles leave the planes through cut_tile, get their numbers from add_tile or append_tile, and go
// back through put_tile, which read_tile_set and draw_map_row share. Cutting and putting have to
// agree on the record's row order, plane 2's bytes before plane 1's. For a map, check_tile_map
// comes first: it establishes that each entry names a tile and sizes the picture, and draw_map_row
// then indexes the tile bytes without a check of its own. read_tile_map runs the two in that order
// and allocates the planes between them.
ImageFault tile_image_fault(const unsigned char* buffer, std::size_t length)
{
    const ImageFault fault =
        grayscale_fault(buffer, length, max_grayscale_file);  // past the header, only 30 x 128 counts
    // The view is taken only once a header is known to be there, so this return has to come first.
    if (fault == ImageFault::no_header)
        return fault;
    const GrayscaleImage image = grayscale_view(buffer);
    // A wrong size replaces any other fault found above, so a file with a header and another size
    // reports its size first.
    if (image.width != tile_image_width || image.height != tile_image_height)
        return ImageFault::wrong_size;
    return fault;
}

// Nothing is bounds-checked: the caller ensures that side rows of width bytes follow each pointer
// and that column tx lies within a row. With one plane, plane2 is never read.
TileRecord cut_tile(const unsigned char* plane1, const unsigned char* plane2, std::size_t width, std::size_t tx,
                    const TileShape& shape)
{
    // The zeros matter for small shapes: hashing and equality cover all 64 bytes, so an unset tail
    // would make equal tiles differ.
    TileRecord tile{};
    // tessor's shape, the commonest, by the column copy: a copy of a length known only at run
    // time costs a level a tenth more.
    if (shape.side == 16 && shape.planes == 2) {
        for (std::size_t r = 0; r < 16; r++)
            get_column(plane1, plane2, r * width + 2 * tx, tile.data() + 4 * r);
        return tile;
    }
    const std::size_t bytes = shape.side / 8;
    unsigned char* out = tile.data();
    for (std::size_t r = 0; r < shape.side; r++) {
        // For an 8-pixel tile in rows of 30 bytes, row 2 of column 3 starts at 2 * 30 + 1 * 3 =
        // 63.
        const std::size_t at = r * width + bytes * tx;
        // out advances by what was copied, so a one-plane record packs its rows with no gap: 8 x 8
        // fills 8 bytes, or 16 with two planes.
        if (shape.planes == 2)
            out = std::copy(plane2 + at, plane2 + at + bytes, out);
        out = std::copy(plane1 + at, plane1 + at + bytes, out);
    }
    return tile;
}

TileRecord cut_tile(const GrayscaleImage& image, unsigned tx, unsigned ty)
{
    // Tile (1, 2) has its top row at 16 * 2 * 30 = 960, and column 1 adds two bytes, so its first
    // byte is 962.
    const std::size_t top = static_cast<std::size_t>(16 * ty) * tile_image_width;
    return cut_tile(image.plane1 + top, image.plane2 + top, tile_image_width, tx);
}

std::size_t TileHash::operator()(const TileRecord& tile) const
{
    // The explicit length makes zero bytes count like any others; without it the text would end at
    // the first one.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(tile.data()), tile.size()));
}

std::uint32_t add_tile(TileTable& table, const TileRecord& tile)
{
    // The count is taken before the record is appended, so a new tile gets the position it is
    // about to fill. For a known tile try_emplace changes nothing and at points to its earlier
    // index.
    const auto [at, added] = table.index.try_emplace(tile, static_cast<std::uint32_t>(tile_count(table)));
    if (added)
        table.records.insert(table.records.end(), tile.begin(),
                             tile.begin() + static_cast<std::ptrdiff_t>(table.record_size));
    return at->second;
}

// After a, b, a the index holds two tiles but the records three, so the next new tile becomes 3.
// That is why numbers come from the records and not from the size of the index.
void append_tile(TileTable& table, const TileRecord& tile)
{
    table.index.try_emplace(tile, static_cast<std::uint32_t>(tile_count(table)));
    table.records.insert(table.records.end(), tile.begin(),
                         tile.begin() + static_cast<std::ptrdiff_t>(table.record_size));
}

// Puts a tile record's rows into the image: its top row at row top, in tile column column.
static void put_tile(GrayscalePlanes& image, std::size_t top, std::size_t column, const unsigned char* tile,
                     const TileShape& shape)
{
    if (shape.side == 16 && shape.planes == 2) {
        for (std::size_t r = 0; r < 16; r++)
            put_column(image, (top + r) * image.width + 2 * column, tile + 4 * r);
        return;
    }
    const std::size_t bytes = shape.side / 8;
    for (std::size_t r = 0; r < shape.side; r++) {
        const std::size_t at = (top + r) * image.width + bytes * column;
        // Row 3 of an 8 x 8 two-plane tile starts at 3 * 1 * 2 = 6, with plane 1's byte at 7.
        const unsigned char* second = tile + r * bytes * shape.planes;
        // With one plane both pointers name the same bytes, so the two copies below leave the
        // planes alike.
        const unsigned char* first = shape.planes == 2 ? second + bytes : second;
        std::copy(second, second + bytes, image.plane2.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(first, first + bytes, image.plane1.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

ReadImage read_tile_set(const unsigned char* data, std::size_t length, const TileShape& shape)
{
    const std::size_t size = record_size(shape), tiles = length / size;
    // Zero bytes count as whole tiles, so an empty file needs its own test.
    if (!whole_tiles(length, shape) || tiles == 0 || tiles > max_map_tiles)
        return refused_image("the file has " + bytes_text(length) + "; a tile set is 1 to " +
                             std::to_string(max_map_tiles) + " tiles of " + std::to_string(size) + " bytes");
    ReadImage read;
    GrayscalePlanes& image = read.image;
    // Fewer than 15 tiles narrow the picture instead of padding it: two 16-pixel tiles give 4
    // bytes a row.
    const unsigned across = static_cast<unsigned>(std::min<std::size_t>(tiles, tiles_across));
    // Rounds up, so that a part-filled last row gets its space: 16 tiles give (16 + 14) / 15 = 2
    // rows.
    const unsigned down = static_cast<unsigned>((tiles + tiles_across - 1) / tiles_across);
    image.width = shape.side / 8 * across;
    image.height = shape.side * down;
    image.plane1.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    for (std::size_t k = 0; k < tiles; k++)
        put_tile(image, shape.side * (k / tiles_across), k % tiles_across, data + k * size, shape);
    return read;
}

unsigned map_entry(const unsigned char* map, std::size_t k, unsigned entry_size)
{
    const unsigned char* at = map + k * entry_size;
    return entry_size == 1 ? at[0] : static_cast<unsigned>(at[0]) << 8 | at[1];
}

// Bits above the entry size are dropped, so 0x1FF put as one byte would read back as 0xFF; callers
// keep entries within max_map_entry.
void put_map_entry(Bytes& map, unsigned entry, unsigned entry_size)
{
    if (entry_size == 2)
        map.push_back(static_cast<unsigned char>(entry >> 8));
    map.push_back(static_cast<unsigned char>(entry));
}

static MapPicture map_refused(std::string reason, bool tiles_refused)
{
    MapPicture picture;
    picture.refusal = std::move(reason);
    picture.tiles_refused = tiles_refused;
    return picture;
}

// A length of 0 passes. In check_tile_map an empty tile file is then refused through the first map
// entry, which can name no tile.
std::string tile_file_refusal(std::size_t length, const TileShape& shape)
{
    if (whole_tiles(length, shape))
        return "";
    return "the file has " + bytes_text(length) + ", not a whole number of " + std::to_string(record_size(shape)) +
           "-byte tiles";
}

// Needs only the tile file's length, not its bytes. columns and entry_size must not be 0, since
// their product divides the map's length below.
MapPicture check_tile_map(std::size_t tiles_length, const unsigned char* map, std::size_t map_length,
                          const MapLayout& layout)
{
    const TileShape& shape = layout.shape;
    const std::size_t tile_count = tiles_length / record_size(shape);
    const unsigned most_rows = max_map_cells_of(shape);
    if (std::string refusal = tile_file_refusal(tiles_length, shape); !refusal.empty())
        return map_refused(std::move(refusal), true);
    const std::size_t row_bytes = static_cast<std::size_t>(layout.columns) * layout.entry_size;
    const std::string rows_of =
        "rows of " + std::to_string(layout.columns) + " " + (layout.entry_size == 1 ? "1-byte" : "2-byte") + " entries";
    // An empty map would pass the remainder test below and give a picture of no height.
    if (map_length == 0)
        return map_refused("the map is empty", false);
    // Before the whole rows: a reader may have taken no more of a long map than one byte past the
    // most rows.
    if (map_length > most_rows * row_bytes)
        return map_refused("the map has more than " + std::to_string(most_rows) + " " + rows_of +
                               ": its picture would be more than " + std::to_string(max_map_side) + " pixels high",
                           false);
    // With 15 two-byte entries a row is 30 bytes, so a map of 45 bytes is refused here.
    if (map_length % row_bytes != 0)
        return map_refused("the file has " + bytes_text(map_length) + ", not a whole number of " + rows_of +
                               " (--columns=N gives the map's width)",
                           false);
    const std::size_t rows = map_length / row_bytes;
    for (std::size_t k = 0; k < rows * layout.columns; k++) {
        const unsigned entry = map_entry(map, k, layout.entry_size);
        // The base is compared first because the unsigned subtraction would wrap for a smaller
        // entry. With base 1 and three tiles, entries 1 to 3 pass, 0 fails the first test and 4
        // the second, as 4 - 1 = 3.
        if (entry < layout.base || entry - layout.base >= tile_count) {
            // No tiles and one tile get their own wording, since a range from first to last entry
            // would read wrongly for them.
            const std::string tiles_are = tile_count == 0 ? std::string("the tile file holds none")
                                          : tile_count == 1
                                              ? "the tile file's one tile is entry " + std::to_string(layout.base)
                                              : "the tile file's " + std::to_string(tile_count) +
                                                    " tiles are entries " + std::to_string(layout.base) + " to " +
                                                    std::to_string(layout.base + tile_count - 1);
            return map_refused("the entry at row " + std::to_string(k / layout.columns) + ", column " +
                                   std::to_string(k % layout.columns) + " (from 0) is " + std::to_string(entry) +
                                   ", which names no tile: " + tiles_are,
                               false);
        }
    }
    MapPicture picture;
    picture.image.width = shape.side / 8 * layout.columns;
    // The row limit above keeps this at 16384 or less, so the narrowing loses nothing.
    picture.image.height = static_cast<unsigned>(shape.side * rows);
    return picture;
}

// row selects the map's entries and top the place in the image, so a caller can draw successive
// rows into one strip at the same top. The image must already have its width and planes large
// enough for the row.
void draw_map_row(const unsigned char* tiles, const unsigned char* map, const MapLayout& layout, std::size_t row,
                  GrayscalePlanes& image, std::size_t top)
{
    for (std::size_t column = 0; column < layout.columns; column++) {
        const unsigned entry = map_entry(map, row * layout.columns + column, layout.entry_size);
        put_tile(image, top, column, tiles + (entry - layout.base) * record_size(layout.shape), layout.shape);
    }
}

MapPicture read_tile_map(const unsigned char* tiles, std::size_t tiles_length, const unsigned char* map,
                         std::size_t map_length, const MapLayout& layout)
{
    MapPicture picture = check_tile_map(tiles_length, map, map_length, layout);
    if (!picture.refusal.empty())
        return picture;
    GrayscalePlanes& image = picture.image;
    // The check gave only width and height; put_tile writes into existing elements, so both planes
    // need their full size before the first row is drawn.
    image.plane1.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    const unsigned side = layout.shape.side;
    for (std::size_t row = 0; row < image.height / side; row++)
        draw_map_row(tiles, map, layout, row, image, side * row);
    return picture;
}
