// Files and their names as every program of the kit takes them: the arguments exactly as given
// (UTF-8 on Windows too), paths and their parts, the same-file tests, inputs read whole, and the
// checked close of an output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include "streams.hpp"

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

// A name's extension: its last part's (after the last / or \) last '.' and what follows it, in
// lower case (".tmx"); empty when it has none.
std::string extension_of(const std::string& path);

// A file named in another, relative to that one's folder: name itself when it is a whole path.
std::string beside(const std::string& file, const std::string& name);
