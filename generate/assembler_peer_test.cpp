// A real 68000 assembler turns generate's text back into exactly the bytes it came from, with the
// labels and size that --name and --global ask for.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

namespace {

// Every name that the assembler itself takes as a register, where registers need no % (the
// classic syntax), among all names of one to four letters and of one to three letters with one
// or two digits: generate refuses each as --name, and a file so named (--named) gets a label
// that assembles and uses like any other. The assembler finds them: a register is an error in
// a dc.l line, a name is not.
TEST(AssemblerPeer, NoRegisterIsTakenAsALabel)
{
    std::vector<std::string> candidates;
    std::string text;
    const auto add = [&](const std::string& name) {
        candidates.push_back(name);
        text += " dc.l " + name + "\n";
    };
    std::vector<std::string> stems = {""};
    for (std::size_t length = 1; length <= 4; length++) {
        std::vector<std::string> longer;
        for (const auto& stem : stems)
            for (char c = 'a'; c <= 'z'; c++)
                longer.push_back(stem + c);
        for (const auto& name : longer) {
            add(name);
            if (length < 4)
                for (const char* digits : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "01", "23"})
                    add(name + digits);
        }
        stems = longer;
    }
    for (const char* longer : {"accext01", "accext23", "rombar0", "rambar1", "mbar2", "mmubar", "edrambar", "secmbar",
                               "rombar", "rambar", "buscr", "macsr", "mmusr", "fpiar", "d0l", "a7u"})
        add(longer);
    TempDir dir;
    write_file(dir / "names.s", text);
    const auto as =
        run_native(M68K_AS, {"-m68000", "--register-prefix-optional", "-o", dir / "names.o", dir / "names.s"});
    std::vector<std::string> registers;
    std::istringstream errors(as.err);
    const std::string prefix = dir / "names.s:";
    for (std::string line; std::getline(errors, line);)
        if (line.rfind(prefix, 0) == 0 && std::isdigit(static_cast<unsigned char>(line[prefix.size()])))
            registers.push_back(candidates.at(std::stoul(line.substr(prefix.size())) - 1));
    // The guard: the sweep found the registers every 68000 program uses, and no plain name.
    for (const char* known : {"d0", "a7", "sp", "pc", "sr", "ccr", "usp", "fp", "zpc", "vbr"})
        EXPECT_NE(std::find(registers.begin(), registers.end(), known), registers.end()) << known;
    EXPECT_EQ(std::find(registers.begin(), registers.end(), "d8"), registers.end());
    std::printf("the assembler takes %zu of %zu names as registers\n", registers.size(), candidates.size());

    // Under wine, where a run is slow, every twelfth.
    const std::size_t stride = foreign_programs() ? 12 : 1;
    std::vector<std::string> tried;
    for (std::size_t k = 0; k < registers.size(); k += stride)
        tried.push_back(registers[k]);
    for (const auto& name : tried) {
        std::string capitalised = name;
        capitalised[0] = static_cast<char>(name[0] - 'a' + 'A');
        for (const std::string& spelled : {name, capitalised}) {
            const auto refused =
                run(program("generate", GENERATE_PATH), {"--name", spelled, dir / "names.s", dir / "x.s"});
            EXPECT_EQ(refused.status, 1) << spelled;
            EXPECT_NE(refused.out.find("is a 68000 register"), std::string::npos) << spelled << ": " << refused.out;
        }
    }
    TempDir use;
    std::string program_text;
    for (const auto& name : tried) {
        write_file(use / name, Bytes{1, 2});
        ASSERT_EQ(run(program("generate", GENERATE_PATH), {"--named", use / name, use / (name + ".dc.s")}).status, 0);
        program_text += " .include \"" + use / (name + ".dc.s") + "\"\n lea " + name + "_data,a0\n move.l " + name +
                        "_data_size,d0\n";
    }
    write_file(use / "use.s", program_text);
    const auto built = run_native(
        M68K_AS, {"-m68000", "--register-prefix-optional", "--fatal-warnings", "-o", use / "use.o", use / "use.s"});
    EXPECT_EQ(built.status, 0) << built.err.substr(0, 2000);
    auto symbols = symbols_of(use / "use.o");
    for (const auto& name : tried)
        EXPECT_EQ(symbols.count(name + "_data"), 1u) << name;
}

}  // namespace

namespace {

// Records behind an odd-length block: the data's label is even whatever came before it, each
// record's label stands at its offset, and the counts are absolute symbols.
TEST(AssemblerPeer, RecordsStartEvenBehindAnOddBlock)
{
    TempDir dir;
    const Bytes data = random_bytes(288, 41);
    write_file(dir / "sheet.bin", data);
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--name", "sheet"}, {"--named", "--global"}}) {
        std::vector<std::string> args = form;
        args.insert(args.end(), {"--record=96", dir / "sheet.bin", dir / "sheet.s"});
        const auto made = run(program("generate", GENERATE_PATH), args);
        ASSERT_EQ(made.status, 0) << made.out;
        const std::string name = form[0] == "--name" ? "sheet" : "sheet_bin";
        write_file(dir / "game.s", " dc.b 1,2,3\n .include \"" + dir / "sheet.s" + "\"\n lea " + name + "_2,%a0\n");
        const auto as = run_native(M68K_AS, {"-m68000", "--fatal-warnings", "-o", dir / "game.o", dir / "game.s"});
        ASSERT_EQ(as.status, 0) << as.err;
        auto symbols = symbols_of(dir / "game.o");
        const unsigned long start = symbols[name].second;
        EXPECT_EQ(start, 4ul) << name;  // 3 bytes, then a byte of padding
        for (unsigned long k = 0; k < 3; k++)
            EXPECT_EQ(symbols[name + "_" + std::to_string(k)].second, start + 96 * k) << name << " " << k;
        EXPECT_EQ(symbols[name + "_records"].second, 3ul);
        EXPECT_EQ(symbols[name + "_record_size"].second, 96ul);
        EXPECT_EQ(symbols[name + "_size"].second, 288ul);
        ASSERT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "game.o", dir / "game.bin"}).status,
                  0);
        const Bytes text = read_file(dir / "game.bin");
        ASSERT_GE(text.size(), start + 288);
        EXPECT_EQ(Bytes(text.begin() + 4, text.begin() + 4 + 288), data) << name;
    }
}

}  // namespace
