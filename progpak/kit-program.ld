/* kit-program.ld: links a calculator program as progpak takes it: one section from address 0,
   the start-up code first (execution starts at the program's first byte), then every input's
   code, constant data, data and zeroed data. Link with m68k-linux-gnu-ld -q, which keeps the
   relocations whose table the operating system applies when the program starts. */
OUTPUT_FORMAT("elf32-m68k")
OUTPUT_ARCH(m68k)
ENTRY(_start)
SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.kit_start))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
    }
    /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame) }
}
