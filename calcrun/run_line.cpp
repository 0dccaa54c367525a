// calcrun's command line: options before the files, -- ends them; every value, script step, file
// and output folder checked before the calculator starts.
#include "run_line.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files.hpp"
#include "ti92s.hpp"

namespace {

const char usage_text[] =
    "Usage: calcrun [--model=89|92p|v200] [--hw=1|2] [--keys=SCRIPT] [--shot=FILE.png]... [--planes=FILE.png]\n"
    "               [--record=FILE.gif] [--window] [--timeout=SECONDS] [--times] PROGRAM [FILE]...\n"
    "       calcrun --help | --version\n";

// The usage, the explanation, then each model's keys taken from key_names, so the list follows the
// tables that the script is read with.
std::string help_text()
{
    std::string text = std::string(usage_text) +
                       "\n"
                       "Runs PROGRAM (a link file: .89z, .9xz, .v2z) on an emulated calculator, TiEmu with PedroM,\n"
                       "on an X server of its own: boots it, sends the program with the FILEs, runs it by its\n"
                       "name, presses the keys of SCRIPT and saves the screen. SCRIPT's steps, separated by\n"
                       "spaces: NAME (a key), NAME*N (N times), hold:NAME:MS, wait:MS, shot:FILE.png.\n"
                       "--shot saves the screen as it is seen (four shades) once the script has run; --planes\n"
                       "each plane, exact (the dark one above the light one); --record an animated GIF of it.\n"
                       "--window runs on your display and leaves the calculator open; --timeout bounds the\n"
                       "whole run (120 s); --times prints each stage's time. --hw=1: the first hardware\n"
                       "(TI-89 and TI-92 Plus).\n"
                       "Keys:\n";
    // Each model's keys, in lines of up to 90 columns.
    for (const Model m : {Model::ti89, Model::ti92_plus, Model::v200}) {
        std::string line = std::string("  ") + model_info(m).name + ":";
        // The space added at the end closes the last name, so the loop below needs no special case
        // for it.
        const std::string names = key_names(m) + " ";
        for (std::size_t at = 0, space; (space = names.find(' ', at)) != std::string::npos; at = space + 1) {
            const std::string name = names.substr(at, space - at);
            // The 1 is the space before the name: a line of 85 columns and a name of 5 would make
            // 91, so the name starts a new, indented line.
            if (line.size() + 1 + name.size() > 90) {
                text += line + "\n";
                line = "   ";
            }
            line += " " + name;
        }
        text += line + "\n";
    }
    return text;
}

// Prints the reason and hands back the line marked done with status 1, so that each check in
// parse_run_line can end with a single return.
RunLine refused(RunLine line, const std::string& what, bool with_usage = false)
{
    std::fprintf(stderr, "calcrun: %s\n%s", what.c_str(), with_usage ? usage_text : "");
    line.done = true;
    line.status = 1;
    return line;
}

// The model of a program's link file by its extension, or null.
const ModelInfo* model_of_extension(const std::string& path)
{
    // Only the dot and the next two characters are compared, the fourth being the kind of file:
    // .89z and .89g both give the TI-89. An extension of another length gives null.
    const std::string extension = extension_of(path);
    for (const Model m : {Model::ti89, Model::ti92_plus, Model::v200})
        if (extension.size() == 4 && extension.compare(0, 3, model_info(m).extension, 3) == 0)
            return &model_info(m);
    return nullptr;
}

// The TI-92 Plus and the Voyage 200 share one signature, so read_link accepts the files of either
// for the other.
std::string signature_of(Model model)
{
    return model == Model::ti89 ? "**TI89**" : "**TI92P*";
}

// A file to send, read whole as a link file for the model; empty, or why it cannot be sent.
std::string read_link(const std::string& path, Model model, LinkFile& read)
{
    // Files over 4 MiB are not taken. The signature inside the file decides whether it fits the
    // model, whatever its extension says.
    Bytes bytes;
    if (const int error = read_file_up_to(path.c_str(), 4u << 20, bytes); error != 0)
        return path + ": " + std::strerror(error);
    read = read_link_file(bytes);
    if (!read.refusal.empty())
        return path + ": is no link file of a calculator: " + read.refusal;
    if (read.signature != signature_of(model))
        return path + ": is a link file for another calculator than the " + model_info(model).name + " (" +
               read.signature + ")";
    return "";
}

// An output: its folder must be there, and its name end as its kind.
std::string output_refusal(const std::string& path, const char* ending)
{
    // The name must be longer than its ending, so a bare ".png" is refused; ending + 1 skips the
    // dot for the message.
    const std::size_t length = std::strlen(ending);
    if (path.size() <= length || path.compare(path.size() - length, length, ending) != 0)
        return path + ": is not a " + std::string(ending + 1) + " file's name (" + ending + ")";
    const std::filesystem::path folder = file_path(path.c_str()).parent_path();
    std::error_code error;
    // An empty folder means the current one and needs no check. With the error argument a failed
    // lookup gives false instead of throwing, and so ends in the same refusal.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        return path + ": its folder is not there";
    return "";
}

// What the options give, before the program's words are read.
struct Given {
    // Most options write straight into the line. The model and the keys wait here, because the
    // model may still come from the program's extension and the script can be read only once the
    // model is known.
    RunLine& line;
    const ModelInfo* model = nullptr;
    std::string keys;
};

// An option: its name, whether it takes a value (--name=VALUE), and what it gives; a refusal
// (with the usage) or empty.
struct Option {
    // The lambdas of the table capture nothing, which lets them be plain function pointers; all
    // they change is reached through given.
    const char* name;
    bool valued;
    std::string (*take)(Given& given, const std::string& value);
};

const Option options[] = {
    {"--model", true,
     [](Given& g, const std::string& v) {
         g.model = model_named(v.c_str());
         return g.model != nullptr ? "" : "--model is 89, 92p or v200, not '" + v + "'";
     }},
    {"--hw", true,
     [](Given& g, const std::string& v) {
         if (v != "1" && v != "2")
             return "--hw is 1 or 2, not '" + v + "'";
         g.line.hardware = static_cast<unsigned>(v[0] - '0');
         return std::string();
     }},
    {"--keys", true, [](Given& g, const std::string& v) { return g.keys = v, std::string(); }},
    {"--shot", true, [](Given& g, const std::string& v) { return g.line.shots.push_back(v), std::string(); }},
    {"--planes", true, [](Given& g, const std::string& v) { return g.line.planes = v, std::string(); }},
    {"--record", true, [](Given& g, const std::string& v) { return g.line.record = v, std::string(); }},
    {"--timeout", true,
     [](Given& g, const std::string& v) {
         // The length and the digits are checked before atol, so the number cannot overflow and no
         // sign or space gets through: 00060 passes as 60, while +60 is refused.
         if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
             std::atol(v.c_str()) < 1 || std::atol(v.c_str()) > 86400)
             return "--timeout is a whole number of seconds from 1 to 86400, not '" + v + "'";
         g.line.timeout = static_cast<unsigned>(std::atol(v.c_str()));
         return std::string();
     }},
    {"--window", false, [](Given& g, const std::string&) { return g.line.window = true, std::string(); }},
    {"--times", false, [](Given& g, const std::string&) { return g.line.times = true, std::string(); }},
};

// The option a word is, with its value, or null.
const Option* option_of(const std::string& word, std::string& value)
{
    // A matching start is not enough: a plain option must end there, and a valued one must go on
    // with an equals sign. So --shot alone and --window=1 are both unknown, while --keys= gives an
    // empty value.
    for (const Option& o : options) {
        const std::size_t length = std::strlen(o.name);
        if (word.compare(0, length, o.name) != 0)
            continue;
        if (!o.valued && word.size() == length)
            return &o;
        if (o.valued && word.size() > length && word[length] == '=') {
            value = word.substr(length + 1);
            return &o;
        }
    }
    return nullptr;
}

}  // namespace

// Works in an order that later steps rely on: options, program, model, script, outputs, then the
// link files. The first refusal ends it, and a line that comes back with done set is not to be
// run.
RunLine parse_run_line(int argc, char** argv)
{
    RunLine line;
    // Help and version count only as the sole argument; beside other words they are refused as
    // unknown options.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        put_standard_output(help_text().c_str());
        line.done = true;
        return line;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        put_standard_output("calcrun " KIT_VERSION "\n");
        line.done = true;
        return line;
    }
    Given given{line, nullptr, ""};
    int at = 1;
    // A lone "-" is not taken as an option and ends the loop as the program's name.
    for (; at < argc && argv[at][0] == '-' && argv[at][1] != 0; at++) {
        const std::string word = argv[at];
        // Steps past the "--" itself, so a program whose name begins with a dash can follow.
        if (word == "--") {
            at++;
            break;
        }
        std::string value;
        const Option* option = option_of(word, value);
        if (option == nullptr)
            return refused(line, "unknown option '" + word + "'", true);
        if (const std::string refusal = option->take(given, value); !refusal.empty())
            return refused(line, refusal, true);
    }
    if (at == argc)
        return refused(line, "a program to run, and the files it needs", true);
    line.program = argv[at];
    // A model given with --model wins over the program's extension, which is looked at only
    // without it.
    const ModelInfo* model = given.model != nullptr ? given.model : model_of_extension(line.program);
    if (model == nullptr)
        return refused(line, line.program + ": its extension names no calculator (.89z, .9xz, .v2z): give --model");
    line.model = model->model;
    // Checked here and not in the option's own function, since the model may be given after --hw
    // or come from the extension.
    if (line.hardware == 1 && line.model == Model::v200)
        return refused(line, "--hw=1: every Voyage 200 is of the second hardware");
    line.script = parse_script(given.keys, line.model);
    if (!line.script.refusal.empty())
        return refused(line, line.script.refusal);

    // Gathers the screenshots of the options and of the script with the planes, so that one loop
    // checks them all as .png files. The recording joins after that loop, because it must end in
    // .gif.
    for (const std::string& shot : line.shots)
        line.outputs.push_back(shot);
    for (const Step& step : line.script.steps)
        if (step.kind == Step::shot)
            line.outputs.push_back(step.file);
    if (!line.planes.empty())
        line.outputs.push_back(line.planes);
    for (const std::string& output : line.outputs)
        if (const std::string refusal = output_refusal(output, ".png"); !refusal.empty())
            return refused(line, refusal);
    if (!line.record.empty()) {
        if (const std::string refusal = output_refusal(line.record, ".gif"); !refusal.empty())
            return refused(line, refusal);
        line.outputs.push_back(line.record);
    }

    LinkFile program;
    if (const std::string refusal = read_link(line.program, line.model, program); !refusal.empty())
        return refused(line, refusal);
    // The program is started by its variable's name, so its file must hold exactly one variable; a
    // group would leave open which one to run.
    if (program.variables.size() != 1)
        return refused(line, line.program + ": holds " + std::to_string(program.variables.size()) +
                                 " variables: give the program alone, and its files after it");
    // The name ends at its first zero byte, or fills the whole field when there is none. It is
    // kept in lower case: MAIN becomes main.
    for (const unsigned char c : program.variables[0].name)
        if (c != 0)
            line.program_name += static_cast<char>(std::tolower(c));
        else
            break;
    // The program's variable comes first, then those of the files in the order given.
    std::vector<LinkVariable> all = program.variables;
    for (int k = at + 1; k < argc; k++) {
        LinkFile file;
        if (const std::string refusal = read_link(argv[k], line.model, file); !refusal.empty())
            return refused(line, refusal);
        all.insert(all.end(), file.variables.begin(), file.variables.end());
    }
    // Without further files the program's own file is sent byte for byte, under its own extension.
    if (at + 1 == argc) {
        read_file_up_to(line.program.c_str(), 4u << 20, line.to_send);
        line.send_extension = extension_of(line.program);
    } else {
        // With files, all the variables go as one group file, so there is a single file to send.
        // Its extension is the model's with the last letter changed to g, as .89z becomes .89g.
        line.to_send = group_file_of(signature_of(line.model).c_str(), all, date_now());
        line.send_extension = std::string(model_info(line.model).extension).substr(0, 3) + "g";
    }
    return line;
}
