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
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "grayscale.hpp"
#include "png.hpp"
#include "shades.hpp"

static const char usage[] =
    "Usage: graypng import [--plane1=light|dark] INPUT.png OUTPUT\n"
    "       graypng export [--plane1=light|dark] INPUT OUTPUT.png\n"
    "       graypng sprite [--plane1=light|dark] INPUT OUTPUT.png\n"
    "       graypng tiles  [--plane1=light|dark] INPUT OUTPUT.png\n"
    "       graypng --help | --version\n";

static const char help[] =
    "\n"
    "  import   PNG -> two-plane grayscale image (what pelbrix and tessor read)\n"
    "  export   two-plane grayscale image -> PNG\n"
    "  sprite   pelbrix's big sprite -> PNG\n"
    "  tiles    tessor's tile set -> PNG, 15 tiles a row\n"
    "\n"
    "Shades: white, light gray, dark gray and black are PNG levels 255, 170, 85 and 0;\n"
    "a pixel's shade is its light bit + 2 x its dark bit. --plane1 says which plane comes\n"
    "first in the file: light (the default) or dark.\n";

enum class Command { none, help, version, import_png, export_png, sprite, tiles };

struct CommandLine {
    Command command = Command::none;
    Plane1 plane1 = Plane1::light;
    const char* input = nullptr;
    const char* output = nullptr;
    std::string error;  // what is wrong with it, or empty
};

static CommandLine parse_command_line(int argc, char** argv)
{
    CommandLine line;
    if (argc < 2) {
        line.error = "no command given";
        return line;
    }
    const std::string name = argv[1];
    line.command = name == "--help" || name == "-h" ? Command::help
                   : name == "--version"            ? Command::version
                   : name == "import"               ? Command::import_png
                   : name == "export"               ? Command::export_png
                   : name == "sprite"               ? Command::sprite
                   : name == "tiles"                ? Command::tiles
                                                    : Command::none;
    if (line.command == Command::none) {
        line.error = "unknown command '" + name + "'";
        return line;
    }
    if (line.command == Command::help || line.command == Command::version) {
        if (argc > 2)
            line.error = name + " takes no arguments";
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

// A closed descriptor 0 to 2 would go to the first file opened, and messages into that file.
static bool keep_standard_descriptors()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
#endif
    return true;
}

static int fail(const char* file, const std::string& reason)
{
    std::fprintf(stderr, "graypng: %s: %s\n", file, reason.c_str());
    return 1;
}

// Up to limit + 1 bytes of the file, so that a longer file shows; errno set on failure.
static bool read_input(std::FILE* in, std::size_t limit, Bytes& data)
{
    data.resize(limit + 1);
    errno = 0;
    data.resize(std::fread(data.data(), 1, data.size(), in));
    return !std::ferror(in);
}

static int print_stdout(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0)
        return fail("standard output", std::strerror(errno));
    return 0;
}

int main(int argc, char** argv)
{
    if (!keep_standard_descriptors())
        return 1;
    const CommandLine line = parse_command_line(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "graypng: %s\n%s", line.error.c_str(), usage);
        return 1;
    }
    if (line.command == Command::help)
        return print_stdout((std::string(usage) + help).c_str());
    if (line.command == Command::version)
        return print_stdout("graypng " KIT_VERSION "\n");

    std::FILE* in = std::fopen(line.input, "rb");
    if (in == nullptr)
        return fail(line.input, std::strerror(errno));
    Bytes output;
    if (line.command == Command::import_png) {
        const DecodedPng png = decode_png(in);
        std::fclose(in);
        if (!png.refusal.empty())
            return fail(line.input, png.refusal);
        output = two_plane_file(planes_from_rgba(png.rgba.data(), png.width, png.height, line.plane1));
    } else {
        const std::size_t limit = line.command == Command::export_png ? max_two_plane_file
                                  : line.command == Command::sprite   ? max_big_sprite_file
                                                                      : max_tiles * tile_bytes;
        Bytes data;
        const bool read = read_input(in, limit, data);
        const int read_error = errno;
        std::fclose(in);
        if (!read)
            return fail(line.input, std::strerror(read_error != 0 ? read_error : EIO));
        // A two-plane file may go on after its planes; the other two are exactly their records.
        if (data.size() > limit && line.command != Command::export_png)
            return fail(line.input, "the file has more than " + std::to_string(limit) + " bytes, more than any " +
                                        (line.command == Command::sprite ? "big sprite" : "tile set") + " has");
        data.resize(std::min(data.size(), limit));
        const ReadImage file = line.command == Command::export_png ? read_two_plane_file(data.data(), data.size())
                               : line.command == Command::sprite   ? read_big_sprite(data.data(), data.size())
                                                                   : read_tile_set(data.data(), data.size());
        if (!file.refusal.empty())
            return fail(line.input, file.refusal);
        EncodedPng png = encode_gray2_png(gray2_rows(file.image, line.plane1), 8 * file.image.width,
                                          file.image.height);
        if (!png.refusal.empty())
            return fail(line.output, png.refusal);
        output = std::move(png.bytes);
    }

    if (same_file(line.input, line.output))
        return fail(line.output, "is the input file, which graypng never changes");
    std::FILE* out = std::fopen(line.output, "wb");
    if (out == nullptr)
        return fail(line.output, std::strerror(errno));
    // fclose can succeed after a buffered write already failed: the stream's error flag tells.
    errno = 0;
    bool written = std::fwrite(output.data(), 1, output.size(), out) == output.size() &&
                   std::fflush(out) == 0 && !std::ferror(out);
    int write_error = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        write_error = errno;
    }
    if (!written)
        return fail(line.output, std::strerror(write_error != 0 ? write_error : EIO));
    return 0;
}
