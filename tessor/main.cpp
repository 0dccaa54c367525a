// tessor: cuts a 240 x 128 two-plane grayscale image into 16 x 16 tiles and writes each distinct
// tile once, as 64-byte records in the order the tiles first appear, left to right, top to bottom.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "grayscale.hpp"
#include "tiles.hpp"

static TileTable tile_table;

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

// Short of memory, the run ends here and now: the line goes straight to standard error, and
// nothing buffered on standard output is flushed.
static unsigned char* guarded_input_buffer()
{
    unsigned char* buffer = plain_input_buffer();
    if (buffer == nullptr) {
        static const char fatal[] = "Fatal: malloc returned NULL\r\n";
#ifdef _WIN32
        _setmode(_fileno(stderr), _O_BINARY);  // the CR LF is in the text; no second CR
#endif
        std::fwrite(fatal, 1, sizeof fatal - 1, stderr);
        std::_Exit(1);
    }
    return buffer;
}

int main(int argc, char** argv)
{
    open_standard_output();
    std::printf("Converting Dunmere BIN file to BIN file compatible with Tylorn...\n");
    std::printf("Don't use any compression & use only 2 plane !\n");
    std::printf("Usage: tessor input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    LoadedInput input = load_grayscale_image(input_path, guarded_input_buffer);
    if (input.outcome == LoadOutcome::cannot_open) {
        std::printf("Error : can't open %s \n", input_path);
        return 1;
    }
    if (input.outcome != LoadOutcome::loaded) {
        std::printf("Error : can't read %s\n", input_path);
        return 1;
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
    const bool legal_size = image.width == tile_image_width && image.height == tile_image_height;
    if (fault != ImageFault::none || !legal_size) {
        if (fault == ImageFault::no_header)
            std::printf("Error : %s is too short\n", input_path);
        else if (!legal_size)
            std::printf("Error : illegal size (Must be 240*128)\n");
        else
            std::printf("Error : %s is too short for a %u x %u image\n", input_path, tile_image_width,
                        tile_image_height);
        if (out != nullptr)
            std::fclose(out);
        return 1;
    }
    if (in_place && (out = std::fopen(output_path, "wb")) == nullptr) {
        std::printf("Error : can't open %s \n", output_path);
        return 1;
    }
    std::printf("Size : %u x %u\n", tile_image_width, tile_image_height);

    for (unsigned ty = 0; ty < tiles_down; ty++)
        for (unsigned tx = 0; tx < tiles_across; tx++)
            add_tile(tile_table, cut_tile(image, tx, ty));
    std::printf("%u tiles.\n", static_cast<unsigned>(tile_table.count));

    const bool written = std::fwrite(tile_table.records, sizeof(TileRecord), tile_table.count, out) ==
                         tile_table.count;
    input.buffer.reset();
    if (!close_output(out) || !written) {
        std::printf("Error : can't write %s\n", output_path);
        return 1;
    }
    std::printf("Done !\n");
    return 0;
}
