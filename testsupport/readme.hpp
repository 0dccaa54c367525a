// The README's indented blocks, for the tests that run what it shows (a Makefile, a program).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// The indented block of the README's text from the line `first` to the next blank line, its
// indent taken off.
inline std::string readme_block(const std::string& readme, const std::string& first)
{
    const std::size_t at = readme.find("\n    " + first + "\n");
    EXPECT_NE(at, std::string::npos) << first;
    if (at == std::string::npos)
        return "";
    std::string text;
    std::istringstream lines(readme.substr(at + 1, readme.find("\n\n", at + 1) - at));
    for (std::string line; std::getline(lines, line) && !line.empty();)
        text += line.substr(4) + "\n";
    return text;
}

// The README's new project: its Makefile (kit.mk included from kit_mk) and its main.c.
inline std::pair<std::string, std::string> readme_project(const std::string& readme, const std::string& kit_mk)
{
    std::string makefile = readme_block(readme, "include /usr/share/ti92-kit/kit.mk");
    const std::string main_c =
        readme_block(readme,
                     "/* hero: the level in four shades, scrolled with the arrows, the hero over it; ESC quits. */") +
        readme_block(readme, "extern const unsigned char hero_sprites_bin[], world_level_til[], world_level_map[];") +
        readme_block(readme, "void main(void)");
    if (!makefile.empty())
        makefile.replace(0, makefile.find('\n'), "include " + kit_mk);
    return {makefile, main_c};
}
