// What every program of the kit does alike with its standard streams: descriptors 0-2 kept taken,
// messages out line by line and a lost standard output reported at exit, a failed allocation
// reported, and the silent programs' reports and command line. files.hpp holds the files' names
// and reading, outputs.hpp the outputs put in place.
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

// What a run that ends at once (a failed allocation) does first: the outputs' own clean-up, given
// by the unit that makes them.
void on_abrupt_end(void (*clean_up)());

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
