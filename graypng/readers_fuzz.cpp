// Fuzzes the readers of the big-sprite and tile-set files: each accepts exactly the lengths its
// format has, and what it reads is the file's words put back where they came from.
#include <cstdint>
#include <vector>

#include "big_sprite.hpp"
#include "fuzz_check.hpp"
#include "streams.hpp"
#include "tiles.hpp"

// Works out from the two leading bytes alone whether the input should be accepted, then rebuilds
// the file from the planes, so a lost, swapped or misplaced byte shows as a difference.
static void check_sprite(const unsigned char* data, std::size_t size)
{
    const ReadImage read = read_big_sprite(data, size);
    // The length test comes first so that no byte of a shorter input is read. For leading bytes 1
    // and 2 the size must be 2 + 4 * 1 * 2 = 10.
    const bool fits = size >= 2 && size == 2 + 4u * data[0] * data[1];
    FUZZ_CHECK(read.refusal.empty() == (fits && data[0] != 0 && data[1] != 0));
    if (!read.refusal.empty())
        return;
    const GrayscalePlanes& image = read.image;
    FUZZ_CHECK(image.width == 2u * data[1] && image.height == data[0]);
    Bytes sprite = {data[0], data[1]};
    // Each step takes 16 pixels: the file holds plane2's two bytes ahead of plane1's.
    for (std::size_t at = 0; at < image.plane1.size(); at += 2)
        sprite.insert(sprite.end(), {image.plane2[at], image.plane2[at + 1], image.plane1[at], image.plane1[at + 1]});
    FUZZ_CHECK(sprite == Bytes(data, data + size));
}

static void check_tiles(const unsigned char* data, std::size_t size)
{
    const ReadImage read = read_tile_set(data, size);
    const std::size_t tiles = size / tile_record_size;
    FUZZ_CHECK(read.refusal.empty() == (size % tile_record_size == 0 && tiles >= 1 && tiles <= max_map_tiles));
    if (!read.refusal.empty())
        return;
    const GrayscalePlanes& image = read.image;
    FUZZ_CHECK(image.width == 2 * (tiles < tiles_across ? tiles : tiles_across));
    // Rounded up to whole rows of tiles: tiles_across + 1 tiles give a height of 32, with
    // tiles_across - 1 blank cells at the end.
    FUZZ_CHECK(image.height == 16 * ((tiles + tiles_across - 1) / tiles_across));
    for (std::size_t cell = 0; cell < image.width / 2 * (image.height / 16); cell++) {
        // Holds for a narrower image too, since fewer than tiles_across tiles make a single row,
        // where tx is the cell itself.
        const std::size_t tx = cell % tiles_across, ty = cell / tiles_across;
        for (std::size_t r = 0; r < 16; r++) {
            const std::size_t at = (16 * ty + r) * image.width + 2 * tx;
            const bool tile = cell < tiles;  // the cells after the last tile are white
            static const unsigned char blank[4] = {};
            const unsigned char* words = tile ? data + cell * tile_record_size + 4 * r : blank;
            FUZZ_CHECK(image.plane2[at] == words[0] && image.plane2[at + 1] == words[1]);
            FUZZ_CHECK(image.plane1[at] == words[2] && image.plane1[at + 1] == words[3]);
        }
    }
}

// Both readers get the same bytes, whichever format they resemble, so refusals are checked as well
// as accepted files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_sprite(data, size);
    check_tiles(data, size);
    return 0;
}
