// The outputs of a run put in place all together or not at all: each new file written and synced
// beside its target, the old files kept under a second name, then every rename with signals
// held, undone when one fails; a device or pipe is written in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// An output whose new contents take its place only when every output of the run is whole: its
// bytes, or, for an output too large to hold, a writer that puts them into the open file as they
// are made and returns 0 or the error number of its failure.
struct NewOutput {
    const char* path;  // as the program was given it
    const unsigned char* data;
    std::size_t size;
    std::function<int(std::FILE* out)> write = nullptr;
};

// How writing the outputs failed: the error number (0: they were written) and the output it
// failed on; folder names the folder that refused the output's new file (it, not the output,
// is what the reason is about), or is empty.
struct OutputFailure {
    int error = 0;
    std::size_t failed = 0;
    std::string folder;
};

// Writes the outputs, all or none. A regular file, or a new one, gets its bytes in a new file in
// the same folder (the file a symbolic link names, for a link; the old file's permission bits),
// written to the disk before it takes the target's place; a device, pipe or other file that is
// not regular is written in place, after the new files. Then, with every old file kept under a
// second name, the new files are renamed into place with signals held; a rename that fails puts
// back those already done. A failure, or a signal that ends the run before the renames, leaves
// every regular output as it was and no file beside it.
OutputFailure write_outputs(const std::vector<NewOutput>& outputs);

// The failure's report, "NAME: file: reason" on standard error: 1, the run's exit status.
int report_output_failure(const std::vector<NewOutput>& outputs, const OutputFailure& failure);

// Removes the new files of outputs still being written and the second names of old files; for a
// run that ends at once (an allocation that failed), and safe in a signal handler.
void remove_unfinished_outputs();
