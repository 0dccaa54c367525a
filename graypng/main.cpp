// graypng: brings PNG pictures in as the kit's two-plane images and levels, and shows two-plane
// images, big sprites, tile sets and maps as PNG. Silent on success; each error is one line on
// standard error. The whole input is read and checked before any output is made, and an output
// takes its new contents only when the run succeeds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "big_sprite.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "files.hpp"
#include "outputs.hpp"
#include "streams.hpp"

// Each command is one row of a table, and main does the same steps for whichever row is chosen.
// The parser picks the row, the row's make function turns the command line into a Made held in
// memory, clash compares each output's path with the inputs and with the outputs before it, and
// only then does write_outputs run. A failure at one step returns before the next begins.
static const char input_and_output[] = "an input file and an output file";
// A row's .files agrees with the names in its .files_usage, three for level and screen and two for
// the others. The export and sprite rows share run_show and differ in the .reader, .limit and
// .kind given here; a row that leaves these out gets the members' defaults. Designated
// initializers must keep the order in which Command declares its members.
static const Command commands[] = {
    {.name = "import",
     .files_usage = "INPUT.png OUTPUT",
     .summary = "PNG -> two-plane grayscale image (what pelbrix and tessor read)",
     .takes = input_and_output,
     .files = 2,
     .make = run_import},
    {.name = "export",
     .files_usage = "INPUT OUTPUT.png",
     .summary = "two-plane grayscale image -> PNG",
     .takes = input_and_output,
     .files = 2,
     .make = run_show,
     .reader = read_grayscale_file,
     .limit = max_grayscale_file},
    {.name = "sprite",
     .files_usage = "INPUT OUTPUT.png",
     .summary = "pelbrix's big sprite -> PNG",
     .takes = input_and_output,
     .files = 2,
     .make = run_show,
     .reader = read_big_sprite,
     .limit = max_big_sprite_file,
     .kind = "big sprite"},
    {.name = "tiles",
     .files_usage = "INPUT OUTPUT.png",
     .summary = "tessor's or a level's tile set -> PNG, 15 tiles a row",
     .takes = input_and_output,
     .files = 2,
     .make = run_tiles},
    {.name = "level",
     .files_usage = "INPUT TILES MAP",
     .summary = "PNG or Tiled map (.tmx, .tmj) of any size -> tile set and map, each distinct tile once",
     .takes = "a PNG or Tiled map, a tile file and a map",
     .files = 3,
     .make = run_level},
    {.name = "screen",
     .files_usage = "TILES MAP OUTPUT.png",
     .summary = "tile set and map -> PNG, the picture the map draws",
     .takes = "a tile file, a map and a PNG",
     .files = 3,
     .make = run_screen},
    {.name = "sprites",
     .files_usage = "INPUT.png OUTPUT",
     .summary = "PNG sheet -> sprite frames: planes and mask as the sprite routines take them",
     .takes = input_and_output,
     .files = 2,
     .make = run_sprites},
    {.name = "sheet",
     .files_usage = "INPUT OUTPUT.png",
     .summary = "sprite frames -> PNG sheet with transparency",
     .takes = input_and_output,
     .files = 2,
     .make = run_sheet},
    {.name = "bitmap",
     .files_usage = "INPUT.png OUTPUT",
     .summary = "PNG of up to 240 x 128 -> the calculator's BITMAP, black and white",
     .takes = input_and_output,
     .files = 2,
     .make = run_bitmap},
    {.name = "pic",
     .files_usage = "INPUT.png OUTPUT.92i|.89i|.9xi|.v2i",
     .summary = "PNG of up to 240 x 128 -> picture variable (PIC) in a link file",
     .takes = input_and_output,
     .files = 2,
     .make = run_pic},
};

// Why an output may not be written: it is an input, or another output; or null.
static const char* clash(const CommandLine& line, const Made& made, std::size_t k)
{
    const char* output = made.outputs[k].path;
    std::vector<std::string> inputs;
    // The command line's files hold inputs and outputs together, so the outputs are taken out by
    // comparing addresses, not text. With "import a.png a.png" the two arguments have equal text
    // at different addresses, so the first stays an input and the clash is found; comparing text
    // would drop both.
    for (const char* file : line.files)
        if (std::none_of(made.outputs.begin(), made.outputs.end(), [&](const auto& o) { return o.path == file; }))
            inputs.push_back(file);
    if (line.tiles_from != nullptr)
        inputs.push_back(line.tiles_from);
    inputs.insert(inputs.end(), made.read.begin(), made.read.end());
    for (const std::string& input : inputs)
        if (overwrites_input(input.c_str(), output))
            return "is the input file, which graypng never changes";
    // Looking only at earlier outputs tests each pair once and never an output against itself. The
    // later of the two is the one refused: with case.til and CASE.TIL as one file, k = 1 gets the
    // reason.
    for (std::size_t j = 0; j < k; j++)
        if (names_one_file(made.outputs[j].path, output))
            return "is the other output file too";
    return nullptr;
}

int main(int argc, char** argv)
{
    open_silent_streams("graypng");
    // argc is kept as it was, so the replacement must have as many arguments.
    argv = program_arguments(argc, argv);
    const CommandLine line = parse_command_line(argc, argv, commands, "graypng " KIT_VERSION "\n");
    if (!line.error.empty()) {
        std::fprintf(stderr, "graypng: %s\n%s", line.error.c_str(), usage(commands, line.command).c_str());
        return 1;
    }
    // No command and no error means that there is only line.text to print; returning here also
    // keeps the null pointer from the call to make below.
    if (line.command == nullptr) {
        put_standard_output(line.text);
        return 0;
    }

    Made made = line.command->make(line);
    // A non-empty file name is the sign of failure, and refusal is then the reason printed for it.
    if (!made.file.empty())
        return report_failure(made.file.c_str(), made.refusal);
    // Every output is checked before the first is written, so a clash in the last one leaves the
    // earlier ones untouched too.
    for (std::size_t k = 0; k < made.outputs.size(); k++)
        if (const char* reason = clash(line, made, k))
            return report_failure(made.outputs[k].path, reason);
    std::vector<NewOutput> outputs;
    // The bytes are passed by pointer and length, so made must stay alive and unchanged until
    // write_outputs returns.
    for (Output& o : made.outputs)
        outputs.push_back({o.path, o.bytes.data(), o.bytes.size(), std::move(o.write)});
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    return 0;
}
