// The shades' dithering on its own: the table of linear light that diffusion carries its error
// in, entry by entry against the transfer function it comes from.
#include "dither.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// Every entry of the table diffusion carries its error in is the sRGB level in linear light by
// IEC 61966-2-1's transfer function, rounded: one entry off moves a flat grey field's pattern.
TEST(Dither, TheLinearLightTableIsTheSrgbTransferFunction)
{
    std::size_t off = 0;
    for (unsigned v = 0; v < 256; v++) {
        const double c = v / 255.0;
        const double light = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        off += linear_light[v] != std::lround(65535 * light);
        EXPECT_EQ(linear_light[v], std::lround(65535 * light)) << "level " << v;
    }
    EXPECT_EQ(off, 0u);
}

}  // namespace
