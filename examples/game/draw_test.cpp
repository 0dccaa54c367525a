// The sample game's routines (draw.c, with the kit's unzx0), built for the 68000 and run in the
// emulated one: every sprite layout at any x over any background, and the level unpacked and its
// first screen drawn with the ship over it, each against a model built here from the pictures,
// not from the kit's code.
#include "kit_test.hpp"
#include "m68k.hpp"
#include "sample_model.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

namespace {

constexpr std::uint32_t code_address = 0x1000, frame_address = 0x10000, plane1_address = 0x20000,
                        plane2_address = 0x21000, tiles_address = 0x30000, map_address = 0x80000,
                        packed_address = 0xC0001;  // odd: unzx0 reads its stream a byte at a time

// draw.c and unzx0.s as the 68000 runs them: their bytes at code_address, and where each routine
// starts.
struct Routines {
    Bytes code;
    std::map<std::string, std::uint32_t> at;
};

const Routines& routines()
{
    static const Routines built = [] {
        Routines r;
        TempDir dir;
        const auto compiled =
            run_native(M68K_GCC, {"-mcpu=68000", "-O2", "-ffreestanding", "-Wall", "-Wextra", "-Werror", "-pedantic",
                                  "-I" SQUEEZE_DIR, "-c", "-o", dir / "draw.o", GAME_DIR "/draw.c"});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        const auto assembled =
            run_native(M68K_AS, {"--fatal-warnings", "-m68000", "-o", dir / "unzx0.o", SQUEEZE_DIR "/unzx0.s"});
        EXPECT_EQ(assembled.status, 0) << assembled.err;
        const auto linked = run_native(
            M68K_LD, {"-Ttext=0x1000", "-e", "draw_screen", "-o", dir / "draw.elf", dir / "draw.o", dir / "unzx0.o"});
        EXPECT_EQ(linked.status, 0) << linked.err;
        EXPECT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "draw.elf", dir / "draw.bin"}).status,
                  0);
        r.code = read_file(dir / "draw.bin");
        std::istringstream lines(run_native(M68K_NM, {dir / "draw.elf"}).out);
        for (std::string value, type, name; lines >> value >> type >> name;)
            r.at[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        return r;
    }();
    return built;
}

M68kRun call(Bytes memory, const std::string& routine, const std::vector<std::uint32_t>& arguments)
{
    put_bytes(memory, code_address, routines().code);
    M68kCall c;
    c.entry = routines().at.at(routine);
    c.stack_longs = arguments;
    return run_m68k(memory, c);
}

// Every layout the routine draws (both, every width the interlaced form allows, units of 16 for
// 32), at x on and off a byte's edge, over a random background; transparent pixels keep it.
TEST(Game68000, EverySpriteLayoutAtAnyX)
{
    struct Case {
        unsigned width, height;
        std::vector<std::string> layout;
        unsigned unit;  // the routine's argument: 0 for plane order
    };
    const Case cases[] = {
        {8, 5, {}, 0},
        {16, 16, {}, 0},
        {32, 9, {}, 0},
        {48, 4, {}, 0},
        {8, 5, {"--layout=interlaced"}, 8},
        {16, 16, {"--layout=interlaced"}, 16},
        {32, 9, {"--layout=interlaced"}, 32},
        {32, 9, {"--layout=interlaced", "--unit=16"}, 16},
        {48, 4, {"--layout=interlaced"}, 16},
    };
    std::size_t draws = 0;
    for (const auto& c : cases) {
        TempDir dir;
        Picture frame = random_picture(c.width, c.height, c.width * 7 + c.unit);
        std::mt19937 generator(c.height);
        for (auto& shade : frame.shades)
            if (generator() % 3 == 0)
                shade = see_through;
        write_sprite_png(dir / "frame.png", frame);
        std::vector<std::string> args = {"sprites", "--mask"};
        args.insert(args.end(), c.layout.begin(), c.layout.end());
        args.insert(args.end(), {dir / "frame.png", dir / "frame.bin"});
        const RunResult cut = run_native(KIT_BIN "/graypng", args);
        ASSERT_EQ(cut.status, 0) << cut.err;
        const Bytes bytes = read_file(dir / "frame.bin");
        for (const unsigned x : {0u, 1u, 7u, 8u, 13u, 240u - c.width - 1, 240u - c.width}) {
            const unsigned y = 128 - c.height - x % 3;
            const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", unit " +
                                     std::to_string(c.unit) + ", at " + std::to_string(x) + ", " + std::to_string(y);
            Bytes plane1 = random_bytes(plane_size, x + 1), plane2 = random_bytes(plane_size, x + 2);
            Bytes memory;
            put_bytes(memory, frame_address, bytes);
            put_bytes(memory, plane1_address, plane1);
            put_bytes(memory, plane2_address, plane2);
            const M68kRun run = call(memory, "draw_sprite",
                                     {frame_address, c.width, c.height, c.unit, x, y, plane1_address, plane2_address});
            ASSERT_EQ(run.fault, "") << what;
            for (unsigned py = 0; py < c.height; py++)
                for (unsigned px = 0; px < c.width; px++)
                    if (const unsigned char shade = frame.shades[py * c.width + px]; shade != see_through)
                        put_pixel(plane1, plane2, x + px, y + py, shade);
            EXPECT_EQ(Bytes(run.memory.begin() + plane1_address, run.memory.begin() + plane1_address + plane_size),
                      plane1)
                << what;
            EXPECT_EQ(Bytes(run.memory.begin() + plane2_address, run.memory.begin() + plane2_address + plane_size),
                      plane2)
                << what;
            draws++;
        }
    }
    EXPECT_EQ(draws, 63u);
}

// The sample built by kit.mk; the level's tiles and map unpacked from their streams, its first
// screen drawn from them, then the ship's second frame over it, as the game draws them. The model: graypng screen's
// picture of the level, its first 240 columns, with the sheet's frame put in where it is not transparent.
TEST(Game68000, TheLevelsFirstScreenWithTheShipOverIt)
{
    TempDir dir;
    const RunResult made = build_sample(dir);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const unsigned map_columns = 960 / 16, x = 101, y = 50;
    const Bytes packed_tiles = read_file(dir / "world.level.til.zx0"), tiles = read_file(dir / "world.level.til");
    const Bytes packed_map = read_file(dir / "world.level.map.zx0"), map = read_file(dir / "world.level.map");
    ASSERT_LT(packed_tiles.size() + packed_map.size(), (tiles.size() + map.size()) / 2);
    Bytes memory;
    const auto packed_map_address = static_cast<std::uint32_t>(packed_address + packed_tiles.size());
    put_bytes(memory, packed_address, packed_tiles);
    put_bytes(memory, packed_map_address, packed_map);
    put_bytes(memory, frame_address, read_file(dir / "ship.sprites.bin"));
    const M68kRun unpacked =
        call(memory, "unpack_level", {packed_address, packed_map_address, tiles_address, map_address});
    ASSERT_EQ(unpacked.fault, "");
    EXPECT_EQ(unpacked.d[0], map.size());
    EXPECT_EQ(Bytes(unpacked.memory.begin() + tiles_address, unpacked.memory.begin() + tiles_address + tiles.size()),
              tiles);
    EXPECT_EQ(Bytes(unpacked.memory.begin() + map_address, unpacked.memory.begin() + map_address + map.size()), map);
    const M68kRun screen = call(unpacked.memory, "draw_screen",
                                {tiles_address, map_address, map_columns, 0, plane1_address, plane2_address});
    ASSERT_EQ(screen.fault, "");
    const M68kRun drawn =
        call(screen.memory, "draw_sprite", {frame_address + 288, 32, 24, 0, x, y, plane1_address, plane2_address});
    ASSERT_EQ(drawn.fault, "");

    const auto [plane1, plane2] = first_screen_with_ship(dir, x, y);
    const Bytes emulated1(drawn.memory.begin() + plane1_address, drawn.memory.begin() + plane1_address + plane_size);
    const Bytes emulated2(drawn.memory.begin() + plane2_address, drawn.memory.begin() + plane2_address + plane_size);
    EXPECT_EQ(emulated1, plane1);
    EXPECT_EQ(emulated2, plane2);
    std::printf("unpacking took %llu instructions, the screen %llu, the ship %llu\n",
                static_cast<unsigned long long>(unpacked.instructions),
                static_cast<unsigned long long>(screen.instructions),
                static_cast<unsigned long long>(drawn.instructions));

    // The emulated screen as a picture, for the README.
    write_file(dir / "screen.bin", grayscale_file(30, 128, emulated1, emulated2));
    const std::string picture = std::string(PICTURE_DIR) + "/game-68000-screen.png";
    ASSERT_EQ(run_native(KIT_BIN "/graypng", {"export", dir / "screen.bin", picture}).status, 0);
    std::printf("the emulated screen: %s\n", picture.c_str());
}

// Puts pixel (x, y) of a one-plane picture: its bit 1 for black.
void put_bw_pixel(Bytes& plane, unsigned x, unsigned y, bool black)
{
    const std::size_t at = y * 30 + x / 8;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    plane[at] = static_cast<unsigned char>(black ? plane[at] | bit : plane[at] & ~bit);
}

// A black-and-white masked frame of every width Sprite8, Sprite16, Sprite32 and SpriteX8 take, at
// x on and off a byte's edge over a random background: black and white put in, transparent pixels
// keeping the background.
TEST(Game68000, BlackAndWhiteSpritesAtAnyX)
{
    std::size_t draws = 0;
    for (const unsigned width : {8u, 16u, 32u, 48u}) {
        TempDir dir;
        const unsigned height = width / 2 + 3;
        Picture frame = random_picture(width, height, width, 2);
        std::mt19937 generator(width);
        for (auto& shade : frame.shades)
            if (generator() % 3 == 0)
                shade = see_through;
        write_sprite_png(dir / "frame.png", frame);
        const RunResult cut =
            run_native(KIT_BIN "/graypng", {"sprites", "--planes=1", "--mask", dir / "frame.png", dir / "frame.bin"});
        ASSERT_EQ(cut.status, 0) << cut.err;
        for (const unsigned x : {0u, 3u, 8u, 13u, 240u - width - 1, 240u - width}) {
            const unsigned y = 128 - height - x % 5;
            Bytes plane = random_bytes(plane_size, x + width);
            Bytes memory;
            put_bytes(memory, frame_address, read_file(dir / "frame.bin"));
            put_bytes(memory, plane1_address, plane);
            const M68kRun run = call(memory, "draw_sprite_bw", {frame_address, width, height, x, y, plane1_address});
            ASSERT_EQ(run.fault, "");
            for (unsigned py = 0; py < height; py++)
                for (unsigned px = 0; px < width; px++)
                    if (const unsigned char shade = frame.shades[py * width + px]; shade != see_through)
                        put_bw_pixel(plane, x + px, y + py, shade == 3);
            EXPECT_EQ(Bytes(run.memory.begin() + plane1_address, run.memory.begin() + plane1_address + plane_size),
                      plane)
                << width << " wide at " << x << ", " << y;
            draws++;
        }
    }
    EXPECT_EQ(draws, 24u);
}

// A screen of a few distinct tiles placed at random, cut by graypng level and drawn from its tile
// set and map by the routine of its layout: 16 x 16 and 8 x 8 in black and white, 8 x 8 in grey.
TEST(Game68000, EachOnePlaneAndEightPixelTileLayoutDrawsTheScreen)
{
    struct Case {
        std::vector<std::string> options;
        unsigned side;
        bool grey;
    };
    const Case cases[] = {{{"--planes=1"}, 16, false}, {{"--planes=1", "--tile=8"}, 8, false}, {{"--tile=8"}, 8, true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string what = std::to_string(c.side) + (c.grey ? " grey" : " black and white");
        // 40 distinct tiles, each cell one of them.
        const Picture palette = random_picture(c.side * 40, c.side, c.side, c.grey ? 4 : 2);
        Picture screen{240, 128, Bytes(240 * 128)};
        std::mt19937 generator(c.side + (c.grey ? 1 : 0));
        for (unsigned ty = 0; ty < 128 / c.side; ty++)
            for (unsigned tx = 0; tx < 240 / c.side; tx++) {
                const unsigned k = generator() % 40;
                for (unsigned r = 0; r < c.side; r++)
                    for (unsigned x = 0; x < c.side; x++)
                        screen.shades[(ty * c.side + r) * 240 + tx * c.side + x] =
                            palette.shades[r * palette.width + k * c.side + x];
            }
        write_png(dir / "screen.png", screen);
        std::vector<std::string> args = {"level"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "screen.png", dir / "t", dir / "m"});
        const RunResult cut = run_native(KIT_BIN "/graypng", args);
        ASSERT_EQ(cut.status, 0) << cut.err;
        Bytes plane1(plane_size, 0), plane2(plane_size, 0);
        for (unsigned y = 0; y < 128; y++)
            for (unsigned x = 0; x < 240; x++)
                put_pixel(plane1, plane2, x, y, screen.shades[y * 240 + x]);
        Bytes memory;
        put_bytes(memory, tiles_address, read_file(dir / "t"));
        put_bytes(memory, map_address, read_file(dir / "m"));
        const std::uint32_t columns = 240 / c.side;
        const M68kRun run =
            c.grey ? call(memory, "draw_screen_gray8",
                          {tiles_address, map_address, columns, 0, plane1_address, plane2_address})
                   : call(memory, "draw_screen_bw", {tiles_address, map_address, columns, 0, c.side, plane1_address});
        ASSERT_EQ(run.fault, "") << what;
        EXPECT_TRUE(run.odd_accesses.empty()) << what;
        // Black and white: shades 0 and 3, both planes alike; the routine draws one.
        EXPECT_EQ(Bytes(run.memory.begin() + plane1_address, run.memory.begin() + plane1_address + plane_size), plane1)
            << what;
        if (c.grey) {
            EXPECT_EQ(Bytes(run.memory.begin() + plane2_address, run.memory.begin() + plane2_address + plane_size),
                      plane2)
                << what;
        }
    }
}

// The sample's black-and-white heart, made by kit.mk, drawn over the screen's plane at an odd x:
// the model is its PNG, read by ImageMagick.
TEST(Game68000, TheSamplesBlackAndWhiteHeart)
{
    TempDir dir;
    const RunResult made = build_sample(dir, {"heart.sprites.bin"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const Bytes heart = sprite_shades_of(GAME_DIR "/heart.sprites.png");
    ASSERT_EQ(heart.size(), 256u);
    Bytes plane = random_bytes(plane_size, 3), memory;
    put_bytes(memory, frame_address, read_file(dir / "heart.sprites.bin"));
    put_bytes(memory, plane1_address, plane);
    const M68kRun run = call(memory, "draw_sprite_bw", {frame_address, 16, 16, 77, 33, plane1_address});
    ASSERT_EQ(run.fault, "");
    std::size_t opaque = 0;
    for (unsigned py = 0; py < 16; py++)
        for (unsigned px = 0; px < 16; px++)
            if (const unsigned char shade = heart[py * 16 + px]; shade != see_through) {
                put_bw_pixel(plane, 77 + px, 33 + py, shade == 3);
                opaque++;
            }
    EXPECT_GT(opaque, 100u);
    EXPECT_EQ(Bytes(run.memory.begin() + plane1_address, run.memory.begin() + plane1_address + plane_size), plane);
}

// The emulated 68000 stops where a real one takes an address error: a word read at an odd
// address (a tile set one byte off).
TEST(Game68000, AWordAtAnOddAddressIsAFault)
{
    Bytes memory;
    put_bytes(memory, tiles_address, Bytes(64, 0));
    put_bytes(memory, map_address, Bytes(120, 0));
    const M68kRun run =
        call(memory, "draw_screen", {tiles_address + 1, map_address, 15, 0, plane1_address, plane2_address});
    EXPECT_EQ(run.fault, "a word access at the odd address " + std::to_string(tiles_address + 1));
    const M68kRun even =
        call(memory, "draw_screen", {tiles_address, map_address, 15, 0, plane1_address, plane2_address});
    EXPECT_EQ(even.fault, "");
}

}  // namespace

namespace {

// The sample as the calculator runs it: game.89z's program loaded at an address of its own and
// relocated by its table, started as the operating system starts a program, with a stand-in for
// the system's ngetchx that keeps what the screen shows while the program waits for a key. The
// screen must show plane 1 of the first screen with the ship over it; once the program returns,
// the screen and the registers the caller keeps are as they were.
TEST(Game68000, TheCalculatorProgramShowsTheFirstScreenWithTheShip)
{
    TempDir dir;
    const RunResult made = build_sample(dir);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const Bytes content = program_content(read_file(dir / "game.89z"));
    ASSERT_FALSE(content.empty());
    constexpr std::uint32_t program_address = 0x40002, calls = 0x500, kept_screen = 0x70000, screen = 0x4C00;
    Bytes memory;
    load_program(memory, program_address, content);
    // The system's table of calls at 0xC8, its ngetchx (number 0x51) a copy of the screen.
    put_bytes(memory, 0xC8, {0x00, 0x00, calls >> 8, calls & 0xFF});
    put_bytes(memory, calls + 4 * 0x51, {0x00, 0x00, 0x06, 0x00});
    put_bytes(memory, 0x600,
              {
                  0x41, 0xF8, 0x4C, 0x00,              // lea 0x4C00.w,%a0
                  0x43, 0xF9, 0x00, 0x07, 0x00, 0x00,  // lea 0x70000,%a1
                  0x30, 0x3C, 0x03, 0xBF,              // move.w #959,%d0
                  0x22, 0xD8,                          // 1: move.l (%a0)+,(%a1)+
                  0x51, 0xC8, 0xFF, 0xFC,              // dbra %d0,1b
                  0x70, 0x00,                          // moveq #0,%d0
                  0x4E, 0x75,                          // rts
              });
    const Bytes before = random_bytes(plane_size, 44);
    put_bytes(memory, screen, before);
    M68kCall call;
    call.entry = program_address;
    for (unsigned r = 3; r < 8; r++)
        call.d[r] = 0x1110 * r;
    for (unsigned r = 2; r < 7; r++)
        call.a[r] = 0x2220 * r;
    const M68kRun run = run_m68k(memory, call);
    ASSERT_EQ(run.fault, "");
    EXPECT_TRUE(run.odd_accesses.empty());
    const Bytes shown(run.memory.begin() + kept_screen, run.memory.begin() + kept_screen + plane_size);
    EXPECT_EQ(shown, first_screen_with_ship(dir, 101, 50).first);
    EXPECT_EQ(Bytes(run.memory.begin() + screen, run.memory.begin() + screen + plane_size), before);
    for (unsigned r = 3; r < 8; r++)
        EXPECT_EQ(run.d[r], 0x1110 * r) << "d" << r;
    for (unsigned r = 2; r < 7; r++)
        EXPECT_EQ(run.a[r], 0x2220 * r) << "a" << r;
    std::printf("the program took %llu instructions to its first key\n",
                static_cast<unsigned long long>(run.instructions));
}

}  // namespace
