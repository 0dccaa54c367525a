// What graypng's commands share: the refusal, a file read up to its limit, an output; and the
// commands that take a picture in or show one of the kit's files: import, export, sprite, tiles,
// bitmap and pic.
#include "commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bitmap.hpp"
#include "files.hpp"
#include "ti92s.hpp"

Made refused(std::string file, std::string reason)
{
    Made made;
    made.file = std::move(file);
    made.refusal = std::move(reason);
    return made;
}

std::string read_input(const char* path, std::size_t limit, Bytes& data, const std::string& longer_than)
{
    // The one byte past the limit is enough to show that a file is too long, without reading the
    // rest: with a limit of 1000, a file of 5000 bytes gives 1001.
    if (const int error = read_file_up_to(path, limit + 1, data); error != 0)
        return std::strerror(error);
    // Without longer_than an overlong file passes, and data may then hold limit + 1 bytes.
    if (longer_than.empty() || data.size() <= limit)
        return "";
    std::string refusal = "the file has more than ";
    refusal += std::to_string(limit);
    refusal += " bytes, ";
    refusal += longer_than;
    return refusal;
}

Made made_one(const char* output, Bytes bytes)
{
    Made made;
    // The empty write function marks an output whose bytes are already here. The path is kept as a
    // pointer, so the caller's string must outlive the result.
    made.outputs.push_back({output, std::move(bytes), nullptr});
    return made;
}

Made made_png(const char* output, EncodedPng png)
{
    return png.refusal.empty() ? made_one(output, std::move(png.bytes)) : refused(output, png.refusal);
}

Made shown_as_png(const char* output, const GrayscalePlanes& image, Plane1Holds plane1)
{
    // The image's width counts bytes of 8 pixels: a width of 30 makes a PNG 240 pixels wide.
    return made_png(output, encode_gray2_png(gray2_rows(image, plane1), 8 * image.width, image.height));
}

std::string read_tile_file(const char* path, const TileShape& shape, Bytes& tiles)
{
    // The limit in bytes follows the shape's record size. A file within it still has its size
    // checked against the shape below.
    const std::size_t most = max_map_tiles * record_size(shape);
    if (const std::string unread = read_input(path, most, tiles, "more tiles than a map can name"); !unread.empty())
        return unread;
    return tile_file_refusal(tiles.size(), shape);
}

Made run_tiles(const CommandLine& line)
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

Made run_import(const CommandLine& line)
{
    std::FILE* in = open_file(line.files[0], "rb");
    // errno is read at once, before another call can change it.
    if (in == nullptr)
        return refused(line.files[0], std::strerror(errno));
    const DecodedPlanes png = decode_png_planes(in, import_size_refusal, line.plane1, ShadeRule{2, line.dither, false});
    // Closing before the refusal is looked at covers both ways out.
    std::fclose(in);
    if (!png.refusal.empty())
        return refused(line.files[0], png.refusal);
    return made_one(line.files[1], grayscale_file(png.image));
}

Made run_show(const CommandLine& line)
{
    // The command's row supplies the reader and the limit, so a command run through here must have
    // its reader set.
    const Command& c = *line.command;
    Bytes data;
    // A command without a kind passes an empty reason, which lets a longer file through to be cut
    // below.
    const std::string unread = read_input(line.files[0], c.limit, data,
                                          c.kind == nullptr ? "" : std::string("more than any ") + c.kind + " has");
    if (!unread.empty())
        return refused(line.files[0], unread);
    // This drops the extra byte that read_input may have read: with a limit of 100, 101 bytes
    // become 100. The min keeps a shorter file from being padded with zeros.
    data.resize(std::min(data.size(), c.limit));
    const ReadImage file = c.reader(data.data(), data.size());
    if (!file.refusal.empty())
        return refused(line.files[0], file.refusal);
    return shown_as_png(line.files[1], file.image, line.plane1);
}

// The bitmap of the run's PNG, or the refusal naming it.
static Bitmap read_bitmap(const CommandLine& line)
{
    Bitmap bitmap;
    std::FILE* in = open_file(line.files[0], "rb");
    // A file that did not open returns here, before the fclose below could be given a null
    // pointer.
    if (in == nullptr) {
        bitmap.refusal = std::strerror(errno);
        return bitmap;
    }
    bitmap = make_bitmap(in, line.dither);
    std::fclose(in);
    return bitmap;
}

Made run_bitmap(const CommandLine& line)
{
    // Not const, unlike in run_pic, so that the bytes can be moved into the output.
    Bitmap bitmap = read_bitmap(line);
    if (!bitmap.refusal.empty())
        return refused(line.files[0], bitmap.refusal);
    return made_one(line.files[1], std::move(bitmap.bytes));
}

Made run_pic(const CommandLine& line)
{
    const Bitmap bitmap = read_bitmap(line);
    if (!bitmap.refusal.empty())
        return refused(line.files[0], bitmap.refusal);
    // A first byte of 0 means the output path gave no variable name. The refusal therefore names
    // the output, while a bad picture, tested first, names the input.
    if (name_field(line.files[1])[0] == 0)
        return refused(line.files[1], "names no variable: a picture is named after the file, up to its extension");
    return made_one(line.files[1], picture_file(bitmap.bytes, line.files[1]));
}
