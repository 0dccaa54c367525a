// Fuzzes the tile cut, the tile table and the map: any bytes become the planes of a 240 x 128
// image, whose table must then hold every tile exactly once, in the order of first appearance, and
// whose map read back names each place's tile.
#include <cstdint>
#include <map>
#include <vector>

#include "conversion.hpp"
#include "fuzz_check.hpp"
#include "tiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The checks on the file as it stands, from a copy of exactly its bytes.
    const Bytes file(data, data + size);
    const ImageFault fault = converter_fault(file.data(), file.size());
    FUZZ_CHECK((fault == ImageFault::no_header) == (size < 8));
    if (size == 0)
        return 0;

    // Then its bytes, repeated as needed, as the planes of an image of the one accepted size.
    Bytes image_file(grayscale_file_size(tile_image_width, tile_image_height));
    image_file[6] = tile_image_width;
    image_file[7] = tile_image_height;
    for (std::size_t i = grayscale_header_size; i < image_file.size(); i++)
        image_file[i] = data[(i - grayscale_header_size) % size];
    FUZZ_CHECK(tile_image_fault(image_file.data(), image_file.size()) == ImageFault::none);
    const GrayscaleImage image = grayscale_view(image_file.data());

    TileTable table;
    Bytes map;
    TileRecord tiles[tiles_across * tiles_down];
    for (unsigned ty = 0; ty < tiles_down; ty++)
        for (unsigned tx = 0; tx < tiles_across; tx++) {
            tiles[ty * tiles_across + tx] = cut_tile(image, tx, ty);
            put_map_entry(map, add_tile(table, tiles[ty * tiles_across + tx]), 1);
        }

    // A plain model of the table: the tiles in the order of their first appearance.
    std::map<TileRecord, std::uint32_t> first_seen;
    Bytes expected;
    for (const TileRecord& tile : tiles)
        if (first_seen.emplace(tile, static_cast<std::uint32_t>(first_seen.size())).second)
            expected.insert(expected.end(), tile.begin(), tile.end());
    FUZZ_CHECK(tile_count(table) == first_seen.size());
    FUZZ_CHECK(table.records == expected);
    FUZZ_CHECK(map.size() == tiles_across * tiles_down);
    for (std::size_t k = 0; k < map.size(); k++)
        FUZZ_CHECK(map_entry(map.data(), k, 1) == first_seen.at(tiles[k]));
    return 0;
}
