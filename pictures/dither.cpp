// The three ways from tones to shades. The ordered way is the 8 x 8 dispersed Bayer map that
// ImageMagick keeps in its thresholds.xml, applied as its "o8x8" map is, so its pictures come out
// byte for byte; diffusion is Floyd-Steinberg in linear light, in integers, so every build gives
// the same bytes.
#include "dither.hpp"

#include <algorithm>

namespace {

// The map's thresholds, 1 to 64, of pixel (x % 8, y % 8).
constexpr unsigned char bayer8[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},   {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62},   {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54},   {43, 27, 39, 23, 42, 26, 38, 22},
};

// A transparent pixel's shade under the rule.
unsigned char clear_shade(const ShadeRule& rule)
{
    return rule.keep_transparent ? transparent_pixel : 0;
}

// Level l of levels - 1 (0 black, the top white) as a shade.
unsigned char level_shade(unsigned l, const ShadeRule& rule)
{
    return static_cast<unsigned char>(rule.planes == 1 ? (l == 0 ? 3 : 0) : 3 - l);
}

unsigned char ordered_shade(unsigned tone, unsigned x, unsigned y, const ShadeRule& rule)
{
    // The tone over the map's 64 steps between two levels, one step more than the levels span, so
    // that 255 clears the last threshold.
    const unsigned top = rule.planes == 1 ? 1 : 3;
    const unsigned steps = tone * (64 * top + 1) / 255;
    unsigned l = steps / 64;
    if (steps % 64 >= bayer8[y % 8][x % 8])
        l++;
    return level_shade(std::min(l, top), rule);
}

void diffuse_row(Toner& toner, const std::uint16_t* tones, unsigned char* shades)
{
    const ShadeRule& rule = toner.rule;
    // The levels in linear light, black first: 0, 85, 170, 255 (or 0 and 255).
    static const std::int32_t four[] = {0, linear_light[85], linear_light[170], 65535}, two[] = {0, 65535};
    const std::int32_t* levels = rule.planes == 1 ? two : four;
    const unsigned top = rule.planes == 1 ? 1 : 3;
    const std::size_t width = toner.width;
    // Each row's error sits one place in, so that a pixel's neighbours either side always exist.
    std::int32_t* here = toner.error.data();
    std::int32_t* next = here + width + 2;
    std::fill(next, next + width + 2, 0);
    for (std::size_t x = 0; x < width; x++) {
        if (tones[x] == transparent_tone) {
            shades[x] = clear_shade(rule);
            continue;
        }
        const std::int32_t wanted = std::clamp(linear_light[tones[x]] + (here[x + 1] + 8) / 16, 0, 65535);
        unsigned l = 0;
        while (l < top && wanted - levels[l] > levels[l + 1] - wanted)
            l++;
        shades[x] = level_shade(l, rule);
        // What reaches a transparent pixel is dropped there, so it neither takes nor passes on error.
        const std::int32_t e = wanted - levels[l];
        here[x + 2] += 7 * e;
        next[x] += 3 * e;
        next[x + 1] += 5 * e;
        next[x + 2] += e;
    }
    std::copy(next, next + width + 2, here);
}

}  // namespace

// The sRGB level v / 255 in linear light, 0 to 65535: the transfer function of IEC 61966-2-1,
// written out so that no build's pow() moves a byte.
const std::uint16_t linear_light[256] = {
    0,     20,    40,    60,    80,    99,    119,   139,   159,   179,   199,   219,   241,   264,   288,   313,
    340,   367,   396,   427,   458,   491,   526,   562,   599,   637,   677,   718,   761,   805,   851,   898,
    947,   997,   1048,  1101,  1156,  1212,  1270,  1330,  1391,  1453,  1517,  1583,  1651,  1720,  1790,  1863,
    1937,  2013,  2090,  2170,  2250,  2333,  2418,  2504,  2592,  2681,  2773,  2866,  2961,  3058,  3157,  3258,
    3360,  3464,  3570,  3678,  3788,  3900,  4014,  4129,  4247,  4366,  4488,  4611,  4736,  4864,  4993,  5124,
    5257,  5392,  5530,  5669,  5810,  5953,  6099,  6246,  6395,  6547,  6700,  6856,  7014,  7174,  7335,  7500,
    7666,  7834,  8004,  8177,  8352,  8528,  8708,  8889,  9072,  9258,  9445,  9635,  9828,  10022, 10219, 10417,
    10619, 10822, 11028, 11235, 11446, 11658, 11873, 12090, 12309, 12530, 12754, 12980, 13209, 13440, 13673, 13909,
    14146, 14387, 14629, 14874, 15122, 15371, 15623, 15878, 16135, 16394, 16656, 16920, 17187, 17456, 17727, 18001,
    18277, 18556, 18837, 19121, 19407, 19696, 19987, 20281, 20577, 20876, 21177, 21481, 21787, 22096, 22407, 22721,
    23038, 23357, 23678, 24002, 24329, 24658, 24990, 25325, 25662, 26001, 26344, 26688, 27036, 27386, 27739, 28094,
    28452, 28813, 29176, 29542, 29911, 30282, 30656, 31033, 31412, 31794, 32179, 32567, 32957, 33350, 33745, 34143,
    34544, 34948, 35355, 35764, 36176, 36591, 37008, 37429, 37852, 38278, 38706, 39138, 39572, 40009, 40449, 40891,
    41337, 41785, 42236, 42690, 43147, 43606, 44069, 44534, 45002, 45473, 45947, 46423, 46903, 47385, 47871, 48359,
    48850, 49344, 49841, 50341, 50844, 51349, 51858, 52369, 52884, 53401, 53921, 54445, 54971, 55500, 56032, 56567,
    57105, 57646, 58190, 58737, 59287, 59840, 60396, 60955, 61517, 62082, 62650, 63221, 63795, 64372, 64952, 65535,
};

unsigned char nearest_shade(unsigned tone, const ShadeRule& rule)
{
    if (tone == transparent_tone)
        return clear_shade(rule);
    const unsigned shade = tone >= 213 ? 0 : tone >= 128 ? 1 : tone >= 43 ? 2 : 3;
    return rule.planes == 1 ? one_plane_shade(static_cast<unsigned char>(shade)) : static_cast<unsigned char>(shade);
}

Toner make_toner(const ShadeRule& rule, std::size_t width)
{
    Toner toner;
    toner.rule = rule;
    toner.width = width;
    if (rule.dither == Dither::diffusion)
        toner.error.assign(2 * (width + 2), 0);
    return toner;
}

void tone_row(Toner& toner, unsigned y, unsigned x0, unsigned dx, const std::uint16_t* tones, unsigned char* shades)
{
    const ShadeRule& rule = toner.rule;
    if (rule.dither == Dither::diffusion)
        return diffuse_row(toner, tones, shades);
    for (std::size_t x = x0; x < toner.width; x += dx)
        shades[x] = tones[x] == transparent_tone     ? clear_shade(rule)
                    : rule.dither == Dither::ordered ? ordered_shade(tones[x], static_cast<unsigned>(x), y, rule)
                                                     : nearest_shade(tones[x], rule);
}
