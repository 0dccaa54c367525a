// The two-plane file: where the view puts the planes, the header check, the file read into planes
// of its own and written back, the column and the shade bits.
#include "grayscale.hpp"
#include "kit_test.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GrayscaleView, PlanesFollowTheHeader)
{
    // Plane 1 from byte 9, plane 2 right after it: offsets worked out by hand.
    struct Case {
        unsigned width, height;
        std::size_t plane2;  // its offset in the file
    };
    const Case cases[] = {{0, 0, 9},       {0, 200, 9},       {200, 0, 9},      {3, 2, 15},
                          {30, 128, 3849}, {255, 128, 32649}, {201, 163, 32772}};
    for (const auto& c : cases) {
        const Bytes file = grayscale_file(c.width, c.height, {}, {});
        const GrayscaleImage image = grayscale_view(file.data());
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.plane1 - file.data(), 9);
        EXPECT_EQ(static_cast<std::size_t>(image.plane2 - file.data()), c.plane2) << c.width << " x " << c.height;
    }
    EXPECT_EQ(grayscale_file_size(30, 128), 7689u);
}

// The one header check, against any limit: the size the header states, 3 x 2 a 21-byte file.
TEST(GrayscaleFault, AgainstTheLimitGiven)
{
    const Bytes three_by_two = grayscale_file(3, 2, Bytes(6, 1), Bytes(6, 2));
    EXPECT_EQ(grayscale_fault(three_by_two.data(), three_by_two.size(), 21), ImageFault::none);
    EXPECT_EQ(grayscale_fault(three_by_two.data(), three_by_two.size(), 20), ImageFault::too_large);
    EXPECT_EQ(grayscale_fault(three_by_two.data(), 20, 21), ImageFault::too_short);
    EXPECT_EQ(grayscale_fault(three_by_two.data(), 7, 21), ImageFault::no_header);
}

// The column of the big-sprite and tile layouts, both ways: plane 2's word, then plane 1's.
TEST(Column, PlaneTwosWordThenPlaneOnes)
{
    const unsigned char plane1[] = {0x11, 0x12, 0x13}, plane2[] = {0x21, 0x22, 0x23};
    unsigned char words[4];
    get_column(plane1, plane2, 0, words);
    EXPECT_EQ(Bytes(words, words + 4), (Bytes{0x21, 0x22, 0x11, 0x12}));
    get_column(plane1, plane2, 2, words, true);  // the half column of an odd width
    EXPECT_EQ(Bytes(words, words + 4), (Bytes{0x23, 0x00, 0x13, 0x00}));
    GrayscalePlanes image{2, 1, Bytes(2, 0), Bytes(2, 0)};
    const unsigned char column[] = {0xA1, 0xA2, 0xB1, 0xB2};
    put_column(image, 0, column);
    EXPECT_EQ(image.plane1, (Bytes{0xB1, 0xB2}));
    EXPECT_EQ(image.plane2, (Bytes{0xA1, 0xA2}));
}

// A shade's bits: light + 2 x dark, set and cleared in place, the other pixels kept.
TEST(Shade, LightBitPlusTwiceTheDarkBit)
{
    const struct {
        unsigned shade;
        unsigned char light, dark;  // the bytes after the shade is put at bit 0x10 of 0x0F, 0xF0
    } cases[] = {{0, 0x0F, 0xE0}, {1, 0x1F, 0xE0}, {2, 0x0F, 0xF0}, {3, 0x1F, 0xF0}};
    for (const auto& c : cases) {
        unsigned char light = 0x0F, dark = 0xF0;
        put_shade(light, dark, 0x10, c.shade);
        EXPECT_EQ(light, c.light) << c.shade;
        EXPECT_EQ(dark, c.dark) << c.shade;
        EXPECT_EQ(shade_at(light, dark, 0x10), c.shade);
    }
}

TEST(ReadGrayscaleFile, PlanesOfItsOwnAndBackToTheFile)
{
    // clang-format off
    const Bytes file = {
        'D', 'M', 'R', 'B', 2, 0,  // bytes 0-5: not read, written back as zero
        2, 1, 0,                   // width 2 bytes, height 1 row, byte 8
        0x11, 0x12,                // plane 1
        0x21, 0x22,                // plane 2
        0x99,                      // after the planes: ignored
    };
    // clang-format on
    const ReadImage read = read_grayscale_file(file.data(), file.size());
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.image.width, 2u);
    EXPECT_EQ(read.image.height, 1u);
    EXPECT_EQ(read.image.plane1, (Bytes{0x11, 0x12}));
    EXPECT_EQ(read.image.plane2, (Bytes{0x21, 0x22}));
    EXPECT_EQ(grayscale_file(read.image), (Bytes{0, 0, 0, 0, 0, 0, 2, 1, 0, 0x11, 0x12, 0x21, 0x22}));
}

TEST(ReadGrayscaleFile, RefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string refusal;
    };
    const Case cases[] = {
        {"header cut", Bytes(8, 0), "the file has 8 bytes, fewer than the 9 of a two-plane image's header"},
        {"planes cut",
         {0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 2, 3},
         "the file has 12 bytes; a 2 x 1 two-plane image needs 13 bytes"},
        {"no rows", {0, 0, 0, 0, 0, 0, 5, 0, 0}, "the image is empty"},
        {"no columns", {0, 0, 0, 0, 0, 0, 0, 5, 0}, "the image is empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_grayscale_file(c.file.data(), c.file.size()).refusal, c.refusal) << c.what;
}

}  // namespace
