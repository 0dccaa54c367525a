// The link software's own file library reads what varpak writes: one TI-92 string variable in
// folder "main", named after the output file, with the data and a checksum it agrees with.
#include "kit_test.hpp"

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
