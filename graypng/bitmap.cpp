// A PNG as a BITMAP, a row at a time, and the BITMAP as a PIC variable: its size word, the
// bitmap, and the tag 0xDF the calculator ends a picture with.
#include "bitmap.hpp"

#include "ti92s.hpp"

// Decodes a PNG into BITMAP bytes and wraps such bytes as a picture variable's link file. The
// decoder first calls check_size, which refuses a large image or sizes the buffer and writes its
// four header bytes; take_row then sets bits in that buffer, so it depends on check_size having
// run. A refusal travels back as text in the result.
Bitmap make_bitmap(std::FILE* in, Dither dither)
{
    Bitmap made;
    std::size_t row_bytes = 0;
    const auto check_size = [&](unsigned width, unsigned height, bool) -> std::string {
        if (width > max_bitmap_width || height > max_bitmap_height)
            return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; a bitmap is at most " + std::to_string(max_bitmap_width) + " x " +
                   std::to_string(max_bitmap_height) + ", the TI-92's screen";
        // Rounding up gives a 9-pixel row (9 + 7) / 8 = 2 bytes. The zero fill makes every pixel
        // white, so take_row only has to add black.
        row_bytes = (width + 7) / 8;
        made.bytes.assign(4 + row_bytes * height, 0);
        made.bytes[0] = static_cast<unsigned char>(height >> 8);
        made.bytes[1] = static_cast<unsigned char>(height);
        made.bytes[2] = static_cast<unsigned char>(width >> 8);
        made.bytes[3] = static_cast<unsigned char>(width);
        return "";
    };
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* shades) {
        unsigned char* row = made.bytes.data() + 4 + y * row_bytes;
        // The OR keeps bits set by earlier calls for the same row, which may bring only every
        // dx-th pixel. Pixel 10 is 0x80 >> 2 = 0x20 in byte 1.
        for (std::size_t x = x0; x < 8 * row_bytes; x += dx)
            if (shades[x] == 3)
                row[x / 8] = static_cast<unsigned char>(row[x / 8] | 0x80u >> (x % 8));
    };
    made.refusal = decode_png_shade_rows(in, check_size, ShadeRule{1, dither, false}, take_row);
    if (!made.refusal.empty())
        made.bytes.clear();
    return made;
}

Bytes picture_file(const Bytes& bitmap, const char* path)
{
    Bytes content = bitmap;
    content.push_back(0xDF);
    return link_file_of(link_model(path, 'i').signature, picture_type, content.data(), content.size(), name_field(path),
                        date_now());
}
