// pelbrix: converts a two-plane sprite image into the big-sprite layout that a 68000 blitter
// draws: height, width in 16-pixel columns, then the rows of plane-2 and plane-1 words.
#include <cstdio>

#include "big_sprite.hpp"
#include "conversion.hpp"
#include "files.hpp"
#include "streams.hpp"

// The refused image's message; the start's other failures print alike in both converters.
static void print_refusal(const StartedConversion& run, const char* input_path)
{
    const unsigned width = run.image.width;
    const unsigned height = run.image.height;
    if (run.fault == ImageFault::no_header)
        std::printf("Error : %s is too short\n", input_path);
    else if (run.fault == ImageFault::too_large)
        std::printf("Error : a %u x %u image does not fit in %zu bytes\n", width, height, input_buffer_size);
    else
        std::printf("Error : %s is too short for a %u x %u image\n", input_path, width, height);
}

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output, print_out_of_memory);
    argv = program_arguments(argc, argv);
    std::printf("Converting Dunmere BIN file to BIN file compatible with Moxkit's HugeBlit...\n");
    std::printf("Don't use any compression & use only 2 plane !\n");
    std::printf("Usage: pelbrix input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    StartedConversion run = start_conversion(input_path, {output_path}, plain_input_buffer, converter_fault);
    if (run.outcome != StartOutcome::started) {
        if (run.outcome == StartOutcome::refused)
            print_refusal(run, input_path);
        else
            std::fputs(start_failure_message(run, input_path, output_path).c_str(), stdout);
        return 1;
    }
    std::printf("Size : %u x %u\n", unsigned{run.image.width}, unsigned{run.image.height});

    const Bytes sprite = big_sprite_file(run.image);
    run.input.buffer.reset();
    if (write_and_close(run.outputs[0], sprite.data(), sprite.size()) != 0) {
        std::printf("Error : can't write %s\n", output_path);
        return 1;
    }
    std::printf("Done !\n");
    return 0;
}
