// graypng's command line: one table of options, each row its name, the commands that take it,
// its part of their usage and how it takes its value; the usage and help printed from it and the
// commands' table; and each word of a run taken as an option of its command or a file.
#include "command_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The whole number from low to high that text is, or -1.
long whole_number(const std::string& text, long low, long high)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long value = std::atol(text.c_str());
    return value >= low && value <= high ? value : -1;
}

std::string whole_number_rule(long low, long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// What a refused value is told: "NAME is RULE, not 'VALUE'".
std::string not_taken(const char* name, const std::string& rule, const std::string& value)
{
    return std::string(name) + " is " + rule + ", not '" + value + "'";
}

// The value's place among the words, or, when it is none of them, -1 with the refusal in refusal.
int chosen(const char* name, const std::string& value, std::initializer_list<const char*> words, std::string& refusal)
{
    int k = 0;
    std::string rule;
    for (const char* word : words) {
        if (value == word)
            return k;
        k++;
        rule += std::string(k == 1 ? "" : k == static_cast<int>(words.size()) ? " or " : ", ") + word;
    }
    refusal = not_taken(name, rule, value);
    return -1;
}

// A whole number from low to high into number, else the refusal.
std::string take_number(const char* name, const std::string& value, long low, long high, long& number,
                        bool two_values = false)
{
    number = whole_number(value, low, high);
    if (number >= 0)
        return "";
    return not_taken(
        name, two_values ? std::to_string(low) + " or " + std::to_string(high) : whole_number_rule(low, high), value);
}

// A file or name given once.
std::string take_once(const char* name, const char*& slot, const char* argument)
{
    if (slot != nullptr)
        return std::string(name) + " goes once";
    slot = argument;
    return "";
}

// Takes the value of a row's option (argument: where the value stands in the run's word): empty,
// or why it cannot be taken.
using Take = std::string (*)(CommandLine& line, const std::string& value, const char* argument);

struct OptionRow {
    const char* name;
    const char* commands;  // the commands that take it, each name followed by a space; "*" every one
    const char* usage;     // its part of their usage lines; empty where another row's part shows it
    bool valued;           // written NAME=VALUE, else NAME alone
    Take take;
};

// In the order their usage shows them.
const OptionRow option_rows[] = {
    {"--plane1", "*", "[--plane1=light|dark]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--plane1", value, {"light", "dark"}, refusal);
         line.plane1 = k == 1 ? Plane1Holds::dark : Plane1Holds::light;
         return refusal;
     }},
    {"--planes", "tiles level screen sprites sheet ", "[--planes=1|2]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--planes", value, {"1", "2"}, refusal);
         if (k >= 0)
             line.layout.shape.planes = line.sprites.planes = static_cast<unsigned>(k + 1);
         return refusal;
     }},
    {"--tile", "tiles level screen ", "[--tile=8|16]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--tile", value, {"8", "16"}, refusal);
         if (k >= 0)
             line.layout.shape.side = k == 0 ? 8 : 16;
         return refusal;
     }},
    {"--dither", "import level sprites bitmap pic ", "[--dither=none|ordered|diffusion]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--dither", value, {"none", "ordered", "diffusion"}, refusal);
         if (k >= 0)
             line.dither = static_cast<Dither>(k);
         return refusal;
     }},
    {"--frame", "sprites sheet ", "[--frame=WxH]", true,
     [](CommandLine& line, const std::string& value, const char*) -> std::string {
         const std::size_t x = value.find('x');
         const long width =
             x == std::string::npos ? -1 : whole_number(value.substr(0, x), min_frame_side, max_frame_side);
         const long height =
             x == std::string::npos ? -1 : whole_number(value.substr(x + 1), min_frame_side, max_frame_side);
         if (width < 0 || height < 0)
             return not_taken(
                 "--frame",
                 "WxH, each side " + std::to_string(min_frame_side) + " to " + std::to_string(max_frame_side), value);
         line.sprites.frame_width = static_cast<unsigned>(width);
         line.sprites.frame_height = static_cast<unsigned>(height);
         return "";
     }},
    {"--layout", "sprites sheet ", "[--layout=planes|interlaced]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         line.sprites.interlaced = chosen("--layout", value, {"planes", "interlaced"}, refusal) == 1;
         return refusal;
     }},
    {"--unit", "sprites sheet ", "[--unit=16]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         if (chosen("--unit", value, {"16"}, refusal) == 0)
             line.sprites.unit = 16;
         return refusal;
     }},
    {"--mask", "sprites sheet ", "[--mask | --key=white|black]", false,
     [](CommandLine& line, const std::string&, const char*) -> std::string {
         if (line.sprites.transparency != Transparency::white)
             return "--mask and --key go apart, and each once";
         line.sprites.transparency = Transparency::mask;
         return "";
     }},
    {"--key", "sprites sheet ", "", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--key", value, {"white", "black"}, refusal);
         if (k >= 0 && line.sprites.transparency != Transparency::white)
             return std::string("--mask and --key go apart, and each once");
         if (k >= 0)
             line.sprites.transparency = k == 0 ? Transparency::key_white : Transparency::key_black;
         return refusal;
     }},
    {"--columns", "screen ", "[--columns=N]", true,
     [](CommandLine& line, const std::string& value, const char*) -> std::string {
         const long columns = whole_number(value, 1, max_map_side / 8);
         if (columns < 0)  // the most are those of the tiles given so far; the check after the words has the last
             return not_taken("--columns", whole_number_rule(1, max_map_cells_of(line.layout.shape)), value);
         line.layout.columns = static_cast<unsigned>(columns);
         line.columns_given = true;
         return "";
     }},
    {"--columns", "sheet ", "[--columns=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long columns = 0;
         std::string refusal = take_number("--columns", value, 1, max_sheet_side, columns);
         line.sheet_columns = static_cast<unsigned>(std::max(columns, 0l));
         return refusal;
     }},
    {"--map-entry", "level screen ", "[--map-entry=1|2]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long size = 0;
         std::string refusal = take_number("--map-entry", value, 1, 2, size, true);
         if (refusal.empty())
             line.layout.entry_size = static_cast<unsigned>(size);
         return refusal;
     }},
    {"--map-base", "level screen ", "[--map-base=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long base = 0;
         std::string refusal = take_number("--map-base", value, 0, max_map_entry(2), base);
         if (refusal.empty())
             line.layout.base = static_cast<unsigned>(base);
         return refusal;
     }},
    {"--tiles-from", "level ", "[--tiles-from=SET]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         line.tiles_from = argument;
         return std::string();
     }},
    {"--max-tiles", "level ", "[--max-tiles=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long most = 0;
         std::string refusal = take_number("--max-tiles", value, 1, static_cast<long>(max_map_tiles), most);
         if (refusal.empty())
             line.max_tiles = static_cast<std::size_t>(most);
         return refusal;
     }},
    {"--deps", "level ", "[--deps=FILE]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--deps", line.deps, argument);
     }},
    {"--map-size", "level ", "[--map-size=FILE]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--map-size", line.map_size, argument);
     }},
    {"--layer", "level ", "[--layer=NAME]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--layer", line.layer, argument);
     }},
    {"--property", "level ", "[--property=NAME:FILE]...", true,
     [](CommandLine& line, const std::string& value, const char* argument) -> std::string {
         const std::size_t colon = value.find(':');
         if (colon == 0 || colon == std::string::npos || colon + 1 == value.size())
             return "--property is NAME:FILE, not '" + value + "'";
         line.properties.push_back({value.substr(0, colon), argument + colon + 1});
         return "";
     }},
    {"--objects", "level ", "[--objects=FILE [--object-field=NAME]...]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--objects", line.objects, argument);
     }},
    {"--object-field", "level ", "", true,
     [](CommandLine& line, const std::string& value, const char*) {
         line.object_fields.push_back(value);
         return std::string();
     }},
};

bool takes(const OptionRow& row, const Command& command)
{
    if (std::strcmp(row.commands, "*") == 0)
        return true;
    const std::string listed = row.commands, name = std::string(command.name) + ' ';
    for (std::size_t at = 0; (at = listed.find(name, at)) != std::string::npos; at++)
        if (at == 0 || listed[at - 1] == ' ')
            return true;
    return false;
}

// The option a command must be given, shown first and without its brackets: sheet's --frame.
const char* required_option(const Command& command)
{
    return std::strcmp(command.name, "sheet") == 0 ? "--frame" : nullptr;
}

// A command's line of the usage: its name, its options and its files.
std::string usage_line(const Command& c, std::size_t name_width)
{
    std::string line = std::string("graypng ") + c.name + std::string(name_width - std::strlen(c.name), ' ');
    const char* required = required_option(c);
    // Every command's options, then the one the command requires, then the rest.
    for (const OptionRow& row : option_rows)
        if (std::strcmp(row.commands, "*") == 0)
            line += std::string(" ") + row.usage;
    for (const OptionRow& row : option_rows)
        if (required != nullptr && std::strcmp(row.name, required) == 0)
            line += ' ' + std::string(row.usage + 1, std::strlen(row.usage) - 2);
    for (const OptionRow& row : option_rows)
        if (takes(row, c) && std::strcmp(row.commands, "*") != 0 && *row.usage != '\0' &&
            (required == nullptr || std::strcmp(row.name, required) != 0))
            line += std::string(" ") + row.usage;
    return line + " " + c.files_usage + "\n";
}

}  // namespace

std::string usage(std::span<const Command> commands, const Command* only)
{
    if (only != nullptr)
        return "Usage: " + usage_line(*only, std::strlen(only->name)) + "       graypng --help | --version\n";
    std::string text;
    for (const Command& c : commands)
        text += (text.empty() ? "Usage: " : "       ") + usage_line(c, 7);
    return text + "       graypng --help | --version\n";
}

std::string help(std::span<const Command> commands)
{
    std::string text = usage(commands) + "\n";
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
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionRow* found = nullptr;
    bool known = false;
    for (const OptionRow& row : option_rows)
        if (name == row.name) {
            known = true;
            if (takes(row, *line.command))
                found = &row;
        }
    if (!known)
        return "unknown option '" + word + "'";
    if (found == nullptr)
        return name + " is not an option of " + line.command->name;
    if (!found->valued)
        return equals == std::string::npos ? found->take(line, "", argument) : name + " takes no value";
    if (equals == std::string::npos || equals + 1 == word.size())
        return name + " needs a value";
    return found->take(line, word.substr(equals + 1), argument + equals + 1);
}

CommandLine parse_command_line(int argc, char** argv, std::span<const Command> commands, const char* version_text)
{
    static const std::string help_text = help(commands);
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "--version") {
        line.text = name == "--version" ? version_text : help_text.c_str();
        if (argc > 2)
            line.error = name + " takes no arguments";
        return line;
    }
    for (const Command& c : commands)
        if (name == c.name)
            line.command = &c;
    if (line.command == nullptr) {
        line.error = "unknown command '" + name + "'";
        return line;
    }
    bool options = true;
    for (int i = 2; i < argc; i++) {
        const std::string word = argv[i];
        if (options && word == "--")
            options = false;
        else if (options && word.size() > 1 && word[0] == '-') {
            if ((line.error = take_option(line, word, argv[i])) != "")
                return line;
        } else {
            line.files.push_back(argv[i]);
        }
    }
    if (line.files.size() != line.command->files)
        line.error = name + " takes " + line.command->takes;
    else if (required_option(*line.command) != nullptr && line.sprites.frame_width == 0)
        line.error = name + " needs --frame=WxH";
    else if (line.sprites.unit != 0 && !line.sprites.interlaced)
        line.error = "--unit goes with --layout=interlaced";
    else if (!line.object_fields.empty() && line.objects == nullptr)
        line.error = "--object-field goes with --objects=FILE";
    if (!line.columns_given)
        line.layout.columns = 8 * tile_image_width / line.layout.shape.side;
    if (!line.error.empty())
        return line;
    if (line.layout.columns > max_map_cells_of(line.layout.shape))
        line.error = "--columns is " + whole_number_rule(1, max_map_cells_of(line.layout.shape)) + ", not '" +
                     std::to_string(line.layout.columns) + "'";
    else if (line.sprites.planes == 1 && line.sprites.transparency != Transparency::white &&
             line.sprites.transparency != Transparency::mask)
        line.error = "--key leaves transparency to a shade of two planes: --planes=1 takes --mask";
    return line;
}
