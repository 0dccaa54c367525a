// graypng's command line: the usage and help printed from the table of commands and the options'
// rows, and each word of a run taken as an option of its command or a file.
#include "command_line.hpp"

#include <cstring>

#include "options.hpp"

namespace {

// A command's line of the usage: its name, its options and its files.
std::string usage_line(const Command& c, std::size_t name_width)
{
    // The padding lines up the options that follow. name_width must be at least the name's length,
    // as the unsigned subtraction would otherwise wrap to a huge count.
    std::string line = std::string("graypng ") + c.name + std::string(name_width - std::strlen(c.name), ' ');
    const char* required = required_option(c);
    // Every command's options, then the one the command requires, then the rest.
    for (const OptionRow& row : option_rows())
        if (std::strcmp(row.commands, "*") == 0)
            line += std::string(" ") + row.usage;
    // The required option's usage loses its first and last character, so that a usage of [--x=N]
    // would print as --x=N. A row that can be required therefore needs a usage of at least two
    // characters.
    for (const OptionRow& row : option_rows())
        if (required != nullptr && std::strcmp(row.name, required) == 0)
            line += ' ' + std::string(row.usage + 1, std::strlen(row.usage) - 2);
    // The rest leaves out what the two loops above printed, and rows with an empty usage, which a
    // command takes without showing them here.
    for (const OptionRow& row : option_rows())
        if (takes(row, c) && std::strcmp(row.commands, "*") != 0 && *row.usage != '\0' &&
            (required == nullptr || std::strcmp(row.name, required) != 0))
            line += std::string(" ") + row.usage;
    return line + " " + c.files_usage + "\n";
}

}  // namespace

std::string usage(std::span<const Command> commands, const Command* only)
{
    // With one command there is nothing to line up with, so its own length is the width and no
    // padding is added.
    if (only != nullptr)
        return "Usage: " + usage_line(*only, std::strlen(only->name)) + "       graypng --help | --version\n";
    std::string text;
    // The empty text marks the first command, which gets the heading; the others get seven spaces,
    // as wide as "Usage: ". Names are padded to 7, so pic gets four spaces, and a longer name
    // needs a larger width here.
    for (const Command& c : commands)
        text += (text.empty() ? "Usage: " : "       ") + usage_line(c, 7);
    return text + "       graypng --help | --version\n";
}

std::string help(std::span<const Command> commands)
{
    std::string text = usage(commands) + "\n";
    // Nine columns leave a 7-letter name two spaces before its summary; a name longer than nine
    // would wrap the count.
    for (const Command& c : commands)
        text += std::string("  ") + c.name + std::string(9 - std::strlen(c.name), ' ') + c.summary + "\n";
    return text + "\n"
                  "Shades: white, light gray, dark gray and black are PNG levels 255, 170, 85 and 0;\n"
                  "a pixel's shade is its light bit + 2 x its dark bit. --plane1 says which plane comes\n"
                  "first in the file: light (the default) or dark. A map is rows of tile indices plus\n"
                  "--map-base, in 1-byte or 2-byte entries (--map-entry, high byte first), 15 a row\n"
                  "(30 of 8 x 8 tiles) for screen unless --columns says otherwise. A sprite frame is\n"
                  "plane 1's rows, plane 2's, then the mask's (bit 1: transparent), or interlaced: each\n"
                  "row's units of mask, plane 1, plane 2; --key leaves transparency to a shade the frame\n"
                  "does not use. --planes=1 makes them black and white (1 black: dark gray and black),\n"
                  "one plane; --tile=8 cuts 8 x 8 tiles.\n"
                  "--dither takes more shades than four (or two) to the nearest (none), by an 8 x 8 Bayer\n"
                  "map (ordered: still when a level scrolls) or by Floyd-Steinberg in linear light.\n";
}

// One option word of the command line, by its row: empty, or what is wrong with it.
static std::string take_option(CommandLine& line, const std::string& word, char* argument)
{
    // Without an equals sign this is npos, and substr then takes the whole word as the name. In
    // --plane1=light it is 8, which leaves the name --plane1 and the value light.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionRow* found = nullptr;
    bool known = false;
    // The search runs on past a match because rows may share a name and differ in their commands.
    // known tells a misspelt option from one that belongs to another command.
    for (const OptionRow& row : option_rows())
        if (name == row.name) {
            known = true;
            if (takes(row, *line.command))
                found = &row;
        }
    if (!known)
        return "unknown option '" + word + "'";
    if (found == nullptr)
        return name + " is not an option of " + line.command->name;
    // A bare equals sign counts as a value here, so an option without one is refused when written
    // with a trailing =.
    if (!found->valued)
        return equals == std::string::npos ? found->take(line, "", argument) : name + " takes no value";
    if (equals == std::string::npos || equals + 1 == word.size())
        return name + " needs a value";
    // The value goes over twice: as a string, and as a pointer into the argv word. The pointer
    // outlives this call, so it can be kept in a const char* field of the line.
    return found->take(line, word.substr(equals + 1), argument + equals + 1);
}

CommandLine parse_command_line(int argc, char** argv, std::span<const Command> commands, const char* version_text)
{
    // line.text points into this string after the return, so it has to be static. It is built
    // once, from the commands of the first call.
    static const std::string help_text = help(commands);
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "--version") {
        // The text is set even when extra words make an error, so a caller has to look at error
        // first. command stays null on this path.
        line.text = name == "--version" ? version_text : help_text.c_str();
        if (argc > 2)
            line.error = name + " takes no arguments";
        return line;
    }
    // The line keeps a pointer into the caller's table, which must outlive it.
    for (const Command& c : commands)
        if (name == c.name)
            line.command = &c;
    if (line.command == nullptr) {
        line.error = "unknown command '" + name + "'";
        return line;
    }
    // The first -- turns this off, and what follows is a file even if it starts with a dash, a
    // second -- included. A lone - is a file too.
    bool options = true;
    for (int i = 2; i < argc; i++) {
        const std::string word = argv[i];
        if (options && word == "--")
            options = false;
        else if (options && word.size() > 1 && word[0] == '-') {
            // The first wrong option ends the parse, leaving the defaults below unset.
            if ((line.error = take_option(line, word, argv[i])) != "")
                return line;
        } else {
            line.files.push_back(argv[i]);
        }
    }
    // One error is reported, the first in this order; a zero frame width or unit stands for an
    // option not given.
    if (line.files.size() != line.command->files)
        line.error = name + " takes " + line.command->takes;
    else if (required_option(*line.command) != nullptr && line.sprites.frame_width == 0)
        line.error = name + " needs --frame=WxH";
    else if (line.sprites.unit != 0 && !line.sprites.interlaced)
        line.error = "--unit goes with --layout=interlaced";
    else if (!line.object_fields.empty() && line.objects == nullptr)
        line.error = "--object-field goes with --objects=FILE";
    // This waits until all words are read, since the tile's side may be set after any other
    // option. A screen's 240 pixels give 240 / 16 = 15 columns or 240 / 8 = 30.
    if (!line.columns_given)
        line.layout.columns = 8 * tile_image_width / line.layout.shape.side;
    // The checks below assign error afresh and would replace one found above.
    if (!line.error.empty())
        return line;
    // The most columns depends on the tile shape, so the limit is tested here, whatever order the
    // options came in.
    if (line.layout.columns > max_map_cells_of(line.layout.shape))
        line.error = "--columns is " + whole_number_rule(1, max_map_cells_of(line.layout.shape)) + ", not '" +
                     std::to_string(line.layout.columns) + "'";
    else if (line.sprites.planes == 1 && line.sprites.transparency != Transparency::white &&
             line.sprites.transparency != Transparency::mask)
        line.error = "--key leaves transparency to a shade of two planes: --planes=1 takes --mask";
    return line;
}
