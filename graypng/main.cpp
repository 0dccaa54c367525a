// graypng: brings PNG pictures in as the kit's two-plane images and levels, and shows two-plane
// images, big sprites, tile sets and maps as PNG. Silent on success; each error is one line on
// standard error. The whole input is read and checked before any output is made, and an output
// takes its new contents only when the run succeeds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "big_sprite.hpp"
#include "bitmap.hpp"
#include "command_line.hpp"
#include "files.hpp"
#include "level.hpp"
#include "outputs.hpp"
#include "png.hpp"
#include "shades.hpp"
#include "sprites.hpp"
#include "streams.hpp"
#include "strips.hpp"
#include "ti92s.hpp"
#include "tiled.hpp"
#include "tiled_level.hpp"
#include "tiles.hpp"

static Made run_import(const CommandLine& line);
static Made run_show(const CommandLine& line);
static Made run_level(const CommandLine& line);
static Made run_screen(const CommandLine& line);
static Made run_sprites(const CommandLine& line);
static Made run_sheet(const CommandLine& line);
static Made run_tiles(const CommandLine& line);
static Made run_bitmap(const CommandLine& line);
static Made run_pic(const CommandLine& line);

static const char input_and_output[] = "an input file and an output file";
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

static Made refused(std::string file, std::string reason)
{
    Made made;
    made.file = std::move(file);
    made.refusal = std::move(reason);
    return made;
}

// Up to limit + 1 bytes of the file, so that a longer file shows; the system's reason it cannot
// be read, or empty.
// The file's bytes, up to a byte past limit: the read's error, or, given what no file longer than
// limit can be, the refusal of one that is; without it, a longer file is the caller's to cut.
static std::string read_input(const char* path, std::size_t limit, Bytes& data, const std::string& longer_than = "")
{
    if (const int error = read_file_up_to(path, limit + 1, data); error != 0)
        return std::strerror(error);
    if (longer_than.empty() || data.size() <= limit)
        return "";
    std::string refusal = "the file has more than ";
    refusal += std::to_string(limit);
    refusal += " bytes, ";
    refusal += longer_than;
    return refusal;
}

static Made made_one(const char* output, Bytes bytes)
{
    Made made;
    made.outputs.push_back({output, std::move(bytes), nullptr});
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
    const DecodedPlanes png = decode_png_planes(in, import_size_refusal, line.plane1, ShadeRule{2, line.dither, false});
    std::fclose(in);
    if (!png.refusal.empty())
        return refused(line.files[0], png.refusal);
    return made_one(line.files[1], grayscale_file(png.image));
}

static Made run_show(const CommandLine& line)
{
    const Command& c = *line.command;
    Bytes data;
    const std::string unread = read_input(line.files[0], c.limit, data,
                                          c.kind == nullptr ? "" : std::string("more than any ") + c.kind + " has");
    if (!unread.empty())
        return refused(line.files[0], unread);
    data.resize(std::min(data.size(), c.limit));
    const ReadImage file = c.reader(data.data(), data.size());
    if (!file.refusal.empty())
        return refused(line.files[0], file.refusal);
    return shown_as_png(line.files[1], file.image, line.plane1);
}

// A tile file's records of the shape, at most as many as a map entry can name.
static std::string read_tile_file(const char* path, const TileShape& shape, Bytes& tiles)
{
    const std::size_t most = max_map_tiles * record_size(shape);
    if (const std::string unread = read_input(path, most, tiles, "more tiles than a map can name"); !unread.empty())
        return unread;
    return tile_file_refusal(tiles.size(), shape);
}

static Made run_tiles(const CommandLine& line)
{
    const std::size_t most = max_map_tiles * record_size(line.layout.shape);
    Bytes data;
    const std::string unread = read_input(line.files[0], most, data, "more than any tile set has");
    if (!unread.empty())
        return refused(line.files[0], unread);
    const ReadImage file = read_tile_set(data.data(), data.size(), line.layout.shape);
    if (!file.refusal.empty())
        return refused(line.files[0], file.refusal);
    return shown_as_png(line.files[1], file.image, line.plane1);
}

// A make rule: the outputs depend on every file the run read, each but the input also a target
// of no rule, so that make carries on when one of them is gone (as gcc -MP writes).
static Bytes make_rule(const std::vector<const char*>& targets, const std::vector<std::string>& read)
{
    const auto escaped = [](const std::string& name) {
        std::string text;
        for (const char c : name) {
            if (c == '$')
                text += '$';
            else if (c == ' ' || c == '#' || c == '\\')
                text += '\\';
            text += c;
        }
        return text;
    };
    std::string rule;
    for (const char* target : targets) {
        if (!rule.empty())
            rule += ' ';
        rule += escaped(target);
    }
    rule += ':';
    for (const std::string& file : read) {
        rule += ' ';
        rule += escaped(file);
    }
    rule += '\n';
    for (const std::string& file : std::span(read).subspan(1)) {
        rule += '\n';
        rule += escaped(file);
        rule += ":\n";
    }
    return Bytes(rule.begin(), rule.end());
}

// A level's outputs: its tile set and its map, and, when asked for, the map's size in cells as
// a line of text, "COLUMNS ROWS".
static Made level_made(const CommandLine& line, Level level)
{
    Made made;
    made.outputs.push_back({line.files[1], std::move(level.tiles), nullptr});
    made.outputs.push_back({line.files[2], std::move(level.map), nullptr});
    if (line.map_size != nullptr) {
        const std::string size = std::to_string(level.columns) + " " + std::to_string(level.rows) + "\n";
        made.outputs.push_back({line.map_size, Bytes(size.begin(), size.end()), nullptr});
    }
    return made;
}

// The level of a Tiled map, then the files its other contents go to, and the files it was made of.
static Made level_of_tiled_map(const CommandLine& line, const Bytes& first_tiles, const LevelOptions& options)
{
    const char* input = line.files[0];
    if (line.dither != Dither::none)
        return refused(input, "--dither reads a PNG; a Tiled map's tiles are drawn in their four shades");
    const TiledMap map = read_tiled_map(input);
    if (!map.refusal.empty())
        return refused(map.refused_file, map.refusal);
    const PickedLayers drawn = pick_layers(map, line.layer, true);
    if (!drawn.refusal.empty())
        return refused(input, drawn.refusal);
    Level level =
        make_level([&](const PictureSizeCheck& check,
                       const PictureRowSink& take) { return draw_tiled_rows(map, drawn.layers, check, take); },
                   first_tiles, line.tiles_from != nullptr, options);
    if (!level.refusal.empty())
        return refused(input, level.refusal);
    Made made = level_made(line, std::move(level));
    const PickedLayers marked = pick_layers(map, line.layer, false);
    for (const PropertyOutput& p : line.properties) {
        TiledBytes cells = property_map(map, marked.layers, p.name);
        if (!cells.refusal.empty())
            return refused(input, cells.refusal);
        made.outputs.push_back({p.file, std::move(cells.bytes), nullptr});
    }
    if (line.objects != nullptr) {
        TiledBytes records = object_records(map, line.object_fields);
        if (!records.refusal.empty())
            return refused(input, records.refusal);
        made.outputs.push_back({line.objects, std::move(records.bytes), nullptr});
    }
    made.read.assign(map.files.begin() + 1, map.files.end());
    return made;
}

static Made level_of_png(const CommandLine& line, const Bytes& first_tiles, const LevelOptions& options)
{
    const char* input = line.files[0];
    if (line.layer != nullptr || !line.properties.empty() || line.objects != nullptr)
        return refused(input, "--layer, --property and --objects read a Tiled map (.tmx, .tmj), not a PNG");
    std::FILE* in = open_file(input, "rb");
    if (in == nullptr)
        return refused(input, std::strerror(errno));
    Level level = make_level(
        [&](const PictureSizeCheck& check, const PictureRowSink& take) {
            return decode_png_shade_rows(in, check, ShadeRule{line.layout.shape.planes, line.dither, false}, take);
        },
        first_tiles, line.tiles_from != nullptr, options);
    std::fclose(in);
    if (!level.refusal.empty())
        return refused(input, level.refusal);
    return level_made(line, std::move(level));
}

static Made run_level(const CommandLine& line)
{
    Bytes first_tiles;
    if (line.tiles_from != nullptr) {
        const std::string refusal = read_tile_file(line.tiles_from, line.layout.shape, first_tiles);
        if (!refusal.empty())
            return refused(line.tiles_from, refusal);
    }
    const char* input = line.files[0];
    const LevelOptions options{line.plane1, line.layout.entry_size, line.layout.base, line.max_tiles,
                               line.layout.shape};
    Made made =
        is_tiled_map(input) ? level_of_tiled_map(line, first_tiles, options) : level_of_png(line, first_tiles, options);
    if (!made.file.empty())
        return made;
    if (line.deps != nullptr) {
        std::vector<const char*> targets;
        for (const auto& output : made.outputs)
            targets.push_back(output.path);
        std::vector<std::string> read{input};
        if (line.tiles_from != nullptr)
            read.push_back(line.tiles_from);
        read.insert(read.end(), made.read.begin(), made.read.end());
        made.outputs.push_back({line.deps, make_rule(targets, read), nullptr});
    }
    return made;
}

// A map drawn as a PNG into the output as the run writes it: a strip of a tile's rows at a time,
// into the encoder a row at a time, and the encoder's bytes into the file as they come, so that
// neither the picture nor its PNG is held whole.
struct MapDrawing {
    Bytes tiles, map;
    MapLayout layout;
    Plane1Holds plane1;
    unsigned width, height;  // bytes a plane row; rows
};

static int write_map_png(const MapDrawing& d, std::FILE* out)
{
    const unsigned side = d.layout.shape.side;
    const Strips strips{side, d.height, false};
    GrayscalePlanes strip;
    strip.width = d.width;
    strip.height = rows_held(strips);
    strip.plane1.assign(static_cast<std::size_t>(strip.width) * strip.height, 0);
    strip.plane2.assign(strip.plane1.size(), 0);
    Bytes row(2 * static_cast<std::size_t>(strip.width));
    const auto row_at = [&](unsigned y) {
        row_wanted(strips, y,
                   [&](unsigned top) { draw_map_row(d.tiles.data(), d.map.data(), d.layout, top / side, strip, 0); });
        const std::size_t at = static_cast<std::size_t>(held_row(strips, y)) * strip.width;
        gray2_row(light_plane(strip, d.plane1).data() + at, dark_plane(strip, d.plane1).data() + at, strip.width,
                  row.data());
        return row.data();
    };
    return write_gray2_png_rows(row_at, 8 * d.width, d.height, out);
}

static Made run_screen(const CommandLine& line)
{
    Bytes tiles, map;
    std::string refusal = read_tile_file(line.files[0], line.layout.shape, tiles);
    if (!refusal.empty())
        return refused(line.files[0], refusal);
    // The most rows a picture can have, and one byte more to show a map that is longer.
    const std::size_t map_limit =
        static_cast<std::size_t>(max_map_cells_of(line.layout.shape)) * line.layout.columns * line.layout.entry_size;
    refusal = read_input(line.files[1], map_limit, map);
    if (!refusal.empty())
        return refused(line.files[1], refusal);
    const MapPicture picture = check_tile_map(tiles.size(), map.data(), map.size(), line.layout);
    if (!picture.refusal.empty())
        return refused(picture.tiles_refused ? line.files[0] : line.files[1], picture.refusal);
    MapDrawing drawing{std::move(tiles), std::move(map),      line.layout,
                       line.plane1,      picture.image.width, picture.image.height};
    Made made;
    // The drawing goes with its writer, moved, never copied: the run holds one tile set and map.
    made.outputs.push_back(
        {line.files[2], {}, [d = std::move(drawing)](std::FILE* out) { return write_map_png(d, out); }});
    return made;
}

static Made run_sprites(const CommandLine& line)
{
    std::FILE* in = open_file(line.files[0], "rb");
    if (in == nullptr)
        return refused(line.files[0], std::strerror(errno));
    SpriteLayout layout = line.sprites;
    layout.plane1 = line.plane1;
    Sprites sprites = make_sprites(in, layout, line.dither);
    std::fclose(in);
    if (!sprites.refusal.empty())
        return refused(line.files[0], sprites.refusal);
    return made_one(line.files[1], std::move(sprites.bytes));
}

// A sprite file drawn as a sheet into the output as the run writes it, a row at a time, as a map
// is.
struct SheetDrawing {
    Bytes data;
    SpriteLayout layout;
    Sheet sheet;
};

static int write_sheet_png(const SheetDrawing& d, std::FILE* out)
{
    Bytes row(2 * static_cast<std::size_t>(d.sheet.width));
    const auto row_at = [&](unsigned y) {
        sheet_row(d.data.data(), d.layout, d.sheet, y, row.data());
        return row.data();
    };
    return write_gray_alpha_png_rows(row_at, d.sheet.width, d.sheet.height, out);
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
    std::string longer = "more than the largest sheet holds: ";
    longer += std::to_string(max_sheet_side) + " x " + std::to_string(max_sheet_side) + " pixels of ";
    longer += std::to_string(layout.frame_width) + " x " + std::to_string(layout.frame_height) + " frames";
    const std::string unread = read_input(line.files[0], limit, data, longer);
    if (!unread.empty())
        return refused(line.files[0], unread);
    const Sheet sheet = lay_out_sheet(data.size(), layout, line.sheet_columns);
    if (!sheet.refusal.empty())
        return refused(line.files[0], sheet.refusal);
    SheetDrawing drawing{std::move(data), layout, sheet};
    Made made;
    made.outputs.push_back(
        {line.files[1], {}, [d = std::move(drawing)](std::FILE* out) { return write_sheet_png(d, out); }});
    return made;
}

// The bitmap of the run's PNG, or the refusal naming it.
static Bitmap read_bitmap(const CommandLine& line)
{
    Bitmap bitmap;
    std::FILE* in = open_file(line.files[0], "rb");
    if (in == nullptr) {
        bitmap.refusal = std::strerror(errno);
        return bitmap;
    }
    bitmap = make_bitmap(in, line.dither);
    std::fclose(in);
    return bitmap;
}

static Made run_bitmap(const CommandLine& line)
{
    Bitmap bitmap = read_bitmap(line);
    if (!bitmap.refusal.empty())
        return refused(line.files[0], bitmap.refusal);
    return made_one(line.files[1], std::move(bitmap.bytes));
}

static Made run_pic(const CommandLine& line)
{
    const Bitmap bitmap = read_bitmap(line);
    if (!bitmap.refusal.empty())
        return refused(line.files[0], bitmap.refusal);
    if (name_field(line.files[1])[0] == 0)
        return refused(line.files[1], "names no variable: a picture is named after the file, up to its extension");
    return made_one(line.files[1], picture_file(bitmap.bytes, line.files[1]));
}

// Why an output may not be written: it is an input, or another output; or null.
static const char* clash(const CommandLine& line, const Made& made, std::size_t k)
{
    const char* output = made.outputs[k].path;
    std::vector<std::string> inputs;
    for (const char* file : line.files)
        if (std::none_of(made.outputs.begin(), made.outputs.end(), [&](const auto& o) { return o.path == file; }))
            inputs.push_back(file);
    if (line.tiles_from != nullptr)
        inputs.push_back(line.tiles_from);
    inputs.insert(inputs.end(), made.read.begin(), made.read.end());
    for (const std::string& input : inputs)
        if (overwrites_input(input.c_str(), output))
            return "is the input file, which graypng never changes";
    for (std::size_t j = 0; j < k; j++)
        if (names_one_file(made.outputs[j].path, output))
            return "is the other output file too";
    return nullptr;
}

int main(int argc, char** argv)
{
    open_silent_streams("graypng");
    argv = program_arguments(argc, argv);
    const CommandLine line = parse_command_line(argc, argv, commands, "graypng " KIT_VERSION "\n");
    if (!line.error.empty()) {
        std::fprintf(stderr, "graypng: %s\n%s", line.error.c_str(), usage(commands, line.command).c_str());
        return 1;
    }
    if (line.command == nullptr) {
        put_standard_output(line.text);
        return 0;
    }

    Made made = line.command->make(line);
    if (!made.file.empty())
        return report_failure(made.file.c_str(), made.refusal);
    for (std::size_t k = 0; k < made.outputs.size(); k++)
        if (const char* reason = clash(line, made, k))
            return report_failure(made.outputs[k].path, reason);
    std::vector<NewOutput> outputs;
    for (Output& o : made.outputs)
        outputs.push_back({o.path, o.bytes.data(), o.bytes.size(), std::move(o.write)});
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    return 0;
}
