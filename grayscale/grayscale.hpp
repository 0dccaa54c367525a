// The two-plane image file that pelbrix and tessor read and graypng writes: a 9-byte header whose
// bytes 6 and 7 give the width (bytes per plane row) and the height (rows), then plane 1, then
// plane 2; a view over such a file and planes of their own; and the two ways the big-sprite and
// tile layouts cut it: the 16-pixel column and a pixel's shade bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"

constexpr std::size_t grayscale_width_offset = 6;
constexpr std::size_t grayscale_height_offset = 7;
constexpr std::size_t grayscale_size_bytes = 8;  // the header up to and including the height
constexpr std::size_t grayscale_header_size = 9;

// A view into a file's bytes; it owns nothing.
struct GrayscaleImage {
    std::uint8_t width;  // bytes per row of one plane: 8 pixels a byte
    std::uint8_t height;
    const unsigned char* plane1;
    const unsigned char* plane2;
};

// The view over a buffer that holds at least the first grayscale_size_bytes of a file.
GrayscaleImage grayscale_view(const unsigned char* buffer);

// Bytes a complete file of this size has: the header and both planes.
constexpr std::size_t grayscale_file_size(unsigned width, unsigned height)
{
    return grayscale_header_size + 2 * static_cast<std::size_t>(width) * height;
}

// The largest picture a header can state, in pixels: 255 bytes of 8 by 255 rows.
constexpr unsigned max_grayscale_pixel_width = 8 * 255;
constexpr unsigned max_grayscale_pixel_height = 255;

// The largest file a header can state: 255 bytes by 255 rows.
constexpr std::size_t max_grayscale_file = grayscale_file_size(255, 255);

// What stops a loaded file from being converted: fewer bytes than the size needs, planes that
// would reach past the input buffer, planes cut short; wrong_size is a converter's own test.
enum class ImageFault { none, no_header, too_large, too_short, wrong_size };

// The one check of a file's header against its length, in this order: fewer bytes than the size
// needs, planes that would reach past limit bytes, planes cut short. wrong_size is a converter's
// own test.
ImageFault grayscale_fault(const unsigned char* data, std::size_t length, std::size_t limit);

// A two-plane image of its own: height rows of width bytes in each plane, 8 pixels a byte.
struct GrayscalePlanes {
    unsigned width = 0;  // bytes a plane row
    unsigned height = 0;
    Bytes plane1;
    Bytes plane2;
};

// The planes a file holds, or why it holds none (a reason to print after the file's name).
struct ReadImage {
    std::string refusal;  // empty when the image was read
    GrayscalePlanes image;
};

ReadImage refused_image(std::string reason);

// "1 byte", "9 bytes": for the readers' refusals.
std::string bytes_text(std::size_t length);

// The file of an image: bytes 0-5 and 8 zero, the size in bytes 6 and 7, then the planes.
Bytes grayscale_file(const GrayscalePlanes& image);

// The image of a file; bytes after plane 2 are ignored.
ReadImage read_grayscale_file(const unsigned char* data, std::size_t length);

// The 16-pixel column at byte at of both planes as the big-sprite and tile layouts hold it: plane
// 2's big-endian word, then plane 1's, four bytes. A half column (the last of an odd width) has
// one byte of each plane, each followed by a zero byte. Inline, as these run for every column and
// every pixel.
inline void get_column(const unsigned char* plane1, const unsigned char* plane2, std::size_t at, unsigned char* words,
                       bool half = false)
{
    words[0] = plane2[at];
    words[1] = half ? 0 : plane2[at + 1];
    words[2] = plane1[at];
    words[3] = half ? 0 : plane1[at + 1];
}

// And back: the four bytes of a column put at byte at of both planes.
inline void put_column(GrayscalePlanes& image, std::size_t at, const unsigned char* words)
{
    image.plane2[at] = words[0];
    image.plane2[at + 1] = words[1];
    image.plane1[at] = words[2];
    image.plane1[at + 1] = words[3];
}

// A pixel's shade is its light bit + 2 x its dark bit: 0 white, 1 light gray, 2 dark gray, 3
// black; bit is the pixel's bit in its bytes of the two planes (0x80 for the leftmost).
inline void put_shade(unsigned char& light, unsigned char& dark, unsigned bit, unsigned shade)
{
    light = static_cast<unsigned char>(shade & 1 ? light | bit : light & ~bit);
    dark = static_cast<unsigned char>(shade & 2 ? dark | bit : dark & ~bit);
}

inline unsigned shade_at(unsigned char light, unsigned char dark, unsigned bit)
{
    return ((light & bit) != 0 ? 1u : 0u) | ((dark & bit) != 0 ? 2u : 0u);
}
