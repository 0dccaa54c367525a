/* unzx0.h: the kit's ZX0 unpacker (unzx0.s) for C on the 68000 (GNU C, m68k-linux-gnu-gcc -mcpu=68000).
   unzx0(stream, out) unpacks the ZX0 stream (version 2) at stream into out and returns the address
   just past the last byte written; the stream and out may be at any address. The routine takes
   its arguments in a0 and a1 and changes d0-d2 only: the call below says so to the compiler. */
#ifndef UNZX0_H
#define UNZX0_H

static __inline__ void *unzx0_call(const void *stream, void *out)
{
    register const void *a0 __asm__("a0") = stream;
    register void *a1 __asm__("a1") = out;
    __asm__ __volatile__("jsr unzx0" : "+a"(a0), "+a"(a1) : : "d0", "d1", "d2", "cc", "memory");
    return a1;
}
#define unzx0(stream, out) unzx0_call((stream), (out))

#endif
