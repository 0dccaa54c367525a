// progpak: makes a calculator program of a 68000 ELF file linked with its relocations kept, as
// a link file for the TI-89, TI-92 Plus or Voyage 200 (the output's extension picks it): an ASM
// variable in folder main, named after the output, with the table of the references the
// operating system relocates. Silent on success; each error is one line on standard error.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.hpp"
#include "outputs.hpp"
#include "program.hpp"
#include "streams.hpp"
#include "ti92s.hpp"

static const char usage[] = "Usage: progpak [--no-relocations] [--] INPUT.elf OUTPUT.89z|.9xz|.v2z\n"
                            "       progpak --help | --version\n";
static const char about[] = "Writes the 68000 program INPUT.elf (linked by m68k-linux-gnu-ld -q with the kit's\n"
                            "kit-program.ld: one section from address 0, its relocations kept) as a program for\n"
                            "the calculator that OUTPUT's extension names: .89z the TI-89, .9xz the TI-92 Plus,\n"
                            ".v2z the Voyage 200. The variable is named after OUTPUT, in folder main.\n"
                            "--no-relocations takes a program that has no relocations at all: it must hold no\n"
                            "absolute reference to itself.\n";

// The program files by the output's extension, in any case; the TI-92's own (no signature) are
// named to be refused with the reason.
struct ProgramModel {
    const char* extension;
    const char* signature;
};
static const ProgramModel models[] = {
    {".89z", "**TI89**"}, {".9xz", "**TI92P*"}, {".v2z", "**TI92P*"}, {".92z", nullptr}, {".92p", nullptr},
};

static const ProgramModel* program_model(const char* path)
{
    const char* dot = std::strrchr(last_part(path, "/\\:"), '.');
    for (const ProgramModel& model : models)
        if (dot != nullptr && std::strlen(dot) == 4 &&
            std::equal(dot, dot + 4, model.extension, [](char a, char b) { return std::tolower(a) == b; }))
            return &model;
    return nullptr;
}

// The variable's name: the output's, as a string's is named, but nothing kept past its dot.
static std::array<unsigned char, 8> program_name(const char* path)
{
    std::array<unsigned char, 8> name = name_field(path);
    const auto end = std::find(name.begin(), name.end(), 0);
    std::fill(end, name.end(), 0);
    return name;
}

// Why the output's name names no program file, or null.
static const char* name_refusal(const char* path)
{
    const ProgramModel* model = program_model(path);
    if (model == nullptr)
        return "is not a program's link file: .89z (TI-89), .9xz (TI-92 Plus) or .v2z (Voyage 200)";
    if (model->signature == nullptr)
        return "is for the TI-92, whose operating system runs no assembly programs: .89z, .9xz or .v2z";
    return name_field(path)[0] == 0 ? "gives the program no name" : nullptr;
}

int main(int argc, char** argv)
{
    open_silent_streams("progpak");
    argv = program_arguments(argc, argv);
    bool without_relocations = false;
    const FilesLine line = silent_command_line(
        argc, argv, {usage, about, "progpak " KIT_VERSION "\n", {{"--no-relocations", &without_relocations}}});
    if (line.files.empty())
        return line.status;
    const char* input_path = line.files[0];
    const char* output_path = line.files[1];
    if (const char* refusal = name_refusal(output_path))
        return report_failure(output_path, refusal);

    // An ELF file past 16 MiB holds far more than a program: one byte more shows it.
    constexpr std::size_t most = 16u << 20;
    Bytes elf;
    if (const int error = read_file_up_to(input_path, most + 1, elf); error != 0)
        return report_failure(input_path, std::strerror(error));
    if (elf.size() > most)
        return report_failure(input_path, "is larger than 16 MiB, far more than any program's ELF file");
    if (overwrites_input(input_path, output_path))
        return report_failure(output_path, "is the input file, which progpak never changes");
    const Program program = program_of_elf(elf.data(), elf.size(), without_relocations);
    if (!program.refusal.empty())
        return report_failure(input_path, program.refusal);

    const Bytes file = link_file_of(program_model(output_path)->signature, program_type, program.content.data(),
                                    program.content.size(), program_name(output_path), date_now());
    const std::vector<NewOutput> outputs = {{output_path, file.data(), file.size()}};
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    return 0;
}
