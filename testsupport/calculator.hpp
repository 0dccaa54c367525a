// A whole calculator for the tests: Debian's TiEmu running PedroM (the free operating system the
// tiemu package ships), each run on an X server (Xvfb) and home folder of its own, so that runs go
// in parallel. A run boots the model, sends it a link file, types a command with its keys held as
// a hand holds them, and saves the screen as TiEmu sees it in the emulated LCD memory.
#pragma once

#include <string>
#include <vector>

#include "streams.hpp"

enum class Calculator { ti89, ti92_plus, v200 };

struct CalculatorRun {
    std::string failure;  // empty when the run went through
    unsigned width = 0, height = 0;
    Bytes pixels;  // the screen as TiEmu saves it, a byte a pixel: 1 black, 0 white
    Bytes png;     // and the PNG it saved
};

// What a run needs and cannot find (tiemu, its PedroM, Xvfb, xdotool, ImageMagick), or empty.
std::string calculator_missing();

// The PedroM image wrapped as an operating system upgrade (.89u, .9xu or .v2u): the 78 bytes of
// its header, then the image. Debian's libtifiles blanks a bare .tib's header after its first
// zero byte, so TiEmu would stay on its setup wizard with one.
Bytes pedrom_upgrade(Calculator model, const Bytes& tib);

// Boots the model, sends it the file by TiEmu's quick send (F10 once the system is up: a file
// given with -send on a cold start ends TiEmu), types keys (X key names, each held 200 ms) and
// then, wait_seconds later, presses Pause, which saves the screen.
CalculatorRun run_on_calculator(Calculator model, const std::string& file, const std::vector<std::string>& keys,
                                double wait_seconds = 4);

// The keys that type a command: its letters and digits, ( and ) on [ and ] (TiEmu's keys for the
// calculator's parentheses), then Return.
std::vector<std::string> keys_typing(const std::string& command);
