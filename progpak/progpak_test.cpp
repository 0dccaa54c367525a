// progpak end to end: programs assembled and linked by Debian's 68000 binutils with the kit's
// script, made into link files: the bytes against the layout worked out here, the link software's
// library reading them back, and the table applied as the calculator applies it when a program
// starts, in the emulated 68000 (without it, a program's pointers point wrong).
#include "kit_test.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#ifdef HAVE_PROGRAM_PEERS
#include "m68k.hpp"
#include "tifiles_peer.hpp"
#endif

#include <string>
#include <vector>

namespace {

std::string progpak()
{
    return program("progpak", PROGPAK_PATH);
}

#ifdef HAVE_PROGRAM_PEERS
#define NEEDS_PROGRAM_PEERS()
#else
#define NEEDS_PROGRAM_PEERS() GTEST_SKIP() << "needs binutils-m68k-linux-gnu, libunicorn-dev and libtifiles-dev"
#define M68K_AS ""
#define M68K_LD ""
#define M68K_OBJCOPY ""
#define LINKER_SCRIPT ""
#endif

// Assembles source and links it with the kit's script, its relocations kept: DIR/NAME.elf.
// Without the script's -T, ld_options give the whole link step.
void link_program(const TempDir& dir, const std::string& name, const std::string& source,
                  const std::vector<std::string>& ld_options = {}, bool with_script = true)
{
    write_file(dir / (name + ".s"), source);
    RunResult r = run_native(M68K_AS, {"-m68000", "--fatal-warnings", "-o", dir / (name + ".o"), dir / (name + ".s")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> args{"-o", dir / (name + ".elf"), dir / (name + ".o")};
    if (with_script)
        args.insert(args.begin(), {"-q", "-T", LINKER_SCRIPT});
    args.insert(args.end(), ld_options.begin(), ld_options.end());
    r = run_native(M68K_LD, args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// A program that reads a long through a table of pointers, which only the relocation table makes
// right: it returns value's long in d0.
const std::string pointer_table = " .section .text.kit_start,\"ax\"\n"
                                  " .globl _start\n"
                                  "_start:\n"
                                  " lea table(%pc),%a0\n"  // PC-relative: no relocation
                                  " move.l 4(%a0),%a1\n"   // table's second pointer: relocated
                                  " move.l (%a1),%d0\n"
                                  " rts\n"
                                  " .data\n"
                                  "table: .long value, other\n"
                                  "value: .long 0x12345678\n"
                                  "other: .long 0x9abcdef0\n";

#ifdef HAVE_PROGRAM_PEERS
// Loads a program's content at address, relocated as the operating system does unless told not
// to, and calls its first byte.
M68kRun run_relocated(const Bytes& content, std::uint32_t address, bool relocate = true)
{
    Bytes memory;
    if (relocate)
        load_program(memory, address, content);
    else
        put_bytes(memory, address, content);
    M68kCall call;
    call.entry = address;
    return run_m68k(memory, call);
}

TEST(Progpak, TheLinkFileHoldsTheCodeTheTableAndTheTag)
{
    NEEDS_PROGRAM_PEERS();
    TempDir dir;
    link_program(dir, "ptrs", pointer_table);
    const RunResult r = run(progpak(), {dir / "ptrs.elf", dir / "Ptrs.9xz"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "ptrs.elf", dir / "code.bin"}).status, 0);
    const Bytes code = read_file(dir / "code.bin");
    ASSERT_EQ(code.size(), 28u);  // 12 bytes of code, the table's two longs, the two values
    Bytes content = code;
    content.insert(content.end(), {
                                      0x00, 0x00,              // the table's end, read from the back
                                      0x00, 0x18, 0x00, 0x10,  // other's offset, at table + 4
                                      0x00, 0x14, 0x00, 0x0C,  // value's offset, at table
                                      0xF3,                    // the ASM tag
                                  });
    const Bytes file = read_file(dir / "Ptrs.9xz");
    ASSERT_EQ(file.size(), 88 + content.size() + 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "**TI92P*");
    EXPECT_EQ(std::string(file.begin() + 10, file.begin() + 14), "main");
    EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 72), std::string("Ptrs\0\0\0\0", 8));
    EXPECT_EQ(file[72], 0x21);  // an ASM variable
    EXPECT_EQ(Bytes(file.begin() + 86, file.begin() + 88),
              (Bytes{static_cast<unsigned char>(content.size() >> 8), static_cast<unsigned char>(content.size())}));
    EXPECT_EQ(program_content(file), content);
    unsigned sum = file[86] + file[87];
    for (const unsigned char b : content)
        sum += b;
    EXPECT_EQ(file[88 + content.size()], sum & 0xFF);
    EXPECT_EQ(file[89 + content.size()], (sum >> 8) & 0xFF);
}

TEST(Progpak, TheLinkLibraryReadsEachCalculatorsProgram)
{
    tifiles_library_init();
    TempDir dir;
    link_program(dir, "ptrs", pointer_table);
    const std::pair<const char*, CalcModel> models[] = {
        {"ptrs.89z", CALC_TI89}, {"ptrs.9xz", CALC_TI92P}, {"PTRS.V2Z", CALC_V200}};
    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(progpak(), {dir / "ptrs.elf", dir / name}).status, 0);
        FileContent* content = tifiles_content_create_regular(model);
        const std::string path = dir / name;
        ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0);
        EXPECT_EQ(content->checksum, content->stored_checksum);
        ASSERT_EQ(content->num_entries, 1u);
        const VarEntry* entry = content->entries[0];
        EXPECT_STREQ(entry->folder, "main");
        EXPECT_STREQ(entry->name, std::string(name).substr(0, 4).c_str());
        EXPECT_EQ(entry->type, 0x21);
        const Bytes file = read_file(path);
        ASSERT_EQ(entry->size, 2 + program_content(file).size());
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), Bytes(file.begin() + 86, file.end() - 2));
        tifiles_content_delete_regular(content);
    }
    tifiles_library_exit();
}

// Loaded at two addresses and relocated there, the program reads its value through its table;
// without the table applied, it reads what stands at the unrelocated offset.
TEST(Progpak, TheTableMakesThePointersRightWhereverTheProgramIsLoaded)
{
    TempDir dir;
    link_program(dir, "ptrs", pointer_table);
    ASSERT_EQ(run(progpak(), {dir / "ptrs.elf", dir / "ptrs.89z"}).status, 0);
    const Bytes content = program_content(read_file(dir / "ptrs.89z"));
    for (const std::uint32_t address : {0x1000u, 0x4A6E2u}) {
        const M68kRun relocated = run_relocated(content, address);
        ASSERT_EQ(relocated.fault, "");
        EXPECT_EQ(relocated.d[0], 0x9abcdef0u) << address;
    }
    const M68kRun unrelocated = run_relocated(content, 0x1000, false);
    EXPECT_NE(unrelocated.d[0], 0x9abcdef0u);
}
#endif

TEST(Progpak, HelpAndVersion)
{
    for (const char* word : {"--help", "-h"}) {
        const RunResult r = run(progpak(), {word});
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.out, read_file_text(GOLDEN_DIR "/help.txt")) << word;
        EXPECT_EQ(r.err, "");
    }
    const RunResult r = run(progpak(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("progpak ", 0), 0u);
}

// A program with no relocations at all, said so: made, and it runs wherever it is loaded.
TEST(Progpak, AProgramWithoutRelocationsIsMadeWhenSaidSo)
{
    NEEDS_PROGRAM_PEERS();
    TempDir dir;
    link_program(dir, "fixed", " .globl _start\n_start:\n move.w value(%pc),%d0\n rts\nvalue: .word 0x1234\n");
    const RunResult r = run(progpak(), {"--no-relocations", "--", dir / "fixed.elf", dir / "fixed.89z"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
#ifdef HAVE_PROGRAM_PEERS
    const Bytes content = program_content(read_file(dir / "fixed.89z"));
    EXPECT_EQ(Bytes(content.end() - 3, content.end()), (Bytes{0, 0, 0xF3}));  // no entry in its table
    const M68kRun loaded = run_relocated(content, 0x5432);
    ASSERT_EQ(loaded.fault, "");
    EXPECT_EQ(loaded.d[0] & 0xFFFF, 0x1234u);
#endif
}

// What progpak refuses, each before it makes its output: the file and the reason.
TEST(Progpak, RefusalsNameTheFileAndTheReason)
{
    NEEDS_PROGRAM_PEERS();
    TempDir dir;
    link_program(dir, "ptrs", pointer_table);
    link_program(dir, "short", " .globl _start\n_start:\n move.w #value,%d0\n rts\nvalue: .word 1\n");
    link_program(dir, "outside", " .globl _start\n .globl far\n_start:\n move.l #far,%d0\n rts\n",
                 {"--unresolved-symbols=ignore-all"});
    // The same program linked without -q (no relocations), at another address, and with its
    // entry past its first byte.
    link_program(dir, "plain", pointer_table, {"-T", LINKER_SCRIPT}, false);
    link_program(dir, "moved", pointer_table, {"-q", "-T", LINKER_SCRIPT, "--section-start=.text=0x1000"}, false);
    link_program(dir, "entry", " .globl _start\n nop\n_start:\n lea value(%pc),%a0\n rts\n .data\nvalue: .long 1\n");
    // A program with no relocations at all: its references are PC-relative or to fixed addresses.
    link_program(dir, "fixed",
                 " .globl _start\n_start:\n move.l 0xC8.w,%a0\n lea value(%pc),%a1\n rts\nvalue: .word 1\n");
    write_file(dir / "notes.txt", "not an ELF file\n");
    ASSERT_EQ(run_native(M68K_AS, {"-m68000", "-o", dir / "object.o", dir / "ptrs.s"}).status, 0);
    write_file(dir / "out.89z", "a user's file");
    const std::string usage = "Usage: progpak [--no-relocations] [--] INPUT.elf OUTPUT.89z|.9xz|.v2z\n"
                              "       progpak --help | --version";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"not ELF", {"@/notes.txt", "@/out.89z"}, "@/notes.txt: not an ELF file"},
        {"not linked",
         {"@/object.o", "@/out.89z"},
         "@/object.o: an object file, not a linked program: link it with the kit's script (ld -q -T kit-program.ld)"},
        {"a 16-bit absolute reference",
         {"@/short.elf", "@/out.89z"},
         "@/short.elf: a relocation of type 2 at 0x2 (to section .text): only 32-bit absolute and PC-relative "
         "references can be relocated"},
        {"an undefined symbol",
         {"@/outside.elf", "@/out.89z"},
         "@/outside.elf: a reference at 0x2 (to 'far') to a symbol that no object defines"},
        {"the TI-92",
         {"@/ptrs.elf", "@/out.92z"},
         "@/out.92z: is for the TI-92, whose operating system runs no assembly programs: .89z, .9xz or .v2z"},
        {"another extension",
         {"@/ptrs.elf", "@/out.bin"},
         "@/out.bin: is not a program's link file: .89z (TI-89), .9xz (TI-92 Plus) or .v2z (Voyage 200)"},
        {"a missing input", {"@/gone.elf", "@/out.89z"}, "@/gone.elf: No such file or directory"},
        {"linked without its relocations kept",
         {"@/plain.elf", "@/out.89z"},
         "@/plain.elf: it has no relocations: link it with them kept (ld -q, as kit.mk's KIT_LINK does), or, for a "
         "program with no absolute reference to itself, give --no-relocations"},
        {"a program with none, not said",
         {"@/fixed.elf", "@/out.89z"},
         "@/fixed.elf: it has no relocations: link it with them kept (ld -q, as kit.mk's KIT_LINK does), or, for a "
         "program with no absolute reference to itself, give --no-relocations"},
        {"linked at another address",
         {"--no-relocations", "@/moved.elf", "@/out.89z"},
         "@/moved.elf: its section starts at 0x1000, not 0: link it with the kit's linker script"},
        {"an entry past the first byte",
         {"@/entry.elf", "@/out.89z"},
         "@/entry.elf: its entry point is 0x2, not its first byte, where the calculator starts a program: link it "
         "with the kit's linker script, which puts kit-start.s (_start) first"},
        {"an unknown option",
         {"--no-relocation", "@/fixed.elf", "@/out.89z"},
         "unknown option '--no-relocation'\n" + usage},
        {"onto its input",
         {"@/ptrs.elf", "@/ptrs.elf"},
         "@/ptrs.elf: is not a program's link file: .89z (TI-89), .9xz (TI-92 Plus) or .v2z (Voyage 200)"},
        {"no files", {}, "an input file and an output file, not 0\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(progpak(), in_dir(c.args, dir));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "progpak: " + in_dir(c.message, dir) + "\n");
        EXPECT_EQ(read_file(dir / "out.89z"),
                  (Bytes{'a', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'f', 'i', 'l', 'e'}));
    }
}

}  // namespace
