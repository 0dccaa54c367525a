// tessor run end to end in a temp folder: tile counts, record order, refusals and messages.
#include "kit_test.hpp"
#include "tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

const std::string banner = "Converting Dunmere BIN file to BIN file compatible with Tylorn...\n"
                           "Don't use any compression & use only 2 plane !\n"
                           "Usage: tessor input_file output_file\n";

std::string tessor()
{
    return program("tessor", TESSOR_PATH);
}

using Tile = std::array<unsigned char, 64>;  // a record: 16 rows of plane-2 word, plane-1 word

// A 240 x 128 image whose tile k (column k mod 15, row k div 15) is tile_at(k).
Bytes tiled_image(const std::function<Tile(unsigned)>& tile_at)
{
    Bytes plane1(3840), plane2(3840);
    for (unsigned k = 0; k < 120; k++) {
        const Tile t = tile_at(k);
        const unsigned tx = k % 15, ty = k / 15;
        for (unsigned r = 0; r < 16; r++) {
            const unsigned o = (16 * ty + r) * 30 + 2 * tx;
            plane2[o] = t[4 * r];
            plane2[o + 1] = t[4 * r + 1];
            plane1[o] = t[4 * r + 2];
            plane1[o + 1] = t[4 * r + 3];
        }
    }
    return grayscale_file(30, 128, plane1, plane2);
}

Tile random_tile(unsigned seed)
{
    Tile t;
    const Bytes bytes = random_bytes(64, seed);
    std::copy(bytes.begin(), bytes.end(), t.begin());
    return t;
}

Tile with_byte(Tile t, unsigned offset, unsigned char value)
{
    t[offset] = value;
    return t;
}

// Left to right reversed: each row's 16-pixel words bit-reversed.
Tile mirrored(const Tile& t)
{
    auto reverse = [](unsigned char b) {
        unsigned char r = 0;
        for (int i = 0; i < 8; i++)
            r = static_cast<unsigned char>((r << 1) | ((b >> i) & 1));
        return r;
    };
    Tile m;
    for (unsigned r = 0; r < 16; r++)
        for (unsigned word = 0; word < 2; word++) {
            m[4 * r + 2 * word] = reverse(t[4 * r + 2 * word + 1]);
            m[4 * r + 2 * word + 1] = reverse(t[4 * r + 2 * word]);
        }
    return m;
}

Bytes records(const std::vector<Tile>& tiles)
{
    Bytes bytes;
    for (const Tile& t : tiles)
        bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

struct TileSetCase {
    const char* what;
    std::function<Tile(unsigned)> tile_at;
    std::vector<Tile> expected;  // the records, in the order of first appearance
};

TEST(Tessor, KeepsEachDistinctTileOnceInOrderOfFirstAppearance)
{
    const Tile zero{};
    const Tile a = random_tile(1), b = random_tile(2);
    const Tile one_pixel = with_byte(zero, 37, 0x10);
    const Tile plane1_only = with_byte(zero, 4 * 7 + 2, 0x80);  // same byte position, plane 1
    const Tile plane2_only = with_byte(zero, 4 * 7 + 0, 0x80);  // and plane 2
    std::vector<Tile> all;
    for (unsigned k = 0; k < 120; k++)
        all.push_back(random_tile(100 + k));

    const TileSetCase cases[] = {
        {"all zero", [&](unsigned) { return zero; }, {zero}},
        {"all different", [&](unsigned k) { return all[k]; }, all},
        {"repeated", [&](unsigned k) { return k % 3 == 0 ? b : a; }, {b, a}},
        {"one pixel apart", [&](unsigned k) { return k == 57 ? one_pixel : zero; }, {zero, one_pixel}},
        {"one plane apart",
         [&](unsigned k) { return k == 9               ? plane2_only
                                  : k == 5 || k == 100 ? plane1_only
                                                       : zero; },
         {zero, plane1_only, plane2_only}},
        {"mirror images", [&](unsigned k) { return k % 2 ? mirrored(a) : a; }, {a, mirrored(a)}},
        {"a repeat in the last place", [&](unsigned k) { return k == 119 ? all[3] : all[k]; },
         std::vector<Tile>(all.begin(), all.end() - 1)},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Bytes image = tiled_image(c.tile_at);
        for (int i : {0, 1, 2, 3, 4, 5, 8})  // bytes the program never looks at
            image[i] = 0xC3;
        image.insert(image.end(), 5000, 0x77);
        write_file(dir / "in.bin", image);
        // The map: at each place, where that place's tile stands in the expected records.
        Bytes map;
        for (unsigned k = 0; k < 120; k++)
            map.push_back(static_cast<unsigned char>(std::find(c.expected.begin(), c.expected.end(), c.tile_at(k)) -
                                                     c.expected.begin()));
        const std::vector<std::vector<std::string>> command_lines = {
            {dir / "in.bin", dir / "tiles.bin", "ignored"},
            {"--map", dir / "map.bin", dir / "in.bin", dir / "tiles.bin"},
            {"--map=" + dir / "map.bin", "--", dir / "in.bin", dir / "tiles.bin"},
        };
        for (const auto& args : command_lines) {
            std::filesystem::remove(dir.path / "map.bin");
            const auto r = run(tessor(), args);
            // What the run said on standard error too, so that a failure under wine shows its cause.
            const std::string what = std::string(c.what) + ", " + args[0] + "; standard error: " + r.err;
            EXPECT_EQ(r.out, banner + "Size : 30 x 128\n" + std::to_string(c.expected.size()) + " tiles.\nDone !\n")
                << what;
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(read_file(dir / "tiles.bin"), records(c.expected)) << what;
            if (args[0] != dir / "in.bin") {
                EXPECT_EQ(read_file(dir / "map.bin"), map) << what;
            } else {
                EXPECT_FALSE(std::filesystem::exists(dir.path / "map.bin")) << what;
            }
        }
    }
}

void prepare_failures(const TempDir& dir)
{
    const Bytes good = grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0));
    write_file(dir / "good", good);
    write_file(dir / "seven", Bytes(good.begin(), good.begin() + 7));
    write_file(dir / "short", Bytes(good.begin(), good.end() - 1));
    write_file(dir / "header", Bytes(good.begin(), good.begin() + 9));
    write_file(dir / "w240", grayscale_file(240, 128, Bytes(30720, 0), Bytes(30720, 0)));
    write_file(dir / "h127", grayscale_file(30, 127, Bytes(3810, 0), Bytes(3810, 0)));
    write_file(dir / "w29", grayscale_file(29, 128, Bytes(3712, 0), Bytes(3712, 0)));
    write_file(dir / "w0", grayscale_file(0, 0, {}, {}));
}

TEST(Tessor, FailuresPrintOneLineAndExitWithStatusOne)
{
    // The output is created before the header is looked at: a refused image leaves it empty. A
    // case a file, in tessor/golden/refusals/.
    expect_failures(tessor(), banner, failure_cases_in(GOLDEN_DIR "/refusals", ""), prepare_failures,
                    "Error : can't open @/folder \n");
}

// The map is created with the output and is an output like it: a map that is the input or the
// output is refused before anything is made, and one that cannot be written is a failure.
TEST(Tessor, MapFailuresAreReportedAndTheMapIsNeverAnotherFile)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full or symbolic links for a Windows program";
    const std::string before = "previous contents";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        std::string out;  // @/out afterwards
        const char* map;  // @/map afterwards; null: it does not exist
    };
    const std::string size = "Size : 30 x 128\n1 tiles.\n";
    const Case cases[] = {
        {"map is the input",
         {"--map", "@/good", "@/good", "@/out"},
         "Error : the map @/good is the input or the output file\n",
         before,
         nullptr},
        {"map is the output",
         {"--map=@/out", "@/good", "@/out"},
         "Error : the map @/out is the input or the output file\n",
         before,
         nullptr},
        {"map a link to the output",
         {"--map", "@/link", "@/good", "@/out"},
         "Error : the map @/link is the input or the output file\n",
         before,
         nullptr},
        {"map the output by another spelling, neither there yet",
         {"--map", "@/./map", "@/good", "@/map"},
         "Error : the map @/./map is the input or the output file\n",
         before,
         nullptr},
        {"map a dangling link to the new output",
         {"--map", "@/dangling", "@/good", "@/map"},
         "Error : the map @/dangling is the input or the output file\n",
         before,
         nullptr},
        {"map in a missing folder",
         {"--map", "@/none/map", "@/good", "@/out"},
         "Error : can't write @/none/map\n",
         "",
         nullptr},
        {"map on a full device",
         {"--map", "/dev/full", "@/good", "@/out"},
         size + "Error : can't write /dev/full\n",
         std::string(64, '\0'),
         nullptr},
        {"refused image", {"--map", "@/map", "@/seven", "@/out"}, "Error : @/seven is too short\n", "", ""},
        {"unknown option", {"--mop", "@/map", "@/good", "@/out"}, "Error : unknown option --mop\n", before, nullptr},
        {"--map without its file", {"--map"}, "Error : arguments\n", before, nullptr},
        {"--map and one file", {"--map", "@/map", "@/good"}, "Error : arguments\n", before, nullptr},
        {"--map with an empty name", {"--map=", "@/good", "@/out"}, "Error : arguments\n", before, nullptr},
        {"-- ends the options", {"--", "--map=@/good", "@/out"}, "Error : can't open --map=@/good \n", before, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "good", grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0)));
        write_file(dir / "seven", Bytes(7, 0));
        write_file(dir / "out", before);
        std::filesystem::create_symlink(dir.path / "out", dir.path / "link");
        std::filesystem::create_symlink("map", dir.path / "dangling");
        const auto r = run(tessor(), in_dir(c.args, dir));
        EXPECT_EQ(r.out, banner + in_dir(c.message, dir)) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        const Bytes out = read_file(dir / "out");
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir.path / "map"), c.map != nullptr) << c.what;
        if (c.map != nullptr && std::filesystem::exists(dir.path / "map")) {
            EXPECT_EQ(read_file(dir / "map"), Bytes(c.map, c.map + std::strlen(c.map))) << c.what;
        }
    }
}

// Two new names that differ only in case are two files on Linux and one on Windows, which takes
// names in any case: there the map is refused before anything is created.
TEST(Tessor, AMapThatIsTheOutputToTheSystemIsRefused)
{
    TempDir dir;
    write_file(dir / "s.bin", grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0)));
    const auto r = run(tessor(), {"--map", dir / "CASE2.MAP", dir / "s.bin", dir / "case2.map"});
    if (foreign_programs()) {
        EXPECT_EQ(r.out, banner + "Error : the map " + dir / "CASE2.MAP" + " is the input or the output file\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "case2.map"));
        EXPECT_FALSE(std::filesystem::exists(dir.path / "CASE2.MAP"));
    } else {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir / "CASE2.MAP"), Bytes(120, 0));
        EXPECT_EQ(read_file(dir / "case2.map"), Bytes(64, 0));
    }
}

// A new map and a new output are compared as the system will resolve their names when it creates
// them: a relative name beside an absolute one, a chain of 40 links (which the system follows)
// and one of 41 (which it does not), a loop of links. Names with one dash are files.
TEST(Tessor, NewNamesAreComparedAsTheSystemResolvesThem)
{
    if (foreign_programs())
        GTEST_SKIP() << "no symbolic links for a Windows program";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // run in the folder; '@' for it
        std::string message;            // after the banner
        bool output_made;               // @/new afterwards
    };
    const std::string done = "Size : 30 x 128\n1 tiles.\nDone !\n";
    const Case cases[] = {
        {"relative and absolute",
         {"--map", "new", "good", "@/new"},
         "Error : the map new is the input or the output file\n",
         false},
        {"absolute and relative",
         {"--map", "@/./new", "good", "new"},
         "Error : the map @/./new is the input or the output file\n",
         false},
        {"40 links to the output",
         {"--map", "chain40", "good", "new"},
         "Error : the map chain40 is the input or the output file\n",
         false},
        {"41 links, more than the system follows",
         {"--map", "chain41", "good", "new"},
         "Error : can't write chain41\n",
         true},
        {"a loop of links", {"--map", "loop", "good", "new"}, "Error : can't write loop\n", true},
        {"names with one dash", {"--map", "-m", "-x.bin", "new"}, done, true},
        {"--map and its file, nothing after", {"--map", "new"}, "Error : arguments\n", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Bytes good = grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0));
        write_file(dir / "good", good);
        write_file(dir / "-x.bin", good);
        for (const int length : {40, 41}) {
            const std::string chain = "chain" + std::to_string(length);
            for (int k = 0; k < length; k++)
                std::filesystem::create_symlink(k + 1 < length ? chain + "." + std::to_string(k + 1) : "new",
                                                dir.path / (k == 0 ? chain : chain + "." + std::to_string(k)));
        }
        std::filesystem::create_symlink("loop", dir.path / "loop");
        RunOptions there;
        there.directory = dir.path.string();
        const auto r = run(tessor(), in_dir(c.args, dir), there);
        EXPECT_EQ(r.out, banner + in_dir(c.message, dir)) << c.what;
        EXPECT_EQ(r.status, c.message == done ? 0 : 1) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir.path / "new"), c.output_made) << c.what;
        EXPECT_EQ(read_file(dir / "good"), good) << c.what;
    }
}

TEST(Tessor, ARefusedImageThatIsAlsoTheOutputIsLeftAsItWas)
{
    const Bytes good = grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0));
    expect_refusals_keep_the_input(
        tessor(), banner,
        {
            {"no header", Bytes(good.begin(), good.begin() + 7), "Error : % is too short\n"},
            {"illegal size", grayscale_file(29, 128, Bytes(3712, 0), Bytes(3712, 0)),
             "Error : illegal size (Must be 240*128)\n"},
            {"planes cut short", Bytes(good.begin(), good.end() - 1), "Error : % is too short for a 30 x 128 image\n"},
        });
}

TEST(Tessor, CutsAnImageOntoItself)
{
    TempDir dir;
    const Tile a = random_tile(1);
    write_file(dir / "room", tiled_image([&](unsigned) { return a; }));
    const auto r = run(tessor(), {dir / "room", dir / "room"});
    EXPECT_EQ(r.out, banner + "Size : 30 x 128\n1 tiles.\nDone !\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "room"), records({a}));

    write_file(dir / "room2", tiled_image([&](unsigned k) { return k < 60 ? a : Tile{}; }));
    const auto r2 = run(tessor(), {"--map", dir / "map", dir / "room2", dir / "room2"});
    EXPECT_EQ(r2.out, banner + "Size : 30 x 128\n2 tiles.\nDone !\n");
    EXPECT_EQ(read_file(dir / "room2"), records({a, Tile{}}));
    Bytes map(120, 0);
    std::fill(map.begin() + 60, map.end(), 1);
    EXPECT_EQ(read_file(dir / "map"), map);
}

void prepare_room(const TempDir& dir)
{
    write_file(dir / "room.bin", grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0)));
}

void check_room(const TempDir& dir)
{
    EXPECT_EQ(read_file(dir / "room.til"), Bytes(64, 0));
}

TEST(Tessor, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full for a Windows program";
    expect_lost_standard_output_reported(tessor(), {"@/room.bin", "@/room.til"}, {"@/missing", "@/room.til"},
                                         prepare_room, check_room);
}

TEST(Tessor, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(tessor(), {"@/room.bin", "@/room.til"}, prepare_room, check_room,
                                      banner + "Size : 30 x 128\n1 tiles.\nDone !\n", false);
}

TEST(Tessor, InputBufferThatCannotBeAllocatedEndsTheRunAtOnce)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "the sanitizer's, wine's or a static program's allocator ignores the preloaded malloc";
    TempDir dir;
    write_file(dir / "in", grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0)));
    const auto r = run(tessor(), {dir / "in", dir / "out"}, failing_input_buffer());
    // Standard output is line-buffered, so the banner is out before the run ends unflushed.
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Fatal: malloc returned NULL\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out"));
}

}  // namespace

namespace {

void prepare_sweep(const TempDir& dir)
{
    write_file(dir / "in.bin", grayscale_file(30, 128, random_bytes(3840, 1), random_bytes(3840, 2)));
}

TEST(Tessor, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::string converted = banner + "Size : 30 x 128\n120 tiles.\n";
    const std::size_t injected = expect_faults_reported(
        tessor(), {"@/in.bin", "@/tiles.bin"},
        {
            {"in.bin", "read", "EIO", banner + "Error : can't read @/in.bin\n", ""},
            {"tiles.bin", "write", "ENOSPC", converted + "Error : can't write @/tiles.bin\n", ""},
            {"tiles.bin", "close", "EIO", converted + "Error : can't write @/tiles.bin\n", ""},
        },
        prepare_sweep, "in.bin");
    const std::size_t on_the_map =
        expect_faults_reported(tessor(), {"--map", "@/map.bin", "@/in.bin", "@/tiles.bin"},
                               {
                                   {"map.bin", "write", "ENOSPC", converted + "Error : can't write @/map.bin\n", ""},
                                   {"map.bin", "close", "EIO", converted + "Error : can't write @/map.bin\n", ""},
                               },
                               prepare_sweep, "in.bin");
    EXPECT_GE(injected, 4u);
    EXPECT_GE(on_the_map, 2u);
}

// A tile write that fails leaves the map as it was created, empty, and closed: the run opens it
// and closes it, writing nothing.
TEST(Tessor, AFailedTileWriteClosesTheEmptyMap)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    TempDir dir;
    prepare_sweep(dir);
    RunOptions options = with_failing_calls(dir / "tiles.bin", "write", "write:error=ENOSPC");
    options.wrapper = {strace_path(),
                       "-f",
                       "-qq",
                       "-o",
                       dir / "trace",
                       "-P",
                       dir / "tiles.bin",
                       "-P",
                       dir / "map.bin",
                       "-e",
                       "trace=openat,write,close",
                       "-e",
                       "inject=write:error=ENOSPC"};
    const RunResult r = run(tessor(), {"--map", dir / "map.bin", dir / "in.bin", dir / "tiles.bin"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error : can't write " + dir / "tiles.bin"), std::string::npos) << r.out;
    const std::string trace = read_file_text(dir / "trace");
    const std::size_t opened = trace.find(std::string(1, '"').append(dir / "map.bin").append(1, '"'));
    ASSERT_NE(opened, std::string::npos) << trace;
    const std::size_t equals = trace.find("= ", opened);
    const std::string fd = trace.substr(equals + 2, trace.find('\n', equals) - equals - 2);
    EXPECT_NE(trace.find(std::string("close(").append(fd).append(1, ')'), equals), std::string::npos)
        << "the map was left open:\n"
        << trace;
    EXPECT_EQ(std::filesystem::file_size(dir / "map.bin"), 0u);
}

// An output's disk space is taken before it is written, its size left as it is: a write that
// fails leaves an earlier build's output empty, never as long as the new one with zeros.
TEST(Tessor, AFailedWriteLeavesNoReservedZeros)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    TempDir dir;
    prepare_sweep(dir);
    write_file(dir / "tiles.bin", random_bytes(100000, 3));
    const RunOptions options =
        with_failing_calls(dir / "tiles.bin", "write,fallocate", "write:error=ENOSPC", dir / "trace");
    const RunResult r = run(tessor(), {dir / "in.bin", dir / "tiles.bin"}, options);
    EXPECT_EQ(r.status, 1);
    const Bytes trace = read_file(dir / "trace");
    EXPECT_NE(std::string(trace.begin(), trace.end()).find("fallocate("), std::string::npos);  // the space was taken
    EXPECT_EQ(std::filesystem::file_size(dir / "tiles.bin"), 0u);
}

// Names outside the console's code page: on Windows, the program opens those files, never a
// look-alike that the code page would make of them.
TEST(Tessor, NamesInEveryScriptOpenExactlyThoseFiles)
{
    expect_names_taken_exactly(tessor(), {"IN", "OUT"},
                               grayscale_file(30, 128, random_bytes(3840, 1), random_bytes(3840, 2)));
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in.bin", grayscale_file(30, 128, random_bytes(3840, 1), random_bytes(3840, 2)));
}

// Any allocation that fails ends the run with status 1 and the program's own line, never a crash
// and never a success with less than the whole output.
TEST(Tessor, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    expect_allocation_failures_reported(
        tessor(), {"--map", "map.bin", "in.bin", "out.til"}, prepare_allocations, "out.til", [](const RunResult& r) {
            return r.out.find("Error") != std::string::npos || r.err == "Fatal: malloc returned NULL\r\n";
        });
}

// Onto itself, when the output cannot be created after the header has passed: the message, status
// 1, and the image as it was (the open that failed was the one that would have emptied it).
TEST(Tessor, AnImageOntoItselfThatCannotBeCreatedIsLeftAsItWas)
{
    expect_unopenable_output_onto_itself(tessor(), banner, grayscale_file(30, 128, Bytes(3840, 0), Bytes(3840, 0)));
}

}  // namespace
