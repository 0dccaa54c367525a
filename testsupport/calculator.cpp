// TiEmu driven from a shell script under xvfb-run: the upgrade image and the configuration written
// into the run's home folder, the keys pressed by xdotool, the screen saved by TiEmu itself.
#include "calculator.hpp"

#include <cstdio>
#include <filesystem>

#include "kit_test.hpp"

namespace fs = std::filesystem;

namespace {

// calculator_missing probes this folder and run_on_calculator reads the model's image from it.
const char pedrom_dir[] = "/usr/share/tiemu/pedrom";

// What differs between the models once the keys are left aside: the image to wrap, the device byte
// in its header and the extension the upgrade is saved under.
struct ModelFiles {
    const char* tib;
    unsigned char device;  // the upgrade header's device type
    const char* extension;
};

// The TI-92 Plus and the Voyage 200 share the device byte 0x88, so the image and the extension are
// what tell them apart here.
ModelFiles files_of(Calculator model)
{
    switch (model) {
    case Calculator::ti89:
        return {"pedrom89.tib", 0x98, ".89u"};
    case Calculator::ti92_plus:
        return {"pedrom9x.tib", 0x88, ".9xu"};
    case Calculator::v200:
        return {"pedromv2.tib", 0x88, ".v2u"};
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new model is left out of it.
    return {"", 0, ""};
}

// The first match in three fixed folders wins and PATH is not consulted. An empty result means not
// found, which calculator_missing turns into its message.
std::string found(const char* program)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / program))
            return (fs::path(dir) / program).string();
    return "";
}

// One word for sh, whatever characters it holds. Inside single quotes nothing is special but the
// quote itself, which is closed, escaped and opened again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

// Stops at the first thing it cannot find, so the answer names one item, with the packages to look
// in after it. Xvfb is probed beside xvfb-run because the latter is a script that starts it.
std::string calculator_missing()
{
    for (const char* program : {"tiemu", "xvfb-run", "Xvfb", "xdotool", "convert-im6.q16"})
        if (found(program).empty())
            return std::string(program) + " (tiemu, xvfb, xdotool, imagemagick)";
    if (!fs::exists(fs::path(pedrom_dir) / "pedrom9x.tib"))
        return std::string(pedrom_dir) + "/pedrom9x.tib (tiemu)";
    return "";
}

Bytes pedrom_upgrade(Calculator model, const Bytes& tib)
{
    const ModelFiles m = files_of(model);
    // The initializer fills bytes 0 to 24 and the language zeroes the rest, so the filler at 25 to
    // 47 and at 50 to 73 needs no code.
    unsigned char head[78] = {'*',  '*',  'T',  'I',  'F', 'L', '*', '*',   // the upgrade's signature
                              1,    0,                                      // its revision, major and minor
                              0,                                            // flags
                              0,                                            // object type
                              0x25, 0x12, 0x20, 0x26,                       // its date: day, month, year (BCD)
                              8,                                            // the name's length
                              'b',  'a',  's',  'e',  'c', 'o', 'd', 'e'};  // the name, then 23 bytes of filler
    head[48] = m.device;                                                    // the calculator it is for
    head[49] = 0x23;                                                        // an operating system; 24 of filler
    // An image of 0x12345 bytes gives 45 23 01 00 in bytes 74 to 77, the end of the header.
    for (unsigned k = 0; k < 4; k++)                                        // the image's length, low byte first
        head[74 + k] = static_cast<unsigned char>(tib.size() >> (8 * k));
    Bytes file;
    file.reserve(sizeof head + tib.size());
    for (const auto& [from, count] :
         {std::pair{static_cast<const unsigned char*>(head), sizeof head}, {tib.data(), tib.size()}})
        file.insert(file.end(), from, from + count);
    return file;
}

// f(2) becomes f, bracketleft, 2, bracketright, Return. Other characters pass through as their own
// key name, which holds for letters and digits but not for most punctuation.
std::vector<std::string> keys_typing(const std::string& command)
{
    std::vector<std::string> keys;
    for (const char c : command)
        keys.push_back(c == '(' ? "bracketleft" : c == ')' ? "bracketright" : std::string(1, c));
    keys.push_back("Return");
    return keys;
}

// Writes the upgrade, the configuration and a script into a temp home folder, runs the script,
// then turns the saved screenshot into pixels. Trouble with the emulator or the picture comes back
// as text in failure, while a file that cannot be read or written throws. The home folder goes
// when the function returns, so the picture is copied into the result before that.
CalculatorRun run_on_calculator(Calculator model, const std::string& file, const std::vector<std::string>& keys,
                                double wait_seconds)
{
    CalculatorRun result;
    if (const std::string missing = calculator_missing(); !missing.empty()) {
        result.failure = "no calculator: " + missing + " is missing";
        return result;
    }
    TempDir home;
    const ModelFiles m = files_of(model);
    const std::string upgrade = home / (std::string("pedrom") + m.extension);
    std::string tib = pedrom_dir;
    tib += '/';
    tib += m.tib;
    write_file(upgrade, pedrom_upgrade(model, read_file(tib)));
    fs::create_directories(home.path / ".tiemu");
    fs::create_directories(home.path / "shots");
    // Strings built by appends: GCC 12's Release build warns falsely of "literal" + std::string.
    std::string ini = "# Config file for TiEmu 3\nqs_file=";
    ini += file;
    ini += "\nqs_enabled=1\nimg_format=png\nimg_type=bw\nimg_size=lcd\nscreen_folder=";
    ini += home / "shots";
    // The name and the counter together make shots/shot000.png, which the script waits for and the
    // code below reads. Change one and the others must follow.
    ini += "\nscreen_file=shot\nscreen_counter=0\n";
    write_file(home / ".tiemu/tiemu.ini", ini);
    // Each wait is for what the emulator shows where it can be (its window, the screenshot's file);
    // the system's boot and the link's transfer show nothing to wait for.
    std::string script = "press() { xdotool keydown \"$1\"; sleep 0.2; xdotool keyup \"$1\"; sleep 0.15; }\n";
    // TiEmu goes to the background so that the script can go on to press keys. The script's
    // relative names resolve because it runs with the home folder as its directory.
    script += "tiemu -tib=";
    script += quoted(upgrade);
    script += " >tiemu.log 2>&1 &\n"
              "xdotool search --sync --onlyvisible --name TiEmu >/dev/null\n"
              "sleep 8\n"
              "xdotool mousemove 5 5 click 1\n"
              "press F10\n"
              "sleep 5\n"
              "for key in";
    for (const std::string& key : keys) {
        script += ' ';
        script += quoted(key);
    }
    script += "; do press \"$key\"; done\nsleep ";
    script += std::to_string(wait_seconds);
    // At most 50 waits of 0.2 seconds, so 10 seconds for the screenshot. The -s test wants a file
    // that is not empty, and the half second after it leaves time for the rest of the picture
    // before TiEmu is killed.
    script += "\npress Pause\n"
              "for i in $(seq 50); do [ -s shots/shot000.png ] && break; sleep 0.2; done\n"
              "sleep 0.5\n"
              "kill %1\n";
    write_file(home / "run.sh", script);
    RunOptions options = with_env({"HOME=" + home.path.string()});
    options.directory = home.path.string();
    // With -a xvfb-run picks a free display number, without which parallel runs would collide.
    const RunResult r =
        run_native(found("xvfb-run"), {"-a", "-s", "-screen 0 800x600x24", "sh", home / "run.sh"}, options);
    const std::string shot = home / "shots/shot000.png";
    // The screenshot decides whether the run worked. The script's status and error text serve only
    // to explain its absence.
    if (!fs::exists(shot)) {
        result.failure = "TiEmu saved no screen (status " + std::to_string(r.status) + "): " + r.err;
        return result;
    }
    const RunResult size = run_native(found("convert-im6.q16"), {shot, "-format", "%w %h", "info:"});
    if (std::sscanf(size.out.c_str(), "%u %u", &result.width, &result.height) != 2) {
        result.failure = "the screen's picture cannot be read: " + size.err;
        return result;
    }
    result.png = read_file(shot);
    const RunResult gray = run_native(found("convert-im6.q16"), {shot, "-depth", "8", "gray:-"});
    // One byte a pixel, 0 black to 255 white. The cast comes before the comparison because char
    // may be signed: white would then be -1, less than 128, and count as black.
    for (const char level : gray.out)
        result.pixels.push_back(static_cast<unsigned char>(level) < 128 ? 1 : 0);
    // Guards callers that index pixels by row and width. The fields filled so far stay filled, so
    // failure must be looked at first.
    if (result.pixels.size() != static_cast<std::size_t>(result.width) * result.height)
        result.failure = "the screen's picture has " + std::to_string(result.pixels.size()) + " pixels, not " +
                         std::to_string(result.width) + " x " + std::to_string(result.height);
    return result;
}
