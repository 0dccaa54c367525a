// squeeze run end to end in a temp folder: what it writes unpacks to its input in the tests' own
// decoder, it comes within three tenths of a percent of the exact optimum on the kit's own data, and every
// failure is one line on standard error with nothing cut left behind.
#include "kit_test.hpp"
#include "zx0_reference.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

std::string squeeze()
{
    return program("squeeze", SQUEEZE_PATH);
}

// The usage lines of the help, as the failures print them.
const std::string usage = [] {
    const std::string help = read_file_text(GOLDEN_DIR "/help.txt");
    return help.substr(0, help.find("\n\n") + 1);
}();

TEST(Squeeze, WritesAStreamThatUnpacksToItsInputAndSaysNothing)
{
    TempDir dir;
    // The sizes are chosen against the packer's 32,768-byte segments: 70,000 zeros cross two
    // segment edges, where one match has to be carried on, and 100,000 random bytes take four
    // segments of hardly anything but literals.
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"one", {0x2A}},
        {"zeros", Bytes(70000, 0)},
        {"random", random_bytes(100000, 3)},
        {"text", read_file(std::string(EXAMPLES_DIR) + "/hello.txt")},
        {"-x", {1, 2, 3, 1, 2, 3}},  // after --, a name like an option is a file
    };
    for (const auto& [name, data] : inputs) {
        write_file(dir / name, data);
        // The name starting with a dash has to reach squeeze bare, since a folder in front would
        // hide the dash. That run therefore uses relative names, and its output is read back
        // through dir like the others.
        const RunResult r = name == "-x" ? run(squeeze(), {"--", "-x", "-x.zx0"}, {{}, {}, "", dir.path.string(), {}})
                                         : run(squeeze(), {dir / name, dir / (name + ".zx0")});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << name;
        const ZX0Unpacked unpacked = reference_unzx0(read_file(dir / (name + ".zx0")), data.size());
        EXPECT_EQ(unpacked.error, "") << name;
        EXPECT_EQ(unpacked.bytes, data) << name;
    }
}

// The kit's tiles, maps and sprites, made from examples/ by the kit's own programs, packed by
// squeeze and set beside the fewest bytes any stream of them can have.
TEST(Squeeze, ComesWithinThreeTenthsOfAPercentOfTheOptimumOnTheKitsData)
{
    if (foreign_programs())
        GTEST_SKIP() << "the Windows programs are checked against the Linux ones' output";
    TempDir dir;
    const std::string e = EXAMPLES_DIR;
    // The order matters: ship.bin is made by the import step and read by the step after it.
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {TESSOR_PATH, {"--map", dir / "room.map", e + "/room.bin", dir / "room.til"}},
        {PELBRIX_PATH, {e + "/face.bin", dir / "face.spr"}},
        {GRAYPNG_PATH, {"import", e + "/ship.png", dir / "ship.bin"}},
        {PELBRIX_PATH, {dir / "ship.bin", dir / "ship.spr"}},
        {GRAYPNG_PATH, {"level", e + "/level.png", dir / "level.til", dir / "level.map"}},
        {GRAYPNG_PATH, {"level", e + "/scroll.png", dir / "scroll.til", dir / "scroll.map"}},
        {GRAYPNG_PATH, {"sprites", "--frame=32x24", "--mask", e + "/game/ship.sprites.png", dir / "ship.sprites"}},
    };
    // A failed step ends the test here, as the files it should have made are read later.
    for (const auto& [tool, args] : steps)
        ASSERT_EQ(run_native(tool, args).status, 0) << tool;
    std::size_t packed = 0, fewest = 0;
    for (const char* name : {"room.til", "room.map", "face.spr", "ship.bin", "ship.spr", "level.til", "level.map",
                             "scroll.til", "scroll.map", "ship.sprites"}) {
        const Bytes data = read_file(dir / name);
        // Every input is packed to the same out, so a failed run must end the test before an
        // earlier stream can be read in its place.
        ASSERT_EQ(run(squeeze(), {dir / name, dir / "out"}).status, 0) << name;
        const Bytes stream = read_file(dir / "out");
        ASSERT_EQ(reference_unzx0(stream).bytes, data) << name;
        // The optimum is counted in bits and a stream is whole bytes, so it is rounded up: 17 bits
        // give (17 + 7) / 8 = 3 bytes.
        const auto optimum = static_cast<std::size_t>((optimal_zx0_bits(data.data(), data.size()) + 7) / 8);
        EXPECT_GE(stream.size(), optimum) << name << ": shorter than the optimum, which cannot be";
        // The ratio is kept in whole numbers. An optimum of 1,000 bytes allows 1,003, while one
        // under 334 allows no extra byte: 333 * 1003 is 333,999, less than the 334,000 of one byte
        // more.
        EXPECT_LE(stream.size() * 1000, optimum * 1003) << name;
        std::printf("%-14s %6zu bytes -> %5zu, the optimum %5zu\n", name, data.size(), stream.size(), optimum);
        packed += stream.size();
        fewest += optimum;
    }
    std::printf("all: %zu bytes, the optimum %zu: %.2f%% more\n", packed, fewest, 100.0 * (packed - fewest) / fewest);
    EXPECT_LE(packed * 1000, fewest * 1003);
}

// A text of 40,000 bytes, as generate writes data: lines of long words of a table's small and
// large values, the same every run.
Bytes assembler_text()
{
    // The standard fixes the numbers mt19937 gives for a seed, and plain remainders are taken
    // instead of a library distribution, whose results may differ between libraries. The size
    // limit tested on this text depends on its bytes staying the same.
    std::mt19937 generator(40);
    std::string text;
    while (text.size() < 40000) {
        text += " dc.l ";
        for (int k = 0; k < 8; k++) {
            // About one value in four is any 32-bit number and the rest are below 300, so long
            // digit strings that seldom repeat are mixed with short ones that often do.
            const std::uint32_t value = generator() % 4 == 0 ? generator() : generator() % 300;
            text += std::to_string(value) + (k < 7 ? "," : "\r\n");
        }
    }
    // The loop ends only after a whole line, at or past 40,000 bytes, so the text is cut to the
    // exact length, perhaps in the middle of a line.
    text.resize(40000);
    return Bytes(text.begin(), text.end());
}

// Files of the kit's own, packed at the exact optimum or within 2 bytes of it, and a longer text,
// past the thorough parse, no larger than it packs today.
TEST(Squeeze, RealFilesPackAtTheOptimumOrWithinTwoBytes)
{
    TempDir dir;
    for (const char* file : {"LICENSE", "Makefile", "squeeze/squeeze.1", "docs/scroll-screen.png"}) {
        const std::string path = std::string(SOURCE_DIR) + "/" + file;
        const Bytes data = read_file(path);
        ASSERT_EQ(run(squeeze(), {path, dir / "out"}).status, 0) << file;
        const Bytes stream = read_file(dir / "out");
        ASSERT_EQ(reference_unzx0(stream, data.size()).bytes, data) << file;
        const auto optimum = static_cast<std::size_t>((optimal_zx0_bits(data.data(), data.size()) + 7) / 8);
        std::printf("%-24s %6zu bytes -> %5zu, the optimum %5zu\n", file, data.size(), stream.size(), optimum);
        // Two bytes is much tighter than the ratio used for the kit's data: for an optimum of
        // 10,000 bytes that ratio would allow 30.
        EXPECT_LE(stream.size(), optimum + 2) << file;
    }
    // At 40,000 bytes the text is over the 16,384 up to which the packer searches thoroughly, so
    // this covers the broad search, and a segment edge too. It is held to a fixed size, not to a
    // computed optimum.
    write_file(dir / "text", assembler_text());
    ASSERT_EQ(run(squeeze(), {dir / "text", dir / "out"}).status, 0);
    const Bytes stream = read_file(dir / "out");
    EXPECT_EQ(reference_unzx0(stream, 40000).bytes, assembler_text());
    std::printf("a 40,000-byte text -> %zu\n", stream.size());
    EXPECT_LE(stream.size(), 19485u);
}

// --delta prints the gap alone, a number and a line break, and writes no file: the folder holds
// its input alone after it. (The gap itself is held in the emulated 68000, by unpacking in place.)
TEST(Squeeze, DeltaPrintsTheGapAloneAndWritesNothing)
{
    TempDir dir;
    write_file(dir / "in", read_file(std::string(EXAMPLES_DIR) + "/room.bin"));
    const RunResult r = run(squeeze(), {"--delta", dir / "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find_first_not_of("0123456789"), r.out.size() - 1) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// A run past a second shows how far it is on standard error when that is a terminal (a pty of
// script(1)'s): one line rewritten to 100%, then blanked; with --quiet, or not on a terminal,
// nothing. Three megabytes of random bytes take seconds.
TEST(Squeeze, ALongRunShowsItsProgressOnATerminalAlone)
{
    TempDir dir;
    write_file(dir / "in", random_bytes(3000000, 9));
    const std::string command = std::string(SQUEEZE_PATH) + " %s '" + dir / "in" + "' '" + dir / "out.zx0" + "'";
    char line[4096];
    std::snprintf(line, sizeof line, command.c_str(), "--");
    const RunResult shown = run_native("script", {"-qec", line, "/dev/null"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\rsqueeze: " + dir / "in" + ": "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("100%\r"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.back(), '\r') << "the line is blanked at the end";
    std::snprintf(line, sizeof line, command.c_str(), "--quiet");
    const RunResult quiet = run_native("script", {"-qec", line, "/dev/null"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    const RunResult piped = run(squeeze(), {dir / "in", dir / "out.zx0"});
    EXPECT_EQ(piped.err, "");
}

void prepare_failures(const TempDir& dir)
{
    write_file(dir / "in", Bytes{1, 2, 3});
    write_file(dir / "empty", Bytes{});
}

TEST(Squeeze, FailuresPrintOneLineOnStandardErrorAndExitWithStatusOne)
{
    // A case a file, in squeeze/golden/refusals/.
    expect_failures_on_stderr(squeeze(), failure_cases_in(GOLDEN_DIR "/refusals", usage), prepare_failures,
                              "squeeze: @/folder: Permission denied\n");
}

TEST(Squeeze, TakesSixteenMebibytesAndRefusesAByteMore)
{
    TempDir dir;
    // Sixteen copies of 1 MiB are exactly 16,777,216 bytes, the most allowed. The copies lie much
    // farther apart than a ZX0 offset reaches, so the packer can't use the repetition, and the
    // stream is about as long as the input.
    Bytes data = random_bytes(1 << 20, 5);
    Bytes large;
    for (int k = 0; k < 16; k++)
        large.insert(large.end(), data.begin(), data.end());
    write_file(dir / "16m", large);
    // Within 150 MB of address space, where it can be limited (not under the address sanitizer).
    RunOptions limited;
    // The limit leaves room for the input and the output buffer, about 35 MB together, but not for
    // parse state kept for the whole input: at 16 bytes a position that alone would be 268 MB. It
    // holds the packer to parsing by segments.
    if (can_limit_address_space())
        limited.wrapper = address_space_limit(150000000);
    else
        std::printf("skipped: the address space limit, which this build cannot run under\n");
    RunResult r = run(squeeze(), {dir / "16m", dir / "16m.zx0"}, limited);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reference_unzx0(read_file(dir / "16m.zx0"), large.size()).bytes, large);
    large.push_back(0);
    write_file(dir / "more", large);
    // An output that already exists shows that the refusal comes before anything is written: its
    // one byte must still be there afterwards.
    write_file(dir / "out", Bytes{7});
    r = run(squeeze(), {dir / "more", dir / "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "squeeze: " + dir / "more" + ": is larger than 16 MiB (16,777,216 bytes), the most squeeze packs\n");
    EXPECT_EQ(read_file(dir / "out"), Bytes{7});
}

TEST(Squeeze, NeverWritesOverItsInput)
{
    const Bytes data = {1, 2, 3, 4, 1, 2, 3, 4};
    // Each pair names one file in two ways. The hard link is the hardest case, as neither
    // comparing nor resolving the paths shows that it is the input.
    const std::vector<std::vector<std::string>> spellings = {
        {"@/data", "@/data"}, {"@/data", "@/./data"}, {"@/data", "@/soft"}, {"@/soft", "@/data"}, {"@/data", "@/hard"}};
    for (const auto& spelling : spellings) {
        TempDir dir;
        write_file(dir / "data", data);
        std::filesystem::create_hard_link(dir.path / "data", dir.path / "hard");
        std::filesystem::create_symlink(dir.path / "data", dir.path / "soft");
        const auto args = in_dir(spelling, dir);
        const RunResult r = run(squeeze(), {args[0], args[1]});
        // The message names the output as it was given on the command line, not the input or the
        // file a link leads to.
        EXPECT_EQ(r.err, "squeeze: " + args[1] + ": is the input file, which squeeze never changes\n") << args[1];
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir / "data"), data) << args[1];
    }
}

TEST(Squeeze, HelpAndVersion)
{
    RunResult r;
    for (const char* word : {"--help", "-h"}) {
        r = run(squeeze(), {word});
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.out, read_file_text(GOLDEN_DIR "/help.txt")) << word;
        EXPECT_EQ(r.out.substr(0, usage.size()), usage);
        EXPECT_EQ(r.err, "");
    }
    r = run(squeeze(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("squeeze ", 0), 0u);
}

TEST(Squeeze, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full, closed descriptor or closed pipe for a Windows program";
    expect_lost_help_reported(squeeze(), "squeeze");
}

void prepare_sweep(const TempDir& dir)
{
    // Random bytes hardly pack, so the output is as large as the input and its writing takes many
    // calls as well.
    write_file(dir / "in", random_bytes(300000, 9));  // read and written in many calls
    write_file(dir / "out", "the old stream");
}

TEST(Squeeze, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::string s = "squeeze: ";
    // The new contents go to .out.new, which is then renamed to out, so the faults are aimed at
    // that name while the messages must name the output the user gave.
    const std::size_t injected =
        expect_faults_reported(squeeze(), {"@/in", "@/out"},
                               {
                                   {"in", "read", "EIO", "", s + "@/in: Input/output error\n"},
                                   {".out.new", "write", "ENOSPC", "", s + "@/out: No space left on device\n"},
                                   {".out.new", "write", "EPERM", "", s + "@/out: Operation not permitted\n"},
                                   {".out.new", "close", "EIO", "", s + "@/out: Input/output error\n"},
                                   {".out.new", "rename", "EIO", "", s + "@/out: Input/output error\n"},
                               },
                               prepare_sweep, "in", true);
    // A sweep in which no fault took effect would pass without testing anything. There are five
    // rows, so seven also requires that some row fail at more than one call.
    EXPECT_GE(injected, 7u);
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in", random_bytes(3000, 4));
}

bool one_line_of_squeeze(const RunResult& r)
{
    // The first newline must be the last character, which allows exactly one line: in "squeeze:
    // a\n" it is at 10 and the size is 11. An empty err has already failed the prefix test, before
    // size() - 1 could wrap round to equal npos.
    return r.out.empty() && r.err.rfind("squeeze: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
}

TEST(Squeeze, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    EXPECT_GT(
        expect_allocation_failures_reported(squeeze(), {"in", "out"}, prepare_allocations, "out", one_line_of_squeeze),
        3u);
}

TEST(Squeeze, NamesAreTakenExactly)
{
    expect_names_taken_exactly(squeeze(), {"IN", "OUT"}, Bytes{5, 5, 5, 5, 6});
}

void check_packed(const TempDir& dir)
{
    // The expected bytes are made again from the length and seed in prepare_allocations, so the
    // two must change together.
    EXPECT_EQ(reference_unzx0(read_file(dir / "out")).bytes, random_bytes(3000, 4));
}

TEST(Squeeze, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(squeeze(), {"@/in", "@/out"}, prepare_allocations, check_packed, "", true);
}

}  // namespace
