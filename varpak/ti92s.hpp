// The TI-92 string-variable link file ("92S file"): the 88 bytes in front of the data, the five
// behind it, the variable name taken from the output path, the dated comment, and the writer
// that puts them in a file around the data. The TI-89, TI-92 Plus and Voyage 200 take the same
// layout under their own signature; the output file's extension picks the calculator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "streams.hpp"

// The variable size (data + 00 00 2D) is a 16-bit field, so 65,532 data bytes is the most it holds.
constexpr std::size_t max_92s_data = 65532;

constexpr std::size_t ti92s_head_size = 88;  // offsets 0 to 87: everything before the data
constexpr std::size_t ti92s_tail_size = 5;   // 00 00, the end tag 2D, the checksum

struct Ti92sFrame {
    std::array<unsigned char, ti92s_head_size> head;
    std::array<unsigned char, ti92s_tail_size> tail;
};

// A calculator model's link file: its extension (lower case, without the dot), its signature
// (bytes 0-7), and the name the messages give the file.
struct LinkModel {
    const char* extension;
    const char* signature;
    const char* kind;
};

// The model that the output file's extension (after the last '.' of its name, in any case)
// names: .89s, .9xs or .v2s; the TI-92 for .92s, any other extension and none.
const LinkModel& link_model(const char* path);

// The same for a variable of another type, whose extensions end in its letter (a picture's .92i,
// .89i, .9xi, .v2i): the model and its signature (the kind stays a string file's).
const LinkModel& link_model(const char* path, char type_letter);

// The bytes added as unsigned values into a 16-bit sum that wraps.
std::uint16_t byte_sum16(const unsigned char* data, std::size_t length);

// The 8-byte name field: the last component of the path (after '/', '\' or ':'), at most eight
// bytes of it, zero-padded, with the last '.' among them turned into a zero.
std::array<unsigned char, 8> name_field(const char* path);

// "Www Mmm dd hh:mm:ss yyyy": the 24 characters of the comment's date, as ctime gives it (the day
// of the month padded with a space).
std::array<char, 24> date_text(const std::tm& local);

// The variable types a link file of the kit holds: a string (varpak's), an assembly program
// (progpak's), and a picture (graypng's).
constexpr unsigned char string_type = 0x0C;
constexpr unsigned char program_type = 0x21;
constexpr unsigned char picture_type = 0x10;

// The 88 bytes in front of a variable's content in a link file of one variable, folder "main":
// the signature, the dated comment, the name, the type, the file's size and the variable's size
// word (the content's size, big-endian, as the calculator keeps it). content_size is at most
// 65,535.
std::array<unsigned char, ti92s_head_size> link_file_head(const char* signature, unsigned char type,
                                                          std::size_t content_size,
                                                          const std::array<unsigned char, 8>& name,
                                                          const std::array<char, 24>& date);

// The checksum after the content: its size word's two bytes and content_sum (the content's bytes
// summed by byte_sum16), taken modulo 65,536; written low byte first.
std::uint16_t link_file_checksum(std::size_t content_size, std::uint16_t content_sum);

// The whole file of one variable of any type: its head, its content, the checksum.
Bytes link_file_of(const char* signature, unsigned char type, const unsigned char* content, std::size_t content_size,
                   const std::array<unsigned char, 8>& name, const std::array<char, 24>& date);

// A variable of a link file: its folder, name and type, and its content (what the size word before
// it counts).
struct LinkVariable {
    std::array<unsigned char, 8> folder{};
    std::array<unsigned char, 8> name{};
    unsigned char type = 0;
    Bytes content;
};

// A link file read back: its signature and its variables (one, or a group's, each in its folder),
// or why it is no link file of the kind the kit writes.
struct LinkFile {
    std::string refusal;  // empty when it was read
    std::string signature;
    std::vector<LinkVariable> variables;
};
LinkFile read_link_file(const Bytes& file);

// The folder entry's type in a TI-89, TI-92 Plus or Voyage 200 group file.
constexpr unsigned char folder_type = 0x1F;

// A group file of the variables, for the calculator of the signature (not the TI-92's): each
// folder's entry, then its variables' entries, then their contents, as the link software writes
// such a file. At most 65,535 entries; each content at most 65,535 bytes.
Bytes group_file_of(const char* signature, const std::vector<LinkVariable>& variables,
                    const std::array<char, 24>& date);

// The local time, as a link file's comment dates it.
std::array<char, 24> date_now();

// Everything around the data, for a data length of 0 to 65,532, under the 8-byte signature.
Ti92sFrame frame_92s(const char* signature, const unsigned char* data, std::size_t length,
                     const std::array<unsigned char, 8>& name, const std::array<char, 24>& date);

// The whole file in memory: the frame around the data.
Bytes image_92s(const char* signature, const unsigned char* data, std::size_t length,
                const std::array<unsigned char, 8>& name, const std::array<char, 24>& date);

// The link file of the data for path: a string variable named after the path, dated with the
// local time, for the model of the path's extension.
Bytes link_file_for(const unsigned char* data, std::size_t length, const char* path);
