// varpak: wraps the bytes of a file into a TI-92 string variable, as a link file that the
// calculator's link software can send. The variable is named after the output file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "ti92s.hpp"

constexpr std::size_t input_buffer_size = 65536;

// Each message reaches standard output as it is printed, in the order of the run, even when
// standard output is a pipe or a file that the output file shares; a message that could not
// be written makes the run fail.
static bool standard_output_lost = false;

static void check_standard_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || standard_output_lost) {
        std::fputs("Error : can't write standard output\n", stderr);
        std::_Exit(1);
    }
}

static void open_standard_output()
{
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // there, line buffering is full buffering
#else
    // A closed descriptor 0 to 2 would go to the first file opened, and messages into that file.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        standard_output_lost = standard_output_lost || fd == 1;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    std::atexit(check_standard_output);
}

int main(int argc, char** argv)
{
    open_standard_output();
    std::printf("Converting BIN file to Str file...\n");
    std::printf("Usage: varpak input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];

    std::FILE* in = std::fopen(input_path, "rb");
    if (in == nullptr) {
        std::printf("Error : can't open %s \n", input_path);
        return 1;
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[input_buffer_size]);
    if (!buffer) {
        std::printf("Error : memory\n");
        std::fclose(in);
        return 1;
    }
    // One byte more than the variable can hold shows an input that is too long.
    const std::size_t length = std::fread(buffer.get(), 1, max_92s_data + 1, in);
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (read_failed) {
        std::printf("Error : can't read %s\n", input_path);
        return 1;
    }
    if (length > max_92s_data) {
        std::printf("Error : %s is larger than %d bytes\n", input_path, max_92s_data);
        return 1;
    }

    if (write_92s_file(buffer.get(), static_cast<int>(length), output_path) != 0) {
        std::printf("Error when creating 92S file\n");
        return 1;
    }
    std::printf("92S file created !\n");
    return 0;
}
