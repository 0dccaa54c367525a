// A whole calculator for the tests: the kit's calcrun, which runs a program on TiEmu with PedroM
// on an X server of its own, so that runs go in parallel. A run sends the program and its files,
// runs it, plays a key script and saves each plane the screen shows and the screen as seen, read
// back here.
#pragma once

#include <string>
#include <vector>

#include "streams.hpp"

enum class Calculator { ti89, ti92_plus, v200 };

struct CalculatorRun {
    std::string failure;  // empty when the run went through: else what calcrun said
    unsigned width = 0, height = 0;
    Bytes pixels;  // the screen's planes (the dark one above the light one), a byte a pixel: 1 black
    Bytes png;     // the planes as calcrun saved them
    Bytes shot;    // the screen as seen (width x height): its level, 255 white, 170, 85, 0 black
    bool grey() const { return pixels.size() == 2u * width * height; }
};

// What a run needs and cannot find (tiemu, its PedroM, Xvfb, xdotool, ImageMagick), or empty.
std::string calculator_missing();

// Runs the program (its link file), with the files sent beside it, on the model, after the key
// script (calcrun's --keys), with calcrun's other options; its planes and its shot read back. Every wait of the
// run is calcrun's own: for what the calculator shows, bounded by ten minutes.
CalculatorRun run_on_calculator(Calculator model, const std::string& program,
                                const std::vector<std::string>& files = {}, const std::string& keys = "",
                                const std::vector<std::string>& options = {});
