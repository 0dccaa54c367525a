// pelbrix: converts a two-plane grayscale sprite image into the big-sprite layout that a 68000
// blitter draws: height, width in 16-pixel columns, then the rows of plane-2 and plane-1 words.
#include <cstdio>

#include "big_sprite.hpp"
#include "grayscale.hpp"

int main(int argc, char** argv)
{
    std::printf("Converting Dunmere BIN file to BIN file compatible with Moxkit's HugeBlit...\n");
    std::printf("Don't use any compression & use only 2 plane !\n");
    std::printf("Usage: pelbrix input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    LoadedInput input = load_grayscale_image(input_path, plain_input_buffer);
    switch (input.outcome) {
    case LoadOutcome::cannot_open:
        std::printf("Error : can't open %s \n", input_path);
        return 1;
    case LoadOutcome::no_memory:
        std::printf("Error : memory\n");
        return 1;
    case LoadOutcome::cannot_read:
        std::printf("Error : can't read %s\n", input_path);
        return 1;
    case LoadOutcome::loaded:
        break;
    }

    std::FILE* out = std::fopen(output_path, "wb");
    if (out == nullptr) {
        std::printf("Error : can't open %s \n", output_path);
        return 1;
    }

    // The output exists from here on, so a refused image leaves it empty.
    const ImageFault fault = grayscale_fault(input.buffer.get(), input.length);
    if (fault == ImageFault::no_header) {
        std::printf("Error : %s is too short\n", input_path);
        std::fclose(out);
        return 1;
    }
    const GrayscaleImage image = grayscale_view(input.buffer.get());
    const unsigned width = image.width;
    const unsigned height = image.height;
    if (fault == ImageFault::too_large) {
        std::printf("Error : a %u x %u image does not fit in %zu bytes\n", width, height,
                    input_buffer_size);
        std::fclose(out);
        return 1;
    }
    if (fault == ImageFault::too_short) {
        std::printf("Error : %s is too short for a %u x %u image\n", input_path, width, height);
        std::fclose(out);
        return 1;
    }
    std::printf("Size : %u x %u\n", width, height);

    const unsigned char header[2] = {image.height, static_cast<unsigned char>(big_sprite_columns(width))};
    bool written = std::fwrite(header, 1, sizeof header, out) == sizeof header;
    unsigned char row[max_big_sprite_row];
    for (unsigned r = 0; r < height && written; r++) {
        const std::size_t length = big_sprite_row(image, r, row);
        written = std::fwrite(row, 1, length, out) == length;
    }
    input.buffer.reset();
    if (!close_output(out) || !written) {
        std::printf("Error : can't write %s\n", output_path);
        return 1;
    }
    std::printf("Done !\n");
    return 0;
}
