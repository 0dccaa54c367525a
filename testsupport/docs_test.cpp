// Every transcript in the README and the manual pages, run: each `$ command` line runs in a
// shell in a temp folder that holds the files the examples name, with the kit's programs on the
// PATH, and prints the lines below it (a line "..." stands for any lines). The README's copy of
// the sample game's Makefile is the sample's own.
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Command {
    std::string text;                 // what follows "$ "
    std::vector<std::string> output;  // the lines shown below it
};

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The README's transcripts: indented blocks whose commands start with "$ ".
std::vector<Command> readme_commands(const std::vector<std::string>& lines)
{
    std::vector<Command> commands;
    bool in_transcript = false;
    for (const std::string& line : lines) {
        if (line.rfind("    $ ", 0) == 0) {
            commands.push_back({line.substr(6), {}});
            in_transcript = true;
        } else if (in_transcript && line.rfind("    ", 0) == 0) {
            commands.back().output.push_back(line.substr(4));
        } else {
            in_transcript = false;
        }
    }
    return commands;
}

// A manual page's .EX blocks, its escapes read as groff prints them.
std::vector<Command> manual_commands(const std::vector<std::string>& lines, std::size_t& blocks)
{
    std::vector<Command> commands;
    bool in_example = false;
    for (std::string line : lines) {
        if (line == ".EX") {
            in_example = true;
            blocks++;
            continue;
        }
        if (line == ".EE")
            in_example = false;
        if (!in_example)
            continue;
        std::string printed;  // "\-" as the '-' that groff prints
        for (std::size_t at = 0; at < line.size(); at++)
            if (!(line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '-'))
                printed += line[at];
        line = printed;
        if (line.rfind("$ ", 0) == 0)
            commands.push_back({line.substr(2), {}});
        else if (!commands.empty())
            commands.back().output.push_back(line);
        else
            ADD_FAILURE() << "an example line before any command: " << line;
    }
    return commands;
}

// Whether the printed lines are the shown ones, "..." standing for any number of lines.
bool shown(const std::vector<std::string>& printed, std::size_t p, const std::vector<std::string>& expected,
           std::size_t e)
{
    if (e == expected.size())
        return p == printed.size();
    if (expected[e].find_first_not_of(' ') != std::string::npos &&
        expected[e].substr(expected[e].find_first_not_of(' ')) == "...") {
        for (std::size_t skip = p; skip <= printed.size(); skip++)
            if (shown(printed, skip, expected, e + 1))
                return true;
        return false;
    }
    return p < printed.size() && printed[p] == expected[e] && shown(printed, p + 1, expected, e + 1);
}

// The files the examples name.
void lay_out_examples(const TempDir& dir)
{
    const fs::path examples = EXAMPLES_DIR;
    for (const char* name : {"face.bin", "room.bin", "hello.txt"})
        fs::copy_file(examples / name, dir.path / name);
    Bytes count;
    for (unsigned char b = 0; b < 35; b++)
        count.push_back(b);
    write_file(dir / "count.bin", count);
    write_file(dir / "notes.txt", "Remember the milk.\n");
    fs::copy_file(examples / "ship.png", dir.path / "sprite.png");
    for (const char* name : {"world.level.tmx", "world.tsx", "world-tiles.png", "title.pic.png"})
        fs::copy_file(examples / "game" / name, dir.path / name);
    // A program: the kit's start and a main that returns, linked as progpak takes it.
    write_file(dir / "main.s", " .globl main\nmain:\n rts\n");
    RunOptions there;
    there.directory = dir.path.string();
    ASSERT_EQ(
        run_native("m68k-linux-gnu-as", {"-m68000", "-o", "start.o", SOURCE_DIR "/progpak/kit-start.s"}, there).status,
        0);
    ASSERT_EQ(run_native("m68k-linux-gnu-as", {"-m68000", "-o", "main.o", "main.s"}, there).status, 0);
    ASSERT_EQ(run_native("m68k-linux-gnu-ld",
                         {"-q", "-z", "noexecstack", "-T", SOURCE_DIR "/progpak/kit-program.ld", "-o", "game.elf",
                          "start.o", "main.o"},
                         there)
                  .status,
              0);
    // A level 240 tiles wide: the scrolling level four times over.
    const std::string scroll = (examples / "scroll.png").string();
    ASSERT_EQ(run_native(IMAGEMAGICK, {scroll, scroll, scroll, scroll, "+append", dir / "world.png"}).status, 0);
    ASSERT_EQ(run_native(std::string(KIT_BIN) + "/graypng",
                         {"level", (examples / "level.png").string(), dir / "level.til", dir / "level.map"})
                  .status,
              0);
}

void expect_transcripts_hold(const std::string& source, const std::vector<Command>& commands)
{
    TempDir dir;
    lay_out_examples(dir);
    RunOptions options = with_env({std::string("PATH=") + KIT_BIN + ":/usr/bin:/bin"});
    options.directory = dir.path.string();
    for (const Command& c : commands) {
        const RunResult r = run_native("/bin/sh", {"-c", c.text + " 2>&1"}, options);
        EXPECT_EQ(r.status, 0) << source << ": $ " << c.text << "\n" << r.out;
        std::vector<std::string> printed;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            printed.push_back(line.substr(0, line.find_last_not_of('\r') + 1));  // generate's CR LF shown as a line end
        std::string expected;
        for (const std::string& line : c.output)
            expected += line + "\n";
        EXPECT_TRUE(shown(printed, 0, c.output, 0)) << source << ": $ " << c.text << "\nshown:\n"
                                                    << expected << "printed:\n"
                                                    << r.out;
    }
}

TEST(Docs, EveryTranscriptInTheReadmeRuns)
{
    if (foreign_programs() || std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs the native programs and ImageMagick";
    const std::vector<Command> commands = readme_commands(lines_of(SOURCE_DIR "/README.md"));
    EXPECT_GE(commands.size(), 4u) << "the README's transcripts were not found";
    expect_transcripts_hold("README.md", commands);
}

TEST(Docs, EveryExampleInTheManualPagesRuns)
{
    if (foreign_programs() || std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs the native programs and ImageMagick";
    std::size_t pages = 0;
    for (const char* page : {"varpak/varpak.1", "pelbrix/pelbrix.1", "tessor/tessor.1", "generate/generate.1",
                             "graypng/graypng.1", "squeeze/squeeze.1", "progpak/progpak.1"}) {
        std::size_t blocks = 0;
        const std::vector<Command> commands = manual_commands(lines_of(std::string(SOURCE_DIR "/") + page), blocks);
        EXPECT_GE(commands.size(), blocks) << page << ": an example with no command";
        expect_transcripts_hold(page, commands);
        pages += commands.empty() ? 0 : 1;
    }
    EXPECT_EQ(pages, 7u) << "a manual page with no example";
}

// The README shows the sample's Makefile as it stands.
TEST(Docs, TheReadmesSampleMakefileIsTheSamples)
{
    const std::vector<std::string> readme = lines_of(SOURCE_DIR "/README.md");
    const std::vector<std::string> sample = lines_of(SOURCE_DIR "/examples/game/Makefile");
    ASSERT_FALSE(sample.empty());
    std::size_t at = 0;
    while (at < readme.size() && readme[at] != "    " + sample[0])
        at++;
    ASSERT_LT(at, readme.size()) << "the README shows no copy of examples/game/Makefile";
    for (std::size_t k = 0; k < sample.size(); k++) {
        ASSERT_LT(at + k, readme.size());
        EXPECT_EQ(readme[at + k], sample[k].empty() ? "" : "    " + sample[k]) << "line " << k + 1;
    }
}

}  // namespace
