| grey.s: the runtime's hardware, grey and keyboard. A level-1 interrupt handler of the runtime's
| shows the planes in turn, the dark one two frames of every three: on the first hardware by the
| LCD's address port (0x600010, the address over 8, latched at each frame, four interrupts a
| frame), on the second by copying the plane into the screen's memory as the display's frame
| bit (bit 7 of 0x70001D) flips, with the register blocks TiEmu knows a grey routine by. It then
| jumps to the handler it replaced, the system's.

 .equ PLANE, 3840
 .equ PAIR, 2*PLANE
 .equ SCREEN, 0x4C00

| The state's fields.
 .equ OLD, 0                     | long: the vector replaced
 .equ BLOCK, 4                   | long: the planes' memory, as the system gave it
 .equ SHOWN, 8                   | long: the pair shown
 .equ HIDDEN, 12                 | long: the pair drawn into
 .equ NEXT, 16                   | long: the pair to show from the next frame, or 0
 .equ FRAMES, 20                 | long
 .equ LAST, 24                   | long: the plane last copied into the screen (second hardware)
 .equ DARK, 28                   | word: the dark plane's offset in a pair, 0 or PLANE
 .equ HW, 30                     | word: 1 or 2
 .equ PHASE, 32                  | word: 0 and 1 the dark plane, 2 the light
 .equ TICKS, 34                  | word: interrupts into the frame (first hardware)
 .equ FLIP, 36                   | byte: the frame bit last seen (second hardware)
 .equ ON, 37                     | byte: the handler is in place
 .equ MATRIX, 38                 | 10 bytes: each row's keys down, bit 1
 .equ ERRORS, 48                 | 3 longs: the vectors replaced of the errors below
 .equ STATE_SIZE, 60

| The errors a C program may stop on (address error, illegal instruction, division by zero):
| the runtime puts the interrupt and the screen back, then goes on to the system's handler.
 .equ FIRST_ERROR, 0x0C

| The system's calls, by their place in its table (its address at 0xC8).
 .equ HEAP_ALLOC_PTR, 0xA2*4
 .equ HEAP_FREE_PTR, 0xA3*4

 .text
 .globl kit_hardware, kit_calculator, kit_grey_on, kit_grey_off, kit_plane1, kit_plane2
 .globl kit_show, kit_frames, kit_wait_frame, kit_read_keys, kit_matrix, kit_exit

| The ROM's hardware parameter block: a0. Its base is where the table of calls lies, to 2 MB.
parameters:
 move.l 0xC8.w,%d0
 and.l #0xE00000,%d0
 move.l %d0,%a0
 move.l 0x104(%a0),%a0
 rts

| int kit_hardware(void): the block's gate array (at 22, a long), 1 for the first hardware; a
| block too short to hold it is of the first hardware too.
kit_hardware:
 bsr parameters
 moveq #1,%d0
 cmp.w #24,(%a0)
 blo 1f
 cmp.l #1,22(%a0)
 beq 1f
 moveq #2,%d0
1: rts

| int kit_calculator(void): the block's hardware id (at 2): 3 and 9 TI-89, 8 Voyage 200, else
| TI-92 Plus.
kit_calculator:
 bsr parameters
 move.l 2(%a0),%d1
 moveq #0,%d0                    | KIT_TI89
 cmp.l #3,%d1
 beq 1f
 cmp.l #9,%d1
 beq 1f
 moveq #2,%d0                    | KIT_V200
 cmp.l #8,%d1
 beq 1f
 moveq #1,%d0                    | KIT_TI92_PLUS
1: rts

| int kit_grey_on(int plane1): the planes allocated at an address divisible by 8 (the port's
| unit), cleared, and the handler put in place with the interrupts masked and the vectors' write
| protection (bit 2 of 0x600001) lifted for the write; trap #12 gives the supervisor mode that
| takes, the status register saved before it.
kit_grey_on:
 movem.l %d2-%d7/%a2-%a6,-(%sp)
 lea state(%pc),%a5
 moveq #0,%d0
 tst.b ON(%a5)
 bne 9f
 bsr kit_hardware
 move.w %d0,HW(%a5)
 move.l #4*PLANE+8,-(%sp)
 move.l 0xC8.w,%a0
 move.l HEAP_ALLOC_PTR(%a0),%a0
 jsr (%a0)
 addq.l #4,%sp
 move.l %a0,BLOCK(%a5)
 moveq #-1,%d0
 cmp.w #0,%a0
 beq 9f
 move.l %a0,%d0
 addq.l #7,%d0
 and.w #0xFFF8,%d0
 move.l %d0,%a0
 move.l %a0,SHOWN(%a5)
 lea PAIR(%a0),%a1
 move.l %a1,HIDDEN(%a5)
 clr.l NEXT(%a5)
 clr.l FRAMES(%a5)
 clr.l LAST(%a5)
 clr.w PHASE(%a5)
 clr.w TICKS(%a5)
 move.w #4*PLANE/4-1,%d0
1: clr.l (%a0)+
 dbra %d0,1b
 move.w #PLANE,DARK(%a5)
 tst.l 48(%sp)                   | plane1: KIT_PLANE1_DARK
 beq 2f
 clr.w DARK(%a5)
2: move.b 0x70001D,%d0
 and.b #0x80,%d0
 move.b %d0,FLIP(%a5)
 move.w %sr,%d7
 trap #12
 move.w #0x2700,%sr
 bclr.b #2,0x600001
 move.l 0x64.w,OLD(%a5)
 lea interrupt(%pc),%a0
 move.l %a0,0x64.w
 lea FIRST_ERROR.w,%a0
 lea ERRORS(%a5),%a1
 move.l (%a0),(%a1)+
 pea address_error(%pc)
 move.l (%sp)+,(%a0)+
 move.l (%a0),(%a1)+
 pea illegal_instruction(%pc)
 move.l (%sp)+,(%a0)+
 move.l (%a0),(%a1)+
 pea division_by_zero(%pc)
 move.l (%sp)+,(%a0)+
 bset.b #2,0x600001
 st ON(%a5)
 move.w %d7,%sr
 moveq #0,%d0
9: movem.l (%sp)+,%d2-%d7/%a2-%a6
 rts

| void kit_grey_off(void): the vectors put back, the first hardware's screen address too, and
| the planes given back. kit_exit, which kit-start.s calls when main returns, is the same: a
| program that ends with grey on leaves no handler in its freed memory.
kit_exit:
kit_grey_off:
 movem.l %d2-%d7/%a2-%a6,-(%sp)
 lea state(%pc),%a5
 tst.b ON(%a5)
 beq 9f
 move.w %sr,%d7
 trap #12
 bsr put_back
 move.w %d7,%sr
 move.l BLOCK(%a5),-(%sp)
 move.l 0xC8.w,%a0
 move.l HEAP_FREE_PTR(%a0),%a0
 jsr (%a0)
 addq.l #4,%sp
9: movem.l (%sp)+,%d2-%d7/%a2-%a6
 rts

| The interrupt's and the errors' vectors and the screen put back, in supervisor mode (a5 = the
| state), the interrupts masked meanwhile; every register kept.
put_back:
 move.w %sr,-(%sp)
 movem.l %a0-%a1,-(%sp)
 move.w #0x2700,%sr
 bclr.b #2,0x600001
 move.l OLD(%a5),0x64.w
 lea FIRST_ERROR.w,%a0
 lea ERRORS(%a5),%a1
 move.l (%a1)+,(%a0)+
 move.l (%a1)+,(%a0)+
 move.l (%a1)+,(%a0)+
 bset.b #2,0x600001
 cmp.w #1,HW(%a5)
 bne 1f
 move.w #SCREEN/8,0x600010
1: sf ON(%a5)
 movem.l (%sp)+,%a0-%a1
 move.w (%sp)+,%sr
 rts

| An error with grey on: everything put back (the planes stay allocated: the system's handler
| may not come back), then the system's own handler, the error's frame as it came.
address_error:
 move.l state+ERRORS(%pc),-(%sp)
 bra.s 1f
illegal_instruction:
 move.l state+ERRORS+4(%pc),-(%sp)
 bra.s 1f
division_by_zero:
 move.l state+ERRORS+8(%pc),-(%sp)
1: move.l %a5,-(%sp)
 lea state(%pc),%a5
 bsr put_back
 move.l (%sp)+,%a5
 rts

| unsigned char *kit_plane1(void), *kit_plane2(void): the hidden pair's planes (in d0 and a0).
kit_plane1:
 move.l state+HIDDEN(%pc),%d0
 move.l %d0,%a0
 rts
kit_plane2:
 move.l state+HIDDEN(%pc),%d0
 add.l #PLANE,%d0
 move.l %d0,%a0
 rts

| void kit_show(void): the hidden pair shown from the next frame; back once the handler took it.
kit_show:
 lea state(%pc),%a0
 tst.b ON(%a0)
 beq 9f
 move.l HIDDEN(%a0),NEXT(%a0)
1: tst.l NEXT(%a0)
 bne 1b
9: rts

| unsigned long kit_frames(void), void kit_wait_frame(void).
kit_frames:
 move.l state+FRAMES(%pc),%d0
 rts
kit_wait_frame:
 lea state(%pc),%a0
 tst.b ON(%a0)
 beq 9f
 move.l FRAMES(%a0),%d0
1: cmp.l FRAMES(%a0),%d0
 beq 1b
9: rts

| void kit_read_keys(void): each of the ten rows of the matrix selected in turn (its bit 0 in
| the word at 0x600018), and the row's keys read at 0x60001B (0 for a key down), the interrupts
| masked, as the system's handler selects rows of its own.
kit_read_keys:
 movem.l %d2-%d3/%d7,-(%sp)
 lea state+MATRIX(%pc),%a0
 move.w %sr,%d7
 trap #12
 move.w #0x2700,%sr
 move.w #0xFFFE,%d0
 moveq #9,%d2
1: move.w %d0,0x600018
 moveq #15,%d1                   | the row's lines settle
2: dbra %d1,2b
 move.b 0x60001B,%d3
 not.b %d3
 move.b %d3,(%a0)+
 rol.w #1,%d0
 dbra %d2,1b
 move.w #0xFFFF,0x600018
 move.w %d7,%sr
 movem.l (%sp)+,%d2-%d3/%d7
 rts

| const unsigned char *kit_matrix(void): the rows read, for keys.c.
kit_matrix:
 lea state+MATRIX(%pc),%a0
 move.l %a0,%d0
 rts

| The level-1 interrupt.
interrupt:
 movem.l %d0-%d7/%a0-%a6,-(%sp)
 lea state(%pc),%a5
 cmp.w #1,HW(%a5)
 bne 2f
 addq.w #1,TICKS(%a5)
 cmp.w #4,TICKS(%a5)
 blo 9f
 clr.w TICKS(%a5)
 bsr frame
 move.l %a0,%d0
 lsr.l #3,%d0
 move.w %d0,0x600010
 bra 9f
2: move.b 0x70001D,%d0
 and.b #0x80,%d0
 cmp.b FLIP(%a5),%d0
 beq 9f
 move.b %d0,FLIP(%a5)
 bsr frame
 cmp.l LAST(%a5),%a0
 beq 9f
 move.l %a0,LAST(%a5)
 bsr copy
9: movem.l (%sp)+,%d0-%d7/%a0-%a6
 move.l state+OLD(%pc),-(%sp)
 rts

| A new frame: the pair asked for taken, the phase advanced; a0 = the plane to show.
frame:
 addq.l #1,FRAMES(%a5)
 move.l NEXT(%a5),%d0
 beq 1f
 move.l SHOWN(%a5),HIDDEN(%a5)
 move.l %d0,SHOWN(%a5)
 clr.l NEXT(%a5)
1: move.w PHASE(%a5),%d0
 addq.w #1,%d0
 cmp.w #3,%d0
 blo 2f
 moveq #0,%d0
2: move.w %d0,PHASE(%a5)
 move.w DARK(%a5),%d1
 cmp.w #2,%d0
 bne 3f
 eor.w #PLANE,%d1
3: move.l SHOWN(%a5),%a0
 add.w %d1,%a0
 rts

| count blocks of 52 bytes from (a0)+ to a1 on, thirteen registers at a time, then the rest in
| the registers last.
.macro copy_blocks count, last
 .rept \count
 movem.l (%a0)+,%d0-%d7/%a2-%a6
 movem.l %d0-%d7/%a2-%a6,(%a1)
 lea 52(%a1),%a1
 .endr
 movem.l (%a0)+,\last
 movem.l \last,(%a1)
.endm

| The plane at a0 into the screen's memory, its bottom third first, then the rest, thirteen
| registers at a time (the form TiEmu takes for a grey routine's: its first store at 0x4C00 +
| 0xA00).
copy:
 lea 0xA00(%a0),%a0
 lea SCREEN+0xA00,%a1
 copy_blocks 24,%d0-%d7                | 1280 = 24 x 52 + 32
 lea -PLANE(%a0),%a0
 lea SCREEN,%a1
 copy_blocks 49,%d0-%d2                | 2560 = 49 x 52 + 12
 rts

 .bss
 .even
state: .space STATE_SIZE
