// Fuzzes the image loader and the big-sprite conversion: any file is loaded through its path,
// checked, and when accepted converted row by row, each column's words checked against the two
// planes they came from. The file lives in memory (memfd), so that no run leaves one behind.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "big_sprite.hpp"
#include "conversion.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("big_sprite_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FUZZ_CHECK(fd >= 0 && ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

    const LoadedInput input = load_grayscale_image(path.c_str(), plain_input_buffer);
    FUZZ_CHECK(input.outcome == StartOutcome::started);
    FUZZ_CHECK(input.length == std::min(size, input_buffer_size));
    FUZZ_CHECK(std::memcmp(input.buffer.get(), data, input.length) == 0);

    // Convert from a copy of exactly the bytes read, so that a read of a byte the file did not
    // supply is caught by the address sanitizer.
    const Bytes bytes(input.buffer.get(), input.buffer.get() + input.length);
    const ImageFault fault = converter_fault(bytes.data(), bytes.size());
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
