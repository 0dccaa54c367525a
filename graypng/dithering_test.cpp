// graypng's dithering and its black-and-white layouts end to end: the ordered way against
// ImageMagick's own, byte for byte; diffusion by its properties (every pixel a level, a ramp's tone
// kept in linear light, and nearer the picture, once blurred as the eye blurs it, than
// ImageMagick's Floyd-Steinberg); each one-plane and 8 x 8 layout against bytes worked out here.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture of 8-bit grey levels, rows from the top.
struct Grey {
    unsigned width, height;
    Bytes levels;
};

void write_grey_png(const std::string& png, const Grey& g)
{
    const std::string head = "P5\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), g.levels.begin(), g.levels.end());
    write_file(png + ".pgm", file);
    magick({png + ".pgm", "PNG:" + png});
}

// 8 bands of 16 rows, from white down to near black in steps of 36.
Grey ramp()
{
    Grey g{240, 128, Bytes(240 * 128)};
    for (unsigned y = 0; y < g.height; y++)
        for (unsigned x = 0; x < g.width; x++)
            g.levels[y * g.width + x] = static_cast<unsigned char>(255 - 36 * (y / 16));
    return g;
}

Grey noise()
{
    Grey g{240, 128, Bytes(240 * 128)};
    std::mt19937 generator(36);
    for (auto& level : g.levels)
        level = static_cast<unsigned char>(generator() % 256);
    return g;
}

// A drawing of soft shapes, and a cloudy picture as a photograph has them: ImageMagick's.
Grey made_by_magick(const TempDir& dir, const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> make = args;
    make.insert(make.end(), {"-colorspace", "gray", "-depth", "8", "PNG:" + dir / (name + ".png")});
    magick(make);
    return Grey{240, 128, levels_of(dir / (name + ".png"))};
}

struct Named {
    std::string name;
    Grey grey;
};

std::vector<Named> test_pictures(const TempDir& dir)
{
    return {
        {"ramp", ramp()},
        {"noise", noise()},
        {"drawing", made_by_magick(dir, "drawing",
                                   {"-size", "240x128", "xc:white", "-fill", "gray25", "-draw", "circle 60,64 60,14",
                                    "-fill", "gray70", "-draw", "rectangle 120,20 220,110", "-fill", "black", "-draw",
                                    "line 0,127 239,0", "-blur", "0x6"})},
        {"photo",
         made_by_magick(dir, "photo", {"-seed", "7", "-size", "240x128", "plasma:gray50-gray50", "-blur", "0x1"})},
    };
}

// A BITMAP's pixels as levels: 0 where a bit is 1 (black), 255 else.
Grey bitmap_levels(const Bytes& bitmap)
{
    EXPECT_GE(bitmap.size(), 4u);
    const unsigned height = bitmap[0] << 8 | bitmap[1], width = bitmap[2] << 8 | bitmap[3];
    const unsigned row = (width + 7) / 8;
    EXPECT_EQ(bitmap.size(), 4u + std::size_t{row} * height);
    Grey g{width, height, Bytes(std::size_t{width} * height)};
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            g.levels[y * width + x] = (bitmap[4 + y * row + x / 8] >> (7 - x % 8) & 1) != 0 ? 0 : 255;
    return g;
}

// The PNG's levels after ImageMagick's operations.
Bytes magick_levels(const std::string& png, const std::vector<std::string>& operations)
{
    std::vector<std::string> args = {png};
    args.insert(args.end(), operations.begin(), operations.end());
    args.insert(args.end(), {"-depth", "8", "gray:-"});
    const RunResult r = run_native(IMAGEMAGICK, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

// What graypng makes of the PNG in four greys (import, then export) or in two (bitmap).
Bytes graypng_levels(const TempDir& dir, const std::string& png, const std::string& dither, unsigned levels)
{
    if (levels == 4) {
        EXPECT_EQ(run(graypng(), {"import", "--dither=" + dither, png, dir / "out.bin"}).status, 0);
        EXPECT_EQ(run(graypng(), {"export", dir / "out.bin", dir / "out.png"}).status, 0);
        return levels_of(dir / "out.png");
    }
    EXPECT_EQ(run(graypng(), {"bitmap", "--dither=" + dither, png, dir / "out.bmp"}).status, 0);
    return bitmap_levels(read_file(dir / "out.bmp")).levels;
}

TEST(GraypngDither, OrderedIsImageMagicksOrderedDitherByteForByte)
{
    NEEDS_PEERS();
    TempDir dir;
    for (const auto& [name, grey] : test_pictures(dir)) {
        const std::string png = dir / (name + "-in.png");
        write_grey_png(png, grey);
        magick({png, "-interlace", "PNG", "PNG:" + dir / "interlaced.png"});
        for (const unsigned levels : {4u, 2u}) {
            const std::string map = "o8x8," + std::to_string(levels);
            const Bytes theirs = magick_levels(png, {"-ordered-dither", map});
            EXPECT_EQ(graypng_levels(dir, png, "ordered", levels), theirs) << name << " " << map;
            // An interlaced PNG's passes come a pixel at a time, each in its place in the map.
            EXPECT_EQ(graypng_levels(dir, dir / "interlaced.png", "ordered", levels), theirs) << name << " " << map;
        }
    }
}

// The map stands still under the whole picture: a level's tiles, a sheet's frames and a sprite
// cut from it are each dithered where they stand in it, and drawn back they are ImageMagick's
// picture.
TEST(GraypngDither, OrderedPatternsAreThoseOfTheWholePicture)
{
    NEEDS_PEERS();
    TempDir dir;
    const std::string png = dir / "photo.png";
    write_grey_png(png, test_pictures(dir)[3].grey);
    const Bytes two = magick_levels(png, {"-ordered-dither", "o8x8,2"});
    const Bytes four = magick_levels(png, {"-ordered-dither", "o8x8,4"});
    struct Case {
        std::vector<std::string> cut, back;
        const Bytes& expected;
    };
    const Case cases[] = {
        {{"level", "--planes=1", "--dither=ordered", png, dir / "t", dir / "m"},
         {"screen", "--planes=1", dir / "t", dir / "m", dir / "back.png"},
         two},
        {{"level", "--tile=8", "--dither=ordered", "--map-entry=2", png, dir / "t", dir / "m"},
         {"screen", "--tile=8", "--map-entry=2", "--columns=30", dir / "t", dir / "m", dir / "back.png"},
         four},
        {{"level", "--dither=ordered", png, dir / "t", dir / "m"},
         {"screen", dir / "t", dir / "m", dir / "back.png"},
         four},
        {{"sprites", "--planes=1", "--dither=ordered", "--frame=24x16", png, dir / "f"},
         {"sheet", "--planes=1", "--frame=24x16", "--columns=10", dir / "f", dir / "back.png"},
         two},
        {{"sprites", "--dither=ordered", "--frame=40x32", png, dir / "f"},
         {"sheet", "--frame=40x32", "--columns=6", dir / "f", dir / "back.png"},
         four},
    };
    for (const auto& c : cases) {
        const RunResult cut = run(graypng(), c.cut);
        ASSERT_EQ(cut.status, 0) << c.cut[0] << " " << c.cut[1] << ": " << cut.err;
        const RunResult back = run(graypng(), c.back);
        ASSERT_EQ(back.status, 0) << c.back[0] << ": " << back.err;
        EXPECT_EQ(levels_of(dir / "back.png"), c.expected) << c.cut[0] << " " << c.cut[1] << " " << c.cut[2];
    }
}

double linear(unsigned char level)
{
    const double c = level / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The picture in linear light, blurred by a Gaussian of 1.5 pixels (out to 5, the edges repeated):
// what the eye sees of it from a little way off.
std::vector<double> seen(const Bytes& levels, unsigned width, unsigned height)
{
    std::vector<double> kernel;
    double sum = 0;
    for (int k = -5; k <= 5; k++)
        sum += kernel.emplace_back(std::exp(-k * k / (2 * 1.5 * 1.5)));
    std::vector<double> light(levels.size()), across(levels.size()), blurred(levels.size());
    for (std::size_t i = 0; i < levels.size(); i++)
        light[i] = linear(levels[i]);
    const auto at = [](int v, unsigned n) { return static_cast<unsigned>(std::clamp(v, 0, static_cast<int>(n) - 1)); };
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++) {
            double v = 0;
            for (int k = -5; k <= 5; k++)
                v += kernel[k + 5] * light[y * width + at(static_cast<int>(x) + k, width)];
            across[y * width + x] = v / sum;
        }
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++) {
            double v = 0;
            for (int k = -5; k <= 5; k++)
                v += kernel[k + 5] * across[at(static_cast<int>(y) + k, height) * width + x];
            blurred[y * width + x] = v / sum;
        }
    return blurred;
}

// The root mean square difference of the two pictures as seen.
double seen_error(const Bytes& original, const Bytes& dithered, unsigned width, unsigned height)
{
    const std::vector<double> a = seen(original, width, height), b = seen(dithered, width, height);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The palette of the levels, for ImageMagick's -remap.
std::string palette(const TempDir& dir, unsigned levels)
{
    const std::string png = dir / ("palette" + std::to_string(levels) + ".png");
    write_grey_png(png, levels == 4 ? Grey{4, 1, {0, 85, 170, 255}} : Grey{2, 1, {0, 255}});
    return png;
}

TEST(GraypngDither, DiffusionKeepsTheToneAndIsNearerThanImageMagicks)
{
    NEEDS_PEERS();
    TempDir dir;
    const std::vector<Named> pictures = test_pictures(dir);
    for (const unsigned levels : {4u, 2u}) {
        double ours_sum = 0, theirs_sum = 0;
        for (const auto& [name, grey] : pictures) {
            const std::string png = dir / (name + "-in.png"), what = name + " in " + std::to_string(levels);
            write_grey_png(png, grey);
            const Bytes ours = graypng_levels(dir, png, "diffusion", levels);
            // An interlaced PNG, held whole until its last pass, gives the same pixels.
            magick({png, "-interlace", "PNG", "PNG:" + dir / "interlaced.png"});
            EXPECT_EQ(graypng_levels(dir, dir / "interlaced.png", "diffusion", levels), ours) << what << ", interlaced";
            const Bytes theirs = magick_levels(png, {"-dither", "FloydSteinberg", "-remap", palette(dir, levels)});
            ASSERT_EQ(ours.size(), grey.levels.size()) << what;
            for (const unsigned char level : ours)
                ASSERT_TRUE(levels == 4 ? level % 85 == 0 : level == 0 || level == 255) << what << ": " << +level;
            const double ours_error = seen_error(grey.levels, ours, grey.width, grey.height);
            const double theirs_error = seen_error(grey.levels, theirs, grey.width, grey.height);
            if (levels == 4) {
                EXPECT_LT(ours_error, theirs_error) << what;
            }
            ours_sum += ours_error, theirs_sum += theirs_error;
            std::printf("%s: seen error %.4f, ImageMagick's %.4f\n", what.c_str(), ours_error, theirs_error);
            if (name != "ramp")
                continue;
            // Each band of the ramp keeps its tone: its mean in linear light.
            double their_worst = 0;
            for (unsigned band = 0; band < 8; band++) {
                double sum = 0, their_sum = 0;
                for (std::size_t i = band * 16 * 240; i < (band + 1) * 16 * 240; i++)
                    sum += linear(ours[i]), their_sum += linear(theirs[i]);
                const double tone = linear(static_cast<unsigned char>(255 - 36 * band));
                EXPECT_NEAR(sum / (16 * 240), tone, 0.01) << what << ", band " << band;
                their_worst = std::max(their_worst, std::abs(their_sum / (16 * 240) - tone));
            }
            std::printf("%s: ImageMagick's bands off by up to %.3f\n", what.c_str(), their_worst);
        }
        EXPECT_LT(ours_sum, theirs_sum) << "in " << levels;
    }
}

// The README's picture: the sample's title drawing as it is, then undithered, ordered and diffused,
// in four greys (import, export) above black and white (sprites --planes=1, sheet), each twice as
// large; what graypng draws today.
TEST(GraypngDither, TheReadmesPictureIsWhatGraypngDraws)
{
    NEEDS_PEERS();
    TempDir dir;
    const std::string title = SAMPLE_DIR "/title.pic.png";
    std::vector<std::string> grey = {title}, bw = {title};
    for (const char* way : {"none", "ordered", "diffusion"}) {
        const std::string dither = std::string("--dither=") + way, name = dir / way;
        ASSERT_EQ(run(graypng(), {"import", dither, title, name + ".bin"}).status, 0);
        ASSERT_EQ(run(graypng(), {"export", name + ".bin", name + "-grey.png"}).status, 0);
        ASSERT_EQ(run(graypng(), {"sprites", "--planes=1", dither, title, name + ".frame"}).status, 0);
        ASSERT_EQ(run(graypng(), {"sheet", "--planes=1", "--frame=160x100", name + ".frame", name + "-bw.png"}).status,
                  0);
        grey.push_back(name + "-grey.png");
        bw.push_back(name + "-bw.png");
    }
    const std::string made = dir / "dither.png";
    std::vector<std::string> args = {"("};
    args.insert(args.end(), grey.begin(), grey.end());
    args.insert(args.end(), {"+append", ")", "("});
    args.insert(args.end(), bw.begin(), bw.end());
    args.insert(args.end(), {"-alpha", "off", "+append", ")", "-append", "-scale", "200%", "-colorspace", "gray",
                             "-depth", "8", "PNG:" + made});
    magick(args);
    const Bytes today = levels_of(made);
    ASSERT_EQ(today.size(), 1280u * 400);
    EXPECT_EQ(levels_of(DOCS_DIR "/dither.png"), today) << "graypng draws " << made << " today";
    if (testing::Test::HasFailure())
        std::filesystem::copy_file(made, std::filesystem::temp_directory_path() / "dither.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// Transparent pixels take no error and pass none on: a sprite's opaque half dithers as it would
// alone, whatever stands in its transparent half.
TEST(GraypngDither, TransparentPixelsNeitherTakeNorPassOnError)
{
    NEEDS_PEERS();
    TempDir dir;
    Picture opaque{16, 16, Bytes(256)}, half{16, 16, Bytes(256)};
    // Light gray everywhere; in half, the right half transparent.
    for (unsigned i = 0; i < 256; i++) {
        opaque.shades[i] = 1;
        half.shades[i] = i % 16 >= 8 ? see_through : 1;
    }
    write_sprite_png(dir / "opaque.png", opaque);
    write_sprite_png(dir / "half.png", half);
    // A grey between the shades: 200, written over the PNGs' light gray.
    for (const char* name : {"opaque.png", "half.png"})
        magick({dir / name, "-fill", "rgb(200,200,200)", "-opaque", "rgb(170,170,170)", "PNG32:" + dir / name});
    ASSERT_EQ(
        run(graypng(), {"sprites", "--dither=diffusion", "--mask", "--planes=1", dir / "half.png", dir / "h"}).status,
        0);
    const Bytes frame = read_file(dir / "h");
    ASSERT_EQ(frame.size(), 64u);
    for (unsigned y = 0; y < 16; y++) {
        EXPECT_EQ(frame[2 * y + 1], 0) << "row " << y << ": a transparent pixel's bit is 0";
        EXPECT_EQ(frame[32 + 2 * y], 0) << "row " << y;  // the mask: the left half opaque
        EXPECT_EQ(frame[32 + 2 * y + 1], 0xFF) << "row " << y;
    }
    // The left half as an 8-pixel-wide picture of its own gives the same bits.
    magick({dir / "half.png", "-crop", "8x16+0+0", "+repage", "PNG32:" + dir / "left.png"});
    ASSERT_EQ(run(graypng(), {"sprites", "--dither=diffusion", "--planes=1", dir / "left.png", dir / "l"}).status, 0);
    const Bytes left = read_file(dir / "l");
    ASSERT_EQ(left.size(), 16u);
    for (unsigned y = 0; y < 16; y++)
        EXPECT_EQ(frame[2 * y], left[y]) << "row " << y;
    EXPECT_NE(left, Bytes(16, 0)) << "200 dithers to some black";
}

// The one-plane and 8 x 8 layouts of a small picture, byte for byte. Its left 8 x 8 tile is
// light and dark gray columns in turn (light bits 0xAA, dark 0x55), its right one a black top row.
TEST(GraypngOnePlane, EachTileLayoutByteForByte)
{
    NEEDS_PEERS();
    TempDir dir;
    Picture p{16, 8, Bytes(128, 0)};
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++)
            p.shades[y * 16 + x] = x % 2 == 0 ? 1 : 2;
    for (unsigned x = 8; x < 16; x++)
        p.shades[x] = 3;
    write_png(dir / "p.png", p);
    const Bytes grey_left = {0x55, 0xAA};  // a row: plane 2's byte (dark), then plane 1's (light)
    struct Case {
        std::vector<std::string> options;
        Bytes tiles, map;
    };
    Bytes grey8, bw8;
    for (unsigned r = 0; r < 8; r++)
        grey8.insert(grey8.end(), grey_left.begin(), grey_left.end());
    grey8.insert(grey8.end(), {0xFF, 0xFF});  // the right tile's black row: both planes
    grey8.resize(32, 0);
    bw8.assign(8, 0x55);  // dark gray black, light gray white
    bw8.push_back(0xFF);
    bw8.resize(16, 0);
    const Case cases[] = {
        {{"--tile=8"}, grey8, {0, 1}},
        {{"--tile=8", "--planes=1"}, bw8, {0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"level"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "p.png", dir / "t", dir / "m"});
        ASSERT_EQ(run(graypng(), args).status, 0) << c.options.back();
        EXPECT_EQ(read_file(dir / "t"), c.tiles) << c.options.back();
        EXPECT_EQ(read_file(dir / "m"), c.map) << c.options.back();
        // Drawn back, in four shades or in black and white.
        std::vector<std::string> screen = {"screen", "--columns=2"};
        screen.insert(screen.end(), c.options.begin(), c.options.end());
        screen.insert(screen.end(), {dir / "t", dir / "m", dir / "back.png"});
        ASSERT_EQ(run(graypng(), screen).status, 0);
        Picture expected = p;
        if (c.options.size() == 2)
            for (auto& shade : expected.shades)
                shade = shade >= 2 ? 3 : 0;
        EXPECT_EQ(levels_of(dir / "back.png"), levels(expected)) << c.options.back();
    }

    // A screen of 8 x 8 tiles is 30 of them a row unless --columns says otherwise.
    Picture screen = random_picture(240, 128, 30, 2);
    write_png(dir / "screen.png", screen);
    ASSERT_EQ(
        run(graypng(), {"level", "--tile=8", "--planes=1", "--map-entry=2", dir / "screen.png", dir / "t", dir / "m"})
            .status,
        0);
    ASSERT_EQ(
        run(graypng(), {"screen", "--tile=8", "--planes=1", "--map-entry=2", dir / "t", dir / "m", dir / "back.png"})
            .status,
        0);
    EXPECT_EQ(levels_of(dir / "back.png"), levels(screen));

    // 16 x 16 in black and white: 16 big-endian words, DrawTiles16B's; row r black up to pixel r.
    Picture wedge{16, 16, Bytes(256, 0)};
    Bytes words;
    for (unsigned r = 0; r < 16; r++) {
        for (unsigned x = 0; x < r; x++)
            wedge.shades[r * 16 + x] = 3;
        const unsigned word = (0xFFFF0000u >> r) & 0xFFFF;
        words.insert(words.end(), {static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)});
    }
    write_png(dir / "wedge.png", wedge);
    ASSERT_EQ(run(graypng(), {"level", "--planes=1", dir / "wedge.png", dir / "t", dir / "m"}).status, 0);
    EXPECT_EQ(read_file(dir / "t"), words);
    ASSERT_EQ(run(graypng(), {"tiles", "--planes=1", dir / "t", dir / "back.png"}).status, 0);
    EXPECT_EQ(levels_of(dir / "back.png"), levels(wedge));
}

// A Tiled map in black and white, in 8 x 8 tiles: the sample world's grey picture with dark gray
// and black taken to black, the rest to white.
TEST(GraypngOnePlane, ATiledLevelInBlackAndWhite)
{
    NEEDS_PEERS();
    TempDir dir;
    for (const char* file : {"world.level.tmx", "world.tsx", "world-tiles.png"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_DIR) / file, dir.path / file);
    const std::string map = dir / "world.level.tmx";
    ASSERT_EQ(run(graypng(), {"level", map, dir / "t", dir / "m"}).status, 0);
    ASSERT_EQ(run(graypng(), {"screen", "--columns=60", dir / "t", dir / "m", dir / "grey.png"}).status, 0);
    const RunResult cut = run(graypng(), {"level", "--planes=1", "--tile=8", map, dir / "bt", dir / "bm"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    ASSERT_EQ(
        run(graypng(), {"screen", "--planes=1", "--tile=8", "--columns=120", dir / "bt", dir / "bm", dir / "bw.png"})
            .status,
        0);
    Bytes expected = levels_of(dir / "grey.png");
    ASSERT_EQ(expected.size(), 960u * 128);
    for (auto& level : expected)
        level = level <= 85 ? 0 : 255;
    EXPECT_EQ(levels_of(dir / "bw.png"), expected);
}

// A BITMAP: its rows and columns as words, then the rows, the bits past the last column 0; dark
// gray black, light gray and transparent white.
TEST(GraypngOnePlane, ABitmapByteForByte)
{
    NEEDS_PEERS();
    TempDir dir;
    Picture p{10, 2, Bytes(20, 0)};
    p.shades[0] = p.shades[9] = 3;  // row 0: black at each end
    p.shades[10 + 1] = 2;           // row 1: dark gray, light gray, transparent
    p.shades[10 + 2] = 1;
    p.shades[10 + 3] = see_through;
    write_sprite_png(dir / "p.png", p);
    ASSERT_EQ(run(graypng(), {"bitmap", dir / "p.png", dir / "out"}).status, 0);
    const Bytes expected = {
        0x00, 0x02,  // rows
        0x00, 0x0A,  // columns
        0x80, 0x40,  // row 0: pixels 0 and 9
        0x40, 0x00,  // row 1: pixel 1
    };
    EXPECT_EQ(read_file(dir / "out"), expected);
}

}  // namespace
