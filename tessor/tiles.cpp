// Cutting, comparing and collecting 16 x 16 tiles.
#include "tiles.hpp"

#include <cstring>

static_assert(sizeof(TileRecord) == tile_record_size, "records are written back to back");

TileRecord cut_tile(const GrayscaleImage& image, unsigned tx, unsigned ty)
{
    TileRecord tile;
    for (unsigned r = 0; r < 16; r++) {
        const std::size_t o = static_cast<std::size_t>(16 * ty + r) * tile_image_width + 2 * tx;
        unsigned char* row = tile.bytes + 4 * r;
        row[0] = image.plane2[o];
        row[1] = image.plane2[o + 1];
        row[2] = image.plane1[o];
        row[3] = image.plane1[o + 1];
    }
    return tile;
}

bool same_tile(TileRecord a, TileRecord b)
{
    return std::memcmp(a.bytes, b.bytes, tile_record_size) == 0;
}

void add_tile(TileTable& table, TileRecord tile)
{
    for (std::uint32_t i = 0; i < table.count; i++)
        if (same_tile(table.records[i], tile))
            return;
    table.records[table.count++] = tile;
}
