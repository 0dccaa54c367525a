// The screen as calcrun reads TiEmu's captures: the colour capture's shades from the LCD's white
// to its black (the colours Debian's skin gives, and a paler skin's), and the animated GIF read
// back by ImageMagick, its frames, their shades and their times, played over and over.
#include "kit_test.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

struct Skin {
    const char* name;
    std::uint32_t colours[4];  // white, light grey, dark grey, black, as its captures show them
};

// The colours of each shade TiEmu draws with a skin, a screen of them in turn: 0 to 3 back.
TEST(Screens, EachShadeOfTheCaptureIsItsStepFromTheLcdsWhiteToItsBlack)
{
    const Skin skins[] = {
        {"Debian's", {0xC4D4C2, 0x8E9D91, 0x586561, 0x222E31}},
        {"a paler, of less contrast", {0xE8F0E8, 0xC0CCC0, 0x98A498, 0x707C70}},
    };
    for (const Skin& skin : skins) {
        SCOPED_TRACE(skin.name);
        const Screen prompt{2, 1, {skin.colours[0], skin.colours[3]}};
        Lcd lcd;
        ASSERT_TRUE(lcd_of(prompt, lcd));
        const Screen grey{4,
                          2,
                          {skin.colours[0], skin.colours[1], skin.colours[2], skin.colours[3], skin.colours[3],
                           skin.colours[2], skin.colours[1], skin.colours[0]}};
        EXPECT_EQ(shades_of(grey, lcd), Bytes({0, 1, 2, 3, 3, 2, 1, 0}));
    }
    Lcd lcd;
    EXPECT_FALSE(lcd_of(Screen{3, 1, {0xC4D4C2, 0x8E9D91, 0x222E31}}, lcd)) << "a prompt has two colours";
}

#ifndef IMAGEMAGICK
#define IMAGEMAGICK ""
#endif

// Two frames of 3 x 2, shown 0.25 s and 1 s: ImageMagick reads them so, in the previews' greys,
// played over and over.
TEST(Screens, AnAnimationIsItsFramesInTheirGreysForTheirTimes)
{
    if (std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs ImageMagick";
    const Gif gif = animated_gif({{{0, 1, 2, 3, 0, 0}, 25}, {{3, 3, 3, 0, 1, 2}, 100}}, 3, 2);
    ASSERT_EQ(gif.refusal, "");
    TempDir dir;
    write_file(dir / "run.gif", gif.bytes);
    const RunResult info = run_native(IMAGEMAGICK, {dir / "run.gif", "-format", "%w %h %T|", "info:"});
    EXPECT_EQ(info.out, "3 2 25|3 2 100|");
    // The loop: an application extension, its block of 11 bytes (NETSCAPE2.0), and a block of
    // 3: sub-block 1, the loop count 0 (for ever) in two bytes, low first; the end of blocks.
    const unsigned char loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    EXPECT_NE(std::search(gif.bytes.begin(), gif.bytes.end(), std::begin(loop), std::end(loop)), gif.bytes.end());
    const RunResult first = run_native(IMAGEMAGICK, {dir / "run.gif[0]", "-depth", "8", "gray:-"});
    EXPECT_EQ(Bytes(first.out.begin(), first.out.end()), Bytes({255, 170, 85, 0, 255, 255}));
    const RunResult second = run_native(IMAGEMAGICK, {dir / "run.gif[1]", "-depth", "8", "gray:-"});
    EXPECT_EQ(Bytes(second.out.begin(), second.out.end()), Bytes({0, 0, 0, 255, 170, 85}));
}

}  // namespace
