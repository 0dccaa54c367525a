// graypng: brings PNG pictures in as the kit's two-plane images, and shows two-plane images, big
// sprites and tile sets as PNG. Silent on success; each error is one line on standard error.
// The whole input is read and checked before the output is created.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "png.hpp"
#include "shades.hpp"
#include "streams.hpp"

// A command: what it reads and, but for import (which decodes a PNG), the file's reader.
struct Command {
    const char* name;
    const char* files;    // its usage's file names
    const char* summary;  // its line of --help
    ReadImage (*reader)(const unsigned char* data, std::size_t length);
    std::size_t limit;  // the most bytes the reader looks at
    const char* kind;   // a file that is exactly its records, else null: it may go on after them
};

static const Command commands[] = {
    {"import", "INPUT.png OUTPUT", "PNG -> two-plane grayscale image (what pelbrix and tessor read)", nullptr, 0,
     nullptr},
    {"export", "INPUT OUTPUT.png", "two-plane grayscale image -> PNG", read_grayscale_file, max_grayscale_file,
     nullptr},
    {"sprite", "INPUT OUTPUT.png", "pelbrix's big sprite -> PNG", read_big_sprite, max_big_sprite_file, "big sprite"},
    {"tiles", "INPUT OUTPUT.png", "tessor's tile set -> PNG, 15 tiles a row", read_tile_set, max_tile_set_file,
     "tile set"},
};

static std::string usage()
{
    std::string text;
    for (const Command& c : commands)
        text += std::string(text.empty() ? "Usage: " : "       ") + "graypng " + c.name +
                std::string(6 - std::strlen(c.name), ' ') + " [--plane1=light|dark] " + c.files + "\n";
    return text + "       graypng --help | --version\n";
}

static std::string help()
{
    std::string text = usage() + "\n";
    for (const Command& c : commands)
        text += std::string("  ") + c.name + std::string(9 - std::strlen(c.name), ' ') + c.summary + "\n";
    return text + "\n"
                  "Shades: white, light gray, dark gray and black are PNG levels 255, 170, 85 and 0;\n"
                  "a pixel's shade is its light bit + 2 x its dark bit. --plane1 says which plane comes\n"
                  "first in the file: light (the default) or dark.\n";
}

struct CommandLine {
    const Command* command = nullptr;  // null for --help and --version
    const char* text = nullptr;        // what --help or --version prints
    Plane1 plane1 = Plane1::light;
    const char* input = nullptr;
    const char* output = nullptr;
    std::string error;  // what is wrong with it, or empty
};

static CommandLine parse_command_line(int argc, char** argv)
{
    static const std::string help_text = help();
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "--version") {
        line.text = name == "--version" ? "graypng " KIT_VERSION "\n" : help_text.c_str();
        if (argc > 2)
            line.error = name + " takes no arguments";
        return line;
    }
    for (const Command& c : commands)
        if (name == c.name)
            line.command = &c;
    if (line.command == nullptr) {
        line.error = "unknown command '" + name + "'";
        return line;
    }
    std::vector<const char*> files;
    bool options = true;
    for (int i = 2; i < argc; i++) {
        const std::string word = argv[i];
        if (options && word == "--")
            options = false;
        else if (options && word.rfind("--plane1=", 0) == 0) {
            const std::string value = word.substr(9);
            if (value != "light" && value != "dark") {
                line.error = "--plane1 is light or dark, not '" + value + "'";
                return line;
            }
            line.plane1 = value == "light" ? Plane1::light : Plane1::dark;
        } else if (options && word.size() > 1 && word[0] == '-') {
            line.error = "unknown option '" + word + "'";
            return line;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        line.error = name + " takes an input file and an output file";
        return line;
    }
    line.input = files[0];
    line.output = files[1];
    return line;
}

static int fail(const char* file, const std::string& reason)
{
    std::fprintf(stderr, "graypng: %s: %s\n", file, reason.c_str());
    return 1;
}

static void report_lost_standard_output(int error)
{
    fail("standard output", std::strerror(error));
}

// What a command made of its input: the output's bytes, or the file and the reason it failed.
struct Made {
    Bytes bytes;
    const char* file = nullptr;
    std::string refusal;
};

static Made import_png(std::FILE* in, const CommandLine& line)
{
    const DecodedPng png = decode_png(in);
    if (!png.refusal.empty())
        return {{}, line.input, png.refusal};
    return {grayscale_file(planes_from_rgba(png.rgba.data(), png.width, png.height, line.plane1)), nullptr, ""};
}

static Made show_as_png(std::FILE* in, const CommandLine& line)
{
    const Command& c = *line.command;
    // Up to one byte past the limit, so that a longer file shows.
    Bytes data(c.limit + 1);
    errno = 0;
    data.resize(std::fread(data.data(), 1, data.size(), in));
    if (std::ferror(in))
        return {{}, line.input, std::strerror(errno != 0 ? errno : EIO)};
    if (data.size() > c.limit && c.kind != nullptr)
        return {{},
                line.input,
                "the file has more than " + std::to_string(c.limit) + " bytes, more than any " + c.kind + " has"};
    data.resize(std::min(data.size(), c.limit));
    const ReadImage file = c.reader(data.data(), data.size());
    if (!file.refusal.empty())
        return {{}, line.input, file.refusal};
    EncodedPng png = encode_gray2_png(gray2_rows(file.image, line.plane1), 8 * file.image.width, file.image.height);
    if (!png.refusal.empty())
        return {{}, line.output, png.refusal};
    return {std::move(png.bytes), nullptr, ""};
}

int main(int argc, char** argv)
{
    open_standard_streams(report_lost_standard_output);
    argv = program_arguments(argc, argv);
    const CommandLine line = parse_command_line(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "graypng: %s\n%s", line.error.c_str(), usage().c_str());
        return 1;
    }
    if (line.command == nullptr) {
        put_standard_output(line.text);
        return 0;
    }

    std::FILE* in = open_file(line.input, "rb");
    if (in == nullptr)
        return fail(line.input, std::strerror(errno));
    const Made made = line.command->reader == nullptr ? import_png(in, line) : show_as_png(in, line);
    std::fclose(in);
    if (made.file != nullptr)
        return fail(made.file, made.refusal);

    if (same_file(line.input, line.output))
        return fail(line.output, "is the input file, which graypng never changes");
    std::FILE* out = open_file(line.output, "wb");
    if (out == nullptr)
        return fail(line.output, std::strerror(errno));
    errno = 0;
    const bool wrote = std::fwrite(made.bytes.data(), 1, made.bytes.size(), out) == made.bytes.size();
    const int write_error = wrote ? 0 : errno != 0 ? errno : EIO;
    const int close_error = close_output(out);
    if (write_error != 0 || close_error != 0)
        return fail(line.output, std::strerror(write_error != 0 ? write_error : close_error));
    return 0;
}
