// Temp folders, file helpers and a program runner for the end-to-end tests (POSIX).
#include "kit_test.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

// POSIX leaves this for the program to declare. run_with copies the child's environment from it.
extern char** environ;

// mkdtemp replaces the six X in place and creates the folder, so each object has one of its own
// and the pattern must be a string that can be written to.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = std::filesystem::canonical(pattern);  // strace matches canonical paths
}

// The form with an error code does not throw for a file that cannot be removed. An exception from
// a destructor would end the test program.
TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A variable that is set but empty counts as not set.
static std::string env_or(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// This one setting decides between native programs and Windows programs under wine: empty means
// native.
static std::string wine_programs()
{
    return env_or("KIT_WINE_PROGRAMS", "");
}

// With KIT_WINE_PROGRAMS=/w the name tessor gives /w/tessor.exe, and built_path is not used.
std::string program(const std::string& name, const std::string& built_path)
{
    return foreign_programs() ? wine_programs() + "/" + name + ".exe" : built_path;
}

bool foreign_programs()
{
    return !wine_programs().empty();
}

// Without WINEPREFIX the prefix is the folder wineprefix next to the programs' own folder.
static std::string wine_prefix()
{
    return env_or("WINEPREFIX", wine_programs() + "/../wineprefix");
}

std::filesystem::path wine_drive_c()
{
    return foreign_programs() ? std::filesystem::path(wine_prefix()) / "drive_c" : std::filesystem::path();
}

// A file that cannot be opened reads as empty, where read_file throws. run_with counts on this
// when standard output went elsewhere and its capture file was never made.
static std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drops a carriage return only where a line feed follows, so a lone one stays visible to the test:
// "a\r\nb\r" becomes "a\nb\r".
static std::string fold_crlf(const std::string& text)
{
    std::string folded;
    for (std::size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            folded += text[i];
    return folded;
}

RunOptions with_env(std::vector<std::string> env)
{
    RunOptions options;
    options.env = std::move(env);
    return options;
}

RunOptions with_standard_output(std::string where)
{
    RunOptions options;
    options.standard_output = std::move(where);
    return options;
}

// Runs a program to its end and returns its status and both streams. The command line, the
// environment and any pipe are made first, then the child arranges its descriptors and executes
// the program while the parent drains the pipe and waits. Standard error goes to a file, and so
// does standard output unless the options send it elsewhere. What goes wrong in the parent throws;
// what goes wrong in the child before the program starts shows as status 126 or 127.
static RunResult run_with(bool under_wine, const std::string& program_path, const std::vector<std::string>& args,
                          const RunOptions& options)
{
    // A folder apart from the test's own, so that the captured streams never appear among the
    // files a test counts or compares.
    TempDir capture;
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";

    // The wrapper comes first, so that a tool such as prlimit or strace starts wine or the program
    // itself.
    std::vector<std::string> words = options.wrapper;
    if (under_wine)
        words.push_back("wine");
    words.push_back(program_path);
    words.insert(words.end(), args.begin(), args.end());

    // The pointers lead into the strings of words, which must not change from here to the exec.
    // The same holds for env_strings and envp below.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; e++)
        env_strings.emplace_back(*e);
    if (under_wine) {
        env_strings.push_back("WINEDEBUG=-all");
        env_strings.push_back("WINEPREFIX=" + wine_prefix());
    }
    for (const auto& added : options.env)
        env_strings.push_back(added);
    std::vector<char*> envp;
    for (auto& entry : env_strings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Empty sends standard output to the capture file, "-" closes it, "|" is a pipe read to its
    // end, "x" is a pipe nobody reads, and anything else is a path to open.
    const std::string& where = options.standard_output;
    int pipe_ends[2] = {-1, -1};
    const bool piped_out = where == "|" || where == "x";
    if (piped_out && pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe failed");
    // The read end must be gone before the fork, so that neither process holds it and the
    // program's first write finds the pipe broken.
    if (where == "x") {
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
    // The strings and arrays the child uses exist by now, so it has no need to allocate between
    // fork and exec, where a lock held by another thread would stay locked.
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int out = piped_out ? pipe_ends[1]
                  : where == "-"
                      ? -1
                      : open(where.empty() ? out_path.c_str() : where.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int none = open("/dev/null", O_RDONLY);
        // Status 126 says that the child could not be set up, so a test that expects 0 or 1 cannot
        // mistake it for the program's own answer.
        if ((out < 0 && where != "-") || err < 0 || none < 0 || dup2(err, 2) < 0 || dup2(none, 0) < 0)
            _exit(126);
        // Descriptor 1 may already be closed if the test runner was started that way, and EBADF is
        // then the wanted state.
        if (where == "-" ? close(1) != 0 && errno != EBADF : dup2(out, 1) < 0)
            _exit(126);
        if (where == "|")
            close(pipe_ends[0]);
        // Nothing but 0 to 2 is left open for the program, not even what the test runner left
        // open for the test: a run under a descriptor limit has those to itself.
        close_range(3, ~0u, 0);
        // Done after the redirections, which would open these descriptors again. Closing one that
        // is not open ends in 126, so a test that uses "-" must not list 1 here as well.
        for (int fd : options.closed)
            if (close(fd) != 0)
                _exit(126);
        signal(SIGPIPE, SIG_DFL);  // as a shell leaves it: the program must guard itself
        // The capture files are open by now, so the change of folder does not move them. A
        // relative program path, though, is looked up from the new folder.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(126);
        // A name without a slash, such as wine or prlimit, is looked for in the PATH of the test
        // process, not in the one that options.env may add. The call returns only when it fails.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    std::string piped;
    if (where == "|") {
        // While the parent holds a write end, read would never report the end of the output and
        // the loop below would hang.
        close(pipe_ends[1]);
        char chunk[4096];
        // Drained before waitpid: a program that writes more than the pipe holds blocks until
        // somebody reads, and would never exit. An interrupted read is tried again.
        for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
            if (got < 0 && errno != EINTR)
                throw std::runtime_error("reading the pipe failed");
            if (got > 0)
                piped.append(chunk, static_cast<std::size_t>(got));
        }
        close(pipe_ends[0]);
    }
    if (where == "x")
        close(pipe_ends[1]);
    int wait_status = 0;
    if (waitpid(pid, &wait_status, 0) != pid)
        throw std::runtime_error("waitpid failed");

    RunResult result;
    // A program killed by signal 9 gives 137, as in a shell, so a crash cannot pass for the status
    // 1 of a reported failure.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = where == "|" ? piped : slurp(out_path);
    result.err = slurp(err_path);
    // Lets one set of expected texts serve both the native and the Windows programs.
    if (under_wine) {
        result.out = fold_crlf(result.out);
        result.err = fold_crlf(result.err);
    }
    return result;
}

// Each @ becomes the folder's path, so @/out may become /tmp/kit-test-Ab12Cd/out. The search goes
// on behind the inserted path, so an @ within the path itself is not expanded again.
std::string in_dir(std::string text, const TempDir& dir)
{
    const std::string path = dir.path.string();
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += path.size())
        text.replace(at, 1, path);
    return text;
}

std::vector<std::string> in_dir(const std::vector<std::string>& words, const TempDir& dir)
{
    std::vector<std::string> expanded;
    for (const auto& word : words)
        expanded.push_back(in_dir(word, dir));
    return expanded;
}

// The second run is made only when both streams were there to be captured, as silence means
// nothing otherwise. It starts from the files as the first run left them, and its result stands
// whatever it is.
RunResult run(const std::string& program_path, const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult result = run_with(foreign_programs(), program_path, args, options);
    // Status 1 with not a word on either stream is no program's of the kit (each failure says
    // why), but wine on a loaded machine has ended a run so: once, the run is made again, and
    // said so.
    if (foreign_programs() && result.status == 1 && result.out.empty() && result.err.empty() &&
        options.standard_output.empty() && options.closed.empty()) {
        std::printf("wine: %s ended with status 1 and said nothing; run again\n", program_path.c_str());
        result = run_with(true, program_path, args, options);
    }
    return result;
}

// For tools of the system and programs built natively: wine stays out of it even when the kit's
// own programs run under it.
RunResult run_native(const std::string& tool_path, const std::vector<std::string>& args, const RunOptions& options)
{
    return run_with(false, tool_path, args, options);
}

std::string read_file_text(const std::string& path)
{
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A missing file throws instead of reading as empty, so a test cannot take an output that was
// never made for an empty one.
Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. A failed open leaves the stream in its failed state, so the one
// check covers opening as well as writing.
void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::string& text)
{
    write_file(path, Bytes(text.begin(), text.end()));
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes with any library.
// Each byte is the top 8 bits of one 32-bit number.
Bytes random_bytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(generator() >> 24);
    return bytes;
}

// Nine bytes of header, then the two planes. Width and height take one byte each, so 256 would be
// stored as 0, and byte 8 stays 0. The planes are not measured against width times height, so a
// test can also build a file whose sizes disagree.
Bytes grayscale_file(unsigned width, unsigned height, const Bytes& plane1, const Bytes& plane2)
{
    static const unsigned char maker[6] = {'D', 'M', 'R', 'B', 0x02, 0x00};  // bytes the programs never read
    Bytes file(9 + plane1.size() + plane2.size(), 0);
    std::copy(maker, maker + 6, file.begin());
    file[6] = static_cast<unsigned char>(width);
    file[7] = static_cast<unsigned char>(height);
    std::copy(plane1.begin(), plane1.end(), file.begin() + 9);
    std::copy(plane2.begin(), plane2.end(), file.begin() + 9 + static_cast<std::ptrdiff_t>(plane1.size()));
    return file;
}

// Empty where there is no strace; tests that need it ask for that first.
std::string strace_path()
{
    return KIT_STRACE;
}

// Runs the program under strace, which makes chosen calls on one path fail. With inject
// "openat:error=EACCES:when=2" the second openat of that path fails and the others go through. The
// trace goes to a file, which keeps strace's lines out of the standard error the tests compare.
RunOptions with_failing_calls(const std::string& path, const std::string& traced, const std::string& inject,
                              const std::string& trace_file)
{
    RunOptions options = with_env({"ASAN_OPTIONS=detect_leaks=0"});  // the leak checker cannot run under ptrace
    options.wrapper = {strace_path(),     "-f", "-qq", "-o", trace_file, "-P", path, "-e", "trace=" + traced, "-e",
                       "inject=" + inject};
    return options;
}

// Every regular file in the folder but @/out (and its links), with its bytes.
static std::vector<std::pair<std::string, Bytes>> snapshot_inputs(const TempDir& dir)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        std::error_code ignored;
        // The comparison is by file, not by name, so a hard link to out is left out too. With the
        // error code, a folder that has no out does not throw.
        if (entry.is_symlink() || !entry.is_regular_file() ||
            std::filesystem::equivalent(entry.path(), dir.path / "out", ignored))
            continue;
        files.emplace_back(entry.path().filename().string(), read_file(entry.path().string()));
    }
    // The order in which a folder lists its files is not specified, and two snapshots are compared
    // as lists.
    std::sort(files.begin(), files.end());
    return files;
}

// Runs each case in a fresh folder and checks the message, the status, what became of @/out and
// that the other files kept their bytes. Both public forms end here and differ in the stream that
// carries the message; a banner is expected only on standard output.
static void run_failures(const std::string& program_path, const std::string& banner, bool on_stderr,
                         const std::vector<FailureCase>& cases, void (*prepare)(const TempDir&),
                         const std::string& folder_unopenable)
{
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.path / "folder");
        // Contents from before the run make it visible whether the program left its output alone
        // or emptied it.
        write_file(dir / "out", "previous contents");
        prepare(dir);
        // Taken after prepare, so that the files it lays out are among those that must not change.
        const auto inputs = snapshot_inputs(dir);

        // Under wine a case that names the folder is refused as the folder is opened, so it gets a
        // message of its own and the output must be untouched, whatever the case says of it.
        const bool unopenable =
            foreign_programs() && std::find(c.args.begin(), c.args.end(), "@/folder") != c.args.end();
        const RunResult r = run(program_path, in_dir(c.args, dir));
        const std::string message = in_dir(unopenable ? folder_unopenable : c.message, dir);
        EXPECT_EQ(r.out, on_stderr ? "" : banner + message) << c.what;
        EXPECT_EQ(r.err, on_stderr ? message : "") << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        const Bytes out = read_file(dir / "out");
        const bool emptied = c.output == OutputAfter::empty && !unopenable;
        EXPECT_EQ(std::string(out.begin(), out.end()), emptied ? "" : "previous contents") << c.what;
        EXPECT_EQ(snapshot_inputs(dir), inputs) << c.what;
    }
}

// Reads one case from each file: a "# " line that says what it is, perhaps "! emptied", one
// argument a line, "---", then the message. So "# no input\n@/x\n---\nError\n" gives the name "no
// input", the argument @/x and the message "Error\n".
std::vector<FailureCase> failure_cases_in(const std::string& folder, const std::string& usage)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<FailureCase> cases;
    for (const auto& file : files) {
        const std::string text = slurp(file.string());
        // rule is the line feed in front of the dashes: the arguments end at rule + 1 and the
        // message starts at rule + 5.
        const std::size_t first_line = text.find('\n'), rule = text.find("\n---\n");
        if (text.rfind("# ", 0) != 0 || first_line == std::string::npos || rule == std::string::npos)
            throw std::runtime_error("a golden case that is no case: " + file.string());
        FailureCase c{text.substr(2, first_line - 2), {}, text.substr(rule + 5), OutputAfter::untouched};
        std::size_t at = first_line + 1;
        if (text.compare(at, 10, "! emptied\n") == 0) {
            c.output = OutputAfter::empty;
            at += 10;
        }
        // With no argument lines both positions are the same line feed, at is already rule + 1 and
        // the loop does not run. An empty line gives an empty argument.
        for (; at < rule + 1;) {
            const std::size_t end = text.find('\n', at);
            c.args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // The eight characters replaced include the line feed, so the usage text must bring its
        // own. Only the first place is filled in.
        if (const std::size_t place = c.message.find("{usage}\n"); place != std::string::npos)
            c.message.replace(place, 8, usage);
        cases.push_back(c);
    }
    // A loop over no cases would let the test pass without having checked anything.
    if (cases.empty())
        throw std::runtime_error("no golden cases in " + folder);
    return cases;
}

void expect_failures(const std::string& program_path, const std::string& banner, const std::vector<FailureCase>& cases,
                     void (*prepare)(const TempDir&), const std::string& folder_unopenable)
{
    run_failures(program_path, banner, false, cases, prepare, folder_unopenable);
}

void expect_failures_on_stderr(const std::string& program_path, const std::vector<FailureCase>& cases,
                               void (*prepare)(const TempDir&), const std::string& folder_unopenable)
{
    run_failures(program_path, "", true, cases, prepare, folder_unopenable);
}

// Gives a program its own input as output and expects a refusal that leaves the image as it was.
// In the messages % stands for the input's name as the command line spelled it.
void expect_refusals_keep_the_input(const std::string& program_path, const std::string& banner,
                                    const std::vector<RefusalCase>& cases)
{
    // Input first, output second: the same name twice, a symbolic link on either side, and a hard
    // link, which comparing resolved paths would not reveal.
    const std::vector<std::vector<std::string>> spellings = {
        {"@/image", "@/image"}, {"@/image", "@/soft"}, {"@/soft", "@/image"}, {"@/image", "@/hard"}};
    for (const auto& c : cases) {
        for (const auto& spelling : spellings) {
            TempDir dir;
            write_file(dir / "image", c.image);
            std::filesystem::create_hard_link(dir.path / "image", dir.path / "hard");
            std::filesystem::create_symlink(dir.path / "image", dir.path / "soft");
            const auto args = in_dir(spelling, dir);
            const std::string what = std::string(c.what) + ", " + spelling[0] + " onto " + spelling[1];
            std::string message = c.message;
            for (std::size_t at = 0; (at = message.find('%', at)) != std::string::npos; at += args[0].size())
                message.replace(at, 1, args[0]);

            const RunResult r = run(program_path, args);
            EXPECT_EQ(r.out, banner + message) << what;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(read_file(dir / "image"), c.image) << what;
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path))
                files++;
            // The image and its two links: a temporary file left behind would make a fourth.
            EXPECT_EQ(files, 3u) << what;
        }
    }
}

// Losing standard output must end in the same message and status 1 whether the work itself
// succeeds or fails. After a run that would have succeeded, check looks at the folder.
void expect_lost_standard_output_reported(const std::string& program_path, const std::vector<std::string>& args,
                                          const std::vector<std::string>& failing_args, void (*prepare)(const TempDir&),
                                          void (*check)(const TempDir&))
{
    for (const std::string where : {"/dev/full", "-", "x"}) {
        for (const bool succeeds : {true, false}) {
            TempDir dir;
            prepare(dir);
            const RunResult r =
                run(program_path, in_dir(succeeds ? args : failing_args, dir), with_standard_output(where));
            const std::string what = std::string(succeeds ? "a run that succeeds" : "a run that fails") +
                                     ", standard output " +
                                     (where == "-"   ? "closed"
                                      : where == "x" ? "a closed pipe"
                                                     : where);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, "Error : can't write standard output\n") << what;
            if (succeeds)
                check(dir);
        }
    }
}

// Goes on behind each replacement, so an occurrence of from inside to is left alone. from must
// hold at least one character.
static std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Runs the program once with plain names, then with each special name, and expects the same output
// bytes and the same text apart from the names. Files under the look-alike names lie beside the
// real ones and would give away a program that reads or writes under a converted name.
void expect_names_taken_exactly(const std::string& program_path, const std::vector<std::string>& args,
                                const Bytes& input)
{
    // Latin letters outside the Western code page, full-width Latin and Greek fall back to ASCII
    // look-alikes; Cyrillic and Chinese to question marks, which no file name can hold.
    struct Name {
        const char* name;
        const char* look_alike;
    };
    const Name names[] = {{"ā", "a"},       {"ōē", "oe"}, {"čł", "cl"}, {"Ａ", "A"},
                          {"σδπΩ", "sdpO"}, {"дом", ""},  {"中文", ""}};
    // Puts the two file names in place of IN and OUT in the arguments: for the base "plain", IN
    // becomes the folder's plain.in and OUT its plain.out.
    const auto words = [&](const TempDir& dir, const std::string& base) {
        std::vector<std::string> expanded;
        for (const auto& word : in_dir(args, dir))
            expanded.push_back(replaced(replaced(word, "IN", dir / (base + ".in")), "OUT", dir / (base + ".out")));
        return expanded;
    };
    // A UTF-8 locale, so that wine hands the names to the Windows program as they are.
    const RunOptions options = with_env({"LC_ALL=C.UTF-8"});
    TempDir plain_dir;
    write_file(plain_dir / "plain.in", input);
    const RunResult plain = run(program_path, words(plain_dir, "plain"), options);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const Bytes expected = read_file(plain_dir / "plain.out");
    const std::string plain_in = plain_dir / "plain.in", plain_out = plain_dir / "plain.out";

    for (const auto& n : names) {
        TempDir dir;
        write_file(dir / (std::string(n.name) + ".in"), input);
        const std::string decoy_in = dir / (std::string(n.look_alike) + ".in");
        const std::string decoy_out = dir / (std::string(n.look_alike) + ".out");
        if (*n.look_alike != '\0') {
            write_file(decoy_in, "another file");
            write_file(decoy_out, "another file");
        }
        const RunResult r = run(program_path, words(dir, n.name), options);
        const std::string in = dir / (std::string(n.name) + ".in"), out = dir / (std::string(n.name) + ".out");
        EXPECT_EQ(r.status, 0) << n.name << ": " << r.out << r.err;
        // The plain run's text with its two names exchanged is what this run must print, so a name
        // that was mangled on its way to the screen fails here.
        EXPECT_EQ(r.out, replaced(replaced(plain.out, plain_in, in), plain_out, out)) << n.name;
        EXPECT_EQ(r.err, "") << n.name;
        EXPECT_TRUE(std::filesystem::exists(out) && read_file(out) == expected) << n.name;
        if (*n.look_alike != '\0') {
            // The first decoy is held against its known text and the second against the first,
            // which shows both untouched.
            EXPECT_EQ(read_file(decoy_in), Bytes({'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}))
                << n.name;
            EXPECT_EQ(read_file(decoy_out), read_file(decoy_in)) << n.name;
        }
    }
}

// Names with contents, sorted so that two listings can be compared. Unlike snapshot_inputs it
// includes out, links and folders.
std::vector<std::pair<std::string, Bytes>> folder_contents(const TempDir& dir)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        Bytes bytes;
        // Asked first because is_regular_file follows links. A link is recorded by its target's
        // name, so replacing it with a copy of the file shows as a change.
        if (entry.is_symlink()) {
            const std::string target = std::filesystem::read_symlink(entry.path()).string();
            bytes.assign(target.begin(), target.end());
        } else if (entry.is_regular_file()) {
            bytes = read_file(entry.path().string());
        }
        files.emplace_back(entry.path().filename().string(), bytes);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// For each sweep, fails the first matching system call, then the second and so on, until a run
// gets by without a failure. Each failure must be reported with status 1 and leave the input as it
// was, and the whole folder too where that is asked for.
std::size_t expect_faults_reported(const std::string& program_path, const std::vector<std::string>& args,
                                   const std::vector<FaultSweep>& sweeps, void (*prepare)(const TempDir&),
                                   const std::string& input, bool whole_folder)
{
    std::size_t injected = 0;
    // Kept out of the run's folder, where the trace would count as a changed file.
    TempDir trace_dir;
    const std::string trace = trace_dir / "trace";
    for (const auto& sweep : sweeps) {
        TempDir dir;
        prepare(dir);
        const Bytes original = read_file(dir / input);
        const auto laid_out = folder_contents(dir);
        std::size_t calls = 0;
        for (int call = 1; call < 100000; call++) {
            // The folder is reused from run to run, so prepare must be able to lay its files out
            // over what the last run left.
            prepare(dir);
            const RunOptions options =
                with_failing_calls(dir / sweep.file, sweep.syscall,
                                   sweep.syscall + ":error=" + sweep.error + ":when=" + std::to_string(call), trace);
            const RunResult result = run(program_path, in_dir(args, dir), options);
            // strace marks each call it made fail. With 7 matching calls the eighth run has no
            // mark, so calls stays at 7 and the sweep ends.
            if (slurp(trace).find("(INJECTED)") == std::string::npos)
                break;  // the program made fewer such calls
            calls++;
            const std::string fault = sweep.syscall + " #" + std::to_string(call) + " on " + sweep.file;
            EXPECT_EQ(result.out, in_dir(sweep.output, dir)) << fault;
            EXPECT_EQ(result.err, in_dir(sweep.errors, dir)) << fault;
            EXPECT_EQ(result.status, 1) << fault;
            EXPECT_EQ(read_file(dir / input), original) << fault;
            if (whole_folder) {
                EXPECT_EQ(folder_contents(dir), laid_out) << fault;
            }
        }
        // A sweep that never hit its file would otherwise pass without having tested a failure.
        EXPECT_GT(calls, 0u) << "no " << sweep.syscall << " on " << sweep.file << " to fail";
        std::printf("fault sweep: %zu failed %s calls on %s\n", calls, sweep.syscall.c_str(), sweep.file.c_str());
        injected += calls;
    }
    return injected;
}

// Fails malloc when it is asked for exactly 65536 bytes; other sizes, and calloc or realloc, go
// through.
RunOptions failing_input_buffer()
{
    return with_env({std::string("LD_PRELOAD=") + KIT_FAIL_MALLOC_LIBRARY, "FAIL_MALLOC_SIZE=65536"});
}

// GCC defines the macro and Clang answers through __has_feature. The inner test has a line of its
// own because a compiler without __has_feature could not parse it.
static bool built_with_asan()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The preloaded library needs a native program that is linked dynamically, and the address
// sanitizer brings a malloc of its own.
bool can_fail_input_buffer()
{
    return !built_with_asan() && !foreign_programs() && !KIT_STATIC_PROGRAMS;
}

// Meant for RunOptions::wrapper. The "--" ends prlimit's own options, so those of the program
// reach the program.
std::vector<std::string> address_space_limit(unsigned long bytes)
{
    return {"prlimit", "--as=" + std::to_string(bytes), "--"};
}

// The address sanitizer reserves a huge range of addresses at the start and could not run under
// such a limit.
bool can_limit_address_space()
{
    return !built_with_asan() && !foreign_programs();
}

// Counts the allocations of a clean run, then repeats the run with the first one failing, then the
// second, and so on. Each run must either still produce the right output or end with status 1, a
// message that reported accepts and no partial output. The result is the number of allocations
// failed.
std::size_t expect_allocation_failures_reported(const std::string& program_path, const std::vector<std::string>& args,
                                                void (*prepare)(const TempDir&), const std::string& output,
                                                bool (*reported)(const RunResult&), Bytes (*comparable)(Bytes output))
{
    // Without a comparable function the bytes are compared as they are.
    const auto compared = [comparable](Bytes bytes) { return comparable != nullptr ? comparable(bytes) : bytes; };
    // Every run in its own folder, with the names relative to it, so that no output holds the folder.
    const auto in_folder = [](const TempDir& dir, std::vector<std::string> env) {
        env.push_back(std::string("LD_PRELOAD=") + KIT_FAIL_MALLOC_LIBRARY);
        RunOptions options = with_env(std::move(env));
        options.directory = dir.path.string();
        return options;
    };
    TempDir clean;
    prepare(clean);
    const std::string count_file = clean / ".count";
    // The library writes its count as the program exits normally, so this run must succeed for the
    // sweep to know its length.
    const RunResult clean_run = run(program_path, args, in_folder(clean, {"FAIL_MALLOC_COUNT=" + count_file}));
    EXPECT_EQ(clean_run.status, 0) << clean_run.out << clean_run.err;
    const Bytes expected = compared(read_file(clean / output));
    const Bytes count_text = read_file(count_file);
    const std::size_t allocations =
        std::strtoul(std::string(count_text.begin(), count_text.end()).c_str(), nullptr, 10);

    // What the run says when it has no input. An allocation that fails as the input is opened may
    // end the same way; most must not, or the sweep never reached the allocations it is to fail.
    TempDir empty;
    const RunResult unprepared = run(program_path, args, in_folder(empty, {}));
    EXPECT_NE(unprepared.status, 0);

    // The names are taken from a folder no program has run in, since the clean one holds an output
    // by now.
    std::set<std::string> laid_out;
    {
        TempDir prepared;
        prepare(prepared);
        for (const auto& entry : std::filesystem::directory_iterator(prepared.path))
            laid_out.insert(entry.path().filename().string());
    }
    std::size_t calls = 0, past_the_input = 0;
    // One step beyond the count, to catch a run that allocates more. With 40 allocations, calls 1
    // to 40 leave a mark and 41 does not, so calls ends at 40; a mark at 41 would make it 41 and
    // fail the comparison below.
    for (std::size_t call = 1; call <= allocations + 1; call++) {
        TempDir dir;
        prepare(dir);
        const std::string mark = dir / ".failed";
        const RunResult r =
            run(program_path, args,
                in_folder(dir, {"FAIL_MALLOC_CALL=" + std::to_string(call), "FAIL_MALLOC_MARK=" + mark}));
        if (!std::filesystem::exists(mark))
            break;  // the program made fewer allocations
        calls++;
        const std::string what =
            "allocation #" + std::to_string(call) + " of " + std::to_string(allocations) + " failed";
        if (r.out != unprepared.out || r.err != unprepared.err)
            past_the_input++;
        // A program may get by without the memory it was refused, but then its output must be as
        // good as the clean run's.
        if (r.status == 0) {
            EXPECT_EQ(compared(read_file(dir / output)), expected) << what;
        } else {
            EXPECT_EQ(r.status, 1) << what << ": " << r.out << r.err;
            // An output that was opened and is still empty passes; one with any bytes in it does
            // not.
            EXPECT_FALSE(std::filesystem::exists(dir.path / output) && read_file(dir / output) != Bytes{})
                << what << ": an output was left";
            for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
                const std::string name = entry.path().filename().string();
                // A converter's second output is emptied as it opens, as its first is.
                const bool emptied = name[0] != '.' && read_file(entry.path().string()).empty();
                EXPECT_TRUE(name == output || name == ".failed" || laid_out.count(name) != 0 || emptied)
                    << what << ": " << name << " was left";
            }
            EXPECT_TRUE(reported(r)) << what << ": " << r.out << r.err;
        }
    }
    // The guard: every allocation of the clean run was failed in turn, and no more.
    EXPECT_GT(allocations, 0u);
    EXPECT_EQ(calls, allocations) << "the failing runs made other allocations than the clean run";
    // Strictly more than half: of 40 failing runs at least 21 must end otherwise than the run
    // without input did.
    EXPECT_GT(2 * past_the_input, calls) << "most failing runs ended as a run without its input";
    std::printf("allocation sweep: %zu of %zu allocations failed in turn, %zu past the input\n", calls, allocations,
                past_the_input);
    return calls;
}

// Starts the program with some of its standard descriptors closed, where the next file it opens
// could take the number of a standard stream. check looks at the written files in the cases that
// are to succeed in writing them.
void expect_closed_descriptors_handled(const std::string& program_path, const std::vector<std::string>& args,
                                       void (*prepare)(const TempDir&), void (*check)(const TempDir&),
                                       const std::string& out, bool silent)
{
    if (foreign_programs())
        GTEST_SKIP() << "a Windows program has no descriptors to close";
    struct Case {
        const char* what;
        std::string standard_output;
        std::vector<int> closed;
        std::vector<std::string> wrapper;
        int status;
        bool written;
    };
    // A program that prints nothing has nothing to lose when all three are closed, hence the 0 for
    // silent. A limit of two allows descriptors 0 and 1: /dev/null holds 0, which leaves one for
    // input and output together, so nothing can be written.
    const Case cases[] = {
        {"standard input and error closed", "", {0, 2}, {}, 0, true},
        {"all three closed", "-", {0, 2}, {}, silent ? 0 : 1, true},
        {"at most two descriptors, standard output and error closed",
         "-",
         {2},
         {"prlimit", "--nofile=2", "--"},
         1,
         false},
    };
    for (const auto& c : cases) {
        // The address sanitizer's runtime needs descriptors of its own, and spins without them.
        if (!c.wrapper.empty() && built_with_asan())
            continue;
        TempDir dir;
        prepare(dir);
        RunOptions options = with_standard_output(c.standard_output);
        options.closed = c.closed;
        options.wrapper = c.wrapper;
        const RunResult r = run(program_path, in_dir(args, dir), options);
        EXPECT_EQ(r.status, c.status) << c.what;
        // Where standard output was closed there is no captured text to compare.
        if (c.standard_output.empty()) {
            EXPECT_EQ(r.out, in_dir(out, dir)) << c.what;
        }
        if (c.written)
            check(dir);
    }
}

// Converts an image onto itself while the second attempt to open it is refused. The program must
// say so and leave the image's bytes alone, which it could not if it had emptied the file before
// it was sure of the output.
void expect_unopenable_output_onto_itself(const std::string& program_path, const std::string& banner,
                                          const Bytes& image)
{
    if (foreign_programs() || strace_path().empty())
        GTEST_SKIP() << "needs strace and a native program";
    TempDir dir;
    write_file(dir / "image", image);
    const RunOptions options = with_failing_calls(dir / "image", "openat", "openat:error=EACCES:when=2");
    const auto r = run(program_path, {dir / "image", dir / "image"}, options);
    EXPECT_EQ(r.out, banner + "Error : can't open " + dir / "image" + " \n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "image"), image);
}

// Help and version text that cannot be delivered must end in status 1, with the program's name and
// the system's reason on standard error.
void expect_lost_help_reported(const std::string& program_path, const std::string& name)
{
    struct Case {
        const char* where;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/full", "No space left on device"},
        {"-", "Bad file descriptor"},  // closed: nothing may stand in for it unseen
        {"x", "Broken pipe"},          // a pipe whose reader has gone
    };
    for (const auto& c : cases)
        for (const char* option : {"--help", "--version"}) {
            const RunResult r = run(program_path, {option}, with_standard_output(c.where));
            // Onto the broken pipe this also shows that the program outlived SIGPIPE: killed by
            // it, the status would be 128 + 13 = 141.
            EXPECT_EQ(r.status, 1) << option << " onto " << c.where;
            EXPECT_EQ(r.err, name + ": standard output: " + c.reason + "\n") << option << " onto " << c.where;
        }
}
