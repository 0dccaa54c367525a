// calcrun's models and key scripts. TiEmu reads a key by its code in the X keyboard layout of
// old (XFree86's), where Xvfb's server uses the newer one (evdev's): a key whose code moved, an
// arrow say, is sent as the keysym that has that old code now (Henkan_Mode has Left's 100).
#include "script.hpp"

#include <cctype>
#include <cstdlib>

namespace {

// One row for each model, in ModelInfo's field order. The option strings are also the words that
// KeyRow's models are matched with, so the two tables must agree; the first row is what model_info
// falls back on.
const ModelInfo models[] = {
    {Model::ti89, "89", "TI-89", ".89z", "pedrom89.tib", 0x98, ".89u", 160, 100},
    {Model::ti92_plus, "92p", "TI-92 Plus", ".9xz", "pedrom9x.tib", 0x88, ".9xu", 240, 128},
    {Model::v200, "v200", "Voyage 200", ".v2z", "pedromv2.tib", 0x88, ".v2u", 240, 128},
};

// A key by its name, the keysym that gives it, and the models that have it (all when null).
struct KeyRow {
    const char* name;
    // Chosen for the key code TiEmu will see, so it need not resemble the key's name.
    const char* keysym;
    const char* models;  // "89", "92p v200"
};

// Letters, digits and function keys are absent because keysym_of answers them before it looks
// here. One keysym can serve two names, as Caps_Lock does for alpha and hand, where their models
// differ. The order of rows is the order key_names lists.
const KeyRow keys[] = {
    {"left", "Henkan_Mode", nullptr},  // old Left, 100
    {"right", "Muhenkan", nullptr},    // old Right, 102
    {"up", "Katakana", nullptr},       // old Up, 98
    {"down", "KP_Enter", nullptr},     // old Down, 104
    {"enter", "Return", nullptr},
    {"esc", "Escape", nullptr},
    {"2nd", "Alt_L", nullptr},  // TiEmu takes Alt for 2nd
    {"shift", "Shift_L", nullptr},
    {"diamond", "Control_L", nullptr},
    {"alpha", "Caps_Lock", "89"},
    {"hand", "Caps_Lock", "92p v200"},
    {"backspace", "BackSpace", nullptr},
    {"clear", "Print", nullptr},  // old Delete, 107
    {"apps", "F9", nullptr},
    {"mode", "grave", nullptr},
    {"store", "Tab", nullptr},
    {"on", "Scroll_Lock", nullptr},
    {"space", "space", "92p v200"},
    {"catalog", "F6", "89"},
    {"(", "bracketleft", nullptr},
    {")", "bracketright", nullptr},
    {",", "comma", nullptr},
    {".", "period", nullptr},
    {"=", "equal", nullptr},
    {"negate", "minus", nullptr},
    {"+", "KP_Add", nullptr},
    {"-", "KP_Subtract", nullptr},
    {"*", "KP_Multiply", nullptr},
    {"/", "slash", nullptr},
};

bool has(const KeyRow& row, Model model)
{
    if (row.models == nullptr)
        return true;
    // The spaces at both ends make the search match whole words: " v200 " is found in " 92p v200
    // ", while a part of an option would not be.
    const std::string listed = std::string(" ") + row.models + " ";
    return listed.find(std::string(" ") + model_info(model).option + " ") != std::string::npos;
}

unsigned function_keys(Model model)
{
    // Both keysym_of and key_names ask here, so the keys accepted and the keys listed stay the
    // same.
    return model == Model::ti89 ? 5 : 8;
}

// A whole number of up to seven digits, or -1.
long number_of(const std::string& text)
{
    // Only digits pass, so a sign, a space or an empty text gives -1. Seven digits, 9999999 at
    // most, fit a long and an unsigned without overflow.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atol(text.c_str());
}

}  // namespace

const ModelInfo& model_info(Model model)
{
    for (const ModelInfo& m : models)
        if (m.model == model)
            return m;
    // Reached only by a value outside the table; it keeps the returned reference valid.
    return models[0];
}

const ModelInfo* model_named(const std::string& option)
{
    // The match is exact, case included. The pointer is into the static table, so the caller never
    // frees it.
    for (const ModelInfo& m : models)
        if (option == m.option)
            return &m;
    return nullptr;
}

std::string keysym_of(const std::string& name, Model model)
{
    // These characters are their own keysym names, on every model. The casts matter because
    // islower and isdigit are undefined for a negative char.
    if (name.size() == 1 &&
        (std::islower(static_cast<unsigned char>(name[0])) || std::isdigit(static_cast<unsigned char>(name[0]))))
        return name;
    if (name.size() >= 2 && name[0] == 'f') {
        // A lone f was taken as a letter above. On the TI-89 f5 gives F5, while f6 is out of
        // range, matches no row below and ends as the empty string. The number is written afresh,
        // so f05 gives F5 too.
        const long k = number_of(name.substr(1));
        if (k >= 1 && k <= static_cast<long>(function_keys(model)))
            return std::string(1, 'F').append(std::to_string(k));
    }
    for (const KeyRow& row : keys)
        if (name == row.name && has(row, model))
            return row.keysym;
    return "";
}

std::string key_names(Model model)
{
    std::string names;
    for (const KeyRow& row : keys)
        if (has(row, model))
            names += std::string(names.empty() ? "" : " ") + row.name;
    return names + " a-z 0-9 f1-f" + std::to_string(function_keys(model));
}

Script parse_script(const std::string& text, Model model)
{
    Script script;
    std::size_t at = 0;
    // Each pass skips one space or takes one word. Only the space separates, so a tab stays inside
    // its word; an empty text gives no steps and no refusal.
    while (at < text.size()) {
        if (text[at] == ' ') {
            at++;
            continue;
        }
        // For the last word find gives npos, the largest size_t, and min turns it into the text's
        // end.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end;
        Step step;
        step.text = word;
        // The first bad step ends the reading. Clearing the steps already taken keeps the rule
        // that a refused script has none; why continues the sentence begun with the step's text.
        const auto refuse = [&](const std::string& why) {
            script.refusal = "the key script's step '" + word + "' " + why;
            script.steps.clear();
            return script;
        };
        // Fills in the step's keysym as it checks the name, so a step that passes has one.
        const auto key = [&](const std::string& name) {
            step.keysym = keysym_of(name, model);
            return !step.keysym.empty();
        };
        const std::string unknown_key =
            "names no key of the " + std::string(model_info(model).name) + " (" + key_names(model) + ")";
        if (word.rfind("wait:", 0) == 0) {
            const long ms = number_of(word.substr(5));
            // wait:0 is accepted, while a hold must last at least 1 ms.
            if (ms < 0)
                return refuse("is wait:MS, a whole number of milliseconds");
            step.kind = Step::wait;
            step.ms = static_cast<unsigned>(ms);
        } else if (word.rfind("hold:", 0) == 0) {
            // The last colon parts the name from the time: in hold:right:10000 it is at 10,
            // leaving right and 10000. In hold:right the last colon is at 4, and in hold::5 at 5,
            // so both are refused for want of a name or a time.
            const std::size_t colon = word.rfind(':');
            const long ms = colon > 5 ? number_of(word.substr(colon + 1)) : -1;
            if (ms <= 0)
                return refuse("is hold:NAME:MS, a key and a whole number of milliseconds");
            if (!key(word.substr(5, colon - 5)))
                return refuse(unknown_key);
            step.kind = Step::hold;
            step.ms = static_cast<unsigned>(ms);
        } else if (word.rfind("shot:", 0) == 0) {
            step.kind = Step::shot;
            step.file = word.substr(5);
            // Five characters at least, so that a name stands before .png, whose case must match.
            if (step.file.size() < 5 || step.file.compare(step.file.size() - 4, 4, ".png") != 0)
                return refuse("is shot:FILE.png");
        } else {
            // The last star counts only with text on both sides: * alone is the multiply key, and
            // **3 presses it three times. A word such as a* is looked up whole and refused as an
            // unknown key.
            const std::size_t star = word.rfind('*');
            std::string name = word;
            if (star != std::string::npos && star > 0 && star + 1 < word.size()) {
                const long count = number_of(word.substr(star + 1));
                if (count <= 0)
                    return refuse("is NAME*N, N a whole number from 1");
                step.count = static_cast<unsigned>(count);
                name = word.substr(0, star);
            }
            if (!key(name))
                return refuse(unknown_key);
            step.kind = Step::press;
        }
        script.steps.push_back(step);
    }
    return script;
}

std::vector<std::string> keysyms_typing(const std::string& command)
{
    std::vector<std::string> typed;
    // The parentheses have the same keysyms as in the keys table, and a change there is needed
    // here too. Other characters pass through unchecked, so the command must hold only ones that
    // are their own keysym names.
    for (const char c : command)
        typed.push_back(c == '(' ? "bracketleft" : c == ')' ? "bracketright" : std::string(1, c));
    return typed;
}
