// Cutting a picture into a tile set and a map, 16 rows of pixels at a time.
#include "level.hpp"

#include <cstdint>
#include <vector>

#include "dither.hpp"
#include "png.hpp"
#include "strips.hpp"
#include "tiles.hpp"

namespace {

// The rows of pixels not yet cut into tiles, as the two planes of the tile records: a strip of 16.
struct StripPlanes {
    Strips strips;
    GrayscalePlanes planes;  // width: bytes a row; height: the rows held
    // Picks which of the two planes takes the light bits and which the dark, so tiles come out in
    // the order the options ask for.
    Plane1Holds plane1 = Plane1Holds::light;
};

// Writes one row's shades into both planes, at pixels x0, x0 + dx and so on; an interlaced pass
// gives a row only in part, so the other pixels must keep what they hold.
void put_shades(StripPlanes& held, unsigned y, unsigned x0, unsigned dx, const unsigned char* shades)
{
    GrayscalePlanes& planes = held.planes;
    const std::size_t row = static_cast<std::size_t>(held_row(held.strips, y)) * planes.width;
    put_shade_row(light_plane(planes, held.plane1).data() + row, dark_plane(planes, held.plane1).data() + row,
                  planes.width, x0, dx, shades);
}

struct LevelMaker {
    LevelOptions options;
    StripPlanes held;
    TileTable set;  // more than a map can index are not kept
    Bytes map;
    // Kept at full size beside the map, since entry_refusal judges the fit only once the whole
    // picture is cut.
    std::size_t largest_entry = 0;
};

// Cuts the 16 rows from first_row of the strips into tiles and puts their entries on the map.
void cut_strip(LevelMaker& maker, unsigned first_row)
{
    const GrayscalePlanes& planes = maker.held.planes;
    const TileShape& shape = maker.options.shape;
    const std::size_t top = static_cast<std::size_t>(held_row(maker.held.strips, first_row)) * planes.width;
    // Widths are in bytes, 8 pixels each: a 256-pixel row is 32 bytes, a tile of side 16 takes 2,
    // so 16 tiles are cut.
    for (std::size_t tx = 0; tx < planes.width / (shape.side / 8); tx++) {
        const TileRecord tile =
            cut_tile(planes.plane1.data() + top, planes.plane2.data() + top, planes.width, tx, shape);
        // The set may grow one past max_map_tiles, which is how entry_refusal learns of the
        // excess. After that 0 stands in for every entry, as the map will be refused anyway.
        const std::size_t entry =
            tile_count(maker.set) > max_map_tiles ? 0 : add_tile(maker.set, tile) + maker.options.base;
        if (entry > maker.largest_entry)
            maker.largest_entry = entry;
        put_map_entry(maker.map, static_cast<unsigned>(entry), maker.options.entry_size);
    }
}

// Empty means accepted. With side 16, a width of 40 is refused (40 % 16 is 8) and 48 passes.
std::string size_refusal(unsigned width, unsigned height, unsigned side)
{
    if (width % side == 0 && height % side == 0 && width <= max_map_side && height <= max_map_side)
        return "";
    return "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; a level's sides are " +
           "multiples of " + std::to_string(side) + " pixels, at most " + std::to_string(max_map_side) + " x " +
           std::to_string(max_map_side);
}

// Why the map's entries do not fit their size, naming what would hold them; or empty.
std::string entry_refusal(const LevelMaker& maker, bool has_first_tiles)
{
    const std::size_t count = tile_count(maker.set);
    const unsigned base = maker.options.base;
    const std::size_t most = max_map_entry(maker.options.entry_size);
    const std::string has = has_first_tiles ? "the level and its first tiles come to " : "the level has ";
    const std::size_t cap = maker.options.max_tiles;
    // Tested first, so a set past both limits is reported against the user's own cap. Past
    // max_map_tiles the set stops growing, so its count is no true total and the text says "more
    // than".
    if (cap != 0 && count > cap)
        return has + (count > max_map_tiles ? "more than " + std::to_string(max_map_tiles) : std::to_string(count)) +
               " distinct tiles, more than --max-tiles=" + std::to_string(cap);
    if (count <= max_map_tiles && maker.largest_entry <= most)
        return "";
    if (count > max_map_tiles)
        return has + "more than " + std::to_string(max_map_tiles) + " distinct tiles, more than a map entry can name";
    std::string text = has + std::to_string(count) + " distinct tiles, so entries up to " +
                       std::to_string(maker.largest_entry) + ", past the " + std::to_string(most) + " that " +
                       (maker.options.entry_size == 1 ? "1-byte" : "2-byte") + " entries hold: ";
    // Counts the whole set, including first tiles the map never uses. Here count is at least 1,
    // since some entry went past the limit, so count - 1 cannot wrap.
    if (count - 1 + base <= max_map_entry(2))
        return text + "--map-entry=2 holds them";
    // The count is at most max_map_tiles by now, so the subtraction cannot go below zero.
    return text + "--map-entry=2 with --map-base=" + std::to_string(max_map_tiles - count) + " or lower holds them";
}

}  // namespace

Level make_level(const ShadeRows& picture, const Bytes& first_tiles, bool has_first_tiles, const LevelOptions& options)
{
    LevelMaker maker;
    maker.options = options;
    const TileShape& shape = options.shape;
    const std::size_t size = record_size(shape);
    maker.set.record_size = size;
    // First tiles go in without a search for equals, so each keeps its place in the file as its
    // index. Bytes short of a whole record at the end are not read.
    for (std::size_t at = 0; at + size <= first_tiles.size(); at += size) {
        TileRecord tile{};
        std::copy(first_tiles.begin() + static_cast<std::ptrdiff_t>(at),
                  first_tiles.begin() + static_cast<std::ptrdiff_t>(at + size), tile.begin());
        append_tile(maker.set, tile);
    }

    StripPlanes& held = maker.held;
    unsigned level_columns = 0, level_rows = 0;
    // Must run before the first row: it sizes the planes that take_row writes to. A refused size
    // allocates nothing.
    const auto check_size = [&](unsigned width, unsigned height, bool interlaced) {
        std::string refusal = size_refusal(width, height, shape.side);
        if (refusal.empty()) {
            held.strips = Strips{shape.side, height, interlaced};
            held.plane1 = options.plane1;
            held.planes.width = width / 8;
            // Depends on held.strips, set just above.
            held.planes.height = rows_held(held.strips);
            held.planes.plane1.assign(static_cast<std::size_t>(held.planes.width) * held.planes.height, 0);
            held.planes.plane2.assign(held.planes.plane1.size(), 0);
            level_columns = width / shape.side;
            level_rows = height / shape.side;
            maker.map.reserve(static_cast<std::size_t>(width / shape.side) * (height / shape.side) *
                              options.entry_size);
        }
        return refusal;
    };
    const auto cut = [&](unsigned top) { cut_strip(maker, top); };
    // One plane: the shades a picture of four gives taken to black or white.
    Bytes two;
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* shades) {
        if (shape.planes == 1) {
            two.resize(8 * held.planes.width);
            // Only the pixels this call brings are converted; the rest of two may be left from an
            // earlier row, and put_shades skips them by the same x0 and dx.
            for (std::size_t x = x0; x < two.size(); x += dx)
                two[x] = one_plane_shade(shades[x]);
            shades = two.data();
        }
        // The shades must be in the planes before row_taken, which may cut the strip this row
        // completes.
        put_shades(held, y, x0, dx, shades);
        row_taken(held.strips, y, cut);
    };
    Level level;
    level.refusal = picture(check_size, take_row);
    if (!level.refusal.empty())
        return level;
    // Cutting left until the picture's end happens here, so entry_refusal has to come after it to
    // see the final count and largest entry.
    picture_taken(held.strips, cut);
    level.refusal = entry_refusal(maker, has_first_tiles);
    if (!level.refusal.empty())
        return level;
    level.tiles = std::move(maker.set.records);
    level.map = std::move(maker.map);
    level.columns = level_columns;
    level.rows = level_rows;
    return level;
}
