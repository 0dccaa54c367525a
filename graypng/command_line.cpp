// graypng's command line: usage and help from the table of commands, and each word of a run
// taken as an option of its command or a file.
#include "command_line.hpp"

#include <cstdlib>
#include <cstring>

// Makes the usage and help from the table of commands, and parses argv into a CommandLine. The
// command is found first, because its option bits decide which words take_option accepts;
// take_option offers a word to the sprite and level parsers before it tries its own tables.
// Failures travel as text in line.error, and the first option that cannot be taken ends the parse.
// Rules that join several words wait until all have been read. The result points into argv and the
// table, so both must outlive it.
std::string usage(std::span<const Command> commands)
{
    std::string text;
    // The padding lines up the column after the names. Its count is unsigned, so a name may have
    // at most 7 characters: a longer one would wrap the count round and the string constructor
    // would throw.
    for (const Command& c : commands)
        text += std::string(text.empty() ? "Usage: " : "       ") + "graypng " + c.name +
                std::string(7 - std::strlen(c.name), ' ') + " [--plane1=light|dark] " + c.arguments + "\n";
    return text + "       graypng --help | --version\n";
}

std::string help(std::span<const Command> commands)
{
    std::string text = usage(commands) + "\n";
    // The same padding rule as in usage, with a column of 9.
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

// The whole number from low to high that text is, or -1.
static long whole_number(const std::string& text, long low, long high)
{
    // Six digits at most keep atol within a long, and digits alone rule out signs and spaces.
    // Leading zeros pass: "007" is 7. As no negative number can be read, -1 is free to mean
    // failure, provided low is not negative.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long value = std::atol(text.c_str());
    return value >= low && value <= high ? value : -1;
}

// The sprite commands' options: 1 when the word is one and taken, 0 when it is none of them, -1
// (line.error set) when it cannot be taken.
static std::string whole_number_rule(long low, long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// Options with a value are matched on the part before the '=', those without on the whole word, so
// "--mask=x" matches nothing here and comes back as 0.
static int take_sprite_option(CommandLine& line, const std::string& word)
{
    SpriteLayout& sprites = line.sprites;
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
    // Returning -1 lets a branch set the message and leave in one statement.
    const auto refuse = [&](const std::string& rule) {
        line.error = name + " is " + rule + ", not '" + value + "'";
        return -1;
    };
    // A bare "--frame" does not match and ends as an unknown option; "--frame=" has already been
    // refused by take_option.
    if (name == "--frame" && equals != std::string::npos) {
        // The split is at the first x: "16x24" gives "16" and "24", while "16x24x2" leaves "24x2",
        // which whole_number refuses. The layout is changed only once both sides are good.
        const std::size_t x = value.find('x');
        const long width =
            x == std::string::npos ? -1 : whole_number(value.substr(0, x), min_frame_side, max_frame_side);
        const long height =
            x == std::string::npos ? -1 : whole_number(value.substr(x + 1), min_frame_side, max_frame_side);
        if (width < 0 || height < 0)
            return refuse("WxH, each side " + std::to_string(min_frame_side) + " to " + std::to_string(max_frame_side));
        sprites.frame_width = static_cast<unsigned>(width);
        sprites.frame_height = static_cast<unsigned>(height);
    } else if (name == "--layout" && equals != std::string::npos) {
        if (value != "planes" && value != "interlaced")
            return refuse("planes or interlaced");
        sprites.interlaced = value == "interlaced";
    } else if (word == "--unit=16") {
        sprites.unit = 16;
    } else if (name == "--unit") {
        return refuse("16");
    } else if (word == "--mask" || name == "--key") {
        if (name == "--key" && value != "white" && value != "black")
            return refuse("white or black");
        // Transparency::white doubles as "not given yet", so a second --mask or --key is refused
        // in either order, even when it repeats the first.
        if (sprites.transparency != Transparency::white) {
            line.error = "--mask and --key go apart, and each once";
            return -1;
        }
        sprites.transparency = word == "--mask"   ? Transparency::mask
                               : value == "white" ? Transparency::key_white
                                                  : Transparency::key_black;
    } else if (name == "--columns" && (line.command->options & takes_sheet_columns)) {
        // For a command with takes_sheet_columns the number goes to sheet_columns; for others the
        // word falls through to take_option's numeric table, where --columns sets the map's
        // layout.
        const long columns = whole_number(value, 1, max_sheet_side);
        if (columns < 0)
            return refuse(whole_number_rule(1, max_sheet_side));
        line.sheet_columns = static_cast<unsigned>(columns);
    } else {
        return 0;
    }
    return 1;
}

// level's options beyond the map's layout, as take_sprite_option takes the sprites'.
static int take_level_option(CommandLine& line, const std::string& word, char* argument)
{
    const std::size_t equals = word.find('=');
    // Every option here needs a value, so a word without one is left for take_option to report.
    if (equals == std::string::npos || equals + 1 == word.size())
        return 0;
    const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    // The stored file and layer names point into argv, not into word or value, which are gone when
    // parsing moves on.
    char* after = argument + equals + 1;
    // A null slot means the option has not been given, so a repeat is caught without a separate
    // flag. --max-tiles does not use this: its last value stands.
    const auto once = [&](const char*& slot) {
        if (slot != nullptr) {
            line.error = name + " goes once";
            return -1;
        }
        slot = after;
        return 1;
    };
    if (name == "--max-tiles") {
        const long most = whole_number(value, 1, static_cast<long>(max_map_tiles));
        if (most < 0) {
            line.error =
                "--max-tiles is " + whole_number_rule(1, static_cast<long>(max_map_tiles)) + ", not '" + value + "'";
            return -1;
        }
        line.max_tiles = static_cast<std::size_t>(most);
        return 1;
    }
    if (name == "--deps")
        return once(line.deps);
    if (name == "--layer")
        return once(line.layer);
    if (name == "--objects")
        return once(line.objects);
    if (name == "--object-field") {
        line.object_fields.push_back(value);
        return 1;
    }
    if (name == "--property") {
        // Only the first colon divides, so a file name may hold more: "solid:a:b" is the property
        // solid and the file "a:b". Offsets in value are also offsets from after, which is why
        // colon + 1 finds the file in argv.
        const std::size_t colon = value.find(':');
        if (colon == 0 || colon == std::string::npos || colon + 1 == value.size()) {
            line.error = "--property is NAME:FILE, not '" + value + "'";
            return -1;
        }
        line.properties.push_back({value.substr(0, colon), after + colon + 1});
        return 1;
    }
    return 0;
}

// One option word of the command line: false, with line.error set, when it cannot be taken.
static bool take_option(CommandLine& line, const std::string& word, char* argument)
{
    // Each row names the MapLayout member its number goes to, so one loop serves them all.
    struct Numeric {
        const char* prefix;
        Option option;
        long low, high;
        unsigned MapLayout::*field;
        bool either;  // the rule is "LOW or HIGH", not a range
    };
    // The limit for --columns is the one for 8-pixel tiles, the smallest, because a --tile later
    // on the line can still change the size.
    static const Numeric numerics[] = {
        {"--map-entry=", takes_map_entry, 1, 2, &MapLayout::entry_size, true},
        {"--map-base=", takes_map_base, 0, 65535, &MapLayout::base, false},
        {"--columns=", takes_columns, 1, max_map_side / 8, &MapLayout::columns, false},
    };
    // An option the command takes, written with '=' and nothing after it.
    struct Named {
        const char* name;
        unsigned options;  // the commands that take it: any of these, or all (0)
    };
    static const Named valued[] = {
        {"--plane1", 0},
        {"--map-entry", takes_map_entry},
        {"--map-base", takes_map_base},
        {"--columns", takes_columns | takes_sheet_columns},
        {"--tiles-from", takes_tiles_from},
        {"--frame", takes_sprite_layout},
        {"--layout", takes_sprite_layout},
        {"--unit", takes_sprite_layout},
        {"--key", takes_sprite_layout},
        {"--max-tiles", takes_level_extras},
        {"--deps", takes_level_extras},
        {"--layer", takes_level_extras},
        {"--property", takes_level_extras},
        {"--objects", takes_level_extras},
        {"--object-field", takes_level_extras},
        {"--planes", takes_planes},
        {"--tile", takes_tile},
        {"--dither", takes_dither},
    };
    const unsigned accepted = line.command->options;
    // This runs before the parsers below so that an empty value gets its own message: "--key="
    // needs a value, rather than being told it is neither white nor black. An option the command
    // does not take is passed over and ends as unknown.
    for (const Named& v : valued)
        if (word.size() == std::strlen(v.name) + 1 && word.rfind(v.name, 0) == 0 && word.back() == '=' &&
            (v.options == 0 || (accepted & v.options))) {
            line.error = std::string(v.name) + " needs a value";
            return false;
        }
    // A 0 lets the word go on to the next parser; 1 and -1 both settle it, as true and false.
    if (accepted & takes_sprite_layout)
        if (const int taken = take_sprite_option(line, word); taken != 0)
            return taken > 0;
    if (accepted & takes_level_extras)
        if (const int taken = take_level_option(line, word, argument); taken != 0)
            return taken > 0;
    // The options of a word from a few.
    struct Choice {
        const char* prefix;
        Option option;
        const char* rule;
        const char* words[3];
    };
    // A word's position is its meaning: k + 1 planes, side 8 or 16, or k cast to Dither. The
    // dither words must therefore stand in the order of Dither's values.
    static const Choice choices[] = {
        {"--planes=", takes_planes, "1 or 2", {"1", "2", nullptr}},
        {"--tile=", takes_tile, "8 or 16", {"8", "16", nullptr}},
        {"--dither=", takes_dither, "none, ordered or diffusion", {"none", "ordered", "diffusion"}},
    };
    for (const Choice& c : choices) {
        if (word.rfind(c.prefix, 0) != 0 || !(accepted & c.option))
            continue;
        const std::string value = word.substr(std::strlen(c.prefix));
        unsigned k = 0;
        // Null entries fill up the shorter lists and are stepped over. Testing k < 3 first keeps
        // the loop inside the array, and k == 3 means no word matched.
        while (k < 3 && (c.words[k] == nullptr || value != c.words[k]))
            k++;
        if (k == 3) {
            line.error = std::string(c.prefix, std::strlen(c.prefix) - 1) + " is " + c.rule + ", not '" + value + "'";
            return false;
        }
        // Maps and sprites keep their plane counts apart, so both are set and the command can read
        // either.
        if (c.option == takes_planes)
            line.layout.shape.planes = line.sprites.planes = k + 1;
        else if (c.option == takes_tile)
            line.layout.shape.side = k == 0 ? 8 : 16;
        else
            line.dither = static_cast<Dither>(k);
        return true;
    }
    if (word.rfind("--plane1=", 0) == 0) {
        const std::string value = word.substr(9);
        if (value != "light" && value != "dark") {
            line.error = "--plane1 is light or dark, not '" + value + "'";
            return false;
        }
        line.plane1 = value == "light" ? Plane1Holds::light : Plane1Holds::dark;
        return true;
    }
    for (const Numeric& n : numerics) {
        if (word.rfind(n.prefix, 0) != 0 || !(accepted & n.option))
            continue;
        const std::string value = word.substr(std::strlen(n.prefix));
        const long number = whole_number(value, n.low, n.high);
        if (number < 0) {
            // The most columns are those of the tiles given so far (the check after the words has
            // the last word).
            const long high = n.field == &MapLayout::columns ? max_map_cells_of(line.layout.shape) : n.high;
            // With either set, the range is just its two ends, so "1 or 2" says the same as 1 to
            // 2.
            const std::string rule =
                n.either ? std::to_string(n.low) + " or " + std::to_string(n.high) : whole_number_rule(n.low, high);
            line.error = std::string(n.prefix, std::strlen(n.prefix) - 1) + " is " + rule + ", not '" + value + "'";
            return false;
        }
        line.layout.*n.field = static_cast<unsigned>(number);
        // The OR keeps the flag once set; a plain assignment would let a later --map-base clear it
        // and the default columns replace the user's.
        line.columns_given = line.columns_given || n.field == &MapLayout::columns;
        return true;
    }
    if (word.rfind("--tiles-from=", 0) == 0 && (accepted & takes_tiles_from) && word.size() > 13) {
        line.tiles_from = argument + 13;
        return true;
    }
    // A known option that this command does not take also ends here.
    line.error = "unknown option '" + word + "'";
    return false;
}

CommandLine parse_command_line(int argc, char** argv, std::span<const Command> commands, const char* version_text)
{
    // Static because line.text points into it after the return. It is built on the first call,
    // from that call's table.
    static const std::string help_text = help(commands);
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "--version") {
        line.text = name == "--version" ? version_text : help_text.c_str();
        // Here text and error are both set, so a caller has to look at error first.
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
    // The first "--" turns options off, and what follows is a file even if it starts with '-'. A
    // lone "-" is a file at any place.
    bool options = true;
    for (int i = 2; i < argc; i++) {
        const std::string word = argv[i];
        if (options && word == "--")
            options = false;
        else if (options && word.size() > 1 && word[0] == '-') {
            if (!take_option(line, word, argv[i]))
                return line;
        } else {
            line.files.push_back(argv[i]);
        }
    }
    // Only the first failure is told, the file count before the rest. These rules hold whatever
    // the order of the words: --unit=16 may come before --layout=interlaced, and --object-field
    // before --objects.
    if (line.files.size() != line.command->files)
        line.error = name + " takes " + line.command->takes;
    else if ((line.command->options & takes_sheet_columns) && line.sprites.frame_width == 0)
        line.error = name + " needs --frame=WxH";
    else if (line.sprites.unit != 0 && !line.sprites.interlaced)
        line.error = "--unit goes with --layout=interlaced";
    else if (!line.object_fields.empty() && line.objects == nullptr)
        line.error = "--object-field goes with --objects=FILE";
    // The default waits for the last word because it depends on --tile: half as many columns for
    // 16-pixel tiles as for 8-pixel ones.
    if (!line.columns_given)
        line.layout.columns = 8 * tile_image_width / line.layout.shape.side;
    // Leaving here keeps the checks below from replacing a message already set.
    if (!line.error.empty())
        return line;
    // Checked again now that the tile size is final, as a count that passed the 8-pixel limit may
    // be too many for 16-pixel tiles. The --key rule waits likewise, since --planes=1 may follow
    // --key.
    if (line.layout.columns > max_map_cells_of(line.layout.shape))
        line.error = "--columns is " + whole_number_rule(1, max_map_cells_of(line.layout.shape)) + ", not '" +
                     std::to_string(line.layout.columns) + "'";
    else if (line.sprites.planes == 1 && line.sprites.transparency != Transparency::white &&
             line.sprites.transparency != Transparency::mask)
        line.error = "--key leaves transparency to a shade of two planes: --planes=1 takes --mask";
    return line;
}
