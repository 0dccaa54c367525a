// What the end-to-end tests share: a temp folder per test, file helpers, and a way to run one of
// the kit's programs (optionally behind a wrapper such as strace or wine) and capture what it did.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "streams.hpp"

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct RunResult {
    int status;       // exit status, or 128 + signal number
    std::string out;  // standard output, its CR LF line ends folded to LF under wine
    std::string err;  // standard error, its CR LF line ends folded to LF under wine
};

struct RunOptions {
    std::vector<std::string> env;      // "NAME=value" entries added to the environment
    std::vector<std::string> wrapper;  // words in front of the program, e.g. {"strace", "-o", ...}
    // Where standard output goes: "" a file captured in out, "|" a pipe captured in out,
    // "-" nowhere (the descriptor closed), "x" a pipe whose reading end is closed before the run,
    // or the path of a file such as /dev/full.
    std::string standard_output;
    std::string directory;    // where the program runs; "" the test's own working folder
    std::vector<int> closed;  // descriptors 0 or 2 closed for the program, as `<&- 2>&-` leaves them
};

// The program's path: the build's, or NAME.exe in KIT_WINE_PROGRAMS when that names the folder
// of a Windows build, whose programs then run under wine (with WINEPREFIX beside that folder).
std::string program(const std::string& name, const std::string& built_path);

// True when the programs are the Windows build, run under wine.
bool foreign_programs();

// The Windows program's view of the C: drive of the wine prefix, or empty.
std::filesystem::path wine_drive_c();

RunOptions with_env(std::vector<std::string> env);
RunOptions with_standard_output(std::string where);

// Runs one of the kit's programs, under wine for a Windows build.
RunResult run(const std::string& program_path, const std::vector<std::string>& args, const RunOptions& options = {});

// Runs a tool of this machine (an assembler, say), never under wine.
RunResult run_native(const std::string& tool_path, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// text with every '@' replaced by the folder's path, for tables of cases written before the folder.
std::string in_dir(std::string text, const TempDir& dir);
std::vector<std::string> in_dir(const std::vector<std::string>& words, const TempDir& dir);

Bytes read_file(const std::string& path);
std::string read_file_text(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
void write_file(const std::string& path, const std::string& text);
Bytes random_bytes(std::size_t count, std::uint32_t seed);

// A two-plane image file: header (width at byte 6, height at byte 7), plane 1, plane 2.
Bytes grayscale_file(unsigned width, unsigned height, const Bytes& plane1, const Bytes& plane2);

// What a failing run leaves of an existing output file @/out.
enum class OutputAfter { untouched, empty };

struct FailureCase {
    std::string what;
    std::vector<std::string> args;  // '@' stands for the test folder
    std::string message;            // standard output after the banner; '@' as above
    OutputAfter output;
};

// The cases of a folder of golden files, in the order of their names: a file is a case, "# what"
// on its first line, "! emptied" on the next for a case that leaves the output empty (else it is
// left as it was), then its arguments one a line ('@' for the test folder), "---", and then what
// it prints after the banner, where "{usage}" stands for usage.
std::vector<FailureCase> failure_cases_in(const std::string& folder, const std::string& usage);

// Runs each case in a fresh folder that prepare() lays out, with @/out holding other bytes and
// @/folder a folder, and expects the banner and the message, nothing on standard error, exit
// status 1, @/out as the case says, and every other file as prepare() left it. A Windows program
// cannot open a folder at all: for it, a case reading @/folder expects folder_unopenable instead,
// with @/out untouched.
void expect_failures(const std::string& program_path, const std::string& banner, const std::vector<FailureCase>& cases,
                     void (*prepare)(const TempDir&), const std::string& folder_unopenable);

// The same for a program that is silent on standard output and reports on standard error:
// each case's message is then all of standard error.
void expect_failures_on_stderr(const std::string& program_path, const std::vector<FailureCase>& cases,
                               void (*prepare)(const TempDir&), const std::string& folder_unopenable);

// A fault sweep: every call of syscall (read, write, close) on the file name in the test folder
// is made to fail with error (EIO, ENOSPC), one call a run, until a run reaches no further call.
struct FaultSweep {
    std::string file;     // name in the test folder
    std::string syscall;  // read, write or close
    std::string error;    // EIO, ENOSPC
    std::string output;   // what every such run prints on standard output; '@' the test folder
    std::string errors;   // and on standard error
};

// Runs the sweeps on the program (args may hold '@'), with prepare() laying out the folder before
// each run, and expects every run to exit with 1 and print its output, leaving the input (the file
// named input) as prepare() wrote it. With whole_folder, every run leaves the whole folder as
// prepare() laid it out: no output changed, no file beside them. Returns the number of faults
// injected.
std::size_t expect_faults_reported(const std::string& program_path, const std::vector<std::string>& args,
                                   const std::vector<FaultSweep>& sweeps, void (*prepare)(const TempDir&),
                                   const std::string& input, bool whole_folder = false);

// Every file in the folder, its links as links, with its bytes (a link's: where it points).
std::vector<std::pair<std::string, Bytes>> folder_contents(const TempDir& dir);

// An image that the program refuses, given as its own output by several spellings of one file.
struct RefusalCase {
    const char* what;
    Bytes image;
    std::string message;  // standard output after the banner; '%' stands for the input argument
};

// Runs each case with the image as input and the same file as output (the same path, a symbolic
// link either way, a hard link), and expects the message, exit status 1, and the image byte for
// byte as it was, with no other file created.
void expect_refusals_keep_the_input(const std::string& program_path, const std::string& banner,
                                    const std::vector<RefusalCase>& cases);

// Runs the program with standard output on /dev/full, closed, and on a pipe that nobody reads:
// once with args, which succeed, after which check() sees the folder that prepare() laid out, and
// once with failing_args. Every run must exit with 1 and say on standard error that standard
// output was lost: a closed pipe does not kill the run before it has written its output.
void expect_lost_standard_output_reported(const std::string& program_path, const std::vector<std::string>& args,
                                          const std::vector<std::string>& failing_args, void (*prepare)(const TempDir&),
                                          void (*check)(const TempDir&));

// For a program silent on success: --help and --version onto /dev/full, a closed descriptor and a
// pipe nobody reads each end with status 1 and "NAME: standard output: reason" on standard error.
void expect_lost_help_reported(const std::string& program_path, const std::string& name);

// Runs the program (args with "@" for the test folder, "IN" and "OUT" for its files) on input,
// first under plain names, then under names in several scripts, each beside the look-alike file
// that a Windows code page's best fit would make of its name. Every run must succeed and print
// what the plain run printed, with the names in place; the output must be the plain run's bytes,
// and no look-alike may be read or changed.
void expect_names_taken_exactly(const std::string& program_path, const std::vector<std::string>& args,
                                const Bytes& input);

// Runs the program (args with '@') in a folder that prepare() lays out with descriptors closed, as
// a careless caller leaves them: with standard input and error closed it must succeed, print what
// it prints with all three open (out), and check() must hold; with all three closed as well it
// writes its output still (check() holds) and exits with 1 if it prints anything, else 0 (silent);
// and under a limit of two descriptors, with standard output and error closed, it exits with 1.
void expect_closed_descriptors_handled(const std::string& program_path, const std::vector<std::string>& args,
                                       void (*prepare)(const TempDir&), void (*check)(const TempDir&),
                                       const std::string& out, bool silent);

// Runs the converter with the image as its input and its output, the output's open (the second
// open of the file) failed by strace: it must say it cannot open the file, exit with 1, and leave
// the image as it was. Skipped without strace or for a Windows program.
void expect_unopenable_output_onto_itself(const std::string& program_path, const std::string& banner,
                                          const Bytes& image);

// strace, for the fault sweeps: its path, or empty (then the sweeps are skipped; a build
// configured with KIT_REQUIRE_PEERS, as make check and CI are, fails without it).
std::string strace_path();

// A run under strace that traces the calls in traced (strace's -e trace= form) on path alone and
// fails those that inject names (its -e inject= form), writing its trace to trace_file.
RunOptions with_failing_calls(const std::string& path, const std::string& traced, const std::string& inject,
                              const std::string& trace_file = "/dev/null");

// Options under which the program's 64 KiB input buffer cannot be allocated: an LD_PRELOAD
// library whose malloc fails for that one size. It works only where can_fail_input_buffer(): not
// under the address sanitizer, which owns malloc, nor under wine, nor in static programs.
RunOptions failing_input_buffer();
bool can_fail_input_buffer();

// A wrapper that runs a program with at most this many bytes of address space (prlimit --as), and
// whether it can: not under the address sanitizer, whose shadow memory needs terabytes of it, nor
// under wine.
std::vector<std::string> address_space_limit(unsigned long bytes);
bool can_limit_address_space();

// Runs the program in a folder that prepare() lays out (args: names relative to it) with its Nth allocation (malloc,
// calloc or realloc) failing, for every N that a clean run makes. Every run must either exit with 0 and leave the file
// named output as the clean run leaves it, or exit with 1, leave no such file but an empty one and no other file
// beside what prepare() laid out, and say so: reported(result) holds. The sweep fails when the runs made fewer
// allocations than the clean run, or when one ended as a run without its input does: it would not have tested what it
// claims. comparable, if given, blanks what may differ between runs (a date). Returns the number of runs. Only where
// can_fail_input_buffer().
std::size_t expect_allocation_failures_reported(const std::string& program_path, const std::vector<std::string>& args,
                                                void (*prepare)(const TempDir&), const std::string& output,
                                                bool (*reported)(const RunResult&),
                                                Bytes (*comparable)(Bytes output) = nullptr);
