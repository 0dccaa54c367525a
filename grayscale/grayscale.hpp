// The two-plane image file that pelbrix and tessor read and graypng writes: a 9-byte header whose
// bytes 6 and 7 give the width (bytes per plane row) and the height (rows), then plane 1, then
// plane 2. The converters take it in with one block read into a 64 KiB input buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr std::size_t input_buffer_size = 65536;
constexpr std::size_t grayscale_width_offset = 6;
constexpr std::size_t grayscale_height_offset = 7;
constexpr std::size_t grayscale_size_bytes = 8;  // the header up to and including the height
constexpr std::size_t grayscale_header_size = 9;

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

// The largest file a header can state: 255 bytes by 255 rows.
constexpr std::size_t max_grayscale_file = grayscale_file_size(255, 255);

// What stops a loaded file from being converted: fewer bytes than the size needs, planes that
// would reach past the input buffer, planes cut short; wrong_size is a converter's own test.
enum class ImageFault { none, no_header, too_large, too_short, wrong_size };

// The checks in the order they are made, each converter's test for any size.
ImageFault grayscale_fault(const unsigned char* buffer, std::size_t length);

// How the first steps of a conversion ended.
enum class StartOutcome { started, cannot_open, no_memory, cannot_read, cannot_create, cannot_create_second, refused };

struct StartedConversion {
    StartOutcome outcome;
    LoadedInput input;
    ImageFault fault;      // refused: why
    GrayscaleImage image;  // started, and refused past the header: the view
    std::FILE* out;        // started: the output, created and empty
    std::FILE* second;     // started with a second output: it too
};

// The first steps that pelbrix and tessor share: load input_path, create output_path (and
// second_path, unless null, beside it), and only then examine the header with examine, so a
// refused image leaves empty outputs. An output that is the input file itself would lose the
// image: the outputs are then created only once the header has passed.
StartedConversion start_conversion(const char* input_path, const char* output_path, const char* second_path,
                                   unsigned char* (*obtain_buffer)(),
                                   ImageFault (*examine)(const unsigned char* buffer, std::size_t length));

// What both converters print when the start failed before the header was examined: the input
// that cannot be opened or read, the buffer that cannot be had, the output that cannot be created.
// Empty for a started run, a refused image and a second output, whose messages are the converter's.
std::string start_failure_message(const StartedConversion& run, const char* input_path, const char* output_path);

// A two-plane image of its own: height rows of width bytes in each plane, 8 pixels a byte.
struct GrayscalePlanes {
    unsigned width = 0;  // bytes a plane row
    unsigned height = 0;
    std::vector<unsigned char> plane1;
    std::vector<unsigned char> plane2;
};

// The planes a file holds, or why it holds none (a reason to print after the file's name).
struct ReadImage {
    std::string refusal;  // empty when the image was read
    GrayscalePlanes image;
};

ReadImage refused_image(std::string reason);

// "1 byte", "9 bytes": for the readers' refusals.
std::string bytes_text(std::size_t length);

// The file of an image: bytes 0-5 and 8 zero, the size in bytes 6 and 7, then the planes.
std::vector<unsigned char> grayscale_file(const GrayscalePlanes& image);

// The image of a file; bytes after plane 2 are ignored.
ReadImage read_grayscale_file(const unsigned char* data, std::size_t length);

// Puts one 16-pixel column as the big-sprite and tile layouts hold it (plane 2's big-endian word,
// then plane 1's) at byte at of both planes.
void put_column(GrayscalePlanes& image, std::size_t at, const unsigned char* words);
