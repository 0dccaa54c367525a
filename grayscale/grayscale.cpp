// Loading a two-plane grayscale image file into the input buffer, and the view over it.
#include "grayscale.hpp"

#include <filesystem>
#include <new>
#include <system_error>

LoadedInput load_grayscale_image(const char* path, unsigned char* (*obtain_buffer)())
{
    LoadedInput input{LoadOutcome::cannot_open, nullptr, 0};
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return input;
    input.buffer.reset(obtain_buffer());
    if (!input.buffer) {
        std::fclose(in);
        input.outcome = LoadOutcome::no_memory;
        return input;
    }
    input.length = std::fread(input.buffer.get(), 1, input_buffer_size, in);
    // A folder opens, then fails to read: a short read is the file's end only if no error came.
    input.outcome = std::ferror(in) ? LoadOutcome::cannot_read : LoadOutcome::loaded;
    std::fclose(in);
    return input;
}

unsigned char* plain_input_buffer()
{
    return new (std::nothrow) unsigned char[input_buffer_size];
}

GrayscaleImage grayscale_view(const unsigned char* buffer)
{
    const std::uint8_t width = buffer[6];
    const std::uint8_t height = buffer[7];
    const unsigned char* plane1 = buffer + grayscale_header_size;
    return {width, height, plane1, plane1 + static_cast<std::size_t>(width) * height};
}

ImageFault grayscale_fault(const unsigned char* buffer, std::size_t length)
{
    if (length < grayscale_size_bytes)
        return ImageFault::no_header;
    const GrayscaleImage image = grayscale_view(buffer);
    if (!fits_input_buffer(image.width, image.height))
        return ImageFault::too_large;
    if (length < grayscale_file_size(image.width, image.height))
        return ImageFault::too_short;
    return ImageFault::none;
}

bool same_file(const char* input_path, const char* output_path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(input_path, error) &&
           std::filesystem::equivalent(input_path, output_path, error);
}

bool close_output(std::FILE* out)
{
    // fclose can report success when an earlier buffered write already failed.
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}
