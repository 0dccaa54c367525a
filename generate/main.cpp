// generate: writes the bytes of any file as 68000 assembler source, " dc.l " lines of eight
// long words for each 32 bytes and " dc.b " lines for the last few, streaming any length; with
// --name (or --named, the file's own name), between a label and its end and size; with --c, as a
// C array instead.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dc_text.hpp"
#include "files.hpp"
#include "streams.hpp"

// Blocks of 256 KiB read at a time. The text goes out in whole 256 KiB pieces, which the file
// takes a page at a time, and what follows the last whole piece waits at the front of the buffer
// for the next block's text: few writes, and a block and its text stay in the cache.
constexpr std::size_t block_size = 8192 * long_line_bytes;
constexpr std::size_t write_unit = 262144;
static_assert(block_size % long_line_bytes == 0 && block_size % c_bytes_a_line == 0, "only the last block is short");
static unsigned char input_block[block_size];
static char
    text_block[write_unit + std::max(dc_text_bound(block_size), c_text_bound(block_size)) + dc_text_slack + max_tail];

// The input's length where it is a regular file, known before it is read; else -1.
static long long file_length(const char* path)
{
    std::error_code error;
    const std::filesystem::path file = file_path(path);
    if (!std::filesystem::is_regular_file(file, error))
        return -1;
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<long long>(size);
}

using Conversion = std::size_t (*)(const unsigned char* data, std::size_t n, char* out);

// The lines after the text, which take the input's length: labelled_tail or c_tail, for a name.
struct Closing {
    std::size_t (*lines)(const std::string& name, unsigned long long length, char* out);  // null: none
    const std::string& name;
};

// Streams head, the whole input as text, and the closing lines into the output; false when a
// write failed. length: the input's bytes. The head goes out with the first piece, so that every
// write but the last is whole pages of the file; an output of one block is whole before its
// first byte is written, and takes its disk space at once.
static bool write_text(std::FILE* in, std::FILE* out, const std::string& head, Conversion convert,
                       const Closing& closing, unsigned long long& length)
{
    // (A head longer than a piece, from a path of over 256 KiB, goes out alone.)
    const bool head_waits = head.size() < write_unit;
    bool written = head_waits || std::fwrite(head.data(), 1, head.size(), out) == head.size();
    bool last = false;
    std::size_t waiting = head_waits ? head.size() : 0;
    std::memcpy(text_block, head.data(), waiting);
    length = 0;
    for (bool first = true; !last && written; first = false) {
        // fread fills the whole block unless the input ends or fails, so only the last block
        // can hold a short record.
        const std::size_t got = std::fread(input_block, 1, block_size, in);
        last = got != block_size;
        length += got;
        std::size_t text = waiting + convert(input_block, got, text_block + waiting);
        if (last && closing.lines != nullptr)
            text += closing.lines(closing.name, length, text_block + text);
        if (last && first && head_waits)
            reserve_output(out, text);
        const std::size_t now = last ? text : text / write_unit * write_unit;
        written = std::fwrite(text_block, 1, now, out) == now;
        waiting = text - now;
        std::memmove(text_block, text_block + now, waiting);
    }
    return written;
}

constexpr std::size_t npos = std::string::npos;

// The whole text of records: read whole first, so that a length that is not whole records is
// refused before the output is made. The refusal (or "Error" for a read that failed) in error.
static std::string records_file_text(std::FILE* in, const char* path, const std::string& name, std::size_t record_size,
                                     bool c, bool global, std::string& error)
{
    Bytes data;
    const long long length = file_length(path);
    const bool read = read_stream_up_to(in, length > 0 ? static_cast<std::size_t>(length) : 0, SIZE_MAX, data) == 0;
    if (!read || data.empty() || data.size() % record_size != 0) {
        error = !read ? "Error"
                      : "Error : " + std::string(path) + " has " + std::to_string(data.size()) +
                            " bytes, not a whole number of " + std::to_string(record_size) + "-byte records";
        return "";
    }
    const std::size_t records = data.size() / record_size;
    char tail[max_tail];
    const std::size_t tail_length = c ? c_tail(name, data.size(), tail) : labelled_tail(name, data.size(), tail);
    return (c ? c_head(name, records, record_size) : labelled_head(name, path, file_length(path), global)) +
           records_text(data.data(), data.size(), record_size, name, c) + std::string(tail, tail_length) +
           records_tail(name, records, record_size, c);
}

static bool write_string(std::FILE* out, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// The command line: [--name NAME | --named] [--global] [--c] [--record=BYTES] [--] filename filename2.
struct Arguments {
    std::string name;  // the data's name, or empty
    bool global = false, c = false;
    std::size_t record_size = 0;  // the data is records of this many bytes; 0: it is not
    const char* input_path = nullptr;
    const char* output_path = nullptr;
    std::string error;  // the message for a command line that generate cannot take, or empty
};

static std::string not_a_name(const std::string& name)
{
    if (!is_data_name(name))
        return "Error : '" + name + "' is not a name: a letter or _, then letters, digits and _, at most 63 characters";
    if (const char* taken = taken_name(name))
        return "Error : '" + name + "' is " + taken + ": give the data another name";
    return "";
}

// The name that the data takes from its file: safe_data_name's, except where the input is no
// file whose name the user chose (a pipe, a device), which may not take a suffix silently.
static std::string derived_name(const char* input_path, std::string& error)
{
    const std::string name = data_name_of(input_path);
    const char* taken = taken_name(name);
    std::error_code ignored;
    if (taken != nullptr && !std::filesystem::is_regular_file(file_path(input_path), ignored))
        error = std::string("Error : ") + input_path + " gives the name '" + name + "', " + taken +
                ": give the data a name with --name";
    return safe_data_name(name);
}

static Arguments parse_arguments(int argc, char** argv)
{
    Arguments args;
    int i = 1;
    bool named = false, derived = false;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        const std::string word = argv[i];
        if (word == "--") {
            i++;
            break;
        }
        if (word.rfind("--name=", 0) == 0 || (word == "--name" && i + 1 < argc)) {
            args.name = word == "--name" ? argv[++i] : word.substr(7);
            named = true;
        } else if (word == "--global" || word == "--c" || word == "--named") {
            (word == "--c" ? args.c : word == "--global" ? args.global : derived) = true;
        } else if (word.rfind("--record=", 0) == 0) {
            const std::string value = word.substr(9);
            const bool digits = !value.empty() && value.size() <= 7 && value.find_first_not_of("0123456789") == npos;
            args.record_size = digits ? std::stoul(value) : 0;
            if (args.record_size == 0) {
                args.error = "Error : --record is a number of bytes from 1 to 9999999, not '" + value + "'";
                return args;
            }
        } else {
            args.error = word == "--name" ? "Usage : generate filename filename2" : "Error : unknown option " + word;
            return args;
        }
    }
    if (argc - i < 2)
        args.error = "Usage : generate filename filename2";
    else if (named && derived)
        args.error = "Error : --name and --named go apart";
    else if (named)
        args.error = not_a_name(args.name);
    if (args.error.empty() && args.global && args.c)
        args.error = "Error : --global goes with the assembler's labels, not with --c";
    else if (args.error.empty() && args.global && !named && !derived)
        args.error = "Error : --global goes with --name";
    else if (args.error.empty() && args.record_size != 0 && !named && !derived && !args.c)
        args.error = "Error : --record goes with --name, --named or --c";
    if (!args.error.empty())
        return args;
    args.input_path = argv[i];
    args.output_path = argv[i + 1];
    if ((args.c || derived) && !named)
        args.name = derived_name(args.input_path, args.error);
    return args;
}

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output, print_out_of_memory);
    argv = program_arguments(argc, argv);
    std::printf("Convert BIN file to dc.l text file\n");
    const Arguments args = parse_arguments(argc, argv);
    if (!args.error.empty()) {
        std::printf("%s\n", args.error.c_str());
        return 1;
    }

    std::FILE* in = open_file(args.input_path, "rb");
    // Creating the output would empty an input that is the same file.
    if (in == nullptr || overwrites_input(args.input_path, args.output_path)) {
        std::printf("Error\n");
        if (in != nullptr)
            std::fclose(in);
        return 1;
    }
    std::string records;
    if (args.record_size != 0) {
        std::string refusal;
        records = records_file_text(in, args.input_path, args.name, args.record_size, args.c, args.global, refusal);
        if (!refusal.empty()) {
            std::printf("%s\n", refusal.c_str());
            std::fclose(in);
            return 1;
        }
    }
    // Binary: the CR LF line ends are written as they stand, on every platform.
    std::FILE* out = open_file(args.output_path, "wb");
    if (out == nullptr) {
        std::printf("Error\n");
        std::fclose(in);
        return 1;
    }
    // The blocks are large already: a stream buffer would only split each into two writes.
    std::setvbuf(out, nullptr, _IONBF, 0);

    const bool labelled = !args.name.empty();
    const std::string head = !labelled || args.record_size != 0 ? ""
                             : args.c
                                 ? c_head(args.name)
                                 : labelled_head(args.name, args.input_path, file_length(args.input_path), args.global);
    const Closing closing = {!labelled ? nullptr : args.c ? c_tail : labelled_tail, args.name};
    unsigned long long length = 0;
    if (args.record_size != 0)
        reserve_output(out, records.size());
    const bool written = args.record_size != 0 ? write_string(out, records)
                                               : write_text(in, out, head, args.c ? c_text : dc_text, closing, length);
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (close_output(out) != 0 || !written || read_failed) {
        std::printf("Error\n");
        return 1;
    }
    return 0;
}
