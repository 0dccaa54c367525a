// squeeze: packs a file as a ZX0 stream (version 2), for a 68000 program to unpack with unzx0.
// Silent on success (--delta prints the gap for unpacking in place); each error is one line on
// standard error. The whole input is read and packed
// before the output is made, and the output takes its new contents only when the run succeeds.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "files.hpp"
#include "outputs.hpp"
#include "streams.hpp"
#include "zx0.hpp"

static const char usage[] = "Usage: squeeze [--quiet] [--] INPUT OUTPUT\n"
                            "       squeeze --delta [--] INPUT\n"
                            "       squeeze --help | --version\n";
static const char about[] = "Writes INPUT (1 byte to 16 MiB) as a ZX0 stream (version 2) in OUTPUT, for a 68000\n"
                            "program to unpack with the kit's unzx0. The stream has no header: the program must\n"
                            "know how many bytes it unpacks to. --delta prints, and writes nothing, the fewest\n"
                            "bytes by which a buffer must be longer than INPUT to hold the stream at its end and\n"
                            "unpack it there, over itself. A run past a second shows how far it is on standard\n"
                            "error when that is a terminal, but with --quiet.\n";

// How far a long run is, on standard error when it is a terminal: one line, rewritten, from a
// second after the start; blanked at the end.
static int progress_width = 0;

static PackProgress progress_line(const char* input)
{
    if (isatty(STDERR_FILENO) == 0)
        return {};
    const auto started = std::chrono::steady_clock::now();
    return [input, started](std::size_t parsed, std::size_t length) {
        if (std::chrono::steady_clock::now() - started < std::chrono::seconds(1))
            return;
        progress_width = std::fprintf(stderr, "\rsqueeze: %s: %3u%%", input,
                                      static_cast<unsigned>(100.0 * static_cast<double>(parsed) / length));
        std::fflush(stderr);
    };
}

static void clear_progress_line()
{
    if (progress_width > 0)
        std::fprintf(stderr, "\r%*s\r", progress_width - 1, "");
}

int main(int argc, char** argv)
{
    open_silent_streams("squeeze");
    argv = program_arguments(argc, argv);
    bool delta = false, quiet = false;
    const FilesLine line = silent_command_line(
        argc, argv, {usage, about, "squeeze " KIT_VERSION "\n", {{"--delta", &delta, 1}, {"--quiet", &quiet}}});
    if (line.files.empty())
        return line.status;
    const char* input_path = line.files[0];
    const char* output_path = delta ? nullptr : line.files[1];

    // One byte past the most squeeze packs shows an input that is too long.
    Bytes data;
    if (const int error = read_file_up_to(input_path, max_squeeze_input + 1, data); error != 0)
        return report_failure(input_path, std::strerror(error));
    if (data.empty())
        return report_failure(input_path, "is empty, and a ZX0 stream holds at least one byte");
    if (data.size() > max_squeeze_input)
        return report_failure(input_path, "is larger than 16 MiB (16,777,216 bytes), the most squeeze packs");
    if (output_path != nullptr && overwrites_input(input_path, output_path))
        return report_failure(output_path, "is the input file, which squeeze never changes");
    const Bytes stream = pack_zx0(data.data(), data.size(), quiet ? PackProgress{} : progress_line(input_path));
    clear_progress_line();
    if (delta) {
        put_standard_output((std::to_string(unpack_zx0(stream).in_place_gap) + "\n").c_str());
        return 0;
    }

    const std::vector<NewOutput> outputs = {{output_path, stream.data(), stream.size()}};
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    return 0;
}
