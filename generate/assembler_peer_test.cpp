// A real 68000 assembler turns generate's text back into exactly the bytes it came from, with the
// labels and size that --name and --global ask for.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(AssemblerPeer, AssemblesBackIntoTheInputBytes)
{
    const std::size_t lengths[] = {0, 1, 31, 32, 33, 255, 65536 + 77};
    for (const std::size_t length : lengths) {
        TempDir dir;
        const Bytes data = random_bytes(length, static_cast<std::uint32_t>(length) * 7 + 3);
        write_file(dir / "in.bin", data);
        ASSERT_EQ(run(program("generate", GENERATE_PATH), {dir / "in.bin", dir / "data.s"}).status, 0);

        const auto as = run_native(M68K_AS, {"--fatal-warnings", "-o", dir / "data.o", dir / "data.s"});
        ASSERT_EQ(as.status, 0) << as.err;
        EXPECT_EQ(as.err, "") << length;
        const auto objcopy =
            run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "data.o", dir / "data.bin"});
        ASSERT_EQ(objcopy.status, 0) << objcopy.err;
        const Bytes assembled = std::filesystem::exists(dir.path / "data.bin") ? read_file(dir / "data.bin") : Bytes{};
        EXPECT_EQ(assembled.size(), data.size()) << length;
        EXPECT_TRUE(assembled == data) << length << " bytes differ after assembly";
    }
}

}  // namespace

namespace {

// The symbols of an object file as nm lists them: name -> (type letter, value).
std::map<std::string, std::pair<char, unsigned long>> symbols_of(const std::string& object)
{
    const auto nm = run_native(M68K_NM, {object});
    EXPECT_EQ(nm.status, 0) << nm.err;
    std::map<std::string, std::pair<char, unsigned long>> symbols;
    std::istringstream lines(nm.out);
    std::string value, type, name;
    while (lines >> value >> type >> name)
        symbols[name] = {type[0], std::stoul(value, nullptr, 16)};
    return symbols;
}

// With a name, the data sits between NAME and NAME_end, NAME_size is its length as an absolute
// symbol, and --global makes NAME and NAME_size global (upper-case letters in nm's list).
TEST(AssemblerPeer, LabelsTheDataWithItsEndAndSize)
{
    const std::size_t lengths[] = {0, 1, 3, 4, 31, 32, 33};
    for (const std::size_t length : lengths) {
        for (const unsigned char fill : {0, 8, 255}) {
            for (const bool global : {false, true}) {
                TempDir dir;
                Bytes data(length, fill);
                if (length > 2)
                    data[length / 2] = static_cast<unsigned char>(fill ^ 0x5A);  // not all one value
                write_file(dir / "in.bin", data);
                std::vector<std::string> args = {"--name", "sprite_7"};
                if (global)
                    args.push_back("--global");
                args.insert(args.end(), {dir / "in.bin", dir / "data.s"});
                const std::string what =
                    std::to_string(length) + " bytes of " + std::to_string(fill) + (global ? ", global" : "");
                ASSERT_EQ(run(program("generate", GENERATE_PATH), args).status, 0) << what;

                const auto as = run_native(M68K_AS, {"--fatal-warnings", "-o", dir / "data.o", dir / "data.s"});
                ASSERT_EQ(as.status, 0) << what << ": " << as.err;
                EXPECT_EQ(as.err, "") << what;
                auto symbols = symbols_of(dir / "data.o");
                const char text = global ? 'T' : 't', absolute = global ? 'A' : 'a';
                EXPECT_EQ(symbols["sprite_7"], std::make_pair(text, 0ul)) << what;
                EXPECT_EQ(symbols["sprite_7_end"], std::make_pair('t', static_cast<unsigned long>(length))) << what;
                EXPECT_EQ(symbols["sprite_7_size"], std::make_pair(absolute, static_cast<unsigned long>(length)))
                    << what;
                const auto objcopy =
                    run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "data.o", dir / "data.bin"});
                ASSERT_EQ(objcopy.status, 0) << objcopy.err;
                const Bytes assembled =
                    std::filesystem::exists(dir.path / "data.bin") ? read_file(dir / "data.bin") : Bytes{};
                EXPECT_TRUE(assembled == data) << what << ": the bytes differ after assembly";
            }
        }
    }
}

}  // namespace
