// What every program of the kit does alike with its standard streams and its files: descriptors
// 0-2 kept taken, messages out line by line and a lost standard output reported at exit, file
// names taken exactly as given (UTF-8 on Windows too), the same-file test, the checked close, and
// outputs that take their new contents only when the run succeeds.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A file's bytes, as every program and its tests hold them.
using Bytes = std::vector<unsigned char>;

// The converters' input buffer: varpak, pelbrix and tessor read at most this much of an input.
constexpr std::size_t input_buffer_size = 65536;

// Call first in main. A closed descriptor 0 to 2 is opened on the null device, so that no file of
// the run takes its number; standard output goes out line by line (unbuffered on Windows); a
// closed pipe fails the write instead of killing the run. At exit, when standard output was
// closed at the start or a write to it failed, report(error) is called with the reason and the
// run ends with status 1; for a program that is silent on success (silent), a closed standard
// output is lost only once put_standard_output writes to it. An allocation that fails where
// nothing catches it (std::bad_alloc) calls out_of_memory() and ends the run with status 1, not
// with an abort.
void open_standard_streams(void (*report)(int error), void (*out_of_memory)(), bool silent = false);

// open_standard_streams for a program silent on success (graypng, squeeze), whose reports go to
// standard error under its name: "NAME: standard output: reason" for a lost standard output,
// "NAME: out of memory" for a failed allocation.
void open_silent_streams(const char* name);

// Such a program's report of a failure, "NAME: file: reason" on standard error: 1, the run's
// exit status.
int report_failure(const char* file, const std::string& reason);

// Writes text to standard output at once; a failure's reason is kept for the report at exit.
void put_standard_output(const char* text);

// An option of such a program, a word without a value: set when it is given; files, when not 0,
// is the number of files the command then takes in place of the program's own.
struct SilentOption {
    const char* name;
    bool* set;
    unsigned files = 0;
};

// Such a program's command line: [OPTION]... [--] FILE... (options before the files, -- ends
// them), --help (or -h) and --version.
struct SilentCommand {
    const char* usage;    // its lines: "Usage: NAME ...", then "       NAME --help | --version"
    const char* about;    // what the help says after the usage and a blank line
    const char* version;  // what --version prints
    std::vector<SilentOption> options;
    unsigned files = 2;  // an input and an output; 1, an input alone
};

// The files of the command line; or, with none, the exit status once it has printed the help or
// the version (0) or what is wrong and the usage (1).
struct FilesLine {
    std::vector<const char*> files;
    int status = 0;
};
FilesLine silent_command_line(int argc, char** argv, const SilentCommand& command);

// The converters' reports: "Error : can't write standard output" on standard error, and
// "Error : memory" on standard output.
void print_lost_standard_output(int error);
void print_out_of_memory();

// The arguments as the program is to use them: argv itself, except on Windows, where they are
// taken from the wide command line as UTF-8, so that a name outside the console's code page is
// not replaced by a look-alike; an argument that cannot be taken exactly becomes empty.
char** program_arguments(int argc, char** argv);

// The last part of a path: what follows the last of separators in it (all of it if none).
const char* last_part(const char* path, const char* separators);

// The path of a name as program_arguments gives it (on Windows, from its UTF-8).
std::filesystem::path file_path(const char* path);

// fopen, for a name as program_arguments gives it (on Windows, the wide call).
std::FILE* open_file(const char* path, const char* mode);

// True when the output names the same regular file as the input, by any path, hard link or
// symbolic link: creating the output would then empty the input.
bool overwrites_input(const char* input_path, const char* output_path);

// True when two names can reach one file: the same existing file by any path or link, or, where a
// name does not exist yet, the same path once made absolute and its links resolved (on Windows, in
// any case, and its folders by their long names).
bool names_one_file(const char* path, const char* other_path);

// Reads at most most bytes of the file at path (a name as program_arguments gives it) into data,
// which grows with what is read, at once to a regular file's length, so that a small input takes
// little memory: 0, or the error number of the failure to open or read it (EIO when the system
// gave none).
int read_file_up_to(const char* path, std::size_t most, Bytes& data);

// The same from a file already open (left open), expected the bytes it is thought to hold (a
// regular file's length; 0 when not known).
int read_stream_up_to(std::FILE* in, std::size_t expected, std::size_t most, Bytes& data);

// Takes the disk space of an output of size bytes about to be written, where the file system
// can, the file's size unchanged: a rebuild onto an existing output is then as quick as onto a
// new one. A failure is ignored: the writes report their own.
void reserve_output(std::FILE* out, std::size_t size);

// Writes size bytes of data to out (reserved first) and closes it: 0 when the write, the flush
// and the close succeeded, else the error number of the first failure (EIO when the system gave
// none).
int write_and_close(std::FILE* out, const void* data, std::size_t size);

// Flushes and closes an output: 0 when every earlier write, the flush and the close succeeded,
// else the error number of the failure (EIO when the system gave none, as for a buffered write
// that failed earlier and whose reason is gone).
int close_output(std::FILE* out);
