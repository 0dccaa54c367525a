// Fuzzes the import path: any bytes through the real PNG decoder with its real limits, then the
// shades. The planes import makes, at the file's own depth where it can, are the ones its RGBA
// pixels give, refused alike; an accepted picture must come back from its own export exactly.
// Dithered, it is refused alike too, a transparent pixel stays white, and the ordered way leaves a
// pixel that is one of the levels as it is.
#include <cstdint>
#include <cstdio>

#include "fuzz_check.hpp"
#include "png.hpp"
#include "png_reference.hpp"
#include "shades.hpp"

static std::FILE* file_of(const unsigned char* data, std::size_t size)
{
    std::FILE* file = std::tmpfile();
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0);
    std::rewind(file);
    return file;
}

static DecodedPng decode_bytes(const unsigned char* data, std::size_t size)
{
    std::FILE* file = file_of(data, size);
    DecodedPng png = decode_png(file, import_size_refusal);
    std::fclose(file);
    return png;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const DecodedPng png = decode_bytes(data, size);
    std::FILE* file_again = file_of(data, size);
    const DecodedPlanes planes = decode_png_planes(file_again, import_size_refusal, Plane1Holds::light);
    std::fclose(file_again);
    FUZZ_CHECK(planes.refusal.empty() == png.refusal.empty());
    if (!png.refusal.empty())
        return 0;
    FUZZ_CHECK(png.width >= 1 && png.width <= max_grayscale_pixel_width);
    FUZZ_CHECK(png.height >= 1 && png.height <= max_grayscale_pixel_height);
    FUZZ_CHECK(png.rgba.size() == 4u * png.width * png.height);

    const GrayscalePlanes image = planes_from_rgba(png.rgba.data(), png.width, png.height, Plane1Holds::light);
    const Bytes file = grayscale_file(image);
    FUZZ_CHECK(grayscale_file(planes.image) == file);
    FUZZ_CHECK(file.size() == 9 + 2 * static_cast<std::size_t>((png.width + 7) / 8) * png.height);
    for (unsigned y = 0; y < png.height; y++)
        for (unsigned x = 0; x < png.width; x++) {
            const unsigned char* p = png.rgba.data() + 4 * (static_cast<std::size_t>(y) * png.width + x);
            const std::size_t at = static_cast<std::size_t>(y) * image.width + x / 8;
            const unsigned bit = 7 - x % 8;  // by hand, not by the shade helper
            const unsigned shade = ((image.plane1[at] >> bit) & 1u) | ((image.plane2[at] >> bit) & 1u) << 1;
            FUZZ_CHECK(shade == shade_of(p[0], p[1], p[2], p[3]));
        }

    for (const Dither dither : {Dither::ordered, Dither::diffusion}) {
        std::FILE* in = file_of(data, size);
        const DecodedPlanes dithered =
            decode_png_planes(in, import_size_refusal, Plane1Holds::light, ShadeRule{2, dither, false});
        std::fclose(in);
        FUZZ_CHECK(dithered.refusal.empty());
        for (unsigned y = 0; y < png.height; y++)
            for (unsigned x = 0; x < png.width; x++) {
                const unsigned char* p = png.rgba.data() + 4 * (static_cast<std::size_t>(y) * png.width + x);
                const std::size_t at = static_cast<std::size_t>(y) * image.width + x / 8;
                const unsigned bit = 7 - x % 8;
                const unsigned shade =
                    ((dithered.image.plane1[at] >> bit) & 1u) | ((dithered.image.plane2[at] >> bit) & 1u) << 1;
                const unsigned luminance = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
                if (p[3] < 128)
                    FUZZ_CHECK(shade == 0);
                else if (dither == Dither::ordered && luminance % 85 == 0)
                    FUZZ_CHECK(shade == 3 - luminance / 85);
            }
    }

    const ReadImage read = read_grayscale_file(file.data(), file.size());
    FUZZ_CHECK(read.refusal.empty());
    const EncodedPng shown =
        encode_gray2_png(gray2_rows(read.image, Plane1Holds::light), 8 * image.width, image.height);
    FUZZ_CHECK(shown.refusal.empty());
    const DecodedPng again = decode_bytes(shown.bytes.data(), shown.bytes.size());
    FUZZ_CHECK(again.refusal.empty());
    const GrayscalePlanes back = planes_from_rgba(again.rgba.data(), again.width, again.height, Plane1Holds::light);
    FUZZ_CHECK(grayscale_file(back) == file);
    return 0;
}
