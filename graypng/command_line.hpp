// graypng's command line: the table of commands' types, the table of options (each row its name,
// its value, the commands that take it and its part of their usage), the usage and help made from
// both, and the words of a run parsed into what its command runs with. main.cpp holds the
// commands' table and the commands.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grayscale.hpp"
#include "shades.hpp"
#include "sprites.hpp"
#include "tiles.hpp"

// A --property=NAME:FILE: the tile property whose byte map goes to the file.
struct PropertyOutput {
    std::string name;
    const char* file;
};

struct CommandLine;

// An output of a command: its name and bytes, or what writes them into the open file as they are
// made (a picture too large to hold).
struct Output {
    const char* path;
    Bytes bytes;
    std::function<int(std::FILE* out)> write;
};

// What a command made: its outputs, and the files it read that the command line does not name (a
// Tiled map's tilesets and images); or the file and the reason it failed.
struct Made {
    std::vector<Output> outputs;
    std::vector<std::string> read;
    std::string file;  // empty when it was made
    std::string refusal;
};

struct Command {
    const char* name;
    const char* files_usage;  // its usage after its options
    const char* summary;      // its line of --help
    const char* takes;        // its files, as a command line without them is told
    unsigned files;           // inputs, then outputs
    Made (*make)(const CommandLine& line);
    // For the commands that show a file of the kit: its reader, the most bytes it looks at, and,
    // for a file that is exactly its records, what it is called.
    ReadImage (*reader)(const unsigned char* data, std::size_t length) = nullptr;
    std::size_t limit = 0;
    const char* kind = nullptr;
};

struct CommandLine {
    const Command* command = nullptr;  // null for --help and --version
    const char* text = nullptr;        // what --help or --version prints
    Plane1Holds plane1 = Plane1Holds::light;
    MapLayout layout;            // its shape: --planes, --tile
    bool columns_given = false;  // else a screen's width of tiles: 15 of 16 x 16, 30 of 8 x 8
    SpriteLayout sprites;
    Dither dither = Dither::none;
    unsigned sheet_columns = 0;  // 0: every frame in one row
    const char* tiles_from = nullptr;
    std::size_t max_tiles = 0;  // 0: no more than entries name
    const char* deps = nullptr;
    const char* map_size = nullptr;
    const char* layer = nullptr;
    std::vector<PropertyOutput> properties;
    const char* objects = nullptr;
    std::vector<std::string> object_fields;
    std::vector<const char*> files;
    std::string error;  // what is wrong with it, or empty
};

// The usage: a line for each command, or, given one, its own; and the help: the usage, a line on
// each command and the shades.
std::string usage(std::span<const Command> commands, const Command* only = nullptr);
std::string help(std::span<const Command> commands);

// The run's words as its command takes them, or what is wrong with them (line.error);
// version_text is what --version prints.
CommandLine parse_command_line(int argc, char** argv, std::span<const Command> commands, const char* version_text);
