// Fuzzes the image loader and the big-sprite conversion: any file is loaded from disk, checked,
// and when accepted converted row by row and decoded back into its two planes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "big_sprite.hpp"
#include "fuzz_check.hpp"
#include "grayscale.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/big_sprite_fuzz." + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0);

    const LoadedInput input = load_grayscale_image(path.c_str(), plain_input_buffer);
    FUZZ_CHECK(input.outcome == LoadOutcome::loaded);
    FUZZ_CHECK(input.length == std::min(size, input_buffer_size));
    FUZZ_CHECK(std::memcmp(input.buffer.get(), data, input.length) == 0);

    // Convert from a copy of exactly the bytes read, so that a read of a byte the file did not
    // supply is caught by the address sanitizer.
    const std::vector<unsigned char> bytes(input.buffer.get(), input.buffer.get() + input.length);
    const ImageFault fault = grayscale_fault(bytes.data(), bytes.size());
    if (fault != ImageFault::none)
        return 0;
    const GrayscaleImage image = grayscale_view(bytes.data());
    const unsigned width = image.width;
    unsigned char row[max_big_sprite_row];
    for (unsigned r = 0; r < image.height; r++) {
        const std::size_t length = big_sprite_row(image, r, row);
        FUZZ_CHECK(length == 4 * big_sprite_columns(width));
        for (unsigned b = 0; b < width; b++) {
            const unsigned char* column = row + 4 * (b / 2);
            FUZZ_CHECK(column[b % 2] == image.plane2[r * width + b]);
            FUZZ_CHECK(column[2 + b % 2] == image.plane1[r * width + b]);
        }
        if (width % 2 == 1)
            FUZZ_CHECK(row[length - 3] == 0 && row[length - 1] == 0);
    }
    return 0;
}
