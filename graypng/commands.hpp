// graypng's commands, each from a command line to what it made (its outputs, or the file and the
// reason it was refused), and what they share: the refusal, a file read up to its limit, an output.
#pragma once

#include <cstddef>
#include <string>

#include "command_line.hpp"
#include "grayscale.hpp"
#include "png.hpp"
#include "shades.hpp"
#include "tiles.hpp"

Made run_import(const CommandLine& line);
Made run_show(const CommandLine& line);  // export and sprite, by the command's reader
Made run_tiles(const CommandLine& line);
Made run_level(const CommandLine& line);
Made run_screen(const CommandLine& line);
Made run_sprites(const CommandLine& line);
Made run_sheet(const CommandLine& line);
Made run_bitmap(const CommandLine& line);
Made run_pic(const CommandLine& line);

// What a command made when it refused: the file and the reason.
Made refused(std::string file, std::string reason);

// The file's bytes, up to a byte past limit: the read's error, or, given what no file longer than
// limit can be (longer_than), the refusal of one that is; without it, a longer file is the
// caller's to cut.
std::string read_input(const char* path, std::size_t limit, Bytes& data, const std::string& longer_than = "");

// One output of these bytes; a PNG made, or the encoder's refusal naming the output; an image
// shown as a PNG.
Made made_one(const char* output, Bytes bytes);
Made made_png(const char* output, EncodedPng png);
Made shown_as_png(const char* output, const GrayscalePlanes& image, Plane1Holds plane1);

// A tile file's records of the shape, at most as many as a map entry can name: the refusal, or
// empty.
std::string read_tile_file(const char* path, const TileShape& shape, Bytes& tiles);
