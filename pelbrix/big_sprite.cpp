// One row of a two-plane image in big-sprite order.
#include "big_sprite.hpp"

std::size_t big_sprite_row(const GrayscaleImage& image, unsigned row, unsigned char* out)
{
    const unsigned width = image.width;
    const unsigned char* p1 = image.plane1 + static_cast<std::size_t>(row) * width;
    const unsigned char* p2 = image.plane2 + static_cast<std::size_t>(row) * width;
    unsigned char* at = out;
    unsigned b = 0;
    for (; b + 1 < width; b += 2) {
        *at++ = p2[b];
        *at++ = p2[b + 1];
        *at++ = p1[b];
        *at++ = p1[b + 1];
    }
    if (b < width) {
        *at++ = p2[b];
        *at++ = 0;
        *at++ = p1[b];
        *at++ = 0;
    }
    return static_cast<std::size_t>(at - out);
}
