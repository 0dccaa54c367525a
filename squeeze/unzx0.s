| unzx0: unpacks a ZX0 stream (version 2), as squeeze writes it, on the 68000 (GNU assembler).
|   in:  a0 = the stream, a1 = where its bytes go
|   out: a1 = just past the last byte written
| Uses d0-d2/a0-a1 and keeps every other register. It reads and writes bytes only, so the stream
| and the output may start at any address; lengths go past 65,535 (two dbf counts in turn).

| The next control bit into C and X. d1 holds the bits left of the byte last read, then a 1 as
| its end marker: when only the marker is left, the shift out of it leaves zero.
.macro next_bit
        add.b   %d1,%d1
        bne.s   1f
        move.b  (%a0)+,%d1
        addx.b  %d1,%d1
1:
.endm

        .text
        .even
        .globl  unzx0
unzx0:
        move.l  %a2,-(%sp)
        moveq   #-1,%d2                 | the last offset, negated: 1 to start with
        moveq   #-128,%d1               | no bits left
literals:
        bsr.s   number
        subq.l  #1,%d0
copy_literals:
        move.b  (%a0)+,(%a1)+
        dbf     %d0,copy_literals
        swap    %d0                     | the count's high word: 65,536 bytes more for each
        dbf     %d0,more_literals
        next_bit
        bcs.s   new_offset
        bsr.s   number                  | a match with the last offset
        subq.l  #1,%d0
copy_match:
        lea     (%a1,%d2.l),%a2
copy_bytes:
        move.b  (%a2)+,(%a1)+
        dbf     %d0,copy_bytes
        swap    %d0
        dbf     %d0,more_bytes
        next_bit
        bcc.s   literals
new_offset:
        moveq   #-2,%d0                 | an inverted number: this start leaves its complement
        bsr.s   number_bits
        addq.b  #1,%d0                  | d0 = -high part; its low byte is 0 for 256, the end
        beq.s   done
        move.l  %d0,%d2
        lsl.l   #8,%d2
        move.b  (%a0)+,%d2
        moveq   #1,%d0
        asr.l   #1,%d2                  | d2 = -(high * 128 - low / 2); C = the low byte's bit 0,
        bsr.s   number_rest             | the length's first control bit
        bra.s   copy_match              | d0 = the length less 1: the count dbf wants
done:
        move.l  (%sp)+,%a2
        rts
more_literals:
        swap    %d0
        bra.s   copy_literals
more_bytes:
        swap    %d0
        bra.s   copy_bytes

| An interlaced Elias-gamma number into d0: from 1, a 0 control bit and a digit at a time, to
| a 1 control bit. number_bits starts from d0 as it is; number_rest has the first control bit in C.
number:
        moveq   #1,%d0
number_bits:
        next_bit
number_rest:
        bcs.s   number_done
        next_bit
        addx.l  %d0,%d0
        bra.s   number_bits
number_done:
        rts
