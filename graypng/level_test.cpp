// graypng level and screen end to end: levels of any size cut into a tile set and a map, the
// same bytes as import and tessor --map give for a screen, and the map drawn back as a picture.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// A level of cols x rows tiles, tile (tx, ty) being palette[tile_at(tx, ty)].
struct TiledLevel {
    Picture picture;
    std::vector<unsigned> map;  // the expected entries: each tile's first appearance, counted from 0
    unsigned distinct = 0;
};

TiledLevel tiled_level(unsigned cols, unsigned rows, const std::vector<Picture>& palette,
                       const std::function<unsigned(unsigned, unsigned)>& tile_at)
{
    TiledLevel level{{16 * cols, 16 * rows, Bytes(256u * cols * rows)}, {}, 0};
    std::map<unsigned, unsigned> first;  // palette index -> its number in order of first appearance
    for (unsigned ty = 0; ty < rows; ty++)
        for (unsigned tx = 0; tx < cols; tx++) {
            const unsigned k = tile_at(tx, ty);
            const auto [at, added] = first.emplace(k, level.distinct);
            level.distinct += added ? 1 : 0;
            level.map.push_back(at->second);
            for (unsigned y = 0; y < 16; y++)
                for (unsigned x = 0; x < 16; x++)
                    level.picture.shades[(16 * ty + y) * level.picture.width + 16 * tx + x] =
                        palette[k].shades[16 * y + x];
        }
    return level;
}

std::vector<Picture> palette_of(unsigned count, std::uint32_t seed)
{
    std::vector<Picture> palette;
    for (unsigned k = 0; k < count; k++)
        palette.push_back(random_picture(16, 16, seed + k));
    return palette;
}

Bytes byte_entries(const std::vector<unsigned>& map, unsigned base = 0)
{
    Bytes bytes;
    for (unsigned entry : map)
        bytes.push_back(static_cast<unsigned char>(entry + base));
    return bytes;
}

TEST(GraypngLevel, AScreenGivesWhatImportAndTessorMapGive)
{
    NEEDS_PEERS();
    const std::vector<Picture> palette = palette_of(120, 500);
    Picture one_pixel = palette[0];
    one_pixel.shades[77] ^= 1;
    std::vector<Picture> with_near = {palette[0], one_pixel, palette[1]};
    struct Case {
        const char* what;
        std::vector<Picture> palette;
        std::function<unsigned(unsigned, unsigned)> tile_at;
    };
    const Case cases[] = {
        {"one tile everywhere", palette, [](unsigned, unsigned) { return 0u; }},
        {"120 distinct tiles", palette, [](unsigned tx, unsigned ty) { return 15 * ty + tx; }},
        {"repeats", palette, [](unsigned tx, unsigned ty) { return (tx * 7 + ty * 3) % 11; }},
        {"a pixel apart", with_near, [](unsigned tx, unsigned ty) { return (tx + ty) % 3; }},
    };
    for (const auto& c : cases) {
        for (const char* plane : {"--plane1=light", "--plane1=dark"}) {
            TempDir dir;
            write_png(dir / "screen.png", tiled_level(15, 8, c.palette, c.tile_at).picture);
            const RunResult level = run(graypng(), {"level", plane, dir / "screen.png", dir / "L.til", dir / "L.map"});
            ASSERT_EQ(level.status, 0) << c.what << ": " << level.err;
            EXPECT_EQ(level.out + level.err, "") << c.what;
            ASSERT_EQ(run(graypng(), {"import", plane, dir / "screen.png", dir / "screen.bin"}).status, 0);
            const RunResult tessor =
                run(program("tessor", TESSOR_PATH), {"--map", dir / "T.map", dir / "screen.bin", dir / "T.til"});
            ASSERT_EQ(tessor.status, 0) << tessor.out;
            EXPECT_EQ(read_file(dir / "L.til"), read_file(dir / "T.til")) << c.what << " " << plane;
            EXPECT_EQ(read_file(dir / "L.map"), read_file(dir / "T.map")) << c.what << " " << plane;
        }
    }
}

TEST(GraypngLevel, ScreenDrawsTheLevelBack)
{
    NEEDS_PEERS();
    const std::vector<Picture> palette = palette_of(40, 900);
    struct Case {
        const char* what;
        unsigned cols, rows;
        std::vector<std::string> options;  // for level and screen alike
        std::string encoding;              // ImageMagick's output prefix
        std::vector<std::string> magick_options;
    };
    const Case cases[] = {
        {"one tile", 1, 1, {}, "PNG:", {}},
        {"3 x 5 tiles", 3, 5, {}, "PNG:", {}},
        {"interlaced, 7 x 3", 7, 3, {}, "PNG:", {"-interlace", "PNG"}},
        {"a 16,384-wide strip", 1024, 1, {}, "", {}},
        {"words from 300", 9, 4, {"--map-entry=2", "--map-base=300"}, "PNG:", {}},
        {"dark first, from 1", 5, 2, {"--plane1=dark", "--map-base=1"}, "PNG24:", {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const TiledLevel level =
            tiled_level(c.cols, c.rows, palette, [](unsigned tx, unsigned ty) { return (tx * 5 + ty * 13) % 37; });
        // ImageMagick makes and reads nothing past 16,000 pixels: the widest is made here, and
        // what screen draws of it goes through level again.
        const bool widest = c.encoding.empty();
        if (widest) {
            write_file(dir / "level.png", gray8_png(level.picture));
        } else {
            write_pgm(dir / "level.pgm", level.picture);
            std::vector<std::string> magick_args = {dir / "level.pgm"};
            magick_args.insert(magick_args.end(), c.magick_options.begin(), c.magick_options.end());
            magick_args.push_back(c.encoding + dir / "level.png");
            magick(magick_args);
        }

        std::vector<std::string> args = {"level"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "level.png", dir / "level.til", dir / "level.map"});
        const RunResult made = run(graypng(), args);
        ASSERT_EQ(made.status, 0) << c.what << ": " << made.err;
        EXPECT_EQ(read_file(dir / "level.til").size(), 64u * level.distinct) << c.what;
        const Bytes map = read_file(dir / "level.map");
        const bool words = !c.options.empty() && c.options[0] == "--map-entry=2";
        const unsigned base = words ? 300 : c.options.size() == 2 ? 1 : 0;
        Bytes expected_map;
        for (unsigned entry : level.map) {
            if (words)
                expected_map.push_back(static_cast<unsigned char>((entry + base) >> 8));
            expected_map.push_back(static_cast<unsigned char>(entry + base));
        }
        EXPECT_EQ(map, expected_map) << c.what;

        args = {"screen", "--columns=" + std::to_string(c.cols)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "level.til", dir / "level.map", dir / "back.png"});
        const RunResult drawn = run(graypng(), args);
        ASSERT_EQ(drawn.status, 0) << c.what << ": " << drawn.err;
        expect_clean_png(dir / "back.png", 16 * c.cols, 16 * c.rows);
        if (!widest) {
            EXPECT_EQ(levels_of(dir / "back.png"), levels(level.picture)) << c.what;
            continue;
        }
        args = {"level", dir / "back.png", dir / "again.til", dir / "again.map"};
        ASSERT_EQ(run(graypng(), args).status, 0) << c.what;
        EXPECT_EQ(read_file(dir / "again.til"), read_file(dir / "level.til")) << c.what;
        EXPECT_EQ(read_file(dir / "again.map"), map) << c.what;
    }
}

// A grey or palette PNG is decoded at its own depth, any other through 8-bit RGBA: every encoding
// of one picture gives the same tiles and map, the same as the 8-bit RGB one.
// --map-size writes the map's columns and rows in cells, of the tiles cut: 16 or 8 pixels.
TEST(GraypngLevel, TheMapsSizeInCells)
{
    NEEDS_PEERS();
    TempDir dir;
    write_png(dir / "wide.png", random_picture(48, 32, 3));
    for (const auto& [tile, size] : {std::pair{"--tile=16", "3 2\n"}, {"--tile=8", "6 4\n"}}) {
        const RunResult r =
            run(graypng(), {"level", tile, "--map-size=" + dir / "size", dir / "wide.png", dir / "t", dir / "m"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file_text(dir / "size"), size) << tile;
    }
}

TEST(GraypngLevel, EveryEncodingGivesTheSameLevel)
{
    NEEDS_PEERS();
    TempDir dir;
    const Picture picture = random_picture(48, 32, 27);
    const Picture two_shades = random_picture(48, 32, 28, 2);
    write_pgm(dir / "picture.pgm", picture);
    write_pam_with_alpha(dir / "picture.pam", picture);
    write_pgm(dir / "two.pgm", two_shades);
    const auto gray = gray_png_options;
    struct Encoding {
        const char* what;
        std::vector<std::string> options;
        std::string output;
        bool alpha, two;
        unsigned bit_depth, colour_type;
    };
    const Encoding encodings[] = {
        {"gray 1", gray(1), "PNG:", false, true, 1, 0},
        {"gray 2", gray(2), "PNG:", false, false, 2, 0},
        {"gray 4", gray(4), "PNG:", false, false, 4, 0},
        {"gray 8", gray(8), "PNG:", false, false, 8, 0},
        {"gray 16", gray(16), "PNG:", false, false, 16, 0},
        {"palette", {}, "PNG8:", false, false, 8, 3},
        {"palette with transparency", {}, "PNG8:", true, false, 8, 3},
        {"RGBA 8", {}, "PNG32:", true, false, 8, 6},
        {"interlaced gray 8",
         {"-interlace", "PNG", "-define", "png:color-type=0", "-define", "png:bit-depth=8"},
         "PNG:",
         false,
         false,
         8,
         0},
    };
    const auto level_of = [&](const std::string& png) {
        const RunResult r = run(graypng(), {"level", png, dir / "t", dir / "m"});
        EXPECT_EQ(r.status, 0) << png << ": " << r.err;
        Bytes both = read_file(dir / "t");
        const Bytes map = read_file(dir / "m");
        both.insert(both.end(), map.begin(), map.end());
        return both;
    };
    for (const bool two : {false, true}) {
        magick({two ? dir / "two.pgm" : dir / "picture.pgm", "PNG24:" + dir / "rgb.png"});
        const Bytes expected = level_of(dir / "rgb.png");
        for (const auto& e : encodings) {
            if (e.two != two)
                continue;
            std::vector<std::string> args = {e.two     ? dir / "two.pgm"
                                             : e.alpha ? dir / "picture.pam"
                                                       : dir / "picture.pgm"};
            args.insert(args.end(), e.options.begin(), e.options.end());
            args.push_back(e.output + (dir / "in.png"));
            magick(args);
            const Bytes png = read_file(dir / "in.png");
            ASSERT_GE(png.size(), 29u);
            EXPECT_EQ(png[24], e.bit_depth) << e.what;
            EXPECT_EQ(png[25], e.colour_type) << e.what;
            EXPECT_EQ(level_of(dir / "in.png"), expected) << e.what;
        }
    }
}

TEST(GraypngLevel, LevelsShareOneTileSet)
{
    NEEDS_PEERS();
    TempDir dir;
    const std::vector<Picture> palette = palette_of(12, 70);
    // The first level has tiles 0-5; the second 3-11, so its first three tiles are the set's.
    const TiledLevel first = tiled_level(6, 2, palette, [](unsigned tx, unsigned ty) { return (tx + ty) % 6; });
    const TiledLevel second =
        tiled_level(9, 3, palette, [](unsigned tx, unsigned ty) { return 3 + (tx + 2 * ty) % 9; });
    write_png(dir / "one.png", first.picture);
    write_png(dir / "two.png", second.picture);
    ASSERT_EQ(run(graypng(), {"level", dir / "one.png", dir / "one.til", dir / "one.map"}).status, 0);
    const RunResult r =
        run(graypng(), {"level", "--tiles-from=" + dir / "one.til", dir / "two.png", dir / "all.til", dir / "two.map"});
    ASSERT_EQ(r.status, 0) << r.err;

    const Bytes one = read_file(dir / "one.til"), all = read_file(dir / "all.til");
    ASSERT_EQ(all.size(), 64u * 12);  // the six of the set, then six new ones
    EXPECT_TRUE(std::equal(one.begin(), one.end(), all.begin()));
    EXPECT_EQ(read_file(dir / "one.map"), byte_entries(first.map));
    // Palette tile k of the first level was numbered k there: tiles 3-5 keep 3-5, the new 6-11
    // follow in the order they first appear in the second level.
    Bytes expected;
    std::map<unsigned, unsigned> number = {{3, 3}, {4, 4}, {5, 5}};
    for (unsigned ty = 0; ty < 3; ty++)
        for (unsigned tx = 0; tx < 9; tx++) {
            const unsigned k = 3 + (tx + 2 * ty) % 9;
            const auto at = number.emplace(k, static_cast<unsigned>(number.size()) + 3).first;
            expected.push_back(static_cast<unsigned char>(at->second));
        }
    EXPECT_EQ(read_file(dir / "two.map"), expected);

    for (const auto& [map, level] : {std::pair{"one.map", &first}, std::pair{"two.map", &second}}) {
        const std::string columns = "--columns=" + std::to_string(level->picture.width / 16);
        ASSERT_EQ(run(graypng(), {"screen", columns, dir / "all.til", dir / map, dir / "back.png"}).status, 0);
        EXPECT_EQ(levels_of(dir / "back.png"), levels(level->picture)) << map;
    }
}

void prepare_failures(const TempDir& dir)
{
    static std::vector<std::pair<std::string, Bytes>> files;
    if (files.empty()) {
        TempDir made;
        const std::vector<Picture> palette = palette_of(300, 1);
        write_png(made / "good.png", tiled_level(2, 1, palette, [](unsigned tx, unsigned) { return tx; }).picture);
        write_png(made / "many.png", tiled_level(300, 1, palette, [](unsigned tx, unsigned) { return tx; }).picture);
        magick({"-size", "17x16", "xc:white", "PNG:" + made / "odd.png"});
        magick({"-size", "12x8", "xc:white", "PNG:" + made / "twelve.png"});
        magick({"-size", "241x1", "xc:white", "PNG:" + made / "wide241.png"});
        magick({"-size", "1x129", "xc:white", "PNG:" + made / "high129.png"});
        for (const char* name : {"good.png", "many.png", "odd.png", "twelve.png", "wide241.png", "high129.png"})
            files.emplace_back(name, read_file(made / name));
        files.emplace_back("wide.png", gray8_png_of_rows(16400, 16, {}));
        files.emplace_back("high.png", gray8_png_of_rows(16, 16400, {}));
        Bytes bad_crc = read_file(made / "good.png");
        bad_crc[bad_crc.size() - 13] ^= 1;  // the checksum of the chunk before IEND
        files.emplace_back("badcrc.png", bad_crc);
        files.emplace_back("two.til", Bytes(128, 0));
        files.emplace_back("one.til", Bytes(64, 0));
        files.emplace_back("part.til", Bytes(65, 0));
        files.emplace_back("four.map", Bytes{0, 1, 1, 0});
        files.emplace_back("far.map", Bytes{0, 1, 2, 0});
        files.emplace_back("odd.map", Bytes{0, 1, 1});
        files.emplace_back("empty.map", Bytes{});
        files.emplace_back("tall.map", Bytes(1025, 0));
        files.emplace_back("taller.map", Bytes(3000 * 2, 1));
        files.emplace_back("words.map", Bytes(1200, 0));  // 600 rows of one 2-byte entry
    }
    for (const auto& [name, bytes] : files)
        write_file(dir / name, bytes);
}

TEST(GraypngLevel, FailuresPrintOneLineAndLeaveTheOutputs)
{
    NEEDS_PEERS();
    const std::string usage_text = run(graypng(), {}).err.substr(std::string("graypng: no command given\n").size());
    // A case a file, in graypng/golden/refusals/levels/.
    expect_failures_on_stderr(graypng(), failure_cases_in(GOLDEN_DIR "/refusals/levels", usage_text), prepare_failures,
                              "graypng: @/folder: Permission denied\n");
}

// The map's limit is counted in rows of its own entries: the most rows draw, whatever the entry
// size, and which file a refusal names.
TEST(GraypngLevel, TheMapsLimitIsItsRows)
{
    NEEDS_PEERS();
    TempDir dir;
    write_file(dir / "two.til", Bytes(128, 0));
    write_file(dir / "1024.map", Bytes(1024, 1));
    write_file(dir / "600words.map", Bytes(1200, 0));
    struct Case {
        std::vector<std::string> options;
        const char* map;
        unsigned width, height;  // of the picture, or 0 for the refusal
        const char* refusal;
    };
    const char* no_tile =
        ": the entry at row 0, column 0 (from 0) is 257, which names no tile: the tile file's 2 tiles "
        "are entries 1 to 2\n";
    const Case cases[] = {
        {{"--columns=1"}, "1024.map", 16, 16384, ""},
        {{"--columns=1", "--map-entry=2"}, "600words.map", 16, 9600, ""},
        {{"--columns=2", "--map-entry=2", "--map-base=1"}, "1024.map", 0, 0, no_tile},  // 0x0101 past two tiles
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"screen"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "two.til", dir / c.map, dir / "out.png"});
        std::filesystem::remove(dir.path / "out.png");
        const RunResult r = run(graypng(), args);
        if (c.width == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "graypng: " + dir / c.map + c.refusal);
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.map << ": " << r.err;
        expect_clean_png(dir / "out.png", c.width, c.height);
    }
}

// Two new outputs whose names differ only in case: two files on Linux, one on Windows, where the
// second is refused before either is created; with a first tile set too.
TEST(GraypngLevel, OutputsThatAreOneFileToTheSystemAreRefused)
{
    NEEDS_PEERS();
    TempDir dir;
    const std::vector<Picture> palette = palette_of(2, 3);
    write_png(dir / "l.png", tiled_level(2, 1, palette, [](unsigned tx, unsigned) { return tx; }).picture);
    write_file(dir / "set.til", Bytes(64, 0));
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--tiles-from=" + dir / "set.til"}}) {
        std::filesystem::remove(dir.path / "case.til");
        std::filesystem::remove(dir.path / "CASE.TIL");
        std::vector<std::string> args = {"level"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {dir / "l.png", dir / "case.til", dir / "CASE.TIL"});
        const RunResult r = run(graypng(), args);
        const std::string what = options.empty() ? "alone" : "with a first tile set";
        if (foreign_programs()) {
            EXPECT_EQ(r.err, "graypng: " + dir / "CASE.TIL" + ": is the other output file too\n") << what;
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_FALSE(std::filesystem::exists(dir.path / "case.til")) << what;
            EXPECT_FALSE(std::filesystem::exists(dir.path / "CASE.TIL")) << what;
        } else {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(read_file(dir / "case.til").size(), (options.empty() ? 2u : 3u) * 64) << what;
            EXPECT_EQ(read_file(dir / "CASE.TIL"), (options.empty() ? Bytes{0, 1} : Bytes{1, 2})) << what;
        }
    }
}

// A 1-bit gray PNG of cols x rows tiles, tile k (row-major) white but for k's bits: its low 16 in
// the first row, black where a bit is 1, the rest in the second. Each tile differs from the others.
Bytes numbered_tiles_png(unsigned cols, unsigned rows)
{
    const std::size_t row_bytes = 2 * cols;
    Bytes lines((1 + row_bytes) * 16 * rows, 0xFF);
    for (unsigned ty = 0; ty < rows; ty++)
        for (unsigned y = 0; y < 16; y++) {
            unsigned char* line = lines.data() + (1 + row_bytes) * (16 * ty + y);
            line[0] = 0;  // filter: none
            for (unsigned tx = 0; tx < cols && y < 2; tx++) {
                const unsigned k = ty * cols + tx, bits = y == 0 ? k & 0xFFFF : k >> 16;
                line[1 + 2 * tx] = static_cast<unsigned char>(~(bits >> 8));
                line[2 + 2 * tx] = static_cast<unsigned char>(~bits);
            }
        }
    return gray8_png_of_rows(16 * cols, 16 * rows, lines, 1);
}

// The level's limits at their edges: what they hold is made, one past is refused by a true reason.
TEST(GraypngLevel, TheLimitsHoldAtTheirEdges)
{
    TempDir dir;
    write_file(dir / "65536.png", numbered_tiles_png(256, 256));
    write_file(dir / "65537.png", numbered_tiles_png(257, 256));
    Bytes tall_rows(16384 * 3, 0xFF);  // 16 x 16,384, white: 1 bit a pixel, two bytes a row
    for (std::size_t y = 0; y < 16384; y++)
        tall_rows[3 * y] = 0;
    write_file(dir / "tall.png", gray8_png_of_rows(16, 16384, tall_rows, 1));
    write_file(dir / "one.png", numbered_tiles_png(1, 1));

    const RunResult most = run(graypng(), {"level", "--map-entry=2", dir / "65536.png", dir / "65536.til", dir / "m"});
    ASSERT_EQ(most.status, 0) << most.err;
    const Bytes set = read_file(dir / "65536.til");
    ASSERT_EQ(set.size(), 65536u * 64);
    // Black is both bits: tile 1's first row has its last pixel black, tile 65,535's all 16.
    EXPECT_EQ(Bytes(set.begin() + 64, set.begin() + 68), (Bytes{0, 1, 0, 1}));
    EXPECT_EQ(Bytes(set.begin() + 64 * 65535, set.begin() + 64 * 65535 + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes entries;
    for (unsigned k = 0; k < 65536; k++)
        entries.insert(entries.end(), {static_cast<unsigned char>(k >> 8), static_cast<unsigned char>(k)});
    EXPECT_EQ(read_file(dir / "m"), entries);
    Bytes past_set = set;
    past_set.resize(set.size() + 64, 0x11);
    write_file(dir / "past.til", past_set);
    write_file(dir / "65535.til", Bytes(set.begin(), set.end() - 64));  // all but the last tile

    struct Case {
        const char* what;
        std::vector<std::string> args;  // '@' for the folder; the outputs are @/t and @/m
        std::string refusal;            // empty: made, and the map is this
        Bytes map;
        const Bytes* tiles = nullptr;  // and, if not null, the tile set is this
    };
    const Case cases[] = {
        {"the largest base", {"--map-entry=2", "--map-base=65535", "@/one.png"}, "", {0xFF, 0xFF}},
        {"a base with leading zeros", {"--map-base=000100", "@/one.png"}, "", {100}},
        {"16,384 pixels high", {"@/tall.png"}, "", Bytes(1024, 0)},
        {"65,537 tiles",
         {"--map-entry=2", "@/65537.png"},
         "@/65537.png: the level has more than 65536 distinct tiles, more than a map entry can name",
         {}},
        {"a first tile set of 4 MiB, nothing added",
         {"--map-entry=2", "--tiles-from=@/65536.til", "@/65536.png"},
         "",
         entries,
         &set},
        {"a first tile set of 65,535 tiles and one more, 65,536",
         {"--map-entry=2", "--tiles-from=@/65535.til", "@/65536.png"},
         "",
         entries,
         &set},
        {"65,536 tiles in 1-byte entries",
         {"--tiles-from=@/65535.til", "@/65536.png"},
         "@/65536.png: the level and its first tiles come to 65536 distinct tiles, so entries up to 65535, past the "
         "255 that 1-byte entries hold: --map-entry=2 holds them",
         {}},
        {"65,536 tiles from a base of 1",
         {"--map-entry=2", "--map-base=1", "--tiles-from=@/65535.til", "@/65536.png"},
         "@/65536.png: the level and its first tiles come to 65536 distinct tiles, so entries up to 65536, past the "
         "65535 that 2-byte entries hold: --map-entry=2 with --map-base=0 or lower holds them",
         {}},
        {"a first tile set of 4 MiB and a tile",
         {"--map-entry=2", "--tiles-from=@/past.til", "@/one.png"},
         "@/past.til: the file has more than 4194304 bytes, more tiles than a map can name",
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"level"};
        for (const auto& word : c.args)
            args.push_back(in_dir(word, dir));
        args.insert(args.end(), {dir / "t", dir / "m"});
        std::filesystem::remove(dir.path / "t");
        std::filesystem::remove(dir.path / "m");
        const RunResult r = run(graypng(), args);
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.err, "graypng: " + in_dir(c.refusal, dir) + "\n") << c.what;
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_FALSE(std::filesystem::exists(dir.path / "t")) << c.what;
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(read_file(dir / "m"), c.map) << c.what;
        if (c.tiles != nullptr) {
            EXPECT_EQ(read_file(dir / "t"), *c.tiles) << c.what;
        }
    }
}

// level takes colours as import does: the documented luminance, (299 R + 587 G + 114 B + 500) /
// 1000, to the nearest of 255, 170, 85 and 0; greens, yellows and the thresholds' edges.
TEST(GraypngLevel, ColoursTakeTheNearestShade)
{
    NEEDS_PEERS();
    struct Rgb {
        unsigned char r, g, b;
    };
    const Rgb colours[] = {
        {0, 255, 0},  {255, 255, 0}, {0, 128, 0},   {128, 128, 0},   {0, 255, 255},   {255, 0, 255}, {2, 44, 141},
        {1, 28, 226}, {0, 170, 246}, {0, 170, 237}, {133, 255, 204}, {126, 255, 213}, {200, 100, 0}, {0, 0, 0},
    };
    TempDir dir;
    const std::string head = "P6\n16 16\n255\n";
    Bytes ppm(head.begin(), head.end());
    Bytes record(64, 0);  // the tile expected: per row plane 2's word (dark bits), then plane 1's (light)
    for (unsigned y = 0; y < 16; y++)
        for (unsigned x = 0; x < 16; x++) {
            const Rgb c = y == 0 && x < std::size(colours) ? colours[x] : Rgb{255, 255, 255};
            ppm.insert(ppm.end(), {c.r, c.g, c.b});
            const int luminance = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
            unsigned shade = 0;  // 0 white .. 3 black
            for (unsigned k = 1; k < 4; k++)
                if (std::abs(luminance - (255 - 85 * static_cast<int>(k))) <
                    std::abs(luminance - (255 - 85 * static_cast<int>(shade))))
                    shade = k;
            const unsigned bit = 0x8000u >> x;
            if (shade & 2) {
                record[4 * y] |= static_cast<unsigned char>(bit >> 8);
                record[4 * y + 1] |= static_cast<unsigned char>(bit);
            }
            if (shade & 1) {
                record[4 * y + 2] |= static_cast<unsigned char>(bit >> 8);
                record[4 * y + 3] |= static_cast<unsigned char>(bit);
            }
        }
    write_file(dir / "in.ppm", ppm);
    magick({dir / "in.ppm", "PNG24:" + dir / "in.png"});
    const RunResult r = run(graypng(), {"level", dir / "in.png", dir / "t", dir / "m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "t"), record);
    EXPECT_EQ(read_file(dir / "m"), Bytes{0});
}

// The map's room is taken from the header, before the rows: for the largest level, 16,384 x 16,384
// with 2-byte entries, it fits in 64 MB of address space (the run needs some 16), so that a PNG
// whose data ends after 64 rows is refused for that, not for memory.
TEST(GraypngLevel, TheLargestMapFitsALimitedAddressSpace)
{
    if (!can_limit_address_space())
        GTEST_SKIP() << "no address-space limit under the sanitizer or wine";
    TempDir dir;
    write_file(dir / "cut.png", gray8_png_of_rows(16384, 16384, Bytes(16385 * 64, 0)));  // 64 rows of 16,384
    RunOptions limited;
    limited.wrapper = address_space_limit(64000000);
    const RunResult r = run(graypng(), {"level", "--map-entry=2", dir / "cut.png", dir / "t", dir / "m"}, limited);
    EXPECT_EQ(r.err, "graypng: " + dir / "cut.png" + ": not a valid PNG: IDAT stream too short\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
