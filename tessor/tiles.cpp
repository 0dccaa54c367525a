// Cutting, comparing and collecting 16 x 16 tiles, and a tile set read back into planes.
#include "tiles.hpp"

#include <algorithm>
#include <cstring>

static_assert(sizeof(TileRecord) == tile_record_size, "records are written back to back");

ImageFault tile_image_fault(const unsigned char* buffer, std::size_t length)
{
    const ImageFault fault = grayscale_fault(buffer, length);
    if (fault == ImageFault::no_header)
        return fault;
    const GrayscaleImage image = grayscale_view(buffer);
    if (image.width != tile_image_width || image.height != tile_image_height)
        return ImageFault::wrong_size;
    return fault;
}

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

std::uint32_t tile_index(const TileTable& table, TileRecord tile)
{
    std::uint32_t i = 0;
    while (i + 1 < table.count && !same_tile(table.records[i], tile))
        i++;
    return i;
}

ReadImage read_tile_set(const unsigned char* data, std::size_t length)
{
    const std::size_t tiles = length / tile_record_size;
    if (length % tile_record_size != 0 || tiles == 0 || tiles > max_tiles)
        return refused_image("the file has " + bytes_text(length) + "; a tile set is 1 to " +
                             std::to_string(max_tiles) + " tiles of " + std::to_string(tile_record_size) + " bytes");
    ReadImage read;
    GrayscalePlanes& image = read.image;
    const unsigned across = static_cast<unsigned>(std::min<std::size_t>(tiles, tiles_across));
    const unsigned down = static_cast<unsigned>((tiles + tiles_across - 1) / tiles_across);
    image.width = 2 * across;
    image.height = 16 * down;
    image.plane1.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    for (std::size_t k = 0; k < tiles; k++) {
        const std::size_t tx = k % tiles_across, ty = k / tiles_across;
        for (std::size_t r = 0; r < 16; r++)
            put_column(image, (16 * ty + r) * image.width + 2 * tx, data + k * tile_record_size + 4 * r);
    }
    return read;
}
