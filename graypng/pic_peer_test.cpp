// The link software's file library reads what graypng pic writes: for each calculator, one picture
// variable in folder "main", named after the output, holding the size word, the bitmap and the
// picture's tag, with a checksum the library agrees with.
#include "kit_test.hpp"
#include "test_pictures.hpp"

#include "tifiles_peer.hpp"

#include <string>
#include <vector>

namespace {

using PicPeer = TifilesFixture;

TEST_F(PicPeer, ReadsEachModelsPictureVariable)
{
    NEEDS_PEERS();
    TempDir dir;
    // 20 x 3, black and white: each row (20 + 7) / 8 = 3 bytes, the last 4 bits past the side 0.
    const Picture p = random_picture(20, 3, 92, 2);
    write_png(dir / "title.png", p);
    Bytes bitmap = {0, 3, 0, 20};  // rows, columns
    for (unsigned y = 0; y < 3; y++)
        for (unsigned b = 0; b < 3; b++) {
            unsigned byte = 0;
            for (unsigned x = 8 * b; x < 8 * b + 8; x++)
                byte = byte << 1 | (x < 20 && p.shades[y * 20 + x] == 3 ? 1 : 0);
            bitmap.push_back(static_cast<unsigned char>(byte));
        }
    // The variable as the calculator holds it: its size word, the bitmap, the picture's tag.
    Bytes expected = {0, static_cast<unsigned char>(bitmap.size() + 1)};
    expected.insert(expected.end(), bitmap.begin(), bitmap.end());
    expected.push_back(0xDF);
    struct Case {
        const char* output;
        CalcModel model;
    };
    const Case cases[] = {
        {"Title.92i", CALC_TI92}, {"Title.89i", CALC_TI89}, {"Title.9xi", CALC_TI92P}, {"Title.V2I", CALC_V200}};
    for (const auto& c : cases) {
        const std::string path = dir / c.output;
        const RunResult r = run(graypng(), {"pic", dir / "title.png", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tifiles_file_get_model(path.c_str()), c.model) << c.output;
        FileContent* content = read_one_variable(path, c.model);
        ASSERT_NE(content, nullptr) << c.output;
        const VarEntry* entry = content->entries[0];
        EXPECT_STREQ(entry->folder, "main") << c.output;
        EXPECT_STREQ(entry->name, "Title") << c.output;
        EXPECT_STREQ(tifiles_vartype2string(c.model, entry->type), "PIC") << c.output;
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), expected) << c.output;
        tifiles_content_delete_regular(content);
    }
}

}  // namespace
