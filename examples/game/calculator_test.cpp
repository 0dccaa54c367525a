// The sample game on whole calculators, through calcrun: TiEmu running PedroM on a TI-89, a
// TI-92 Plus and a Voyage 200 (and the first two on their first hardware) is sent the game, runs
// it from the system's prompt, and shows in four shades what the model of the pictures says: its
// first screen, each plane exact; after the arrows, the ship where the level's walls and edges
// stop it with the coins it flew through counted; after ESC, the system's own screen and keys. A
// program whose pointers only its relocation table makes right shows what it points at, and
// shows something else with its table emptied.
#include "calculator.hpp"
#include "kit_test.hpp"
#include "m68k.hpp"
#include "readme.hpp"
#include "sample_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

#define NEEDS_CALCULATOR()                                                                                             \
    if (const std::string missing = calculator_missing(); !missing.empty())                                            \
    GTEST_SKIP() << "needs " << missing

struct Model {
    const char* name;
    Calculator calculator;
    const char* extension;
    int width, height;     // the screen it shows of the 240 x 128 of its memory
    const char* hardware;  // calcrun's --hw
};
const Model models[] = {
    {"TI92Plus", Calculator::ti92_plus, ".9xz", 240, 128, "2"},
    {"TI89", Calculator::ti89, ".89z", 160, 100, "2"},
    {"V200", Calculator::v200, ".v2z", 240, 128, "2"},
    {"TI92PlusHW1", Calculator::ti92_plus, ".9xz", 240, 128, "1"},
    {"TI89HW1", Calculator::ti89, ".89z", 160, 100, "1"},
};

// The screen the model shows for the state, the ship still (its first frame), against the run:
// the shot shade for shade (as calcrun ranks the levels), and each plane bit for bit (the dark
// one, shade 2 and 3, above the light one, shade 1 and 3). TiEmu blends the planes by how often
// its own refreshes find each shown, and where they fall among the program's plane changes can
// make the light plane look the longer shown, steadily, both greys swapped in every capture: on
// the first hardware (no frame bit to keep in step with) in 6 of 8 runs of the game on the
// TI-89, 8 of 8 with the planes switched at every interrupt, 0 of 8 of a still picture of four
// bands; on the second, with every core busy and a calculator for each test beside it, in 4 of
// 20 runs that held the keys for seconds (none at rest, none unloaded). There the planes are held
// exact as a pair, in the order the shades show them, and the run says so.
void expect_game_screen(const CalculatorRun& run, const Model& model, const GamePictures& pictures,
                        const GameState& state)
{
    ASSERT_EQ(run.failure, "");
    ASSERT_EQ(run.width, static_cast<unsigned>(model.width));
    ASSERT_EQ(run.height, static_cast<unsigned>(model.height));
    ASSERT_TRUE(run.grey()) << "the screen shows one plane: " << run.pixels.size() << " pixels of planes, "
                            << run.shot.size() << " seen";
    const Bytes model_shades = game_screen(pictures, state, 0, model.width, model.height);
    const auto wrong = [&](bool swapped) {
        std::size_t seen = 0, planes = 0;
        for (std::size_t k = 0; k < model_shades.size(); k++) {
            const unsigned char s = model_shades[k], shade = swapped && (s == 1 || s == 2) ? 3 - s : s;
            seen += run.shot[k] != 255 - 85 * shade;
            planes += run.pixels[k] != (shade >> 1) || run.pixels[model_shades.size() + k] != (shade & 1);
        }
        return std::pair{seen, planes};
    };
    // The shot and the planes' capture come at two moments: each is taken in the order it shows.
    const auto [seen_in_order, planes_in_order] = wrong(false);
    const auto [seen_swapped, planes_swapped] = wrong(true);
    const std::size_t seen_wrong = std::min(seen_in_order, seen_swapped);
    const std::size_t planes_wrong = std::min(planes_in_order, planes_swapped);
    if (seen_swapped < seen_in_order || planes_swapped < planes_in_order)
        std::printf("%s: the greys come out swapped (%s)\n", model.name,
                    seen_swapped < seen_in_order && planes_swapped < planes_in_order ? "shot and planes"
                    : seen_swapped < seen_in_order                                   ? "shot"
                                                                                     : "planes");
    if (seen_wrong != 0 || planes_wrong != 0) {
        // What the screen showed, for a look: a PGM of the shot in the build's folder.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        const std::string seen = std::string(PICTURE_DIR) + "/failed-" + name + ".pgm";
        std::string pgm = "P5\n" + std::to_string(model.width) + " " + std::to_string(model.height) + "\n255\n";
        pgm.append(run.shot.begin(), run.shot.end());
        write_file(seen, Bytes(pgm.begin(), pgm.end()));
        std::printf("the screen it showed: %s\n", seen.c_str());
    }
    EXPECT_EQ(seen_wrong, 0u) << "pixels seen in the wrong shade, of " << model_shades.size();
    EXPECT_EQ(planes_wrong, 0u) << "pixels wrong in the planes, of " << model_shades.size();
    std::size_t shade_count[4] = {};
    for (const unsigned char s : model_shades)
        shade_count[s]++;
    for (const std::size_t count : shade_count)
        EXPECT_GT(count, 100u) << "the model hardly has each of the four shades";
}

class GameOnCalculator : public testing::TestWithParam<Model> {};

void PrintTo(const Model& model, std::ostream* out)
{
    *out << model.name;
}

INSTANTIATE_TEST_SUITE_P(Models, GameOnCalculator, testing::ValuesIn(models),
                         [](const testing::TestParamInfo<Model>& m) { return std::string(m.param.name); });

// The sample built once for every test of a process: its link files and its pictures' model.
const TempDir& built_sample()
{
    static const TempDir dir;
    static const bool made = [] {
        const RunResult r = build_sample(dir, {"game.89z", "game.9xz", "game.v2z"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r.status == 0;
    }();
    EXPECT_TRUE(made);
    return dir;
}

// A run of the game on the model. TiEmu sometimes shows a grey program in one plane for the
// whole of its capture, the planes changing in the calculator's memory as they should: in about
// one run of three on the TI-89 of the second hardware, whatever the grey routine's form (both
// that it knows), its timing or the load, and in about one of two on the TI-92 Plus of the first
// after the keys held (never on the TI-92 Plus and the Voyage 200 of the second, in hundreds of
// runs). A run that is to end in grey and shows one plane is made again, and says so.
CalculatorRun run_game(const Model& model, const std::string& keys, bool ends_in_grey = true)
{
    for (int attempt = 1;; attempt++) {
        const auto started = std::chrono::steady_clock::now();
        const CalculatorRun run =
            run_on_calculator(model.calculator, built_sample() / ("game" + std::string(model.extension)), {}, keys,
                              {std::string("--hw=") + model.hardware});
        std::printf("%s: the run took %.1f s\n", model.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!ends_in_grey || !run.failure.empty() || run.grey() || attempt == 6)
            return run;
        std::printf("%s: TiEmu showed one plane of the grey: run %d of at most 6\n", model.name, attempt + 1);
    }
}

// The first screen: the level's start, the ship, the coins in sight and a total of 0.
TEST_P(GameOnCalculator, ShowsTheFirstScreenInFourShades)
{
    NEEDS_CALCULATOR();
    const Model& model = GetParam();
    const CalculatorRun run = run_game(model, "wait:300");
    expect_game_screen(run, model, game_pictures(built_sample()), GameState{});
}

// Right until the pillar stops the ship (its collision cells, x 400), through the first three
// coins; up to the level's top edge, then down to the ground (y 96): each hold long enough at
// the ship's 180 pixels a second for the emulator to run at a fifth of its speed (with every
// core busy and a calculator for each beside it, holds of half as long fell short once in eight
// rounds of the suite's calculator tests).
TEST_P(GameOnCalculator, TheShipFliesTakesCoinsAndIsStoppedByTheLevel)
{
    NEEDS_CALCULATOR();
    const Model& model = GetParam();
    const CalculatorRun run = run_game(model, "hold:right:10000 hold:up:4000 hold:down:4000 wait:300");
    expect_game_screen(run, model, game_pictures(built_sample()), GameState{400 - 32, 96 - 24, {0, 1, 2}});
}

// ESC ends the game: the system's one plane is back, without the game's picture, and the system
// takes keys (the handler the game chained to ran throughout): a sum typed changes the screen.
TEST_P(GameOnCalculator, EscGivesTheSystemBack)
{
    NEEDS_CALCULATOR();
    const Model& model = GetParam();
    TempDir dir;
    const CalculatorRun run =
        run_game(model, "wait:300 esc wait:500 shot:" + dir / "after.png" + " 1 + 2 enter wait:500", false);
    ASSERT_EQ(run.failure, "");
    EXPECT_FALSE(run.grey()) << "the screen is still in grey";
    const Bytes after = levels_of(dir / "after.png");
    ASSERT_EQ(after.size(), run.shot.size());
    EXPECT_NE(after, run.shot) << "the keys typed after ESC changed nothing";
    const Bytes game = game_screen(game_pictures(built_sample()), GameState{}, 0, model.width, model.height);
    std::size_t drawn = 0, as_game = 0;  // of the game's pixels other than white, those still there
    for (std::size_t k = 0; k < game.size(); k++)
        if (game[k] != 0) {
            drawn++;
            as_game += after[k] == 255 - 85 * game[k];
        }
    EXPECT_LT(as_game, drawn / 2) << "the game's picture is still on the screen";
}

// The README's pictures of the game are what it shows: its first screen on the TI-92 Plus, and
// its animation, the ship flown right to the pillar, each recording's last frame the model's (a
// new recording is left in the build's folder, game.gif, for the README).
TEST(GameOnCalculatorPictures, TheReadmesPicturesAreWhatTheGameShows)
{
    NEEDS_CALCULATOR();
    const Model& model = models[0];
    const std::string recording = std::string(PICTURE_DIR) + "/game.gif";
    const CalculatorRun run = run_on_calculator(model.calculator, built_sample() / "game.9xz", {},
                                                "wait:500 hold:right:6000 wait:500", {"--record=" + recording});
    ASSERT_EQ(run.failure, "");
    const GamePictures pictures = game_pictures(built_sample());
    Bytes first, flown;
    for (const unsigned char shade : game_screen(pictures, GameState{}, 0, 240, 128))
        first.push_back(static_cast<unsigned char>(255 - 85 * shade));
    for (const unsigned char shade : game_screen(pictures, GameState{400 - 32, 40, {0, 1, 2}}, 0, 240, 128))
        flown.push_back(static_cast<unsigned char>(255 - 85 * shade));
    EXPECT_EQ(levels_of(DOCS_DIR "/calculator-screen.png"), first) << "the README's screen";
    for (const std::string& gif : {recording, std::string(DOCS_DIR "/game.gif")}) {
        SCOPED_TRACE(gif);
        const RunResult frames = run_native(IMAGEMAGICK, {gif, "-format", "%n\n", "info:"});
        EXPECT_GT(std::atoi(frames.out.c_str()), 10) << "frames: " << frames.out;
        const RunResult last = run_native(IMAGEMAGICK, {gif, "-coalesce", "-delete", "0--2", "-depth", "8", "gray:-"});
        EXPECT_EQ(Bytes(last.out.begin(), last.out.end()), flown) << "the animation's last frame";
    }
}

// The README's new project on the TI-92 Plus, built by its own Makefile: after the right arrow,
// its level in four shades scrolled to some pixel (found by trying each: the whole screen at
// one) with the hero over it, each plane exact.
TEST(GameOnCalculatorPictures, TheReadmesNewProjectScrollsInGrey)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const auto [makefile, main_c] = readme_project(read_file_text(DOCS_DIR "/../README.md"), KIT_MK);
    write_file(dir / "Makefile", makefile);
    write_file(dir / "main.c", main_c);
    std::filesystem::copy_file(std::filesystem::path(GAME_DIR) / "ship.sprites.png", dir.path / "hero.sprites.png");
    for (const char* source : {"world.level.tmx", "world.tsx", "world-tiles.png"})
        std::filesystem::copy_file(std::filesystem::path(GAME_DIR) / source, dir.path / source);
    const RunResult made = run_native(GNU_MAKE, {"-C", dir.path.string(), std::string("KIT_BIN=") + KIT_BIN,
                                                 std::string("KIT_RUNTIME_DIR=") + KIT_RUNTIME_DIR, "hero.9xz"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_EQ(run_native(KIT_BIN "/graypng", {"screen", "--columns=60", dir / "world.level.til",
                                              dir / "world.level.map", dir / "level.png"})
                  .status,
              0);
    Bytes level;
    for (const unsigned char l : levels_of(dir / "level.png"))
        level.push_back(static_cast<unsigned char>((255 - l) / 85));
    const Bytes hero = sprite_shades_of(dir / "hero.sprites.png");
    ASSERT_EQ(level.size(), 960u * 128);
    ASSERT_EQ(hero.size(), 128u * 24);
    CalculatorRun run;
    for (int attempt = 1; attempt <= 6 && (attempt == 1 || (run.failure.empty() && !run.grey())); attempt++)
        run = run_on_calculator(Calculator::ti92_plus, dir / "hero.9xz", {}, "hold:right:1500 wait:300");
    ASSERT_EQ(run.failure, "");
    ASSERT_TRUE(run.grey());
    int found = -1;
    for (int x = 0; x <= 960 - 240 && found < 0; x += 2) {
        bool same = true;
        for (int y = 0; y < 128 && same; y++)
            for (int px = 0; px < 240 && same; px++) {
                unsigned char shade = level[static_cast<std::size_t>(y) * 960 + x + px];
                if (px >= 100 && px < 132 && y >= 50 && y < 74 && hero[(y - 50) * 128 + px - 100] != see_through)
                    shade = hero[(y - 50) * 128 + px - 100];
                const std::size_t k = static_cast<std::size_t>(y) * 240 + px;
                same = run.shot[k] == 255 - 85 * shade && run.pixels[k] == (shade >> 1) &&
                       run.pixels[240 * 128 + k] == (shade & 1);
            }
        if (same)
            found = x;
    }
    EXPECT_GT(found, 0) << "the screen is the level at no pixel past its start";
}

// A program that stops on an error with grey on (a word written at an odd address): the runtime
// puts its interrupt and the screen back and goes on to the system's handler, which gives the
// prompt back; the prompt then takes keys. (PedroM puts its vectors back itself after a program,
// so what this shows is that the runtime's handlers chain to the system's without a second fault.)
TEST(GameOnCalculatorPictures, AnErrorWithGreyOnGivesTheSystemBack)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) + "\nfault.elf: kit-start.o fault.o\n");
    write_file(dir / "fault.c", "#include \"kit.h\"\n"
                                "void main(void)\n"
                                "{\n"
                                "    if (kit_grey_on(KIT_PLANE1_LIGHT) != 0)\n"
                                "        return;\n"
                                "    for (int k = 0; k < KIT_PLANE_BYTES; k++)\n"
                                "        kit_plane1()[k] = kit_plane2()[k] = k & 0x10 ? 0xFF : 0;\n"
                                "    kit_show();\n"
                                "    for (int k = 0; k < 60; k++)\n"
                                "        kit_wait_frame();\n"
                                "    *(volatile short *)(KIT_SCREEN + 1) = 1;\n"
                                "}\n");
    const RunResult made = run_native(GNU_MAKE, {"-C", dir.path.string(), std::string("KIT_BIN=") + KIT_BIN,
                                                 std::string("KIT_RUNTIME_DIR=") + KIT_RUNTIME_DIR, "fault.9xz"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const CalculatorRun run = run_on_calculator(Calculator::ti92_plus, dir / "fault.9xz", {},
                                                "wait:1500 shot:" + dir / "after.png" + " 1 + 2 enter wait:800");
    ASSERT_EQ(run.failure, "");
    EXPECT_FALSE(run.grey());
    EXPECT_NE(levels_of(dir / "after.png"), run.shot) << "the keys typed after the error changed nothing";
}

// kit.mk's NAME.shot.png and NAME.shot.gif: the sample for the Voyage 200 run headless by make,
// its shot the level's first screen in four shades and the animation's last frame the same;
// `make run` without a program says what to set.
TEST(KitMkOnCalculator, TheSamplesShotAndAnimationAreMadeByMake)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::vector<std::string> run = {"KIT_RUN_MODEL=v200", "KIT_RUN_KEYS=wait:300",
                                          "CALCRUN=" + std::string(CALCRUN_PATH)};
    std::vector<std::string> goals = run;
    goals.insert(goals.end(), {"game.shot.png", "game.shot.gif"});
    const RunResult made = build_sample(dir, goals);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    Bytes expected;
    for (const unsigned char shade : game_screen(game_pictures(dir), GameState{}, 0, 240, 128))
        expected.push_back(static_cast<unsigned char>(255 - 85 * shade));
    EXPECT_EQ(levels_of(dir / "game.shot.png"), expected);
    const RunResult last =
        run_native(IMAGEMAGICK, {dir / "game.shot.gif", "-coalesce", "-delete", "0--2", "-depth", "8", "gray:-"});
    EXPECT_EQ(Bytes(last.out.begin(), last.out.end()), expected) << "the animation's last frame";
    const RunResult refused = run_native(GNU_MAKE, {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK,
                                                    std::string("KIT_BIN=") + KIT_BIN,
                                                    std::string("KIT_RUNTIME_DIR=") + KIT_RUNTIME_DIR, "run"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("set KIT_RUN to the program's name"), std::string::npos) << refused.err;
}

// Assembles dir/NAME.s and links it as progpak takes a program: dir/NAME.elf.
void link_program(const TempDir& dir, const std::string& name)
{
    RunOptions there;
    there.directory = dir.path.string();
    ASSERT_EQ(run_native("m68k-linux-gnu-as", {"-m68000", "-o", name + ".o", name + ".s"}, there).status, 0);
    ASSERT_EQ(
        run_native("m68k-linux-gnu-ld",
                   {"-q", "-z", "noexecstack", "-T", PROGPAK_DIR "/kit-program.ld", "-o", name + ".elf", name + ".o"},
                   there)
            .status,
        0);
}

class ProgramOnCalculator : public testing::TestWithParam<Model> {};

// The three models, each on its second hardware.
INSTANTIATE_TEST_SUITE_P(Models, ProgramOnCalculator, testing::ValuesIn(models, models + 3),
                         [](const testing::TestParamInfo<Model>& m) { return std::string(m.param.name); });

// A string that varpak made, sent with a program in one group file (calcrun groups them), found by
// the program through the system's own calls (SymFindPtr, number 0x283, and
// HeapDeref, 0x96) and put on the screen byte for byte: its size word, its data, 00 00 and 2D.
TEST_P(ProgramOnCalculator, ReadsBackAStringThatVarpakMade)
{
    NEEDS_CALCULATOR();
    const Model& model = GetParam();
    TempDir dir;
    write_file(dir / "reader.s", " .section .text.kit_start,\"ax\"\n"
                                 " .globl _start\n"
                                 "_start:\n"
                                 " movem.l %d3-%d7/%a2-%a6,-(%sp)\n"
                                 " move.l 0xC8.w,%a5\n"  // the system's table of calls
                                 " clr.w -(%sp)\n"
                                 " pea name_end(%pc)\n"
                                 " move.l 0xA0C(%a5),%a0\n"  // SymFindPtr(name, 0)
                                 " jsr (%a0)\n"
                                 " addq.l #6,%sp\n"
                                 " move.l %a0,%d0\n"
                                 " beq 9f\n"
                                 " move.w 12(%a0),-(%sp)\n"  // its handle
                                 " move.l 0x258(%a5),%a0\n"  // HeapDeref(handle)
                                 " jsr (%a0)\n"
                                 " addq.l #2,%sp\n"
                                 " move.w (%a0),%d0\n"  // the size word and what it counts
                                 " addq.w #1,%d0\n"
                                 " lea 0x4C00,%a1\n"
                                 "1: move.b (%a0)+,(%a1)+\n"
                                 " dbra %d0,1b\n"
                                 "9: move.l 0x144(%a5),%a0\n"  // ngetchx
                                 " jsr (%a0)\n"
                                 " movem.l (%sp)+,%d3-%d7/%a2-%a6\n"
                                 " rts\n"
                                 " .byte 0\n"
                                 " .ascii \"hello\"\n"
                                 "name_end: .byte 0\n");
    RunOptions there;
    there.directory = dir.path.string();
    link_program(dir, "reader");
    const std::string suffix = std::string(model.extension).substr(0, 3);  // .89, .9x, .v2
    // Short enough for the TI-89's window onto the first row: 20 of its 30 bytes.
    const Bytes data = {'H', 'i', ',', ' ', 'c', 'a', 'l', 'c', 0, 1, 0xFE, 0x80, 0x7F, 0x2D};
    write_file(dir / "hello.bin", data);
    ASSERT_EQ(run_native(KIT_BIN "/varpak", {"hello.bin", "hello" + suffix + "s"}, there).status, 0);
    // Its references are PC-relative or to fixed addresses: it has no relocations at all.
    ASSERT_EQ(run_native(KIT_BIN "/progpak",
                         {"--no-relocations", "reader.elf", "reader" + std::string(model.extension)}, there)
                  .status,
              0);
    const CalculatorRun run = run_on_calculator(model.calculator, dir / ("reader" + std::string(model.extension)),
                                                {dir / ("hello" + suffix + "s")});
    ASSERT_EQ(run.failure, "");
    Bytes expected = {0, static_cast<unsigned char>(data.size() + 3)};
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), {0, 0, 0x2D});
    Bytes shown;
    for (std::size_t b = 0; b < expected.size(); b++) {
        unsigned byte = 0;
        for (unsigned bit = 0; bit < 8; bit++)
            byte = byte << 1 | run.pixels[(b / 30) * model.width + 8 * (b % 30) + bit];
        shown.push_back(static_cast<unsigned char>(byte));
    }
    EXPECT_EQ(shown, expected);
}

// A program that fills the screen's top rows with the long its table of pointers points at:
// relocated by the system, the long it means; with its table emptied, whatever lies where the
// unrelocated pointer points.
TEST(ProgramOnCalculator, ItsRelocationsMakeItsPointersRight)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    write_file(dir / "fill.s", " .section .text.kit_start,\"ax\"\n"
                               " .globl _start\n"
                               "_start:\n"
                               " lea table(%pc),%a0\n"
                               " move.l 4(%a0),%a1\n"  // the table's second pointer, relocated
                               " move.l (%a1),%d1\n"   // the long it points at
                               " lea 0x4C00,%a0\n"
                               " move.w #239,%d0\n"  // 32 rows of 30 bytes
                               "1: move.l %d1,(%a0)+\n"
                               " dbra %d0,1b\n"
                               " move.l 0xC8.w,%a0\n"  // the system's table of calls: ngetchx
                               " move.l 0x144(%a0),%a0\n"
                               " jsr (%a0)\n"
                               " rts\n"
                               " .data\n"
                               "table: .long 0, pattern\n"
                               "pattern: .long 0xF0F0CC33\n");
    RunOptions there;
    there.directory = dir.path.string();
    link_program(dir, "fill");
    ASSERT_EQ(run_native(KIT_BIN "/progpak", {"fill.elf", "fill.9xz"}, there).status, 0);
    // The same file with its table emptied: the entries gone, the sizes and the checksum made again.
    Bytes file = read_file(dir / "fill.9xz");
    Bytes content = program_content(file);
    std::size_t end = content.size() - 1;
    while (end >= 2 && !(content[end - 2] == 0 && content[end - 1] == 0))
        end -= 4;
    Bytes emptied(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(end));
    emptied.push_back(0xF3);
    Bytes other(file.begin(), file.begin() + 86);
    other.insert(other.end(),
                 {static_cast<unsigned char>(emptied.size() >> 8), static_cast<unsigned char>(emptied.size())});
    other.insert(other.end(), emptied.begin(), emptied.end());
    unsigned sum = other[86] + other[87];
    for (const unsigned char b : emptied)
        sum += b;
    other.insert(other.end(), {static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8)});
    const std::uint32_t file_size = static_cast<std::uint32_t>(other.size());
    for (unsigned k = 0; k < 4; k++)
        other[76 + k] = static_cast<unsigned char>(file_size >> (8 * k));
    write_file(dir / "empty.9xz", other);
    ASSERT_LT(emptied.size(), content.size());

    const CalculatorRun relocated = run_on_calculator(Calculator::ti92_plus, dir / "fill.9xz");
    ASSERT_EQ(relocated.failure, "");
    Bytes expected(relocated.pixels.size(), 0);
    // The long fills the screen's memory, whose rows are 30 bytes: each row starts where the last
    // left off in the long.
    for (unsigned y = 0; y < 32; y++)
        for (unsigned x = 0; x < 240; x++) {
            const unsigned byte = y * 30 + x / 8;
            expected[y * 240 + x] = (0xF0F0CC33u >> (8 * (3 - byte % 4) + 7 - x % 8)) & 1;
        }
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 32 * 240, relocated.pixels.begin()))
        << "the relocated program did not show its pattern";
    const CalculatorRun unrelocated = run_on_calculator(Calculator::ti92_plus, dir / "empty.9xz");
    EXPECT_NE(unrelocated.pixels, relocated.pixels) << "without its table the program showed the same";
}

}  // namespace
