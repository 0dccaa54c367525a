// calcrun end to end: what it refuses before anything starts (golden files), its help; and on the
// whole calculator, small programs linked here: the keys reaching a program as the calculator's
// own, a program that stops in the debugger or never draws reported so, a signal that leaves
// nothing running or behind, and the screen saved in shades, in planes and as an animation.
#include "kit_test.hpp"
#include "ti92s.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string calcrun()
{
    return program("calcrun", CALCRUN_PATH);
}

const std::string usage = [] {
    const std::string help = read_file_text(GOLDEN_DIR "/help.txt");
    return help.substr(0, help.find("\n\n") + 1);
}();

// Link files to refuse: strings for the TI-89 and the TI-92 Plus, a text, a group of two.
void prepare_refusals(const TempDir& dir)
{
    write_file(dir / "in.bin", "abc");
    for (const char* name : {"s.89s", "s.9xs"})
        run(program("varpak", VARPAK_PATH), {dir / "in.bin", dir / name});
    write_file(dir / "text.89z", "not a link file");
    write_file(dir / "text.bin", "not a link file");
    LinkVariable one{{'m', 'a', 'i', 'n'}, {'a'}, string_type, {'x', 0, 0, 0x2D}}, two = one;
    two.name = {'b'};
    write_file(dir / "both.89g", group_file_of("**TI89**", {one, two}, date_now()));
}

TEST(Calcrun, RefusesWhatItCannotRunBeforeAnythingStarts)
{
    expect_failures_on_stderr(calcrun(), failure_cases_in(GOLDEN_DIR "/refusals", usage), prepare_refusals,
                              "calcrun: @/folder: Permission denied\n");
}

TEST(Calcrun, HelpAndVersion)
{
    for (const char* word : {"--help", "-h"}) {
        const RunResult r = run(calcrun(), {word});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, read_file_text(GOLDEN_DIR "/help.txt")) << word;
    }
    const RunResult r = run(calcrun(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("calcrun ", 0), 0u);
}

#ifndef IMAGEMAGICK
#define IMAGEMAGICK ""
#endif
#ifdef HAVE_CALCULATOR
#define NEEDS_CALCULATOR()
#else
#define NEEDS_CALCULATOR() GTEST_SKIP() << "needs tiemu, xvfb, xdotool, ImageMagick and Debian's 68000 binutils"
#define M68K_AS ""
#define M68K_LD ""
#define PROGPAK_PATH ""
#define PROGPAK_DIR ""
#define XVFB ""
#define XDOTOOL ""
#endif

// A program of this assembler source, linked as the kit links one and made for the model by
// progpak: its link file.
std::string make_program(const TempDir& dir, const std::string& name, const std::string& source, const char* extension)
{
    write_file(dir / (name + ".s"), source);
    RunOptions there;
    there.directory = dir.path.string();
    EXPECT_EQ(run_native(M68K_AS, {"-m68000", "-o", name + ".o", name + ".s"}, there).status, 0);
    EXPECT_EQ(
        run_native(M68K_LD,
                   {"-q", "-z", "noexecstack", "-T", PROGPAK_DIR "/kit-program.ld", "-o", name + ".elf", name + ".o"},
                   there)
            .status,
        0);
    const std::string file = name + extension;
    EXPECT_EQ(run_native(PROGPAK_PATH, {"--no-relocations", name + ".elf", file}, there).status, 0);
    return dir / file;
}

// A PNG's grey levels, a byte a pixel, and its size.
Bytes levels_of(const std::string& png, unsigned& width, unsigned& height)
{
    const RunResult size = run_native(IMAGEMAGICK, {png, "-format", "%w %h", "info:"});
    EXPECT_EQ(std::sscanf(size.out.c_str(), "%u %u", &width, &height), 2) << png;
    const RunResult gray = run_native(IMAGEMAGICK, {png, "-depth", "8", "gray:-"});
    return Bytes(gray.out.begin(), gray.out.end());
}

// The top row's words in a frame of shades, from its black pixels.
std::vector<unsigned> words_of(const Bytes& levels, std::size_t count)
{
    std::vector<unsigned> words;
    for (std::size_t word = 0; word < count; word++) {
        unsigned code = 0;
        for (unsigned bit = 0; bit < 16; bit++)
            code = code << 1 | (levels[16 * word + bit] < 128 ? 1 : 0);
        words.push_back(code);
    }
    return words;
}

// A program that shows each key the system gives it (ngetchx, through the table of calls at
// 0xC8) as a word of the screen's top row, one after another, until ESC (264), then waits for
// the calculator to be turned off, the screen left as it is.
const std::string key_reader = " .globl _start\n"
                               "_start:\n"
                               " movem.l %d3-%d7/%a2-%a6,-(%sp)\n"
                               " lea 0x4C00,%a2\n"
                               " move.w #959,%d0\n"
                               "0: clr.l (%a2)+\n"
                               " dbra %d0,0b\n"
                               " lea 0x4C00,%a2\n"
                               "1: move.l 0xC8.w,%a0\n"
                               " move.l 0x144(%a0),%a0\n"
                               " jsr (%a0)\n"
                               " move.w %d0,(%a2)+\n"
                               " cmp.w #264,%d0\n"
                               " bne 1b\n"
                               "2: bra 2b\n";

struct KeyCase {
    const char* model;
    const char* extension;
    std::vector<unsigned> codes;  // of right, left, up, down, then ESC
};

// The arrows reach the program as the calculator's arrows (their codes on each model, as the
// system's key reading gives them), and ESC as ESC.
TEST(CalcrunOnCalculator, TheArrowsReachTheProgramAsTheCalculatorsKeys)
{
    NEEDS_CALCULATOR();
    const KeyCase cases[] = {
        {"89", ".89z", {344, 338, 337, 340, 264}},
        {"92p", ".9xz", {340, 337, 338, 344, 264}},
        {"v200", ".v2z", {340, 337, 338, 344, 264}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.model);
        TempDir dir;
        const std::string program = make_program(dir, "keys", key_reader, c.extension);
        const RunResult r = run(
            calcrun(), {"--keys=right left up down esc", "--planes=" + dir / "planes.png", "--timeout=600", program});
        ASSERT_EQ(r.status, 0) << r.err;
        unsigned width = 0, height = 0;
        const Bytes levels = levels_of(dir / "planes.png", width, height);
        ASSERT_GE(width, 160u);
        EXPECT_EQ(words_of(levels, c.codes.size()), c.codes);
    }
}

// --record: a frame each time the screen changes, from the program's start. Each frame of the
// key reader shows the codes of the keys pressed so far, in order; the last shows them all and
// the shot taken after the script the same.
TEST(CalcrunOnCalculator, ARecordingHasAFrameForEachChangeOfTheScreen)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::string program = make_program(dir, "keys", key_reader, ".89z");
    const RunResult r = run(calcrun(), {"--keys=right left up esc", "--record=" + dir / "run.gif",
                                        "--shot=" + dir / "shot.png", "--timeout=600", program});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<unsigned> codes = {344, 338, 337, 264};
    const RunResult frames = run_native(IMAGEMAGICK, {dir / "run.gif", "-format", "%w %h|", "info:"});
    std::size_t count = 0;
    for (std::size_t at = 0; (at = frames.out.find("160 100|", at)) != std::string::npos; at++)
        count++;
    ASSERT_GE(count, 2u) << frames.out;
    std::size_t typed = 0;
    for (std::size_t k = 0; k < count; k++) {
        const RunResult frame =
            run_native(IMAGEMAGICK, {dir / ("run.gif[" + std::to_string(k) + "]"), "-depth", "8", "gray:-"});
        const std::vector<unsigned> words = words_of(Bytes(frame.out.begin(), frame.out.end()), codes.size());
        std::size_t shown = 0;
        while (shown < codes.size() && words[shown] == codes[shown])
            shown++;
        for (std::size_t rest = shown; rest < codes.size(); rest++)
            EXPECT_EQ(words[rest], 0u) << "frame " << k << ": a code out of order";
        EXPECT_GE(shown, typed) << "frame " << k << " shows fewer keys than the one before";
        typed = shown;
    }
    EXPECT_EQ(typed, codes.size()) << "the last frame";
    unsigned width = 0, height = 0;
    EXPECT_EQ(words_of(levels_of(dir / "shot.png", width, height), codes.size()), codes);
}

// An illegal instruction stops the program in TiEmu's debugger: the run fails, saying so.
TEST(CalcrunOnCalculator, AProgramStoppedByTheDebuggerIsReportedSo)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::string program = make_program(dir, "bad", " .globl _start\n_start:\n illegal\n rts\n", ".9xz");
    const RunResult r = run(calcrun(), {"--shot=" + dir / "shot.png", "--timeout=600", program});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stopped in TiEmu's debugger"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "shot.png"));
}

// A program that returns at once is run once, its key script played at the prompt it leaves:
// the home screen shows the system's two lines, the command, its answer and the new prompt.
TEST(CalcrunOnCalculator, AProgramThatReturnsAtOnceRunsOnce)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::string program = make_program(dir, "back", " .globl _start\n_start:\n rts\n", ".89z");
    const RunResult r = run(calcrun(), {"--keys=wait:500", "--shot=" + dir / "shot.png", "--timeout=600", program});
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned width = 0, height = 0;
    const Bytes levels = levels_of(dir / "shot.png", width, height);
    ASSERT_EQ(width * height, levels.size());
    unsigned lines = 0;
    bool in_line = false;
    for (unsigned y = 0; y + 10 < height; y++) {  // above the status line
        bool ink = false;
        for (unsigned x = 0; x < width; x++)
            ink = ink || levels[y * width + x] < 128;
        lines += ink && !in_line;
        in_line = ink;
    }
    EXPECT_EQ(lines, 5u);
}

// A program that never draws: the run ends when the time is up, saying what it waited for, and
// leaves the screen it showed beside the outputs.
TEST(CalcrunOnCalculator, AProgramThatNeverDrawsFailsWhenTheTimeIsUp)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::string program = make_program(dir, "idle", " .globl _start\n_start:\n bra _start\n", ".89z");
    const RunResult r = run(calcrun(), {"--shot=" + dir / "shot.png", "--timeout=30", program});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the program did not change the screen"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(running the program)"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir.path / "calcrun-failed.png"));
    EXPECT_FALSE(fs::exists(dir.path / "shot.png"));
}

// An X server of the test's own, as a desktop stands for --window: its display, or empty.
struct Display {
    pid_t server = -1;
    std::string name;
    Display()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        server = fork();
        if (server == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);  // of the displays it finds taken
            dup2(quiet, 2);
            const std::string fd = std::to_string(fds[1]);
            execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number and its line's end, which the server writes apart (and stops if it cannot).
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (c == '\n')
            name = ":" + number;
    }
    ~Display()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

// --window: the calculator on the display it is given, left open when the run is over; the
// outputs once it is closed.
TEST(CalcrunOnCalculator, AWindowRunStaysOpenUntilItIsClosed)
{
    NEEDS_CALCULATOR();
    TempDir dir;
    const std::string program = make_program(dir, "black",
                                             " .globl _start\n_start:\n lea 0x4C00,%a0\n move.w #959,%d0\n"
                                             "0: move.l #-1,(%a0)+\n dbra %d0,0b\n1: bra 1b\n",
                                             ".89z");
    const Display display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const std::string path = calcrun(), shot = dir / "shot.png", env = "DISPLAY=" + display.name;
    const pid_t child = fork();
    if (child == 0) {
        putenv(const_cast<char*>(env.c_str()));
        execl(path.c_str(), path.c_str(), "--window", ("--shot=" + shot).c_str(), "--timeout=600", program.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The window, its title saying the run is over.
    const RunOptions on_display = with_env({env});
    const auto over = [&] {
        return !run_native(XDOTOOL, {"search", "--onlyvisible", "--name", "^calcrun: the run is over"}, on_display)
                    .out.empty();
    };
    for (int k = 0; k < 6000 && !over(); k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(over()) << "no window of a run that is over";
    // Open still, and nothing written.
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    EXPECT_FALSE(fs::exists(shot));
    run_native(XDOTOOL, {"search", "--onlyvisible", "--name", "^calcrun: ", "windowclose"}, on_display);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    unsigned width = 0, height = 0;
    const Bytes levels = levels_of(shot, width, height);
    EXPECT_EQ(width * height, 160u * 100);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), 0), 160 * 100);
}

struct Process {
    std::string name, folder;
};

// The processes that run now: their names and working folders.
std::vector<Process> processes()
{
    std::vector<Process> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (error)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found.push_back({name, cwd.string()});
    }
    return found;
}

// SIGTERM as the calculator runs: calcrun ends by it, with TiEmu and its X server stopped and its
// folder removed.
TEST(CalcrunOnCalculator, ASignalLeavesNothingRunningOrBehind)
{
    NEEDS_CALCULATOR();
    TempDir dir, tmp;
    const std::string program = make_program(dir, "idle", " .globl _start\n_start:\n bra _start\n", ".89z");
    const std::string path = calcrun();
    const std::string tmpdir = "TMPDIR=" + tmp.path.string();
    const pid_t child = fork();
    if (child == 0) {
        putenv(const_cast<char*>(tmpdir.c_str()));
        execl(path.c_str(), path.c_str(), "--timeout=600", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Waits for what the run shows: its folder, and TiEmu working in it.
    const auto running_in = [&](const char* only) {
        for (const Process& p : processes())
            if (p.folder.rfind(tmp.path.string() + "/calcrun-", 0) == 0 && (!only || p.name == only))
                return true;
        return false;
    };
    for (int k = 0; k < 6000 && !running_in("tiemu"); k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(running_in("tiemu")) << "TiEmu never ran";
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (int k = 0; k < 6000 && running_in(nullptr); k++)  // up to five minutes
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(running_in(nullptr)) << "a process still runs in the run's folder";
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "the run's folder was left";
}

}  // namespace
