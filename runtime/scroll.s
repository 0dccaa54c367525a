| scroll.s: a row of a plane shifted into place: void kit_shift_row(const unsigned short *from,
| unsigned short *to, unsigned shift) writes the 15 words that start shift pixels (0 to 15)
| into the 16 words from: each word the bits of two, the pair in a long shifted by 16 - shift.
| The next word of a row shifted into place: the source's next word (at a0) into the low half of
| pair, the word before it above, the pair shifted by count in temp, r(ight) keeping its low
| word, l(eft) its high word, written at (to)+.
.macro shifted_word pair, count, temp, dir, to
 swap \pair
 move.w (%a0)+,\pair
 move.l \pair,\temp
 .ifc \dir,r
 lsr.l \count,\temp
 .else
 lsl.l \count,\temp
 swap \temp
 .endif
 move.w \temp,(\to)+
.endm

 .text
 .globl kit_shift_row
kit_shift_row:
 move.l 4(%sp),%a0
 move.l 8(%sp),%a1
 move.l 12(%sp),%d1
 bne.s 1f
 .rept 7                         | no shift: the words as they are
 move.l (%a0)+,(%a1)+
 .endr
 move.w (%a0)+,(%a1)+
 rts
1: neg.w %d1
 add.w #16,%d1
 move.l %d2,-(%sp)
 move.w (%a0)+,%d0
 .rept 15
 shifted_word %d0,%d1,%d2,r,%a1
 .endr
 move.l (%sp)+,%d2
 rts

| void kit_map_rows(const unsigned char **tiles, unsigned rows, unsigned shift, unsigned step,
|                   unsigned short *plane1, unsigned short *plane2)
| rows screen rows of a map of 16 x 16 tiles: tiles holds the row's 16 tiles from the screen's
| left edge on, each where its row starts (plane 2's word, then for a grey tile, step 4, plane
| 1's; step 2, one plane's), and each is moved on by step for the next row. A word of the
| screen is the last 16 - shift bits of one tile's word and the first shift bits of the next
| one's; a shift of up to 7 is taken from the pair's left, more from its right, so that no
| shift is by more than 8. plane2 is not written for a step of 2.
 .globl kit_map_rows
kit_map_rows:
 movem.l %d2-%d7/%a2-%a4,-(%sp)
 move.l 40(%sp),%a4              | tiles
 move.l 44(%sp),%d7              | rows
 move.l 48(%sp),%d3              | shift
 move.l 56(%sp),%a1              | plane1
 move.l 60(%sp),%a2              | plane2
 subq.w #1,%d7
 bmi 9f
 cmp.l #2,52(%sp)
 beq one_plane
 tst.w %d3
 beq grey_even
 cmp.w #8,%d3
 blo grey_left
 neg.w %d3
 add.w #16,%d3
| grey, shift 8 to 15: the pair shifted right by 16 - shift, its low word
grey_right:
 move.l %a4,%a3
 move.l (%a3),%a0
 move.w (%a0)+,%d4
 move.w (%a0)+,%d5
 move.l %a0,(%a3)+
 .rept 15
 move.l (%a3),%a0
 shifted_word %d4,%d3,%d6,r,%a2
 shifted_word %d5,%d3,%d6,r,%a1
 move.l %a0,(%a3)+
 .endr
 dbra %d7,grey_right
 bra 9f
| grey, shift 1 to 7: the pair shifted left by shift, its high word
grey_left:
 move.l %a4,%a3
 move.l (%a3),%a0
 move.w (%a0)+,%d4
 move.w (%a0)+,%d5
 move.l %a0,(%a3)+
 .rept 15
 move.l (%a3),%a0
 shifted_word %d4,%d3,%d6,l,%a2
 shifted_word %d5,%d3,%d6,l,%a1
 move.l %a0,(%a3)+
 .endr
 dbra %d7,grey_left
 bra 9f
| grey, no shift: each tile's words as they are
grey_even:
 move.l %a4,%a3
 .rept 15
 move.l (%a3),%a0
 move.w (%a0)+,(%a2)+
 move.w (%a0)+,(%a1)+
 move.l %a0,(%a3)+
 .endr
 addq.l #4,(%a3)                 | the sixteenth, not shown, kept in step
 dbra %d7,grey_even
 bra 9f
| one plane, any shift: as grey's right shift, by 16 - shift (16: the next word whole)
one_plane:
 neg.w %d3
 add.w #16,%d3
1: move.l %a4,%a3
 move.l (%a3),%a0
 move.w (%a0)+,%d5
 move.l %a0,(%a3)+
 .rept 15
 move.l (%a3),%a0
 shifted_word %d5,%d3,%d6,r,%a1
 move.l %a0,(%a3)+
 .endr
 dbra %d7,1b
9: movem.l (%sp)+,%d2-%d7/%a2-%a4
 rts

| void kit_masked_words(const unsigned char *frame, unsigned words, unsigned height, unsigned x,
|                       unsigned y, unsigned char *plane1, unsigned char *plane2)
| A masked grey frame words x 16 pixels wide, wholly on the screen: plane 1's rows, plane 2's,
| the mask's (1 keeps the background). Each 16-pixel column of it in turn, row by row: the
| mask's word and the planes' put in a long and shifted to x's place, the mask filled with 1s
| where nothing of it falls; the background ANDed with the mask, the planes ORed in.
 .globl kit_masked_words
kit_masked_words:
 movem.l %d2-%d7/%a2-%a6,-(%sp)
 move.l 48(%sp),%a5              | frame
 move.l 52(%sp),%d5              | words
 move.l 60(%sp),%d0              | x
 move.l 64(%sp),%d1              | y
 mulu.w #30,%d1
 move.w %d0,%d2
 lsr.w #4,%d2
 add.w %d2,%d2
 add.w %d2,%d1
 move.l 68(%sp),%a6              | plane1, at the frame's first word
 add.l %d1,%a6
 move.l 72(%sp),%d6              | plane2 less plane1
 sub.l 68(%sp),%d6
 moveq #15,%d4
 and.w %d0,%d4                   | the shift
 move.w %d5,%d3
 add.w %d3,%d3                   | a row's bytes in the frame
 move.l 56(%sp),%d0
 mulu.w %d3,%d0                  | a plane's bytes in the frame
 subq.w #1,%d5
1: move.l %a5,%a0                | plane 1's column
 lea 0(%a0,%d0.l),%a1            | plane 2's
 lea 0(%a1,%d0.l),%a2            | the mask's
 move.l %a6,%a3
 lea 0(%a3,%d6.l),%a4
 move.l 56(%sp),%d7
 subq.w #1,%d7
 tst.w %d4
 beq 3f
2: moveq #-1,%d1
 move.w (%a2),%d1
 swap %d1
 ror.l %d4,%d1
 moveq #0,%d2
 move.w (%a0),%d2
 swap %d2
 lsr.l %d4,%d2
 and.l %d1,(%a3)
 or.l %d2,(%a3)
 moveq #0,%d2
 move.w (%a1),%d2
 swap %d2
 lsr.l %d4,%d2
 and.l %d1,(%a4)
 or.l %d2,(%a4)
 add.w %d3,%a0
 add.w %d3,%a1
 add.w %d3,%a2
 lea 30(%a3),%a3
 lea 30(%a4),%a4
 dbra %d7,2b
 bra 4f
3: move.w (%a2),%d1             | on a word's edge: words alone
 move.w (%a0),%d2
 and.w %d1,(%a3)
 or.w %d2,(%a3)
 move.w (%a1),%d2
 and.w %d1,(%a4)
 or.w %d2,(%a4)
 add.w %d3,%a0
 add.w %d3,%a1
 add.w %d3,%a2
 lea 30(%a3),%a3
 lea 30(%a4),%a4
 dbra %d7,3b
4: addq.l #2,%a5
 addq.l #2,%a6
 dbra %d5,1b
 movem.l (%sp)+,%d2-%d7/%a2-%a6
 rts
