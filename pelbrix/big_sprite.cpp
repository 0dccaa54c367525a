// A two-plane image in big-sprite order, and a big sprite read back into planes.
#include "big_sprite.hpp"

// Steps through both planes two bytes at a time, each step filling four bytes of out, so out needs
// room for 4 * big_sprite_columns(width) bytes.
std::size_t big_sprite_row(const GrayscaleImage& image, unsigned row, unsigned char* out)
{
    const unsigned width = image.width;
    const unsigned char* p1 = image.plane1 + static_cast<std::size_t>(row) * width;
    const unsigned char* p2 = image.plane2 + static_cast<std::size_t>(row) * width;
    unsigned char* at = out;
    // The last argument is true just for an odd width's final half column: width 3 takes b = 0,
    // then b = 2 with 2 + 1 == 3, and the row is 8 bytes.
    for (unsigned b = 0; b < width; b += 2, at += 4)
        get_column(p1, p2, b, at, b + 1 == width);
    return static_cast<std::size_t>(at - out);
}

Bytes big_sprite_file(const GrayscaleImage& image)
{
    const std::size_t columns = big_sprite_columns(image.width);
    Bytes file(big_sprite_size(columns, image.height));
    file[0] = image.height;
    // A width of 255 gives 128 columns, so the count fits its byte.
    file[1] = static_cast<unsigned char>(columns);
    unsigned char* at = file.data() + big_sprite_header_size;
    for (unsigned r = 0; r < image.height; r++)
        at += big_sprite_row(image, r, at);
    return file;
}

ReadImage read_big_sprite(const unsigned char* data, std::size_t length)
{
    if (length < big_sprite_header_size)
        return refused_image("the file has " + bytes_text(length) + ", fewer than the 2 of a big sprite's header");
    const unsigned height = data[0];
    const unsigned columns = data[1];
    const std::size_t needed = big_sprite_size(columns, height);
    if (length != needed)
        return refused_image("the file has " + bytes_text(length) + "; a big sprite of " + std::to_string(columns) +
                             " columns by " + std::to_string(height) + " rows has " + bytes_text(needed));
    // A header with a zero count and no rows passes the length check, so emptiness is tested
    // separately.
    if (columns == 0 || height == 0)
        return refused_image("the image is empty");
    ReadImage read;
    GrayscalePlanes& image = read.image;
    // The header keeps no odd width: 3 bytes were stored as 2 columns and come back as 4, the last
    // one zero.
    image.width = 2 * columns;
    image.height = height;
    image.plane1.assign(static_cast<std::size_t>(image.width) * height, 0);
    image.plane2.assign(image.plane1.size(), 0);
    const unsigned char* words = data + big_sprite_header_size;
    // No row loop is needed: the width is even, so no column straddles two rows.
    for (std::size_t at = 0; at < image.plane1.size(); at += 2, words += 4)
        put_column(image, at, words);
    return read;
}
