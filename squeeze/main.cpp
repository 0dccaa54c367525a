// squeeze: packs a file as a ZX0 stream (version 2), for a 68000 program to unpack with unzx0.
// Silent on success (--delta prints the gap for unpacking in place); each error is one line on
// standard error. The whole input is read and packed
// before the output is made, and the output takes its new contents only when the run succeeds.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.hpp"
#include "outputs.hpp"
#include "streams.hpp"
#include "zx0.hpp"

static const char usage[] = "Usage: squeeze [--] INPUT OUTPUT\n"
                            "       squeeze --delta [--] INPUT\n"
                            "       squeeze --help | --version\n";
static const char about[] = "Writes INPUT (1 byte to 16 MiB) as a ZX0 stream (version 2) in OUTPUT, for a 68000\n"
                            "program to unpack with the kit's unzx0. The stream has no header: the program must\n"
                            "know how many bytes it unpacks to. --delta prints, and writes nothing, the fewest\n"
                            "bytes by which a buffer must be longer than INPUT to hold the stream at its end and\n"
                            "unpack it there, over itself.\n";

int main(int argc, char** argv)
{
    open_silent_streams("squeeze");
    argv = program_arguments(argc, argv);
    bool delta = false;
    const FilesLine line =
        silent_command_line(argc, argv, {usage, about, "squeeze " KIT_VERSION "\n", {{"--delta", &delta, 1}}});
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
    const Bytes stream = pack_zx0(data.data(), data.size());
    if (delta) {
        put_standard_output((std::to_string(unpack_zx0(stream).in_place_gap) + "\n").c_str());
        return 0;
    }

    const std::vector<NewOutput> outputs = {{output_path, stream.data(), stream.size()}};
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    return 0;
}
