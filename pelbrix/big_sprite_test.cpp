// Big-sprite rows: the worked example, a table of sizes decoded back into the two planes, and
// the reader that takes a big sprite back into planes.
#include "big_sprite.hpp"
#include "kit_test.hpp"

#include <gtest/gtest.h>

namespace {

// Checks the row writer and the reader against bytes worked out independently of them. The row
// tests build an image file in memory, view it as planes and join its rows through one helper,
// whose buffer is reused for each row and copied before the next overwrites it. The reader tests
// start from literal big sprites and compare either the planes or the exact refusal text.
Bytes all_rows(const GrayscaleImage& image)
{
    Bytes rows;
    unsigned char row[max_big_sprite_row];
    for (unsigned r = 0; r < image.height; r++) {
        const std::size_t length = big_sprite_row(image, r, row);
        rows.insert(rows.end(), row, row + length);
    }
    return rows;
}

TEST(BigSpriteRow, WorkedExampleThreeByTwo)
{
    const Bytes file = grayscale_file(3, 2, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25});
    // clang-format off
    const Bytes expected = {
        0x20, 0x21, 0x10, 0x11,  // row 0, column 0: plane-2 word, plane-1 word
        0x22, 0x00, 0x12, 0x00,  // row 0, column 1: the lone last bytes, each followed by a zero
        0x23, 0x24, 0x13, 0x14,  // row 1, column 0
        0x25, 0x00, 0x15, 0x00,  // row 1, column 1
    };
    // clang-format on
    EXPECT_EQ(all_rows(grayscale_view(file.data())), expected);
}

TEST(BigSpriteRow, DecodesBackIntoBothPlanes)
{
    struct Size {
        unsigned width, height;
    };
    // The sizes cover no width, no height, a lone half column, and even and odd widths. Width 255
    // gives 128 columns, so a row fills all 512 bytes of the helper's buffer.
    const Size sizes[] = {{0, 5}, {5, 0}, {1, 3}, {2, 3}, {3, 7}, {30, 128}, {255, 128}, {255, 1}, {201, 163}};
    for (const auto& s : sizes) {
        const std::size_t plane = static_cast<std::size_t>(s.width) * s.height;
        // The second argument differs between the planes, so that a mix-up of the two can show in
        // the comparisons below.
        const Bytes plane1 = random_bytes(plane, s.width * 1000 + s.height);
        const Bytes plane2 = random_bytes(plane, s.width * 1000 + s.height + 1);
        const Bytes file = grayscale_file(s.width, s.height, plane1, plane2);
        const Bytes rows = all_rows(grayscale_view(file.data()));

        const unsigned columns = big_sprite_columns(s.width);
        // Stops the test on a wrong size, since the loops below index rows by this count.
        ASSERT_EQ(rows.size(), 4u * columns * s.height) << s.width << "x" << s.height;
        Bytes decoded1, decoded2;
        for (unsigned r = 0; r < s.height; r++) {
            for (unsigned k = 0; k < columns; k++) {
                const unsigned char* column = rows.data() + 4 * (r * columns + k);
                decoded2.push_back(column[0]);
                decoded1.push_back(column[2]);
                // The right byte of column k is byte 2k + 1 of the row. With width 3, column 0 has
                // it (1 < 3) and column 1 does not (3 < 3 fails). Padding is checked but not
                // collected, so the decoded planes keep the image's own length.
                if (2 * k + 1 < s.width) {
                    decoded2.push_back(column[1]);
                    decoded1.push_back(column[3]);
                } else {  // an odd width's half column
                    EXPECT_EQ(column[1], 0) << s.width << "x" << s.height << " row " << r;
                    EXPECT_EQ(column[3], 0) << s.width << "x" << s.height << " row " << r;
                }
            }
        }
        EXPECT_EQ(decoded1, plane1) << s.width << "x" << s.height;
        EXPECT_EQ(decoded2, plane2) << s.width << "x" << s.height;
    }
    // The sum is taken as unsigned, so 255 + 1 is 256 and halves to 128 instead of wrapping to 0.
    EXPECT_EQ(big_sprite_columns(255), 128u);
    EXPECT_EQ(big_sprite_columns(0), 0u);
}

TEST(ReadBigSprite, WordsGoBackToTheirPlanes)
{
    // clang-format off
    const Bytes sprite = {
        0x02, 0x01,              // height 2, one 16-pixel column
        0xA1, 0xA2, 0xB1, 0xB2,  // row 0: plane 2's word, plane 1's word
        0xC1, 0xC2, 0xD1, 0xD2,  // row 1
    };
    // clang-format on
    const ReadImage read = read_big_sprite(sprite.data(), sprite.size());
    // A refused read would make the plane comparisons pointless, so the test ends here if there is
    // a refusal.
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.image.width, 2u);
    EXPECT_EQ(read.image.height, 2u);
    // Every byte of the sprite's words is distinct, so a swapped word, byte or row would change
    // one of these planes.
    EXPECT_EQ(read.image.plane2, (Bytes{0xA1, 0xA2, 0xC1, 0xC2}));
    EXPECT_EQ(read.image.plane1, (Bytes{0xB1, 0xB2, 0xD1, 0xD2}));
}

TEST(ReadBigSprite, RefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string refusal;
    };
    // One column by one row needs 2 + 4 = 6 bytes, so the 5 and 7 byte files miss by one on either
    // side. The last two are exactly the 2 bytes their headers call for, and so get as far as the
    // empty check.
    const Case cases[] = {
        {"header cut", {1}, "the file has 1 byte, fewer than the 2 of a big sprite's header"},
        {"cut", {1, 1, 0, 0, 0}, "the file has 5 bytes; a big sprite of 1 columns by 1 rows has 6 bytes"},
        {"too long", {1, 1, 0, 0, 0, 0, 0}, "the file has 7 bytes; a big sprite of 1 columns by 1 rows has 6 bytes"},
        {"no rows", {0, 3}, "the image is empty"},
        {"no columns", {3, 0}, "the image is empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_big_sprite(c.file.data(), c.file.size()).refusal, c.refusal) << c.what;
}

}  // namespace
