// The shade mapping, the planes it fills, and the PNG samples.
#include "png_reference.hpp"
#include "shades.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Pixel {
    unsigned char r, g, b, a;
};

Bytes rgba_of(const std::vector<Pixel>& pixels)
{
    Bytes rgba;
    for (const Pixel& p : pixels)
        rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    return rgba;
}

Pixel gray(unsigned char level)
{
    return {level, level, level, 255};
}

// Ten pixels a row, so each row is padded with six white pixels to two bytes.
// clang-format off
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
// clang-format on

const Bytes light_bits = {
    0x33, 0x80,  // row 0: 0011 0011 | 10
    0x65, 0x00,  // row 1: 0110 0101 | 00
    0x00, 0x40,  // row 2: 0000 0000 | 01
};
const Bytes dark_bits = {
    0x0F, 0x40,  // row 0: 0000 1111 | 01
    0xA4, 0x00,  // row 1: 1010 0100 | 00
    0x00, 0x40,  // row 2: 0000 0000 | 01
};

TEST(Shades, ThresholdsColoursAndAlphaFillBothPlanes)
{
    const Bytes rgba = rgba_of(picture);
    const GrayscalePlanes light_first = planes_from_rgba(rgba.data(), 10, 3, Plane1Holds::light);
    EXPECT_EQ(light_first.width, 2u);
    EXPECT_EQ(light_first.height, 3u);
    EXPECT_EQ(light_first.plane1, light_bits);
    EXPECT_EQ(light_first.plane2, dark_bits);

    const GrayscalePlanes dark_first = planes_from_rgba(rgba.data(), 10, 3, Plane1Holds::dark);
    EXPECT_EQ(dark_first.plane1, dark_bits);
    EXPECT_EQ(dark_first.plane2, light_bits);

    // clang-format off
    const Bytes expected_file = {0, 0, 0, 0, 0, 0, 2, 3, 0,  // header: width in bytes, height
                                 0x33, 0x80, 0x65, 0x00, 0x00, 0x40,   // plane 1
                                 0x0F, 0x40, 0xA4, 0x00, 0x00, 0x40};  // plane 2
    // clang-format on
    EXPECT_EQ(grayscale_file(light_first), expected_file);
}

TEST(Shades, EveryGrayLevelTakesTheNearestShade)
{
    // Shade k is drawn at PNG level 255 - 85 k: the nearest of the four levels by distance.
    for (unsigned level = 0; level < 256; level++) {
        unsigned nearest = 0;
        for (unsigned k = 1; k < 4; k++)
            if (std::abs(static_cast<int>(level) - (255 - 85 * static_cast<int>(k))) <
                std::abs(static_cast<int>(level) - (255 - 85 * static_cast<int>(nearest))))
                nearest = k;
        EXPECT_EQ(shade_of(level, level, level, 255), nearest) << level;
        EXPECT_EQ(shade_of(level, level, level, 127), 0u) << level;
    }
}

TEST(Gray2Rows, SampleIsThreeMinusTheShadeFourPixelsAByte)
{
    GrayscalePlanes image;
    image.width = 1;
    image.height = 1;
    image.plane1 = {0x33};  // light bits: shades 0 0 1 1 2 2 3 3 with the dark bits below
    image.plane2 = {0x0F};
    EXPECT_EQ(gray2_rows(image, Plane1Holds::light), (Bytes{0xFA, 0x50}));  // 3 3 2 2 | 1 1 0 0
    EXPECT_EQ(gray2_rows(image, Plane1Holds::dark), (Bytes{0xF5, 0xA0}));   // 3 3 1 1 | 2 2 0 0
}

}  // namespace
