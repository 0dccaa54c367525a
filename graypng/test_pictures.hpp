// What graypng's end-to-end tests share: the program, pictures of the four shades, and
// ImageMagick making and reading their PNGs, pngcheck checking the PNGs graypng writes.
#pragma once

#include "kit_test.hpp"
#include "png_making.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline std::string graypng()
{
    return program("graypng", GRAYPNG_PATH);
}

inline bool have_peers()
{
    return std::string(IMAGEMAGICK) != "" && std::string(PNGCHECK) != "";
}

// A failed run's report: one line on standard error, under graypng's name, nothing else.
inline bool one_line_of_graypng(const RunResult& r)
{
    return r.out.empty() && r.err.rfind("graypng: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
}

#define NEEDS_PEERS()                                                                                                  \
    if (!have_peers())                                                                                                 \
    GTEST_SKIP() << "needs ImageMagick (convert-im6.q16) and pngcheck"

// A picture of shades (0 white, 1 light gray, 2 dark gray, 3 black), rows from the top.
struct Picture {
    unsigned width, height;
    Bytes shades;
};

inline unsigned char level(unsigned char shade)
{
    return static_cast<unsigned char>(255 - 85 * shade);
}

// ImageMagick's options for a grey PNG of this bit depth.
inline std::vector<std::string> gray_png_options(int depth)
{
    return {"-define", "png:color-type=0", "-define", "png:bit-depth=" + std::to_string(depth)};
}

inline Picture random_picture(unsigned width, unsigned height, std::uint32_t seed, unsigned shades = 4)
{
    std::mt19937 generator(seed);
    Picture p{width, height, Bytes(static_cast<std::size_t>(width) * height)};
    for (auto& s : p.shades)
        s = static_cast<unsigned char>(shades == 4 ? generator() % 4 : generator() % 2 * 3);
    return p;
}

// The gray levels as ImageMagick reads them: a PGM with 255, 170, 85 and 0.
inline void write_pgm(const std::string& path, const Picture& p)
{
    const std::string head = "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    for (unsigned char s : p.shades)
        file.push_back(level(s));
    write_file(path, file);
}

// The same picture with every white pixel transparent black: the alpha decides, not the colour.
inline void write_pam_with_alpha(const std::string& path, const Picture& p)
{
    const std::string head = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes file(head.begin(), head.end());
    for (unsigned char s : p.shades) {
        const unsigned char l = level(s);
        if (s == 0)
            file.insert(file.end(), {0, 0, 0, 0});
        else
            file.insert(file.end(), {l, l, l, 255});
    }
    write_file(path, file);
}

inline void magick(const std::vector<std::string>& args)
{
    const RunResult r = run_native(IMAGEMAGICK, args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The picture as a PNG that ImageMagick makes from its PGM (written beside it); format picks
// the encoding.
inline void write_png(const std::string& png, const Picture& p, const std::string& format = "PNG:")
{
    write_pgm(png + ".pgm", p);
    magick({png + ".pgm", format + png});
}

// The PNG's pixels as 8-bit gray levels, read by ImageMagick.
inline Bytes levels_of(const std::string& png)
{
    const RunResult r = run_native(IMAGEMAGICK, {png, "-depth", "8", "gray:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

inline Bytes levels(const Picture& p)
{
    Bytes l;
    for (unsigned char s : p.shades)
        l.push_back(level(s));
    return l;
}

// What graypng writes must be a clean PNG: 2-bit grayscale, not interlaced.
inline void expect_clean_png(const std::string& png, unsigned width, unsigned height)
{
    const RunResult check = run_native(PNGCHECK, {png});
    EXPECT_EQ(check.status, 0) << check.out;
    const Bytes bytes = read_file(png);
    ASSERT_GE(bytes.size(), 33u);
    const Bytes ihdr(bytes.begin() + 16, bytes.begin() + 29);
    // clang-format off
    const Bytes expected = {
        static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
        static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),  // width
        static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
        static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),  // height
        2,  // bit depth
        0,  // colour type: grayscale
        0, 0,  // compression, filter
        0,  // no interlace
    };
    // clang-format on
    EXPECT_EQ(ihdr, expected) << png;
}

// The two-plane file of a picture: plane 1 the light bits, plane 2 the dark ones, padded white.
inline Bytes two_plane_of(const Picture& p, bool light_first = true)
{
    const unsigned w = (p.width + 7) / 8;
    Bytes light(static_cast<std::size_t>(w) * p.height), dark(light.size());
    for (unsigned y = 0; y < p.height; y++)
        for (unsigned x = 0; x < p.width; x++) {
            const unsigned char s = p.shades[y * p.width + x];
            const unsigned bit = 0x80u >> (x % 8);
            if (s & 1)
                light[y * w + x / 8] |= static_cast<unsigned char>(bit);
            if (s & 2)
                dark[y * w + x / 8] |= static_cast<unsigned char>(bit);
        }
    return grayscale_file(w, p.height, light_first ? light : dark, light_first ? dark : light);
}

inline Bytes without_maker(Bytes file)
{
    std::fill(file.begin(), file.begin() + 6, 0);  // grayscale_file puts a maker's mark there
    return file;
}

// The picture as such a PNG.
inline Bytes gray8_png(const Picture& p)
{
    Bytes rows;
    for (unsigned y = 0; y < p.height; y++) {
        rows.push_back(0);
        for (unsigned x = 0; x < p.width; x++)
            rows.push_back(level(p.shades[static_cast<std::size_t>(y) * p.width + x]));
    }
    return gray8_png_of_rows(p.width, p.height, rows);
}

// A sprite sheet: shades 0 to 3, and 4 for a transparent pixel, as a PNG with alpha.
constexpr unsigned char see_through = 4;
inline void write_sprite_png(const std::string& png, const Picture& p)
{
    const std::string head = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes file(head.begin(), head.end());
    for (unsigned char s : p.shades) {
        const unsigned char l = s == see_through ? 0 : level(s);
        file.insert(file.end(), {l, l, l, static_cast<unsigned char>(s == see_through ? 0 : 255)});
    }
    write_file(png + ".pam", file);
    magick({png + ".pam", "PNG32:" + png});
}

// A PNG's pixels read back by ImageMagick as such shades: 4 where alpha is 0.
inline Bytes sprite_shades_of(const std::string& png)
{
    const RunResult r = run_native(IMAGEMAGICK, {png, "-depth", "8", "rgba:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes shades;
    for (std::size_t i = 0; i + 3 < r.out.size(); i += 4) {
        const unsigned char l = static_cast<unsigned char>(r.out[i]), alpha = static_cast<unsigned char>(r.out[i + 3]);
        shades.push_back(alpha == 0 ? see_through : static_cast<unsigned char>((255 - l) / 85));
    }
    return shades;
}
