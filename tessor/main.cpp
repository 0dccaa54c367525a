// tessor: cuts a 240 x 128 two-plane image into 16 x 16 tiles and writes each distinct tile once,
// as 64-byte records in the order the tiles first appear, left to right, top to bottom.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "grayscale.hpp"
#include "streams.hpp"
#include "tiles.hpp"

static TileTable tile_table;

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

// The refused image's message; the start's other failures print alike in both converters (the
// guarded allocation never comes back without a buffer).
static void print_refusal(const StartedConversion& run, const char* input_path)
{
    if (run.fault == ImageFault::no_header)
        std::printf("Error : %s is too short\n", input_path);
    else if (run.fault == ImageFault::wrong_size)
        std::printf("Error : illegal size (Must be 240*128)\n");
    else
        std::printf("Error : %s is too short for a %u x %u image\n", input_path, tile_image_width, tile_image_height);
}

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output);
    argv = program_arguments(argc, argv);
    std::printf("Converting Dunmere BIN file to BIN file compatible with Tylorn...\n");
    std::printf("Don't use any compression & use only 2 plane !\n");
    std::printf("Usage: tessor input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    StartedConversion run = start_conversion(input_path, output_path, guarded_input_buffer, tile_image_fault);
    if (run.outcome != StartOutcome::started) {
        if (run.outcome == StartOutcome::refused)
            print_refusal(run, input_path);
        else
            std::fputs(start_failure_message(run, input_path, output_path).c_str(), stdout);
        return 1;
    }
    std::printf("Size : %u x %u\n", tile_image_width, tile_image_height);

    for (unsigned ty = 0; ty < tiles_down; ty++)
        for (unsigned tx = 0; tx < tiles_across; tx++)
            add_tile(tile_table, cut_tile(run.image, tx, ty));
    std::printf("%u tiles.\n", static_cast<unsigned>(tile_table.count));

    const bool written =
        std::fwrite(tile_table.records, sizeof(TileRecord), tile_table.count, run.out) == tile_table.count;
    run.input.buffer.reset();
    if (close_output(run.out) != 0 || !written) {
        std::printf("Error : can't write %s\n", output_path);
        return 1;
    }
    std::printf("Done !\n");
    return 0;
}
