// The sample game on whole calculators, through calcrun: TiEmu running PedroM on a TI-92 Plus, a
// TI-89 and a Voyage 200 is sent game.9xz, .89z or .v2z, runs it from the system's prompt, and
// the plane its screen shows must be the level's first screen (or another column of it) with the
// ship over it, as the model of the pictures says. A program whose pointers only its relocation
// table makes right shows what it points at, and shows something else with its table emptied.
#include "calculator.hpp"
#include "kit_test.hpp"
#include "m68k.hpp"
#include "sample_model.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

#define NEEDS_CALCULATOR()                                                                                             \
    if (const std::string missing = calculator_missing(); !missing.empty())                                            \
    GTEST_SKIP() << "needs " << missing

struct Model {
    const char* name;
    Calculator calculator;
    const char* extension;
    unsigned width, height;  // the screen it shows of the 240 x 128 of its memory
};
const Model models[] = {
    {"TI92Plus", Calculator::ti92_plus, ".9xz", 240, 128},
    {"TI89", Calculator::ti89, ".89z", 160, 100},
    {"V200", Calculator::v200, ".v2z", 240, 128},
};

// The calculator's screen beside the model's plane, pixel for pixel over what the model shows.
void expect_screen(const CalculatorRun& run, const Model& model, const Bytes& plane)
{
    ASSERT_EQ(run.failure, "");
    ASSERT_EQ(run.width, model.width);
    ASSERT_EQ(run.height, model.height);
    std::size_t differ = 0, black = 0;
    for (unsigned y = 0; y < model.height; y++)
        for (unsigned x = 0; x < model.width; x++) {
            const unsigned char bit = (plane[y * 30 + x / 8] >> (7 - x % 8)) & 1;
            black += bit;
            differ += run.pixels[y * model.width + x] != bit;
        }
    EXPECT_EQ(differ, 0u) << "of " << model.width * model.height << " pixels";
    EXPECT_GT(black, 100u) << "the model shows next to nothing";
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

class GameOnCalculator : public testing::TestWithParam<Model> {};

void PrintTo(const Model& model, std::ostream* out)
{
    *out << model.name;
}

INSTANTIATE_TEST_SUITE_P(Models, GameOnCalculator, testing::ValuesIn(models),
                         [](const testing::TestParamInfo<Model>& m) { return std::string(m.param.name); });

// Plane 1, and plane 2 of the screen 20 columns on: the program built each way, sent and run.
TEST_P(GameOnCalculator, ShowsEachPlaneOfTheLevelWithTheShip)
{
    NEEDS_CALCULATOR();
    const Model& model = GetParam();
    const struct {
        unsigned plane, column;
    } builds[] = {{1, 0}, {2, 20}};
    for (const auto& b : builds) {
        SCOPED_TRACE("plane " + std::to_string(b.plane) + ", column " + std::to_string(b.column));
        TempDir dir;
        const RunResult made =
            build_sample(dir, {"SCREEN_PLANE=" + std::to_string(b.plane), "FIRST_COLUMN=" + std::to_string(b.column)});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        const auto started = std::chrono::steady_clock::now();
        const CalculatorRun run = run_on_calculator(model.calculator, dir / ("game" + std::string(model.extension)));
        std::printf("%s: the run took %.1f s\n", model.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        const auto [plane1, plane2] = first_screen_with_ship(dir, 101, 50, b.column);
        expect_screen(run, model, b.plane == 1 ? plane1 : plane2);
        // The README's picture of the screen is the TI-92 Plus's, plane 1: as a run shows it today.
        if (model.calculator == Calculator::ti92_plus && b.plane == 1) {
            write_file(dir / "shown.png", run.png);
            EXPECT_EQ(levels_of(dir / "shown.png"), levels_of(DOCS_DIR "/calculator-screen.png"));
        }
    }
}

// kit.mk's NAME.shot.png and NAME.shot.gif: the sample for the Voyage 200 run headless by make,
// its shot the level's first screen with the ship (the plane it shows, in two shades) and the
// animation's last frame the same; `make run` without a program says what to set.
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
    const Bytes plane = first_screen_with_ship(dir, 101, 50).first;
    Bytes expected(240 * 128);
    for (std::size_t k = 0; k < expected.size(); k++)
        expected[k] = (plane[k / 8] >> (7 - k % 8)) & 1 ? 0 : 255;
    EXPECT_EQ(levels_of(dir / "game.shot.png"), expected);
    const RunResult last =
        run_native(IMAGEMAGICK, {dir / "game.shot.gif", "-coalesce", "-delete", "0--2", "-depth", "8", "gray:-"});
    EXPECT_EQ(Bytes(last.out.begin(), last.out.end()), expected) << "the animation's last frame";
    const RunResult refused = run_native(
        GNU_MAKE, {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK, std::string("KIT_BIN=") + KIT_BIN, "run"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("set KIT_RUN to the program's name"), std::string::npos) << refused.err;
}

// A string that varpak made, sent with a program in one group file (calcrun groups them), found by
// the program through the system's own calls (SymFindPtr, number 0x283, and
// HeapDeref, 0x96) and put on the screen byte for byte: its size word, its data, 00 00 and 2D.
TEST_P(GameOnCalculator, ReadsBackAStringThatVarpakMade)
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
