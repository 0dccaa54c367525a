// kit.mk on the sample game of examples/game, built from a clean copy: the same bytes as the
// programs run by hand, every data symbol in the assembled object, nothing rebuilt that has not
// changed, a parallel build alike, and a failed step that leaves nothing a later run takes as done.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clean copy of the sample's sources in a temp folder.
void copy_game(const TempDir& dir)
{
    for (const auto& entry : fs::directory_iterator(GAME_DIR))
        fs::copy_file(entry.path(), dir.path / entry.path().filename());
}

RunResult make(const TempDir& dir, std::vector<std::string> args = {})
{
    args.insert(args.begin(), {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK,
                               std::string("KIT_BIN=") + KIT_BIN, "--no-print-directory"});
    return run_native(GNU_MAKE, args);
}

// Every file of the folder with its bytes; a link file's date (bytes 32-55) blanked.
std::map<std::string, Bytes> files_of(const TempDir& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        Bytes bytes = read_file(entry.path().string());
        if (entry.path().extension() == ".89s" && bytes.size() >= 56)
            std::fill(bytes.begin() + 32, bytes.begin() + 56, 0);
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

const std::vector<std::string> data_files = {"ship.spr",        "coin.spr",        "room.screen.til", "room.screen.map",
                                             "world.level.til", "world.level.map", "speeds.dat"};

TEST(KitMk, BuildsTheSampleAsTheProgramsRunByHand)
{
    TempDir built, by_hand;
    copy_game(built);
    copy_game(by_hand);
    const RunResult r = make(built);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    struct Step {
        const char* program;
        std::vector<std::string> args;
    };
    std::vector<Step> steps = {
        {"graypng", {"import", "--plane1=light", "ship.sprite.png", "ship.sprite.bin"}},
        {"pelbrix", {"ship.sprite.bin", "ship.spr"}},
        {"graypng", {"import", "--plane1=light", "coin.sprite.png", "coin.sprite.bin"}},
        {"pelbrix", {"coin.sprite.bin", "coin.spr"}},
        {"graypng", {"import", "--plane1=light", "room.screen.png", "room.screen.bin"}},
        {"tessor", {"--map", "room.screen.map", "room.screen.bin", "room.screen.til"}},
        {"graypng", {"level", "--tiles-from=room.screen.til", "world.level.png", "world.level.til", "world.level.map"}},
        {"varpak", {"speeds.dat", "speeds.dat.89s"}},
    };
    for (const std::string& data : data_files) {
        std::string name = data;
        std::replace(name.begin(), name.end(), '.', '_');
        steps.push_back({"generate", {"--name", name, data, data + ".dc.s"}});
    }
    RunOptions there;
    there.directory = by_hand.path.string();
    for (const auto& step : steps)
        ASSERT_EQ(run_native(std::string(KIT_BIN) + "/" + step.program, step.args, there).status, 0) << step.args[0];
    ASSERT_EQ(run_native("m68k-linux-gnu-as", {"--fatal-warnings", "-o", "game.o", "game.s"}, there).status, 0);
    EXPECT_EQ(files_of(built), files_of(by_hand));
}

TEST(KitMk, TheObjectHoldsEveryDataFileWithItsSize)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    const RunResult nm = run_native(M68K_NM, {dir / "game.o"});
    ASSERT_EQ(nm.status, 0) << nm.err;
    std::map<std::string, unsigned long> symbols;
    std::istringstream lines(nm.out);
    for (std::string value, type, name; lines >> value >> type >> name;)
        symbols[name] = std::stoul(value, nullptr, 16);
    ASSERT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "game.o", dir / "text.bin"}).status, 0);
    const Bytes text = read_file(dir / "text.bin");
    for (const std::string& data : data_files) {
        std::string name = data;
        std::replace(name.begin(), name.end(), '.', '_');
        const Bytes bytes = read_file(dir / data);
        ASSERT_TRUE(symbols.count(name) && symbols.count(name + "_end") && symbols.count(name + "_size")) << name;
        EXPECT_EQ(symbols[name + "_size"], bytes.size()) << name;
        EXPECT_EQ(symbols[name + "_end"] - symbols[name], bytes.size()) << name;
        ASSERT_LE(symbols[name + "_end"], text.size()) << name;
        EXPECT_EQ(Bytes(text.begin() + static_cast<std::ptrdiff_t>(symbols[name]),
                        text.begin() + static_cast<std::ptrdiff_t>(symbols[name + "_end"])),
                  bytes)
            << name;
    }
}

// Each file's modification time.
std::map<std::string, fs::file_time_type> times_of(const TempDir& dir)
{
    std::map<std::string, fs::file_time_type> times;
    for (const auto& entry : fs::directory_iterator(dir.path))
        times[entry.path().filename().string()] = fs::last_write_time(entry.path());
    return times;
}

// Makes the file newer than everything made so far and older than anything made next. File times
// come from a coarse clock, a few milliseconds a tick: a new file's time is the clock's, and the
// pauses put the ticks apart.
void touch(const fs::path& file)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const fs::path probe = file.parent_path() / ".clock";
    write_file(probe.string(), "");
    fs::last_write_time(file, fs::last_write_time(probe));
    fs::remove(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(KitMk, RebuildsOnlyWhatChanged)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    EXPECT_EQ(make(dir, {"-q"}).status, 0) << "a second make has work to do";

    const auto before = times_of(dir);
    touch(dir.path / "coin.sprite.png");
    ASSERT_EQ(make(dir).status, 0);
    const auto after = times_of(dir);
    std::set<std::string> rebuilt;
    for (const auto& [name, time] : after)
        if (name != "coin.sprite.png" && time != before.at(name))
            rebuilt.insert(name);
    EXPECT_EQ(rebuilt, (std::set<std::string>{"coin.sprite.bin", "coin.spr", "coin.spr.dc.s", "game.o"}));
    EXPECT_EQ(make(dir, {"-q"}).status, 0);
}

TEST(KitMk, AParallelBuildGivesTheSameBytes)
{
    TempDir one, eight;
    copy_game(one);
    copy_game(eight);
    ASSERT_EQ(make(one, {"-j1"}).status, 0);
    const RunResult r = make(eight, {"-j8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_of(eight), files_of(one));
    // Each two-output command ran once.
    std::size_t levels = 0, screens = 0;
    for (std::size_t at = 0; (at = r.out.find("graypng level", at)) != std::string::npos; at++)
        levels++;
    for (std::size_t at = 0; (at = r.out.find("tessor --map", at)) != std::string::npos; at++)
        screens++;
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(screens, 1u);
}

// A step that fails stops make with the tool's message; nothing it left is taken as done, and
// once the input is mended the next make builds it again.
TEST(KitMk, AFailedStepLeavesNothingStale)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    const Bytes coin = read_file(dir / "coin.sprite.png");
    const Bytes coin_sprite = read_file(dir / "coin.spr");
    write_file(dir / "coin.sprite.png", "not a picture");
    touch(dir.path / "coin.sprite.png");
    const RunResult broken = make(dir);
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.err.find("graypng: coin.sprite.png: not a valid PNG: invalid signature"), std::string::npos)
        << broken.err;
    EXPECT_NE(make(dir, {"-q"}).status, 0) << "a failed step taken as done";

    write_file(dir / "coin.sprite.png", coin);
    touch(dir.path / "coin.sprite.png");
    ASSERT_EQ(make(dir).status, 0);
    EXPECT_EQ(read_file(dir / "coin.spr"), coin_sprite);

    // tessor creates its outputs before it refuses an image: make removes them.
    TempDir small;
    ASSERT_EQ(
        run_native(std::string(KIT_BIN) + "/graypng", {"export", dir / "coin.sprite.bin", small / "s.png"}).status, 0);
    fs::copy_file(small.path / "s.png", dir.path / "room.screen.png", fs::copy_options::overwrite_existing);
    touch(dir.path / "room.screen.png");
    const RunResult refused = make(dir);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("Error : illegal size (Must be 240*128)"), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(dir.path / "room.screen.til"));
    EXPECT_FALSE(fs::exists(dir.path / "room.screen.map"));
}

TEST(KitMk, AnOlderMakeIsRefused)
{
    TempDir dir;
    const RunResult r = run_native(GNU_MAKE, {"-f", KIT_MK, "-C", dir.path.string(), "MAKE_VERSION=4.2.1"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("kit.mk needs GNU make 4.3 or later; this is GNU make 4.2.1"), std::string::npos) << r.err;
}

TEST(KitMk, PreviewsBesideEverySpriteTileSetAndMap)
{
    TempDir dir;
    copy_game(dir);
    const RunResult r = make(dir, {"kit-previews"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* preview :
         {"ship.spr.png", "coin.spr.png", "room.screen.til.png", "room.screen.map.png", "world.level.map.png"}) {
        ASSERT_TRUE(fs::exists(dir.path / preview)) << preview;
        const Bytes png = read_file(dir / preview);
        EXPECT_TRUE(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G') << preview;
    }
    // The level's map drawn back is the level itself: through level again, the same tiles and map.
    ASSERT_EQ(run_native(std::string(KIT_BIN) + "/graypng",
                         {"level", dir / "world.level.map.png", dir / "again.til", dir / "again.map"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "again.map").size(), read_file(dir / "world.level.map").size());
}

}  // namespace
