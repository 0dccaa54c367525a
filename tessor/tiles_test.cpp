// Cutting tiles out of the planes, comparing them, and keeping each distinct tile once.
#include "kit_test.hpp"
#include "tiles.hpp"

#include <gtest/gtest.h>

namespace {

TileRecord record_of(unsigned seed)
{
    TileRecord tile;
    const Bytes bytes = random_bytes(tile_record_size, seed);
    std::copy(bytes.begin(), bytes.end(), tile.bytes);
    return tile;
}

TEST(CutTile, RowsOfPlaneTwoThenPlaneOneWords)
{
    const Bytes plane1 = random_bytes(3840, 1);
    const Bytes plane2 = random_bytes(3840, 2);
    const Bytes file = grayscale_file(30, 128, plane1, plane2);
    const GrayscaleImage image = grayscale_view(file.data());
    for (unsigned ty = 0; ty < tiles_down; ty++) {
        for (unsigned tx = 0; tx < tiles_across; tx++) {
            const TileRecord tile = cut_tile(image, tx, ty);
            for (unsigned r = 0; r < 16; r++) {
                const unsigned o = (16 * ty + r) * 30 + 2 * tx;  // left byte of pixel row r
                const Bytes expected = {plane2[o], plane2[o + 1], plane1[o], plane1[o + 1]};
                EXPECT_EQ(Bytes(tile.bytes + 4 * r, tile.bytes + 4 * r + 4), expected)
                    << "tile " << tx << "," << ty << " row " << r;
            }
        }
    }
}

TEST(SameTile, OnlyAllSixtyFourBytesEqual)
{
    const TileRecord a = record_of(3);
    EXPECT_TRUE(same_tile(a, a));
    for (unsigned i = 0; i < tile_record_size; i++) {
        TileRecord b = a;
        b.bytes[i] ^= 0x01;
        EXPECT_FALSE(same_tile(a, b)) << "byte " << i;
    }
}

TEST(AddTile, KeepsFirstAppearancesInOrder)
{
    static TileTable table;  // as the program holds it: 16 KiB, zero at start
    const TileRecord a = record_of(10), b = record_of(11), c = record_of(12);
    for (const TileRecord& t : {b, a, b, b, c, a, c})
        add_tile(table, t);
    ASSERT_EQ(table.count, 3u);
    EXPECT_TRUE(same_tile(table.records[0], b));
    EXPECT_TRUE(same_tile(table.records[1], a));
    EXPECT_TRUE(same_tile(table.records[2], c));
}

}  // namespace
