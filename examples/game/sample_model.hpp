// What the sample game's tests share: its sources built by kit.mk in a folder of their own, and
// the model of what it shows, made from the pictures (graypng screen's of the level, the sheets'
// PNGs) and the coins' places in world.level.tmx, not from the kit's code.
#pragma once

#include "kit_test.hpp"
#include "test_pictures.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The sample's sources copied into dir and built there by kit.mk, with make's arguments.
inline RunResult build_sample(const TempDir& dir, const std::vector<std::string>& variables = {})
{
    for (const char* source : {"Makefile", "game.s", "calc.c", "ship.sprite.png", "coin.sprite.png", "ship.sprites.png",
                               "coin.sprites.png", "digits.sprites.png", "heart.sprites.png", "title.pic.png",
                               "room.screen.png", "world.level.tmx", "world.tsx", "world-tiles.png", "speeds.dat"})
        std::filesystem::copy_file(std::filesystem::path(GAME_DIR) / source, dir.path / source);
    std::vector<std::string> args{"-C",
                                  dir.path.string(),
                                  std::string("KIT_MK=") + KIT_MK,
                                  std::string("KIT_BIN=") + KIT_BIN,
                                  std::string("KIT_RUNTIME_DIR=") + KIT_RUNTIME_DIR,
                                  "--no-print-directory"};
    args.insert(args.end(), variables.begin(), variables.end());
    return run_native(GNU_MAKE, args);
}

// Where the ship is, and which of the coins it has taken (their numbers in the level's order).
struct GameState {
    int x = 40, y = 40;  // the ship's top left pixel in the level: where it starts
    std::vector<int> taken;
};

// The level's coins as world.level.tmx places them (a tile object's y is its bottom edge: here
// the top), each worth 10 but the fifth (50).
struct Coin {
    int x, y, value;
};
const Coin level_coins[] = {{160, 32, 10}, {176, 32, 10}, {192, 32, 10}, {480, 32, 10}, {496, 32, 50},
                            {704, 32, 10}, {720, 32, 10}, {736, 32, 10}, {752, 32, 10}};

// The pictures the game is drawn from, read once for a folder where the sample was built.
struct GamePictures {
    Bytes level;               // 960 x 128 shades (0 white to 3 black)
    Bytes ship, coin, digits;  // the sheets' shades, see_through where transparent
};

inline GamePictures game_pictures(const TempDir& dir)
{
    GamePictures p;
    EXPECT_EQ(run_native(KIT_BIN "/graypng", {"screen", "--columns=60", dir / "world.level.til",
                                              dir / "world.level.map", dir / "level.png"})
                  .status,
              0);
    for (const unsigned char l : levels_of(dir / "level.png"))
        p.level.push_back(static_cast<unsigned char>((255 - l) / 85));
    p.ship = sprite_shades_of(dir / "ship.sprites.png");
    p.coin = sprite_shades_of(dir / "coin.sprites.png");
    p.digits = sprite_shades_of(dir / "digits.sprites.png");
    if (p.level.size() != 960u * 128 || p.ship.size() != 128u * 24 || p.coin.size() != 256u ||
        p.digits.size() != 80u * 8)
        ADD_FAILURE() << "the level's picture or a sheet is not what the sample makes";
    return p;
}

// The screen (width x height of shades) the game shows for the state with the ship's frame: the
// level as far as the screen follows the ship, the coins not taken, the ship, and the total in
// three digits at the top left.
inline Bytes game_screen(const GamePictures& p, const GameState& state, unsigned frame, int width, int height)
{
    Bytes screen(static_cast<std::size_t>(width) * height, 0);
    if (p.level.size() != 960u * 128 || p.ship.size() != 128u * 24 || p.coin.size() != 256u ||
        p.digits.size() != 80u * 8)
        return screen;
    const int left = std::clamp(state.x + 16 - width / 2, 0, 960 - width);
    const int top = std::clamp(state.y + 12 - height / 2, 0, 128 - height);
    const auto put = [&](int x, int y, unsigned char shade) {
        if (x >= 0 && y >= 0 && x < width && y < height && shade != see_through)
            screen[static_cast<std::size_t>(y) * width + x] = shade;
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            put(x, y, p.level[static_cast<std::size_t>(top + y) * 960 + left + x]);
    int total = 0;
    for (int k = 0; k < static_cast<int>(std::size(level_coins)); k++) {
        if (std::find(state.taken.begin(), state.taken.end(), k) != state.taken.end()) {
            total += level_coins[k].value;
            continue;
        }
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                put(level_coins[k].x - left + x, level_coins[k].y - top + y, p.coin[y * 16 + x]);
    }
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++)
            put(state.x - left + x, state.y - top + y, p.ship[y * 128 + 32 * frame + x]);
    const int digits[] = {total / 100, total / 10 % 10, total % 10};
    for (int k = 0; k < 3; k++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                put(2 + 8 * k + x, 2 + y, p.digits[y * 80 + 8 * digits[k] + x]);
    return screen;
}
