// Fuzzes the two parsers of Tiled's maps and the decoding of their cells: the first byte picks
// XML or JSON, the rest is the file. Whatever it holds, a layer's cells decode to exactly the
// count asked for, or are refused.
#include <cstdint>

#include "fuzz_check.hpp"
#include "tiled.hpp"

static void check_cells(const CellsText& cells)
{
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
        std::vector<std::uint32_t> gids;
        const std::string refusal = decode_cells(cells, count, gids);
        FUZZ_CHECK(!refusal.empty() || gids.size() == count);
    }
}

static void check_layers(const std::vector<LayerText>& layers, unsigned depth)
{
    FUZZ_CHECK(depth < 1000);
    for (const LayerText& layer : layers) {
        check_cells(layer.cells);
        for (const ChunkText& chunk : layer.chunks)
            check_cells(chunk.cells);
        check_layers(layer.layers, depth + 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Bytes file(data + 1, data + size);
    MapText map;
    const std::string refusal = data[0] % 2 == 0 ? parse_tmx(file, map) : parse_tmj(file, map);
    if (refusal.empty())
        check_layers(map.layers, 0);
    TilesetText tileset;
    (void)(data[0] % 2 == 0 ? parse_tsx(file, tileset) : parse_tsj(file, tileset));
    return 0;
}
