// A 68000 for the tests: unicorn's emulated 68000 runs a routine of a flat binary in a memory of
// its own, called as a C compiler for the family calls (registers, and arguments on the stack with
// the first nearest the return address), and stops the test's run at any word or long access,
// or instruction, at an odd address, which a real 68000 takes as an address error; it counts the
// instructions and the clock cycles a real 68000 takes for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"

struct M68kCall {
    std::uint32_t entry = 0;                 // the routine's address
    std::uint32_t d[8] = {}, a[8] = {};      // registers on entry (a7 is set by the runner)
    std::vector<std::uint32_t> stack_longs;  // the arguments, each a long, the first nearest the return address
    std::uint64_t most_instructions = 50'000'000;
};

struct M68kRun {
    std::string fault;  // empty when the routine returned; else what stopped it
    Bytes memory;
    std::uint32_t d[8] = {}, a[8] = {};
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;                 // by the 68000's instruction timings (m68k_cycles.hpp)
    std::vector<std::uint32_t> odd_accesses;  // the addresses of word and long accesses at odd ones
};

// The memory the routine runs in: 1 MiB from address 0; the stack grows down from its top.
constexpr std::uint32_t m68k_memory_size = 1u << 20;

// Runs the call on a memory that starts as image (the rest zero).
M68kRun run_m68k(const Bytes& image, const M68kCall& call);

// Puts bytes at address in a memory image, growing it as needed.
void put_bytes(Bytes& image, std::uint32_t address, const Bytes& bytes);

// The content of the program variable in a link file (.89z, .9xz, .v2z), after its size word.
Bytes program_content(const Bytes& link_file);

// Puts a program's content at address, relocated as the calculator's operating system relocates a
// program that it starts: from the tag back, each entry's place, then its target, the program's
// address added to the long at that place, until a place read is the zero word.
void load_program(Bytes& image, std::uint32_t address, const Bytes& content);
