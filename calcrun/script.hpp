// What calcrun is told to do: the calculator it runs (its model and hardware) and the key script
// it plays, each key by the name on the calculator's key, each step checked before anything
// starts.
#pragma once

#include <string>
#include <vector>

enum class Model { ti89, ti92_plus, v200 };

// A model's name on the command line (89, 92p, v200) and in messages.
struct ModelInfo {
    Model model;
    const char* option;      // --model's value
    const char* name;        // "TI-89"
    const char* extension;   // its programs' link files: ".89z"
    const char* pedrom;      // PedroM's image for it, in Debian's tiemu package
    unsigned char device;    // the upgrade header's device type
    const char* upgrade;     // the upgrade's extension: ".89u"
    unsigned width, height;  // the screen it shows
};
const ModelInfo& model_info(Model model);

// The model that --model names, or null.
const ModelInfo* model_named(const std::string& option);

// A step of a key script.
struct Step {
    enum Kind { press, hold, wait, shot } kind;
    std::string keysym;  // what X sends for the key (press, hold)
    unsigned count = 1;  // press: how many times
    unsigned ms = 0;     // hold, wait
    std::string file;    // shot
    std::string text;    // as the script wrote it
};

// The steps of a script, or why one cannot be taken (refusal): steps separated by spaces, each
// NAME, NAME*N, hold:NAME:MS, wait:MS or shot:FILE.png.
struct Script {
    std::vector<Step> steps;
    std::string refusal;
};
Script parse_script(const std::string& text, Model model);

// The keysym that makes TiEmu press the calculator's key of this name, or empty when the model
// has no such key.
std::string keysym_of(const std::string& name, Model model);

// The keys a model's scripts may name, in the order the help lists them.
std::string key_names(Model model);

// The keys that type a command on the prompt: its letters, digits and parentheses.
std::vector<std::string> keysyms_typing(const std::string& command);
