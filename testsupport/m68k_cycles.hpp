// The 68000's clock cycles for an instruction, by the published instruction timings (Motorola's
// MC68000 user's manual, section 8: each form's time, and each effective address's added time),
// counted from the instruction's words and the registers before it runs: a register shift's
// count, MULU's and MULS's operand bits, a branch taken or not, MOVEM's registers. DIVU and
// DIVS count their most; an exception its own, without the handler.
#pragma once

#include <cstdint>
#include <functional>

struct M68kStep {
    std::uint16_t words[5] = {};  // the opcode and the words after it
    std::uint32_t d[8] = {}, a[8] = {};
    std::uint16_t sr = 0;
    std::uint32_t pc = 0;
    std::uint32_t next_pc = 0;                              // where it went
    std::function<std::uint16_t(std::uint32_t)> read_word;  // memory, for a multiply's operand
};

unsigned m68k_cycles(const M68kStep& step);
