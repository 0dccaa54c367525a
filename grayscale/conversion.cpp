// The converters' first steps: the input loaded into its buffer, the outputs created around the
// check of its header, and the messages of the failures that both print alike.
#include "conversion.hpp"

#include <new>

#include "files.hpp"
#include "streams.hpp"

LoadedInput load_grayscale_image(const char* path, unsigned char* (*obtain_buffer)())
{
    LoadedInput input{StartOutcome::cannot_open, nullptr, 0};
    std::FILE* in = open_file(path, "rb");
    if (in == nullptr)
        return input;
    input.buffer.reset(obtain_buffer());
    if (!input.buffer) {
        std::fclose(in);
        input.outcome = StartOutcome::no_memory;
        return input;
    }
    input.length = std::fread(input.buffer.get(), 1, input_buffer_size, in);
    // A folder opens, then fails to read: a short read is the file's end only if no error came.
    input.outcome = std::ferror(in) ? StartOutcome::cannot_read : StartOutcome::started;
    std::fclose(in);
    return input;
}

unsigned char* plain_input_buffer()
{
    return new (std::nothrow) unsigned char[input_buffer_size];
}

ImageFault converter_fault(const unsigned char* buffer, std::size_t length)
{
    return grayscale_fault(buffer, length, input_buffer_size);
}

// Creates the outputs in turn, up to the first that cannot be created.
static StartOutcome create_outputs(StartedConversion& run, const std::vector<const char*>& output_paths)
{
    for (const char* path : output_paths) {
        std::FILE* out = open_file(path, "wb");
        if (out == nullptr) {
            run.uncreated = run.outputs.size();
            return StartOutcome::cannot_create;
        }
        run.outputs.push_back(out);
    }
    return StartOutcome::started;
}

StartedConversion start_conversion(const char* input_path, const std::vector<const char*>& output_paths,
                                   unsigned char* (*obtain_buffer)(),
                                   ImageFault (*examine)(const unsigned char* buffer, std::size_t length))
{
    StartedConversion run{StartOutcome::started,
                          load_grayscale_image(input_path, obtain_buffer),
                          ImageFault::none,
                          GrayscaleImage{},
                          {},
                          0};
    if (run.input.outcome != StartOutcome::started) {
        run.outcome = run.input.outcome;
        return run;
    }
    bool in_place = false;
    for (const char* path : output_paths)
        in_place = in_place || overwrites_input(input_path, path);
    if (!in_place && (run.outcome = create_outputs(run, output_paths)) != StartOutcome::started)
        return run;

    const unsigned char* buffer = run.input.buffer.get();
    run.fault = examine(buffer, run.input.length);
    // Without a header there is no size to read.
    if (run.fault != ImageFault::no_header)
        run.image = grayscale_view(buffer);
    if (run.fault != ImageFault::none) {
        for (std::FILE* out : run.outputs)
            std::fclose(out);
        run.outputs.clear();
        run.outcome = StartOutcome::refused;
        return run;
    }
    if (in_place)
        run.outcome = create_outputs(run, output_paths);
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
        if (run.uncreated == 0)
            return std::string("Error : can't open ") + output_path + " \n";
        break;
    case StartOutcome::started:
    case StartOutcome::refused:
        break;
    }
    return "";
}
