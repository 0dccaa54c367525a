| unzx0: unpacks a ZX0 stream (version 2), as squeeze writes it, on the 68000 (GNU assembler).
|   in:  a0 = the stream, a1 = where its bytes go
|   out: a1 = just past the last byte written
| Uses d0-d2/a0-a1 and keeps every other register. It reads and writes bytes only, so the stream
| and the output may start at any address; lengths go past 65,535 (the count's high word taken
| 65,536 bytes at a time). A match of two bytes with a new offset, the commonest block of text,
| is copied without a count.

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
        moveq   #-1,%d2                 | the last offset, negated: 1 to start with
        moveq   #-128,%d1               | no bits left
literals:
        moveq   #1,%d0
        bsr.s   number_bits
        subq.l  #1,%d0
copy_literals:
        move.b  (%a0)+,(%a1)+
        dbf     %d0,copy_literals
        sub.l   #0x10000,%d0            | the count's high word, less one: borrows once it is 0
        bcc.s   copy_literals
        next_bit
        bcs.s   new_offset
        moveq   #1,%d0                  | a match with the last offset
        bsr.s   number_bits
        subq.l  #1,%d0
copy_match:                             | from d2 bytes back: a1 + d2, before a1 moves on
        move.b  (%a1,%d2.l),(%a1)+
        dbf     %d0,copy_match
        sub.l   #0x10000,%d0
        bcc.s   copy_match
after_match:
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
        asr.l   #1,%d2                  | d2 = -(high * 128 - low / 2); C = the low byte's bit 0,
        bcc.s   longer_match            | the length's first control bit: 1 for two bytes
        move.b  (%a1,%d2.l),(%a1)+
        move.b  (%a1,%d2.l),(%a1)+
        bra.s   after_match
longer_match:
        moveq   #1,%d0
        bsr.s   number_digit            | d0 = the length less 1: the count dbf wants
        bra.s   copy_match

| An interlaced Elias-gamma number into d0, from d0 as it is: a digit, then a control bit, until a
| control bit is 1. number_bits starts with a control bit; number_digit follows one that was 0.
number_digit:
        next_bit
        addx.l  %d0,%d0
number_bits:
        next_bit
        bcc.s   number_digit
done:
        rts
