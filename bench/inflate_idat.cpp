// The floor of any PNG decoder: inflates a PNG's image data (its IDAT chunks joined) with zlib,
// and does nothing else with it. Prints the bytes inflated.
//   inflate_idat FILE.png
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

static unsigned long big_endian32(const unsigned char* b)
{
    return static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
           static_cast<unsigned long>(b[2]) << 8 | b[3];
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), {});
    if (png.size() < 33)
        return 1;
    // The header: width, height, depth and colour type give the inflated size.
    const unsigned long width = big_endian32(&png[16]), height = big_endian32(&png[20]);
    const unsigned channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned long bits = static_cast<unsigned long>(png[24]) * channels[png[25] % 7];
    std::vector<unsigned char> idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const unsigned long length = big_endian32(&png[at]);
        if (at + 12 + length > png.size())
            return 1;
        if (std::equal(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8, "IDAT"))
            idat.insert(idat.end(), png.begin() + static_cast<long>(at) + 8,
                        png.begin() + static_cast<long>(at + 8 + length));
        at += 12 + length;
    }
    uLongf size = height * (1 + (width * bits + 7) / 8);
    std::vector<unsigned char> image(size);
    if (uncompress(image.data(), &size, idat.data(), idat.size()) != Z_OK)
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(size));
    return 0;
}
