// generate run end to end in a temp folder: the text it writes, its messages and exit statuses.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const std::string banner = "Convert BIN file to dc.l text file\n";

std::string generate()
{
    return program("generate", GENERATE_PATH);
}

// The text, written the plain way: printf of each number.
std::string reference_text(const Bytes& data)
{
    std::string text;
    char number[16];
    std::size_t i = 0;
    for (; i + 32 <= data.size(); i += 32) {
        text += " dc.l ";
        for (std::size_t w = 0; w < 8; w++) {
            const unsigned char* b = data.data() + i + 4 * w;
            const unsigned long value = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            std::snprintf(number, sizeof number, "%lu", value);
            text += number;
            text += w < 7 ? "," : "\r\n";
        }
    }
    for (; i < data.size(); i++)
        text += " dc.b " + std::to_string(data[i]) + "\r\n";
    return text;
}

std::string read_text(const std::string& path)
{
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Generate, WritesTheLinesForEveryLength)
{
    Bytes with_controls = random_bytes(70, 5);
    for (std::size_t at : {3, 40, 45, 64, 65, 66})
        with_controls[at] = 0x1A;  // no end-of-file mark for a binary stream
    with_controls[0] = 0x0D;
    with_controls[1] = 0x0A;
    with_controls[68] = 0x0D;
    with_controls[69] = 0x0A;
    // Blocks of 256 KiB: across block ends, with zero records and small numbers among the rest.
    Bytes blocks = random_bytes(4 * 262144 + 77, 7);
    for (std::size_t i = 0; i < blocks.size(); i++)
        if (i / 32 % 3 == 0 || (i % 4 != 3 && i / 32 % 3 == 1))
            blocks[i] = 0;
    const Bytes cases[] = {
        {},
        random_bytes(1, 1),
        random_bytes(31, 2),
        random_bytes(32, 3),
        random_bytes(33, 4),
        random_bytes(64, 6),
        Bytes(32, 0xFF),
        with_controls,
        blocks,
        random_bytes(2 * 524288, 8),
    };
    for (const auto& data : cases) {
        TempDir dir;
        write_file(dir / "in.bin", data);
        const auto r = run(generate(), {dir / "in.bin", dir / "out.s"});
        EXPECT_EQ(r.out, banner) << data.size() << " bytes";
        EXPECT_EQ(r.status, 0) << data.size() << " bytes";
        const std::string text = read_text(dir / "out.s");
        EXPECT_EQ(text, reference_text(data)) << data.size() << " bytes";
        EXPECT_EQ(read_file(dir / "in.bin"), data);
    }
}

TEST(Generate, SpecialValuesAndAnExistingLongerOutput)
{
    TempDir dir;
    Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    data.resize(32, 0x00);
    data.insert(data.end(), {0x0D, 0x0A, 0x1A, 0x80, 0xFF});
    write_file(dir / "in.bin", data);
    write_file(dir / "out.s", std::string(10000, 'x'));
    const auto r = run(generate(), {dir / "in.bin", dir / "out.s", "ignored"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_text(dir / "out.s"), " dc.l 4294967295,2147483648,0,0,0,0,0,0\r\n"
                                        " dc.b 13\r\n dc.b 10\r\n dc.b 26\r\n dc.b 128\r\n dc.b 255\r\n");
}

void prepare_failures(const TempDir& dir)
{
    write_file(dir / "in", random_bytes(100, 1));
    write_file(dir / "empty", Bytes{});
    std::filesystem::create_hard_link(dir.path / "out", dir.path / "hard");
    std::filesystem::create_symlink(dir.path / "out", dir.path / "soft");
}

TEST(Generate, FailuresPrintOneLineAndExitWithStatusOne)
{
    // The same file as input and output is refused before the output is created. A case a file,
    // in generate/golden/refusals/files/.
    expect_failures(generate(), banner, failure_cases_in(GOLDEN_DIR "/refusals/files", ""), prepare_failures,
                    "Error\n");
}

// The options are refused before the output is created, each with its own line: a case a file, in
// generate/golden/refusals/options/.
TEST(Generate, OptionsThatCannotBeTakenAreRefused)
{
    expect_failures(generate(), banner, failure_cases_in(GOLDEN_DIR "/refusals/options", ""), prepare_failures,
                    "Error\n");
}

// Names at the edges of the letters, a leading digit made a name, and a file whose name starts
// with one dash, which is a file and not an option.
TEST(Generate, NamesAtTheEdgesAndAFileNamedWithADash)
{
    TempDir dir;
    write_file(dir / "-x.bin", Bytes{7});
    write_file(dir / "9lives", Bytes{8});
    write_file(dir / "my data.bin", Bytes{9});
    write_file(dir / "r35", Bytes(70, 1));
    struct Case {
        std::vector<std::string> args;
        std::string line;  // a line the text holds
    };
    const Case cases[] = {
        {{"-x.bin", "out"}, " dc.b 7\r\n"},
        {{"--name", "z", "-x.bin", "out"}, "\r\nz:\r\n"},
        {{"--name", "A", "-x.bin", "out"}, "\r\nA:\r\n"},
        {{"--name", "Z9_", "-x.bin", "out"}, "\r\nZ9_:\r\n"},
        {{"--named", "-x.bin", "out"}, "\r\n_x_bin:\r\n"},
        {{"--c", "9lives", "out"}, "const unsigned char _9lives[] = {\r\n"},
        {{"--named", "9lives", "out"}, "\r\n_9lives:\r\n"},
        // The comment keeps the name as it is, a space too.
        {{"--name", "x", "my data.bin", "out"}, "* 1 byte of my data.bin\r\n"},
        // Seven digits, leading zeros too.
        {{"--record=0000035", "--named", "r35", "out"}, "\r\nr35_record_size = 35\r\n"},
        {{"--record=0000001", "--named", "9lives", "out"}, "\r\n_9lives_record_size = 1\r\n"},
    };
    RunOptions there;
    there.directory = dir.path.string();
    for (const auto& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        const RunResult r = run(generate(), c.args, there);
        EXPECT_EQ(r.status, 0) << what << ": " << r.out;
        const Bytes text = read_file(dir / "out");
        EXPECT_NE(std::string(text.begin(), text.end()).find(c.line), std::string::npos) << what;
    }
}

// The labelled and C forms, byte for byte: a label, its end and its size around the same lines,
// or the bytes as a C array, CR LF everywhere.
TEST(Generate, NamedAndCFormsByteForByte)
{
    TempDir dir;
    Bytes data(33);
    for (unsigned i = 0; i < 33; i++)
        data[i] = static_cast<unsigned char>(i * 8);
    write_file(dir / "in.bin", data);
    // Bytes 0, 8, ..., 248, then 0 again: words 0x00081018, 0x20283038, ...
    const std::string lines = " dc.l 528408,539504696,1078480984,1617457272,2156433560,2695409848,3234386136,"
                              "3773362424\r\n dc.b 0\r\n";
    struct Case {
        std::vector<std::string> options;
        std::string text;
    };
    const std::string in = dir / "in.bin";
    const Case cases[] = {
        {{}, lines},
        {{"--name", "face"},
         "* 33 bytes of " + in + "\r\n .even\r\nface:\r\n" + lines + "face_end:\r\nface_size = 33\r\n"},
        {{"--global", "--name=face"},
         "* 33 bytes of " + in + "\r\n .globl face\r\n .globl face_size\r\n .even\r\nface:\r\n" + lines +
             "face_end:\r\nface_size = 33\r\n"},
        {{"--c"},
         "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n"
         "const unsigned char in_bin[] = {\r\n"
         "  0,8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,\r\n"
         "  128,136,144,152,160,168,176,184,192,200,208,216,224,232,240,248,\r\n"
         "  0,\r\n"
         "};\r\nconst unsigned long in_bin_size = 33;\r\n"},
        {{"--c", "--name", "face", "--"},
         "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n"
         "const unsigned char face[] = {\r\n"
         "  0,8,16,24,32,40,48,56,64,72,80,88,96,104,112,120,\r\n"
         "  128,136,144,152,160,168,176,184,192,200,208,216,224,232,240,248,\r\n"
         "  0,\r\n"
         "};\r\nconst unsigned long face_size = 33;\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {in, dir / "out"});
        const auto r = run(generate(), args);
        EXPECT_EQ(r.out, banner) << args[0];
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(read_text(dir / "out"), c.text) << (c.options.empty() ? "plain" : c.options[0]);
    }
    // An empty input: still one element, as C has no empty arrays, and the size says 0.
    write_file(dir / "empty", Bytes{});
    ASSERT_EQ(run(generate(), {"--c", dir / "empty", dir / "out"}).status, 0);
    EXPECT_EQ(read_text(dir / "out"),
              "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n"
              "const unsigned char empty[] = {\r\n  0\r\n};\r\nconst unsigned long empty_size = 0;\r\n");
}

TEST(Generate, MissingInputCreatesNoOutput)
{
    TempDir dir;
    const auto r = run(generate(), {dir / "missing", dir / "out"});
    EXPECT_EQ(r.out, banner + "Error\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out"));
}

// Standard output a pipe that the output file shares: the banner comes first.
TEST(Generate, BannerAndTextShareAPipeInOrder)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/stdout for a Windows program";
    TempDir dir;
    write_file(dir / "in.bin", "ab");
    const auto r = run(generate(), {dir / "in.bin", "/dev/stdout"}, with_standard_output("|"));
    EXPECT_EQ(r.out, banner + " dc.b 97\r\n dc.b 98\r\n");
    EXPECT_EQ(r.status, 0);
}

void prepare_lost(const TempDir& dir)
{
    write_file(dir / "in.bin", "ab");
}

void check_lost(const TempDir& dir)
{
    EXPECT_EQ(read_text(dir / "out.s"), " dc.b 97\r\n dc.b 98\r\n");
}

// The buffers generate holds are a few MiB, whatever the input: it runs in 64 MB of address space
// (it needs some 12).
TEST(Generate, RunsInALimitedAddressSpace)
{
    if (!can_limit_address_space())
        GTEST_SKIP() << "no address-space limit under the sanitizer or wine";
    TempDir dir;
    const Bytes data = random_bytes(3 << 20, 4);
    write_file(dir / "in.bin", data);
    for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"--name", "x"}, {"--c"}}) {
        std::vector<std::string> args = form;
        args.insert(args.end(), {dir / "in.bin", dir / "out"});
        RunOptions limited;
        limited.wrapper = address_space_limit(64000000);
        const RunResult r = run(generate(), args, limited);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, banner);
    }
}

TEST(Generate, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full for a Windows program";
    expect_lost_standard_output_reported(generate(), {"@/in.bin", "@/out.s"}, {"@/missing", "@/out.s"}, prepare_lost,
                                         check_lost);
}

TEST(Generate, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(generate(), {"@/in.bin", "@/out.s"}, prepare_lost, check_lost, banner, false);
}

TEST(Generate, DevicesAreNotTakenForTheSameFile)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/null for a Windows program";
    const auto r = run(generate(), {"/dev/null", "/dev/null"});
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

void prepare_sweep(const TempDir& dir)
{
    write_file(dir / "in.bin", random_bytes(6 * 262144 + 5, 3));  // several blocks and a short record
}

TEST(Generate, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::size_t injected = expect_faults_reported(generate(), {"@/in.bin", "@/out.s"},
                                                        {
                                                            {"in.bin", "read", "EIO", banner + "Error\n", ""},
                                                            {"out.s", "write", "ENOSPC", banner + "Error\n", ""},
                                                            {"out.s", "close", "EIO", banner + "Error\n", ""},
                                                        },
                                                        prepare_sweep, "in.bin");
    EXPECT_GE(injected, 6u);
}

// A run that fails part way over a longer output leaves the text written before the fault, and
// nothing of what the file held before.
TEST(Generate, AFailedRunLeavesOnlyTheTextBeforeTheFault)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const Bytes data = random_bytes(3 * 524288, 4);
    const std::string text = reference_text(data);
    struct Fault {
        const char* file;
        const char* syscall;
        const char* error;
    };
    for (const Fault f : {Fault{"in.bin", "read", "EIO"}, Fault{"out.s", "write", "ENOSPC"}}) {
        TempDir dir;
        write_file(dir / "in.bin", data);
        write_file(dir / "out.s", std::string(text.size() + 1000, 'x'));
        const RunOptions options =
            with_failing_calls(dir / f.file, f.syscall, std::string(f.syscall) + ":error=" + f.error + ":when=2");
        const auto r = run(generate(), {dir / "in.bin", dir / "out.s"}, options);
        EXPECT_EQ(r.status, 1) << f.syscall;
        const std::string left = read_text(dir / "out.s");
        EXPECT_GT(left.size(), 0u) << f.syscall;  // the first block's text
        EXPECT_LT(left.size(), text.size() / 2) << f.syscall;
        EXPECT_TRUE(text.compare(0, left.size(), left) == 0) << f.syscall << ": not the text's start";
    }
}

// Names outside the console's code page: on Windows, the program opens those files, never a
// look-alike that the code page would make of them.
TEST(Generate, NamesInEveryScriptOpenExactlyThoseFiles)
{
    expect_names_taken_exactly(generate(), {"IN", "OUT"}, random_bytes(100, 3));
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in.bin", random_bytes(100, 9));
}

// Any allocation that fails ends the run with status 1 and the program's own line, never a crash
// and never a success with less than the whole output.
TEST(Generate, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    const auto reported = [](const RunResult& r) { return r.out.find("Error") != std::string::npos; };
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--name", "data", "in.bin", "out.s"},
                                                 {"--c", "in.bin", "out.s"},
                                                 {"in.bin", "out.s"}})
        expect_allocation_failures_reported(generate(), args, prepare_allocations, "out.s", reported);
}

// The longest text a block can give, right behind text that fills the write unit but for one
// byte: the buffer must hold both (the sanitizer build sees it if it does not). The first 256 KiB
// block is made to give 262,143 more than a whole number of 256 KiB pieces; the second is all
// 0xFF, the longest lines of each form. The expectation: each line written out here, plainly.
TEST(Generate, TheLongestBlockRightBehindANearlyFullPiece)
{
    const std::size_t block = 8192 * 32;
    // Assembler: all-0xFF records give 95-byte lines, 778,240 bytes a block; 3,527 zero records
    // (23 bytes) and 9 words of 999999999 (one digit fewer) take 253,953 off, leaving 524,287 =
    // 262,144 + 262,143.
    Bytes dc(2 * block, 0xFF);
    for (std::size_t r = 0; r < 3527; r++)
        std::fill(dc.begin() + static_cast<std::ptrdiff_t>(32 * r),
                  dc.begin() + static_cast<std::ptrdiff_t>(32 * r + 32), 0);
    for (std::size_t w = 0; w < 9; w++) {
        unsigned char* word = dc.data() + 32 * 4000 + 4 * w;
        word[0] = 0x3B, word[1] = 0x9A, word[2] = 0xC9, word[3] = 0xFF;  // 999999999
    }
    std::string dc_text;
    for (std::size_t r = 0; r < dc.size() / 32; r++) {
        dc_text += " dc.l ";
        for (std::size_t w = 0; w < 8; w++) {
            const unsigned char* b = dc.data() + 32 * r + 4 * w;
            dc_text += std::to_string(static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
                                      static_cast<unsigned long>(b[2]) << 8 | b[3]);
            dc_text += w < 7 ? "," : "\r\n";
        }
    }
    // C: all-255 lines are 68 bytes, 16,384 of them a block, 1,114,112 bytes; 32,768 zeros take
    // two bytes off each and one 99 a byte, leaving 1,048,575 = 3 x 262,144 + 262,143.
    Bytes c(2 * block, 255);
    c[0] = 99;
    std::fill(c.begin() + 1, c.begin() + 1 + 32768, 0);
    std::string c_text = "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n"
                         "const unsigned char in_bin[] = {\r\n";
    for (std::size_t i = 0; i < c.size(); i++)
        c_text += (i % 16 == 0 ? "  " : "") + std::to_string(c[i]) + (i % 16 == 15 ? ",\r\n" : ",");
    c_text += "};\r\nconst unsigned long in_bin_size = " + std::to_string(c.size()) + ";\r\n";

    for (const bool as_c : {false, true}) {
        TempDir dir;
        write_file(dir / "in.bin", as_c ? c : dc);
        std::vector<std::string> args = {dir / "in.bin", dir / "out"};
        if (as_c)
            args.insert(args.begin(), "--c");
        const auto r = run(generate(), args);
        EXPECT_EQ(r.status, 0) << (as_c ? "C" : "assembler");
        EXPECT_TRUE(read_text(dir / "out") == (as_c ? c_text : dc_text)) << (as_c ? "C" : "assembler");
    }
}

}  // namespace
