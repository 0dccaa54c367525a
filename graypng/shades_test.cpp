// The shade mapping, the planes it fills, the PNG samples, and the readers of the kit's files.
#include "shades.hpp"

#include <gtest/gtest.h>

namespace {

// Checks the shade conversions and file readers against bytes worked out by hand. A small picture
// of Pixels, flattened by rgba_of, goes through planes_from_rgba and must give light_bits and
// dark_bits, in either plane order. The other tests feed bytes straight to gray2_rows and to the
// readers, and compare planes, sizes and the exact words of refusals. The picture and its two
// expected planes belong together: a change to one row of pixels needs the matching bytes changed
// in both planes.
struct Pixel {
    unsigned char r, g, b, a;
};

// Lays the pixels out as planes_from_rgba reads them, four bytes each in the order red, green,
// blue, alpha, with no gap between rows.
Bytes rgba_of(const std::vector<Pixel>& pixels)
{
    Bytes rgba;
    for (const Pixel& p : pixels)
        rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    return rgba;
}

// Opaque, so that the level alone decides the shade.
Pixel gray(unsigned char level)
{
    return {level, level, level, 255};
}

// Ten pixels a row, so each row is padded with six white pixels to two bytes.
const std::vector<Pixel> picture = {
    // row 0: each side of each threshold, then the two grays. Shades 0 0 1 1 2 2 3 3 | 1 2
    gray(255), gray(213), gray(212), gray(128), gray(127), gray(43), gray(42), gray(0), gray(170), gray(85),
    // row 1: red (luminance 76), green (150), blue (29), yellow (226), black at alpha 127 and
    // 128, white at alpha 0, light gray. Shades 2 1 3 0 0 3 0 1 | 0 0
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 0, 0, 127}, {0, 0, 0, 128},
    {255, 255, 255, 0}, gray(170), gray(255), gray(255),
    // row 2: white but the last pixel, black. Shades 0 0 0 0 0 0 0 0 | 0 3
    gray(255), gray(255), gray(255), gray(255), gray(255), gray(255), gray(255), gray(255), gray(255), gray(0),
};

// The low bit of each shade, leftmost pixel on top. Row 1 has shades 2 1 3 0 0 3 0 1, whose low
// bits 0110 0101 make 0x65.
const Bytes light_bits = {
    0x33, 0x80,  // row 0: 0011 0011 | 10
    0x65, 0x00,  // row 1: 0110 0101 | 00
    0x00, 0x40,  // row 2: 0000 0000 | 01
};
// The high bit of the same shades: row 1 gives 1010 0100, or 0xA4. A black pixel is set in both
// lists, as the 0x40 of row 2 shows.
const Bytes dark_bits = {
    0x0F, 0x40,  // row 0: 0000 1111 | 01
    0xA4, 0x00,  // row 1: 1010 0100 | 00
    0x00, 0x40,  // row 2: 0000 0000 | 01
};

TEST(Shades, ThresholdsColoursAndAlphaFillBothPlanes)
{
    const Bytes rgba = rgba_of(picture);
    const TwoPlaneImage light_first = planes_from_rgba(rgba.data(), 10, 3, Plane1::light);
    // Ten pixels round up to two bytes; the height stays in pixels.
    EXPECT_EQ(light_first.width, 2u);
    EXPECT_EQ(light_first.height, 3u);
    EXPECT_EQ(light_first.plane1, light_bits);
    EXPECT_EQ(light_first.plane2, dark_bits);

    // The same pixels with the roles exchanged: the planes must change places and nothing else.
    const TwoPlaneImage dark_first = planes_from_rgba(rgba.data(), 10, 3, Plane1::dark);
    EXPECT_EQ(dark_first.plane1, dark_bits);
    EXPECT_EQ(dark_first.plane2, light_bits);

    // Width 2 and height 3 sit at offsets 6 and 7, and plane 1 starts at offset 9, straight after
    // the header.
    const Bytes expected_file = {0, 0, 0, 0, 0, 0, 2, 3, 0,  // header: width in bytes, height
                                 0x33, 0x80, 0x65, 0x00, 0x00, 0x40,   // plane 1
                                 0x0F, 0x40, 0xA4, 0x00, 0x00, 0x40};  // plane 2
    EXPECT_EQ(two_plane_file(light_first), expected_file);
}

TEST(Shades, EveryGrayLevelTakesTheNearestShade)
{
    for (unsigned level = 0; level < 256; level++) {
        // Each limit is the first level nearer to the lighter shade: 213 is 42 from 255 and 43
        // from 170, while 212 is 43 from 255 and 42 from 170.
        const unsigned nearest = level >= 213 ? 0 : level >= 128 ? 1 : level >= 43 ? 2 : 3;
        EXPECT_EQ(shade_of(level, level, level, 255), nearest) << level;
        // One step under half opaque, even black must come out white.
        EXPECT_EQ(shade_of(level, level, level, 127), 0u) << level;
    }
}

TEST(Gray2Rows, SampleIsThreeMinusTheShadeFourPixelsAByte)
{
    TwoPlaneImage image;
    image.width = 1;
    image.height = 1;
    // The two bytes together hold each shade twice, so one byte of each plane covers all four
    // samples.
    image.plane1 = {0x33};  // light bits: shades 0 0 1 1 2 2 3 3 with the dark bits below
    image.plane2 = {0x0F};
    EXPECT_EQ(gray2_rows(image, Plane1::light), (Bytes{0xFA, 0x50}));  // 3 3 2 2 | 1 1 0 0
    // With the roles exchanged the two grays trade places, while white and black, whose bits are
    // equal, stay where they were.
    EXPECT_EQ(gray2_rows(image, Plane1::dark), (Bytes{0xF5, 0xA0}));   // 3 3 1 1 | 2 2 0 0
}

TEST(ReadBigSprite, WordsGoBackToTheirPlanes)
{
    // Every byte differs, so a swapped plane, word or row would show. In the file plane 2's word
    // comes before plane 1's.
    const Bytes sprite = {
        0x02, 0x01,              // height 2, one 16-pixel column
        0xA1, 0xA2, 0xB1, 0xB2,  // row 0: plane 2's word, plane 1's word
        0xC1, 0xC2, 0xD1, 0xD2,  // row 1
    };
    const ReadImage read = read_big_sprite(sprite.data(), sprite.size());
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.image.width, 2u);
    EXPECT_EQ(read.image.height, 2u);
    EXPECT_EQ(read.image.plane2, (Bytes{0xA1, 0xA2, 0xC1, 0xC2}));
    EXPECT_EQ(read.image.plane1, (Bytes{0xB1, 0xB2, 0xD1, 0xD2}));
}

TEST(ReadTileSet, FifteenTilesARowAndWhiteAfterTheLast)
{
    // One tile more than a row holds, so that the second row has a single tile and 14 empty
    // places.
    Bytes tiles(16 * tile_bytes);
    // A tile is filled with one value, its number plus 1, so that none looks like the 0 of an
    // empty place. This tests where tiles land; the order of words within a row is left to the
    // sprite test.
    for (std::size_t k = 0; k < 16; k++)
        for (std::size_t r = 0; r < 16; r++)
            for (std::size_t i = 0; i < 4; i++)
                tiles[k * tile_bytes + 4 * r + i] = static_cast<unsigned char>(k + 1);  // tile k: bytes k + 1
    const ReadImage read = read_tile_set(tiles.data(), tiles.size());
    ASSERT_EQ(read.refusal, "");
    const TwoPlaneImage& image = read.image;
    EXPECT_EQ(image.width, 30u);   // 15 tiles of two bytes
    EXPECT_EQ(image.height, 32u);  // two rows of tiles
    for (unsigned y = 0; y < 32; y++)
        for (unsigned b = 0; b < 30; b++) {
            // The tile place that a byte belongs to: 16 pixel rows and 2 bytes to a tile, 15 tiles
            // across. At y = 16, b = 0 it is 15, the last tile, so 16 is expected; from place 16
            // on, 0.
            const unsigned cell = y / 16 * 15 + b / 2;
            const unsigned char expected = cell < 16 ? static_cast<unsigned char>(cell + 1) : 0;
            EXPECT_EQ(image.plane1[y * 30 + b], expected) << y << "," << b;
            EXPECT_EQ(image.plane2[y * 30 + b], expected) << y << "," << b;
        }

    // Two tiles do not fill a row, so the picture is only as wide as they are: 2 * 2 bytes, and
    // one tile high.
    const ReadImage few = read_tile_set(tiles.data(), 2 * tile_bytes);
    EXPECT_EQ(few.image.width, 4u);
    EXPECT_EQ(few.image.height, 16u);
}

TEST(Readers, RefuseWhatTheirFormatCannotHold)
{
    struct Case {
        const char* what;
        // The readers share one signature, so a single table can drive all three.
        ReadImage (*reader)(const unsigned char*, std::size_t);
        Bytes file;
        std::string refusal;
    };
    // The smallest useful file: width 2, height 1, then two bytes for each plane, 13 in all.
    // Dropping its last byte makes the "planes cut" case.
    const Bytes image_2x1 = {0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 2, 3, 4};
    const Case cases[] = {
        {"image header cut", read_two_plane_file, Bytes(8, 0),
         "the file has 8 bytes, fewer than the 9 of a two-plane image's header"},
        {"image planes cut", read_two_plane_file, Bytes(image_2x1.begin(), image_2x1.end() - 1),
         "the file has 12 bytes; a 2 x 1 two-plane image needs 13 bytes"},
        {"image without rows", read_two_plane_file, {0, 0, 0, 0, 0, 0, 5, 0, 0}, "the image is empty"},
        {"image without columns", read_two_plane_file, {0, 0, 0, 0, 0, 0, 0, 5, 0}, "the image is empty"},
        {"sprite header cut", read_big_sprite, {1}, "the file has 1 byte, fewer than the 2 of a big sprite's header"},
        {"sprite cut", read_big_sprite, {1, 1, 0, 0, 0},
         "the file has 5 bytes; a big sprite of 1 columns by 1 rows has 6 bytes"},
        {"sprite too long", read_big_sprite, {1, 1, 0, 0, 0, 0, 0},
         "the file has 7 bytes; a big sprite of 1 columns by 1 rows has 6 bytes"},
        {"sprite without rows", read_big_sprite, {0, 3}, "the image is empty"},
        {"sprite without columns", read_big_sprite, {3, 0}, "the image is empty"},
        {"no tiles", read_tile_set, {}, "the file has 0 bytes; a tile set is 1 to 256 tiles of 64 bytes"},
        {"part of a tile", read_tile_set, Bytes(65, 0), "the file has 65 bytes; a tile set is 1 to 256 tiles of 64 bytes"},
        {"257 tiles", read_tile_set, Bytes(257 * 64, 0),
         "the file has 16448 bytes; a tile set is 1 to 256 tiles of 64 bytes"},
    };
    // The empty tile set may pass a null pointer, which is fine because the reader refuses a
    // length of 0 before it reads data.
    for (const auto& c : cases)
        EXPECT_EQ(c.reader(c.file.data(), c.file.size()).refusal, c.refusal) << c.what;
    // The uncut file must pass, which shows that the missing byte was the reason for the refusal
    // above.
    EXPECT_EQ(read_two_plane_file(image_2x1.data(), image_2x1.size()).refusal, "");
    // 256 tiles is the largest set accepted, the other side of the 257 case. The temporary vector
    // lives until the whole expression ends, so its data is valid throughout the call.
    EXPECT_EQ(read_tile_set(Bytes(256 * 64, 0).data(), 256 * 64).refusal, "");
}

}  // namespace
