// pelbrix run end to end in a temp folder: messages, exit statuses and the big-sprite files.
#include "kit_test.hpp"

#include <gtest/gtest.h>

namespace {

const std::string banner = "Converting Dunmere BIN file to BIN file compatible with Moxkit's HugeBlit...\n"
                           "Don't use any compression & use only 2 plane !\n"
                           "Usage: pelbrix input_file output_file\n";

std::string pelbrix()
{
    return program("pelbrix", PELBRIX_PATH);
}

TEST(Pelbrix, WorkedExampleThreeByTwo)
{
    TempDir dir;
    write_file(dir / "face.bin",
               grayscale_file(3, 2, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25}));
    const auto r = run(pelbrix(), {dir / "face.bin", dir / "face.spr"});
    EXPECT_EQ(r.out, banner + "Size : 3 x 2\nDone !\n");
    EXPECT_EQ(r.status, 0);
    // clang-format off
    const Bytes expected = {
        0x02, 0x02,                                      // height, width in 16-pixel columns
        0x20, 0x21, 0x10, 0x11, 0x22, 0x00, 0x12, 0x00,  // row 0
        0x23, 0x24, 0x13, 0x14, 0x25, 0x00, 0x15, 0x00,  // row 1
    };
    // clang-format on
    EXPECT_EQ(read_file(dir / "face.spr"), expected);
}

TEST(Pelbrix, ConvertsEverySizeAndIgnoresTheUnusedBytes)
{
    struct Size {
        unsigned width, height;
    };
    const Size sizes[] = {{0, 7}, {7, 0}, {1, 1}, {30, 128}, {255, 128}, {201, 163}, {2, 255}};
    for (const auto& s : sizes) {
        TempDir dir;
        const std::size_t plane = static_cast<std::size_t>(s.width) * s.height;
        const Bytes plane1 = random_bytes(plane, 1), plane2 = random_bytes(plane, 2);
        Bytes file = grayscale_file(s.width, s.height, plane1, plane2);
        // Height, columns, then per row and 16-pixel column: plane 2's word, plane 1's word,
        // an odd width's missing right bytes zero.
        const unsigned columns = (s.width + 1) / 2;
        Bytes expected = {static_cast<unsigned char>(s.height), static_cast<unsigned char>(columns)};
        for (unsigned r = 0; r < s.height; r++)
            for (unsigned k = 0; k < columns; k++)
                for (const Bytes* p : {&plane2, &plane1})
                    for (unsigned b = 2 * k; b < 2 * k + 2; b++)
                        expected.push_back(b < s.width ? (*p)[r * s.width + b] : 0);

        // Header bytes 0-5 and 8, and whatever follows plane 2, play no part.
        for (int i : {0, 1, 2, 3, 4, 5, 8})
            file[i] = 0xEE;
        file.insert(file.end(), 100, 0x5A);
        write_file(dir / "in.bin", file);
        const auto r = run(pelbrix(), {dir / "in.bin", dir / "out.spr", "ignored"});
        EXPECT_EQ(r.out,
                  banner + "Size : " + std::to_string(s.width) + " x " + std::to_string(s.height) + "\nDone !\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir / "out.spr"), expected) << s.width << "x" << s.height;
    }
}

void prepare_failures(const TempDir& dir)
{
    const Bytes good = grayscale_file(3, 2, Bytes(6, 1), Bytes(6, 2));
    write_file(dir / "good", good);
    write_file(dir / "seven", Bytes(good.begin(), good.begin() + 7));
    write_file(dir / "empty", Bytes{});
    write_file(dir / "short", Bytes(good.begin(), good.end() - 1));
    write_file(dir / "huge", grayscale_file(255, 129, Bytes(255 * 129, 1), Bytes(255 * 129, 2)));
}

TEST(Pelbrix, FailuresPrintOneLineAndExitWithStatusOne)
{
    // The output is created before the header is looked at: a refused image leaves it empty. A
    // case a file, in pelbrix/golden/refusals/.
    expect_failures(pelbrix(), banner, failure_cases_in(GOLDEN_DIR "/refusals", ""), prepare_failures,
                    "Error : can't open @/folder \n");
}

TEST(Pelbrix, ARefusedImageThatIsAlsoTheOutputIsLeftAsItWas)
{
    const Bytes good = grayscale_file(3, 2, Bytes(6, 1), Bytes(6, 2));
    expect_refusals_keep_the_input(
        pelbrix(), banner,
        {
            {"no header", Bytes(good.begin(), good.begin() + 7), "Error : % is too short\n"},
            {"planes cut short", Bytes(good.begin(), good.end() - 1), "Error : % is too short for a 3 x 2 image\n"},
            {"beyond 64 KiB", grayscale_file(255, 129, Bytes(255 * 129, 1), Bytes(255 * 129, 2)),
             "Error : a 255 x 129 image does not fit in 65536 bytes\n"},
        });
}

TEST(Pelbrix, ConvertsAnImageOntoItself)
{
    TempDir dir;
    write_file(dir / "face", grayscale_file(1, 2, {0x10, 0x11}, {0x20, 0x21}));
    const auto r = run(pelbrix(), {dir / "face", dir / "face"});
    EXPECT_EQ(r.out, banner + "Size : 1 x 2\nDone !\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "face"), (Bytes{0x02, 0x01, 0x20, 0x00, 0x10, 0x00, 0x21, 0x00, 0x11, 0x00}));
}

// Standard output a pipe that the output file shares: every message is out when it is printed.
TEST(Pelbrix, MessagesAndSpriteShareAPipeInOrder)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/stdout for a Windows program";
    TempDir dir;
    write_file(dir / "face.bin", grayscale_file(1, 1, {0x10}, {0x20}));
    const auto r = run(pelbrix(), {dir / "face.bin", "/dev/stdout"}, with_standard_output("|"));
    EXPECT_EQ(r.out, banner + "Size : 1 x 1\n" + std::string("\x01\x01\x20\x00\x10\x00", 6) + "Done !\n");
    EXPECT_EQ(r.status, 0);
}

void prepare_face(const TempDir& dir)
{
    write_file(dir / "face.bin", grayscale_file(1, 1, {0x10}, {0x20}));
}

void check_face(const TempDir& dir)
{
    EXPECT_EQ(read_file(dir / "face.spr"), (Bytes{0x01, 0x01, 0x20, 0x00, 0x10, 0x00}));
}

TEST(Pelbrix, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full for a Windows program";
    expect_lost_standard_output_reported(pelbrix(), {"@/face.bin", "@/face.spr"}, {"@/missing", "@/face.spr"},
                                         prepare_face, check_face);
}

TEST(Pelbrix, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(pelbrix(), {"@/face.bin", "@/face.spr"}, prepare_face, check_face,
                                      banner + "Size : 1 x 1\nDone !\n", false);
}

TEST(Pelbrix, InputBufferThatCannotBeAllocated)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "the sanitizer's, wine's or a static program's allocator ignores the preloaded malloc";
    TempDir dir;
    write_file(dir / "in", grayscale_file(1, 1, {1}, {2}));
    const auto r = run(pelbrix(), {dir / "in", dir / "out"}, failing_input_buffer());
    EXPECT_EQ(r.out, banner + "Error : memory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out"));
}

}  // namespace

namespace {

void prepare_sweep(const TempDir& dir)
{
    // The largest image: its 65,528 bytes of big sprite, made whole, go out in more than one write.
    write_file(dir / "in.bin", grayscale_file(201, 163, random_bytes(32763, 1), random_bytes(32763, 2)));
}

TEST(Pelbrix, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::size_t injected = expect_faults_reported(
        pelbrix(), {"@/in.bin", "@/out.spr"},
        {
            {"in.bin", "read", "EIO", banner + "Error : can't read @/in.bin\n", ""},
            {"out.spr", "write", "ENOSPC", banner + "Size : 201 x 163\nError : can't write @/out.spr\n", ""},
            {"out.spr", "close", "EIO", banner + "Size : 201 x 163\nError : can't write @/out.spr\n", ""},
        },
        prepare_sweep, "in.bin");
    EXPECT_GE(injected, 5u);
}

// Names outside the console's code page: on Windows, the program opens those files, never a
// look-alike that the code page would make of them.
TEST(Pelbrix, NamesInEveryScriptOpenExactlyThoseFiles)
{
    expect_names_taken_exactly(pelbrix(), {"IN", "OUT"}, grayscale_file(3, 2, Bytes(6, 0x5A), Bytes(6, 0xA5)));
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in.bin", grayscale_file(3, 2, Bytes(6, 0x5A), Bytes(6, 0xA5)));
}

// Any allocation that fails ends the run with status 1 and the program's own line, never a crash
// and never a success with less than the whole output.
TEST(Pelbrix, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    expect_allocation_failures_reported(
        pelbrix(), {"in.bin", "out.spr"}, prepare_allocations, "out.spr", [](const RunResult& r) {
            return r.out.find("Error") != std::string::npos || r.err == "Fatal: malloc returned NULL\r\n";
        });
}

// Onto itself, when the output cannot be created after the header has passed: the message, status
// 1, and the image as it was (the open that failed was the one that would have emptied it).
TEST(Pelbrix, AnImageOntoItselfThatCannotBeCreatedIsLeftAsItWas)
{
    expect_unopenable_output_onto_itself(pelbrix(), banner, grayscale_file(1, 1, {0x10}, {0x20}));
}

}  // namespace
