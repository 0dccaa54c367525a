// What the sample game's tests share: its sources built by kit.mk in a folder of their own, and
// the model of what it draws, made from the pictures (graypng screen's of the level, the ship's
// sheet), not from the kit's code.
#pragma once

#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

constexpr std::size_t plane_size = 30 * 128;

// The sample's sources copied into dir and built there by kit.mk, with make's arguments.
inline RunResult build_sample(const TempDir& dir, const std::vector<std::string>& variables = {})
{
    for (const char* source : {"Makefile", "game.s", "draw.c", "calc.c", "ship.sprite.png", "coin.sprite.png",
                               "ship.sprites.png", "heart.sprites.png", "title.pic.png", "room.screen.png",
                               "world.level.tmx", "world.tsx", "world-tiles.png", "speeds.dat"})
        std::filesystem::copy_file(std::filesystem::path(GAME_DIR) / source, dir.path / source);
    std::vector<std::string> args{"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK,
                                  std::string("KIT_BIN=") + KIT_BIN, "--no-print-directory"};
    args.insert(args.end(), variables.begin(), variables.end());
    return run_native(GNU_MAKE, args);
}

// Two planes with the pixel (x, y) of shade s put in: light bit in plane 1, dark in plane 2.
inline void put_pixel(Bytes& plane1, Bytes& plane2, unsigned x, unsigned y, unsigned char shade)
{
    const std::size_t at = y * 30 + x / 8;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    plane1[at] = static_cast<unsigned char>(shade & 1 ? plane1[at] | bit : plane1[at] & ~bit);
    plane2[at] = static_cast<unsigned char>(shade & 2 ? plane2[at] | bit : plane2[at] & ~bit);
}

// The model of the level's first screen with the ship's second frame over it at x, y: graypng
// screen's picture of the level made in dir, its first 240 columns, and the sheet's frame put in
// where it is not transparent.
inline std::pair<Bytes, Bytes> first_screen_with_ship(const TempDir& dir, unsigned x, unsigned y,
                                                      unsigned first_column = 0)
{
    Bytes plane1(plane_size, 0), plane2(plane_size, 0);
    EXPECT_EQ(run_native(KIT_BIN "/graypng", {"screen", "--columns=60", dir / "world.level.til",
                                              dir / "world.level.map", dir / "level.png"})
                  .status,
              0);
    const Bytes level = levels_of(dir / "level.png");
    const Bytes sheet = sprite_shades_of(dir / "ship.sprites.png");
    if (level.size() != 960u * 128 || sheet.size() != 128u * 24) {
        ADD_FAILURE() << "the level's picture or the ship's sheet is not what the sample makes";
        return {plane1, plane2};
    }
    for (unsigned py = 0; py < 128; py++)
        for (unsigned px = 0; px < 240; px++)
            put_pixel(plane1, plane2, px, py,
                      static_cast<unsigned char>((255 - level[py * 960 + 16 * first_column + px]) / 85));
    for (unsigned py = 0; py < 24; py++)
        for (unsigned px = 0; px < 32; px++)
            if (const unsigned char shade = sheet[py * 128 + 32 + px]; shade != see_through)
                put_pixel(plane1, plane2, x + px, y + py, shade);
    return {plane1, plane2};
}
