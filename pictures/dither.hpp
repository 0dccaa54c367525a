// How a picture's grey levels become the kit's shades: the nearest of four (or, for one plane,
// two), or dithered, by an 8 x 8 ordered threshold map or by error diffusion carried in linear
// light. A row of tones goes in, a row of shades comes out; diffusion holds one row of error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class Dither { none, ordered, diffusion };

struct ShadeRule {
    unsigned planes = 2;  // 1: black and white, a pixel black where its shade would be dark grey or black
    Dither dither = Dither::none;
    bool keep_transparent = false;  // a pixel under half opaque as transparent_pixel, not white
};

// A pixel's tone: its 8-bit luminance, or transparent_tone for a pixel under half opaque.
constexpr std::uint16_t transparent_tone = 256;
// The shade given for a transparent pixel where the rule keeps transparency: white in the planes.
constexpr unsigned char transparent_pixel = 4;

// The sRGB level v / 255 in linear light, 0 to 65535, the light that diffusion carries.
extern const std::uint16_t linear_light[256];

// A shade in black and white, one plane: black where it would be dark gray or black, else white.
constexpr unsigned char one_plane_shade(unsigned char shade)
{
    return shade == 2 || shade == 3 ? 3 : 0;
}

// The shade of a tone without dithering.
unsigned char nearest_shade(unsigned tone, const ShadeRule& rule);

// Tones to shades, a row at a time: for diffusion, whole rows from the top (x0 0, dx 1); the other
// ways take an interlaced PNG's passes too.
struct Toner {
    ShadeRule rule;
    std::size_t width = 0;
    std::vector<std::int32_t> error;  // diffusion: this row's and the next's, in sixteenths, a pixel's either side
};
Toner make_toner(const ShadeRule& rule, std::size_t width);

// Pixels x0, x0 + dx, ... of row y: their tones into their shades.
void tone_row(Toner& toner, unsigned y, unsigned x0, unsigned dx, const std::uint16_t* tones, unsigned char* shades);
