// varpak run end to end in a temp folder: its messages, exit statuses and the files it writes.
#include "kit_test.hpp"
#include "ti92s.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

const std::string banner = "Converting BIN file to Str file...\nUsage: varpak input_file output_file\n";

std::string varpak()
{
    return program("varpak", VARPAK_PATH);
}

// The TI-92 file varpak should write for data under the variable name field name (8 bytes),
// field by field, with the date it actually wrote.
Bytes expected_file(const Bytes& data, const Bytes& name, const Bytes& written)
{
    const std::size_t n = data.size(), file_size = 93 + n, variable_size = n + 3;
    Bytes expected = {'*', '*', 'T', 'I', '9', '2', '*', '*'};
    Bytes variable = {static_cast<unsigned char>(variable_size >> 8), static_cast<unsigned char>(variable_size)};
    variable.insert(variable.end(), data.begin(), data.end());
    variable.insert(variable.end(), {0x00, 0x00, 0x2D});  // the string's end and its type tag
    unsigned checksum = 0;
    for (const unsigned char byte : variable)
        checksum += byte;
    for (const Bytes& field : {
             Bytes{0x01, 0x00, 'm', 'a', 'i', 'n', 0, 0, 0, 0},  // folder "main"
             Bytes{'A', 'r', 'c', 'h', 'i', 'v', 'e', ' ', 'd', 'a', 't', 'e', 'd', ' '},
             written.size() >= 56 ? Bytes(written.begin() + 32, written.begin() + 56) : Bytes(24, 0),  // the date
             Bytes{0, 0, 0x01, 0x00, 0x52, 0x00, 0x00, 0x00},  // one variable, its data at 82
             name,
             Bytes{0x0C, 0x00, 0x00, 0x00, static_cast<unsigned char>(file_size),
                   static_cast<unsigned char>(file_size >> 8), static_cast<unsigned char>(file_size >> 16),
                   0x00},  // a string; the file's size, little-endian
             Bytes{0xA5, 0x5A, 0, 0, 0, 0},
             variable,
             Bytes{static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8)},
         })
        expected.insert(expected.end(), field.begin(), field.end());
    return expected;
}

const Bytes out_92s = {'O', 'U', 'T', 0, '9', '2', 'S', 0};

TEST(Varpak, PacksDataOfEveryLength)
{
    Bytes every_value(256);
    for (int i = 0; i < 256; i++)
        every_value[i] = static_cast<unsigned char>(i);  // 0A, 0D, 1A and 00 among them
    const Bytes cases[] = {{}, {'a', 'b', 'c'}, every_value, Bytes(max_92s_data, 0xFF)};
    for (const auto& data : cases) {
        TempDir dir;
        write_file(dir / "in.bin", data);
        const auto r = run(varpak(), {dir / "in.bin", dir / "OUT.92S"});
        EXPECT_EQ(r.out, banner + "92S file created !\n");
        EXPECT_EQ(r.status, 0);
        const Bytes written = read_file(dir / "OUT.92S");
        EXPECT_EQ(written.size(), data.size() + 93);
        EXPECT_EQ(written, expected_file(data, out_92s, written)) << data.size() << " bytes";
        EXPECT_EQ(read_file(dir / "in.bin"), data);
    }
}

// The output's extension picks the calculator: its signature and the closing line change, and
// nothing else. Each expectation is laid out here, field by field, with the date as written.
TEST(Varpak, TheExtensionPicksTheCalculator)
{
    struct Case {
        const char* output;
        const char* signature;
        const char* message;
        Bytes name;
    };
    const Case cases[] = {
        {"abc.92s", "**TI92**", "92S file created !\n", {'a', 'b', 'c', 0, '9', '2', 's', 0}},
        {"abc.92S", "**TI92**", "92S file created !\n", {'a', 'b', 'c', 0, '9', '2', 'S', 0}},
        {"abc.89s", "**TI89**", "89S file created !\n", {'a', 'b', 'c', 0, '8', '9', 's', 0}},
        {"abc.89S", "**TI89**", "89S file created !\n", {'a', 'b', 'c', 0, '8', '9', 'S', 0}},
        {"abc.9xs", "**TI92P*", "9XS file created !\n", {'a', 'b', 'c', 0, '9', 'x', 's', 0}},
        {"abc.V2S", "**TI92P*", "V2S file created !\n", {'a', 'b', 'c', 0, 'V', '2', 'S', 0}},
        {"abc.v2s.txt", "**TI92**", "92S file created !\n", {'a', 'b', 'c', '.', 'v', '2', 's', 0}},
        {"abc", "**TI92**", "92S file created !\n", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"abc.89", "**TI92**", "92S file created !\n", {'a', 'b', 'c', 0, '8', '9', 0, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "in.bin", "abc");
        const auto r = run(varpak(), {dir / "in.bin", dir / c.output});
        EXPECT_EQ(r.out, banner + c.message) << c.output;
        EXPECT_EQ(r.status, 0) << c.output;
        const Bytes written = read_file(dir / c.output);
        ASSERT_EQ(written.size(), 96u) << c.output;
        Bytes expected(c.signature, c.signature + 8);
        for (const Bytes& field : {
                 Bytes{0x01, 0x00, 'm', 'a', 'i', 'n', 0, 0, 0, 0},  // folder "main"
                 Bytes{'A', 'r', 'c', 'h', 'i', 'v', 'e', ' ', 'd', 'a', 't', 'e', 'd', ' '},
                 Bytes(written.begin() + 32, written.begin() + 56),              // the date, as written
                 Bytes{0, 0, 0x01, 0x00, 0x52, 0x00, 0x00, 0x00},                // count 1, data at 82
                 c.name, Bytes{0x0C, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00},  // string, file size 96
                 Bytes{0xA5, 0x5A, 0, 0, 0, 0, 0x00, 0x06, 'a', 'b', 'c', 0x00, 0x00, 0x2D},
                 Bytes{0x59, 0x01},  // 6 + 'a' + 'b' + 'c' + 0x2D = 0x159, little-endian
             })
            expected.insert(expected.end(), field.begin(), field.end());
        EXPECT_EQ(written, expected) << c.output;
    }
}

// The variable's name starts after the last separator even when that is the name's first
// character, and the calculator still comes from the extension.
TEST(Varpak, ASeparatorFirstInTheName)
{
    if (foreign_programs())
        GTEST_SKIP() << "Windows names hold no ':'";
    TempDir dir;
    write_file(dir / "in.bin", "abc");
    RunOptions there;
    there.directory = dir.path.string();
    const auto r = run(varpak(), {"in.bin", ":x.89s"}, there);
    EXPECT_EQ(r.out, banner + "89S file created !\n");
    EXPECT_EQ(r.status, 0);
    const Bytes written = read_file(dir / ":x.89s");
    ASSERT_EQ(written.size(), 96u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), (Bytes{'*', '*', 'T', 'I', '8', '9', '*', '*'}));
    EXPECT_EQ(Bytes(written.begin() + 64, written.begin() + 72), (Bytes{'x', 0, '8', '9', 's', 0, 0, 0}));
}

TEST(Varpak, DatesTheCommentWithTheLocalTimeOfTheRun)
{
    TempDir dir;
    write_file(dir / "in.bin", "abc");
    // Five and a half hours east of UTC: a zone whose offset shows in the hours and the minutes.
    const std::time_t before = std::time(nullptr);
    const auto r = run(varpak(), {dir / "in.bin", dir / "ABC.92S"}, with_env({"TZ=KIT-5:30"}));
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.status, 0);
    const Bytes written = read_file(dir / "ABC.92S");
    ASSERT_EQ(written.size(), 96u);
    const std::string date(written.begin() + 32, written.begin() + 56);

    bool matched = false;
    for (std::time_t t = before; t <= after && !matched; t++) {
        const std::time_t shifted = t + 5 * 3600 + 30 * 60;
        const std::tm* local = std::gmtime(&shifted);
        ASSERT_NE(local, nullptr);
        const auto text = date_text(*local);
        matched = date == std::string(text.begin(), text.end());
    }
    EXPECT_TRUE(matched) << "date text \"" << date << "\"";
    EXPECT_EQ(written, expected_file({'a', 'b', 'c'}, {'A', 'B', 'C', 0, '9', '2', 'S', 0}, written));
}

TEST(Varpak, ReplacesALongerExistingOutputAndIgnoresExtraArguments)
{
    TempDir dir;
    write_file(dir / "in.bin", "xy");
    write_file(dir / "out.92s", Bytes(5000, 0x55));
    const auto r = run(varpak(), {dir / "in.bin", dir / "out.92s", "third", "fourth"});
    EXPECT_EQ(r.out, banner + "92S file created !\n");
    EXPECT_EQ(r.status, 0);
    const Bytes written = read_file(dir / "out.92s");
    EXPECT_EQ(written, expected_file({'x', 'y'}, {'o', 'u', 't', 0, '9', '2', 's', 0}, written));
}

TEST(Varpak, SamePathAsInputAndOutputPacksTheOldContent)
{
    TempDir dir;
    write_file(dir / "same", "old");
    const auto r = run(varpak(), {dir / "same", dir / "same"});
    EXPECT_EQ(r.status, 0);
    const Bytes written = read_file(dir / "same");
    EXPECT_EQ(written, expected_file({'o', 'l', 'd'}, {'s', 'a', 'm', 'e', 0, 0, 0, 0}, written));
}

void prepare_failures(const TempDir& dir)
{
    write_file(dir / "in3", "abc");
    for (std::size_t size : {65533u, 65536u, 70000u})
        write_file(dir / ("in" + std::to_string(size)), Bytes(size, 0x11));
}

TEST(Varpak, FailuresPrintOneLineAndExitWithStatusOne)
{
    // varpak creates its output only once the input is read and accepted. A case a file, in
    // varpak/golden/refusals/.
    expect_failures(varpak(), banner, failure_cases_in(GOLDEN_DIR "/refusals", ""), prepare_failures,
                    "Error : can't open @/folder \n");
}

void prepare_lost(const TempDir& dir)
{
    write_file(dir / "in.bin", "abc");
}

void check_lost(const TempDir& dir)
{
    const Bytes written = read_file(dir / "OUT.92S");
    EXPECT_EQ(written, expected_file({'a', 'b', 'c'}, out_92s, written));
}

TEST(Varpak, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/full for a Windows program";
    expect_lost_standard_output_reported(varpak(), {"@/in.bin", "@/OUT.92S"}, {"@/missing", "@/OUT.92S"}, prepare_lost,
                                         check_lost);
}

// The banner, the file and the closing line share a pipe in the order of the run.
TEST(Varpak, BannerFileAndClosingLineShareAPipeInOrder)
{
    if (foreign_programs())
        GTEST_SKIP() << "no /dev/stdout for a Windows program";
    TempDir dir;
    write_file(dir / "in.bin", "abc");
    const auto r = run(varpak(), {dir / "in.bin", "/dev/stdout"}, with_standard_output("|"));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), banner.size() + 96 + 19);
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    EXPECT_EQ(r.out.substr(banner.size(), 8), "**TI92**");
    EXPECT_EQ(r.out.substr(banner.size() + 88, 3), "abc");
    EXPECT_EQ(r.out.substr(banner.size() + 96), "92S file created !\n");
}

TEST(Varpak, ClosedDescriptorsAreStoodInFor)
{
    expect_closed_descriptors_handled(varpak(), {"@/in.bin", "@/OUT.92S"}, prepare_lost, check_lost,
                                      banner + "92S file created !\n", false);
}

// Drive letters, backslashes and drive-relative paths, as a Windows program is given them.
TEST(Varpak, WindowsPathsNameTheVariable)
{
    if (!foreign_programs())
        GTEST_SKIP() << "for the Windows build";
    TempDir dir;
    write_file(dir / "in", "abc");
    const std::filesystem::path drive_c = wine_drive_c();
    std::filesystem::create_directories(drive_c / "KITDATA");
    struct Case {
        const char* path;
        std::filesystem::path file;
        Bytes name;
    };
    const Case cases[] = {
        {"C:\\KITDATA\\PROG.92S", drive_c / "KITDATA/PROG.92S", {0x50, 0x52, 0x4F, 0x47, 0x00, 0x39, 0x32, 0x53}},
        {"C:KITFOO.BAR", drive_c / "KITFOO.BAR", {0x4B, 0x49, 0x54, 0x46, 0x4F, 0x4F, 0x00, 0x42}},
        {"C:\\KITDATA/mixed\\..\\a.b.c", drive_c / "KITDATA/a.b.c", {0x61, 0x2E, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(c.file);
        const auto r = run(varpak(), {dir / "in", c.path});
        EXPECT_EQ(r.out, banner + "92S file created !\n") << c.path;
        ASSERT_TRUE(std::filesystem::exists(c.file)) << c.path;
        const Bytes written = read_file(c.file.string());
        ASSERT_EQ(written.size(), 96u) << c.path;
        EXPECT_EQ(Bytes(written.begin() + 64, written.begin() + 72), c.name) << c.path;
        std::filesystem::remove(c.file);
    }
}

// Names outside the console's code page: on Windows, varpak reads and writes those files, never a
// look-alike that the code page would make of them, and names the variable with the name's UTF-8
// bytes, as on every other system.
TEST(Varpak, NamesInEveryScriptOpenExactlyThoseFiles)
{
    struct Case {
        const char* input;
        const char* input_look_alike;
        const char* output;
        const char* output_look_alike;
        Bytes name;
    };
    const Case cases[] = {
        {"ā.bin", "a.bin", "kēep.92s", "keep.92s", {0x6B, 0xC4, 0x93, 0x65, 0x70, 0x00, 0x39, 0x32}},
        {"Ａ.bin", "A.bin", "σδ.92s", "sd.92s", {0xCF, 0x83, 0xCE, 0xB4, 0x00, 0x39, 0x32, 0x73}},
        {"дом.bin", nullptr, "中.92s", nullptr, {0xE4, 0xB8, 0xAD, 0x00, 0x39, 0x32, 0x73, 0x00}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / c.input, "abc");
        for (const char* decoy : {c.input_look_alike, c.output_look_alike})
            if (decoy != nullptr)
                write_file(dir / decoy, "another file");
        const auto r = run(varpak(), {dir / c.input, dir / c.output}, with_env({"LC_ALL=C.UTF-8"}));
        EXPECT_EQ(r.out, banner + "92S file created !\n") << c.output;
        EXPECT_EQ(r.status, 0) << c.output;
        const Bytes written = read_file(dir / c.output);
        ASSERT_EQ(written.size(), 96u) << c.output;
        EXPECT_EQ(Bytes(written.begin() + 64, written.begin() + 72), c.name) << c.output;
        EXPECT_EQ(Bytes(written.begin() + 88, written.begin() + 91), (Bytes{'a', 'b', 'c'})) << c.output;
        for (const char* decoy : {c.input_look_alike, c.output_look_alike}) {
            if (decoy != nullptr) {
                EXPECT_EQ(read_file(dir / decoy), Bytes({'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}))
                    << decoy;
            }
        }
    }
}

TEST(Varpak, InputBufferThatCannotBeAllocated)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "the sanitizer's, wine's or a static program's allocator ignores the preloaded malloc";
    TempDir dir;
    write_file(dir / "in", "abc");
    const auto r = run(varpak(), {dir / "in", dir / "out"}, failing_input_buffer());
    EXPECT_EQ(r.out, banner + "Error : memory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out"));
}

}  // namespace

namespace {

void prepare_sweep(const TempDir& dir)
{
    write_file(dir / "in.bin", random_bytes(max_92s_data, 9));
}

TEST(Varpak, EveryFailedReadWriteOrCloseIsReported)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const std::size_t injected =
        expect_faults_reported(varpak(), {"@/in.bin", "@/OUT.92S"},
                               {
                                   {"in.bin", "read", "EIO", banner + "Error : can't read @/in.bin\n", ""},
                                   {"OUT.92S", "write", "ENOSPC", banner + "Error when creating 92S file\n", ""},
                                   {"OUT.92S", "close", "EIO", banner + "Error when creating 92S file\n", ""},
                               },
                               prepare_sweep, "in.bin");
    EXPECT_GE(injected, 4u);
}

void prepare_allocations(const TempDir& dir)
{
    write_file(dir / "in.bin", "abc");
}

// Any allocation that fails ends the run with status 1 and the program's own line, never a crash
// and never a success with less than the whole output.
TEST(Varpak, EveryFailedAllocationIsReported)
{
    if (!can_fail_input_buffer())
        GTEST_SKIP() << "needs a dynamic native program without the address sanitizer";
    expect_allocation_failures_reported(
        varpak(), {"in.bin", "OUT.92S"}, prepare_allocations, "OUT.92S",
        [](const RunResult& r) {
            return r.out.find("Error") != std::string::npos || r.err == "Fatal: malloc returned NULL\r\n";
        },
        [](Bytes file) {  // the date, bytes 32 to 55, is the run's own
            if (file.size() >= 56)
                std::fill(file.begin() + 32, file.begin() + 56, 0);
            return file;
        });
}

}  // namespace
