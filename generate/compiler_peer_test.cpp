// Real C and C++ compilers build generate's C form, warnings as errors, into a program that writes
// the array back out: the input's bytes, and the size beside them.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Compiler {
    const char* path;
    const char* language;  // what -x takes
};
const Compiler compilers[] = {{KIT_GCC, "c"}, {KIT_GXX, "c++"}, {KIT_CLANG, "c"}, {KIT_CLANGXX, "c++"}};

// A program that includes the generated file and writes NAME's NAME_size bytes to its argument,
// failing when NAME_size is not the length.
std::string program_text(const std::string& name, std::size_t length)
{
    return "#include <stdio.h>\n#include \"data.c\"\n"
           "int main(int argc, char** argv)\n{\n"
           "    FILE* out = argc > 1 ? fopen(argv[1], \"wb\") : NULL;\n"
           "    if (out == NULL || " +
           name + "_size != " + std::to_string(length) +
           "ul)\n        return 2;\n"
           "    if (fwrite(" +
           name + ", 1, " + name + "_size, out) != " + name +
           "_size)\n        return 3;\n"
           "    return fclose(out) != 0;\n}\n";
}

TEST(CompilerPeer, BuildsAsCAndCxxIntoTheInputBytes)
{
    struct Case {
        const char* input;               // the input file's name
        std::vector<std::string> names;  // generate's options for the name
        const char* name;                // the name the array takes
        std::size_t length;
    };
    const Case cases[] = {
        {"in.bin", {"--name", "blob"}, "blob", 0},          {"in.bin", {"--name=blob"}, "blob", 1},
        {"in.bin", {"--name", "_Tiles_9"}, "_Tiles_9", 16}, {"3d-model.v1.bin", {}, "_3d_model_v1_bin", 17},
        {"level map.dat", {}, "level_map_dat", 1000},       {"empty", {}, "empty", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Bytes data = random_bytes(c.length, static_cast<std::uint32_t>(c.length) + 5);
        write_file(dir / c.input, data);
        std::vector<std::string> args = {"--c"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        args.insert(args.end(), {dir / c.input, dir / "data.c"});
        const auto made = run(program("generate", GENERATE_PATH), args);
        ASSERT_EQ(made.status, 0) << c.input << ": " << made.out;
        write_file(dir / "main.c", program_text(c.name, c.length));
        for (const auto& compiler : compilers) {
            const std::string what = std::string(c.input) + ", " + std::to_string(c.length) + " bytes, " +
                                     compiler.path + " -x " + compiler.language;
            std::filesystem::remove(dir.path / "back.bin");
            const auto built = run_native(compiler.path, {"-x", compiler.language, "-Wall", "-Wextra", "-Werror",
                                                          "-pedantic", "-o", dir / "prog", dir / "main.c"});
            ASSERT_EQ(built.status, 0) << what << ":\n" << built.err;
            const auto ran = run_native(dir / "prog", {dir / "back.bin"});
            EXPECT_EQ(ran.status, 0) << what;
            EXPECT_TRUE(std::filesystem::exists(dir.path / "back.bin") && read_file(dir / "back.bin") == data)
                << what << ": the bytes differ";
        }
    }
}

// Files named after keywords of C and C++ and after what the C and POSIX headers declare: each
// array takes a suffix, and a program that includes those headers and all the arrays builds and
// reads every one back. The same names are refused as --name, and a pipe that would give one
// needs --name.
TEST(CompilerPeer, NamesTheLanguagesAndTheLibraryKeepAreNotTaken)
{
    const char* const names[] = {"int",   "const",  "for",    "auto", "_Bool", "class", "new",     "main",
                                 "stdin", "stdout", "random", "time", "index", "errno", "environ", "abs"};
    TempDir dir;
    std::string text = "#include <errno.h>\n#include <math.h>\n#include <stdio.h>\n#include <stdlib.h>\n"
                       "#include <string.h>\n#include <strings.h>\n#include <time.h>\n#include <unistd.h>\n";
    std::string body = "int main(void)\n{\n    unsigned long sum = 0;\n";
    unsigned long expected = 0;
    for (const char* name : names) {
        const Bytes data = {static_cast<unsigned char>(std::strlen(name)), 7};
        expected += data[0] + 7 + 2;
        write_file(dir / name, data);
        const auto made =
            run(program("generate", GENERATE_PATH), {"--c", dir / name, dir / (std::string(name) + ".c")});
        ASSERT_EQ(made.status, 0) << name << ": " << made.out;
        const auto refused = run(program("generate", GENERATE_PATH), {"--c", "--name", name, dir / name, dir / "x.c"});
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_NE(refused.out.find(std::string("Error : '") + name + "' is a"), std::string::npos) << refused.out;
        text += "#include \"" + dir / (std::string(name) + ".c") + "\"\n";
        body += std::string("    sum += ") + name + "_data[0] + " + name + "_data[1] + " + name + "_data_size;\n";
    }
    write_file(dir / "program.c", text + body + "    return sum == " + std::to_string(expected) + "ul ? 0 : 5;\n}\n");
    for (const auto& compiler : compilers) {
        const std::string what = std::string(compiler.path) + " -x " + compiler.language;
        const auto built = run_native(compiler.path, {"-x", compiler.language, "-D_GNU_SOURCE", "-Wall", "-Wextra",
                                                      "-Werror", "-pedantic", "-o", dir / "prog", dir / "program.c"});
        ASSERT_EQ(built.status, 0) << what << ":\n" << built.err;
        EXPECT_EQ(run_native(dir / "prog", {}).status, 0) << what;
    }
    const auto piped = run(program("generate", GENERATE_PATH), {"--c", "/dev/stdin", dir / "piped.c"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.out.find("gives the name 'stdin'"), std::string::npos) << piped.out;
}

// Records as an array of arrays: each record read back by its index, with the counts, by every
// compiler.
TEST(CompilerPeer, RecordsAreAnArrayOfArrays)
{
    TempDir dir;
    const Bytes data = random_bytes(3 * 5, 43);
    write_file(dir / "frames.bin", data);
    const auto made =
        run(program("generate", GENERATE_PATH), {"--c", "--record=5", dir / "frames.bin", dir / "data.c"});
    ASSERT_EQ(made.status, 0) << made.out;
    std::string text = "#include <stdio.h>\n#include \"data.c\"\nint main(void)\n{\n"
                       "    unsigned long k, j;\n    if (frames_bin_records != 3 || frames_bin_record_size != 5 ||\n"
                       "        sizeof frames_bin != 15 || sizeof frames_bin[0] != 5)\n        return 2;\n"
                       "    for (k = 0; k < 3; k++)\n        for (j = 0; j < 5; j++)\n"
                       "            printf(\"%u,\", (unsigned)frames_bin[k][j]);\n    return 0;\n}\n";
    write_file(dir / "main.c", text);
    std::string expected;
    for (const unsigned char byte : data)
        expected += std::to_string(byte) + ",";
    for (const auto& compiler : compilers) {
        const std::string what = std::string(compiler.path) + " -x " + compiler.language;
        const auto built = run_native(compiler.path, {"-x", compiler.language, "-Wall", "-Wextra", "-Werror",
                                                      "-pedantic", "-o", dir / "prog", dir / "main.c"});
        ASSERT_EQ(built.status, 0) << what << ":\n" << built.err;
        const auto ran = run_native(dir / "prog", {});
        EXPECT_EQ(ran.status, 0) << what;
        EXPECT_EQ(ran.out, expected) << what;
    }
}

// The array starts at an even address for the 68000 even right after an odd-length array, at
// every optimisation (at -O0 m68k gcc lays them out in the source's order, back to back).
TEST(CompilerPeer, TheArrayIsEvenForThe68000)
{
    if (std::string(KIT_M68K_GCC).empty())
        GTEST_SKIP() << "no m68k-linux-gnu-gcc";
    TempDir dir;
    write_file(dir / "b5", Bytes{1, 2, 3, 4, 5});
    ASSERT_EQ(run(program("generate", GENERATE_PATH), {"--c", dir / "b5", dir / "b5.c"}).status, 0);
    write_file(dir / "game.c", "const unsigned char odd[3] = {1, 2, 3};\n#include \"" + dir / "b5.c" +
                                   "\"\n"
                                   "const unsigned char *first(void) { return odd[0] ? b5 : odd; }\n");
    for (const char* level : {"-O0", "-O2", "-Os"}) {
        const auto built = run_native(KIT_M68K_GCC, {"-mcpu=68000", level, "-Wall", "-Wextra", "-Werror", "-pedantic",
                                                     "-c", "-o", dir / "game.o", dir / "game.c"});
        ASSERT_EQ(built.status, 0) << level << ": " << built.err;
        const auto nm = run_native(KIT_M68K_NM, {dir / "game.o"});
        std::istringstream lines(nm.out);
        std::map<std::string, unsigned long> at;
        for (std::string value, type, name; lines >> value >> type >> name;)
            at[name] = std::stoul(value, nullptr, 16);
        ASSERT_EQ(at.count("b5"), 1u) << nm.out;
        EXPECT_EQ(at["b5"] % 2, 0u) << level << ": " << nm.out;
    }
}

}  // namespace
