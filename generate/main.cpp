// generate: writes the bytes of any file as 68000 assembler source, " dc.l " lines of eight
// long words for each 32 bytes and " dc.b " lines for the last few, streaming any length.
#include <cstdio>
#include <cstring>

#include "dc_text.hpp"
#include "streams.hpp"

// Large blocks: 512 KiB read at a time. The text goes out in whole 64 KiB pieces, which the file
// takes a page at a time; what follows the last whole piece waits at the front of the buffer for
// the next block's text.
constexpr std::size_t block_size = 16384 * record_size;
constexpr std::size_t write_unit = 65536;
static unsigned char input_block[block_size];
static char text_block[write_unit + dc_text_bound(block_size) + dc_text_slack];

// Streams the whole input into the output as text; false when a write failed.
static bool write_dc_text(std::FILE* in, std::FILE* out)
{
    bool written = true;
    bool last = false;
    std::size_t waiting = 0;
    while (!last && written) {
        // fread fills the whole block unless the input ends or fails, so only the last block
        // can hold a short record.
        const std::size_t got = std::fread(input_block, 1, block_size, in);
        last = got != block_size;
        const std::size_t length = waiting + dc_text(input_block, got, text_block + waiting);
        const std::size_t now = last ? length : length / write_unit * write_unit;
        written = std::fwrite(text_block, 1, now, out) == now;
        waiting = length - now;
        std::memmove(text_block, text_block + now, waiting);
    }
    return written;
}

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output);
    argv = program_arguments(argc, argv);
    std::printf("Convert BIN file to dc.l text file\n");
    if (argc <= 2) {
        std::printf("Usage : generate filename filename2\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    std::FILE* in = open_file(input_path, "rb");
    // Creating the output would empty an input that is the same file.
    if (in == nullptr || same_file(input_path, output_path)) {
        std::printf("Error\n");
        if (in != nullptr)
            std::fclose(in);
        return 1;
    }
    // Binary: the CR LF line ends are written as they stand, on every platform.
    std::FILE* out = open_file(output_path, "wb");
    if (out == nullptr) {
        std::printf("Error\n");
        std::fclose(in);
        return 1;
    }
    // The blocks are large already: a stream buffer would only split each into two writes.
    std::setvbuf(out, nullptr, _IONBF, 0);

    const bool written = write_dc_text(in, out);
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (close_output(out) != 0 || !written || read_failed) {
        std::printf("Error\n");
        return 1;
    }
    return 0;
}
