// Cutting tiles out of the planes, comparing them, keeping each distinct tile once, and reading a
// tile set back as a picture.
#include "kit_test.hpp"
#include "tiles.hpp"

#include <gtest/gtest.h>

namespace {

TileRecord record_of(unsigned seed)
{
    TileRecord tile;
    const Bytes bytes = random_bytes(tile_record_size, seed);
    std::copy(bytes.begin(), bytes.end(), tile.begin());
    return tile;
}

TEST(CutTile, RowsOfPlaneTwoThenPlaneOneWords)
{
    Bytes plane1(3840, 0), plane2(3840, 0);
    // Tile (1, 2) spans pixel rows 32-47 and plane bytes 2-3 of each row: 30 bytes a row.
    plane2[962] = 0x21, plane2[963] = 0x22, plane1[962] = 0x11, plane1[963] = 0x12;      // row 32
    plane2[1412] = 0x41, plane2[1413] = 0x42, plane1[1412] = 0x31, plane1[1413] = 0x32;  // row 47
    // The last tile, (14, 7): its bottom row is pixel row 127, bytes 28-29.
    plane2[3838] = 0x61, plane2[3839] = 0x62, plane1[3838] = 0x51, plane1[3839] = 0x52;
    const Bytes file = grayscale_file(30, 128, plane1, plane2);
    const GrayscaleImage image = grayscale_view(file.data());

    Bytes tile_1_2(64, 0);
    tile_1_2[0] = 0x21, tile_1_2[1] = 0x22, tile_1_2[2] = 0x11, tile_1_2[3] = 0x12;      // its row 0
    tile_1_2[60] = 0x41, tile_1_2[61] = 0x42, tile_1_2[62] = 0x31, tile_1_2[63] = 0x32;  // its row 15
    Bytes tile_14_7(64, 0);
    tile_14_7[60] = 0x61, tile_14_7[61] = 0x62, tile_14_7[62] = 0x51, tile_14_7[63] = 0x52;
    struct Case {
        unsigned tx, ty;
        const Bytes& bytes;
    };
    const Bytes blank(64, 0);
    const Case cases[] = {{1, 2, tile_1_2}, {14, 7, tile_14_7}, {0, 0, blank},
                          {2, 2, blank},    {1, 1, blank},      {1, 3, blank}};
    for (const auto& c : cases) {
        const TileRecord tile = cut_tile(image, c.tx, c.ty);
        EXPECT_EQ(Bytes(tile.begin(), tile.end()), c.bytes) << "tile " << c.tx << "," << c.ty;
    }
    // The same tile through the cutter of any width, from its top row: a strip of a level.
    const TileRecord strip_tile = cut_tile(plane1.data() + 32 * 30, plane2.data() + 32 * 30, 30, 1);
    EXPECT_EQ(Bytes(strip_tile.begin(), strip_tile.end()), tile_1_2);
}

TEST(TileTable, AllSixtyFourBytesTellTilesApart)
{
    const TileRecord a = record_of(3);
    TileTable table;
    EXPECT_EQ(add_tile(table, a), 0u);
    for (unsigned i = 0; i < tile_record_size; i++) {
        TileRecord b = a;
        b[i] ^= 0x01;
        EXPECT_EQ(add_tile(table, b), i + 1) << "byte " << i;
    }
    EXPECT_EQ(add_tile(table, a), 0u);
    EXPECT_EQ(tile_count(table), 65u);
}

TEST(TileTable, KeepsFirstAppearancesInOrder)
{
    TileTable table;
    const TileRecord a = record_of(10), b = record_of(11), c = record_of(12);
    std::vector<std::uint32_t> indices;
    for (const TileRecord& t : {b, a, b, b, c, a, c})
        indices.push_back(add_tile(table, t));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 0, 0, 2, 1, 2}));
    ASSERT_EQ(tile_count(table), 3u);
    Bytes expected;
    for (const TileRecord& t : {b, a, c})
        expected.insert(expected.end(), t.begin(), t.end());
    EXPECT_EQ(table.records, expected);
}

// A tile set given whole keeps every record, a repeated one too; later tiles take the first index.
TEST(TileTable, ASetGivenWholeStaysAsItWas)
{
    TileTable table;
    const TileRecord a = record_of(20), b = record_of(21);
    for (const TileRecord& t : {a, b, a})
        append_tile(table, t);
    EXPECT_EQ(tile_count(table), 3u);
    EXPECT_EQ(table.records.size(), 3u * 64);
    EXPECT_EQ(add_tile(table, a), 0u);
    EXPECT_EQ(add_tile(table, b), 1u);
    EXPECT_EQ(add_tile(table, record_of(22)), 3u);
}

// Entries of either size, the high byte first, read back as they were put.
TEST(MapEntry, BothSizesBothWays)
{
    Bytes map;
    put_map_entry(map, 0x12, 1);
    put_map_entry(map, 0xFF, 1);
    EXPECT_EQ(map, (Bytes{0x12, 0xFF}));
    Bytes words;
    put_map_entry(words, 0x1234, 2);
    put_map_entry(words, 0xFFFF, 2);
    EXPECT_EQ(words, (Bytes{0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(map_entry(words.data(), 1, 2), 0xFFFFu);
    EXPECT_EQ(map_entry(map.data(), 0, 1), 0x12u);
}

TEST(ReadTileSet, FifteenTilesARowAndWhiteAfterTheLast)
{
    Bytes tiles(16 * 64);
    for (std::size_t k = 0; k < 16; k++)
        for (std::size_t i = 0; i < 64; i++)
            tiles[k * 64 + i] = static_cast<unsigned char>(k + 1);  // tile k: bytes k + 1
    const ReadImage read = read_tile_set(tiles.data(), tiles.size());
    ASSERT_EQ(read.refusal, "");
    const GrayscalePlanes& image = read.image;
    EXPECT_EQ(image.width, 30u);   // 15 tiles of two bytes
    EXPECT_EQ(image.height, 32u);  // two rows of tiles
    for (unsigned y = 0; y < 32; y++)
        for (unsigned b = 0; b < 30; b++) {
            const unsigned cell = y / 16 * 15 + b / 2;
            const unsigned char expected = cell < 16 ? static_cast<unsigned char>(cell + 1) : 0;
            EXPECT_EQ(image.plane1[y * 30 + b], expected) << y << "," << b;
            EXPECT_EQ(image.plane2[y * 30 + b], expected) << y << "," << b;
        }

    const ReadImage few = read_tile_set(tiles.data(), 2 * 64);
    EXPECT_EQ(few.image.width, 4u);
    EXPECT_EQ(few.image.height, 16u);
    EXPECT_EQ(read_tile_set(Bytes(257 * 64, 0).data(), 257 * 64).refusal, "");  // more than tessor makes
    EXPECT_EQ(read_tile_set(Bytes(65536 * 64, 0).data(), 65536 * 64).image.height, 16u * 4370);
}

TEST(ReadTileSet, RefusesWhatTheFormatCannotHold)
{
    const std::string rule = "; a tile set is 1 to 65536 tiles of 64 bytes";
    struct Case {
        const char* what;
        Bytes file;
        std::string refusal;
    };
    const Case cases[] = {
        {"no tiles", {}, "the file has 0 bytes" + rule},
        {"part of a tile", Bytes(65, 0), "the file has 65 bytes" + rule},
        {"65,537 tiles", Bytes(65537 * 64, 0), "the file has 4194368 bytes" + rule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_tile_set(c.file.data(), c.file.size()).refusal, c.refusal) << c.what;
}

}  // namespace
