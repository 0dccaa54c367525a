// graypng sprites and sheet end to end: each layout's bytes against a worked example laid out
// here, the round trip through the sheet, and the refusals.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr unsigned char T = see_through;

// 16 x 2: a transparent pixel on each edge (top left, bottom right), light and dark gray else.
// Light bits (shade 1): 0x5555 then 0x5554; dark bits (shade 2): 0x2AAA then 0xAAAA; transparent
// pixels: 0x8000 then 0x0001.
Picture worked_frame()
{
    Picture p{16, 2, Bytes(32)};
    for (unsigned x = 0; x < 16; x++) {
        p.shades[x] = x == 0 ? T : x % 2 == 1 ? 1 : 2;
        p.shades[16 + x] = x == 15 ? T : x % 2 == 1 ? 1 : 2;
    }
    return p;
}

TEST(GraypngSprites, EachLayoutByteForByte)
{
    NEEDS_PEERS();
    TempDir dir;
    write_sprite_png(dir / "frame.png", worked_frame());
    struct Case {
        std::vector<std::string> options;
        Bytes bytes;
    };
    // clang-format off
    const Case cases[] = {
        {{"--mask"}, {0x55, 0x55, 0x55, 0x54,    // plane 1 (light), rows 0 and 1
                      0x2A, 0xAA, 0xAA, 0xAA,    // plane 2 (dark)
                      0x80, 0x00, 0x00, 0x01}},  // mask: 1 where transparent
        {{}, {0x55, 0x55, 0x55, 0x54, 0x2A, 0xAA, 0xAA, 0xAA}},  // transparent as white
        {{"--key=white"}, {0x55, 0x55, 0x55, 0x54, 0x2A, 0xAA, 0xAA, 0xAA}},
        {{"--key=black"}, {0xD5, 0x55, 0x55, 0x55,    // transparent pixels black: both bits
                           0xAA, 0xAA, 0xAA, 0xAB}},
        {{"--plane1=dark", "--mask"}, {0x2A, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x54, 0x80, 0x00, 0x00, 0x01}},
        {{"--layout=interlaced", "--mask"}, {0x80, 0x00, 0x55, 0x55, 0x2A, 0xAA,    // row 0: mask, plane 1, plane 2
                                             0x00, 0x01, 0x55, 0x54, 0xAA, 0xAA}},  // row 1
        {{"--layout=interlaced"}, {0x55, 0x55, 0x2A, 0xAA, 0x55, 0x54, 0xAA, 0xAA}},
        {{"--frame=8x2", "--layout=interlaced", "--mask"},
         {0x80, 0x55, 0x2A, 0x00, 0x55, 0xAA,     // frame 0 (left half): rows of mask, plane 1, plane 2
          0x00, 0x55, 0xAA, 0x01, 0x54, 0xAA}},   // frame 1 (right half)
        {{"--frame=8x1", "--mask"}, {0x55, 0x2A, 0x80, 0x55, 0xAA, 0x00,    // frames left to right,
                                     0x55, 0xAA, 0x00, 0x54, 0xAA, 0x01}},  // then top to bottom
        // Black and white: dark gray black, light gray white, a transparent pixel's bit 0.
        {{"--planes=1", "--mask"}, {0x2A, 0xAA, 0xAA, 0xAA,    // the sprite's rows (Sprite16's)
                                    0x80, 0x00, 0x00, 0x01}},  // the mask's: 1 where transparent
        {{"--planes=1"}, {0x2A, 0xAA, 0xAA, 0xAA}},
        {{"--planes=1", "--layout=interlaced", "--mask"}, {0x80, 0x00, 0x2A, 0xAA,    // row 0: mask, sprite
                                                           0x00, 0x01, 0xAA, 0xAA}},  // row 1
        {{"--planes=1", "--frame=8x1"}, {0x2A, 0xAA, 0xAA, 0xAA}},  // Sprite8's rows, a frame each
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> args = {"sprites"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "frame.png", dir / "out"});
        std::string what;
        for (const auto& option : c.options)
            what += option + " ";
        const RunResult r = run(graypng(), args);
        ASSERT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(read_file(dir / "out"), c.bytes) << what;
    }
}

// sprites then sheet with the same options and the sheet's column count: the same shades and
// transparency, for every layout; frames of every allowed width.
TEST(GraypngSprites, TheSheetComesBack)
{
    NEEDS_PEERS();
    struct Case {
        unsigned frame_width, frame_height, columns, rows;
        std::vector<std::string> options;
        unsigned char key;  // the shade a keyed frame may not use, or 0xFF
    };
    const Case cases[] = {
        {16, 16, 3, 2, {"--mask"}, 0xFF},
        {8, 5, 4, 1, {"--mask", "--layout=interlaced"}, 0xFF},
        {32, 4, 2, 2, {"--mask", "--layout=interlaced"}, 0xFF},
        {32, 4, 2, 2, {"--mask", "--layout=interlaced", "--unit=16"}, 0xFF},
        {48, 3, 1, 3, {"--mask", "--layout=interlaced"}, 0xFF},
        {24, 7, 2, 1, {"--key=white", "--plane1=dark"}, 0},
        {16, 2, 5, 1, {"--key=black", "--layout=interlaced"}, 3},
        {256, 256, 1, 1, {"--mask"}, 0xFF},
        {16, 16, 3, 2, {"--mask", "--planes=1"}, 0xFF},
        {32, 3, 2, 2, {"--mask", "--planes=1", "--layout=interlaced"}, 0xFF},
        {8, 4, 3, 1, {"--planes=1"}, 0xFF},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const bool one_plane = std::find(c.options.begin(), c.options.end(), "--planes=1") != c.options.end();
        const bool masked = c.options[0] == "--mask";
        Picture sheet = random_picture(c.frame_width * c.columns, c.frame_height * c.rows, c.frame_width + c.rows,
                                       one_plane ? 2 : 4);
        std::mt19937 generator(c.columns);
        for (auto& shade : sheet.shades)
            if (((masked || c.key != 0xFF) && generator() % 5 == 0) || shade == c.key)
                shade = T;
        write_sprite_png(dir / "sheet.png", sheet);
        const std::string what = std::to_string(c.frame_width) + " x " + std::to_string(c.frame_height);
        const std::string frame = "--frame=" + std::to_string(c.frame_width) + "x" + std::to_string(c.frame_height);
        std::vector<std::string> sprites = {"sprites", frame},
                                 back = {"sheet", frame, "--columns=" + std::to_string(c.columns)};
        for (auto* args : {&sprites, &back})
            args->insert(args->end(), c.options.begin(), c.options.end());
        sprites.insert(sprites.end(), {dir / "sheet.png", dir / "frames"});
        back.insert(back.end(), {dir / "frames", dir / "back.png"});
        const RunResult cut = run(graypng(), sprites);
        ASSERT_EQ(cut.status, 0) << what << ": " << cut.err;
        const std::size_t planes = (one_plane ? 1 : 2) + (masked ? 1 : 0);
        EXPECT_EQ(read_file(dir / "frames").size(), sheet.shades.size() / 8 * planes) << what;
        const RunResult drawn = run(graypng(), back);
        ASSERT_EQ(drawn.status, 0) << what << ": " << drawn.err;
        EXPECT_EQ(sprite_shades_of(dir / "back.png"), sheet.shades) << what;
    }
}

// By default every frame in one row, as far as a sheet 16,384 pixels wide goes: 2,049 frames 8
// pixels wide take two rows, the second with one frame and transparent cells after it.
TEST(GraypngSprites, TheDefaultRowEndsAtTheWidestSheet)
{
    TempDir dir;
    write_file(dir / "frames", Bytes(2049 * 2, 0xFF));  // 8 x 1, black, no mask
    const RunResult r = run(graypng(), {"sheet", "--frame=8x1", dir / "frames", dir / "sheet.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = read_file(dir / "sheet.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(Bytes(png.begin() + 16, png.begin() + 26),
              (Bytes{0, 0, 0x40, 0, 0, 0, 0, 2, 8, 4}));  // 16384 x 2, 8-bit gray+alpha
}

// A sheet of colours and alphas, as a drawing program saves it, interlaced or not: each pixel takes
// the shade of its luminance (pure red dark gray, green light gray, blue black), alpha 128 is
// opaque and 127 transparent, frames are cut row by row, and both files give the same bytes.
TEST(GraypngSprites, ColoursAlphasAndInterlacingGiveTheFramesByHand)
{
    NEEDS_PEERS();
    struct Kind {
        unsigned char rgba[4];
        unsigned shade;  // 0 white to 3 black
        bool transparent;
    };
    const Kind kinds[] = {
        {{255, 255, 255, 255}, 0, false}, {{0, 0, 0, 255}, 3, false},       {{255, 0, 0, 255}, 2, false},
        {{0, 255, 0, 255}, 1, false},     {{0, 0, 255, 255}, 3, false},     {{0, 0, 0, 128}, 3, false},
        {{0, 0, 0, 127}, 0, true},        {{170, 170, 170, 255}, 1, false},
    };
    const unsigned width = 16, height = 3;  // six frames of 8 x 1, two a row
    const auto kind_at = [&](unsigned x, unsigned y) -> const Kind& { return kinds[(x * 3 + y * 5) % 8]; };
    TempDir dir;
    Bytes rgba;
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            rgba.insert(rgba.end(), kind_at(x, y).rgba, kind_at(x, y).rgba + 4);
    write_file(dir / "sheet.rgba", rgba);
    const std::string raw = "rgba:" + dir / "sheet.rgba";
    magick({"-size", "16x3", "-depth", "8", raw, "PNG32:" + dir / "plain.png"});
    magick({"-size", "16x3", "-depth", "8", raw, "-interlace", "PNG", "PNG32:" + dir / "interlaced.png"});
    const Bytes interlaced = read_file(dir / "interlaced.png");
    ASSERT_EQ(interlaced.at(28), 1) << "ImageMagick wrote no interlaced PNG";

    Bytes expected;  // each frame: plane 1 (light bits), plane 2 (dark bits), the mask
    for (unsigned fy = 0; fy < height; fy++)
        for (unsigned fx = 0; fx < width; fx += 8) {
            unsigned char light = 0, dark = 0, mask = 0;
            for (unsigned x = 0; x < 8; x++) {
                const Kind& k = kind_at(fx + x, fy);
                const auto bit = static_cast<unsigned char>(0x80 >> x);
                light |= (k.shade & 1) != 0 ? bit : 0;
                dark |= (k.shade & 2) != 0 ? bit : 0;
                mask |= k.transparent ? bit : 0;
            }
            expected.insert(expected.end(), {light, dark, mask});
        }
    for (const char* name : {"plain.png", "interlaced.png"}) {
        const RunResult r = run(graypng(), {"sprites", "--frame=8x1", "--mask", dir / name, dir / "frames"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(read_file(dir / "frames"), expected) << name;
    }
    // Taller frames, four rows of them, of every colour and alpha: the same bytes either way.
    write_file(dir / "big.rgba", random_bytes(48 * 32 * 4, 12));
    magick({"-size", "48x32", "-depth", "8", "rgba:" + dir / "big.rgba", "PNG32:" + dir / "big.png"});
    magick({"-size", "48x32", "-depth", "8", "rgba:" + dir / "big.rgba", "-interlace", "PNG",
            "PNG32:" + dir / "big-interlaced.png"});
    for (const char* name : {"big.png", "big-interlaced.png"})
        ASSERT_EQ(run(graypng(), {"sprites", "--frame=16x8", "--mask", dir / name, dir / (name + std::string(".bin"))})
                      .status,
                  0);
    EXPECT_EQ(read_file(dir / "big-interlaced.png.bin"), read_file(dir / "big.png.bin"));
    EXPECT_EQ(read_file(dir / "big.png.bin").size(), 12u * 3 * 2 * 8);
}

// The width and height of a PNG graypng wrote, from its header.
std::pair<unsigned, unsigned> png_size(const Bytes& png)
{
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    return png.size() < 24 ? std::pair<unsigned, unsigned>{0, 0} : std::pair{word(16), word(20)};
}

// The sheet at its edges: the tallest and the widest are drawn, a frame more in either is
// refused, and a file past the largest sheet's frames is refused for its length.
TEST(GraypngSprites, TheSheetsLimitsHoldAtTheirEdges)
{
    TempDir dir;
    write_file(dir / "tall", Bytes(64 * 256 * 2, 0x0F));  // 64 frames of 8 x 256
    write_file(dir / "taller", Bytes(65 * 256 * 2, 0x0F));
    write_file(dir / "wide", Bytes(2048 * 2, 0xF0));  // 2,048 frames of 8 x 1
    struct Case {
        std::vector<std::string> args;
        std::pair<unsigned, unsigned> size;  // drawn, or {0, 0}
        std::string err;
    };
    const std::string g = "graypng: ";
    const std::vector<Case> cases = {
        {{"--frame=8x256", "--columns=1", "@/tall"}, {8, 16384}, ""},
        {{"--frame=8x256", "--columns=1", "@/taller"},
         {0, 0},
         g + "@/taller: the file's 65 frames make a sheet of 8 x 16640 pixels, past 16384 x 16384: --columns= lays "
             "them out otherwise\n"},
        {{"--frame=8x1", "--columns=2048", "@/wide"}, {16384, 1}, ""},
        {{"--frame=8x1", "--columns=2049", "@/wide"},
         {0, 0},
         g + "@/wide: the file's 2048 frames make a sheet of 16392 x 1 pixels, past 16384 x 16384: --columns= lays "
             "them out otherwise\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sheet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir / "out.png");
        std::filesystem::remove(dir.path / "out.png");
        const RunResult r = run(graypng(), in_dir(args, dir));
        EXPECT_EQ(r.err, in_dir(c.err, dir)) << c.args[2];
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args[2];
        if (c.err.empty()) {
            EXPECT_EQ(png_size(read_file(dir / "out.png")), c.size) << c.args[2];
        }
    }
    // 110,000,016 bytes (a sparse file: nothing of it is written), past the 4,096 frames of
    // 256 x 256 that the largest sheet holds.
    write_file(dir / "huge", Bytes{});
    std::filesystem::resize_file(dir.path / "huge", 110000016);
    const RunResult huge = run(graypng(), {"sheet", "--frame=256x256", dir / "huge", dir / "out.png"});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, g + dir / "huge" +
                            ": the file has more than 67108864 bytes, more than the largest sheet holds: 16384 x "
                            "16384 pixels of 256 x 256 frames\n");
}

void prepare_refusals(const TempDir& dir)
{
    static std::vector<std::pair<std::string, Bytes>> files;
    if (files.empty()) {
        TempDir made;
        write_sprite_png(made / "frame.png", worked_frame());
        Picture white = worked_frame();
        white.shades[5] = 0;
        write_sprite_png(made / "white.png", white);
        write_sprite_png(made / "odd.png", Picture{17, 2, Bytes(34, 1)});
        write_sprite_png(made / "big.png", Picture{264, 8, Bytes(264 * 8, 1)});
        for (const char* name : {"frame.png", "white.png", "odd.png", "big.png"})
            files.emplace_back(name, read_file(made / name));
        files.emplace_back("wide.png", gray8_png_of_rows(16400, 16, {}));
        files.emplace_back("frames", Bytes(13, 0));
        files.emplace_back("many", Bytes(65 * 256 * 32 * 2, 0));
    }
    for (const auto& [name, bytes] : files)
        write_file(dir / name, bytes);
}

TEST(GraypngSprites, RefusalsLeaveNoOutput)
{
    NEEDS_PEERS();
    const std::string usage_text = run(graypng(), {}).err.substr(std::string("graypng: no command given\n").size());
    // A case a file, in graypng/golden/refusals/sprites/.
    expect_failures_on_stderr(graypng(), failure_cases_in(GOLDEN_DIR "/refusals/sprites", usage_text), prepare_refusals,
                              "graypng: @/folder: Permission denied\n");
}

}  // namespace
