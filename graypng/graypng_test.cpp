// graypng run end to end in a temp folder, with ImageMagick making and reading the PNGs and
// pngcheck checking every PNG that graypng writes; then through pelbrix and tessor.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

struct Encoding {
    const char* what;
    std::vector<std::string> options;  // ImageMagick's, before the output
    std::string output;                // "PNG:" or a prefix that picks the colour type
    bool alpha;                        // made from the picture with transparent white
    unsigned bit_depth, colour_type, interlace;
};

TEST(Graypng, ImportsEveryEncodingToTheSamePlanes)
{
    NEEDS_PEERS();
    TempDir dir;
    const Picture picture = random_picture(21, 9, 1);  // an odd width: padded to 24
    const Picture two_shades = random_picture(21, 9, 2, 2);
    write_pgm(dir / "picture.pgm", picture);
    write_pam_with_alpha(dir / "picture.pam", picture);
    write_pgm(dir / "two.pgm", two_shades);
    const auto gray = gray_png_options;
    const Encoding encodings[] = {
        {"gray 1 (two shades)", gray(1), "PNG:", false, 1, 0, 0},
        {"gray 2", gray(2), "PNG:", false, 2, 0, 0},
        {"gray 4", gray(4), "PNG:", false, 4, 0, 0},
        {"gray 8", gray(8), "PNG:", false, 8, 0, 0},
        {"gray 16", gray(16), "PNG:", false, 16, 0, 0},
        {"palette", {}, "PNG8:", false, 8, 3, 0},
        {"palette with transparency", {}, "PNG8:", true, 8, 3, 0},
        {"RGB 8", {}, "PNG24:", false, 8, 2, 0},
        {"RGB 16", {}, "PNG48:", false, 16, 2, 0},
        {"RGBA 8", {}, "PNG32:", true, 8, 6, 0},
        {"RGBA 16", {}, "PNG64:", true, 16, 6, 0},
        {"gray and alpha", {"-define", "png:color-type=4"}, "PNG:", true, 8, 4, 0},
        {"Adam7 interlaced",
         {"-interlace", "PNG", "-define", "png:color-type=0", "-define", "png:bit-depth=8"},
         "PNG:",
         false,
         8,
         0,
         1},
    };
    for (const auto& e : encodings) {
        const bool two = e.bit_depth == 1;
        std::vector<std::string> args = {two ? dir / "two.pgm" : e.alpha ? dir / "picture.pam" : dir / "picture.pgm"};
        args.insert(args.end(), e.options.begin(), e.options.end());
        args.push_back(e.output + (dir / "in.png"));
        magick(args);
        const Bytes png = read_file(dir / "in.png");
        ASSERT_GE(png.size(), 29u);
        EXPECT_EQ(png[24], e.bit_depth) << e.what;  // what ImageMagick made is the encoding named
        EXPECT_EQ(png[25], e.colour_type) << e.what;
        EXPECT_EQ(png[28], e.interlace) << e.what;

        const RunResult r = run(graypng(), {"import", dir / "in.png", dir / "out.bin"});
        EXPECT_EQ(r.status, 0) << e.what << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << e.what;
        EXPECT_EQ(read_file(dir / "out.bin"), without_maker(two_plane_of(two ? two_shades : picture))) << e.what;
    }
}

// Rows whose last byte holds one pixel: widths of 8k + 1 at every depth below a byte.
TEST(Graypng, ImportsARowsLastLonePixel)
{
    NEEDS_PEERS();
    TempDir dir;
    for (const unsigned width : {1u, 9u, 17u, 33u})
        for (const int depth : {1, 2, 4}) {
            const Picture picture = random_picture(width, 3, width, depth == 1 ? 2 : 4);
            write_pgm(dir / "picture.pgm", picture);
            std::vector<std::string> args = {dir / "picture.pgm"};
            const auto options = gray_png_options(depth);
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("PNG:" + dir / "in.png");
            magick(args);
            const std::string what = std::to_string(width) + " pixels at " + std::to_string(depth) + " bits";
            ASSERT_EQ(read_file(dir / "in.png").at(24), depth) << what;
            const RunResult r = run(graypng(), {"import", dir / "in.png", dir / "out.bin"});
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(read_file(dir / "out.bin"), without_maker(two_plane_of(picture))) << what;
        }
}

TEST(Graypng, Plane1DarkPutsTheDarkBitsFirst)
{
    NEEDS_PEERS();
    TempDir dir;
    const Picture picture = random_picture(16, 3, 3);
    write_png(dir / "p.png", picture);
    const RunResult r = run(graypng(), {"import", "--plane1=dark", dir / "p.png", dir / "p.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "p.bin"), without_maker(two_plane_of(picture, false)));
    // Shown the same way round, the picture is what it was.
    const RunResult shown = run(graypng(), {"export", dir / "p.bin", dir / "back.png", "--plane1=dark"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(levels_of(dir / "back.png"), levels(picture));
}

TEST(Graypng, ExportThenImportGivesBackTheImage)
{
    NEEDS_PEERS();
    struct Size {
        unsigned width, height;  // bytes a row, rows
    };
    std::mt19937 generator(7);
    std::vector<Size> sizes = {{1, 1}, {1, 255}, {255, 1}, {255, 255}, {3, 7}, {30, 128}};
    for (int i = 0; i < 6; i++)
        sizes.push_back({1 + static_cast<unsigned>(generator() % 255), 1 + static_cast<unsigned>(generator() % 255)});
    for (const Size& s : sizes) {
        TempDir dir;
        const std::size_t plane = static_cast<std::size_t>(s.width) * s.height;
        Bytes image = grayscale_file(s.width, s.height, random_bytes(plane, s.width), random_bytes(plane, s.height));
        image.resize(image.size() + 3, 0x5A);  // after plane 2: ignored
        write_file(dir / "in.bin", image);
        // Each run writes over an older, longer file, and leaves its own output alone in it.
        write_file(dir / "shown.png", Bytes(70000, 0x77));
        write_file(dir / "back.bin", Bytes(70000, 0x77));
        const std::string what = std::to_string(s.width) + " x " + std::to_string(s.height);
        const RunResult shown = run(graypng(), {"export", dir / "in.bin", dir / "shown.png"});
        ASSERT_EQ(shown.status, 0) << what << ": " << shown.err;
        expect_clean_png(dir / "shown.png", 8 * s.width, s.height);

        const RunResult back = run(graypng(), {"import", dir / "shown.png", dir / "back.bin"});
        ASSERT_EQ(back.status, 0) << what << ": " << back.err;
        image.resize(image.size() - 3);
        EXPECT_EQ(read_file(dir / "back.bin"), without_maker(image)) << what;

        // ImageMagick sees the shades the planes hold.
        Picture picture{8 * s.width, s.height, {}};
        for (unsigned y = 0; y < s.height; y++)
            for (unsigned x = 0; x < 8 * s.width; x++) {
                const std::size_t at = 9 + y * s.width + x / 8;
                const unsigned bit = 7 - x % 8;
                picture.shades.push_back(
                    static_cast<unsigned char>(((image[at] >> bit) & 1) | ((image[at + plane] >> bit) & 1) << 1));
            }
        EXPECT_EQ(levels_of(dir / "shown.png"), levels(picture)) << what;
    }
}

TEST(Graypng, ImportThenExportGivesBackThePixels)
{
    NEEDS_PEERS();
    for (const unsigned width : {8u, 64u, 2040u}) {
        TempDir dir;
        const Picture picture = random_picture(width, width == 2040 ? 255 : 1 + width % 50, width);
        write_png(dir / "p.png", picture);
        ASSERT_EQ(run(graypng(), {"import", dir / "p.png", dir / "p.bin"}).status, 0);
        ASSERT_EQ(run(graypng(), {"export", dir / "p.bin", dir / "back.png"}).status, 0);
        EXPECT_EQ(levels_of(dir / "back.png"), levels(picture)) << width;
    }
}

// A 240 x 128 screen of a few distinct tiles, through import, tessor and graypng tiles.
TEST(Graypng, TessorsTilesShownInOrderOfFirstAppearance)
{
    NEEDS_PEERS();
    TempDir dir;
    std::vector<Picture> tiles;
    for (std::uint32_t t = 0; t < 5; t++)
        tiles.push_back(random_picture(16, 16, 100 + t));
    std::mt19937 generator(11);
    Picture screen{240, 128, Bytes(240 * 128)};
    std::vector<unsigned> order;  // the tiles' first appearances
    for (unsigned k = 0; k < 120; k++) {
        const unsigned t = k == 0 ? 3 : generator() % 5;  // tile 3 first: the order is not the indices'
        if (std::find(order.begin(), order.end(), t) == order.end())
            order.push_back(t);
        for (unsigned r = 0; r < 16; r++)
            for (unsigned c = 0; c < 16; c++)
                screen.shades[(k / 15 * 16 + r) * 240 + k % 15 * 16 + c] = tiles[t].shades[r * 16 + c];
    }
    write_png(dir / "screen.png", screen);
    ASSERT_EQ(run(graypng(), {"import", dir / "screen.png", dir / "screen.bin"}).status, 0);
    const RunResult cut = run(program("tessor", TESSOR_PATH), {dir / "screen.bin", dir / "screen.til"});
    ASSERT_EQ(cut.status, 0) << cut.out;
    const RunResult shown = run(graypng(), {"tiles", dir / "screen.til", dir / "tiles.png"});
    ASSERT_EQ(shown.status, 0) << shown.err;

    Picture expected{16 * static_cast<unsigned>(order.size()), 16, Bytes(16 * 16 * order.size())};
    for (unsigned i = 0; i < order.size(); i++)
        for (unsigned r = 0; r < 16; r++)
            for (unsigned c = 0; c < 16; c++)
                expected.shades[r * expected.width + 16 * i + c] = tiles[order[i]].shades[r * 16 + c];
    expect_clean_png(dir / "tiles.png", expected.width, 16);
    EXPECT_EQ(levels_of(dir / "tiles.png"), levels(expected));
}

TEST(Graypng, SixteenTilesTakeTwoRowsTheRestWhite)
{
    NEEDS_PEERS();
    TempDir dir;
    const Bytes tiles = random_bytes(16 * 64, 5);
    write_file(dir / "t.til", tiles);
    ASSERT_EQ(run(graypng(), {"tiles", dir / "t.til", dir / "t.png"}).status, 0);
    expect_clean_png(dir / "t.png", 240, 32);
    const Bytes l = levels_of(dir / "t.png");
    ASSERT_EQ(l.size(), 240u * 32);
    for (unsigned y = 16; y < 32; y++)
        for (unsigned x = 16; x < 240; x++)
            EXPECT_EQ(l[y * 240 + x], 255) << x << "," << y;
}

// A sprite of an odd width, through import, pelbrix and graypng sprite: padded white to 16 pixels.
TEST(Graypng, PelbrixsSpriteShownPaddedToSixteenPixels)
{
    NEEDS_PEERS();
    TempDir dir;
    const Picture sprite = random_picture(21, 5, 9);
    write_png(dir / "sprite.png", sprite, "PNG32:");
    ASSERT_EQ(run(graypng(), {"import", dir / "sprite.png", dir / "sprite.bin"}).status, 0);
    const RunResult made = run(program("pelbrix", PELBRIX_PATH), {dir / "sprite.bin", dir / "sprite.spr"});
    ASSERT_EQ(made.status, 0) << made.out;
    const RunResult shown = run(graypng(), {"sprite", dir / "sprite.spr", dir / "shown.png"});
    ASSERT_EQ(shown.status, 0) << shown.err;

    Picture padded{32, 5, Bytes(32 * 5, 0)};
    for (unsigned y = 0; y < 5; y++)
        std::copy_n(sprite.shades.begin() + y * 21, 21, padded.shades.begin() + y * 32);
    expect_clean_png(dir / "shown.png", 32, 5);
    EXPECT_EQ(levels_of(dir / "shown.png"), levels(padded));
}

TEST(Graypng, HelpAndVersion)
{
    const RunResult help = run(graypng(), {"--help"});
    EXPECT_EQ(help.status, 0);
    const Bytes golden = read_file(GOLDEN_DIR "/help.txt");
    EXPECT_EQ(help.out, std::string(golden.begin(), golden.end()));
    EXPECT_EQ(help.err, "");
    const RunResult version = run(graypng(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "graypng 1.0.0\n");
}

// A valid PNG with a chunk put in after its header chunk.
Bytes with_chunk(const Bytes& png, const Bytes& extra)
{
    Bytes file(png.size() + extra.size());
    std::copy(png.begin(), png.begin() + 33, file.begin());  // signature and IHDR
    std::copy(extra.begin(), extra.end(), file.begin() + 33);
    std::copy(png.begin() + 33, png.end(), file.begin() + 33 + static_cast<std::ptrdiff_t>(extra.size()));
    return file;
}

// The usage: the help's lines up to its first empty one.
const std::string usage = [] {
    const Bytes help = read_file(GOLDEN_DIR "/help.txt");
    const std::string text(help.begin(), help.end());
    return text.substr(0, text.find("\n\n") + 1);
}();

// The refused files, made once: ImageMagick's PNGs, then broken copies of a good one.
std::vector<std::pair<std::string, Bytes>> refused_files()
{
    TempDir dir;
    write_png(dir / "good.png", random_picture(8, 4, 1));
    magick({"-size", "2041x1", "xc:white", "PNG:" + (dir / "wide.png")});
    magick({"-size", "1x256", "xc:white", "PNG:" + (dir / "high.png")});
    const Bytes good = read_file(dir / "good.png");
    std::vector<std::pair<std::string, Bytes>> files = {
        {"good.png", good}, {"wide.png", read_file(dir / "wide.png")}, {"high.png", read_file(dir / "high.png")}};
    const std::pair<const char*, std::size_t> cuts[] = {
        {"cut7", 7}, {"cut20", 20}, {"cut40", 40}, {"noiend", good.size() - 12}, {"cutiend", good.size() - 1}};
    for (const auto& [name, length] : cuts)
        files.emplace_back(name, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    Bytes bad_crc = good;
    bad_crc[bad_crc.size() - 13] ^= 1;  // the checksum of the chunk before IEND
    files.emplace_back("badcrc.png", bad_crc);
    // 16 MiB of text compressed to some 16 KB, and a text chunk beyond the chunk limit.
    Bytes text(16u << 20, 'a');
    uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, text.data(), static_cast<uLong>(text.size()));
    packed.resize(packed_size);
    const std::string keyword("Comment\0\0", 9);  // and the compression method
    Bytes ztxt(keyword.begin(), keyword.end());
    ztxt.resize(keyword.size() + packed.size());
    std::copy(packed.begin(), packed.end(), ztxt.begin() + 9);
    files.emplace_back("bomb.png", with_chunk(good, chunk("zTXt", ztxt)));
    Bytes long_text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    long_text.resize((2u << 20), 'b');
    files.emplace_back("longtext.png", with_chunk(good, chunk("tEXt", long_text)));
    // Past every limit but the format's own: a whole white PNG 65,537 wide, and the header of the
    // largest a PNG can be.
    const auto gray8_png = [](std::uint32_t width, std::uint32_t height, const Bytes& rows) {
        return gray8_png_of_rows(width, height, rows);
    };
    Bytes white_row(1 + 65537, 0xFF);
    white_row[0] = 0;  // filter: none
    files.emplace_back("huge.png", gray8_png(65537, 1, white_row));
    files.emplace_back("largest.png", gray8_png(0x7FFFFFFF, 0x7FFFFFFF, {}));
    files.emplace_back("short.bin", grayscale_file(2, 2, Bytes(4, 1), Bytes(3, 2)));
    files.emplace_back("empty.bin", grayscale_file(0, 9, {}, {}));
    files.emplace_back("sprite.spr", Bytes{1, 1, 0, 0, 0});
    files.emplace_back("tiles.til", Bytes(100, 0));
    files.emplace_back("image.bin", grayscale_file(1, 1, {1}, {2}));
    return files;
}

void prepare_failures(const TempDir& dir)
{
    static const auto files = refused_files();
    for (const auto& [name, bytes] : files)
        write_file(dir / name, bytes);
}

TEST(Graypng, FailuresPrintOneLineOnStandardErrorAndExitWithStatusOne)
{
    NEEDS_PEERS();
    // A case a file, in graypng/golden/refusals/commands/.
    expect_failures_on_stderr(graypng(), failure_cases_in(GOLDEN_DIR "/refusals/commands", usage), prepare_failures,
                              "graypng: @/folder: Permission denied\n");
}

}  // namespace

namespace {

// The output named as the input, by any spelling: refused, and the file left as it was.
// The decoder's settings at their edges: what the manual promises imports, one byte past it is
// refused, and a broken zlib stream or signature is refused for what it is.
// Each command takes the options its usage gives, and refuses every other, naming the option and
// the command, with the command's own usage, before any file is read.
TEST(Graypng, EachCommandRefusesTheOptionsItDoesNotTake)
{
    const std::string all_usage = run(graypng(), {}).err;
    // A command's line of the usage, as its own usage starts.
    const auto usage_of = [&](const std::string& command) {
        const std::size_t at = all_usage.find("graypng " + command + " ");
        std::string line = all_usage.substr(at, all_usage.find('\n', at) - at + 1);
        line.erase(8 + command.size(), line.find(" [--plane1") - 8 - command.size());
        return "Usage: " + line + "       graypng --help | --version\n";
    };
    const std::vector<std::string> options = {
        "--planes=1",         "--tile=8",         "--dither=ordered", "--frame=8x8", "--layout=planes",
        "--unit=16",          "--mask",           "--key=white",      "--columns=2", "--map-entry=2",
        "--map-base=1",       "--tiles-from=set", "--max-tiles=5",    "--deps=d",    "--layer=g",
        "--property=solid:s", "--objects=o",      "--object-field=v"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> takes = {
        {"import", {"--dither=ordered"}},
        {"export", {}},
        {"sprite", {}},
        {"tiles", {"--planes=1", "--tile=8"}},
        {"level",
         {"--planes=1", "--tile=8", "--dither=ordered", "--map-entry=2", "--map-base=1", "--tiles-from=set",
          "--max-tiles=5", "--deps=d", "--layer=g", "--property=solid:s", "--objects=o", "--object-field=v"}},
        {"screen", {"--planes=1", "--tile=8", "--columns=2", "--map-entry=2", "--map-base=1"}},
        {"sprites",
         {"--planes=1", "--dither=ordered", "--frame=8x8", "--layout=planes", "--unit=16", "--mask", "--key=white"}},
        {"sheet",
         {"--planes=1", "--frame=8x8", "--layout=planes", "--unit=16", "--mask", "--key=white", "--columns=2"}},
        {"bitmap", {"--dither=ordered"}},
        {"pic", {"--dither=ordered"}},
    };
    std::size_t refused = 0;
    for (const auto& [command, taken] : takes)
        for (const std::string& option : options) {
            if (std::find(taken.begin(), taken.end(), option) != taken.end())
                continue;
            const std::vector<std::string> files(command == "level" || command == "screen" ? 3 : 2, "none");
            std::vector<std::string> args = {command, option};
            args.insert(args.end(), files.begin(), files.end());
            const RunResult r = run(graypng(), args);
            EXPECT_EQ(r.status, 1) << command << " " << option;
            EXPECT_EQ(r.err, "graypng: " + option.substr(0, option.find('=')) + " is not an option of " + command +
                                 "\n" + usage_of(command))
                << command << " " << option;
            refused++;
        }
    EXPECT_EQ(refused, 10u * 18 - 36);  // the guard: every pair a command does not take
}

TEST(Graypng, TheDecodersLimitsHoldAtTheirEdges)
{
    NEEDS_PEERS();
    TempDir dir;
    write_png(dir / "good.png", random_picture(8, 4, 5));
    const Bytes good = read_file(dir / "good.png");
    const auto compressed = [](const Bytes& text) {
        uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
        Bytes packed(packed_size);
        compress(packed.data(), &packed_size, text.data(), static_cast<uLong>(text.size()));
        packed.resize(packed_size);
        return packed;
    };
    const auto ztxt = [&](std::size_t inflated) {
        Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
        const Bytes packed = compressed(Bytes(inflated, 'a'));
        data.insert(data.end(), packed.begin(), packed.end());
        return chunk("zTXt", data);
    };
    const auto text = [](std::size_t length) {
        Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
        data.resize(8 + length, 'b');
        return chunk("tEXt", data);
    };
    Bytes many_texts;
    for (int i = 0; i < 500; i++) {
        const Bytes one = text(1000);
        many_texts.insert(many_texts.end(), one.begin(), one.end());
    }
    // The IDAT's zlib stream with its Adler-32 checksum off by one, the chunk's own CRC right.
    Bytes bad_adler;
    {
        Bytes rows(4 * (1 + 8), 0);
        Bytes packed = compressed(rows);
        packed.back() ^= 0x01;
        Bytes ihdr(good.begin() + 16, good.begin() + 29);
        ihdr[8] = 8, ihdr[9] = 0, ihdr[12] = 0;  // 8-bit gray, not interlaced
        bad_adler.assign(good.begin(), good.begin() + 8);
        for (const Bytes& c : {chunk("IHDR", ihdr), chunk("IDAT", packed), chunk("IEND", {})})
            bad_adler.insert(bad_adler.end(), c.begin(), c.end());
    }
    Bytes bad_signature(good.begin(), good.begin() + 20);
    bad_signature[7] ^= 0x01;

    const std::string limits = "not a valid PNG: reached chunk/cache limits";
    struct Case {
        const char* what;
        Bytes png;
        std::string refusal;  // empty: it imports
    };
    const Case cases[] = {
        {"a small zTXt", with_chunk(good, ztxt(100)), ""},
        {"a zTXt of 300 KiB", with_chunk(good, ztxt(300 * 1024)), ""},
        {"a zTXt inflating to 512 KiB", with_chunk(good, ztxt(512 * 1024)), ""},
        {"a zTXt inflating to 512 KiB and a byte", with_chunk(good, ztxt(512 * 1024 + 1)), limits},
        {"500 small tEXt chunks", with_chunk(good, many_texts), ""},
        {"a tEXt of 1.5 MiB", with_chunk(good, text(1536 * 1024)), limits},
        {"a bad zlib checksum", bad_adler, "not a valid PNG: IDAT stream error"},
        {"20 bytes, the signature's 8th off", bad_signature, "not a valid PNG: invalid signature"},
    };
    for (const auto& c : cases) {
        write_file(dir / "in.png", c.png);
        std::filesystem::remove(dir.path / "out.bin");
        const RunResult r = run(graypng(), {"import", dir / "in.png", dir / "out.bin"});
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_EQ(read_file(dir / "out.bin"), without_maker(two_plane_of(random_picture(8, 4, 5)))) << c.what;
        } else {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.err, "graypng: " + dir / "in.png" + ": " + c.refusal + "\n") << c.what;
            EXPECT_FALSE(std::filesystem::exists(dir.path / "out.bin")) << c.what;
        }
    }
}

// Each reader at its limit and one past it, through the program: what the limit holds is
// shown whole, and one more tile, byte or pixel is refused.
TEST(Graypng, EachLimitHoldsAndOnePastIsRefused)
{
    NEEDS_PEERS();
    TempDir dir;
    write_file(dir / "256.til", random_bytes(256 * 64, 1));
    write_file(dir / "300.til", random_bytes(300 * 64, 2));
    write_file(dir / "65536.til", random_bytes(65536 * 64, 10));
    write_file(dir / "65537.til", random_bytes(65537 * 64, 11));
    Bytes sprite = {255, 255};
    const Bytes words = random_bytes(4 * 255 * 255, 3);
    sprite.insert(sprite.end(), words.begin(), words.end());
    write_file(dir / "largest.spr", sprite);
    sprite.push_back(0);
    write_file(dir / "past.spr", sprite);
    write_file(dir / "largest.bin", grayscale_file(255, 255, random_bytes(255 * 255, 4), random_bytes(255 * 255, 5)));
    write_png(dir / "widest.png", random_picture(2040, 2, 6));
    write_png(dir / "highest.png", random_picture(3, 255, 7));
    write_png(dir / "wider.png", random_picture(2041, 1, 8));
    write_png(dir / "higher.png", random_picture(1, 256, 9));
    struct Case {
        std::vector<std::string> args;
        unsigned width, height;  // of the PNG written; 0: refused
        std::string refusal;
    };
    const std::string g = "graypng: " + dir.path.string() + "/";
    const Case cases[] = {
        {{"tiles", "256.til", "out.png"}, 16 * 15, 16 * 18, ""},
        {{"tiles", "300.til", "out.png"}, 16 * 15, 16 * 20, ""},  // as graypng level makes them
        {{"tiles", "65536.til", "out.png"}, 16 * 15, 16 * 4370, ""},
        {{"tiles", "65537.til", "out.png"},
         0,
         0,
         "65537.til: the file has more than 4194304 bytes, more than any tile set has"},
        {{"sprite", "largest.spr", "out.png"}, 16 * 255, 255, ""},
        {{"sprite", "past.spr", "out.png"},
         0,
         0,
         "past.spr: the file has more than 260102 bytes, more than any big sprite has"},
        {{"export", "largest.bin", "out.png"}, 8 * 255, 255, ""},
        {{"import", "widest.png", "out.bin"}, 2040, 2, ""},
        {{"import", "highest.png", "out.bin"}, 3, 255, ""},
        {{"import", "wider.png", "out.bin"},
         0,
         0,
         "wider.png: the image is 2041 x 1 pixels; at most 2040 x 255 can be imported"},
        {{"import", "higher.png", "out.bin"},
         0,
         0,
         "higher.png: the image is 1 x 256 pixels; at most 2040 x 255 can be imported"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.path / "out.png");
        std::filesystem::remove(dir.path / "out.bin");
        const RunResult r = run(graypng(), {c.args[0], dir / c.args[1], dir / c.args[2]});
        const std::string what = c.args[0] + " " + c.args[1];
        if (c.width == 0) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, g + c.refusal + "\n") << what;
            EXPECT_FALSE(std::filesystem::exists(dir.path / c.args[2])) << what;
        } else if (c.args[0] == "import") {
            ASSERT_EQ(r.status, 0) << what << ": " << r.err;
            const Bytes file = read_file(dir / "out.bin");
            EXPECT_EQ(file.size(), 9 + 2 * ((c.width + 7) / 8) * c.height) << what;
            EXPECT_EQ(file[6], (c.width + 7) / 8) << what;
            EXPECT_EQ(file[7], c.height) << what;
        } else {
            ASSERT_EQ(r.status, 0) << what << ": " << r.err;
            expect_clean_png(dir / "out.png", c.width, c.height);
        }
    }
}

// Colours on each side of each shade threshold, channels unlike each other, and widths of 9
// and 1 pixels (two bytes a row, and one padded pixel). The expectation: the documented
// luminance, (299 R + 587 G + 114 B + 500) / 1000, taken to the nearest of 255, 170, 85 and 0.
TEST(Graypng, ColoursOnTheThresholdsTakeTheNearestLevel)
{
    NEEDS_PEERS();
    struct Rgb {
        unsigned char r, g, b;
    };
    const std::vector<Rgb> colours = {
        {2, 44, 141},    {1, 28, 226},     // luminance 43 and 42
        {0, 170, 246},   {0, 170, 237},    // 128 and 127
        {133, 255, 204}, {126, 255, 213},  // 213 and 212
        {200, 100, 0},                     // 119: green and blue differ
        {255, 255, 255}, {0, 0, 0},
    };
    const auto shade_of_colour = [](const Rgb& c) {
        const int luminance = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
        unsigned nearest = 0;
        for (unsigned k = 1; k < 4; k++)
            if (std::abs(luminance - (255 - 85 * static_cast<int>(k))) <
                std::abs(luminance - (255 - 85 * static_cast<int>(nearest))))
                nearest = k;
        return nearest;
    };
    for (const std::size_t width : {colours.size(), std::size_t{1}}) {
        TempDir dir;
        const std::string head = "P6\n" + std::to_string(width) + " 1\n255\n";
        Bytes ppm(head.begin(), head.end());
        Picture expected{static_cast<unsigned>(width), 1, {}};
        for (std::size_t x = 0; x < width; x++) {
            ppm.insert(ppm.end(), {colours[x].r, colours[x].g, colours[x].b});
            expected.shades.push_back(static_cast<unsigned char>(shade_of_colour(colours[x])));
        }
        write_file(dir / "in.ppm", ppm);
        magick({dir / "in.ppm", "PNG24:" + dir / "in.png"});
        ASSERT_EQ(run(graypng(), {"import", dir / "in.png", dir / "out.bin"}).status, 0);
        EXPECT_EQ(read_file(dir / "out.bin"), without_maker(two_plane_of(expected))) << width << " pixels";
    }
}

TEST(Graypng, NeverWritesOverItsInput)
{
    const Bytes image = grayscale_file(1, 1, {0x80}, {0x01});
    const std::vector<std::vector<std::string>> spellings = {{"@/image", "@/image"},
                                                             {"@/image", "@/./image"},
                                                             {"@/image", "@/soft"},
                                                             {"@/soft", "@/image"},
                                                             {"@/image", "@/hard"}};
    for (const auto& spelling : spellings) {
        TempDir dir;
        write_file(dir / "image", image);
        std::filesystem::create_hard_link(dir.path / "image", dir.path / "hard");
        std::filesystem::create_symlink(dir.path / "image", dir.path / "soft");
        const auto args = in_dir(spelling, dir);
        const RunResult r = run(graypng(), {"export", args[0], args[1]});
        EXPECT_EQ(r.err, "graypng: " + args[1] + ": is the input file, which graypng never changes\n") << args[1];
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir / "image"), image) << args[1];
    }
}

TEST(Graypng, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full, closed descriptor or closed pipe for a Windows program";
    expect_lost_help_reported(graypng(), "graypng");
    // A write that the system refuses for a reason of its own: that reason, not a general one.
    if (strace_path().empty())
        GTEST_SKIP() << "needs strace";
    RunOptions refused = with_env({"ASAN_OPTIONS=detect_leaks=0"});
    refused.wrapper = {
        strace_path(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:error=EPERM:when=1"};
    const RunResult r = run(graypng(), {"--version"}, refused);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "graypng: standard output: Operation not permitted\n");
}

void prepare_sweep(const TempDir& dir)
{
    write_file(dir / "in.bin", grayscale_file(255, 255, random_bytes(255 * 255, 1), random_bytes(255 * 255, 2)));
    static Bytes png;
    if (png.empty()) {
        // A large PNG, so that its reading takes many calls.
        TempDir made;
        EXPECT_EQ(run(graypng(), {"export", dir / "in.bin", made / "in.png"}).status, 0);
        png = read_file(made / "in.png");
    }
    write_file(dir / "in.png", png);
    write_file(dir / "out.bin", "the old image");
    write_file(dir / "out.png", "the old picture");
}

// A screen's picture, the largest a picture variable holds, and an old variable.
void prepare_pic_sweep(const TempDir& dir)
{
    static Bytes png;
    if (png.empty()) {
        TempDir made;
        write_file(made / "in.bin", grayscale_file(30, 128, random_bytes(30 * 128, 3), random_bytes(30 * 128, 4)));
        EXPECT_EQ(run(graypng(), {"export", made / "in.bin", made / "in.png"}).status, 0);
        png = read_file(made / "in.png");
    }
    write_file(dir / "in.png", png);
    write_file(dir / "out.89i", "the old variable");
}

// A map's picture of 1,024 x 1,024 random pixels, whose PNG the encoder writes in many pieces.
void prepare_screen(const TempDir& dir)
{
    write_file(dir / "in.til", random_bytes(64 * 64 * 64, 5));
    Bytes map;
    for (unsigned k = 0; k < 64 * 64; k++)
        map.insert(map.end(), {static_cast<unsigned char>(k >> 8), static_cast<unsigned char>(k)});
    write_file(dir / "in.map", map);
}

// The same, and an old picture.
void prepare_screen_sweep(const TempDir& dir)
{
    prepare_screen(dir);
    write_file(dir / "out.png", "the old picture");
}

// Each output's new contents go to .NAME.new beside it, which a rename puts in its place: a fault
// in any of those calls leaves the old output and no new file.
TEST(Graypng, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::string g = "graypng: ";
    // EIO is also what stands in when the system gives no reason: the others show its own.
    std::size_t injected =
        expect_faults_reported(graypng(), {"import", "@/in.png", "@/out.bin"},
                               {
                                   {"in.png", "read", "EIO", "", g + "@/in.png: Input/output error\n"},
                                   {"in.png", "read", "EPERM", "", g + "@/in.png: Operation not permitted\n"},
                                   {".out.bin.new", "write", "ENOSPC", "", g + "@/out.bin: No space left on device\n"},
                                   {".out.bin.new", "write", "EACCES", "", g + "@/out.bin: Permission denied\n"},
                                   {".out.bin.new", "close", "EIO", "", g + "@/out.bin: Input/output error\n"},
                                   {".out.bin.new", "close", "EPERM", "", g + "@/out.bin: Operation not permitted\n"},
                                   {".out.bin.new", "rename", "EIO", "", g + "@/out.bin: Input/output error\n"},
                               },
                               prepare_sweep, "in.png", true);
    injected += expect_faults_reported(
        graypng(), {"export", "@/in.bin", "@/out.png"},
        {
            {"in.bin", "read", "EIO", "", g + "@/in.bin: Input/output error\n"},
            {"in.bin", "read", "EPERM", "", g + "@/in.bin: Operation not permitted\n"},
            {"in.bin", "read", "EISDIR", "", g + "@/in.bin: Is a directory\n"},
            {".out.png.new", "write", "ENOSPC", "", g + "@/out.png: No space left on device\n"},
            {".out.png.new", "write", "EPERM", "", g + "@/out.png: Operation not permitted\n"},
            {".out.png.new", "close", "EIO", "", g + "@/out.png: Input/output error\n"},
            {".out.png.new", "close", "EPERM", "", g + "@/out.png: Operation not permitted\n"},
            {".out.png.new", "rename", "EXDEV", "", g + "@/out.png: Invalid cross-device link\n"},
        },
        prepare_sweep, "in.bin", true);
    // A picture variable, dithered: its reading and its link file's writing.
    injected +=
        expect_faults_reported(graypng(), {"pic", "--dither=diffusion", "@/in.png", "@/out.89i"},
                               {
                                   {"in.png", "read", "EIO", "", g + "@/in.png: Input/output error\n"},
                                   {".out.89i.new", "write", "ENOSPC", "", g + "@/out.89i: No space left on device\n"},
                                   {".out.89i.new", "rename", "EIO", "", g + "@/out.89i: Input/output error\n"},
                               },
                               prepare_pic_sweep, "in.png", true);
    // A map's picture, written as it is encoded: a write that fails on the way is reported, and the
    // old picture stays.
    injected += expect_faults_reported(
        graypng(), {"screen", "--columns=64", "--map-entry=2", "@/in.til", "@/in.map", "@/out.png"},
        {
            {".out.png.new", "write", "ENOSPC", "", g + "@/out.png: No space left on device\n"},
            {".out.png.new", "write", "EIO", "", g + "@/out.png: Input/output error\n"},
            {".out.png.new", "close", "EIO", "", g + "@/out.png: Input/output error\n"},
        },
        prepare_screen_sweep, "in.map", true);
    EXPECT_GE(injected, 30u);
}

// Names outside the console's code page: on Windows, the program opens those files, never a
// look-alike that the code page would make of them.
TEST(Graypng, NamesInEveryScriptOpenExactlyThoseFiles)
{
    expect_names_taken_exactly(graypng(), {"export", "IN", "OUT"},
                               grayscale_file(3, 2, Bytes(6, 0x5A), Bytes(6, 0xA5)));
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in.bin", grayscale_file(3, 2, Bytes(6, 0x5A), Bytes(6, 0xA5)));
    static Bytes png;
    if (png.empty()) {
        TempDir made;
        EXPECT_EQ(run(graypng(), {"export", dir / "in.bin", made / "in.png"}).status, 0);
        png = read_file(made / "in.png");
    }
    write_file(dir / "in.png", png);
}

// Any allocation that fails, in the decoder, the encoder or the program, ends the run with status
// 1 and one line, never a crash and never a PNG that is not whole.
TEST(Graypng, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    std::size_t runs = expect_allocation_failures_reported(graypng(), {"export", "in.bin", "out.png"},
                                                           prepare_allocations, "out.png", one_line_of_graypng);
    runs += expect_allocation_failures_reported(graypng(), {"import", "in.png", "out.bin"}, prepare_allocations,
                                                "out.bin", one_line_of_graypng);
    runs += expect_allocation_failures_reported(graypng(), {"bitmap", "--dither=diffusion", "in.png", "out.bmp"},
                                                prepare_allocations, "out.bmp", one_line_of_graypng);
    runs += expect_allocation_failures_reported(
        graypng(), {"screen", "--columns=64", "--map-entry=2", "in.til", "in.map", "out.png"}, prepare_screen,
        "out.png", one_line_of_graypng);
    EXPECT_GT(runs, 40u);
}

void check_import(const TempDir& dir)
{
    EXPECT_EQ(read_file(dir / "out.bin"), without_maker(grayscale_file(3, 2, Bytes(6, 0x5A), Bytes(6, 0xA5))));
}

// graypng is silent on success: a closed standard output loses nothing of an import.
TEST(Graypng, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(graypng(), {"import", "@/in.png", "@/out.bin"}, prepare_allocations, check_import,
                                      "", true);
}

}  // namespace
