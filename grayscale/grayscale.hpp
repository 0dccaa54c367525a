// The two-plane grayscale image file that pelbrix and tessor read: a 9-byte header whose bytes 6
// and 7 give the width (bytes per plane row) and the height (rows), then plane 1, then plane 2.
// The file is taken in with one block read into a 64 KiB input buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

constexpr std::size_t input_buffer_size = 65536;
constexpr std::size_t grayscale_header_size = 9;
constexpr std::size_t grayscale_size_bytes = 8;  // the header up to and including the height

// A view into the loaded input buffer; it owns nothing.
struct GrayscaleImage {
    std::uint8_t width;  // bytes per row of one plane: 8 pixels a byte
    std::uint8_t height;
    const unsigned char* plane1;
    const unsigned char* plane2;
};

enum class LoadOutcome { loaded, cannot_open, no_memory, cannot_read };

struct LoadedInput {
    LoadOutcome outcome;
    std::unique_ptr<unsigned char[]> buffer;  // input_buffer_size bytes, from obtain_buffer
    std::size_t length;                       // bytes the file supplied
};

// Opens path, obtains the input buffer through obtain_buffer (a new[] block of input_buffer_size
// bytes, or nullptr when memory is short), reads the first 64 KiB of the file, and closes it.
LoadedInput load_grayscale_image(const char* path, unsigned char* (*obtain_buffer)());

// The input buffer from the free store, or nullptr.
unsigned char* plain_input_buffer();

// The view over a buffer that holds at least the first grayscale_size_bytes of a file.
GrayscaleImage grayscale_view(const unsigned char* buffer);

// Bytes a complete file of this size has: the header and both planes.
constexpr std::size_t grayscale_file_size(unsigned width, unsigned height)
{
    return grayscale_header_size + 2 * static_cast<std::size_t>(width) * height;
}

constexpr bool fits_input_buffer(unsigned width, unsigned height)
{
    return grayscale_file_size(width, height) <= input_buffer_size;
}

// What stops a loaded file from being converted, in the order the checks are made: fewer bytes
// than the size needs, planes that would reach past the input buffer, planes cut short.
enum class ImageFault { none, no_header, too_large, too_short };

ImageFault grayscale_fault(const unsigned char* buffer, std::size_t length);

// True when the output names the same regular file as the input, by any path, hard link or
// symbolic link: creating the output would then empty the input.
bool same_file(const char* input_path, const char* output_path);

// Flushes and closes an output, true only if every earlier write and the close succeeded.
bool close_output(std::FILE* out);
