// The calculator's screen as calcrun takes it from TiEmu's captures and gives it out: a colour
// capture's blend of planes taken to the four shades by its pixels' order from the LCD's white to
// its black, a black-and-white capture's bits, and the shades as a PNG in the previews' four greys
// or as an animated GIF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png.hpp"
#include "streams.hpp"

// A capture as TiEmu saves it, rows from the top.
struct Screen {
    unsigned width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

// The LCD's white and black in the colour captures of this run, by luminance: the two colours of
// the system's own screen at its prompt.
struct Lcd {
    double white = 0, black = 0;
};

// The colours of the capture, each once, lightest first.
std::vector<std::uint32_t> colours_of(const Screen& screen);

// The LCD's white and black from a capture of two colours: false when it has more or fewer.
bool lcd_of(const Screen& screen, Lcd& lcd);

// Each pixel's shade, 0 (white) to 3 (black): the nearest of four steps from the LCD's white to
// its black, by its luminance (the blend TiEmu draws of planes shown in turn).
Bytes shades_of(const Screen& screen, const Lcd& lcd);

// A black-and-white capture's pixels as a plane's bits: 1 where it is black.
Bytes bits_of(const Screen& screen);

// How many pixels two captures of one size differ in.
std::size_t pixels_differing(const Screen& a, const Screen& b);

// Shades (0 to 3, a byte a pixel) as a PNG of the previews' greys: 255, 170, 85 and 0.
EncodedPng shades_png(const Bytes& shades, unsigned width, unsigned height);

// An animated GIF of frames of shades, each shown for its centiseconds, played over and over.
struct Frame {
    Bytes shades;
    unsigned centiseconds;
};
struct Gif {
    std::string refusal;
    Bytes bytes;
};
Gif animated_gif(const std::vector<Frame>& frames, unsigned width, unsigned height);
