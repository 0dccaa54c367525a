// varpak: wraps the bytes of a file into a string variable, as a link file that the link software
// can send to a TI-92, TI-89, TI-92 Plus or Voyage 200: the output file's extension picks the
// calculator. The variable is named after the output file.
#include <cstdio>
#include <memory>
#include <new>

#include "files.hpp"
#include "streams.hpp"
#include "ti92s.hpp"

int main(int argc, char** argv)
{
    open_standard_streams(print_lost_standard_output, print_out_of_memory);
    argv = program_arguments(argc, argv);
    std::printf("Converting BIN file to Str file...\n");
    std::printf("Usage: varpak input_file output_file\n");
    if (argc <= 2) {
        std::printf("Error : arguments\n");
        return 1;
    }
    const char* input_path = argv[1];
    const char* output_path = argv[2];
    // No calculator can hold a variable without a name (an output named ".92s", or a folder).
    if (name_field(output_path)[0] == 0) {
        std::printf("Error : %s gives the variable no name\n", output_path);
        return 1;
    }

    std::FILE* in = open_file(input_path, "rb");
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
        std::printf("Error : %s is larger than %zu bytes\n", input_path, max_92s_data);
        return 1;
    }

    const char* kind = link_model(output_path).kind;
    const Bytes file = link_file_for(buffer.get(), length, output_path);
    std::FILE* out = open_file(output_path, "wb");
    if (out == nullptr || write_and_close(out, file.data(), file.size()) != 0) {
        std::printf("Error when creating %s file\n", kind);
        return 1;
    }
    std::printf("%s file created !\n", kind);
    return 0;
}
