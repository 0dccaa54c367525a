// TiEmu driven from outside, through what its window shows: its captures (Pause saves the screen
// as TiEmu draws it), its windows' names (the sending, the debugger) and X's keys by xdotool. The
// pointer rests over the calculator, so that X gives it the keys on a server without a window
// manager.
#include "emulator.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "files.hpp"
#include "pedrom.hpp"
#include "processes.hpp"

namespace fs = std::filesystem;

namespace {

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool past(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline || stopped_by() != 0;
}

std::vector<std::string> x_environment(const Emulator& e)
{
    return {"DISPLAY=" + e.display, "HOME=" + e.home, "TMPDIR=" + e.home + "/tmp"};
}

// xdotool with these words, its output into output: its status.
int xdotool(const Emulator& e, const std::vector<std::string>& words, std::string* output = nullptr)
{
    std::vector<std::string> args = {"xdotool"};
    args.insert(args.end(), words.begin(), words.end());
    std::string ignored;
    return run_program(args, x_environment(e), output != nullptr ? *output : ignored);
}

// The ids of the visible windows whose names match pattern (a regular expression).
std::vector<std::string> windows_named(const Emulator& e, const std::string& pattern)
{
    std::string out;
    xdotool(e, {"search", "--onlyvisible", "--name", pattern}, &out);
    std::vector<std::string> ids;
    std::istringstream lines(out);
    for (std::string id; lines >> id;)
        ids.push_back(id);
    return ids;
}

// A window's place and size: X, Y, WIDTH, HEIGHT.
bool geometry_of(const Emulator& e, const std::string& window, unsigned (&box)[4])
{
    std::string out;
    if (xdotool(e, {"getwindowgeometry", "--shell", window}, &out) != 0)
        return false;
    const char* names[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (unsigned k = 0; k < 4; k++) {
        const std::size_t at = out.find(std::string("\n") + names[k]);
        if (at == std::string::npos && out.rfind(names[k], 0) != 0)
            return false;
        box[k] = static_cast<unsigned>(
            std::atoi(out.c_str() + (at == std::string::npos ? 0 : at + 1) + std::strlen(names[k])));
    }
    return true;
}

std::string write_bytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || write_and_close(out, bytes.data(), bytes.size()) != 0)
        return path + ": " + std::strerror(errno != 0 ? errno : EIO);
    return "";
}

// The file F10 sends, in the home folder under a short name of its kind.
std::string sent_name(const Emulator& e)
{
    return "send" + e.send_extension;
}

// TiEmu's settings: its captures as PNG files of the LCD alone in shots/, the file to send by F10,
// and for the first hardware the image it runs.
std::string write_settings(const Emulator& e, const std::string& rom)
{
    std::string ini = "# Config file for TiEmu 3\n";
    if (!rom.empty())
        ini += "rom_file=" + rom + "\nsav_file=\n";
    ini += "img_format=png\nimg_type=color\nimg_size=lcd\nscreen_folder=shots\nscreen_file=s\nscreen_counter=0\n"
           "qs_file=" +
           sent_name(e) + "\nqs_enabled=1\n";
    return write_bytes(e.home + "/.tiemu/tiemu.ini", Bytes(ini.begin(), ini.end()));
}

// The X server: its display as -displayfd writes it into the log.
std::string start_x_server(Emulator& e, Deadline deadline)
{
    const std::string log = e.home + "/xvfb.log";
    e.xvfb =
        start_program({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, e.home, log);
    if (e.xvfb < 0)
        return "Xvfb could not be started";
    while (!past(deadline)) {
        Bytes text;
        read_file_up_to(log.c_str(), 4096, text);
        const std::string said(text.begin(), text.end());
        const std::size_t digits = said.find_first_of("0123456789");
        if (digits != std::string::npos && said.find('\n', digits) != std::string::npos) {
            e.display = ":" + said.substr(digits, said.find_first_not_of("0123456789", digits) - digits);
            return "";
        }
        if (!still_running(e.xvfb))
            return "Xvfb ended as it started: " + said;
        pause_for(20);
    }
    return "Xvfb gave no display";
}

// For the first hardware: TiEmu's own conversion of the system's image, set to HW1.
std::string convert_to_first_hardware(Emulator& e, const std::string& upgrade, Deadline deadline)
{
    const pid_t import =
        start_program({"tiemu", "-tib=" + upgrade, "--import"}, x_environment(e), e.home, e.home + "/import.log");
    while (still_running(import) && !past(deadline))
        pause_for(50);
    stop_program(import);
    Bytes image;
    const std::string converted = e.home + "/.tiemu/images/os.img";
    if (read_file_up_to(converted.c_str(), 16u << 20, image) != 0)
        return "TiEmu converted no image of the system for HW1";
    if (const std::string refusal = set_first_hardware(image); !refusal.empty())
        return "TiEmu's image of the system: " + refusal;
    return write_bytes(e.home + "/hw1.img", image);
}

}  // namespace

namespace {

// The last line of a log that holds something, or empty.
std::string last_line_of(const std::string& path)
{
    Bytes text;
    read_file_up_to(path.c_str(), 1u << 20, text);
    std::string line, last;
    for (const unsigned char c : text) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            last = line;
        line.clear();
    }
    return line.find_first_not_of(" \t\r") != std::string::npos ? line : last;
}

// TiEmu started with args, and its window found: the pointer put over it (or, on the user's
// display, the window given the keyboard).
std::string open_window(Emulator& e, const std::vector<std::string>& args, Deadline deadline)
{
    const std::string log = e.home + "/tiemu.log";
    e.tiemu = start_program(args, x_environment(e), e.home, log);
    if (e.tiemu < 0)
        return "TiEmu could not be started";
    while (!past(deadline)) {
        const std::vector<std::string> windows = windows_named(e, "^TiEmu \\(");
        unsigned box[4];
        if (!windows.empty() && geometry_of(e, windows[0], box)) {
            e.pointer_x = box[0] + box[2] / 2;
            e.pointer_y = box[1] + box[3] * 3 / 4;
            if (e.on_own_display)
                xdotool(e, {"mousemove", std::to_string(e.pointer_x), std::to_string(e.pointer_y)});
            else if (xdotool(e, {"windowactivate", "--sync", windows[0]}) != 0)
                xdotool(e, {"windowfocus", "--sync", windows[0]});  // a display with no window manager
            return "";
        }
        if (!still_running(e.tiemu)) {
            const std::string said = last_line_of(log);
            return "TiEmu ended before it opened its window" + (said.empty() ? "" : " (its last words: " + said + ")");
        }
        pause_for(50);
    }
    return "TiEmu opened no window";
}

}  // namespace

std::string missing_for(const ModelInfo& model, bool own_display)
{
    const std::pair<const char*, const char*> tools[] = {{"tiemu", "tiemu"}, {"xdotool", "xdotool"}, {"Xvfb", "xvfb"}};
    for (const auto& [program, package] : tools)
        if ((own_display || std::strcmp(program, "Xvfb") != 0) && !on_path(program))
            return std::string(program) + " is not installed (Debian's package " + package + ")";
    const std::string image = std::string(pedrom_folder) + "/" + model.pedrom;
    if (access(image.c_str(), R_OK) != 0)
        return image + " is missing (Debian's package tiemu)";
    return "";
}

std::string start_emulator(Emulator& e, Deadline deadline)
{
    // A short home: TiEmu aborts on a settings path of some 65 characters.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && std::strlen(tmp) <= 32 ? tmp : "/tmp") + "/calcrun-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return "no folder for the run in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
    e.home = pattern;
    std::error_code error;
    for (const char* folder : {"/.tiemu", "/shots", "/tmp"})
        fs::create_directories(e.home + folder, error);
    Bytes image;
    const std::string path = std::string(pedrom_folder) + "/" + e.model.pedrom;
    if (read_file_up_to(path.c_str(), 8u << 20, image) != 0)
        return path + ": " + std::strerror(errno);
    const std::string upgrade = std::string("os") + e.model.upgrade;
    if (std::string refusal = write_bytes(e.home + "/" + upgrade, pedrom_upgrade(e.model, image)); !refusal.empty())
        return refusal;
    if (e.on_own_display) {
        if (std::string refusal = start_x_server(e, deadline); !refusal.empty())
            return refusal;
    } else {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            return "--window needs a display: DISPLAY is not set";
        e.display = display;
    }
    if (e.hardware == 1)
        if (std::string refusal = convert_to_first_hardware(e, upgrade, deadline); !refusal.empty())
            return refusal;
    if (std::string refusal = write_settings(e, e.hardware == 1 ? "hw1.img" : ""); !refusal.empty())
        return refusal;
    std::vector<std::string> args = {"tiemu"};
    if (e.hardware != 1)
        args.push_back("-tib=" + upgrade);
    // A TiEmu that ends as it starts (twice in 240 runs with every core busy) is
    // started again, once.
    std::string refusal;
    for (int attempt = 0; attempt < 2; attempt++)
        if ((refusal = open_window(e, args, deadline)).rfind("TiEmu ended", 0) != 0)
            break;
    return refusal;
}

std::string capture(Emulator& e, Deadline deadline)
{
    char name[32];
    std::snprintf(name, sizeof name, "/shots/s%03u.png", e.captures);
    const std::string file = e.home + name;
    xdotool(e, {"key", "Pause"});
    // The file is whole once it has its size two looks running.
    std::uintmax_t size = 0, before = 1;
    while (!past(deadline)) {
        std::error_code error;
        size = fs::exists(file, error) ? fs::file_size(file, error) : 0;
        if (size != 0 && size == before)
            break;
        before = size;
        if (!still_running(e.tiemu))
            return "TiEmu ended";
        pause_for(10);
    }
    if (size == 0)
        return past(deadline) ? "the time was up" : "TiEmu saved no capture of the screen";
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr)
        return file + ": " + std::strerror(errno);
    Screen screen;
    const auto check = [&](unsigned width, unsigned height, bool) {
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        return std::string();
    };
    const auto take = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba) {
        for (unsigned x = x0; x < screen.width; x += dx)
            screen.pixels[static_cast<std::size_t>(y) * screen.width + x] =
                static_cast<std::uint32_t>(rgba[4 * x]) << 16 | rgba[4 * x + 1] << 8 | rgba[4 * x + 2];
    };
    const std::string refusal = decode_png_rows(in, check, take);
    std::fclose(in);
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!refusal.empty())
        return "TiEmu's capture of the screen: " + refusal;
    e.captures++;
    e.last = std::move(screen);
    if (e.colour_captures && e.taken)
        e.taken(e.last);
    return "";
}

namespace {

// A cursor's blink: a few pixels change, then come back as they were. A larger change starts
// the watch again from it.
struct Blink {
    static constexpr std::size_t most = 64;  // pixels
    Screen base;
    bool away = false;
    bool seen(const Screen& now)
    {
        const std::size_t differ = pixels_differing(base, now);
        if (base.pixels.empty() || differ > most) {
            base = now;
            away = false;
            return false;
        }
        away = away || differ != 0;
        return away && differ == 0;
    }
};

}  // namespace

std::string wait_for_prompt(Emulator& e, Deadline deadline)
{
    // The licence screen stands still; the prompt's cursor blinks.
    Blink blink;
    while (!past(deadline)) {
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        if (blink.seen(e.last) && lcd_of(e.last, e.lcd))
            return "";
        pause_for(60);
    }
    return "the system showed no prompt";
}

std::string send_file(Emulator& e, Deadline deadline)
{
    if (std::string refusal = write_bytes(e.home + "/" + sent_name(e), e.to_send); !refusal.empty())
        return refusal;
    xdotool(e, {"key", "F10"});
    // The sending shows a window of its own, unless it is over before the window comes.
    const Deadline shown_by = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    bool shown = false;
    while (!past(shown_by) && !(shown = !windows_named(e, "^Sending").empty()))
        pause_for(20);
    while (shown && !past(deadline) && !windows_named(e, "^Sending").empty())
        pause_for(50);
    if (shown && !windows_named(e, "^Sending").empty())
        return "the files were still being sent";
    return "";
}

namespace {

// The rows that differ between two captures: the first and the last, or none.
bool rows_differing(const Screen& a, const Screen& b, unsigned& first, unsigned& last)
{
    bool any = false;
    for (std::size_t k = 0; k < a.pixels.size() && k < b.pixels.size(); k++)
        if (a.pixels[k] != b.pixels[k]) {
            const unsigned row = static_cast<unsigned>(k / a.width);
            first = any ? std::min(first, row) : row;
            last = any ? std::max(last, row) : row;
            any = true;
        }
    return any;
}

// Whether b differs from a outside the rows from top to bottom and the status line.
bool changed_outside(const Screen& a, const Screen& b, unsigned top, unsigned bottom)
{
    const unsigned status = b.height > 10 ? b.height - 10 : 0;
    for (std::size_t k = 0; k < a.pixels.size() && k < b.pixels.size(); k++) {
        const unsigned row = static_cast<unsigned>(k / a.width);
        if (a.pixels[k] != b.pixels[k] && (row < top || row > bottom) && row < status)
            return true;
    }
    return false;
}

}  // namespace

std::string run_on_prompt(Emulator& e, const std::string& name, Deadline deadline)
{
    // Typed until the command shows (keys sent as the system starts can be lost), then entered
    // once: the program runs once, whatever it does.
    unsigned top = 0, bottom = 0;
    Screen typed;
    for (bool shown = false; !shown;) {
        if (past(deadline))
            return "the program's name did not show at the prompt";
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        const Screen prompt = e.last;
        for (const std::string& key : keysyms_typing(name + "()"))
            press_key(e, key, 80);
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        typed = e.last;
        shown = rows_differing(prompt, typed, top, bottom);
    }
    press_key(e, "Return", 80);
    // What the system writes itself: the command's lines and the two after them (its answer and
    // the next prompt). A change elsewhere is the program's; a new prompt (more changed than the
    // command's cursor), its cursor blinking, is a program that has returned.
    const unsigned lines = bottom - top + 1;
    Blink blink;
    bool entered = false;
    while (!past(deadline)) {
        if (in_debugger(e))
            return "the program stopped in TiEmu's debugger (an illegal instruction, an address error or "
                   "another exception)";
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return past(deadline) ? "the program did not change the screen" : refusal;
        if (changed_outside(typed, e.last, top, bottom + 2 * lines + 2))
            return "";
        entered = entered || pixels_differing(typed, e.last) > Blink::most;
        if (entered && blink.seen(e.last))
            return "";
        pause_for(40);
    }
    return "the program did not change the screen";
}

// Whether TiEmu's menu came up where the pointer is: a window of its own, named after the program.
bool menu_opened(const Emulator& e, Deadline deadline)
{
    const Deadline opened_by = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(3));
    while (!past(opened_by)) {
        for (const std::string& window : windows_named(e, "^tiemu$")) {
            unsigned box[4];
            if (geometry_of(e, window, box) && box[2] > 50 && box[0] <= e.pointer_x + 4 && box[1] <= e.pointer_y + 4)
                return true;
        }
        pause_for(30);
    }
    return false;
}

// Escape for whatever menu is open, with the pointer off the calculator, where no key reaches
// it; the pointer back over it after.
void close_menus(Emulator& e)
{
    xdotool(e, {"mousemove", std::to_string(2 * e.pointer_x + 10), "10"});
    xdotool(e, {"key", "Escape"});
    xdotool(e, {"key", "Escape"});
    xdotool(e, {"mousemove", std::to_string(e.pointer_x), std::to_string(e.pointer_y)});
}

std::string set_colour_captures(Emulator& e, bool colour, Deadline deadline)
{
    while (e.colour_captures != colour && !past(deadline)) {
        // TiEmu's menu, Screenshot, Options: its dialog, where Alt+W takes black and white and
        // Alt+R colour, and Alt+O closes it.
        xdotool(e, {"mousemove", std::to_string(e.pointer_x), std::to_string(e.pointer_y)});
        xdotool(e, {"click", "3"});
        // Keys sent before the menu holds the keyboard would reach the calculator.
        if (!menu_opened(e, deadline)) {
            close_menus(e);
            continue;
        }
        for (const char* key : {"Up", "Up", "Up", "Up", "Up", "Right", "o"}) {
            xdotool(e, {"key", key});
            pause_for(40);
        }
        const Deadline opened_by = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(3));
        std::vector<std::string> dialog;
        while (!past(opened_by) && (dialog = windows_named(e, "^Screen Options$")).empty())
            pause_for(30);
        unsigned box[4];
        if (dialog.empty() || !geometry_of(e, dialog[0], box)) {
            close_menus(e);
            continue;
        }
        // Moved off the calculator first: the dialog closes on the O of Alt+O, and the release of
        // Alt that follows would reach a calculator under the pointer as its alpha key.
        const unsigned x = 2 * e.pointer_x + 10, y = 10;
        xdotool(e, {"windowmove", "--sync", dialog[0], std::to_string(x), std::to_string(y)});
        xdotool(e, {"mousemove", std::to_string(x + box[2] / 2), std::to_string(y + box[3] / 2)});
        xdotool(e, {"key", colour ? "alt+r" : "alt+w"});
        xdotool(e, {"key", "alt+o"});
        while (!past(deadline) && !windows_named(e, "^Screen Options$").empty())
            pause_for(30);
        xdotool(e, {"mousemove", std::to_string(e.pointer_x), std::to_string(e.pointer_y)});
        // The kind the next capture is: black and white has none of the LCD's colours. (It is not
        // given to a recording.)
        e.colour_captures = false;
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        const std::vector<std::uint32_t> colours = colours_of(e.last);
        e.colour_captures =
            !std::all_of(colours.begin(), colours.end(), [](std::uint32_t c) { return c == 0 || c == 0xFFFFFF; });
    }
    return e.colour_captures == colour ? "" : "TiEmu's kind of capture could not be set";
}

void key_down(Emulator& e, const std::string& keysym)
{
    xdotool(e, {"keydown", keysym});
}

void key_up(Emulator& e, const std::string& keysym)
{
    // Twice: a release that TiEmu misses leaves the key held, and the system repeating it.
    xdotool(e, {"keyup", keysym});
    xdotool(e, {"keyup", keysym});
}

void press_key(Emulator& e, const std::string& keysym, unsigned ms)
{
    key_down(e, keysym);
    pause_for(ms);
    key_up(e, keysym);
    pause_for(40);
}

bool in_debugger(const Emulator& e)
{
    return !windows_named(e, "TiEmu Dock|Debugger").empty();
}

void wait_for_closing(Emulator& e)
{
    // The window's title says that the run is over and what closing it does.
    for (const std::string& window : windows_named(e, "^TiEmu \\("))
        xdotool(e, {"set_window", "--name", "calcrun: the run is over; close the window to save its outputs", window});
    while (still_running(e.tiemu) && stopped_by() == 0)
        pause_for(100);
}

void stop_emulator(Emulator& e)
{
    stop_program(e.tiemu);
    stop_program(e.xvfb);
    e.tiemu = e.xvfb = -1;
    if (!e.home.empty()) {
        std::error_code ignored;
        fs::remove_all(e.home, ignored);
        e.home.clear();
    }
}
