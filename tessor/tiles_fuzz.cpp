// Fuzzes the tile cut and the tile table: any bytes become the planes of a 240 x 128 image,
// whose table must then hold every tile exactly once, in the order of first appearance.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz_check.hpp"
#include "grayscale.hpp"
#include "tiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The checks on the file as it stands, from a copy of exactly its bytes.
    const std::vector<unsigned char> file(data, data + size);
    const ImageFault fault = grayscale_fault(file.data(), file.size());
    FUZZ_CHECK((fault == ImageFault::no_header) == (size < 8));
    if (size == 0)
        return 0;

    // Then its bytes, repeated as needed, as the planes of an image of the one accepted size.
    std::vector<unsigned char> image_file(grayscale_file_size(tile_image_width, tile_image_height));
    image_file[6] = tile_image_width;
    image_file[7] = tile_image_height;
    for (std::size_t i = grayscale_header_size; i < image_file.size(); i++)
        image_file[i] = data[(i - grayscale_header_size) % size];
    FUZZ_CHECK(grayscale_fault(image_file.data(), image_file.size()) == ImageFault::none);
    const GrayscaleImage image = grayscale_view(image_file.data());

    static TileTable table;
    table.count = 0;
    TileRecord tiles[tiles_across * tiles_down];
    for (unsigned ty = 0; ty < tiles_down; ty++)
        for (unsigned tx = 0; tx < tiles_across; tx++) {
            tiles[ty * tiles_across + tx] = cut_tile(image, tx, ty);
            add_tile(table, tiles[ty * tiles_across + tx]);
        }

    // A plain model of the table: the tiles in the order of their first appearance.
    std::map<std::array<unsigned char, tile_record_size>, std::uint32_t> first_seen;
    std::vector<const TileRecord*> expected;
    for (const TileRecord& tile : tiles) {
        std::array<unsigned char, tile_record_size> key;
        std::memcpy(key.data(), tile.bytes, key.size());
        if (first_seen.emplace(key, static_cast<std::uint32_t>(expected.size())).second)
            expected.push_back(&tile);
    }
    FUZZ_CHECK(table.count == expected.size());
    for (std::uint32_t i = 0; i < table.count; i++)
        FUZZ_CHECK(std::memcmp(table.records[i].bytes, expected[i]->bytes, tile_record_size) == 0);
    // same_tile agrees with the model on neighbours in the image, equal or not.
    for (unsigned k = 0; k + 1 < tiles_across * tiles_down; k++) {
        const bool equal = std::memcmp(tiles[k].bytes, tiles[k + 1].bytes, tile_record_size) == 0;
        FUZZ_CHECK(same_tile(tiles[k], tiles[k + 1]) == equal);
    }
    return 0;
}
