// The cycle counter against routines counted by hand from the MC68000 user's manual's tables,
// each instruction's time beside it: loops, branches taken and not, moves between every kind of
// address, shifts by a register, MULU by its operand's bits, MOVEM, calls and returns.
#include "kit_test.hpp"
#include "m68k.hpp"

#include <gtest/gtest.h>

namespace {

struct HandCount {
    const char* name;
    const char* source;
    std::uint64_t cycles;
};

// The routine assembled at 0x1000 and run from there to its rts.
M68kRun run_source(const std::string& source)
{
    TempDir dir;
    write_file(dir / "r.s", " .text\n" + source);
    EXPECT_EQ(run_native(M68K_AS, {"-m68000", "-o", dir / "r.o", dir / "r.s"}).status, 0) << source;
    EXPECT_EQ(run_native(M68K_LD, {"-Ttext=0x1000", "-e", "0x1000", "-o", dir / "r.elf", dir / "r.o"}).status, 0);
    EXPECT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", dir / "r.elf", dir / "r.bin"}).status, 0);
    Bytes memory;
    put_bytes(memory, 0x1000, read_file(dir / "r.bin"));
    M68kCall call;
    call.entry = 0x1000;
    return run_m68k(memory, call);
}

TEST(M68kCycles, HandCountsOfTheManualsTimings)
{
    const HandCount cases[] = {
        {"a loop of ten",
         " moveq #9,%d0\n"     // 4
         "1: add.w %d1,%d2\n"  // 4, ten times
         " dbra %d0,1b\n"      // 10 nine times, 14 as it ends
         " rts\n",             // 16
         4 + 10 * 4 + 9 * 10 + 14 + 16},
        {"branches",
         " moveq #1,%d0\n"  // 4
         " tst.w %d0\n"     // 4
         " beq.s 1f\n"      // 8, not taken
         " beq.w 1f\n"      // 12, not taken
         " bne.s 1f\n"      // 10, taken
         " nop\n"
         "1: bra.w 2f\n"  // 10
         " nop\n"
         "2: bsr.s 3f\n"  // 18
         " rts\n"         // 16
         "3: rts\n",      // 16
         4 + 4 + 8 + 12 + 10 + 10 + 18 + 16 + 16},
        {"moves",
         " lea 0x2000,%a0\n"            // 8: abs.W
         " move.l #0x12345678,(%a0)\n"  // 20: #imm to (An), long
         " move.w (%a0)+,%d0\n"         // 8
         " move.w %d0,-(%a0)\n"         // 8: -(An) as a destination is (An)'s time
         " move.b 3(%a0),%d1\n"         // 12
         " move.l (%a0),0x2010\n"       // 24: (An) to abs.W, long
         " move.w 0x2010,%d2\n"         // 12
         " movea.l %a0,%a1\n"           // 4
         " rts\n",                      // 16
         8 + 20 + 8 + 8 + 12 + 24 + 12 + 4 + 16},
        {"shifts, a multiply, MOVEM",
         " move.w #0x1234,%d0\n"      // 8
         " moveq #5,%d3\n"            // 4
         " lsr.l %d3,%d1\n"           // 8 + 2 x 5
         " lsl.w #3,%d2\n"            // 6 + 2 x 3
         " mulu.w %d0,%d1\n"          // 38 + 2 x 5 (0x1234 has five bits set)
         " movem.l %d0-%d3,-(%sp)\n"  // 8 + 8 x 4
         " movem.l (%sp)+,%d0-%d3\n"  // 12 + 8 x 4
         " swap %d0\n"                // 4
         " add.l %d0,%d1\n"           // 8: long, register to register
         " addq.l #1,%a0\n"           // 8
         " and.w #0xFF,%d1\n"         // 8: ANDI word to a register
         " rts\n",                    // 16
         8 + 4 + 18 + 12 + 48 + 40 + 44 + 4 + 8 + 8 + 8 + 16},
        {"a call through a register",
         " lea 1f(%pc),%a0\n"  // 8: d16(PC)
         " jsr (%a0)\n"        // 16
         " rts\n"              // 16
         "1: rts\n",           // 16
         8 + 16 + 16 + 16},
    };
    for (const HandCount& c : cases) {
        const M68kRun run = run_source(c.source);
        ASSERT_EQ(run.fault, "") << c.name;
        EXPECT_EQ(run.cycles, c.cycles) << c.name;
    }
}

}  // namespace
