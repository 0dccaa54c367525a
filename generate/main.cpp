// generate: writes the bytes of any file as 68000 assembler source, " dc.l " lines of eight
// long words for each 32 bytes and " dc.b " lines for the last few, streaming any length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "dc_text.hpp"

// Large blocks: 512 KiB read at a time. The text goes out in whole 64 KiB pieces, which the file
// takes a page at a time; what follows the last whole piece waits at the front of the buffer for
// the next block's text.
constexpr std::size_t block_size = 16384 * record_size;
constexpr std::size_t write_unit = 65536;
static unsigned char input_block[block_size];
static char text_block[write_unit + dc_text_bound(block_size) + dc_text_slack];

// True when creating the output would empty the input: the same regular file by any path,
// hard link or symbolic link.
static bool would_overwrite_input(const char* input_path, const char* output_path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(input_path, error) &&
           std::filesystem::equivalent(input_path, output_path, error);
}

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
    std::printf("Convert BIN file to dc.l text file\n");
    if (argc <= 2) {
        std::printf("Usage : generate filename filename2\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    std::FILE* in = std::fopen(input_path, "rb");
    if (in == nullptr) {
        std::printf("Error\n");
        return 1;
    }
    if (would_overwrite_input(input_path, output_path)) {
        std::printf("Error\n");
        std::fclose(in);
        return 1;
    }
    // Binary: the CR LF line ends are written as they stand, on every platform.
    std::FILE* out = std::fopen(output_path, "wb");
    if (out == nullptr) {
        std::printf("Error\n");
        std::fclose(in);
        return 1;
    }
    // The blocks are large already: a stream buffer would only split each into two writes.
    std::setvbuf(out, nullptr, _IONBF, 0);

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
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);

    // fclose can report success after a buffered write already failed.
    written = written && std::fflush(out) == 0 && !std::ferror(out);
    if (std::fclose(out) != 0)
        written = false;
    if (read_failed || !written) {
        std::printf("Error\n");
        return 1;
    }
    return 0;
}
