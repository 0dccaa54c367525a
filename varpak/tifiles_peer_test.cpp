// The link software's own file library reads what varpak writes: one TI-92 string variable in
// folder "main", named after the output file, with the data and a checksum it agrees with.
#include "kit_test.hpp"

#include "ti92s.hpp"
#include "tifiles_peer.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

using TifilesPeer = TifilesFixture;

TEST_F(TifilesPeer, ReadsEveryLengthAsOneStringVariable)
{
    const std::size_t lengths[] = {0, 1, 3, 255, 256, 4096, 65531, 65532};
    for (const std::size_t length : lengths) {
        TempDir dir;
        const Bytes data = random_bytes(length, static_cast<std::uint32_t>(length) + 1);
        write_file(dir / "in.bin", data);
        const auto r = run(program("varpak", VARPAK_PATH), {dir / "in.bin", dir / "Data42.92s"});
        ASSERT_EQ(r.status, 0) << r.out;

        FileContent* content = read_one_variable(dir / "Data42.92s", CALC_TI92);
        ASSERT_NE(content, nullptr) << length;

        const VarEntry* entry = content->entries[0];
        EXPECT_STREQ(entry->folder, "main");
        EXPECT_STREQ(entry->name, "Data42");
        EXPECT_EQ(entry->type, 0x0C);
        // The variable's content as the calculator holds it: size (big-endian), data, 00 00 2D.
        Bytes expected = {static_cast<unsigned char>((length + 3) >> 8), static_cast<unsigned char>(length + 3)};
        expected.insert(expected.end(), data.begin(), data.end());
        expected.insert(expected.end(), {0x00, 0x00, 0x2D});
        ASSERT_EQ(entry->size, expected.size()) << length;
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), expected) << length;
        tifiles_content_delete_regular(content);
    }
}

// Each calculator's file, as the library reads it: the model it tells from the file, and the
// same variable and content as the TI-92's.
TEST_F(TifilesPeer, ReadsEachModelsFileAsThatModel)
{
    // The Voyage 200 shares the TI-92 Plus's signature: the library tells it by the extension.
    struct Case {
        const char* output;
        CalcModel model;          // from the file's name and signature
        CalcModel content_model;  // from its bytes
    };
    const Case cases[] = {
        {"Data42.92s", CALC_TI92, CALC_TI92},   {"Data42.89s", CALC_TI89, CALC_TI89},
        {"Data42.9XS", CALC_TI92P, CALC_TI92P}, {"Data42.v2s", CALC_V200, CALC_TI92P},
        {"Data42.89S", CALC_TI89, CALC_TI89},
    };
    const Bytes data = random_bytes(1000, 89);
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "in.bin", data);
        ASSERT_EQ(run(program("varpak", VARPAK_PATH), {dir / "in.bin", dir / c.output}).status, 0) << c.output;
        const std::string path = dir / c.output;
        EXPECT_EQ(tifiles_file_get_model(path.c_str()), c.model) << c.output;

        FileContent* content = read_one_variable(path, c.model);
        ASSERT_NE(content, nullptr) << c.output;
        EXPECT_EQ(content->model, c.content_model) << c.output;
        const VarEntry* entry = content->entries[0];
        EXPECT_STREQ(entry->folder, "main") << c.output;
        EXPECT_STREQ(entry->name, "Data42") << c.output;
        Bytes expected = {static_cast<unsigned char>((1000 + 3) >> 8), static_cast<unsigned char>(1000 + 3)};
        expected.insert(expected.end(), data.begin(), data.end());
        expected.insert(expected.end(), {0x00, 0x00, 0x2D});
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), expected) << c.output;
        tifiles_content_delete_regular(content);
    }
}

// A group of variables in two folders, as the kit sends several at once: the library reads each
// in its folder with its name, type and content, and its checksum; read back here, the same.
TEST_F(TifilesPeer, ReadsAGroupOfVariablesInTheirFolders)
{
    const auto name = [](const char* text) {
        std::array<unsigned char, 8> field{};
        std::memcpy(field.data(), text, std::strlen(text));
        return field;
    };
    const Bytes string_content = {'h', 'i', 0, 0, 0x2D};
    const std::vector<LinkVariable> variables = {
        {name("main"), name("hello"), string_type, string_content},
        {name("art"), name("title"), picture_type, random_bytes(3000, 7)},
        {name("main"), name("game"), program_type, random_bytes(20000, 8)},
    };
    TempDir dir;
    write_file(dir / "all.89g", group_file_of("**TI89**", variables, date_text(std::tm{})));
    library_warnings.clear();
    FileContent* content = tifiles_content_create_regular(CALC_TI89);
    const std::string path = dir / "all.89g";
    ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0);
    EXPECT_TRUE(library_warnings.empty()) << library_warnings.front();
    ASSERT_EQ(content->num_entries, 3u);
    // The library gives them folder by folder, in the order of the folders' first variables.
    const LinkVariable* in_order[] = {&variables[0], &variables[2], &variables[1]};
    for (unsigned k = 0; k < 3; k++) {
        const VarEntry* entry = content->entries[k];
        const LinkVariable& v = *in_order[k];
        EXPECT_STREQ(entry->folder, reinterpret_cast<const char*>(v.folder.data())) << k;
        EXPECT_STREQ(entry->name, reinterpret_cast<const char*>(v.name.data())) << k;
        EXPECT_EQ(entry->type, v.type) << k;
        Bytes expected = {static_cast<unsigned char>(v.content.size() >> 8),
                          static_cast<unsigned char>(v.content.size())};
        expected.insert(expected.end(), v.content.begin(), v.content.end());
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), expected) << k;
    }
    tifiles_content_delete_regular(content);

    const LinkFile read = read_link_file(read_file(path));
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.signature, "**TI89**");
    ASSERT_EQ(read.variables.size(), 3u);
    for (unsigned k = 0; k < 3; k++) {
        EXPECT_EQ(read.variables[k].folder, in_order[k]->folder) << k;
        EXPECT_EQ(read.variables[k].name, in_order[k]->name) << k;
        EXPECT_EQ(read.variables[k].type, in_order[k]->type) << k;
        EXPECT_EQ(read.variables[k].content, in_order[k]->content) << k;
    }
}

// varpak's file read back as the one variable it holds, and a file cut short or mended refused.
TEST_F(TifilesPeer, AVarpakFileReadsBackAsItsVariable)
{
    TempDir dir;
    write_file(dir / "in.bin", "abc");
    ASSERT_EQ(run(program("varpak", VARPAK_PATH), {dir / "in.bin", dir / "abc.9xs"}).status, 0);
    const Bytes file = read_file(dir / "abc.9xs");
    const LinkFile read = read_link_file(file);
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.signature, "**TI92P*");
    ASSERT_EQ(read.variables.size(), 1u);
    EXPECT_EQ(read.variables[0].folder, (std::array<unsigned char, 8>{'m', 'a', 'i', 'n', 0, 0, 0, 0}));
    // The name field as varpak writes it: the dot cleared, what followed it kept.
    EXPECT_EQ(read.variables[0].name, (std::array<unsigned char, 8>{'a', 'b', 'c', 0, '9', 'x', 's', 0}));
    EXPECT_EQ(read.variables[0].type, string_type);
    EXPECT_EQ(read.variables[0].content, (Bytes{'a', 'b', 'c', 0, 0, 0x2D}));
    EXPECT_NE(read_link_file(Bytes(file.begin(), file.end() - 3)).refusal, "");
    Bytes mended = file;
    mended[88] ^= 1;
    EXPECT_EQ(read_link_file(mended).refusal, "entry 0's checksum is not its bytes'");
    EXPECT_EQ(read_link_file(Bytes{'n', 'o'}).refusal, "not a link file (no **TI..** signature)");
}

// Proves that the warning above is caught: the same library, one checksum byte off.
TEST_F(TifilesPeer, WarnsOfABrokenChecksum)
{
    TempDir dir;
    write_file(dir / "in.bin", "abc");
    ASSERT_EQ(run(program("varpak", VARPAK_PATH), {dir / "in.bin", dir / "abc.92s"}).status, 0);
    Bytes file = read_file(dir / "abc.92s");
    file.back() ^= 0x01;
    write_file(dir / "abc.92s", file);

    library_warnings.clear();
    FileContent* content = tifiles_content_create_regular(CALC_TI92);
    const std::string path = dir / "abc.92s";
    tifiles_file_read_regular(path.c_str(), content);
    EXPECT_FALSE(library_warnings.empty());
    tifiles_content_delete_regular(content);
}

}  // namespace
