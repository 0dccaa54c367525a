// A whole calculator: Debian's TiEmu running PedroM, on an X server (Xvfb) and in a home folder of
// its own, so that any number run at once, or on the user's own display. It is booted, sent files,
// given keys and asked for its screen, and every wait is for what it shows, bounded by a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "screens.hpp"
#include "script.hpp"

using Deadline = std::chrono::steady_clock::time_point;

struct Emulator {
    ModelInfo model;
    unsigned hardware = 2;
    bool on_own_display = true;  // else the user's ($DISPLAY), where it stays open
    Bytes to_send;               // the link file that F10 sends
    std::string send_extension;  // and its extension, as TiEmu tells its kind by it
    std::string home;            // its home folder, where everything of the run is kept
    std::string display;         // ":N"
    pid_t xvfb = -1;
    pid_t tiemu = -1;
    unsigned pointer_x = 0, pointer_y = 0;  // over the calculator, where keys go
    unsigned captures = 0;                  // TiEmu's shots so far, which number its next one
    bool colour_captures = true;            // TiEmu's kind of capture: colour (the blend) or the plane's bits
    Lcd lcd;                                // the LCD's white and black in colour captures
    Screen last;                            // the last capture taken
    // Called with each colour capture taken, for a recording.
    std::function<void(const Screen&)> taken;
};

// What a run needs and cannot find: the program or file and the Debian package that has it; or
// empty.
std::string missing_for(const ModelInfo& model, bool own_display);

// Starts the calculator with its system: the home folder, the system's image (set to HW1 for
// hardware 1), TiEmu's settings, the X server and TiEmu itself, up to its window. Empty, or why not.
std::string start_emulator(Emulator& e, Deadline deadline);

// Waits for the system's prompt: its cursor blinking, two captures that differ in a few pixels.
std::string wait_for_prompt(Emulator& e, Deadline deadline);

// Sends the link file to_send (one variable or a group) by TiEmu's quick send and waits for the
// sending to end.
std::string send_file(Emulator& e, Deadline deadline);

// Types name() at the prompt and waits for the program to change the screen (outside what the
// system itself writes: the command's lines and the status line), typing it again while the
// system says no such program (a file not yet arrived).
std::string run_on_prompt(Emulator& e, const std::string& name, Deadline deadline);

// Takes a capture of the screen of the kind TiEmu is set to: into e.last. Empty, or why not.
std::string capture(Emulator& e, Deadline deadline);

// Sets TiEmu's kind of capture, through its own dialog.
std::string set_colour_captures(Emulator& e, bool colour, Deadline deadline);

// Presses the key for ms milliseconds, then lets it go; or holds it down, or lets it go.
void press_key(Emulator& e, const std::string& keysym, unsigned ms);
void key_down(Emulator& e, const std::string& keysym);
void key_up(Emulator& e, const std::string& keysym);

// Whether TiEmu has stopped the program in its debugger (an exception: its window opened).
bool in_debugger(const Emulator& e);

// Waits until the user closes TiEmu on the user's display, its window's title saying so.
void wait_for_closing(Emulator& e);

// Stops TiEmu and the X server and removes the home folder.
void stop_emulator(Emulator& e);
