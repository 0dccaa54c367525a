// Real C and C++ compilers build generate's C form, warnings as errors, into a program that writes
// the array back out: the input's bytes, and the size beside them.
#include "kit_test.hpp"

#include <gtest/gtest.h>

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

}  // namespace
