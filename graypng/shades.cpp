// Pixels to planes and back, and the readers of the two-plane, big-sprite and tile-set files.
#include "shades.hpp"

#include <algorithm>

// Converts pictures between RGBA pixels, two bit planes and 2-bit PNG samples, and reads three
// file layouts into the same TwoPlaneImage. On the way in, planes_from_rgba asks shade_of for each
// pixel and two_plane_file lays the planes out behind a header. On the way out, a reader checks
// the length before it touches the planes and gives an image or a refusal, and gray2_rows makes
// PNG rows of the image. An image's width is in bytes, eight pixels each, and its planes are of
// equal size. The functions share no state.
unsigned shade_of(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    // Tested before the colour, so black at alpha 127 is white while at 128 it is black.
    if (alpha < 128)
        return 0;
    // Integer weights that leave a gray pixel's level as it is.
    const unsigned luminance = (299 * red + 587 * green + 114 * blue + 500) / 1000;
    // The limits lie halfway between the levels 255, 170, 85 and 0, rounded up: 212.5 becomes 213.
    // Pure red has luminance 76, which is at least 43 and so dark gray.
    return luminance >= 213 ? 0 : luminance >= 128 ? 1 : luminance >= 43 ? 2 : 3;
}

TwoPlaneImage planes_from_rgba(const unsigned char* rgba, unsigned width, unsigned height, Plane1 plane1)
{
    TwoPlaneImage image;
    // Rounds up to whole bytes: 10 pixels take 2. The spare bits are never set, and 0 in both
    // planes is white.
    image.width = (width + 7) / 8;
    image.height = height;
    const std::size_t plane_size = static_cast<std::size_t>(image.width) * height;
    image.plane1.assign(plane_size, 0);
    image.plane2.assign(plane_size, 0);
    // Binding the planes by role here lets the loop set light and dark bits without asking again
    // which plane is which.
    Bytes& light = plane1 == Plane1::light ? image.plane1 : image.plane2;
    Bytes& dark = plane1 == Plane1::light ? image.plane2 : image.plane1;
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            const unsigned char* p = rgba + 4 * (static_cast<std::size_t>(y) * width + x);
            const unsigned shade = shade_of(p[0], p[1], p[2], p[3]);
            const std::size_t at = static_cast<std::size_t>(y) * image.width + x / 8;
            // The leftmost pixel is the top bit: x = 9 goes to byte 1 of its row, bit 0x40.
            const unsigned bit = 0x80u >> (x % 8);
            if (shade & 1)
                light[at] = static_cast<unsigned char>(light[at] | bit);
            if (shade & 2)
                dark[at] = static_cast<unsigned char>(dark[at] | bit);
        }
    }
    return image;
}

Bytes two_plane_file(const TwoPlaneImage& image)
{
    Bytes file(9 + image.plane1.size() + image.plane2.size(), 0);
    // Width and height get one byte each, so the image must be at most 255 bytes wide and 255 rows
    // high. The other header bytes stay 0.
    file[6] = static_cast<unsigned char>(image.width);
    file[7] = static_cast<unsigned char>(image.height);
    std::copy(image.plane1.begin(), image.plane1.end(), file.begin() + 9);
    std::copy(image.plane2.begin(), image.plane2.end(), file.begin() + 9 + static_cast<std::ptrdiff_t>(image.plane1.size()));
    return file;
}

static ReadImage refused(std::string reason)
{
    return {std::move(reason), {}};
}

static std::string bytes_text(std::size_t length)
{
    return std::to_string(length) + (length == 1 ? " byte" : " bytes");
}

// Bytes past the second plane are accepted and ignored. A width or height of 0 needs only the 9
// header bytes, so it passes the length test and is refused as empty.
ReadImage read_two_plane_file(const unsigned char* data, std::size_t length)
{
    if (length < 9)
        return refused("the file has " + bytes_text(length) + ", fewer than the 9 of a two-plane image's header");
    ReadImage read;
    TwoPlaneImage& image = read.image;
    image.width = data[6];
    image.height = data[7];
    const std::size_t plane_size = static_cast<std::size_t>(image.width) * image.height;
    // For 2 bytes by 1 row: 9 + 2 * 2 = 13 bytes.
    const std::size_t needed = 9 + 2 * plane_size;
    if (length < needed)
        return refused("the file has " + bytes_text(length) + "; a " + std::to_string(image.width) + " x " +
                       std::to_string(image.height) + " two-plane image needs " + bytes_text(needed));
    if (plane_size == 0)
        return refused("the image is empty");
    image.plane1.assign(data + 9, data + 9 + plane_size);
    image.plane2.assign(data + 9 + plane_size, data + needed);
    return read;
}

// Column k of a row holds plane 2's bytes 2k and 2k + 1, then plane 1's.
static void put_words(TwoPlaneImage& image, std::size_t at, const unsigned char* words)
{
    // at is the offset of the pair's first byte in either plane, so at + 1 must be inside the
    // planes too, and words must have four bytes left.
    image.plane2[at] = words[0];
    image.plane2[at + 1] = words[1];
    image.plane1[at] = words[2];
    image.plane1[at + 1] = words[3];
}

ReadImage read_big_sprite(const unsigned char* data, std::size_t length)
{
    if (length < 2)
        return refused("the file has " + bytes_text(length) + ", fewer than the 2 of a big sprite's header");
    const unsigned height = data[0];
    const unsigned columns = data[1];
    // Each row of a 16-pixel column takes four bytes, a word for each plane. The length must match
    // exactly, unlike that of a two-plane file.
    const std::size_t needed = 2 + 4 * static_cast<std::size_t>(columns) * height;
    if (length != needed)
        return refused("the file has " + bytes_text(length) + "; a big sprite of " + std::to_string(columns) +
                       " columns by " + std::to_string(height) + " rows has " + bytes_text(needed));
    if (columns == 0 || height == 0)
        return refused("the image is empty");
    ReadImage read;
    TwoPlaneImage& image = read.image;
    image.width = 2 * columns;
    image.height = height;
    image.plane1.assign(static_cast<std::size_t>(image.width) * height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    const unsigned char* words = data + 2;
    // The file goes row by row, column by column, just as the planes do, so one running offset is
    // enough: two bytes on in each plane for four in the file.
    for (std::size_t at = 0; at < image.plane1.size(); at += 2, words += 4)
        put_words(image, at, words);
    return read;
}

ReadImage read_tile_set(const unsigned char* data, std::size_t length)
{
    const std::size_t tiles = length / tile_bytes;
    if (length % tile_bytes != 0 || tiles == 0 || tiles > max_tiles)
        return refused("the file has " + bytes_text(length) + "; a tile set is 1 to " + std::to_string(max_tiles) +
                       " tiles of " + std::to_string(tile_bytes) + " bytes");
    ReadImage read;
    TwoPlaneImage& image = read.image;
    // A set shorter than a full row makes a narrower picture, and the row count is rounded up:
    // with 15 to a row, 16 tiles make 15 across and 2 down.
    const unsigned across = static_cast<unsigned>(std::min<std::size_t>(tiles, tiles_a_row));
    const unsigned down = static_cast<unsigned>((tiles + tiles_a_row - 1) / tiles_a_row);
    image.width = 2 * across;
    image.height = 16 * down;
    image.plane1.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    for (std::size_t k = 0; k < tiles; k++) {
        const std::size_t tx = k % tiles_a_row, ty = k / tiles_a_row;
        // Each tile is 16 rows of four bytes. Tile 15 has tx 0 and ty 1, so in a picture 30 bytes
        // wide its top row goes to offset 480. Places after the last tile keep their zeros, which
        // are white.
        for (std::size_t r = 0; r < 16; r++)
            put_words(image, (16 * ty + r) * image.width + 2 * tx, data + k * tile_bytes + 4 * r);
    }
    return read;
}

Bytes gray2_rows(const TwoPlaneImage& image, Plane1 plane1)
{
    const Bytes& light = plane1 == Plane1::light ? image.plane1 : image.plane2;
    const Bytes& dark = plane1 == Plane1::light ? image.plane2 : image.plane1;
    Bytes rows(2 * light.size());
    for (std::size_t i = 0; i < light.size(); i++) {
        // Eight pixels of the plane byte become two bytes of four 2-bit samples.
        unsigned samples = 0;
        for (int bit = 7; bit >= 0; bit--) {
            const unsigned shade = ((light[i] >> bit) & 1u) | ((dark[i] >> bit) & 1u) << 1;
            samples = samples << 2 | (3 - shade);
        }
        // samples now holds 16 bits, the left four pixels in the upper byte. Light 0x33 and dark
        // 0x0F give 0xFA, 0x50.
        rows[2 * i] = static_cast<unsigned char>(samples >> 8);
        rows[2 * i + 1] = static_cast<unsigned char>(samples);
    }
    return rows;
}
