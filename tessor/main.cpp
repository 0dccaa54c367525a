// tessor: cuts a 240 x 128 two-plane image into 16 x 16 tiles and writes each distinct tile once,
// as 64-byte records in the order the tiles first appear, left to right, top to bottom; with
// --map, also the map of which tile stands at each of the 120 places.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#endif

#include "conversion.hpp"
#include "files.hpp"
#include "streams.hpp"
#include "tiles.hpp"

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

// The command line: [--map MAP | --map=MAP] [--] input_file output_file.
struct Arguments {
    const char* map_path = nullptr;
    const char* input_path = nullptr;
    const char* output_path = nullptr;
    std::string error;  // the message for a command line that tessor cannot take, or empty
};

static Arguments parse_arguments(int argc, char** argv)
{
    Arguments args;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        if (std::strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        if (std::strncmp(argv[i], "--map=", 6) == 0)
            args.map_path = argv[i] + 6;
        else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc)
            args.map_path = argv[++i];
        else if (std::strcmp(argv[i], "--map") == 0)
            break;  // without its file: too few arguments
        else {
            args.error = std::string("Error : unknown option ") + argv[i];
            return args;
        }
    }
    if (argc - i < 2 || (args.map_path != nullptr && *args.map_path == '\0')) {
        args.error = "Error : arguments";
        return args;
    }
    args.input_path = argv[i];
    args.output_path = argv[i + 1];
    return args;
}

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output, print_out_of_memory);
    argv = program_arguments(argc, argv);
    std::printf("Converting Dunmere BIN file to BIN file compatible with Tylorn...\n");
    std::printf("Don't use any compression & use only 2 plane !\n");
    std::printf("Usage: tessor input_file output_file\n");
    const Arguments args = parse_arguments(argc, argv);
    if (!args.error.empty()) {
        std::printf("%s\n", args.error.c_str());
        return 1;
    }
    const char* map_path = args.map_path;
    if (map_path != nullptr &&
        (names_one_file(map_path, args.input_path) || names_one_file(map_path, args.output_path))) {
        std::printf("Error : the map %s is the input or the output file\n", map_path);
        return 1;
    }

    std::vector<const char*> outputs = {args.output_path};
    if (map_path != nullptr)
        outputs.push_back(map_path);
    StartedConversion run = start_conversion(args.input_path, outputs, guarded_input_buffer, tile_image_fault);
    if (run.outcome != StartOutcome::started) {
        if (run.outcome == StartOutcome::refused)
            print_refusal(run, args.input_path);
        else if (run.outcome == StartOutcome::cannot_create && run.uncreated == 1)
            std::printf("Error : can't write %s\n", map_path);
        else
            std::fputs(start_failure_message(run, args.input_path, args.output_path).c_str(), stdout);
        return 1;
    }
    std::printf("Size : %u x %u\n", tile_image_width, tile_image_height);

    TileTable tiles;
    Bytes map;  // the tile at each place: 8 rows of 15 one-byte entries
    for (unsigned k = 0; k < tiles_down * tiles_across; k++)
        put_map_entry(map, add_tile(tiles, cut_tile(run.image, k % tiles_across, k / tiles_across)), 1);
    std::printf("%u tiles.\n", static_cast<unsigned>(tile_count(tiles)));

    run.input.buffer.reset();
    if (write_and_close(run.outputs[0], tiles.records.data(), tiles.records.size()) != 0) {
        std::printf("Error : can't write %s\n", args.output_path);
        if (map_path != nullptr)
            std::fclose(run.outputs[1]);  // created empty at the start, and left so
        return 1;
    }
    if (map_path != nullptr && write_and_close(run.outputs[1], map.data(), map.size()) != 0) {
        std::printf("Error : can't write %s\n", map_path);
        return 1;
    }
    std::printf("Done !\n");
    return 0;
}
