// What the programs do alike with their files, run end to end in a temp folder: graypng's and
// squeeze's outputs, which a failed run, however it fails, leaves as they were with no new file
// beside them, and which a run that succeeds replaces through the name, keeping what the name
// was; inputs read whole through a pipe, and the system's reason for one that cannot be opened;
// and every program run on the fewest descriptors its files need.
#include "kit_test.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

std::string squeeze()
{
    return program("squeeze", SQUEEZE_PATH);
}

std::string graypng()
{
    return program("graypng", GRAYPNG_PATH);
}

const std::string examples = EXAMPLES_DIR;

// Inputs, a tile set and map of an earlier level, an earlier stream and a folder.
void lay_out(const TempDir& dir)
{
    write_file(dir / "in", random_bytes(300000, 5));  // its stream is written in several calls
    write_file(dir / "empty", Bytes{});
    write_file(dir / "level.png", read_file(examples + "/level.png"));
    write_file(dir / "not.png", "not a picture");
    write_file(dir / "keep.til", "the old tiles");
    write_file(dir / "keep.map", "the old map");
    write_file(dir / "keep.zx0", "the old stream");
    write_file(dir / "keep.bin", "the old image");
    std::filesystem::create_directory(dir.path / "folder");
}

// Words for the shell, each quoted: the test folder's names hold no quote.
std::string shell_words(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        line += '\'';
        line += word;
        line += '\'';
    }
    return line;
}

// A run of the program under strace, which fails or signals the calls on one file.
RunOptions at_calls(const TempDir& dir, const std::string& file, const std::string& traced, const std::string& inject)
{
    return with_failing_calls(dir / file, traced, inject);
}

TEST(Outputs, AFailedRunLeavesEveryOutputAsItWasAndNoNewFile)
{
    const std::vector<std::string> size_limit = {"prlimit", "--fsize=4096", "--"};
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string traced_file, traced, inject;  // a call on a file failed or signalled, or none
        bool under_size_limit;
        int status;
        std::string err;  // '@' stands for the folder
    };
    const std::string s = "squeeze: ", g = "graypng: ";
    const std::vector<Case> cases = {
        {"squeeze: an empty input",
         squeeze(),
         {"@/empty", "@/keep.zx0"},
         "",
         "",
         "",
         false,
         1,
         s + "@/empty: is empty, and a ZX0 stream holds at least one byte\n"},
        {"squeeze: past the file size limit",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         "",
         "",
         "",
         true,
         1,
         s + "@/keep.zx0: File too large\n"},
        {"squeeze: a full disk at the second write",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         ".keep.zx0.new",
         "write",
         "write:error=ENOSPC:when=2",
         false,
         1,
         s + "@/keep.zx0: No space left on device\n"},
        {"squeeze: ended by SIGTERM as it writes",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         ".keep.zx0.new",
         "write",
         "write:signal=SIGTERM:when=2",
         false,
         128 + SIGTERM,
         ""},
        {"squeeze: ended by SIGINT as it closes",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         ".keep.zx0.new",
         "close",
         "close:signal=SIGINT",
         false,
         128 + SIGINT,
         ""},
        {"squeeze: ended by SIGHUP just before the rename",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         ".keep.zx0.new",
         "rename",
         "rename:signal=SIGHUP:error=EINTR",
         false,
         128 + SIGHUP,
         ""},
        {"squeeze: a read-only file system",
         squeeze(),
         {"@/in", "@/keep.zx0"},
         ".keep.zx0.new",
         "openat",
         "openat:error=EROFS",
         false,
         1,
         s + "@/: cannot create a file in this folder: Read-only file system\n"},
        {"import: a folder that refuses new files, over an output that takes writes",
         graypng(),
         {"import", "@/level.png", "@/keep.bin"},
         ".keep.bin.new",
         "openat",
         "openat:error=EACCES",
         false,
         1,
         g + "@/: cannot create a file in this folder: Permission denied\n"},
        {"import: not a PNG",
         graypng(),
         {"import", "@/not.png", "@/keep.bin"},
         "",
         "",
         "",
         false,
         1,
         g + "@/not.png: not a valid PNG: invalid signature\n"},
        {"import: a close that fails",
         graypng(),
         {"import", "@/level.png", "@/keep.bin"},
         ".keep.bin.new",
         "close",
         "close:error=EIO",
         false,
         1,
         g + "@/keep.bin: Input/output error\n"},
        {"level: the map in a missing folder",
         graypng(),
         {"level", "@/level.png", "@/keep.til", "@/none/of.map"},
         "",
         "",
         "",
         false,
         1,
         g + "@/none/of.map: No such file or directory\n"},
        {"level: the map a folder",
         graypng(),
         {"level", "@/level.png", "@/keep.til", "@/folder"},
         "",
         "",
         "",
         false,
         1,
         g + "@/folder: " + (foreign_programs() ? "Permission denied" : "Is a directory") + "\n"},
        {"level: the map's write fails",
         graypng(),
         {"level", "@/level.png", "@/keep.til", "@/keep.map"},
         ".keep.map.new",
         "write",
         "write:error=ENOSPC",
         false,
         1,
         g + "@/keep.map: No space left on device\n"},
        {"level: the tile set's rename fails",
         graypng(),
         {"level", "@/level.png", "@/keep.til", "@/keep.map"},
         ".keep.til.new",
         "rename",
         "rename:error=EACCES",
         false,
         1,
         g + "@/keep.til: Permission denied\n"},
        {"level: ended by SIGTERM as the map is written",
         graypng(),
         {"level", "@/level.png", "@/keep.til", "@/keep.map"},
         ".keep.map.new",
         "write",
         "write:signal=SIGTERM",
         false,
         128 + SIGTERM,
         ""},
    };
    const bool can_inject = !foreign_programs() && !strace_path().empty();
    std::size_t skipped = 0;
    for (const Case& c : cases) {
        if ((!c.traced_file.empty() || c.under_size_limit) && !can_inject) {
            skipped++;
            continue;
        }
        TempDir dir;
        lay_out(dir);
        const auto before = folder_contents(dir);
        RunOptions options;
        if (!c.traced_file.empty())
            options = at_calls(dir, c.traced_file, c.traced, c.inject);
        if (c.under_size_limit)
            options.wrapper = size_limit;
        const RunResult r = run(c.program, in_dir(c.args, dir), options);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, in_dir(c.err, dir)) << c.what;
        EXPECT_EQ(folder_contents(dir), before) << c.what;
    }
    if (skipped != 0)
        std::printf("skipped: %zu faults that need strace, prlimit and a native program\n", skipped);
}

// The guard of the table above: the same runs without their faults replace the outputs.
TEST(Outputs, TheSameRunsWithoutFaultsReplaceTheOutputs)
{
    TempDir dir;
    lay_out(dir);
    EXPECT_EQ(run(squeeze(), {dir / "in", dir / "keep.zx0"}).status, 0);
    EXPECT_EQ(run(graypng(), {"import", dir / "level.png", dir / "keep.bin"}).status, 0);
    EXPECT_EQ(run(graypng(), {"level", dir / "level.png", dir / "keep.til", dir / "keep.map"}).status, 0);
    EXPECT_GT(read_file(dir / "keep.zx0").size(), 300000u);
    EXPECT_EQ(read_file(dir / "keep.bin").size(), 9u + 2 * 30 * 128);
    EXPECT_EQ(read_file(dir / "keep.map").size(), 15u * 8);
    EXPECT_EQ(read_file(dir / "keep.til").size() % 64, 0u);
}

// A level's three outputs, two over old files and one new, as each of them is made.
const std::vector<std::string> level_outputs = {"level", "--deps=@/new.d", "@/level.png", "@/keep.til", "@/keep.map"};

// The folder as it is after the level's outputs were put in place without a fault.
std::vector<std::pair<std::string, Bytes>> all_new_folder()
{
    TempDir dir;
    lay_out(dir);
    EXPECT_EQ(run(graypng(), in_dir(level_outputs, dir)).status, 0);
    auto contents = folder_contents(dir);
    // The rule names the folder's own files: the same names in any folder.
    for (auto& [name, bytes] : contents)
        if (name == "new.d") {
            const std::string rule(bytes.begin(), bytes.end());
            EXPECT_NE(rule.find(dir / "keep.map"), std::string::npos) << rule;
            bytes.clear();
        }
    return contents;
}

// The folder with the rule's names left out, as all_new_folder() holds it.
std::vector<std::pair<std::string, Bytes>> without_rule(std::vector<std::pair<std::string, Bytes>> contents)
{
    for (auto& [name, bytes] : contents)
        if (name == "new.d")
            bytes.clear();
    return contents;
}

// Between the first rename and the last, nothing that happens leaves some outputs old and others
// new: a signal held at each step (kept out until the renames are done, or before them all), a
// rename that fails (those done are put back, the new output removed), an old file that cannot
// be linked (copied) or copied (past the size limit).
TEST(Outputs, EveryRunEndsWithItsOutputsAllOldOrAllNew)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    const auto all_new = all_new_folder();
    enum Ends { all_old, every_one_new };
    struct Case {
        const char* what;
        std::vector<std::string> paths;   // the calls on these files are traced
        std::string traced;               // strace's -e trace=
        std::vector<std::string> inject;  // strace's -e inject=
        std::string size_limit;           // prlimit's --fsize, or none
        int status;
        std::string err;  // '@' stands for the folder
        Ends ends;
    };
    const std::string term = "signal=SIGTERM";
    const std::vector<Case> cases = {
        {"SIGTERM as the old tile set is linked",
         {"keep.til"},
         "link",
         {"link:" + term},
         "",
         128 + SIGTERM,
         "",
         all_old},
        {"SIGTERM as the old map is linked", {"keep.map"}, "link", {"link:" + term}, "", 128 + SIGTERM, "", all_old},
        {"SIGTERM as the old map is copied (no hard link)",
         {".keep.map.old"},
         "link,openat",
         {"link:error=EPERM", "openat:" + term},
         "",
         128 + SIGTERM,
         "",
         all_old},
        {"SIGTERM at the tile set's rename",
         {".keep.til.new"},
         "rename",
         {"rename:" + term},
         "",
         128 + SIGTERM,
         "",
         every_one_new},
        {"SIGTERM at the map's rename",
         {".keep.map.new"},
         "rename",
         {"rename:" + term},
         "",
         128 + SIGTERM,
         "",
         every_one_new},
        {"SIGINT at the new rule's rename",
         {".new.d.new"},
         "rename",
         {"rename:signal=SIGINT"},
         "",
         128 + SIGINT,
         "",
         every_one_new},
        {"the map's rename fails",
         {".keep.map.new"},
         "rename",
         {"rename:error=EACCES"},
         "",
         1,
         "graypng: @/keep.map: Permission denied\n",
         all_old},
        {"the rule's rename fails, the third",
         {".new.d.new"},
         "rename",
         {"rename:error=EIO"},
         "",
         1,
         "graypng: @/new.d: Input/output error\n",
         all_old},
        {"no hard links, and the map's rename fails",
         {"keep.til", "keep.map", ".keep.map.new"},
         "link,rename",
         {"link:error=EPERM", "rename:error=EXDEV"},
         "",
         1,
         "graypng: @/keep.map: Invalid cross-device link\n",
         all_old},
        {"no hard links, and the old map past the size limit",
         {"keep.map"},
         "link",
         {"link:error=EPERM"},
         "4096",
         1,
         "graypng: @/keep.map: File too large\n",
         all_old},
    };
    for (const Case& c : cases) {
        TempDir dir;
        lay_out(dir);
        if (!c.size_limit.empty())
            write_file(dir / "keep.map", Bytes(8192, 'm'));  // larger than any new map here
        const auto before = folder_contents(dir);
        TempDir trace_dir;
        const std::string trace = trace_dir / "trace";
        RunOptions options = with_env({"ASAN_OPTIONS=detect_leaks=0"});
        if (!c.size_limit.empty())
            options.wrapper = {"prlimit", "--fsize=" + c.size_limit, "--"};
        for (const std::string& word : {strace_path(), std::string("-f"), std::string("-qq"), std::string("-o"), trace})
            options.wrapper.push_back(word);
        for (const std::string& path : c.paths)
            for (const std::string& word : {std::string("-P"), dir / path})
                options.wrapper.push_back(word);
        options.wrapper.insert(options.wrapper.end(), {"-e", "trace=" + c.traced});
        for (const std::string& inject : c.inject)
            options.wrapper.insert(options.wrapper.end(), {"-e", "inject=" + inject});
        const RunResult r = run(graypng(), in_dir(level_outputs, dir), options);
        const std::string traced = read_file_text(trace);
        EXPECT_TRUE(traced.find("(INJECTED)") != std::string::npos || traced.find("SI_KERNEL") != std::string::npos)
            << c.what << ": nothing was injected";
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, in_dir(c.err, dir)) << c.what;
        if (c.ends == all_old)
            EXPECT_EQ(folder_contents(dir), before) << c.what << ": not all old";
        else
            EXPECT_EQ(without_rule(folder_contents(dir)), all_new) << c.what << ": not all new";
    }
}

// SIGTERM at a random moment of a level's run, over and over: every run leaves the outputs all
// old or all new, and nothing beside them.
TEST(Outputs, SignalsAtRandomMomentsLeaveTheOutputsAllOldOrAllNew)
{
    if (foreign_programs())
        GTEST_SKIP() << "signals of a POSIX system";
    const auto all_new = all_new_folder();
    TempDir dir;
    lay_out(dir);
    const auto all_old = folder_contents(dir);
    const std::vector<std::string> words = in_dir(level_outputs, dir);
    std::vector<char*> argv = {const_cast<char*>(graypng().c_str())};
    const std::string path = graypng();
    argv[0] = const_cast<char*>(path.c_str());
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto spawn = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    };
    // The span of a whole run, from the fork to its end, the longest of a few.
    long run_span = 0;
    for (int k = 0; k < 5; k++) {
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        waitpid(spawn(), &status, 0);
        run_span = std::max<long>(
            run_span,
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::uint32_t seed = 12345;
    int old_ones = 0, new_ones = 0, mixed = 0, killed = 0;
    const int runs = 400;
    for (int k = 0; k < runs; k++) {
        for (const auto& [name, bytes] : all_old)
            if (name != "folder")
                write_file(dir / name, bytes);
        std::filesystem::remove(dir.path / "new.d");
        seed = seed * 1664525 + 1013904223;
        const long delay = static_cast<long>(seed >> 8) % (run_span + run_span / 4 + 1);
        const pid_t pid = spawn();
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        killed += WIFSIGNALED(status);
        const auto now = folder_contents(dir);
        if (now == all_old)
            old_ones++;
        else if (without_rule(now) == all_new)
            new_ones++;
        else
            mixed++;
    }
    std::printf("signals at random moments: %d runs (%d ended by the signal), %d all old, %d all new, %d mixed\n", runs,
                killed, old_ones, new_ones, mixed);
    EXPECT_EQ(mixed, 0);
    // The guard: the signals came before the renames and after them, and ended runs.
    EXPECT_GT(old_ones, 0);
    EXPECT_GT(new_ones, 0);
    EXPECT_GT(killed, 0);
}

mode_t permission_bits(const std::string& path)
{
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(Outputs, ASucceedingRunReplacesTheFileItsNameLeadsTo)
{
    if (foreign_programs())
        GTEST_SKIP() << "links, permission bits and devices of a POSIX system";
    TempDir dir;
    lay_out(dir);
    const Bytes stream = [&] {
        EXPECT_EQ(run(squeeze(), {dir / "in", dir / "fresh.zx0"}).status, 0);
        return read_file(dir / "fresh.zx0");
    }();

    // A link stays a link: the file it names takes the new contents, a dangling link's name too.
    std::filesystem::create_symlink("keep.zx0", dir.path / "link.zx0");
    std::filesystem::create_symlink("folder/later.zx0", dir.path / "dangling.zx0");
    EXPECT_EQ(run(squeeze(), {dir / "in", dir / "link.zx0"}).status, 0);
    EXPECT_EQ(run(squeeze(), {dir / "in", dir / "dangling.zx0"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.zx0"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "dangling.zx0"));
    EXPECT_EQ(read_file(dir / "keep.zx0"), stream);
    EXPECT_EQ(read_file(dir / "folder/later.zx0"), stream);

    // The old file's permission bits; a new file's those of any new file.
    std::filesystem::permissions(dir.path / "keep.map", std::filesystem::perms(0640));
    std::filesystem::permissions(dir.path / "keep.til", std::filesystem::perms(0604));
    EXPECT_EQ(run(graypng(), {"level", dir / "level.png", dir / "keep.til", dir / "keep.map"}).status, 0);
    EXPECT_EQ(permission_bits(dir / "keep.map"), 0640u);
    EXPECT_EQ(permission_bits(dir / "keep.til"), 0604u);
    EXPECT_EQ(permission_bits(dir / "fresh.zx0"), permission_bits(dir / "empty"));

    // A file of the user's where the new file would go is left as it is.
    write_file(dir / ".keep.bin.new", "the user's own");
    EXPECT_EQ(run(graypng(), {"import", dir / "level.png", dir / "keep.bin"}).status, 0);
    EXPECT_EQ(read_file(dir / ".keep.bin.new"),
              Bytes({'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'o', 'w', 'n'}));
    EXPECT_EQ(read_file(dir / "keep.bin").size(), 9u + 2 * 30 * 128);

    // A device or a pipe is written in place.
    const RunResult piped = run(squeeze(), {dir / "in", "/dev/stdout"}, with_standard_output("|"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), stream);
    EXPECT_EQ(run(graypng(), {"level", dir / "level.png", "/dev/null", dir / "keep.map"}).status, 0);
    // A standard output that the shell opened on a file: written through the shell's descriptor,
    // the same file, not one put in its place.
    write_file(dir / "all.bin", "old");
    const auto inode = [&] {
        struct stat status;
        return stat((dir / "all.bin").c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t before = inode();
    const RunResult redirected = run_native("/bin/sh", {"-c", shell_words({squeeze(), dir / "in", "/dev/stdout"}) +
                                                                  " > " + shell_words({dir / "all.bin"})});
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(read_file(dir / "all.bin"), stream);
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // Nothing is left beside the outputs but the user's own file.
    std::vector<std::string> hidden;
    for (const auto& [name, bytes] : folder_contents(dir))
        if (name[0] == '.')
            hidden.push_back(name);
    EXPECT_EQ(hidden, std::vector<std::string>{".keep.bin.new"});
    EXPECT_EQ(folder_contents(dir).size(), 14u);
}

// Whether this folder's file system takes disk space ahead of a write (fallocate), as the
// programs ask it to for their outputs.
bool takes_space_ahead(const TempDir& dir)
{
    const std::string probe = dir / ".probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    const bool taken = fd >= 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    struct stat status;
    const bool counted = taken && fstat(fd, &status) == 0 && status.st_blocks * 512 >= (1 << 20);
    if (fd >= 0)
        close(fd);
    std::filesystem::remove(probe);
    return counted;
}

// Each program's output takes the disk space of its size and no more: what a program takes ahead
// of its writes is what it writes.
TEST(Outputs, EveryOutputTakesTheDiskSpaceOfItsSize)
{
    if (foreign_programs())
        GTEST_SKIP() << "disk blocks of a POSIX system";
    TempDir dir;
    if (!takes_space_ahead(dir))
        GTEST_SKIP() << "this file system takes no space ahead of a write: nothing to see";
    lay_out(dir);
    write_file(dir / "room.bin", read_file(examples + "/room.bin"));
    write_file(dir / "small", random_bytes(5000, 6));
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {program("varpak", VARPAK_PATH), {"@/small", "@/small.92s"}},
        {program("pelbrix", PELBRIX_PATH), {"@/room.bin", "@/room.spr"}},
        {program("tessor", TESSOR_PATH), {"--map", "@/room.map", "@/room.bin", "@/room.til"}},
        {program("generate", GENERATE_PATH), {"@/in", "@/in.s"}},
        {program("generate", GENERATE_PATH), {"--c", "--record=100", "@/in", "@/in.c"}},
        {program("generate", GENERATE_PATH), {"--named", "@/small", "@/small.s"}},
        {squeeze(), {"@/in", "@/in.zx0"}},
        {graypng(), {"import", "@/level.png", "@/level.bin"}},
        {graypng(), {"level", "@/level.png", "@/level.til", "@/level.map"}},
        {graypng(), {"tiles", "@/level.til", "@/tiles.png"}},
    };
    for (const auto& [path, args] : runs)
        ASSERT_EQ(run(path, in_dir(args, dir)).status, 0) << args[0];
    for (const char* output : {"small.92s", "room.spr", "room.map", "room.til", "in.s", "in.c", "small.s", "in.zx0",
                               "level.bin", "level.til", "level.map", "tiles.png"}) {
        struct stat status;
        ASSERT_EQ(stat((dir / output).c_str(), &status), 0) << output;
        const auto block = static_cast<off_t>(status.st_blksize);
        const off_t whole_blocks = (status.st_size + block - 1) / block * block;
        EXPECT_LE(status.st_blocks * 512, whole_blocks) << output << ": " << status.st_size << " bytes";
    }
}

// Four descriptors: the three standard streams and one file at a time. generate streams its input
// into its output, so it needs both open at once.
TEST(Outputs, EveryProgramRunsOnTheFewestDescriptorsItsFilesNeed)
{
    if (foreign_programs())
        GTEST_SKIP() << "a Windows program has no descriptor limit";
    TempDir dir;
    lay_out(dir);
    write_file(dir / "room.bin", read_file(examples + "/room.bin"));
    ASSERT_EQ(run(graypng(), {"level", dir / "level.png", dir / "old.til", dir / "old.map"}).status, 0);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int descriptors;
    };
    const std::vector<Case> cases = {
        {program("varpak", VARPAK_PATH), {"@/room.bin", "@/room.92s"}, 4},
        {program("pelbrix", PELBRIX_PATH), {"@/room.bin", "@/room.spr"}, 4},
        {program("tessor", TESSOR_PATH), {"@/room.bin", "@/room.til"}, 4},
        {program("generate", GENERATE_PATH), {"@/room.bin", "@/room.s"}, 5},
        {squeeze(), {"@/in", "@/in.zx0"}, 4},
        {graypng(), {"level", "--tiles-from=@/old.til", "@/level.png", "@/new.til", "@/new.map"}, 4},
        {graypng(), {"screen", "@/new.til", "@/new.map", "@/screen.png"}, 4},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.wrapper = {"prlimit", "--nofile=" + std::to_string(c.descriptors), "--"};
        const RunResult r = run(c.program, in_dir(c.args, dir), options);
        EXPECT_EQ(r.status, 0) << c.program << " under " << c.descriptors << ": " << r.out << r.err;
    }
    // The guard: the limit bites, for the one program that needs more.
    RunOptions fewer;
    fewer.wrapper = {"prlimit", "--nofile=4", "--"};
    EXPECT_EQ(run(cases[3].program, in_dir(cases[3].args, dir), fewer).status, 1);
}

// An input through a pipe is read whole, past the 64 KiB of a first read: squeeze's, and each
// of graypng's readers of the kit's files (tiles, a map, sprite frames).
TEST(Inputs, APipeIsReadWhole)
{
    if (foreign_programs())
        GTEST_SKIP() << "a pipe's name (/dev/stdin) of a POSIX system";
    TempDir dir;
    write_file(dir / "in", random_bytes(200000, 8));
    Bytes tiles;
    for (int t = 0; t < 1100; t++) {  // 70,400 bytes
        const Bytes tile = random_bytes(64, static_cast<std::uint32_t>(t));
        tiles.insert(tiles.end(), tile.begin(), tile.end());
    }
    write_file(dir / "tiles", tiles);
    write_file(dir / "two.til", Bytes(tiles.begin(), tiles.begin() + 128));
    Bytes map(256 * 280);  // 71,680 entries
    for (std::size_t k = 0; k < map.size(); k++)
        map[k] = static_cast<unsigned char>(k % 3 == 0);
    write_file(dir / "map", map);
    write_file(dir / "frames", random_bytes(3 * 22000, 9));  // 22,000 masked 8 x 1 frames
    struct Case {
        std::string program, input;
        std::vector<std::string> args;  // "-" stands for the pipe
    };
    const std::vector<Case> cases = {
        {squeeze(), "in", {"-", "@/out"}},
        {graypng(), "tiles", {"tiles", "-", "@/out"}},
        {graypng(), "map", {"screen", "--columns=256", "@/two.til", "-", "@/out"}},
        {graypng(), "frames", {"sheet", "--frame=8x1", "--mask", "-", "@/out"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> by_name = in_dir(c.args, dir), piped = by_name;
        std::replace(by_name.begin(), by_name.end(), std::string("-"), dir / c.input);
        std::replace(piped.begin(), piped.end(), std::string("-"), std::string("/dev/stdin"));
        const RunResult named = run(c.program, by_name);
        ASSERT_EQ(named.status, 0) << c.input << ": " << named.err;
        const Bytes expected = read_file(dir / "out");
        std::vector<std::string> words = {c.program};
        words.insert(words.end(), piped.begin(), piped.end());
        const std::string command = "cat " + shell_words({dir / c.input}) + " | " + shell_words(words);
        const RunResult through_pipe = run_native("/bin/sh", {"-c", command});
        EXPECT_EQ(through_pipe.status, 0) << c.input << ": " << through_pipe.err;
        EXPECT_EQ(read_file(dir / "out"), expected) << c.input;
    }
}

// An input that cannot be opened is refused with the system's own reason.
TEST(Inputs, AnUnopenableInputGivesTheSystemsReason)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    TempDir dir;
    lay_out(dir);
    ASSERT_EQ(run(graypng(), {"level", dir / "level.png", dir / "old.til", dir / "old.map"}).status, 0);
    struct Case {
        std::string program, name;  // its name in messages
        std::vector<std::string> args;
        std::string input;  // the input whose open fails
    };
    const std::vector<Case> cases = {
        {squeeze(), "squeeze", {"@/in", "@/out"}, "in"},
        {graypng(), "graypng", {"import", "@/level.png", "@/out"}, "level.png"},
        {graypng(), "graypng", {"tiles", "@/old.til", "@/out"}, "old.til"},
        {graypng(), "graypng", {"level", "@/level.png", "@/out", "@/out.map"}, "level.png"},
        {graypng(), "graypng", {"level", "--tiles-from=@/old.til", "@/level.png", "@/out", "@/out.map"}, "old.til"},
        {graypng(), "graypng", {"screen", "@/old.til", "@/old.map", "@/out"}, "old.map"},
    };
    const std::pair<const char*, const char*> errors[] = {{"EPERM", "Operation not permitted"},
                                                          {"EACCES", "Permission denied"}};
    for (const Case& c : cases)
        for (const auto& [error, reason] : errors) {
            const RunResult r = run(c.program, in_dir(c.args, dir),
                                    at_calls(dir, c.input, "openat", std::string("openat:error=") + error));
            EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.input;
            EXPECT_EQ(r.err, c.name + ": " + dir / c.input + ": " + reason + "\n") << c.args[0] << " " << c.input;
        }
}

}  // namespace
