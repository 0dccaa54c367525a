// kit.mk on the sample game of examples/game, built from a clean copy: the same bytes as the
// programs run by hand, every data symbol in the assembled object, nothing rebuilt that has not
// changed, a parallel build alike, and a failed step that leaves nothing a later run takes as done.
#include "kit_test.hpp"
#include "readme.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clean copy of the sample's sources in a temp folder: its sources alone, whatever a build in
// the sample's own folder left there.
void copy_game(const TempDir& dir)
{
    for (const char* source : {"Makefile", "game.s", "calc.c", "ship.sprite.png", "coin.sprite.png", "ship.sprites.png",
                               "coin.sprites.png", "digits.sprites.png", "heart.sprites.png", "title.pic.png",
                               "room.screen.png", "world.level.tmx", "world.tsx", "world-tiles.png", "speeds.dat"})
        fs::copy_file(fs::path(GAME_DIR) / source, dir.path / source);
}

RunResult make(const TempDir& dir, std::vector<std::string> args = {})
{
    args.insert(args.begin(),
                {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK, std::string("KIT_BIN=") + KIT_BIN,
                 std::string("KIT_RUNTIME_DIR=") + KIT_RUNTIME_DIR, "--no-print-directory"});
    return run_native(GNU_MAKE, args);
}

// Every file of the folder with its bytes (not kit.mk's own records in .kit/); a link file's date
// (bytes 32-55) blanked.
std::map<std::string, Bytes> files_of(const TempDir& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        if (entry.is_directory())
            continue;
        Bytes bytes = read_file(entry.path().string());
        const std::string extension = entry.path().extension().string();
        static const std::set<std::string> link_files = {".89s", ".89z", ".9xz", ".v2z", ".89i", ".9xi", ".v2i"};
        if (link_files.count(extension) != 0 && bytes.size() >= 56)
            std::fill(bytes.begin() + 32, bytes.begin() + 56, 0);
        files[entry.path().filename().string()] = bytes;
    }
    return files;
}

const std::vector<std::string> data_files = {"ship.spr",
                                             "coin.spr",
                                             "ship.sprites.bin",
                                             "coin.sprites.bin",
                                             "digits.sprites.bin",
                                             "heart.sprites.bin",
                                             "room.screen.til",
                                             "room.screen.map",
                                             "world.level.til.zx0",
                                             "world.level.map.zx0",
                                             "world.level.objects",
                                             "world.level.solid.cells",
                                             "speeds.dat"};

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
        {"graypng",
         {"level", "--tiles-from=room.screen.til", "--deps=world.level.d", "--map-size=world.level.size",
          "world.level.tmx", "world.level.til", "world.level.map"}},
        // The coins and the collision map, each cut from the map apart, their tiles thrown away.
        {"graypng",
         {"level", "--map-entry=2", "--deps=world.level.objects.d", "--objects=world.level.objects",
          "--object-field=value", "world.level.tmx", "objects.til", "objects.map"}},
        {"graypng",
         {"level", "--map-entry=2", "--deps=world.level.solid.cells.d", "--property=solid:world.level.solid.cells",
          "world.level.tmx", "cells.til", "cells.map"}},
        {"graypng", {"sprites", "--plane1=light", "--frame=32x24", "--mask", "ship.sprites.png", "ship.sprites.bin"}},
        {"graypng", {"sprites", "--plane1=light", "--mask", "coin.sprites.png", "coin.sprites.bin"}},
        {"graypng", {"sprites", "--plane1=light", "--frame=8x8", "digits.sprites.png", "digits.sprites.bin"}},
        {"graypng", {"sprites", "--planes=1", "--mask", "heart.sprites.png", "heart.sprites.bin"}},
        {"graypng", {"pic", "--dither=diffusion", "title.pic.png", "title.pic.89i"}},
        {"graypng", {"pic", "--dither=diffusion", "title.pic.png", "title.pic.9xi"}},
        {"graypng", {"pic", "--dither=diffusion", "title.pic.png", "title.pic.v2i"}},
        {"squeeze", {"world.level.til", "world.level.til.zx0"}},
        {"squeeze", {"world.level.map", "world.level.map.zx0"}},
        {"varpak", {"speeds.dat", "speeds.dat.89s"}},
    };
    for (const std::string& data : data_files) {
        std::string name = data;
        std::replace(name.begin(), name.end(), '.', '_');
        std::vector<std::string> args = {"--name", name, "--global", data, data + ".dc.s"};
        if (data == "ship.sprites.bin")
            args.insert(args.begin() + 3, "--record=288");
        steps.push_back({"generate", args});
    }
    RunOptions there;
    there.directory = by_hand.path.string();
    for (const auto& step : steps)
        ASSERT_EQ(run_native(std::string(KIT_BIN) + "/" + step.program, step.args, there).status, 0) << step.args[0];
    // The folders as kit.mk names them, beside it: the C's dependencies name the header so.
    const std::string kit_dir = fs::path(KIT_MK).parent_path().string() + "/";
    const std::string unzx0_dir = kit_dir + "../squeeze", program_dir = kit_dir + "../progpak";
    ASSERT_EQ(run_native("m68k-linux-gnu-as",
                         {"--fatal-warnings", "-m68000", "--MD", "game.o.d", "-o", "game.o", "game.s"}, there)
                  .status,
              0);
    const std::vector<std::string> cflags = {"-mcpu=68000", "-O2",       "-ffreestanding", "-Wall",
                                             "-Wextra",     "-pedantic", "-Werror"};
    const auto compile = [&](const std::string& name, std::vector<std::string> defines) {
        std::vector<std::string> args = cflags;
        args.insert(args.end(), defines.begin(), defines.end());
        for (const std::string& word :
             {"-I" + unzx0_dir, std::string("-I" KIT_RUNTIME_DIR), std::string("-MMD"), std::string("-MP"),
              std::string("-MF"), name + ".o.d", std::string("-c"), std::string("-o"), name + ".o", name + ".c"})
            args.push_back(word);
        return run_native("m68k-linux-gnu-gcc", args, there).status;
    };
    ASSERT_EQ(
        run_native("m68k-linux-gnu-as", {"--fatal-warnings", "-m68000", "-o", "unzx0.o", unzx0_dir + "/unzx0.s"}, there)
            .status,
        0);
    // The calculator program: the kit's start, the sample's own C, all linked by the kit's script
    // with the kit's runtime.
    ASSERT_EQ(run_native("m68k-linux-gnu-as",
                         {"--fatal-warnings", "-m68000", "-o", "kit-start.o", program_dir + "/kit-start.s"}, there)
                  .status,
              0);
    ASSERT_EQ(compile("calc", {}), 0);
    ASSERT_EQ(run_native("m68k-linux-gnu-ld",
                         {"-q", "-z", "noexecstack", "-T", PROGPAK_DIR "/kit-program.ld", "-o", "game.elf",
                          "kit-start.o", "calc.o", "unzx0.o", "game.o", KIT_RUNTIME_DIR "/libkit.a"},
                         there)
                  .status,
              0);
    for (const char* program : {"game.9xz", "game.89z", "game.v2z"})
        ASSERT_EQ(run_native(std::string(KIT_BIN) + "/progpak", {"game.elf", program}, there).status, 0);
    // The options each sheet was cut with, for its preview.
    write_file(by_hand / "ship.sprites.bin.options", "--plane1=light --planes=2 --frame=32x24 --mask\n");
    write_file(by_hand / "heart.sprites.bin.options", "--plane1=light --planes=1 --mask --frame=16x16\n");
    write_file(by_hand / "coin.sprites.bin.options", "--plane1=light --planes=2 --mask --frame=16x16\n");
    write_file(by_hand / "digits.sprites.bin.options", "--plane1=light --planes=2 --frame=8x8\n");
    for (const char* scratch : {"objects.til", "objects.map", "cells.til", "cells.map"})
        fs::remove(by_hand.path / scratch);
    // kit.mk names the scratch tiles after the target, and so do the rules that make reads back.
    for (const auto& [rule, scratch] :
         {std::pair{"world.level.objects.d", "objects"}, {"world.level.solid.cells.d", "cells"}}) {
        std::string text = read_file_text(by_hand / rule);
        for (const char* kind : {".til", ".map"}) {
            const std::string made = std::string(scratch) + kind;
            text.replace(text.find(made), made.size(), std::string(rule, std::strlen(rule) - 2) + kind);
        }
        write_file(by_hand / rule, text);
    }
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
    EXPECT_EQ(rebuilt, (std::set<std::string>{"coin.sprite.bin", "coin.spr", "coin.spr.dc.s", "game.o", "game.o.d",
                                              "game.elf", "game.9xz", "game.89z", "game.v2z"}));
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
    for (std::size_t at = 0; (at = r.out.find("--deps='world.level.d'", at)) != std::string::npos; at++)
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

// The version compared by its numbers: every make before 4.3 refused, 4.10 and later taken.
TEST(KitMk, AnOlderMakeIsRefused)
{
    TempDir dir;
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) + "\nall:\n\t@echo built\n");
    const std::pair<const char*, bool> versions[] = {
        {"3.81", true},  {"3.82", true},   {"4.0", true},  {"4.1", true},     {"4.2", true},
        {"4.2.1", true}, {"4.2.90", true}, {"4.3", false}, {"4.3.90", false}, {"4.4.1", false},
        {"4.10", false}, {"4.29", false},  {"5.0", false}, {"10.1", false},
    };
    for (const auto& [version, older] : versions) {
        const RunResult r = run_native(
            GNU_MAKE, {"-C", dir.path.string(), "--no-print-directory", std::string("MAKE_VERSION=") + version});
        if (older) {
            EXPECT_NE(r.status, 0) << version;
            EXPECT_NE(r.err.find(std::string("kit.mk needs GNU make 4.3 or later; this is GNU make ") + version),
                      std::string::npos)
                << version << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << version << ": " << r.err;
            EXPECT_EQ(r.out, "built\n") << version;
        }
    }
}

// File names with spaces, a quote and a shell's special characters are each one file to every
// step, beside files named like their words, which no step touches; the programs' folder may
// have a space too; and a name the assembler cannot take as it stands gets generate's own rule.
TEST(KitMk, NamesWithSpacesAreOneFileToEveryStep)
{
    TempDir dir;
    fs::create_directory(dir.path / "kit bin");
    for (const char* program : {"graypng", "pelbrix", "tessor", "generate", "varpak"})
        fs::create_symlink(fs::path(KIT_BIN) / program, dir.path / "kit bin" / program);
    const Bytes data = random_bytes(40, 3);
    for (const char* name : {"my data.bin", "it's $HOME*.bin", "ship@2x.bin"})
        write_file(dir / name, data);
    for (const char* decoy : {"my", "data.bin", "it", "s"})
        write_file(dir / decoy, "a user's file");
    fs::copy_file(fs::path(GAME_DIR) / "ship.sprite.png", dir.path / "my ship.sprite.png");
    fs::copy_file(fs::path(GAME_DIR) / "../scroll.png", dir.path / "my world.level.png");
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) + "\n");
    const std::vector<std::string> targets = {"my data.bin.dc.s",     "my data.bin.dc.c",      "my data.bin.89s",
                                              "it's $HOME*.bin.dc.s", "ship@2x.bin.dc.s",      "ship@2x.bin.dc.c",
                                              "my ship.spr.dc.s",     "my world.level.map.png"};
    std::vector<std::string> args = {"-C", dir.path.string(), "KIT_BIN=" + dir / "kit bin", "--no-print-directory"};
    args.insert(args.end(), targets.begin(), targets.end());
    const RunResult r = run_native(GNU_MAKE, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* decoy : {"my", "data.bin", "it", "s"})
        EXPECT_EQ(read_file(dir / decoy), Bytes({'a', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'f', 'i', 'l', 'e'}))
            << decoy;
    for (const auto& target : targets)
        EXPECT_TRUE(fs::exists(dir.path / target)) << target;
    const auto has = [&](const std::string& file, const std::string& text) {
        const Bytes bytes = read_file(dir / file);
        return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
    };
    EXPECT_TRUE(has("my data.bin.dc.s", "\r\nmy_data_bin:\r\n"));
    EXPECT_TRUE(has("my data.bin.dc.c", "const unsigned char my_data_bin[] = {"));
    EXPECT_TRUE(has("it's $HOME*.bin.dc.s", "\r\nit_s__HOME__bin:\r\n"));
    EXPECT_TRUE(has("ship@2x.bin.dc.s", "\r\nship_2x_bin:\r\n"));
    EXPECT_TRUE(has("ship@2x.bin.dc.c", "const unsigned char ship_2x_bin[] = {"));
    EXPECT_TRUE(has("my ship.spr.dc.s", "\r\nmy_ship_spr:\r\n"));
    EXPECT_TRUE(fs::exists(dir.path / "my world.level.til"));
}

// A sheet's preview is drawn with the options the sheet was cut with, wherever they were set: on
// the sheet's own target alone, or none (one frame, the whole picture); a sheet cut by hand takes
// the preview's own.
TEST(KitMk, ASheetsPreviewTakesTheOptionsItWasCutWith)
{
    TempDir dir;
    for (const char* name : {"masked", "whole", "interlaced", "by-hand"})
        fs::copy_file(fs::path(GAME_DIR) / "ship.sprites.png", dir.path / (std::string(name) + ".sprites.png"));
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) +
                                     "\n"
                                     "masked.sprites.bin: KIT_SPRITES = --frame=32x24 --mask\n"
                                     "interlaced.sprites.bin: KIT_SPRITES = --layout=interlaced --mask\n"
                                     "interlaced.sprites.bin: KIT_PLANE1 = dark\n"
                                     "by-hand.sprites.bin.png: KIT_SPRITES = --frame=64x24\n");
    const std::string graypng = std::string(KIT_BIN) + "/graypng";
    ASSERT_EQ(
        run_native(graypng, {"sprites", "--frame=64x24", dir / "by-hand.sprites.png", dir / "by-hand.sprites.bin"})
            .status,
        0);
    const RunResult r = make(dir, {"masked.sprites.bin.png", "whole.sprites.bin.png", "interlaced.sprites.bin.png",
                                   "by-hand.sprites.bin.png"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::pair<std::string, std::vector<std::string>>> drawn = {
        {"masked", {"--frame=32x24", "--mask"}},
        {"whole", {"--frame=128x24"}},
        {"interlaced", {"--plane1=dark", "--frame=128x24", "--layout=interlaced", "--mask"}},
        {"by-hand", {"--frame=64x24"}},
    };
    for (const auto& [name, options] : drawn) {
        std::vector<std::string> args = {"sheet"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {dir / (name + ".sprites.bin"), dir / (name + ".expected.png")});
        ASSERT_EQ(run_native(graypng, args).status, 0) << name;
        EXPECT_EQ(read_file(dir / (name + ".sprites.bin.png")), read_file(dir / (name + ".expected.png"))) << name;
    }
}

// A program that is not where kit.mk looks stops make before any rule runs, naming the program,
// where it looked and how to set it.
TEST(KitMk, AMissingProgramIsNamedWithWhereItWasLookedFor)
{
    TempDir dir, empty;
    copy_game(dir);
    const auto before = files_of(dir);
    const std::vector<std::string> args = {"-C", dir.path.string(), std::string("KIT_MK=") + KIT_MK,
                                           "--no-print-directory"};
    std::vector<std::string> in_kit_bin = args;
    in_kit_bin.push_back("KIT_BIN=" + empty.path.string());
    const RunResult not_in_kit_bin = run_native(GNU_MAKE, in_kit_bin);
    EXPECT_NE(not_in_kit_bin.status, 0);
    EXPECT_NE(not_in_kit_bin.err.find("kit.mk: graypng is not in KIT_BIN (" + empty.path.string() +
                                      "): set KIT_BIN to the folder of the kit's programs (make "
                                      "KIT_BIN=/path/to/bin) or install the kit; `make demo` at the top of the "
                                      "kit's source tree builds them in build/demo/bin.  Stop."),
              std::string::npos)
        << not_in_kit_bin.err;
    const RunResult not_on_path = run_native(GNU_MAKE, args, with_env({"PATH=" + empty.path.string()}));
    EXPECT_NE(not_on_path.status, 0);
    EXPECT_NE(not_on_path.err.find("kit.mk: graypng is not on the PATH: set KIT_BIN"), std::string::npos)
        << not_on_path.err;
    EXPECT_EQ(not_in_kit_bin.out + not_on_path.out, "") << "a rule ran";
    EXPECT_EQ(files_of(dir), before);
}

// The kit's own Makefile builds and tests with make's -jN, else with every processor, or JOBS.
TEST(TopMakefile, TakesMakesJobsOrJobs)
{
    const std::string top = fs::path(GAME_DIR).parent_path().parent_path().string();
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"-j3"}, "-j 3"}, {{"--jobs=5"}, "-j 5"}, {{"JOBS=7"}, "-j 7"}, {{"-j2", "JOBS=6"}, "-j 6"}};
    for (const auto& [options, jobs] : runs) {
        std::vector<std::string> args = {"-n", "-C", top, "--no-print-directory", "check"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = run_native(GNU_MAKE, args, with_env({"MAKEFLAGS="}));  // not the suite's own make's
        EXPECT_NE(r.out.find("cmake --build build/check " + jobs + "\n"), std::string::npos) << options[0] << r.out;
        EXPECT_NE(r.out.find("--timeout 600 " + jobs + " "), std::string::npos) << options[0];
    }
}

TEST(KitMk, PreviewsBesideEverySpriteTileSetAndMap)
{
    TempDir dir;
    copy_game(dir);
    const RunResult r = make(dir, {"kit-previews"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* preview : {"ship.spr.png", "coin.spr.png", "ship.sprites.bin.png", "room.screen.til.png",
                                "room.screen.map.png", "world.level.til.png", "world.level.map.png"}) {
        ASSERT_TRUE(fs::exists(dir.path / preview)) << preview;
        const Bytes png = read_file(dir / preview);
        EXPECT_TRUE(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G') << preview;
    }
    // The Tiled level's map is drawn as wide as the map: its 60 columns of 8 rows.
    EXPECT_EQ(read_file_text(dir / "world.level.size"), "60 8\n");
    ASSERT_EQ(run_native(std::string(KIT_BIN) + "/graypng", {"screen", "--columns=60", dir / "world.level.til",
                                                             dir / "world.level.map", dir / "by-hand.png"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "world.level.map.png"), read_file(dir / "by-hand.png"));
}

// A PNG level's map drawn back is the level itself: through level again, the same tiles and map.
TEST(KitMk, APngLevelsMapPreviewIsTheLevel)
{
    TempDir dir;
    fs::copy_file(fs::path(GAME_DIR) / "../scroll.png", dir.path / "scroll.level.png");
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) + "\n");
    const RunResult r = make(dir, {"kit-previews"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run_native(std::string(KIT_BIN) + "/graypng",
                         {"level", dir / "scroll.level.map.png", dir / "again.til", dir / "again.map"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "again.til"), read_file(dir / "scroll.level.til"));
    EXPECT_EQ(read_file(dir / "again.map"), read_file(dir / "scroll.level.map"));
}

// The one-plane rules: a BITMAP from NAME.bitmap.png, and a level of 8 x 8 black-and-white tiles
// whose map's preview, cut again, is the level; each as graypng makes it by hand.
TEST(KitMk, BlackAndWhiteBitmapsAndLevels)
{
    TempDir dir;
    fs::copy_file(fs::path(GAME_DIR) / "title.pic.png", dir.path / "logo.bitmap.png");
    fs::copy_file(fs::path(GAME_DIR) / "../scroll.png", dir.path / "scroll.level.png");
    write_file(dir / "Makefile", "include " + std::string(KIT_MK) + "\n");
    const RunResult r = make(dir, {"KIT_PLANES=1", "KIT_TILE=8", "KIT_DITHER=ordered", "KIT_MAP_ENTRY=2",
                                   "logo.bitmap.bin", "scroll.level.map.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string graypng = std::string(KIT_BIN) + "/graypng";
    ASSERT_EQ(run_native(graypng, {"bitmap", "--dither=ordered", dir / "logo.bitmap.png", dir / "logo.bin"}).status, 0);
    EXPECT_EQ(read_file(dir / "logo.bitmap.bin"), read_file(dir / "logo.bin"));
    ASSERT_EQ(run_native(graypng, {"level", "--planes=1", "--tile=8", "--map-entry=2", "--dither=ordered",
                                   dir / "scroll.level.png", dir / "t", dir / "m"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "scroll.level.til"), read_file(dir / "t"));
    EXPECT_EQ(read_file(dir / "scroll.level.map"), read_file(dir / "m"));
    ASSERT_EQ(run_native(graypng, {"level", "--planes=1", "--tile=8", "--map-entry=2", dir / "scroll.level.map.png",
                                   dir / "again.til", dir / "again.map"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir / "again.til"), read_file(dir / "t"));
    EXPECT_EQ(read_file(dir / "again.map"), read_file(dir / "m"));
}

// A Tiled level is made again when its tileset or the tileset's picture changes (the rules each
// run writes, read back), and make carries on past a tileset the map no longer names.
TEST(KitMk, ATiledLevelFollowsItsTilesets)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    EXPECT_EQ(make(dir, {"-q"}).status, 0) << "a second run had work to do";
    const auto remade = [&] {
        const RunResult r = make(dir, {"-n"});
        std::size_t runs = 0;
        for (std::size_t at = r.out.find("/graypng level"); at != std::string::npos;
             at = r.out.find("/graypng level", at + 1))
            runs++;
        return runs;
    };
    const auto later = fs::last_write_time(dir.path / "world.level.til") + std::chrono::seconds(5);
    fs::last_write_time(dir.path / "world-tiles.png", later);
    EXPECT_EQ(remade(), 3u);  // the level, its objects and its cells
    ASSERT_EQ(make(dir).status, 0);
    fs::last_write_time(dir.path / "world.tsx", later + std::chrono::seconds(5));
    EXPECT_EQ(remade(), 3u);
    ASSERT_EQ(make(dir).status, 0);
    // The map now names another tileset: the old one gone is no error of make's.
    std::string map = read_file_text(dir / "world.level.tmx");
    map.replace(map.find("world.tsx"), 9, "other.tsx");
    write_file(dir / "world.level.tmx", map);
    fs::rename(dir.path / "world.tsx", dir.path / "other.tsx");
    const RunResult r = make(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_text(dir / "world.level.d").find("world.tsx"), std::string::npos);
}

// The README's new project, its five-line Makefile and its main.c as the README gives them, built
// from scratch: a drawing, a Tiled map and C to a program for each calculator, no host compiler
// or assembler run, linked with the runtime by kit.mk's own rule; then kit-clean leaves the sources.
TEST(KitMk, TheReadmesNewProjectBuildsFromScratch)
{
    const auto [makefile, main_c] = readme_project(read_file_text(std::string(GAME_DIR) + "/../../README.md"), KIT_MK);
    ASSERT_EQ(std::count(makefile.begin(), makefile.end(), '\n'), 5) << makefile;
    TempDir dir;
    write_file(dir / "Makefile", makefile);
    write_file(dir / "main.c", main_c);
    fs::copy_file(fs::path(GAME_DIR) / "ship.sprites.png", dir.path / "hero.sprites.png");
    for (const char* source : {"world.level.tmx", "world.tsx", "world-tiles.png"})
        fs::copy_file(fs::path(GAME_DIR) / source, dir.path / source);
    const auto sources = files_of(dir);
    const RunResult r = make(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream commands(r.out);
    for (std::string line; std::getline(commands, line);)
        EXPECT_TRUE(line.rfind("cc ", 0) != 0 && line.rfind("gcc ", 0) != 0 && line.rfind("as ", 0) != 0) << line;
    // Each program holds the level's tiles as its data.
    const Bytes tiles = read_file(dir / "world.level.til");
    ASSERT_FALSE(tiles.empty());
    for (const char* program : {"hero.89z", "hero.9xz", "hero.v2z"}) {
        const Bytes file = read_file(dir / program);
        EXPECT_NE(std::search(file.begin(), file.end(), tiles.begin(), tiles.end()), file.end()) << program;
    }
    ASSERT_EQ(make(dir, {"kit-clean"}).status, 0);
    EXPECT_EQ(files_of(dir), sources);
    EXPECT_FALSE(fs::exists(dir.path / ".kit"));
}

// A stream's gap for unpacking in place, as squeeze --delta prints it, as a constant for C and
// for the assembler, named after the stream's label; the C compiles and the assembler takes it.
TEST(KitMk, AStreamsInPlaceGapIsAConstantForCAndTheAssembler)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir, {"world.level.map.zx0.delta.h", "world.level.map.zx0.delta.s", "world.level.map"}).status, 0);
    const RunResult delta = run_native(std::string(KIT_BIN) + "/squeeze", {"--delta", dir / "world.level.map"});
    ASSERT_EQ(delta.status, 0);
    EXPECT_EQ(read_file_text(dir / "world.level.map.zx0.delta.h"), "#define world_level_map_zx0_delta " + delta.out);
    EXPECT_EQ(read_file_text(dir / "world.level.map.zx0.delta.s"), "world_level_map_zx0_delta = " + delta.out);
    write_file(dir / "gap.s", " .include \"world.level.map.zx0.delta.s\"\n move.l #world_level_map_zx0_delta,%d0\n");
    write_file(dir / "use.c", "#include \"world.level.map.zx0.delta.h\"\nint gap = world_level_map_zx0_delta;\n");
    ASSERT_EQ(make(dir, {"gap.o", "use.o"}).status, 0);
}

// A target is made again when an option it was made with changes, on the command line or for it
// alone, and only then: what takes the option, and what is made of it, nothing else.
TEST(KitMk, ATargetIsMadeAgainWhenItsOptionsChange)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> remade, kept;
    } cases[] = {
        {{"KIT_CFLAGS=-mcpu=68000 -O1 -ffreestanding"},
         {"calc.o", "game.elf", "game.89z"},
         {"game.o", "ship.spr", "unzx0.o"}},
        {{"KIT_ASFLAGS=-m68000"}, {"game.o", "unzx0.o", "kit-start.o", "game.89z"}, {"calc.o", "ship.spr"}},
        {{"KIT_DITHER=ordered"},
         {"ship.sprite.bin", "room.screen.bin", "title.pic.89i"},
         {"calc.o", "speeds.dat.dc.s"}},
        {{"KIT_PLANE1=dark"}, {"ship.sprite.bin", "ship.sprites.bin", "world.level.til"}, {"title.pic.89i", "calc.o"}},
        {{"KIT_RECORD=1"}, {"speeds.dat.dc.s", "coin.spr.dc.s"}, {"ship.spr", "calc.o"}},
        {{"KIT_OBJECT_FIELDS=value"}, {}, {"world.level.objects"}},  // the sample's own, for that target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        const auto before = times_of(dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(make(dir, c.options).status, 0);
        const auto after = times_of(dir);
        for (const std::string& target : c.remade)
            EXPECT_NE(after.at(target), before.at(target)) << target << " was not made again";
        for (const std::string& target : c.kept)
            EXPECT_EQ(after.at(target), before.at(target)) << target << " was made again";
        EXPECT_EQ(make(dir, c.options).status, 0);
        std::vector<std::string> again = c.options;
        again.push_back("-q");
        EXPECT_EQ(make(dir, again).status, 0) << "a second run with the same options had work to do";
        ASSERT_EQ(make(dir).status, 0);  // back to the Makefile's own
    }
}

// What the sample's collision map and coins come to, worked out from its map: the ground's bottom
// two rows and the pipe solid; nine coins above the blocks, worth 10 each, one of them 50.
TEST(KitMk, TheSamplesCoinsAndCollisionMap)
{
    TempDir dir;
    copy_game(dir);
    ASSERT_EQ(make(dir).status, 0);
    Bytes solid(60 * 8, 0);
    for (unsigned x = 0; x < 60; x++)
        solid[6 * 60 + x] = solid[7 * 60 + x] = 1;
    for (unsigned y = 3; y < 6; y++)
        solid[y * 60 + 25] = solid[y * 60 + 26] = 1;
    EXPECT_EQ(read_file(dir / "world.level.solid.cells"), solid);
    Bytes coins;
    for (const unsigned column : {10, 11, 12, 30, 31, 44, 45, 46, 47}) {
        const unsigned x = 16 * column, value = column == 31 ? 50 : 10;
        coins.insert(coins.end(), {static_cast<unsigned char>(x >> 8), static_cast<unsigned char>(x), 0, 32, 0, 16, 0,
                                   16, 0, static_cast<unsigned char>(value)});
    }
    EXPECT_EQ(read_file(dir / "world.level.objects"), coins);
}

}  // namespace
