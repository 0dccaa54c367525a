// Every transcript in the README and the manual pages, run: each `$ command` line runs in a
// shell in a temp folder that holds the files the examples name, with the kit's programs on the
// PATH, and prints the lines below it (a line "..." stands for any lines). The README's copy of
// the sample game's Makefile is the sample's own, and each diagnostic graypng(1) and progpak(1)
// list is what the program prints.
#include "kit_test.hpp"

#include <gtest/gtest.h>

// g++ 12 with the sanitizers takes std::regex's moved states for uninitialized (a false alarm of
// its own headers, inlined here).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One transcript step, which readme_commands and manual_commands fill and expect_transcripts_hold
// runs. Output lines belong to the command last pushed, so a parser must push a command before it
// adds output.
struct Command {
    std::string text;                 // what follows "$ "
    std::vector<std::string> output;  // the lines shown below it
};

// A file that cannot be opened gives an empty vector and no failure here, so the tests below check
// how many commands or lines they got: without those checks a missing page would pass as one with
// nothing to run.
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
        // rfind with position 0 is a prefix test. The 6 characters dropped are the four of the
        // indent and the "$ ", so "    $ ls" gives "ls".
        if (line.rfind("    $ ", 0) == 0) {
            commands.push_back({line.substr(6), {}});
            in_transcript = true;
        } else if (in_transcript && line.rfind("    ", 0) == 0) {
            // Only the indent goes, since the rest of the line, further spaces included, is
            // compared with what the command prints.
            commands.back().output.push_back(line.substr(4));
        } else {
            // A line without the indent, an empty one too, ends the transcript. Indented lines
            // after it are ignored until the next "$ " line, which keeps the README's other
            // indented blocks, such as the Makefile, out of the outputs.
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
            // The count is added to the caller's variable and never reset here, so the caller
            // starts it at zero. It lets the caller notice a page that has more blocks than
            // commands.
            blocks++;
            continue;
        }
        // Clearing the flag before the test below also keeps the .EE line itself out of the
        // output.
        if (line == ".EE")
            in_example = false;
        if (!in_example)
            continue;
        std::string printed;  // "\-" as the '-' that groff prints
        // Drops a backslash only where a '-' follows, so "\-o" becomes "-o"; a backslash before
        // anything else, or at the end of the line, stays.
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
    // With no expected line left, the match holds only if no printed line is left either: extra
    // output fails unless a "..." takes it.
    if (e == expected.size())
        return p == printed.size();
    // The "..." may be indented. The npos test comes first because substr throws on a position
    // past the end, which a blank expected line would give.
    if (expected[e].find_first_not_of(' ') != std::string::npos &&
        expected[e].substr(expected[e].find_first_not_of(' ')) == "...") {
        // Tries each number of lines for the "..." to take, from none up to all that are left,
        // hence the <=. Printed a, b, c against "...", c fails at skip 0 and 1 and holds at skip
        // 2; a "..." at the end holds once skip reaches printed.size().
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
    // copy_file throws when a source is missing or the target exists, so the names laid out here
    // must differ from one another.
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
    // Relative names in the assembler, linker and progpak runs below are looked up in the temp
    // folder; the runs without these options are given full paths instead.
    RunOptions there;
    there.directory = dir.path.string();
    // A failed ASSERT leaves only this function. The caller still runs its commands, but the test
    // has already failed.
    ASSERT_EQ(
        run_native("m68k-linux-gnu-as", {"-m68000", "-o", "start.o", SOURCE_DIR "/progpak/kit-start.s"}, there).status,
        0);
    ASSERT_EQ(run_native("m68k-linux-gnu-as", {"-m68000", "-o", "main.o", "main.s"}, there).status, 0);
    // The -q keeps the relocations in the linked file. The diagnostics test links plain.elf
    // without it and expects progpak to refuse the result. start.o comes before main.o so that the
    // kit's start is first in the code.
    ASSERT_EQ(run_native("m68k-linux-gnu-ld",
                         {"-q", "-z", "noexecstack", "-T", SOURCE_DIR "/progpak/kit-program.ld", "-o", "game.elf",
                          "start.o", "main.o"},
                         there)
                  .status,
              0);
    for (const char* program : {"game.89z", "game.9xz", "game.v2z"})
        ASSERT_EQ(run_native(std::string(KIT_BIN) + "/progpak", {"game.elf", program}, there).status, 0);
    // A level 240 tiles wide: the scrolling level four times over.
    const std::string scroll = (examples / "scroll.png").string();
    // +append joins the pictures side by side, so 240 tiles means that scroll.png is 60 tiles
    // wide.
    ASSERT_EQ(run_native(IMAGEMAGICK, {scroll, scroll, scroll, scroll, "+append", dir / "world.png"}).status, 0);
    ASSERT_EQ(run_native(std::string(KIT_BIN) + "/graypng",
                         {"level", (examples / "level.png").string(), dir / "level.til", dir / "level.map"})
                  .status,
              0);
}

// All commands of one source share one temp folder and run in the order of the page, so a later
// example may use a file that an earlier one wrote. Each has a shell of its own, though, so a cd
// or a variable does not last to the next. A new call starts from a fresh folder.
void expect_transcripts_hold(const std::string& source, const std::vector<Command>& commands)
{
    TempDir dir;
    lay_out_examples(dir);
    // The kit's folder comes first, so that the programs just built are found before installed
    // ones of the same name.
    RunOptions options = with_env({std::string("PATH=") + KIT_BIN + ":/usr/bin:/bin"});
    options.directory = dir.path.string();
    for (const Command& c : commands) {
        // Standard error is joined to standard output so that a transcript can show messages too.
        // The status must be 0, so an example cannot show a command that fails.
        const RunResult r = run_native("/bin/sh", {"-c", c.text + " 2>&1"}, options);
        EXPECT_EQ(r.status, 0) << source << ": $ " << c.text << "\n" << r.out;
        std::vector<std::string> printed;
        std::istringstream lines(r.out);
        // getline makes a missing line end after the last line no difference. For a line that is
        // empty or only CRs, find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an
        // empty string.
        for (std::string line; std::getline(lines, line);)
            printed.push_back(line.substr(0, line.find_last_not_of('\r') + 1));  // generate's CR LF shown as a line end
        // Built only for the failure message; the comparison uses the lines themselves.
        std::string expected;
        for (const std::string& line : c.output)
            expected += line + "\n";
        EXPECT_TRUE(shown(printed, 0, c.output, 0)) << source << ": $ " << c.text << "\nshown:\n"
                                                    << expected << "printed:\n"
                                                    << r.out;
    }
}

bool runs_calcrun(const Command& c)
{
    // Only a command that starts with the word counts. The two tests that read the README split
    // its commands by this one predicate, so that each command runs in exactly one of them.
    return c.text.rfind("calcrun ", 0) == 0;
}

TEST(Docs, EveryTranscriptInTheReadmeRuns)
{
    if (foreign_programs() || std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs the native programs and ImageMagick";
    // calcrun's, which need the whole calculator, run in a test of their own.
    std::vector<Command> commands = readme_commands(lines_of(SOURCE_DIR "/README.md"));
    // Counted before calcrun's commands are taken out, so the bound is for the whole README.
    EXPECT_GE(commands.size(), 4u) << "the README's transcripts were not found";
    commands.erase(std::remove_if(commands.begin(), commands.end(), runs_calcrun), commands.end());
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
        // Compares totals for the page: three blocks with two commands between them fail.
        EXPECT_GE(commands.size(), blocks) << page << ": an example with no command";
        expect_transcripts_hold(page, commands);
        // A page that cannot be read has 0 blocks and 0 commands and so passes the check above; it
        // is caught here, because pages then ends at 6 and not 7. The 7 has to change along with
        // the list of pages.
        pages += commands.empty() ? 0 : 1;
    }
    EXPECT_EQ(pages, 7u) << "a manual page with no example";
}

// calcrun's examples, in its page and in the README, run a program on the whole calculator (the
// kit's start and a main that returns, the script played at the prompt it leaves), each in some
// seconds.
TEST(Docs, TheExamplesOfCalcrunRunOnTheCalculator)
{
#ifndef CALCRUN_EXAMPLES_RUN
    // The skip returns from the test at run time; the rest is still compiled, so it cannot fall
    // behind the helpers it calls.
    GTEST_SKIP() << "needs the whole calculator (tiemu, xvfb, xdotool)";
#endif
    if (foreign_programs() || std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs the native programs and ImageMagick";
    std::size_t blocks = 0;
    const std::vector<Command> commands = manual_commands(lines_of(SOURCE_DIR "/calcrun/calcrun.1"), blocks);
    EXPECT_GE(commands.size(), 2u) << "calcrun(1) has no examples";
    expect_transcripts_hold("calcrun/calcrun.1", commands);
    std::vector<Command> readme = readme_commands(lines_of(SOURCE_DIR "/README.md"));
    // Keeps just what the README test above removes.
    readme.erase(std::remove_if(readme.begin(), readme.end(), [](const Command& c) { return !runs_calcrun(c); }),
                 readme.end());
    EXPECT_GE(readme.size(), 1u) << "the README runs no calcrun";
    expect_transcripts_hold("README.md", readme);
}

// A manual page's diagnostics: the first bold line after each .TP or .TQ of its DIAGNOSTICS, as
// a pattern. A word that stands for a value (W, H, N, NAME, SYMBOL, ...), 0xP, an italic part
// and "..." match any text; everything else stands as it is.
struct Diagnostic {
    // Also the key by which the test records that a case printed this diagnostic, so two entries
    // with the same text count as one.
    std::string text;  // as the page gives it
    std::regex pattern;
};

// Reads the page line by line with two flags: in_diagnostics is set between the section's heading
// and the next .SH, and after_tag for the one line that follows a .TP or .TQ. Each .B or .BI line
// found there becomes one pattern.
std::vector<Diagnostic> diagnostics_of(const std::string& page)
{
    // Matched against whole runs of letters: "W by H" has two wildcards, while "WxH" is a single
    // word that is not in the set and stands as it is. A new placeholder in a page must be added
    // here, or it matches only itself.
    static const std::set<std::string> values = {"W", "H",  "N",  "E", "R", "C", "V",    "K",     "X",
                                                 "Y", "FW", "FH", "B", "M", "G", "NAME", "SYMBOL"};
    // Escapes the characters that have a meaning in a regex, so that a full stop or a bracket in a
    // message matches only itself.
    const auto literal = [](const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    };
    // Bold text with its value words made wildcards.
    const auto bold = [&](std::string text) {
        std::string pattern;
        for (std::size_t at = 0; at < text.size();) {
            // This and "0xP" are tried before single characters. Otherwise the "0" would be taken
            // as a literal and "xP" as an ordinary word, and no printed address would match.
            if (text.compare(at, 3, "...") == 0) {
                pattern += ".*";
                at += 3;
            } else if (text.compare(at, 3, "0xP") == 0) {
                pattern += "0x[0-9a-f]+";
                at += 3;
            } else if (std::isalpha(static_cast<unsigned char>(text[at]))) {
                std::size_t end = at;
                while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
                    end++;
                const std::string word = text.substr(at, end - at);
                // The wildcard stops at a quote, so a value shown between quotes cannot run over
                // the closing one into the text behind it.
                pattern += values.count(word) != 0 ? "[^']+" : word;
                at = end;
            } else {
                pattern += literal(text.substr(at, 1));
                at++;
            }
        }
        return pattern;
    };
    std::vector<Diagnostic> found;
    bool in_diagnostics = false, after_tag = false;
    for (std::string line : lines_of(page)) {
        std::string printed;  // "\-" as the '-' that groff prints
        for (std::size_t at = 0; at < line.size(); at++)
            if (!(line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '-'))
                printed += line[at];
        line = printed;
        // Any other section heading switches the flag off again, so tagged lists elsewhere in the
        // page are not read as diagnostics.
        if (line.rfind(".SH ", 0) == 0)
            in_diagnostics = line == ".SH DIAGNOSTICS";
        if (!in_diagnostics)
            continue;
        if (line == ".TP" || line == ".TQ") {
            after_tag = true;
            continue;
        }
        if (after_tag && line.rfind(".B ", 0) == 0) {
            // The message must start the line or follow a ": ", which allows for a program or file
            // name in front, and must run to the end of the line. So "too many tiles" matches
            // "graypng: too many tiles" but not "graypng: too many tiles here".
            found.push_back({line.substr(3), std::regex("(^|: )" + bold(line.substr(3)) + "$")});
        } else if (after_tag && line.rfind(".BI ", 0) == 0) {
            // Bold and italic by turns, each a word or a quoted text.
            std::string pattern, text = line.substr(4);
            bool italic = false;
            for (std::size_t at = 0; at < text.size();) {
                // Spaces between the parts only separate them: they add nothing to the pattern and
                // do not change the turn. A space that is printed stands inside quotes.
                if (text[at] == ' ') {
                    at++;
                    continue;
                }
                // For the text "cannot open " file, with its first part quoted, the closing quote
                // is at 13 and end is 14; the part without its quotes is the 12 characters of bold
                // text, and file then becomes ".+".
                std::size_t end = text[at] == '"' ? text.find('"', at + 1) + 1 : text.find(' ', at);
                // npos means an unquoted last part. A quote without its partner gives npos + 1,
                // which is 0. Both take the rest of the text, and so at always moves forward.
                end = end == std::string::npos || end == 0 ? text.size() : end;
                std::string part = text.substr(at, end - at);
                if (part.front() == '"')
                    part = part.substr(1, part.size() - 2);
                pattern += italic ? ".+" : bold(part);
                italic = !italic;
                at = end;
            }
            found.push_back({text, std::regex("(^|: )" + pattern + "$")});
        }
        // Cleared after any line that follows a tag, so bold lines further down in a description
        // are not taken for diagnostics.
        after_tag = false;
    }
    return found;
}

// Each diagnostic that graypng(1) and progpak(1) list is what the program prints for a case of
// it, and every one of them has its case: the pages say what the programs say.
TEST(Docs, EveryDiagnosticOfTheManualPagesIsWhatTheProgramsPrint)
{
    if (foreign_programs() || std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs the native programs and ImageMagick";
    TempDir dir;
    RunOptions there;
    there.directory = dir.path.string();
    // The commands run in the temp folder, so the file names are relative. The ASSERT leaves only
    // the lambda, not the test.
    const auto magick = [&](const std::vector<std::string>& args) {
        ASSERT_EQ(run_native(IMAGEMAGICK, args, there).status, 0) << args.back();
    };
    // These pictures and the files below are the inputs of the cases further down, and their sizes
    // matter: 17 is no multiple of 8, and a 24 pixel wide sheet does not divide into 16 pixel
    // frames.
    magick({"-size", "2041x1", "xc:white", "wide.png"});
    magick({"-size", "17x16", "xc:white", "odd.png"});
    magick({"-size", "24x16", "xc:white", "sheet.png"});
    magick({"-size", "264x8", "xc:white", "w264.png"});
    // The rectangle includes both corners, so the left 16x16 half is black and the right half
    // white: two different tiles for the tilesets below.
    magick({"-size", "32x16", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 15,15", "set.png"});
    // 272x256 pixels hold 34 x 32 = 1088 blocks of 8x8, and noise makes nearly all of them
    // different. The fixed seed keeps the picture the same from run to run.
    magick({"-size", "272x256", "xc:", "-seed", "1", "+noise", "Random", "noise.png"});
    write_file(dir / "not.png", "not a picture");
    const Bytes good = read_file(dir / "set.png");
    // The last 12 bytes of a PNG are its IEND chunk (length, type and checksum, 4 bytes each), so
    // this copy stops just before its end mark.
    write_file(dir / "cut.png", Bytes(good.begin(), good.end() - 12));
    write_file(dir / "one.til", Bytes(64, 0));
    write_file(dir / "five.map", Bytes(15, 5));
    write_file(dir / "tall.map", Bytes(15 * 1025, 0));
    write_file(dir / "five.bytes", Bytes(5, 0));
    write_file(dir / "empty.bin", grayscale_file(0, 9, {}, {}));
    // 64 * 65536 is 4194304 bytes, for the case that runs under an address space limit of 16000000
    // bytes.
    write_file(dir / "many.til", random_bytes(64 * 65536, 2));
    const std::string tiled_head = "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"2\" height=\"1\" "
                                   "tilewidth=\"16\" tileheight=\"16\">\n";
    // With firstgid 1 and two tiles, the valid cell numbers are 1 and 2. The 3 in gid.tmx is
    // therefore one past the last tile.
    const std::string set = " <tileset firstgid=\"1\" name=\"set\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"2\" "
                            "columns=\"2\"><image source=\"set.png\"/>"
                            "<tile id=\"1\"><properties><property name=\"solid\" value=\"1\"/></properties></tile>"
                            "</tileset>\n";
    // The second argument goes inside the layer's tag, as extra attributes.
    const auto layer = [](const std::string& cells, const std::string& more = "") {
        return " <layer name=\"g\" width=\"2\" height=\"1\"" + more + "><data encoding=\"csv\">" + cells +
               "</data></layer>\n";
    };
    write_file(dir / "gid.tmx", tiled_head + set + layer("1,3") + "</map>\n");
    write_file(dir / "two.tmx", tiled_head + set + layer("1,2") + "</map>\n");
    write_file(dir / "faint.tmx", tiled_head + set + layer("1,2", " opacity=\"0.5\"") + "</map>\n");
    // The same 32x16 picture cut into 8x8 tiles, 4 columns by 2 rows, on a map whose cells are
    // 16x16.
    write_file(dir / "small.tmx", tiled_head +
                                      " <tileset firstgid=\"1\" name=\"small\" tilewidth=\"8\" tileheight=\"8\" "
                                      "tilecount=\"8\" columns=\"4\"><image source=\"set.png\"/></tileset>\n" +
                                      layer("1,2") + "</map>\n");
    write_file(dir / "coins.tmx", tiled_head + set + layer("1,2") +
                                      " <objectgroup name=\"o\"><object id=\"1\" x=\"0\" y=\"0\"><properties><property "
                                      "name=\"value\" value=\"3\"/></properties></object></objectgroup>\n</map>\n");
    // Programs that are not what the kit's link step makes.
    const auto assemble = [&](const std::string& name, const std::string& source) {
        write_file(dir / (name + ".s"), source);
        ASSERT_EQ(run_native("m68k-linux-gnu-as", {"-m68000", "-o", name + ".o", name + ".s"}, there).status, 0);
    };
    // Takes the options by value because it adds to them. The object must have the same base name
    // as the result, which is why pointers.o is copied under other names below.
    const auto link = [&](const std::string& name, std::vector<std::string> options) {
        options.insert(options.end(), {"-z", "noexecstack", "-o", name + ".elf", name + ".o"});
        ASSERT_EQ(run_native("m68k-linux-gnu-ld", options, there).status, 0) << name;
    };
    const std::string script = SOURCE_DIR "/progpak/kit-program.ld";
    // The data word t holds its own address, so the program has one 32-bit relocation, while the
    // code reaches t relative to the program counter. The same object is then linked in several
    // ways, each unlike the kit's step in one respect.
    const std::string pointers =
        " .globl _start\n_start:\n lea t(%pc),%a0\n move.l (%a0),%d0\n rts\n .data\nt: .long t\n";
    assemble("pointers", pointers);
    link("pointers", {"-q", "-T", script});
    std::filesystem::copy_file(dir.path / "pointers.o", dir.path / "plain.o");
    link("plain", {"-T", script});
    std::filesystem::copy_file(dir.path / "pointers.o", dir.path / "moved.o");
    link("moved", {"-q", "-T", script, "--section-start=.text=0x1000"});
    std::filesystem::copy_file(dir.path / "pointers.o", dir.path / "apart.o");
    // Without the kit's script the linker uses its own default layout, with only the start of the
    // code set to 0.
    link("apart", {"-q", "-Ttext=0"});
    // The nop puts _start 2 bytes into the code instead of at its beginning.
    assemble("entry", " .globl _start\n nop\n_start:\n lea v(%pc),%a0\n rts\n .data\nv: .long v\n");
    link("entry", {"-q", "-T", script});
    // The move.w takes the address of value as a 16-bit operand, so its relocation is a short one
    // and not the 32 bits of the other programs.
    assemble("short", " .globl _start, value\n_start:\n move.w #value,%d0\n rts\nvalue: .word 1\n");
    link("short", {"-q", "-T", script});
    // Nothing defines far. The option to ignore unresolved symbols lets the link succeed all the
    // same, so that progpak gets to see the reference.
    assemble("outside", " .globl _start, far\n_start:\n move.l #far,%d0\n rts\n");
    link("outside", {"-q", "-T", script, "--unresolved-symbols=ignore-all"});

    struct Case {
        // Names the manual page and also the program, which must appear under this name in args.
        const char* page;
        std::vector<std::string> args;  // the program, then its arguments
        bool needs_address_limit = false;
    };
    // Each case must end with status 1, and each listed diagnostic needs a case here, so a new
    // entry in a page needs a new line. The misspelt "sollid" and "vaule" are meant: the files
    // have "solid" and "value", and the cases ask for names that are not there.
    const std::vector<Case> cases = {
        {"graypng", {"graypng", "import", "wide.png", "out"}},
        {"graypng", {"graypng", "import", "not.png", "out"}},
        {"graypng", {"graypng", "import", "cut.png", "out"}},
        {"graypng", {"graypng", "level", "odd.png", "t", "m"}},
        {"graypng", {"graypng", "level", "noise.png", "t", "m"}},
        {"graypng", {"graypng", "screen", "one.til", "five.map", "out.png"}},
        {"graypng", {"graypng", "screen", "one.til", "tall.map", "out.png"}},
        {"graypng", {"graypng", "sprites", "--frame=16x16", "sheet.png", "out"}},
        {"graypng", {"graypng", "sprites", "w264.png", "out"}},
        {"graypng", {"graypng", "sprites", "--key=white", "set.png", "out"}},
        {"graypng", {"graypng", "sprites", "--planes=1", "--key=white", "set.png", "out"}},
        {"graypng", {"graypng", "sheet", "--frame=8x8", "five.bytes", "out.png"}},
        {"graypng", {"graypng", "export", "empty.bin", "out.png"}},
        {"graypng", {"graypng", "import", "set.png", "set.png"}},
        {"graypng", {"prlimit", "--as=16000000", "--", "graypng", "tiles", "many.til", "out.png"}, true},
        {"graypng", {"graypng", "level", "set.png", "same", "same"}},
        {"graypng", {"graypng", "level", "gid.tmx", "t", "m"}},
        {"graypng", {"graypng", "level", "faint.tmx", "t", "m"}},
        {"graypng", {"graypng", "level", "small.tmx", "t", "m"}},
        {"graypng", {"graypng", "level", "--max-tiles=1", "two.tmx", "t", "m"}},
        {"graypng", {"graypng", "level", "--property=sollid:c", "two.tmx", "t", "m"}},
        {"graypng", {"graypng", "level", "--objects=o", "--object-field=vaule", "coins.tmx", "t", "m"}},
        {"progpak", {"progpak", "pointers.o", "out.89z"}},
        {"progpak", {"progpak", "apart.elf", "out.89z"}},
        {"progpak", {"progpak", "moved.elf", "out.89z"}},
        {"progpak", {"progpak", "entry.elf", "out.89z"}},
        {"progpak", {"progpak", "plain.elf", "out.89z"}},
        {"progpak", {"progpak", "short.elf", "out.89z"}},
        {"progpak", {"progpak", "outside.elf", "out.89z"}},
    };
    std::map<std::string, std::vector<Diagnostic>> pages;
    // Inside this test the name hides the function shown() above.
    std::map<std::string, std::set<std::string>> shown;  // the diagnostics that a case printed
    for (const char* page : {"graypng", "progpak"}) {
        pages[page] = diagnostics_of(std::string(SOURCE_DIR "/") + page + "/" + page + ".1");
        EXPECT_GE(pages[page].size(), 5u) << page << ": no diagnostics found";
    }
    std::size_t skipped = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Searches for the program instead of taking the first argument, since in the prlimit case
        // it stands fourth. The result is used without a check, so every case must contain its
        // page's name.
        const auto program = std::find(args.begin(), args.end(), c.page);
        *program = std::string(KIT_BIN) + "/" + c.page;
        const bool limited = c.needs_address_limit;
        // Where no limit can be set, the case is left out and its "out of memory" entries are
        // marked as printed; otherwise the last check would report them as having no case.
        if (limited && !can_limit_address_space()) {
            skipped++;
            for (const Diagnostic& d : pages[c.page])
                if (d.text.find("out of memory") != std::string::npos)
                    shown[c.page].insert(d.text);
            continue;
        }
        const std::string tool = args.front();
        args.erase(args.begin());
        const RunResult r = run_native(tool, args, there);
        // Only the first line of standard error is compared. Without a line end, find gives npos
        // and substr takes the whole text.
        const std::string said = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(r.status, 1) << said;
        bool matched = false;
        // Does not stop at the first match: a message that fits several patterns marks them all as
        // printed.
        for (const Diagnostic& d : pages[c.page])
            if (std::regex_search(said, d.pattern)) {
                matched = true;
                shown[c.page].insert(d.text);
            }
        EXPECT_TRUE(matched) << c.page << "(1) lists no diagnostic for what " << c.page << " printed:\n" << said;
    }
    for (const auto& [page, diagnostics] : pages)
        for (const Diagnostic& d : diagnostics)
            EXPECT_EQ(shown[page].count(d.text), 1u) << page << "(1) lists what no case printed: " << d.text;
    if (skipped != 0)
        std::printf("skipped: %zu case that needs an address space limit\n", skipped);
}

// The README shows the sample's Makefile as it stands.
TEST(Docs, TheReadmesSampleMakefileIsTheSamples)
{
    const std::vector<std::string> readme = lines_of(SOURCE_DIR "/README.md");
    const std::vector<std::string> sample = lines_of(SOURCE_DIR "/examples/game/Makefile");
    // sample[0] is read next, so an empty or unreadable Makefile has to stop the test here.
    ASSERT_FALSE(sample.empty());
    std::size_t at = 0;
    // The copy is found by the Makefile's first line with the README's indent, and the first such
    // line in the README is taken.
    while (at < readme.size() && readme[at] != "    " + sample[0])
        at++;
    ASSERT_LT(at, readme.size()) << "the README shows no copy of examples/game/Makefile";
    for (std::size_t k = 0; k < sample.size(); k++) {
        // Stops the test where the README ends before the copy does, ahead of the read of
        // readme[at + k].
        ASSERT_LT(at + k, readme.size());
        // An empty line of the Makefile has to be empty in the README too, without the indent.
        EXPECT_EQ(readme[at + k], sample[k].empty() ? "" : "    " + sample[k]) << "line " << k + 1;
    }
}

}  // namespace
