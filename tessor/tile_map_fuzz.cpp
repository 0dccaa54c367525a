// Fuzzes the map reader that draws a map with its tile file: any bytes become the layout (entry
// size, columns, base), a tile file and a map; the picture must be refused exactly when the
// files break a rule, and otherwise hold in each cell the tile its entry names.
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "tiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    MapLayout layout;
    layout.entry_size = 1 + (data[0] & 1);
    layout.columns = 1 + data[1] % 16;
    layout.base = data[2] % 4;
    const std::size_t tiles_length = std::min<std::size_t>(16u * data[3], size - 4);
    // Copies of exactly the bytes each file has, so that a read past one shows.
    const Bytes tiles(data + 4, data + 4 + tiles_length);
    const Bytes map(data + 4 + tiles_length, data + size);
    const MapPicture picture = read_tile_map(tiles.data(), tiles.size(), map.data(), map.size(), layout);

    const std::size_t row_bytes = layout.columns * layout.entry_size;
    const std::size_t count = tiles.size() / 64, rows = map.size() / row_bytes, cells = rows * layout.columns;
    bool entries_name_tiles = true;
    for (std::size_t k = 0; k < cells; k++) {
        const unsigned entry = layout.entry_size == 1 ? map[k] : map[2 * k] << 8 | map[2 * k + 1];
        entries_name_tiles = entries_name_tiles && entry >= layout.base && entry - layout.base < count;
    }
    const bool tiles_whole = tiles.size() % 64 == 0;
    FUZZ_CHECK(picture.tiles_refused == !tiles_whole);
    FUZZ_CHECK(picture.refusal.empty() ==
               (tiles_whole && !map.empty() && map.size() % row_bytes == 0 && rows <= 1024 && entries_name_tiles));
    if (!picture.refusal.empty())
        return 0;

    const GrayscalePlanes& image = picture.image;
    FUZZ_CHECK(image.width == 2 * layout.columns && image.height == 16 * rows);
    for (std::size_t k = 0; k < cells; k++) {
        const unsigned entry = layout.entry_size == 1 ? map[k] : map[2 * k] << 8 | map[2 * k + 1];
        const unsigned char* tile = tiles.data() + 64 * (entry - layout.base);
        for (std::size_t r = 0; r < 16; r++) {
            const std::size_t at = (16 * (k / layout.columns) + r) * image.width + 2 * (k % layout.columns);
            FUZZ_CHECK(image.plane2[at] == tile[4 * r] && image.plane2[at + 1] == tile[4 * r + 1]);
            FUZZ_CHECK(image.plane1[at] == tile[4 * r + 2] && image.plane1[at + 1] == tile[4 * r + 3]);
        }
    }
    return 0;
}
