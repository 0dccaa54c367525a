// graypng sprites and sheet: a PNG sheet cut into sprite frames, and sprite frames drawn back as
// a sheet with transparency, straight into the output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "commands.hpp"
#include "files.hpp"
#include "sprites.hpp"

Made run_sprites(const CommandLine& line)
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

Made run_sheet(const CommandLine& line)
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
