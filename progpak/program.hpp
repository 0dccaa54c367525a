// A calculator program from a 68000 ELF file linked with its relocations kept (ld -q): the one
// section from address 0, as the ASM variable's content: the code and data, 00 00, the table of
// the 32-bit absolute references the operating system relocates when the program starts (each
// the target's offset and the reference's place, two big-endian words, from the last reference
// to the first), and the ASM tag F3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"

constexpr unsigned char asm_tag = 0xF3;
// The variable's size word holds its content's size.
constexpr std::size_t max_program_content = 65535;

struct Reference {
    std::uint32_t place;   // of the 32-bit word, from the section's start
    std::uint32_t target;  // the offset it holds, the addend included
};

struct Program {
    std::string refusal;  // empty when the program was made
    Bytes content;        // the variable's content, as the link file holds it after the size word
    std::vector<Reference> references;
};

// Reads the ELF file in data: one allocated section from address 0, where it starts; its
// R_68K_32 relocations to itself go in the table, its PC-relative ones and those to absolute
// symbols need nothing, and any other is refused, naming its symbol and place. A file with no
// relocations was linked without them kept, and is refused unless without_relocations says the
// program needs none.
Program program_of_elf(const unsigned char* data, std::size_t length, bool without_relocations = false);

// The content of a program of these bytes and references (sorted or not): the bytes, a zero byte
// if they are odd in number, 00 00, the table and the tag.
Bytes program_content(const Bytes& code, std::vector<Reference> references);
