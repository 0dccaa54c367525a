// graypng level and screen: a level cut from a PNG or a Tiled map (its tile set, its map, the
// files its other contents go to, the make rule of what it read), and a map drawn back as a PNG
// straight into the output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "files.hpp"
#include "level.hpp"
#include "strips.hpp"
#include "tiled.hpp"
#include "tiled_level.hpp"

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

Made run_level(const CommandLine& line)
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

Made run_screen(const CommandLine& line)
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
