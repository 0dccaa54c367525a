// calcrun: runs a calculator program on an emulated TI-89, TI-92 Plus or Voyage 200 (TiEmu with
// PedroM) in one command: boots the calculator, sends the program and its files, runs it, presses
// the keys of a script, and saves what the screen shows (in four shades, each plane, an animation).
// Silent on success; each error is one line on standard error. Linux only.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "emulator.hpp"
#include "files.hpp"
#include "outputs.hpp"
#include "processes.hpp"
#include "run_line.hpp"
#include "screens.hpp"
#include "streams.hpp"
#include "ti92s.hpp"

namespace {

// The run's outputs, made as it goes and put in place when it succeeds.
struct Outputs {
    std::vector<std::pair<std::string, Bytes>> files;
    std::string refusal;
    void add(const std::string& path, Bytes bytes) { files.emplace_back(path, std::move(bytes)); }
};

// The screen's shades as a PNG for path.
void save_shades(Outputs& out, const std::string& path, const Emulator& e)
{
    const EncodedPng png = shades_png(shades_of(e.last, e.lcd), e.last.width, e.last.height);
    if (!png.refusal.empty())
        out.refusal = path + ": " + png.refusal;
    out.add(path, png.bytes);
}

// A frame of the recording each time the screen changes, with when it came.
struct Recording {
    std::vector<Frame> frames;
    std::vector<std::chrono::steady_clock::time_point> times;
    bool on = false;
    void take(const Screen& screen, const Lcd& lcd)
    {
        if (!on)
            return;
        Bytes shades = shades_of(screen, lcd);
        if (!frames.empty() && frames.back().shades == shades)
            return;
        frames.push_back({std::move(shades), 0});
        times.push_back(std::chrono::steady_clock::now());
    }
    // Each frame's time until the next, the last held a second.
    std::vector<Frame> timed() const
    {
        std::vector<Frame> timed = frames;
        for (std::size_t k = 0; k < timed.size(); k++) {
            const auto shown = k + 1 < times.size() ? times[k + 1] - times[k] : std::chrono::seconds(1);
            timed[k].centiseconds = static_cast<unsigned>(
                std::max<long long>(2, std::chrono::duration_cast<std::chrono::milliseconds>(shown).count() / 10));
        }
        return timed;
    }
};

// Waits ms milliseconds, taking frames all the while when recording.
std::string keep_watch(Emulator& e, const Recording& recording, unsigned ms, Deadline deadline)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (recording.on && std::chrono::steady_clock::now() < end && stopped_by() == 0)
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
    pause_for(static_cast<unsigned>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count())));
    return "";
}

// The key script played: its keys, its waits and its shots.
std::string play(Emulator& e, const RunLine& line, Recording& recording, Outputs& out, Deadline deadline)
{
    for (const Step& step : line.script.steps) {
        if (stopped_by() != 0 || std::chrono::steady_clock::now() >= deadline)
            return "the key script had not ended at its step '" + step.text + "'";
        if (in_debugger(e))
            return "the program stopped in TiEmu's debugger at the key script's step '" + step.text + "'";
        std::string refusal;
        if (step.kind == Step::press) {
            for (unsigned k = 0; k < step.count && refusal.empty(); k++) {
                key_down(e, step.keysym);
                refusal = keep_watch(e, recording, 100, deadline);
                key_up(e, step.keysym);
                if (refusal.empty())
                    refusal = keep_watch(e, recording, 60, deadline);
            }
        } else if (step.kind == Step::hold) {
            key_down(e, step.keysym);
            refusal = keep_watch(e, recording, step.ms, deadline);
            key_up(e, step.keysym);
        } else if (step.kind == Step::wait) {
            refusal = keep_watch(e, recording, step.ms, deadline);
        } else if ((refusal = capture(e, deadline)).empty()) {
            save_shades(out, step.file, e);
        }
        if (!refusal.empty())
            return refusal;
    }
    return "";
}

// The planes the screen shows, from black-and-white captures: for a screen of four shades the
// dark plane above the light one (as the colour capture's shades tell them apart), else its one
// plane.
std::string save_planes(Emulator& e, const std::string& path, Outputs& out, Deadline deadline)
{
    if (std::string refusal = capture(e, deadline); !refusal.empty())
        return refusal;
    const Bytes shades = shades_of(e.last, e.lcd);
    Bytes dark(shades.size()), light(shades.size());
    bool grey = false;
    for (std::size_t k = 0; k < shades.size(); k++) {
        dark[k] = shades[k] >= 2;
        light[k] = shades[k] % 2;
        grey = grey || dark[k] != light[k];
    }
    if (std::string refusal = set_colour_captures(e, false, deadline); !refusal.empty())
        return refusal;
    const unsigned width = e.last.width, height = e.last.height;
    bool seen_dark = false, seen_light = false;
    Bytes plane;
    for (int k = 0; k < 40 && !(seen_dark && seen_light); k++) {
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        plane = bits_of(e.last);
        seen_dark = seen_dark || plane == dark;
        seen_light = seen_light || plane == light;
        if (!grey && !seen_dark && k >= 3)
            seen_dark = seen_light = true;  // a screen of two shades that changed: its plane as it is now
    }
    if (!seen_dark || !seen_light)
        return "the screen showed not both its planes in 40 captures";
    Bytes picture;
    for (const Bytes* p : grey ? std::vector<const Bytes*>{&dark, &light} : std::vector<const Bytes*>{&plane})
        for (const unsigned char bit : *p)
            picture.push_back(bit != 0 ? 3 : 0);
    const EncodedPng png = shades_png(picture, width, grey ? 2 * height : height);
    out.add(path, png.bytes);
    return png.refusal.empty() ? "" : path + ": " + png.refusal;
}

// The screen as it stood when the run failed, beside the outputs: its path, or empty.
std::string save_failure(const Emulator& e, const RunLine& line)
{
    if (e.last.pixels.empty())
        return "";
    const std::string first = line.outputs.empty() ? "" : line.outputs.front();
    const std::string path = beside(first.empty() ? "./x" : first, "calcrun-failed.png");
    const Bytes shades = e.colour_captures && e.lcd.white > e.lcd.black ? shades_of(e.last, e.lcd) : [&] {
        Bytes bits = bits_of(e.last);
        for (unsigned char& b : bits)
            b = b != 0 ? 3 : 0;
        return bits;
    }();
    const EncodedPng png = shades_png(shades, e.last.width, e.last.height);
    std::FILE* out = open_file(path.c_str(), "wb");
    return out != nullptr && write_and_close(out, png.bytes.data(), png.bytes.size()) == 0 ? path : "";
}

// The screen saved as the options say, once the script has run.
std::string save_screen(Emulator& e, const RunLine& line, const Recording& recording, Outputs& out, Deadline deadline)
{
    for (const std::string& shot : line.shots) {
        if (std::string refusal = capture(e, deadline); !refusal.empty())
            return refusal;
        save_shades(out, shot, e);
    }
    if (!line.record.empty()) {
        const Gif gif = animated_gif(recording.timed(), e.last.width, e.last.height);
        if (!gif.refusal.empty())
            return line.record + ": " + gif.refusal;
        out.add(line.record, gif.bytes);
    }
    if (!line.planes.empty())
        if (std::string refusal = save_planes(e, line.planes, out, deadline); !refusal.empty())
            return refusal;
    return out.refusal;
}

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// How long a stage of the run took, and how much of it calcrun spent waiting between its looks
// at the calculator.
struct StageTime {
    const char* stage;
    double seconds, waiting;
};

// The run, from the boot to the screen saved: empty, or why it failed; each stage's time.
std::string run(Emulator& e, const RunLine& line, Outputs& out, std::vector<StageTime>& times)
{
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(line.timeout);
    Recording recording;
    e.taken = [&](const Screen& screen) { recording.take(screen, e.lcd); };
    const std::pair<const char*, std::function<std::string()>> stages[] = {
        {"starting the calculator", [&] { return start_emulator(e, deadline); }},
        {"waiting for the system's prompt", [&] { return wait_for_prompt(e, deadline); }},
        {"sending the files", [&] { return send_file(e, deadline); }},
        {"running the program", [&] { return run_on_prompt(e, line.program_name, deadline); }},
        {"playing the key script",
         [&] {
             recording.on = !line.record.empty();
             recording.take(e.last, e.lcd);
             const std::string refusal = play(e, line, recording, out, deadline);
             recording.on = false;
             return refusal;
         }},
        {"saving the screen", [&] { return save_screen(e, line, recording, out, deadline); }},
    };
    for (const auto& [stage, step] : stages) {
        const auto start = std::chrono::steady_clock::now();
        const double paused = paused_seconds();
        const std::string refusal = step();
        times.push_back({stage, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                         paused_seconds() - paused});
        if (!refusal.empty())
            return refusal + " (" + stage + ")";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    open_silent_streams("calcrun");
    argv = program_arguments(argc, argv);
    const RunLine line = parse_run_line(argc, argv);
    if (line.done)
        return line.status;
    Emulator e;
    e.model = model_info(line.model);
    e.hardware = line.hardware;
    e.on_own_display = !line.window;
    e.to_send = line.to_send;
    e.send_extension = line.send_extension;
    if (const std::string missing = missing_for(e.model, e.on_own_display); !missing.empty())
        return report_failure(line.program.c_str(), "no calculator to run it on: " + missing);

    hold_signals();
    Outputs out;
    std::vector<StageTime> times;
    const std::string refusal = run(e, line, out, times);
    const std::string failure_screen = refusal.empty() || stopped_by() != 0 ? "" : save_failure(e, line);
    if (refusal.empty() && line.window)
        wait_for_closing(e);
    stop_emulator(e);
    if (const int signal_number = stopped_by(); signal_number != 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    if (!refusal.empty())
        return report_failure(line.program.c_str(),
                              refusal + (failure_screen.empty() ? "" : "; the screen it showed: " + failure_screen));
    std::vector<NewOutput> outputs;
    for (const auto& [path, bytes] : out.files)
        outputs.push_back({path.c_str(), bytes.data(), bytes.size()});
    if (const OutputFailure failure = write_outputs(outputs); failure.error != 0)
        return report_output_failure(outputs, failure);
    if (line.times) {
        std::string text;
        double total = 0, waiting = 0;
        for (const StageTime& t : times) {
            text += (text.empty() ? "" : ", ") + std::string(t.stage) + " " + seconds_text(t.seconds);
            total += t.seconds;
            waiting += t.waiting;
        }
        put_standard_output((text + "; " + seconds_text(total) + " in all, " + seconds_text(waiting) +
                             " of it waiting between looks at the calculator\n")
                                .c_str());
    }
    return 0;
}
