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
    for (const char* source :
         {"Makefile", "game.s", "draw.c", "ship.sprite.png", "coin.sprite.png", "ship.sprites.png", "room.screen.png",
          "world.level.tmx", "world.tsx", "world-tiles.png", "speeds.dat", "calc.c"})
        std::filesystem::copy_file(std::filesystem::path(GAME_DIR) / source, dir.path / source);
    const RunResult made = run_native(GNU_MAKE, {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK,
                                                 std::string("KIT_BIN=") + KIT_BIN, "--no-print-directory"});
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
