// pelbrix: converts a two-plane grayscale sprite image into the big-sprite layout that a 68000
// blitter draws: height, width in 16-pixel columns, then the rows of plane-2 and plane-1 words.
#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "big_sprite.hpp"
#include "grayscale.hpp"

// Each message reaches standard output as it is printed, in the order of the run, even when
// standard output is a pipe or a file that the output file shares; a message that could not
// be written makes the run fail.
static bool standard_output_lost = false;

static void check_standard_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || standard_output_lost) {
        std::fputs("Error : can't write standard output\n", stderr);
        std::_Exit(1);
    }
}

static void open_standard_output()
{
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // there, line buffering is full buffering
#else
    // A closed descriptor 0 to 2 would go to the first file opened, and messages into that file.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        standard_output_lost = standard_output_lost || fd == 1;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    std::atexit(check_standard_output);
}

int main(int argc, char** argv)
{
    open_standard_output();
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

    // The output is created before the header is examined, so a refused image leaves it empty;
    // but an output that is the input would lose the image, so then the header comes first.
    const bool in_place = same_file(input_path, output_path);
    std::FILE* out = in_place ? nullptr : std::fopen(output_path, "wb");
    if (!in_place && out == nullptr) {
        std::printf("Error : can't open %s \n", output_path);
        return 1;
    }

    const ImageFault fault = grayscale_fault(input.buffer.get(), input.length);
    // Without a header there is no size to read.
    const GrayscaleImage image = fault == ImageFault::no_header ? GrayscaleImage{} : grayscale_view(input.buffer.get());
    const unsigned width = image.width;
    const unsigned height = image.height;
    if (fault != ImageFault::none) {
        if (fault == ImageFault::no_header)
            std::printf("Error : %s is too short\n", input_path);
        else if (fault == ImageFault::too_large)
            std::printf("Error : a %u x %u image does not fit in %zu bytes\n", width, height,
                        input_buffer_size);
        else
            std::printf("Error : %s is too short for a %u x %u image\n", input_path, width, height);
        if (out != nullptr)
            std::fclose(out);
        return 1;
    }
    if (in_place && (out = std::fopen(output_path, "wb")) == nullptr) {
        std::printf("Error : can't open %s \n", output_path);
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
