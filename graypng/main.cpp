// graypng: brings PNG pictures in as the kit's two-plane images and levels, and shows two-plane
// images, big sprites, tile sets and maps as PNG. Silent on success; each error is one line on
// standard error. The whole input is read and checked before any output is made, and an output
// takes its new contents only when the run succeeds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "big_sprite.hpp"
#include "level.hpp"
#include "png.hpp"
#include "shades.hpp"
#include "sprites.hpp"
#include "streams.hpp"
#include "strips.hpp"
#include "tiles.hpp"

// The options a command takes, beside --plane1, which they all take.
enum Option : unsigned {
    takes_map_entry = 1,
    takes_map_base = 2,
    takes_tiles_from = 4,
    takes_columns = 8,
    takes_sprite_layout = 16,  // --frame, --layout, --unit, --mask, --key
    takes_sheet_columns = 32,
};

struct CommandLine;

// What a command made: its outputs' names and bytes, or the file and the reason it failed.
struct Made {
    std::vector<std::pair<const char*, Bytes>> outputs;
    const char* file = nullptr;
    std::string refusal;
};

struct Command {
    const char* name;
    const char* arguments;  // its usage after [--plane1=light|dark]
    const char* summary;    // its line of --help
    const char* takes;      // its files, as a command line without them is told
    unsigned files;         // inputs, then outputs
    unsigned options;
    Made (*make)(const CommandLine& line);
    // For the commands that show a file of the kit: its reader, the most bytes it looks at, and,
    // for a file that is exactly its records, what it is called.
    ReadImage (*reader)(const unsigned char* data, std::size_t length);
    std::size_t limit;
    const char* kind;
};

struct CommandLine {
    const Command* command = nullptr;  // null for --help and --version
    const char* text = nullptr;        // what --help or --version prints
    Plane1Holds plane1 = Plane1Holds::light;
    MapLayout layout;
    SpriteLayout sprites;
    unsigned sheet_columns = 0;  // 0: every frame in one row
    const char* tiles_from = nullptr;
    std::vector<const char*> files;
    std::string error;  // what is wrong with it, or empty
};

static Made run_import(const CommandLine& line);
static Made run_show(const CommandLine& line);
static Made run_level(const CommandLine& line);
static Made run_screen(const CommandLine& line);
static Made run_sprites(const CommandLine& line);
static Made run_sheet(const CommandLine& line);

static const char input_and_output[] = "an input file and an output file";
static const Command commands[] = {
    {"import", "INPUT.png OUTPUT", "PNG -> two-plane grayscale image (what pelbrix and tessor read)", input_and_output,
     2, 0, run_import, nullptr, 0, nullptr},
    {"export", "INPUT OUTPUT.png", "two-plane grayscale image -> PNG", input_and_output, 2, 0, run_show,
     read_grayscale_file, max_grayscale_file, nullptr},
    {"sprite", "INPUT OUTPUT.png", "pelbrix's big sprite -> PNG", input_and_output, 2, 0, run_show, read_big_sprite,
     max_big_sprite_file, "big sprite"},
    {"tiles", "INPUT OUTPUT.png", "tessor's or a level's tile set -> PNG, 15 tiles a row", input_and_output, 2, 0,
     run_show, read_tile_set, max_map_tile_file, "tile set"},
    {"level", "[--map-entry=1|2] [--map-base=N] [--tiles-from=SET] INPUT.png TILES MAP",
     "PNG of any size -> tile set and map, each distinct 16 x 16 tile once", "a PNG, a tile file and a map", 3,
     takes_map_entry | takes_map_base | takes_tiles_from, run_level, nullptr, 0, nullptr},
    {"screen", "[--columns=N] [--map-entry=1|2] [--map-base=N] TILES MAP OUTPUT.png",
     "tile set and map -> PNG, the picture the map draws", "a tile file, a map and a PNG", 3,
     takes_columns | takes_map_entry | takes_map_base, run_screen, nullptr, 0, nullptr},
    {"sprites", "[--frame=WxH] [--layout=planes|interlaced] [--unit=16] [--mask | --key=white|black] INPUT.png OUTPUT",
     "PNG sheet -> sprite frames: planes and mask as the grey sprite routines take them", input_and_output, 2,
     takes_sprite_layout, run_sprites, nullptr, 0, nullptr},
    {"sheet",
     "--frame=WxH [--layout=planes|interlaced] [--unit=16] [--mask | --key=white|black] [--columns=N] INPUT "
     "OUTPUT.png",
     "sprite frames -> PNG sheet with transparency", input_and_output, 2, takes_sprite_layout | takes_sheet_columns,
     run_sheet, nullptr, 0, nullptr},
};

static std::string usage()
{
    std::string text;
    for (const Command& c : commands)
        text += std::string(text.empty() ? "Usage: " : "       ") + "graypng " + c.name +
                std::string(7 - std::strlen(c.name), ' ') + " [--plane1=light|dark] " + c.arguments + "\n";
    return text + "       graypng --help | --version\n";
}

static std::string help()
{
    std::string text = usage() + "\n";
    for (const Command& c : commands)
        text += std::string("  ") + c.name + std::string(9 - std::strlen(c.name), ' ') + c.summary + "\n";
    return text + "\n"
                  "Shades: white, light gray, dark gray and black are PNG levels 255, 170, 85 and 0;\n"
                  "a pixel's shade is its light bit + 2 x its dark bit. --plane1 says which plane comes\n"
                  "first in the file: light (the default) or dark. A map is rows of tile indices plus\n"
                  "--map-base, in 1-byte or 2-byte entries (--map-entry, high byte first), 15 a row\n"
                  "for screen unless --columns says otherwise. A sprite frame is plane 1's rows, plane 2's,\n"
                  "then the mask's (bit 1: transparent), or interlaced: each row's units of mask, plane 1,\n"
                  "plane 2; --key leaves transparency to a shade the frame does not use.\n";
}

// The whole number from low to high that text is, or -1.
static long whole_number(const std::string& text, long low, long high)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long value = std::atol(text.c_str());
    return value >= low && value <= high ? value : -1;
}

// The sprite commands' options: 1 when the word is one and taken, 0 when it is none of them, -1
// (line.error set) when it cannot be taken.
static int take_sprite_option(CommandLine& line, const std::string& word)
{
    SpriteLayout& sprites = line.sprites;
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
    const auto refuse = [&](const std::string& rule) {
        line.error = name + " is " + rule + ", not '" + value + "'";
        return -1;
    };
    if (name == "--frame" && equals != std::string::npos) {
        const std::size_t x = value.find('x');
        const long width = x == std::string::npos ? -1 : whole_number(value.substr(0, x), 1, max_frame_side);
        const long height = x == std::string::npos ? -1 : whole_number(value.substr(x + 1), 1, max_frame_side);
        if (width < 0 || height < 0)
            return refuse("WxH, each side 1 to 256");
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
        if (sprites.transparency != Transparency::white) {
            line.error = "--mask and --key go apart, and each once";
            return -1;
        }
        sprites.transparency = word == "--mask"   ? Transparency::mask
                               : value == "white" ? Transparency::key_white
                                                  : Transparency::key_black;
    } else if (name == "--columns" && (line.command->options & takes_sheet_columns)) {
        const long columns = whole_number(value, 1, max_sheet_side);
        if (columns < 0)
            return refuse("a whole number from 1 to 16384");
        line.sheet_columns = static_cast<unsigned>(columns);
    } else {
        return 0;
    }
    return 1;
}

// One option word of the command line: false, with line.error set, when it cannot be taken.
static bool take_option(CommandLine& line, const std::string& word, char* argument)
{
    struct Numeric {
        const char* prefix;
        Option option;
        long low, high;
        unsigned MapLayout::*field;
        const char* rule;
    };
    static const Numeric numerics[] = {
        {"--map-entry=", takes_map_entry, 1, 2, &MapLayout::entry_size, "1 or 2"},
        {"--map-base=", takes_map_base, 0, 65535, &MapLayout::base, "a whole number from 0 to 65535"},
        {"--columns=", takes_columns, 1, max_map_cells, &MapLayout::columns, "a whole number from 1 to 1024"},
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
    };
    const unsigned accepted = line.command->options;
    for (const Named& v : valued)
        if (word.size() == std::strlen(v.name) + 1 && word.rfind(v.name, 0) == 0 && word.back() == '=' &&
            (v.options == 0 || (accepted & v.options))) {
            line.error = std::string(v.name) + " needs a value";
            return false;
        }
    if (accepted & takes_sprite_layout)
        if (const int taken = take_sprite_option(line, word); taken != 0)
            return taken > 0;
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
            line.error = std::string(n.prefix, std::strlen(n.prefix) - 1) + " is " + n.rule + ", not '" + value + "'";
            return false;
        }
        line.layout.*n.field = static_cast<unsigned>(number);
        return true;
    }
    if (word.rfind("--tiles-from=", 0) == 0 && (accepted & takes_tiles_from) && word.size() > 13) {
        line.tiles_from = argument + 13;
        return true;
    }
    line.error = "unknown option '" + word + "'";
    return false;
}

static CommandLine parse_command_line(int argc, char** argv)
{
    static const std::string help_text = help();
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "--version") {
        line.text = name == "--version" ? "graypng " KIT_VERSION "\n" : help_text.c_str();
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
            if (!take_option(line, word, argv[i]))
                return line;
        } else {
            line.files.push_back(argv[i]);
        }
    }
    if (line.files.size() != line.command->files)
        line.error = name + " takes " + line.command->takes;
    else if ((line.command->options & takes_sheet_columns) && line.sprites.frame_width == 0)
        line.error = name + " needs --frame=WxH";
    else if (line.sprites.unit != 0 && !line.sprites.interlaced)
        line.error = "--unit goes with --layout=interlaced";
    return line;
}

static Made refused(const char* file, std::string reason)
{
    Made made;
    made.file = file;
    made.refusal = std::move(reason);
    return made;
}

// Up to limit + 1 bytes of the file, so that a longer file shows; the system's reason it cannot
// be read, or empty.
static std::string read_input(const char* path, std::size_t limit, Bytes& data)
{
    const int error = read_file_up_to(path, limit + 1, data);
    return error != 0 ? std::strerror(error) : "";
}

static Made made_one(const char* output, Bytes bytes)
{
    Made made;
    made.outputs.emplace_back(output, std::move(bytes));
    return made;
}

// A PNG made, or the encoder's refusal naming the output.
static Made made_png(const char* output, EncodedPng png)
{
    return png.refusal.empty() ? made_one(output, std::move(png.bytes)) : refused(output, png.refusal);
}

static Made shown_as_png(const char* output, const GrayscalePlanes& image, Plane1Holds plane1)
{
    return made_png(output, encode_gray2_png(gray2_rows(image, plane1), 8 * image.width, image.height));
}

static Made run_import(const CommandLine& line)
{
    std::FILE* in = open_file(line.files[0], "rb");
    if (in == nullptr)
        return refused(line.files[0], std::strerror(errno));
    const DecodedPlanes png = decode_png_planes(in, import_size_refusal, line.plane1);
    std::fclose(in);
    if (!png.refusal.empty())
        return refused(line.files[0], png.refusal);
    return made_one(line.files[1], grayscale_file(png.image));
}

static Made run_show(const CommandLine& line)
{
    const Command& c = *line.command;
    Bytes data;
    const std::string unread = read_input(line.files[0], c.limit, data);
    if (!unread.empty())
        return refused(line.files[0], unread);
    if (data.size() > c.limit && c.kind != nullptr)
        return refused(line.files[0], "the file has more than " + std::to_string(c.limit) + " bytes, more than any " +
                                          c.kind + " has");
    data.resize(std::min(data.size(), c.limit));
    const ReadImage file = c.reader(data.data(), data.size());
    if (!file.refusal.empty())
        return refused(line.files[0], file.refusal);
    return shown_as_png(line.files[1], file.image, line.plane1);
}

// A tile file's records, at most as many as a map entry can name.
static std::string read_tile_file(const char* path, Bytes& tiles)
{
    const std::string unread = read_input(path, max_map_tile_file, tiles);
    if (!unread.empty())
        return unread;
    if (tiles.size() > max_map_tile_file)
        return "the file has more than " + std::to_string(max_map_tile_file) + " bytes, more tiles than a map can name";
    return tile_file_refusal(tiles.size());
}

static Made run_level(const CommandLine& line)
{
    Bytes first_tiles;
    if (line.tiles_from != nullptr) {
        const std::string refusal = read_tile_file(line.tiles_from, first_tiles);
        if (!refusal.empty())
            return refused(line.tiles_from, refusal);
    }
    std::FILE* in = open_file(line.files[0], "rb");
    if (in == nullptr)
        return refused(line.files[0], std::strerror(errno));
    Level level = make_level(in, first_tiles, line.tiles_from != nullptr,
                             LevelOptions{line.plane1, line.layout.entry_size, line.layout.base});
    std::fclose(in);
    if (!level.refusal.empty())
        return refused(line.files[0], level.refusal);
    Made made;
    made.outputs.emplace_back(line.files[1], std::move(level.tiles));
    made.outputs.emplace_back(line.files[2], std::move(level.map));
    return made;
}

static Made run_screen(const CommandLine& line)
{
    Bytes tiles, map;
    std::string refusal = read_tile_file(line.files[0], tiles);
    if (!refusal.empty())
        return refused(line.files[0], refusal);
    // The most rows a picture can have, and one byte more to show a map that is longer.
    const std::size_t map_limit =
        static_cast<std::size_t>(max_map_cells) * line.layout.columns * line.layout.entry_size;
    refusal = read_input(line.files[1], map_limit, map);
    if (!refusal.empty())
        return refused(line.files[1], refusal);
    const MapPicture picture = check_tile_map(tiles.size(), map.data(), map.size(), line.layout);
    if (!picture.refusal.empty())
        return refused(picture.tiles_refused ? line.files[0] : line.files[1], picture.refusal);
    // A strip of 16 rows at a time, into the encoder a row at a time: no picture is held whole.
    const Strips strips{16, picture.image.height, false};
    GrayscalePlanes strip;
    strip.width = picture.image.width;
    strip.height = rows_held(strips);
    strip.plane1.assign(static_cast<std::size_t>(strip.width) * strip.height, 0);
    strip.plane2.assign(strip.plane1.size(), 0);
    Bytes row(2 * static_cast<std::size_t>(strip.width));
    const auto row_at = [&](unsigned y) {
        row_wanted(strips, y,
                   [&](unsigned top) { draw_map_row(tiles.data(), map.data(), line.layout, top / 16, strip, 0); });
        const std::size_t at = static_cast<std::size_t>(held_row(strips, y)) * strip.width;
        gray2_row(light_plane(strip, line.plane1).data() + at, dark_plane(strip, line.plane1).data() + at, strip.width,
                  row.data());
        return row.data();
    };
    return made_png(line.files[2], encode_gray2_png_rows(row_at, 8 * picture.image.width, picture.image.height));
}

static Made run_sprites(const CommandLine& line)
{
    std::FILE* in = open_file(line.files[0], "rb");
    if (in == nullptr)
        return refused(line.files[0], std::strerror(errno));
    SpriteLayout layout = line.sprites;
    layout.plane1 = line.plane1;
    Sprites sprites = make_sprites(in, layout);
    std::fclose(in);
    if (!sprites.refusal.empty())
        return refused(line.files[0], sprites.refusal);
    return made_one(line.files[1], std::move(sprites.bytes));
}

static Made run_sheet(const CommandLine& line)
{
    SpriteLayout layout = line.sprites;
    layout.plane1 = line.plane1;
    if (const std::string refusal = frame_refusal(layout); !refusal.empty())
        return refused(line.files[0], refusal);
    // The frames of the largest sheet, and a byte more to show a file too long for any.
    const std::size_t limit = static_cast<std::size_t>(max_sheet_side / layout.frame_width) *
                              (max_sheet_side / layout.frame_height) * frame_bytes(layout);
    Bytes data;
    const std::string unread = read_input(line.files[0], limit, data);
    if (!unread.empty())
        return refused(line.files[0], unread);
    if (data.size() > limit)
        return refused(line.files[0],
                       "the file has more than " + std::to_string(limit) +
                           " bytes, more than the largest sheet holds: " + std::to_string(max_sheet_side) + " x " +
                           std::to_string(max_sheet_side) + " pixels of " + std::to_string(layout.frame_width) + " x " +
                           std::to_string(layout.frame_height) + " frames");
    const Sheet sheet = read_sprites(data.data(), data.size(), layout, line.sheet_columns);
    if (!sheet.refusal.empty())
        return refused(line.files[0], sheet.refusal);
    return made_png(line.files[1], encode_gray_alpha_png(sheet.rows, sheet.width, sheet.height));
}

// Why an output may not be written: it is an input, or another output; or null.
static const char* clash(const CommandLine& line, const Made& made, std::size_t k)
{
    const char* output = made.outputs[k].first;
    std::vector<const char*> inputs(line.files.begin(),
                                    line.files.end() - static_cast<std::ptrdiff_t>(made.outputs.size()));
    if (line.tiles_from != nullptr)
        inputs.push_back(line.tiles_from);
    for (const char* input : inputs)
        if (overwrites_input(input, output))
            return "is the input file, which graypng never changes";
    for (std::size_t j = 0; j < k; j++)
        if (names_one_file(made.outputs[j].first, output))
            return "is the other output file too";
    return nullptr;
}

int main(int argc, char** argv)
{
    open_silent_streams("graypng");
    argv = program_arguments(argc, argv);
    const CommandLine line = parse_command_line(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "graypng: %s\n%s", line.error.c_str(), usage().c_str());
        return 1;
    }
    if (line.command == nullptr) {
        put_standard_output(line.text);
        return 0;
    }

    const Made made = line.command->make(line);
    if (made.file != nullptr)
        return report_failure(made.file, made.refusal);
    for (std::size_t k = 0; k < made.outputs.size(); k++)
        if (const char* reason = clash(line, made, k))
            return report_failure(made.outputs[k].first, reason);
    std::vector<NewOutput> outputs;
    for (const auto& [path, bytes] : made.outputs)
        outputs.push_back({path, bytes.data(), bytes.size()});
    std::size_t failed = 0;
    if (const int error = write_outputs(outputs, failed); error != 0)
        return report_failure(outputs[failed].path, std::strerror(error));
    return 0;
}
