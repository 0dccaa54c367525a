| kit-start.s: the first bytes of a calculator program that owns the screen, put first by
| kit-program.ld (execution starts at a program's first byte). It keeps the registers that the
| operating system's caller keeps (d3-d7, a2-a6), saves the screen's 3,840 bytes on the stack,
| calls the program's main and kit_exit, puts the screen back as it was and returns.
 .section .text.kit_start,"ax"
 .globl _start
_start:
 movem.l %d3-%d7/%a2-%a6,-(%sp)
 lea -3840(%sp),%sp
 lea 0x4C00,%a0
 move.l %sp,%a1
 move.w #959,%d0
1: move.l (%a0)+,(%a1)+
 dbra %d0,1b
 bsr.w main
 bsr.w kit_exit
 move.l %sp,%a0
 lea 0x4C00,%a1
 move.w #959,%d0
2: move.l (%a0)+,(%a1)+
 dbra %d0,2b
 lea 3840(%sp),%sp
 movem.l (%sp)+,%d3-%d7/%a2-%a6
 rts

| What a library of the program puts back when main returns (the kit's runtime: grey, if the
| program left it on); nothing, where none defines it.
 .weak kit_exit
kit_exit:
 rts
