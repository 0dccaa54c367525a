// The 68000's instruction timings (MC68000 user's manual, tables 8-1 to 8-12) as a count: the
// form's time plus its effective addresses' (table 8-1), the variable parts from the registers.
#include "m68k_cycles.hpp"

#include <bit>

namespace {

// Table 8-1: the time to compute an effective address and fetch its operand, byte or word and
// long; mode 7's registers: 0 abs.W, 1 abs.L, 2 d16(PC), 3 d8(PC,Xn), 4 #imm.
unsigned ea_time(unsigned mode, unsigned reg, bool is_long)
{
    static const unsigned word_times[8] = {0, 0, 4, 4, 6, 8, 10, 0};
    static const unsigned long_times[8] = {0, 0, 8, 8, 10, 12, 14, 0};
    static const unsigned word7[5] = {8, 12, 8, 10, 4};
    static const unsigned long7[5] = {12, 16, 12, 14, 8};
    if (mode != 7)
        return is_long ? long_times[mode] : word_times[mode];
    return reg < 5 ? (is_long ? long7[reg] : word7[reg]) : 0;
}

// A destination's time for MOVE: as a source's, but -(An) as (An).
unsigned move_destination(unsigned mode, unsigned reg, bool is_long)
{
    return ea_time(mode == 4 ? 2 : mode, reg, is_long);
}

bool register_or_immediate(unsigned mode, unsigned reg)
{
    return mode <= 1 || (mode == 7 && reg == 4);
}

// Table 8-10's columns: (An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn).
unsigned control_column(unsigned mode, unsigned reg)
{
    if (mode == 2 || mode == 3 || mode == 4)
        return 0;
    if (mode == 5)
        return 1;
    if (mode == 6)
        return 2;
    static const unsigned mode7[4] = {3, 4, 5, 6};
    return reg < 4 ? mode7[reg] : 0;
}

// Whether the condition holds for the status register.
bool condition(unsigned cc, std::uint16_t sr)
{
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    switch (cc) {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !c && !z;
    case 3:
        return c || z;
    case 4:
        return !c;
    case 5:
        return c;
    case 6:
        return !z;
    case 7:
        return z;
    case 8:
        return !v;
    case 9:
        return v;
    case 10:
        return !n;
    case 11:
        return n;
    case 12:
        return n == v;
    case 13:
        return n != v;
    case 14:
        return !z && n == v;
    default:
        return z || n != v;
    }
}

// A word operand's address for the simple modes, and whether it could be found.
bool operand_address(const M68kStep& s, unsigned mode, unsigned reg, std::uint32_t& address)
{
    const std::uint16_t ext = s.words[1];
    switch (mode) {
    case 2:
    case 3:
        address = s.a[reg];
        return true;
    case 4:
        address = s.a[reg] - 2;
        return true;
    case 5:
        address = s.a[reg] + static_cast<std::int16_t>(ext);
        return true;
    case 7:
        if (reg == 0) {
            address = static_cast<std::uint32_t>(static_cast<std::int16_t>(ext));
            return true;
        }
        if (reg == 1) {
            address = static_cast<std::uint32_t>(ext) << 16 | s.words[2];
            return true;
        }
        if (reg == 2) {
            address = s.pc + 2 + static_cast<std::int16_t>(ext);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// MULU's and MULS's time: 38 and two for each 1 (MULU) or each change between bits (MULS, the
// word with a 0 put below it).
unsigned multiply(const M68kStep& s, unsigned mode, unsigned reg, bool is_signed)
{
    std::uint16_t value = 0xFFFF;
    std::uint32_t address = 0;
    if (mode == 0)
        value = static_cast<std::uint16_t>(s.d[reg]);
    else if (mode == 7 && reg == 4)
        value = s.words[1];
    else if (operand_address(s, mode, reg, address) && s.read_word)
        value = s.read_word(address);
    const unsigned bits =
        is_signed ? static_cast<unsigned>(std::popcount(static_cast<unsigned>((value ^ (value << 1)) & 0xFFFF)))
                  : static_cast<unsigned>(std::popcount(static_cast<unsigned>(value)));
    return 38 + 2 * bits + ea_time(mode, reg, false);
}

}  // namespace

unsigned m68k_cycles(const M68kStep& s)
{
    const std::uint16_t op = s.words[0];
    const unsigned mode = (op >> 3) & 7, reg = op & 7, size = (op >> 6) & 3, reg9 = (op >> 9) & 7;
    const unsigned opmode = (op >> 6) & 7;
    const bool is_long = size == 2;
    switch (op >> 12) {
    case 0x0: {
        if (op & 0x0100) {
            if (mode == 1)  // MOVEP
                return size & 1 ? 24 : 16;
            // BTST, BCHG, BCLR, BSET with the bit number in a register
            static const unsigned reg_times[4] = {6, 8, 10, 8}, memory_times[4] = {4, 8, 8, 8};
            return mode == 0 ? reg_times[size] : memory_times[size] + ea_time(mode, reg, false);
        }
        if ((op & 0x0F00) == 0x0800) {  // the same with the number in the instruction
            static const unsigned reg_times[4] = {10, 12, 14, 12}, memory_times[4] = {8, 12, 12, 12};
            return mode == 0 ? reg_times[size] : memory_times[size] + ea_time(mode, reg, false);
        }
        if (mode == 7 && reg == 4)  // to CCR or SR
            return 20;
        const unsigned kind = reg9;  // 0 ORI, 1 ANDI, 2 SUBI, 3 ADDI, 5 EORI, 6 CMPI
        if (mode == 0) {
            if (!is_long)
                return 8;
            return kind == 1 || kind == 6 ? 14 : 16;
        }
        if (kind == 6)
            return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);
        return (is_long ? 20 : 12) + ea_time(mode, reg, is_long);
    }
    case 0x1:
    case 0x2:
    case 0x3: {  // MOVE, MOVEA
        const bool long_move = (op >> 12) == 2;
        return 4 + ea_time(mode, reg, long_move) + move_destination(opmode, reg9, long_move);
    }
    case 0x4: {
        switch (op) {
        case 0x4E70:
            return 132;  // RESET
        case 0x4E71:
            return 4;  // NOP
        case 0x4E72:
            return 4;  // STOP
        case 0x4E73:
            return 20;  // RTE
        case 0x4E75:
            return 16;  // RTS
        case 0x4E76:
            return 4;  // TRAPV, not taken
        case 0x4E77:
            return 20;  // RTR
        case 0x4AFC:
            return 34;  // ILLEGAL, the exception
        default:
            break;
        }
        if ((op & 0xFFF0) == 0x4E40)
            return 34;  // TRAP
        if ((op & 0xFFF8) == 0x4E50)
            return 16;  // LINK
        if ((op & 0xFFF8) == 0x4E58)
            return 12;  // UNLK
        if ((op & 0xFFF0) == 0x4E60)
            return 4;  // MOVE USP
        if ((op & 0xFFC0) == 0x4E80) {
            static const unsigned jsr[7] = {16, 18, 22, 18, 20, 18, 22};
            return jsr[control_column(mode, reg)];
        }
        if ((op & 0xFFC0) == 0x4EC0) {
            static const unsigned jmp[7] = {8, 10, 14, 10, 12, 10, 14};
            return jmp[control_column(mode, reg)];
        }
        if ((op & 0xF1C0) == 0x41C0) {
            static const unsigned lea[7] = {4, 8, 12, 8, 12, 8, 12};
            return lea[control_column(mode, reg)];
        }
        if ((op & 0xF1C0) == 0x4180)
            return 10 + ea_time(mode, reg, false);  // CHK, no trap
        if ((op & 0xFFF8) == 0x4840)
            return 4;  // SWAP
        if ((op & 0xFFC0) == 0x4840) {
            static const unsigned pea[7] = {12, 16, 20, 16, 20, 16, 20};
            return pea[control_column(mode, reg)];
        }
        if ((op & 0xFEB8) == 0x4880)
            return 4;                   // EXT
        if ((op & 0xFB80) == 0x4880) {  // MOVEM
            const unsigned registers = static_cast<unsigned>(std::popcount(static_cast<unsigned>(s.words[1])));
            const unsigned each = op & 0x0040 ? 8 : 4;
            if (op & 0x0400) {  // memory to registers
                static const unsigned base[7] = {12, 16, 18, 16, 20, 16, 18};
                return base[control_column(mode, reg)] + each * registers;
            }
            static const unsigned base[7] = {8, 12, 14, 12, 16, 12, 14};
            return (mode == 4 ? 8 : base[control_column(mode, reg)]) + each * registers;
        }
        if ((op & 0xFFC0) == 0x40C0)
            return mode == 0 ? 6 : 8 + ea_time(mode, reg, false);  // MOVE from SR
        if ((op & 0xFFC0) == 0x44C0 || (op & 0xFFC0) == 0x46C0)
            return 12 + ea_time(mode, reg, false);  // MOVE to CCR, to SR
        if ((op & 0xFFC0) == 0x4800)
            return mode == 0 ? 6 : 8 + ea_time(mode, reg, false);  // NBCD
        if ((op & 0xFFC0) == 0x4AC0)
            return mode == 0 ? 4 : 10 + ea_time(mode, reg, false);  // TAS
        if ((op & 0xFF00) == 0x4A00)
            return 4 + ea_time(mode, reg, is_long);  // TST
        // CLR, NEG, NEGX, NOT
        if (mode == 0)
            return is_long ? 6 : 4;
        return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);
    }
    case 0x5: {
        if (size == 3) {
            const unsigned cc = (op >> 8) & 15;
            if (mode == 1) {  // DBcc
                if (s.next_pc == s.pc + 2 + static_cast<std::uint32_t>(static_cast<std::int16_t>(s.words[1])))
                    return 10;
                return condition(cc, s.sr) ? 12 : 14;
            }
            if (mode == 0)  // Scc
                return condition(cc, s.sr) ? 6 : 4;
            return 8 + ea_time(mode, reg, false);
        }
        // ADDQ, SUBQ
        if (mode == 0)
            return is_long ? 8 : 4;
        if (mode == 1)
            return 8;
        return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);
    }
    case 0x6: {
        const unsigned cc = (op >> 8) & 15;
        const bool word_displacement = (op & 0xFF) == 0;
        const std::int32_t displacement =
            word_displacement ? static_cast<std::int16_t>(s.words[1]) : static_cast<std::int8_t>(op & 0xFF);
        if (cc == 1)  // BSR
            return 18;
        if (cc == 0 || s.next_pc == s.pc + 2 + static_cast<std::uint32_t>(displacement))  // BRA, or taken
            return 10;
        return word_displacement ? 12 : 8;
    }
    case 0x7:
        return 4;  // MOVEQ
    case 0x8:
    case 0xC: {
        const bool is_and = (op >> 12) == 0xC;
        if (opmode == 3)
            return is_and ? multiply(s, mode, reg, false) : 140 + ea_time(mode, reg, false);  // MULU, DIVU
        if (opmode == 7)
            return is_and ? multiply(s, mode, reg, true) : 158 + ea_time(mode, reg, false);  // MULS, DIVS
        if ((op & 0x01F0) == 0x0100)
            return mode == 0 ? 6 : 18;  // ABCD, SBCD
        if (is_and && (op & 0x0130) == 0x0100)
            return 6;      // EXG
        if (opmode < 3) {  // AND, OR <ea>,Dn
            if (!is_long)
                return 4 + ea_time(mode, reg, false);
            return (register_or_immediate(mode, reg) ? 8 : 6) + ea_time(mode, reg, true);
        }
        return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);  // Dn,<ea>
    }
    case 0x9:
    case 0xD: {
        if (opmode == 3)  // SUBA.W, ADDA.W
            return 8 + ea_time(mode, reg, false);
        if (opmode == 7)
            return (register_or_immediate(mode, reg) ? 8 : 6) + ea_time(mode, reg, true);
        if ((op & 0x0130) == 0x0100)  // SUBX, ADDX
            return mode & 1 ? (is_long ? 30 : 18) : (is_long ? 8 : 4);
        if (opmode < 3) {
            if (!is_long)
                return 4 + ea_time(mode, reg, false);
            return (register_or_immediate(mode, reg) ? 8 : 6) + ea_time(mode, reg, true);
        }
        return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);
    }
    case 0xB: {
        if (opmode == 3 || opmode == 7)  // CMPA
            return 6 + ea_time(mode, reg, opmode == 7);
        if (opmode < 3)  // CMP
            return (is_long ? 6 : 4) + ea_time(mode, reg, is_long);
        if (mode == 1)  // CMPM
            return is_long ? 20 : 12;
        if (mode == 0)  // EOR Dn,Dn
            return is_long ? 8 : 4;
        return (is_long ? 12 : 8) + ea_time(mode, reg, is_long);
    }
    case 0xE: {
        if (size == 3)  // a memory word shifted by one
            return 8 + ea_time(mode, reg, false);
        const unsigned count = op & 0x0020 ? s.d[reg9] % 64 : (reg9 == 0 ? 8 : reg9);
        return (is_long ? 8 : 6) + 2 * count;
    }
    default:
        return 34;  // line A and line F: their exceptions
    }
}
