// Fuzzes the sprite-file reader: the first bytes choose the frame's size and layout, the rest is
// the file. An accepted file must be whole frames, and its sheet exactly the cells they fill,
// every pixel a level of the four with alpha 0 or 255, and none but transparent ones where no
// frame stands.
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "sprites.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    SpriteLayout layout;
    layout.frame_width = 8u * (1 + data[0] % 8);
    layout.frame_height = 1 + data[1] % 32;
    layout.interlaced = (data[2] & 1) != 0;
    layout.unit = (data[2] & 2) != 0 ? 16 : 0;
    layout.transparency = static_cast<Transparency>(data[2] >> 2 & 3);
    layout.plane1 = (data[2] & 16) != 0 ? Plane1Holds::dark : Plane1Holds::light;
    const unsigned columns = data[3] % 5;
    const Sheet sheet = lay_out_sheet(size - 4, layout, columns);
    if (!sheet.refusal.empty())
        return 0;
    const std::size_t frames = (size - 4) / frame_bytes(layout);
    FUZZ_CHECK(frames * frame_bytes(layout) == size - 4 && frames >= 1);
    // By default every frame in one row, or as many as the widest sheet holds.
    const std::size_t most_across = max_sheet_side / layout.frame_width;
    const std::size_t across = columns != 0 ? columns : frames < most_across ? frames : most_across;
    FUZZ_CHECK(sheet.width == across * layout.frame_width);
    FUZZ_CHECK(sheet.height == (frames + across - 1) / across * layout.frame_height);
    Bytes rows(2u * sheet.width * sheet.height);
    for (unsigned y = 0; y < sheet.height; y++)
        sheet_row(data + 4, layout, sheet, y, rows.data() + 2u * sheet.width * y);
    for (std::size_t px = 0; px < rows.size() / 2; px++) {
        const unsigned level = rows[2 * px], alpha = rows[2 * px + 1];
        FUZZ_CHECK(alpha == 0 || alpha == 255);
        FUZZ_CHECK(level == 255 || (alpha == 255 && (level == 170 || level == 85 || level == 0)));
        const std::size_t x = px % sheet.width, y = px / sheet.width;
        const std::size_t cell = y / layout.frame_height * across + x / layout.frame_width;
        FUZZ_CHECK(cell < frames || alpha == 0);
    }
    return 0;
}
