// Loading a two-plane image file into the input buffer, the view over it, the first steps of a
// conversion, and the image as planes of its own.
#include "grayscale.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "streams.hpp"

LoadedInput load_grayscale_image(const char* path, unsigned char* (*obtain_buffer)())
{
    LoadedInput input{LoadOutcome::cannot_open, nullptr, 0};
    std::FILE* in = open_file(path, "rb");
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
    const std::uint8_t width = buffer[grayscale_width_offset];
    const std::uint8_t height = buffer[grayscale_height_offset];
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

// Creates the output, then the second one if there is one.
static StartOutcome create_outputs(StartedConversion& run, const char* output_path, const char* second_path)
{
    if ((run.out = open_file(output_path, "wb")) == nullptr)
        return StartOutcome::cannot_create;
    if (second_path != nullptr && (run.second = open_file(second_path, "wb")) == nullptr)
        return StartOutcome::cannot_create_second;
    return StartOutcome::started;
}

StartedConversion start_conversion(const char* input_path, const char* output_path, const char* second_path,
                                   unsigned char* (*obtain_buffer)(),
                                   ImageFault (*examine)(const unsigned char* buffer, std::size_t length))
{
    StartedConversion run{StartOutcome::started,
                          load_grayscale_image(input_path, obtain_buffer),
                          ImageFault::none,
                          GrayscaleImage{},
                          nullptr,
                          nullptr};
    switch (run.input.outcome) {
    case LoadOutcome::cannot_open:
        run.outcome = StartOutcome::cannot_open;
        return run;
    case LoadOutcome::no_memory:
        run.outcome = StartOutcome::no_memory;
        return run;
    case LoadOutcome::cannot_read:
        run.outcome = StartOutcome::cannot_read;
        return run;
    case LoadOutcome::loaded:
        break;
    }
    const bool in_place = same_file(input_path, output_path);
    if (!in_place && (run.outcome = create_outputs(run, output_path, second_path)) != StartOutcome::started)
        return run;

    const unsigned char* buffer = run.input.buffer.get();
    run.fault = examine(buffer, run.input.length);
    // Without a header there is no size to read.
    if (run.fault != ImageFault::no_header)
        run.image = grayscale_view(buffer);
    if (run.fault != ImageFault::none) {
        for (std::FILE* out : {run.out, run.second})
            if (out != nullptr)
                std::fclose(out);
        run.out = run.second = nullptr;
        run.outcome = StartOutcome::refused;
        return run;
    }
    if (in_place)
        run.outcome = create_outputs(run, output_path, second_path);
    return run;
}

std::string start_failure_message(const StartedConversion& run, const char* input_path, const char* output_path)
{
    switch (run.outcome) {
    case StartOutcome::cannot_open:
        return std::string("Error : can't open ") + input_path + " \n";
    case StartOutcome::no_memory:
        return "Error : memory\n";
    case StartOutcome::cannot_read:
        return std::string("Error : can't read ") + input_path + "\n";
    case StartOutcome::cannot_create:
        return std::string("Error : can't open ") + output_path + " \n";
    case StartOutcome::started:
    case StartOutcome::cannot_create_second:
    case StartOutcome::refused:
        break;
    }
    return "";
}

ReadImage refused_image(std::string reason)
{
    return {std::move(reason), {}};
}

std::string bytes_text(std::size_t length)
{
    return std::to_string(length) + (length == 1 ? " byte" : " bytes");
}

std::vector<unsigned char> grayscale_file(const GrayscalePlanes& image)
{
    std::vector<unsigned char> file(grayscale_header_size + image.plane1.size() + image.plane2.size(), 0);
    file[grayscale_width_offset] = static_cast<unsigned char>(image.width);
    file[grayscale_height_offset] = static_cast<unsigned char>(image.height);
    const auto plane2 = std::copy(image.plane1.begin(), image.plane1.end(), file.begin() + grayscale_header_size);
    std::copy(image.plane2.begin(), image.plane2.end(), plane2);
    return file;
}

ReadImage read_grayscale_file(const unsigned char* data, std::size_t length)
{
    if (length < grayscale_header_size)
        return refused_image("the file has " + bytes_text(length) + ", fewer than the 9 of a two-plane image's header");
    ReadImage read;
    GrayscalePlanes& image = read.image;
    image.width = data[grayscale_width_offset];
    image.height = data[grayscale_height_offset];
    const std::size_t plane_size = static_cast<std::size_t>(image.width) * image.height;
    const std::size_t needed = grayscale_file_size(image.width, image.height);
    if (length < needed)
        return refused_image("the file has " + bytes_text(length) + "; a " + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + " two-plane image needs " + bytes_text(needed));
    if (plane_size == 0)
        return refused_image("the image is empty");
    const unsigned char* plane1 = data + grayscale_header_size;
    image.plane1.assign(plane1, plane1 + plane_size);
    image.plane2.assign(plane1 + plane_size, plane1 + 2 * plane_size);
    return read;
}

void put_column(GrayscalePlanes& image, std::size_t at, const unsigned char* words)
{
    image.plane2[at] = words[0];
    image.plane2[at + 1] = words[1];
    image.plane1[at] = words[2];
    image.plane1[at + 1] = words[3];
}
