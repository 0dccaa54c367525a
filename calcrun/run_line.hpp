// calcrun's command line, taken whole before anything starts: the calculator, the key script, the
// outputs, and the program and files to send, each read and checked; the usage and help.
#pragma once

#include <string>
#include <vector>

#include "script.hpp"
#include "streams.hpp"

struct RunLine {
    bool done = false;  // --help, --version or a refusal: the run ends with status
    int status = 0;
    Model model = Model::ti89;
    unsigned hardware = 2;
    Script script;
    std::vector<std::string> shots;  // --shot
    std::string planes, record;      // --planes, --record
    bool window = false;
    bool times = false;                // --times: each stage's time printed
    unsigned timeout = 120;            // seconds, for the whole run
    std::string program;               // its link file
    std::string program_name;          // its variable's name, as the prompt takes it
    std::vector<std::string> outputs;  // every file the run writes, in the order given
    Bytes to_send;                     // the program, or a group of it and the files
    std::string send_extension;        // what that file is named with
};

// The run's words as calcrun takes them; a refusal (or the help) is printed, and done set.
RunLine parse_run_line(int argc, char** argv);
