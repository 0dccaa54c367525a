// The first steps that pelbrix and tessor share: a two-plane image file taken in with one block
// read into a 64 KiB input buffer, the outputs created around the check of its header, and the
// messages both converters print alike.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "grayscale.hpp"
#include "streams.hpp"

constexpr bool fits_input_buffer(unsigned width, unsigned height)
{
    return grayscale_file_size(width, height) <= input_buffer_size;
}

// grayscale_fault with the input buffer as the limit: the converters' test for any size.
ImageFault converter_fault(const unsigned char* buffer, std::size_t length);

// How the first steps of a conversion ended.
enum class StartOutcome { started, cannot_open, no_memory, cannot_read, cannot_create, refused };

struct LoadedInput {
    StartOutcome outcome;                     // started when loaded; cannot_open, no_memory or cannot_read
    std::unique_ptr<unsigned char[]> buffer;  // input_buffer_size bytes, from obtain_buffer
    std::size_t length;                       // bytes the file supplied
};

// Opens path, obtains the input buffer through obtain_buffer (a new[] block of input_buffer_size
// bytes, or nullptr when memory is short), reads the first 64 KiB of the file, and closes it.
LoadedInput load_grayscale_image(const char* path, unsigned char* (*obtain_buffer)());

// The input buffer from the free store, or nullptr.
unsigned char* plain_input_buffer();

struct StartedConversion {
    StartOutcome outcome;
    LoadedInput input;
    ImageFault fault;                 // refused: why
    GrayscaleImage image;             // started, and refused past the header: the view
    std::vector<std::FILE*> outputs;  // started: each output, created and empty, in order
    std::size_t uncreated = 0;        // cannot_create: the output that could not be created
};

// The first steps that pelbrix and tessor share: load input_path, create each of output_paths in
// turn, and only then examine the header with examine, so a refused image leaves empty outputs.
// An output that is the input file itself would lose the image: the outputs are then created only
// once the header has passed.
StartedConversion start_conversion(const char* input_path, const std::vector<const char*>& output_paths,
                                   unsigned char* (*obtain_buffer)(),
                                   ImageFault (*examine)(const unsigned char* buffer, std::size_t length));

// What both converters print when the start failed before the header was examined: the input
// that cannot be opened or read, the buffer that cannot be had, the first output that cannot be
// created. Empty for a started run, a refused image and an output after the first, whose messages
// are the converter's.
std::string start_failure_message(const StartedConversion& run, const char* input_path, const char* output_path);
