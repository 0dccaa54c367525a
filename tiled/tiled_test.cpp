// graypng level on Tiled maps end to end, held against Tiled itself: tmxrasterizer draws each
// fixture, and graypng screen of the level made from it must be that picture over white, pixel for
// pixel; Tiled's own export makes the JSON twin of a map, whose level must be the TMX's byte for
// byte. Every fixture is a few lines of TMX written here, its tileset pictures made by ImageMagick.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <set>

namespace {

// The paths are macros, turned into strings so that they are compared by content and not by
// address. One of them being empty makes the tests skip, as does a lack of the peers.
bool have_tiled()
{
    return have_peers() && std::string(TMXRASTERIZER) != "" && std::string(TILED_EDITOR) != "";
}

// Ends in GTEST_SKIP, which returns from the function it stands in, so it belongs directly in a
// TEST body and before any work there. Inside a helper it would leave the helper alone.
#define NEEDS_TILED()                                                                                                  \
    if (!have_tiled())                                                                                                 \
    GTEST_SKIP() << "needs tmxrasterizer and tiled (Debian's tiled), ImageMagick and pngcheck"

// Tiled's programs are Qt ones and would look for a display; the offscreen platform lets them run
// on a machine without one.
const RunOptions offscreen = with_env({"QT_QPA_PLATFORM=offscreen"});

// An RGBA picture, written as a PNG through ImageMagick.
struct Rgba {
    unsigned width, height;
    // Must hold 4 x width x height bytes, row by row: put and write_rgba_png rely on it.
    Bytes pixels;  // 4 bytes a pixel
};

// Four values are expected, and the coordinates must lie inside the picture. In one 32 wide, the
// pixel at x 3, y 2 starts at byte 4 x (2 x 32 + 3) = 268; the product is taken in size_t.
void put(Rgba& image, unsigned x, unsigned y, std::initializer_list<unsigned char> rgba)
{
    std::copy(rgba.begin(), rgba.end(), image.pixels.begin() + 4 * (static_cast<std::size_t>(y) * image.width + x));
}

void write_rgba_png(const std::string& png, const Rgba& image)
{
    // PAM is a short text header followed by the raw bytes, so alpha values go through as they
    // are. PNG32: makes ImageMagick keep 8-bit RGBA whatever the colours are. The .pam file stays
    // beside the PNG, so a test that compares folder contents must take its first listing
    // afterwards.
    const std::string head = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), image.pixels.begin(), image.pixels.end());
    write_file(png + ".pam", file);
    magick({png + ".pam", "PNG32:" + png});
}

// A tile of shades 0 to 3, with 4 for a clear pixel: drawn as what shows it (transparent, or the
// tileset's transparent colour magenta).
using Tile = Bytes;

Tile random_tile(std::uint32_t seed, bool with_clear)
{
    Tile tile = random_picture(16, 16, seed).shades;
    // Every third byte becomes clear, 86 of the 256. As 16 is no multiple of 3 the clear pixels
    // shift from row to row: x 0, 3, 6 in the first row, x 2, 5, 8 in the second, so the holes lie
    // on slanting lines and not in columns.
    if (with_clear)
        for (std::size_t k = 0; k < tile.size(); k += 3)
            tile[k] = 4;
    return tile;
}

// A tileset's picture: the tiles in rows of columns, margin pixels around (or, without
// margin_after, left and top alone, as Tiled writes some) and spacing between them (black there);
// a clear pixel transparent, or of the colour clear_rgb (0xRRGGBB) where one is given.
void write_tileset_png(const std::string& png, const std::vector<Tile>& tiles, unsigned columns, unsigned margin = 0,
                       unsigned spacing = 0, long clear_rgb = -1, bool margin_after = true)
{
    const unsigned rows = static_cast<unsigned>((tiles.size() + columns - 1) / columns);
    const unsigned margins = margin_after ? 2 * margin : margin;
    // The last column and row have no spacing after them, hence the subtraction. With margin 3,
    // spacing 1, 2 columns, 3 tiles and no margin after, both sides are 3 + 2 x 17 - 1 = 36.
    Rgba image{margins + columns * (16 + spacing) - spacing, margins + rows * (16 + spacing) - spacing, {}};
    // Starts as opaque black, margin, spacing and unused places included, so a reader that cuts
    // tiles at a wrong offset gets black pixels into them.
    image.pixels.assign(4 * static_cast<std::size_t>(image.width) * image.height, 0);
    for (std::size_t k = 0; k < image.pixels.size(); k += 4)
        image.pixels[k + 3] = 255;
    for (std::size_t t = 0; t < tiles.size(); t++)
        for (unsigned y = 0; y < 16; y++)
            for (unsigned x = 0; x < 16; x++) {
                const unsigned char s = tiles[t][16 * y + x];
                // Tile 4 of a sheet 3 wide is column 1, row 1; with margin 2 and spacing 1 its top
                // left pixel lands at 2 + 17 = 19 both ways.
                const unsigned px = margin + static_cast<unsigned>(t % columns) * (16 + spacing) + x;
                const unsigned py = margin + static_cast<unsigned>(t / columns) * (16 + spacing) + y;
                // With a clear colour the pixel is opaque and only its colour marks it: 0xFF00FF
                // splits into 255, 0, 255. Without one the pixel has alpha 0 but a green of its
                // own, so a reader that overlooked alpha would draw a shade there.
                if (s == 4 && clear_rgb >= 0)
                    put(image, px, py,
                        {static_cast<unsigned char>(clear_rgb >> 16), static_cast<unsigned char>(clear_rgb >> 8),
                         static_cast<unsigned char>(clear_rgb), 255});
                else if (s == 4)
                    put(image, px, py, {40, 200, 90, 0});
                else
                    put(image, px, py, {level(s), level(s), level(s), 255});
            }
    write_rgba_png(png, image);
}

// width and height count tiles, and the given elements are pasted as they are. The map element
// comes first in the text, so a test that replaces the first width or tilewidth it finds changes
// the map's and not a layer's or a tileset's.
std::string tmx_map(unsigned width, unsigned height, const std::string& inside, bool infinite = false)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" "
           "width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"" + (infinite ? "1" : "0") +
           "\" nextlayerid=\"9\" nextobjectid=\"9\">\n" + inside + "</map>\n";
}

// more lands inside the image element, where trans belongs. Attributes of the tileset element
// itself have no parameter; the margin test inserts them into the returned text. The png path is
// relative to the file that holds the tileset.
std::string embedded_tileset(unsigned firstgid, const std::string& name, const std::string& png, unsigned count,
                             unsigned columns, const std::string& more = "")
{
    return " <tileset firstgid=\"" + std::to_string(firstgid) + "\" name=\"" + name +
           "\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"" + std::to_string(count) + "\" columns=\"" +
           std::to_string(columns) + "\">\n  <image source=\"" + png + "\"" + more + "/>\n </tileset>\n";
}

// Gives an empty text for no GIDs; the numbers are the full 32 bits in decimal, flip bits
// included, so 0x80000002 is written 2147483650.
std::string csv(const std::vector<std::uint32_t>& gids)
{
    std::string text;
    for (const std::uint32_t g : gids) {
        if (!text.empty())
            text += ',';
        text += std::to_string(g);
    }
    return text;
}

// gids must hold width x height numbers, row by row; nothing here compares them. attributes is
// pasted after the height and must begin with a space. The layer id is 1 for each call, so layers
// of one map share it.
std::string tile_layer(const std::string& name, unsigned width, unsigned height, const std::vector<std::uint32_t>& gids,
                       const std::string& attributes = "")
{
    return " <layer id=\"1\" name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"" + attributes + ">\n  <data encoding=\"csv\">\n" + csv(gids) +
           "\n</data>\n </layer>\n";
}

// Tiled's picture of the map over white, as gray levels, and graypng's of the level it makes.
Bytes tiled_picture(const TempDir& dir, const std::string& map, unsigned& width, unsigned& height)
{
    const RunResult r = run_native(TMXRASTERIZER, {"--no-smoothing", dir / map, dir / "tiled.png"}, offscreen);
    EXPECT_EQ(r.status, 0) << r.err;
    const RunResult size = run_native(IMAGEMAGICK, {dir / "tiled.png", "-format", "%w %h", "info:"});
    // The size is read back from the picture and not worked out, so the caller can hold Tiled's
    // idea of the map's extent against its own.
    EXPECT_EQ(std::sscanf(size.out.c_str(), "%u %u", &width, &height), 2) << size.out;
    // Tiled leaves uncovered cells transparent; flattening on white gives them the shade that
    // graypng starts from.
    magick({dir / "tiled.png", "-background", "white", "-flatten", dir / "tiled-flat.png"});
    return levels_of(dir / "tiled-flat.png");
}

Bytes graypng_picture(const TempDir& dir, const std::string& map, unsigned columns,
                      const std::vector<std::string>& options = {})
{
    // Two runs: level writes out.til and out.map, screen draws them back. Both must get the same
    // --map-entry, or screen would take the map apart differently than level wrote it. The two
    // files stay in dir until the next call replaces them, and several tests read them afterwards.
    std::vector<std::string> args{"level", "--map-entry=2"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {dir / map, dir / "out.til", dir / "out.map"});
    RunResult r = run(graypng(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run(graypng(), {"screen", "--map-entry=2", "--columns=" + std::to_string(columns), dir / "out.til",
                        dir / "out.map", dir / "screen.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    return levels_of(dir / "screen.png");
}

// The fixture drawn alike by Tiled and by graypng; the picture must show more than one shade, so
// that a blank drawing on both sides cannot pass.
void expect_drawn_as_tiled(const TempDir& dir, const std::string& map, unsigned columns, unsigned rows)
{
    // The ASSERTs leave only this helper, so a caller that goes on afterwards, such as the
    // infinite map test, is not stopped by them. The sizes are asserted before the pixels are
    // compared, since the loop indexes both pictures with one k.
    unsigned width = 0, height = 0;
    const Bytes tiled = tiled_picture(dir, map, width, height);
    ASSERT_EQ(width, 16 * columns);
    ASSERT_EQ(height, 16 * rows);
    ASSERT_GT(std::set<unsigned char>(tiled.begin(), tiled.end()).size(), 1u) << "Tiled drew one shade";
    const Bytes ours = graypng_picture(dir, map, columns);
    ASSERT_EQ(ours.size(), tiled.size());
    std::size_t differ = 0, first = 0;
    // differ++ runs only for an unequal pixel and is 0 just once, so first keeps the earliest one.
    // In a picture 128 wide, first 300 is reported as x 44, y 2.
    for (std::size_t k = 0; k < ours.size(); k++)
        if (ours[k] != tiled[k] && differ++ == 0)
            first = k;
    EXPECT_EQ(differ, 0u) << "first at x " << first % width << ", y " << first / width;
}

TEST(GraypngTiled, EveryFlipAsTiledDrawsIt)
{
    NEEDS_TILED();
    TempDir dir;
    write_tileset_png(dir / "set.png", {random_tile(1, false), random_tile(2, true)}, 2);
    std::vector<std::uint32_t> gids;
    // Three flip bits make 8 combinations, one column each; row 0 has tile 1 and row 1 tile 2.
    // Flags 4 on tile 1 give 1 | 4 << 29 = 0x80000001, the shift binding tighter than the or.
    for (std::uint32_t tile = 1; tile <= 2; tile++)
        for (std::uint32_t flags = 0; flags < 8; flags++)
            gids.push_back(tile | flags << 29);
    // Under the clear pixels of the second row's tile, the first row's tile again.
    std::vector<std::uint32_t> under(8, 1);
    under.insert(under.end(), 8, 1);
    write_file(dir / "m.tmx", tmx_map(8, 2,
                                      embedded_tileset(1, "set", "set.png", 2, 2) + tile_layer("under", 8, 2, under) +
                                          tile_layer("flips", 8, 2, gids)));
    expect_drawn_as_tiled(dir, "m.tmx", 8, 2);
}

TEST(GraypngTiled, ThreeTilesetsHiddenLayersAndGroupsAsTiledDrawsThem)
{
    NEEDS_TILED();
    TempDir dir;
    // GIDs are shared out as 1 to 5 for ground, 6 to 8 for things and from 12 for pieces, where 12
    // and 14 exist. 9 to 11 belong to no tile, so a tileset must be found by its first GID and not
    // by counting tiles.
    std::vector<Tile> first, second;
    for (std::uint32_t k = 0; k < 5; k++)
        first.push_back(random_tile(10 + k, false));
    for (std::uint32_t k = 0; k < 3; k++)
        second.push_back(random_tile(20 + k, true));
    std::filesystem::create_directory(dir / "art");
    // Margin 2 and spacing 1 for the ground, none for things, whose clear pixels are opaque
    // magenta and rely on the trans attribute given below.
    write_tileset_png(dir / "art/ground.png", first, 3, 2, 1);
    write_tileset_png(dir / "things.png", second, 3, 0, 0, 0xFF00FF);
    // The external tileset's image is found beside the tileset, not the map.
    write_file(
        dir / "art/ground.tsx",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tileset version=\"1.8\" name=\"ground\" tilewidth=\"16\" tileheight=\"16\" spacing=\"1\" "
        "margin=\"2\" tilecount=\"5\" columns=\"3\">\n <image source=\"ground.png\" width=\"53\" height=\"37\"/>\n"
        "</tileset>\n");
    // A collection of images, one a tile, its ids 0 and 2 (1 left out).
    write_tileset_png(dir / "piece0.png", {random_tile(25, true)}, 1);
    write_tileset_png(dir / "piece2.png", {random_tile(26, false)}, 1);
    // tilecount is 2 while the highest id is 2, so the ids and not the count tell which GIDs
    // exist; columns 0 is how TMX marks a collection of images.
    const std::string pieces =
        " <tileset firstgid=\"12\" name=\"pieces\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" "
        "columns=\"0\">\n  <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n"
        "  <tile id=\"0\"><image width=\"16\" height=\"16\" source=\"piece0.png\"/></tile>\n"
        "  <tile id=\"2\"><image width=\"16\" height=\"16\" source=\"piece2.png\"/></tile>\n </tileset>\n";
    const std::vector<std::uint32_t> ground{1, 2, 3, 4, 5, 14, 5, 4, 3, 2, 1, 0x40000000 | 14};
    // Zeros let the ground show. 0x80000008 is GID 8 flipped horizontally, 0x20000007 is GID 7
    // with the diagonal bit, and 0xA000000C is GID 12 with the horizontal and diagonal bits
    // together.
    const std::vector<std::uint32_t> things{12, 6, 0, 7, 8, 0, 0x80000008, 0, 0x20000007, 0, 6, 0xA000000C};
    // Tile 5 in all twelve cells: if the hidden layer or the layer in the hidden group were drawn,
    // the picture would change. The layer inside that group is not hidden itself, so the group's
    // state has to be passed down.
    const std::vector<std::uint32_t> hidden(12, 5);
    write_file(dir / "m.tmx",
               tmx_map(6, 2,
                       " <tileset firstgid=\"1\" source=\"art/ground.tsx\"/>\n" +
                           embedded_tileset(6, "things", "things.png", 3, 3, " trans=\"ff00ff\"") + pieces +
                           tile_layer("ground", 6, 2, ground) + tile_layer("hidden", 6, 2, hidden, " visible=\"0\"") +
                           " <group name=\"front\">\n" + tile_layer("things", 6, 2, things) +
                           " </group>\n <group name=\"off\" visible=\"0\">\n" + tile_layer("inside", 6, 2, hidden) +
                           " </group>\n"));
    expect_drawn_as_tiled(dir, "m.tmx", 6, 2);
}

// A tileset's picture with its margin left and top but none after the last column and row, as
// Tiled writes some, and a transparent colour with green in it: taken as Tiled draws them.
TEST(GraypngTiled, AMarginBeforeTheTilesAloneAndAGreenTransparentColourAsTiledDrawsThem)
{
    NEEDS_TILED();
    TempDir dir;
    // Green 0x00FF00 is the clear colour, and tiles 2 and 3 use it. The third tile lies in the
    // second row, so margin and spacing count downwards too.
    write_tileset_png(dir / "set.png", {random_tile(30, false), random_tile(31, true), random_tile(32, true)}, 2, 3, 1,
                      0x00FF00, false);
    write_file(dir / "m.tmx",
               tmx_map(3, 2,
                       embedded_tileset(1, "set", "set.png", 3, 2, " trans=\"00ff00\"")
                               .replace(std::string(" <tileset ").size(), 0, "margin=\"3\" spacing=\"1\" ") +
                           tile_layer("under", 3, 2, {1, 1, 1, 1, 1, 1}) +
                           tile_layer("over", 3, 2, {2, 3, 0, 3, 2, 1})));
    // Guards the insertion above: without the attributes the test would no longer exercise a
    // margin.
    ASSERT_NE(read_file_text(dir / "m.tmx").find("margin=\"3\""), std::string::npos);
    expect_drawn_as_tiled(dir, "m.tmx", 3, 2);
}

TEST(GraypngTiled, InfiniteMapAsTiledDrawsIt)
{
    NEEDS_TILED();
    TempDir dir;
    write_tileset_png(dir / "set.png", {random_tile(30, false), random_tile(31, false)}, 2);
    // Two chunks of 16 x 16 cells with a tile in each, one left of and above the origin; an empty
    // chunk far off, which must not widen the picture.
    std::vector<std::uint32_t> a(256, 0), b(256, 0), empty(256, 0);
    // Index 255 is column 15, row 15 of the chunk at -16, -16, so map cell -1, -1; 17 x 3 = 51 is
    // column 3, row 3, so cell -13, -13.
    a[255] = 1;
    a[17 * 3] = 2;
    b[0] = 0x40000001;
    b[16 * 5 + 9] = 2;
    const auto chunk = [](int x, int y, const std::vector<std::uint32_t>& gids) {
        return "   <chunk x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"16\" height=\"16\">\n" + csv(gids) + "\n   </chunk>\n";
    };
    write_file(dir / "m.tmx",
               tmx_map(30, 20,
                       embedded_tileset(1, "set", "set.png", 2, 2) +
                           " <layer id=\"1\" name=\"g\" width=\"30\" height=\"20\">\n  <data "
                           "encoding=\"csv\">\n" +
                           chunk(-16, -16, a) + chunk(0, 0, b) + chunk(64, 64, empty) + "  </data>\n </layer>\n",
                       true));
    // 32 x 32 cells cover the two filled chunks, from -16 to 15 each way; neither the 30 x 20 of
    // the map element nor the empty chunk at 64, 64 counts.
    expect_drawn_as_tiled(dir, "m.tmx", 32, 32);
    // Its JSON twin, Tiled's export: chunks of GID arrays.
    const Bytes tiles = read_file(dir / "out.til"), map = read_file(dir / "out.map");
    const RunResult r = run_native(TILED_EDITOR, {"--export-map", "json", dir / "m.tmx", dir / "m.tmj"}, offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    // Makes sure the export holds chunks; without them the JSON reader's chunk branch would not be
    // tried.
    ASSERT_NE(read_file_text(dir / "m.tmj").find("\"chunks\""), std::string::npos);
    graypng_picture(dir, "m.tmj", 32);
    EXPECT_EQ(read_file(dir / "out.til"), tiles);
    EXPECT_EQ(read_file(dir / "out.map"), map);
}

std::string base64(const Bytes& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        // Three bytes make 24 bits, cut into four digits of 6; bytes past the end count as 0. The
        // single byte 1 gives n = 65536, digits 0 and 16, and so AQ==.
        const unsigned n = static_cast<unsigned>(bytes[k]) << 16 | (k + 1 < bytes.size() ? bytes[k + 1] << 8 : 0) |
                           (k + 2 < bytes.size() ? bytes[k + 2] : 0);
        text += digits[n >> 18];
        text += digits[n >> 12 & 63];
        text += k + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        text += k + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

// The bytes in base64 as a JSON string.
std::string json_string(const Bytes& bytes)
{
    // base64 uses no quote or backslash, so the text needs no escaping.
    std::string text = "\"";
    text += base64(bytes);
    text += '"';
    return text;
}

Bytes little_endian(const std::vector<std::uint32_t>& gids)
{
    // Lowest byte first, the order TMX sets for cells: 0x80000002 becomes 2, 0, 0, 128.
    Bytes bytes;
    for (const std::uint32_t g : gids)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(g), static_cast<unsigned char>(g >> 8),
                                   static_cast<unsigned char>(g >> 16), static_cast<unsigned char>(g >> 24)});
    return bytes;
}

Bytes deflated(const Bytes& bytes, bool gzip)
{
    z_stream s{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper around the same deflate data;
    // plain 15 writes zlib's own.
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, gzip ? 16 + 15 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the whole result, so that one deflate call with Z_FINISH can end the stream; the
    // check on Z_STREAM_END would catch a buffer too small. total_out then gives the real length.
    Bytes out(deflateBound(&s, static_cast<uLong>(bytes.size())) + 32);
    s.next_in = const_cast<unsigned char*>(bytes.data());
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes zstd_packed(const Bytes& bytes)
{
    // Sized for the worst case, then cut to the length that ZSTD_compress returns.
    Bytes out(ZSTD_compressBound(bytes.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
    return out;
}

// The layer's data in each encoding Tiled writes: the <data> element.
struct Encoding {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing and get the GIDs
    // as their argument.
    std::string (*data)(const std::vector<std::uint32_t>& gids);
};
const Encoding encodings[] = {
    {"csv", [](const std::vector<std::uint32_t>& g) { return "<data encoding=\"csv\">" + csv(g) + "</data>"; }},
    {"base64",
     [](const std::vector<std::uint32_t>& g) {
         // The line breaks and spaces round the base64 text are part of the case: the reader has
         // to skip them.
         return "<data encoding=\"base64\">\n   " + base64(little_endian(g)) + "\n  </data>";
     }},
    {"base64 zlib",
     [](const std::vector<std::uint32_t>& g) {
         return "<data encoding=\"base64\" compression=\"zlib\">" + base64(deflated(little_endian(g), false)) +
                "</data>";
     }},
    {"base64 gzip",
     [](const std::vector<std::uint32_t>& g) {
         return "<data encoding=\"base64\" compression=\"gzip\">" + base64(deflated(little_endian(g), true)) +
                "</data>";
     }},
    {"base64 zstd",
     [](const std::vector<std::uint32_t>& g) {
         return "<data encoding=\"base64\" compression=\"zstd\">" + base64(zstd_packed(little_endian(g))) + "</data>";
     }},
    {"XML tiles",
     [](const std::vector<std::uint32_t>& g) {
         // The form without an encoding: an element for each cell, and an empty cell has no gid
         // attribute.
         std::string text = "<data>\n";
         for (const std::uint32_t gid : g)
             text += gid == 0 ? "   <tile/>\n" : "   <tile gid=\"" + std::to_string(gid) + "\"/>\n";
         return text + "  </data>";
     }},
};

std::vector<std::uint32_t> random_gids(std::size_t count, std::uint32_t tiles, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint32_t> gids(count);
    // Modulo tiles + 1 gives 0 too, so some cells are empty. The flip bits are drawn separately,
    // so a 0 can carry flags: a GID that is not 0 and yet names no tile.
    for (auto& g : gids)
        g = static_cast<std::uint32_t>(generator() % (tiles + 1)) | static_cast<std::uint32_t>(generator() % 8) << 29;
    return gids;
}

TEST(GraypngTiled, EveryEncodingGivesTheSameLevelAsTiledDrawsIt)
{
    NEEDS_TILED();
    TempDir dir;
    std::vector<Tile> tiles;
    for (std::uint32_t k = 0; k < 6; k++)
        tiles.push_back(random_tile(40 + k, k % 2 == 1));
    write_tileset_png(dir / "set.png", tiles, 6);
    const std::vector<std::uint32_t> back = random_gids(7 * 3, 6, 1), front = random_gids(7 * 3, 6, 2);
    Bytes first_tiles, first_map;
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.what);
        // Takes the data element from the encoding under test; the rest of the layer stays the
        // same, so a difference in the results comes from decoding.
        const auto layer = [&](const char* name, const std::vector<std::uint32_t>& gids) {
            return std::string(" <layer id=\"1\" name=\"") + name + "\" width=\"7\" height=\"3\">\n  " + e.data(gids) +
                   "\n </layer>\n";
        };
        write_file(
            dir / "m.tmx",
            tmx_map(7, 3, embedded_tileset(1, "set", "set.png", 6, 6) + layer("back", back) + layer("front", front)));
        expect_drawn_as_tiled(dir, "m.tmx", 7, 3);
        // The first encoding sets the reference that the later ones, in TMX and in JSON, are held
        // to, byte for byte.
        if (first_tiles.empty()) {
            first_tiles = read_file(dir / "out.til");
            first_map = read_file(dir / "out.map");
        }
        EXPECT_EQ(read_file(dir / "out.til"), first_tiles);
        EXPECT_EQ(read_file(dir / "out.map"), first_map);
    }
    // The same layers in JSON: arrays of GIDs, then base64 strings in each compression.
    const std::pair<const char*, std::string (*)(const std::vector<std::uint32_t>&)> json_data[] = {
        {"", [](const std::vector<std::uint32_t>& g) { return std::string("[").append(csv(g)).append("]"); }},
        {"\"encoding\": \"base64\", ",
         [](const std::vector<std::uint32_t>& g) { return json_string(little_endian(g)); }},
        {"\"encoding\": \"base64\", \"compression\": \"zlib\", ",
         [](const std::vector<std::uint32_t>& g) { return json_string(deflated(little_endian(g), false)); }},
        {"\"encoding\": \"base64\", \"compression\": \"gzip\", ",
         [](const std::vector<std::uint32_t>& g) { return json_string(deflated(little_endian(g), true)); }},
        {"\"encoding\": \"base64\", \"compression\": \"zstd\", ",
         [](const std::vector<std::uint32_t>& g) { return json_string(zstd_packed(little_endian(g))); }},
    };
    // encoding is the run of JSON members put before data; it is empty for the plain array.
    for (const auto& [encoding, data] : json_data) {
        SCOPED_TRACE(std::string("JSON ") + encoding);
        const auto layer = [&](const char* name, const std::vector<std::uint32_t>& gids) {
            return std::string("{\"type\": \"tilelayer\", \"name\": \"") + name +
                   "\", \"width\": 7, \"height\": 3, \"visible\": true, \"opacity\": 1, " + encoding +
                   "\"data\": " + data(gids) + "}";
        };
        write_file(dir / "m.tmj", "{\"type\": \"map\", \"orientation\": \"orthogonal\", \"width\": 7, \"height\": 3, "
                                  "\"tilewidth\": 16, \"tileheight\": 16, \"infinite\": false,\n \"tilesets\": "
                                  "[{\"firstgid\": 1, \"name\": \"set\", \"tilewidth\": 16, \"tileheight\": 16, "
                                  "\"tilecount\": 6, \"columns\": 6, \"image\": \"set.png\"}],\n \"layers\": [" +
                                      layer("back", back) + ",\n" + layer("front", front) + "]}\n");
        // These maps are not drawn by Tiled: equality with the TMX level, which was compared with
        // Tiled's picture, stands in for it.
        graypng_picture(dir, "m.tmj", 7);
        EXPECT_EQ(read_file(dir / "out.til"), first_tiles);
        EXPECT_EQ(read_file(dir / "out.map"), first_map);
    }
}

// The map that the property, object and JSON tests share: a ground layer, a hidden collision
// layer, coins and a door as objects.
void write_world(const TempDir& dir)
{
    // With firstgid 1, GID 2 is tile id 1 (solid 1, value 5) and GID 3 is id 2 (solid 2, damage
    // true). GID 1 has no properties. The tests below have their expected bytes from this.
    write_tileset_png(dir / "set.png", {random_tile(50, false), random_tile(51, false), random_tile(52, true)}, 3);
    write_file(
        dir / "set.tsx",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tileset version=\"1.8\" name=\"set\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"3\" columns=\"3\">\n"
        " <image source=\"set.png\" width=\"48\" height=\"16\"/>\n"
        " <tile id=\"1\">\n  <properties>\n   <property name=\"solid\" type=\"int\" value=\"1\"/>\n"
        "   <property name=\"value\" type=\"int\" value=\"5\"/>\n  </properties>\n </tile>\n"
        " <tile id=\"2\">\n  <properties>\n   <property name=\"solid\" type=\"int\" value=\"2\"/>\n"
        "   <property name=\"damage\" type=\"bool\" value=\"true\"/>\n  </properties>\n </tile>\n"
        "</tileset>\n");
    // The spawn object stands at 70000, past a 16-bit word, so object records of this map are
    // refused until a test replaces that number. The door's coordinates are fractions, so its
    // record shows the rounding.
    write_file(dir / "world.tmx",
               tmx_map(4, 2,
                       " <tileset firstgid=\"1\" source=\"set.tsx\"/>\n" +
                           tile_layer("ground", 4, 2, {1, 2, 0x80000002, 1, 3, 1, 1, 0x40000003}) +
                           tile_layer("collision", 4, 2, {0, 0, 3, 0, 0, 2, 0, 0}, " visible=\"0\"") +
                           " <objectgroup id=\"3\" name=\"things\">\n"
                           "  <object id=\"1\" name=\"coin\" gid=\"2\" x=\"16\" y=\"32\" width=\"16\" height=\"16\"/>\n"
                           "  <object id=\"2\" name=\"door\" x=\"40.4\" y=\"3.6\" width=\"8\" height=\"24\">\n"
                           "   <properties>\n    <property name=\"value\" type=\"int\" value=\"300\"/>\n"
                           "    <property name=\"to\" type=\"int\" value=\"7\"/>\n   </properties>\n  </object>\n"
                           "  <object id=\"3\" name=\"spawn\" x=\"70000\" y=\"0\" visible=\"0\"/>\n"
                           " </objectgroup>\n"));
}

TEST(GraypngTiled, PropertyMapsAndObjects)
{
    NEEDS_TILED();
    TempDir dir;
    write_world(dir);
    // No --layer is given, so the hidden layer counts for the properties though it is not drawn.
    RunResult r =
        run(graypng(), {"level", "--property=solid:" + dir / "solid.cells", "--property=damage:" + dir / "damage.cells",
                        dir / "world.tmx", dir / "w.til", dir / "w.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The hidden collision layer is over the ground: its tiles' values win where it has one.
    EXPECT_EQ(read_file(dir / "solid.cells"), (Bytes{0, 1, 2, 0, 2, 1, 0, 2}));
    // A bool true counts as 1. Only GID 3 has damage: in the ground's cells 4 and 7 and the
    // collision layer's cell 2.
    EXPECT_EQ(read_file(dir / "damage.cells"), (Bytes{0, 0, 1, 0, 1, 0, 0, 1}));
    r = run(graypng(), {"level", "--layer=ground", "--property=solid:" + dir / "solid.cells", dir / "world.tmx",
                        dir / "w.til", dir / "w.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With the ground alone, cell 2 falls from 2 to 1, the value of the flipped GID 2 there, and
    // cell 5 from 1 to 0. The flip bits do not hinder the lookup.
    EXPECT_EQ(read_file(dir / "solid.cells"), (Bytes{0, 1, 1, 0, 2, 0, 0, 2}));

    // The spawn point past 65,535 is refused, naming it; without it the records are whole.
    r = run(graypng(), {"level", "--objects=" + dir / "objects", "--object-field=value", "--object-field=to",
                        dir / "world.tmx", dir / "w.til", dir / "w.map"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "graypng: " + dir / "world.tmx" +
                         ": --objects: object 3 'spawn' stands at 70000, 0 (0 x 0), past what 16-bit words hold (0 to "
                         "65535)\n");
    std::string world = read_file_text(dir / "world.tmx");
    // 65535 is the largest value that fits, so this tries the bound from within.
    world.replace(world.find("70000"), 5, "65535");
    write_file(dir / "world.tmx", world);
    r = run(graypng(), {"level", "--objects=" + dir / "objects", "--object-field=value", "--object-field=to",
                        dir / "world.tmx", dir / "w.til", dir / "w.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each record is four words for the place and size and one for each of the two fields: 12
    // bytes, 36 in all.
    EXPECT_EQ(read_file(dir / "objects"), (Bytes{
                                              0,   16,  0, 16, 0, 16, 0, 16,  // coin: its y the bottom edge in Tiled
                                              0,   5,   0, 0,                 // its tile's value; no "to"
                                              0,   40,  0, 4,  0, 8,  0, 24,  // door: 40.4, 3.6 rounded
                                              1,   44,  0, 7,                 // its own value 300 and to 7
                                              255, 255, 0, 0,  0, 0,  0, 0,   // spawn, hidden, at 65535, 0
                                              0,   0,   0, 0,                 // no properties
                                          }));
}

// The property of tiles of a second tileset: each cell takes its own tile's value there.
TEST(GraypngTiled, APropertyOfASecondTilesetsTiles)
{
    NEEDS_TILED();
    TempDir dir;
    write_tileset_png(dir / "set.png", {random_tile(70, false), random_tile(71, false)}, 2);
    // Its tiles start at GID 3 and use the same picture; only the properties matter here. Both
    // tilesets have local ids 0 and 1, so a lookup by id without the tileset would mix them up.
    const std::string second = " <tileset firstgid=\"3\" name=\"walls\" tilewidth=\"16\" tileheight=\"16\" "
                               "tilecount=\"2\" columns=\"2\">\n  <image source=\"set.png\"/>\n"
                               "  <tile id=\"0\"><properties><property name=\"solid\" type=\"int\" value=\"7\"/>"
                               "</properties></tile>\n"
                               "  <tile id=\"1\"><properties><property name=\"solid\" type=\"int\" value=\"9\"/>"
                               "</properties></tile>\n </tileset>\n";
    write_file(dir / "m.tmx", tmx_map(4, 1,
                                      embedded_tileset(1, "ground", "set.png", 2, 2) + second +
                                          tile_layer("g", 4, 1, {1, 3, 4, 0x80000004})));
    const RunResult r = run(
        graypng(), {"level", "--property=solid:" + dir / "solid.cells", dir / "m.tmx", dir / "w.til", dir / "w.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // GID 1 is in the tileset without properties and gives 0; 3 is id 0 with 7; 4 is id 1 with 9,
    // flipped or not.
    EXPECT_EQ(read_file(dir / "solid.cells"), (Bytes{0, 7, 9, 9}));
}

TEST(GraypngTiled, TheJsonTwinGivesTheSameBytes)
{
    NEEDS_TILED();
    TempDir dir;
    write_world(dir);
    std::string world = read_file_text(dir / "world.tmx");
    // Brings the spawn object within 16 bits, since the records are asked for below and would be
    // refused.
    world.replace(world.find("70000"), 5, "600");
    write_file(dir / "world.tmx", world);
    RunResult r = run_native(TILED_EDITOR, {"--export-map", "json", dir / "world.tmx", dir / "world.tmj"}, offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_native(TILED_EDITOR, {"--export-tileset", "json", dir / "set.tsx", dir / "set.tsj"}, offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    // A third export with the tileset written inside the map, which takes the JSON reader through
    // its own tileset branch.
    r = run_native(TILED_EDITOR, {"--embed-tilesets", "--export-map", "json", dir / "world.tmx", dir / "embedded.json"},
                   offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string twin = read_file_text(dir / "world.tmj");
    ASSERT_NE(twin.find("\"set.tsx\""), std::string::npos) << "the export no longer names the tileset";
    // The map's JSON export still names the TMX tileset; pointing a copy at set.tsj tries a JSON
    // tileset as well. The ASSERT above must come first, as replace throws on npos.
    twin.replace(twin.find("\"set.tsx\""), 9, "\"set.tsj\"");
    write_file(dir / "json-tileset.tmj", twin);

    std::vector<Bytes> first;
    for (const char* map : {"world.tmx", "world.tmj", "json-tileset.tmj", "embedded.json"}) {
        SCOPED_TRACE(map);
        r = run(graypng(),
                {"level", "--map-entry=2", "--property=solid:" + dir / "solid", "--objects=" + dir / "objects",
                 "--object-field=value", dir / map, dir / "w.til", dir / "w.map"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Bytes> made{read_file(dir / "w.til"), read_file(dir / "w.map"), read_file(dir / "solid"),
                                      read_file(dir / "objects")};
        if (first.empty())
            first = made;
        EXPECT_EQ(made, first);
    }
    // Three objects of four words and one field, 10 bytes each: equal but empty files would fail
    // here.
    EXPECT_EQ(first[3].size(), 3u * 10);
}

}  // namespace

namespace {

// A refused map: the files it is made of (beside the two-tile set.png that every case has), the
// words after "level" ('@' the folder), and all that graypng says.
struct TiledRefusal {
    const char* what;
    // The first one is the map handed to graypng, unless the arguments name set.png themselves.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string message;
};

std::string one_layer_map(const std::string& layer_data, const std::string& layer_attributes = "")
{
    return tmx_map(2, 1,
                   embedded_tileset(1, "set", "set.png", 2, 2) +
                       " <layer id=\"1\" name=\"g\" width=\"2\" height=\"1\"" + layer_attributes + ">\n  " +
                       layer_data + "\n </layer>\n");
}

const std::string csv_1_2 = "<data encoding=\"csv\">1,2</data>";

TEST(GraypngTiled, RefusalsNameTheFileAndWhatIsWrongAndMakeNothing)
{
    NEEDS_TILED();
    std::string isometric = one_layer_map(csv_1_2);
    isometric.replace(isometric.find("orthogonal"), 10, "isometric");
    std::string big_tiles = one_layer_map(csv_1_2);
    // The map element stands before the tileset, so find meets the map's tile size first; the
    // tileset keeps 16 x 16. The 30 is the length of the text sought.
    big_tiles.replace(big_tiles.find("tilewidth=\"16\" tileheight=\"16\""), 30, "tilewidth=\"32\" tileheight=\"32\"");
    std::string too_wide = one_layer_map(csv_1_2);
    // The layer keeps its width of 2. 1025 is one past the largest side.
    too_wide.replace(too_wide.find("width=\"2\""), 9, "width=\"1025\"");
    // Ids 0 and 2 with firstgid 1 make GIDs 1 and 3; the layer's second cell asks for 2, in the
    // gap between them.
    const std::string collection = tmx_map(
        2, 1,
        " <tileset firstgid=\"1\" name=\"pieces\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" columns=\"0\">\n"
        "  <tile id=\"0\"><image width=\"16\" height=\"16\" source=\"one.png\"/></tile>\n"
        "  <tile id=\"2\"><image width=\"16\" height=\"16\" source=\"one.png\"/></tile>\n </tileset>\n"
        " <layer id=\"1\" name=\"g\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,2</data></layer>\n");
    // The 300 sits on the tile that the second cell uses, so property_map meets it; the same map
    // also serves for the misspelt name.
    const std::string property_tiles = tmx_map(
        2, 1,
        " <tileset firstgid=\"1\" name=\"set\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" columns=\"2\">\n"
        "  <image source=\"set.png\"/>\n  <tile id=\"1\"><properties><property name=\"solid\" type=\"int\" "
        "value=\"300\"/></properties></tile>\n </tileset>\n"
        " <layer id=\"1\" name=\"g\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,2</data></layer>\n");
    const std::string m = "@/m.tmx: ";
    // The messages are the whole of stderr after the program's name, so a change of wording in a
    // refusal must be made here too. A fault in a tileset or a picture is named by that file and
    // not by the map.
    const std::vector<TiledRefusal> cases = {
        {"another orientation", {{"m.tmx", isometric}}, {}, m + "the map is isometric; a level is an orthogonal map"},
        {"the map's tiles not 16 x 16",
         {{"m.tmx", big_tiles}},
         {},
         m + "the map's tiles are 32 x 32 pixels; graypng reads Tiled maps of 16 x 16 tiles (--tile=8 cuts each in "
             "four)"},
        {"a tileset's tiles not 16 x 16",
         {{"m.tmx", tmx_map(2, 1,
                            " <tileset firstgid=\"1\" source=\"small.tsx\"/>\n <layer id=\"1\" name=\"g\" "
                            "width=\"2\" height=\"1\"><data encoding=\"csv\">1,2</data></layer>\n")},
          {"small.tsx", "<tileset name=\"small\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"8\" columns=\"4\">"
                        "<image source=\"set.png\"/></tileset>"}},
         {},
         "@/small.tsx: tileset 'small': its tiles are 8 x 8 pixels; graypng reads Tiled maps of 16 x 16 tiles "
         "(--tile=8 cuts each in four)"},
        {"a GID past the last tileset",
         {{"m.tmx", one_layer_map("<data encoding=\"csv\">1,3</data>")}},
         {},
         m + "layer 'g': the cell at column 1, row 0 holds GID 3, which no tileset holds"},
        {"a GID in the gap between two tilesets",
         {{"m.tmx", tmx_map(2, 1,
                            embedded_tileset(1, "set", "set.png", 2, 2) + embedded_tileset(5, "more", "set.png", 2, 2) +
                                " <layer id=\"1\" name=\"g\" width=\"2\" height=\"1\"><data "
                                "encoding=\"csv\">5,3</data></layer>\n")}},
         {},
         m + "layer 'g': the cell at column 1, row 0 holds GID 3, which no tileset holds"},
        {"a GID in a gap of a collection",
         {{"m.tmx", collection}},
         {},
         m + "layer 'g': the cell at column 1, row 0 holds GID 2, which no tileset holds"},
        {"--layer naming no layer",
         {{"m.tmx", one_layer_map(csv_1_2)}},
         {"--layer=front"},
         m + "--layer=front: the map has no tile layer of that name"},
        {"a missing tileset",
         {{"m.tmx", tmx_map(2, 1, " <tileset firstgid=\"1\" source=\"gone.tsx\"/>\n")}},
         {},
         "@/gone.tsx: No such file or directory"},
        {"a missing image",
         {{"m.tmx", tmx_map(2, 1, embedded_tileset(1, "set", "art/gone.png", 2, 2))}},
         {},
         "@/art/gone.png: No such file or directory"},
        {"an image smaller than its tileset",
         {{"m.tmx", tmx_map(2, 1, embedded_tileset(1, "set", "set.png", 3, 3))}},
         {},
         "@/set.png: tileset 'set': the image is 32 x 16 pixels, smaller than its 3 tiles need: 48 x 16"},
        {"an unknown encoding",
         {{"m.tmx", one_layer_map("<data encoding=\"hex\">0102</data>")}},
         {},
         m + "layer 'g': the encoding 'hex' is none of csv and base64"},
        {"an unknown compression",
         {{"m.tmx", one_layer_map("<data encoding=\"base64\" compression=\"lz4\">AAAA</data>")}},
         {},
         m + "layer 'g': the compression 'lz4' is none of zlib, gzip and zstd"},
        {"broken zlib data",
         {{"m.tmx", one_layer_map("<data encoding=\"base64\" compression=\"zlib\">AAAAAA==</data>")}},
         {},
         m + "layer 'g': zlib data is broken or cut short"},
        {"too few cells",
         {{"m.tmx", one_layer_map("<data encoding=\"csv\">1</data>")}},
         {},
         m + "layer 'g': the data holds 1 cells, not the 2 of its width x height"},
        {"too many cells",
         {{"m.tmx", one_layer_map("<data encoding=\"csv\">1,2,1</data>")}},
         {},
         m + "layer 'g': the data holds more than 2 cells, not the 2 of its width x height"},
        {"a see-through layer",
         {{"m.tmx", one_layer_map(csv_1_2, " opacity=\"0.5\"")}},
         {},
         m + "layer 'g': its opacity is under 1, which the calculator cannot show"},
        {"a tinted layer",
         {{"m.tmx", one_layer_map(csv_1_2, " tintcolor=\"#ff0000\"")}},
         {},
         m + "layer 'g': it is tinted #ff0000, which the calculator cannot show"},
        {"an offset layer",
         {{"m.tmx", one_layer_map(csv_1_2, " offsetx=\"3\"")}},
         {},
         m + "layer 'g': it is offset, which the calculator cannot show"},
        {"a parallax factor",
         {{"m.tmx", one_layer_map(csv_1_2, " parallaxx=\"0.5\"")}},
         {},
         m + "layer 'g': it has a parallax factor, which the calculator cannot show"},
        {"a see-through group over a layer",
         {{"m.tmx", tmx_map(2, 1,
                            embedded_tileset(1, "set", "set.png", 2, 2) + " <group name=\"top\" opacity=\"0.2\">\n" +
                                tile_layer("g", 2, 1, {1, 2}) + " </group>\n")}},
         {},
         m + "group 'top': its opacity is under 1, which the calculator cannot show"},
        {"a visible image layer",
         {{"m.tmx", tmx_map(2, 1,
                            embedded_tileset(1, "set", "set.png", 2, 2) + tile_layer("g", 2, 1, {1, 2}) +
                                " <imagelayer id=\"2\" name=\"sky\"><image source=\"set.png\"/></imagelayer>\n")}},
         {},
         m + "layer 'sky': a visible image layer; a level is drawn from tile layers only"},
        {"broken XML",
         {{"m.tmx", "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\">\n <layer>\n</map>\n"}},
         {},
         m + "line 4: not well-formed XML: Start-end tags mismatch"},
        {"a JSON layer of a type Tiled does not write",
         {{"m.tmj", "{\"type\": \"map\", \"orientation\": \"orthogonal\", \"width\": 2, \"height\": 1, "
                    "\"tilewidth\": 16, \"tileheight\": 16, \"infinite\": false, \"tilesets\": [{\"firstgid\": 1, "
                    "\"name\": \"set\", \"tilewidth\": 16, \"tileheight\": 16, \"tilecount\": 2, \"columns\": 2, "
                    "\"image\": \"set.png\"}], \"layers\": [{\"type\": \"tiles\", \"name\": \"g\", \"width\": 2, "
                    "\"height\": 1, \"data\": [1, 2]}]}"}},
         {},
         "@/m.tmj: layer 'g': \"type\" is 'tiles', not a kind of layer Tiled writes"},
        {"broken JSON",
         {{"m.json", "{\"type\": \"map\",\n \"width\": 2,,\n}"}},
         {},
         "@/m.json: line 2: not valid JSON: syntax error while parsing object key - unexpected ','; expected string "
         "literal"},
        {"a map past a level's sides",
         {{"m.tmx", too_wide}},
         {},
         m + "the map is 1025 x 1 tiles; a level is 1 to 1024 tiles a side (16384 pixels)"},
        {"a property value past a byte",
         {{"m.tmx", property_tiles}},
         {"--property=solid:@/solid"},
         m + "--property=solid: tile 1 of tileset 'set' has solid '300', not a whole number from 0 to 255"},
        {"a property that no tile has (a misspelt one)",
         {{"m.tmx", property_tiles}},
         {"--property=sollid:@/solid"},
         m + "--property=sollid: no tile of the map's tilesets has a property 'sollid' (they have solid)"},
        {"a property of a map whose tiles have none",
         {{"m.tmx", one_layer_map(csv_1_2)}},
         {"--property=solid:@/solid"},
         m + "--property=solid: no tile of the map's tilesets has a property 'solid' (they have no properties)"},
        {"an object field that no object has",
         {{"m.tmx", tmx_map(2, 1,
                            embedded_tileset(1, "set", "set.png", 2, 2) + tile_layer("g", 2, 1, {1, 2}) +
                                " <objectgroup id=\"2\" name=\"o\"><object id=\"7\" x=\"1\" y=\"2\"><properties>"
                                "<property name=\"value\" type=\"int\" value=\"3\"/><property name=\"kind\" "
                                "value=\"coin\"/></properties></object></objectgroup>\n")}},
         {"--objects=@/o", "--object-field=value", "--object-field=vaule"},
         m + "--object-field=vaule: no object of the map, nor its tile, has a property 'vaule' (they have kind, "
             "value)"},
        {"an object from a template",
         {{"m.tmx", tmx_map(2, 1,
                            embedded_tileset(1, "set", "set.png", 2, 2) + tile_layer("g", 2, 1, {1, 2}) +
                                " <objectgroup id=\"2\" name=\"o\"><object id=\"7\" template=\"coin.tx\" x=\"1\" "
                                "y=\"2\"/></objectgroup>\n")}},
         {},
         m + "object 7 stands for the template 'coin.tx', which graypng does not read (Tiled's --detach-templates "
             "writes "
             "it out)"},
        {"--max-tiles passed",
         {{"m.tmx", one_layer_map(csv_1_2)}},
         {"--max-tiles=1"},
         m + "the level has 2 distinct tiles, more than --max-tiles=1"},
        {"an object layer option on a PNG",
         {},
         {"--objects=@/o", "@/set.png"},
         "@/set.png: --layer, --property and --objects read a Tiled map (.tmx, .tmj), not a PNG"},
    };
    for (const TiledRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_tileset_png(dir / "set.png", {random_tile(60, false), random_tile(61, true)}, 2);
        write_tileset_png(dir / "one.png", {random_tile(62, false)}, 1);
        for (const auto& [name, text] : c.files)
            write_file(dir / name, text);
        // Taken after the pictures and the case's files are written; the compare at the end then
        // finds an output or a temporary file left by the refused run.
        const auto before = folder_contents(dir);
        std::vector<std::string> args{"level"};
        for (const std::string& a : c.args)
            args.push_back(in_dir(a, dir));
        // The last case has no files and names the PNG itself; without this test c.files[0] would
        // reach into an empty list.
        if (c.args.empty() || c.args.back().find("@/set.png") == std::string::npos)
            args.push_back(dir / c.files[0].first);
        args.insert(args.end(), {dir / "out.til", dir / "out.map"});
        const RunResult r = run(graypng(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "graypng: " + in_dir(c.message, dir) + "\n");
        EXPECT_EQ(folder_contents(dir), before) << "a refused run changed the folder";
    }
}

}  // namespace

namespace {

// --deps: the outputs depend on the map and every file it was made of, names escaped for make
// (kit.mk's tests run make on it). --layer draws a hidden layer alone; --max-tiles lets a level
// at its bound by.
TEST(GraypngTiled, DepsLayerAndMaxTiles)
{
    NEEDS_TILED();
    TempDir dir;
    write_world(dir);
    // The space in the folder's name has to be escaped as a backslash and a space in the deps
    // file, and the dollar sign in solid$ as $$.
    std::filesystem::create_directory(dir / "my maps");
    std::filesystem::rename(dir / "world.tmx", dir / "my maps/world.tmx");
    std::string world = read_file_text(dir / "my maps/world.tmx");
    // The map moved one folder down while the tileset stayed, so its reference must climb back;
    // the ../ is kept as it is in the deps.
    world.replace(world.find("\"set.tsx\""), 9, "\"../set.tsx\"");
    write_file(dir / "my maps/world.tmx", world);
    // Paths are relative and the run takes place in dir, so the deps file has no folder name that
    // changes from run to run. The level has exactly 5 distinct tiles, so --max-tiles=5 tries the
    // bound itself.
    RunResult r =
        run(graypng(),
            {"level", "--max-tiles=5", "--deps=w.d", "--property=solid:solid$", "my maps/world.tmx", "w.til", "w.map"},
            RunOptions{{}, {}, "", dir.path.string(), {}});
    ASSERT_EQ(r.status, 0) << r.err;
    // After the rule come empty rules for the tileset and its picture: make then does not stop
    // when one of them has been removed or renamed. The map itself gets none.
    EXPECT_EQ(read_file_text(dir / "w.d"), "w.til w.map solid$$: my\\ maps/world.tmx my\\ maps/../set.tsx "
                                           "my\\ maps/../set.png\n"
                                           "\n"
                                           "my\\ maps/../set.tsx:\n"
                                           "\n"
                                           "my\\ maps/../set.png:\n");
    // A 16 x 16 tile of 2-bit shades takes 64 bytes.
    EXPECT_EQ(read_file(dir / "w.til").size(), 5u * 64);  // two of the tiles flipped: five

    r = run(graypng(), {"level", "--layer=collision", dir / "my maps/world.tmx", dir / "c.til", dir / "c.map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The collision layer's cells: empty, empty, tile 3, empty / empty, tile 2, empty, empty.
    EXPECT_EQ(read_file(dir / "c.map"), (Bytes{0, 0, 1, 0, 0, 2, 0, 0}));
    // The blank tile counts as one: it is number 0, and GIDs 3 and 2 become 1 and 2 in the order
    // the cells meet them.
    EXPECT_EQ(read_file(dir / "c.til").size(), 3u * 64);
}

}  // namespace

namespace {

// The sample game's world, drawn in Tiled: Tiled's picture of it without the coins (objects, which
// a level does not draw) is graypng's of the level made from it; and the README's two pictures of
// it are what Tiled and graypng draw today.
TEST(GraypngTiled, TheSampleWorldAsTiledDrawsIt)
{
    NEEDS_TILED();
    TempDir dir;
    for (const char* file : {"world.level.tmx", "world.tsx", "world-tiles.png"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_DIR) / file, dir.path / file);
    RunResult r =
        run_native(TMXRASTERIZER,
                   {"--no-smoothing", "--hide-layer", "coins", dir / "world.level.tmx", dir / "tiled.png"}, offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    magick({dir / "tiled.png", "-background", "white", "-flatten", dir / "tiled-flat.png"});
    const Bytes tiled = levels_of(dir / "tiled-flat.png");
    // 960 x 128 pixels are 60 x 8 tiles of 16, which is why 60 columns are asked for below. It
    // also guards against comparing with an empty picture.
    ASSERT_EQ(tiled.size(), 960u * 128);
    EXPECT_EQ(graypng_picture(dir, "world.level.tmx", 60), tiled);
    // graypng_picture left screen.png in dir. If the drawing is meant to change, the README's
    // picture must be made again or this fails.
    EXPECT_EQ(levels_of(dir / "screen.png"), levels_of(DOCS_DIR "/world-screen.png"));
    r = run_native(TMXRASTERIZER, {"--no-smoothing", dir / "world.level.tmx", dir / "with-coins.png"}, offscreen);
    ASSERT_EQ(r.status, 0) << r.err;
    magick({dir / "with-coins.png", "-background", "white", "-flatten", dir / "with-coins-flat.png"});
    EXPECT_EQ(levels_of(dir / "with-coins-flat.png"), levels_of(DOCS_DIR "/world-tiled.png"));
}

}  // namespace

namespace {

// A small map for the fault sweeps: an external tileset and its picture, a zlib layer and a zstd
// one; its PNG made once.
void prepare_tiled_faults(const TempDir& dir)
{
    // Kept between calls, so ImageMagick runs only for the first one. The bytes are held in
    // memory, so the folder they were made in can go.
    static Bytes png;
    if (png.empty()) {
        TempDir made;
        write_tileset_png(made / "set.png", {random_tile(70, false), random_tile(71, true)}, 2);
        png = read_file(made / "set.png");
    }
    write_file(dir / "set.png", png);
    write_file(dir / "set.tsx",
               "<tileset name=\"set\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" columns=\"2\">"
               "<image source=\"set.png\"/><tile id=\"1\"><properties><property name=\"solid\" "
               "value=\"1\"/></properties></tile></tileset>\n");
    // The back layer goes through zlib and the front one through zstd, so the sweeps reach both
    // decompressors.
    const std::vector<std::uint32_t> back{1, 2, 0x80000002, 1}, front{0, 2, 0, 0x40000002};
    write_file(dir / "m.tmx",
               tmx_map(4, 1,
                       " <tileset firstgid=\"1\" source=\"set.tsx\"/>\n"
                       " <layer id=\"1\" name=\"back\" width=\"4\" height=\"1\"><data encoding=\"base64\" "
                       "compression=\"zlib\">" +
                           base64(deflated(little_endian(back), false)) +
                           "</data></layer>\n <layer id=\"2\" name=\"front\" width=\"4\" height=\"1\">"
                           "<data encoding=\"base64\" compression=\"zstd\">" +
                           base64(zstd_packed(little_endian(front))) +
                           "</data></layer>\n <objectgroup id=\"3\" name=\"o\"><object id=\"1\" x=\"3\" "
                           "y=\"4\"/></objectgroup>\n"));
}

// Every read of the map, its tileset and its picture failed in turn, and every write of each
// output: each is reported, naming its file, and nothing is left changed. Any allocation that
// fails, in the parsers, the decompressors or the program, ends the run with one line.
TEST(GraypngTiled, EveryFailedReadWriteAndAllocationIsReported)
{
    // Faults are injected into system calls through strace, which needs a native binary to trace.
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::string g = "graypng: ";
    // The @ stands for the folder and is filled in for the strace sweep; below, the allocation
    // sweep gets the same words without it.
    const std::vector<std::string> args{
        "level",    "--property=solid:@/solid", "--objects=@/objects", "--deps=@/deps", "@/m.tmx", "@/out.til",
        "@/out.map"};
    // Each entry names a file, the system call that fails, its error and the message expected.
    // Outputs are written under a dotted .new name and renamed at the end, so faults are aimed at
    // that name while the message must name the final one.
    const std::size_t injected =
        expect_faults_reported(graypng(), args,
                               {
                                   {"m.tmx", "read", "EIO", "", g + "@/m.tmx: Input/output error\n"},
                                   {"set.tsx", "read", "EIO", "", g + "@/set.tsx: Input/output error\n"},
                                   {"set.png", "read", "EIO", "", g + "@/set.png: Input/output error\n"},
                                   {".out.til.new", "write", "ENOSPC", "", g + "@/out.til: No space left on device\n"},
                                   {".solid.new", "write", "ENOSPC", "", g + "@/solid: No space left on device\n"},
                                   {".objects.new", "close", "EIO", "", g + "@/objects: Input/output error\n"},
                                   {".deps.new", "write", "EIO", "", g + "@/deps: Input/output error\n"},
                                   {".out.til.new", "rename", "EIO", "", g + "@/out.til: Input/output error\n"},
                               },
                               prepare_tiled_faults, "m.tmx", true);
    // One for each of the eight entries at least: a fault that never struck would otherwise pass
    // unseen.
    EXPECT_GE(injected, 8u);
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "the allocation sweep needs a dynamic native program without the address sanitizer";
    std::vector<std::string> in_folder;
    // Cuts the first @/ out, so --objects=@/objects becomes --objects=objects and the paths are
    // relative to the folder; level has none and stays as it is.
    for (const std::string& a : args)
        in_folder.push_back(a.find("@/") == std::string::npos ? a
                                                              : a.substr(0, a.find("@/")) + a.substr(a.find("@/") + 2));
    const std::size_t runs =
        expect_allocation_failures_reported(graypng(), in_folder, prepare_tiled_faults, "out.map", one_line_of_graypng);
    // A floor on the number of runs, so a sweep that stops early, or fails no allocation at all,
    // does not pass.
    EXPECT_GT(runs, 100u);
}

}  // namespace
