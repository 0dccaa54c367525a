// The ELF file read through libelf: its one allocated section, its symbols, and the relocations
// that apply to that section, each taken into the table, passed over or refused.
#include "program.hpp"

#include <algorithm>
#include <cstdio>
#include <gelf.h>
#include <libelf.h>

namespace {

std::string hex(std::uint64_t value)
{
    // Room for the longest result: "0x", sixteen digits of a 64-bit value and the closing zero
    // make 19 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A refusal travels as an ordinary Program with no content and no references, so a caller must
// look at refusal before using the rest.
Program refused(std::string reason)
{
    Program program;
    program.refusal = std::move(reason);
    return program;
}

// Ends the libelf descriptor on each way out of program_of_elf, which has many early returns. The
// section and data pointers libelf hands out belong to that descriptor, so none may be used after
// it.
struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle()
    {
        if (elf != nullptr)
            elf_end(elf);
    }
};

// What a refusal calls the symbol. A section symbol is described by its section header's name,
// found through st_shndx; another symbol's name is in the string table that the symbol table's
// sh_link points to.
std::string symbol_name(Elf* elf, const GElf_Shdr& symtab, const GElf_Sym& symbol, std::size_t section_names)
{
    if (GELF_ST_TYPE(symbol.st_info) == STT_SECTION) {
        GElf_Shdr header;
        Elf_Scn* scn = elf_getscn(elf, symbol.st_shndx);
        if (scn != nullptr && gelf_getshdr(scn, &header) != nullptr)
            if (const char* name = elf_strptr(elf, section_names, header.sh_name))
                return std::string("section ") + name;
        return "a section";
    }
    const char* name = elf_strptr(elf, symtab.sh_link, symbol.st_name);
    return name != nullptr && *name != '\0' ? std::string("'") + name + "'" : "a symbol without a name";
}

}  // namespace

// Six bytes of code with one reference at place 2 to target 4 become the six bytes, 00 00, 00 04
// 00 02 and F3: 13 bytes in all. The size is not checked here; program_of_elf does that with the
// result.
Bytes program_content(const Bytes& code, std::vector<Reference> references)
{
    Bytes content = code;
    // The pad keeps the zero word and the table's words at even offsets, since a 68000 takes a
    // word only from an even address.
    if (content.size() % 2 != 0)
        content.push_back(0);
    content.insert(content.end(), {0, 0});
    // The vector is this function's own copy, so the caller's references keep the order they were
    // found in.
    std::sort(references.begin(), references.end(),
              [](const Reference& a, const Reference& b) { return a.place > b.place; });
    // Only the low 16 bits of each number are written, high byte first. take_relocations refuses
    // larger targets, and places lie inside a section of at most 65535 bytes.
    for (const Reference& r : references)
        content.insert(content.end(), {static_cast<unsigned char>(r.target >> 8), static_cast<unsigned char>(r.target),
                                       static_cast<unsigned char>(r.place >> 8), static_cast<unsigned char>(r.place)});
    content.push_back(asm_tag);
    return content;
}

// The program's section: the one allocated section with contents, from address 0, where the
// program starts; or the reason there is none.
struct Section {
    // Belongs to the ELF descriptor, unlike code, which is a copy of the section's bytes.
    Elf_Scn* scn = nullptr;
    // The section header's index, which relocation sections give in sh_info and symbols in
    // st_shndx.
    std::size_t index = 0;
    Bytes code;
    std::string refusal;
};

// Walks the section headers to find the one section to load, then checks its type, address, entry
// point and size before reading its bytes. The other members of the result count only when refusal
// is empty.
static Section program_section(Elf* elf, const GElf_Ehdr& ehdr, std::size_t section_names)
{
    Section section;
    GElf_Shdr program{};
    std::string names;
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr header;
        if (gelf_getshdr(scn, &header) == nullptr) {
            section.refusal = "a section header cannot be read: " + std::string(elf_errmsg(-1));
            return section;
        }
        // Sections that are not loaded, such as debugging data, and empty ones add no bytes to the
        // program, so they do not count as a second section.
        if (!(header.sh_flags & SHF_ALLOC) || header.sh_size == 0)
            continue;
        const char* name = elf_strptr(elf, section_names, header.sh_name);
        names += (names.empty() ? "" : ", ") + std::string(name != nullptr ? name : "?");
        if (section.scn != nullptr) {
            section.refusal = "it has more than one section to load (" + names +
                              "); the kit's linker script puts the whole program in one";
            return section;
        }
        section.scn = scn;
        program = header;
    }
    // The order matters: with no section found, program is still all zeros and the later tests
    // would describe a section that does not exist. The entry point is compared after the address
    // is known to be 0.
    if (section.scn == nullptr)
        section.refusal = "it has no section to load: nothing to run";
    else if (program.sh_type != SHT_PROGBITS)
        section.refusal = "its section holds no bytes (only space, as .bss does)";
    else if (program.sh_addr != 0)
        section.refusal =
            "its section starts at " + hex(program.sh_addr) + ", not 0: link it with the kit's linker script";
    else if (ehdr.e_entry != program.sh_addr)
        section.refusal = "its entry point is " + hex(ehdr.e_entry) +
                          ", not its first byte, where the calculator starts a program: link it with the kit's "
                          "linker script, which puts kit-start.s (_start) first";
    else if (program.sh_size > max_program_content)
        section.refusal = "its section has " + std::to_string(program.sh_size) + " bytes, more than a program's " +
                          std::to_string(max_program_content);
    if (!section.refusal.empty())
        return section;
    Elf_Data* bytes = elf_getdata(section.scn, nullptr);
    // The size must agree with the header's, because the limit above was tested on sh_size while
    // code takes its length from d_size.
    if (bytes == nullptr || bytes->d_buf == nullptr || bytes->d_size != program.sh_size) {
        section.refusal = "its section's bytes cannot be read: " + std::string(elf_errmsg(-1));
        return section;
    }
    section.index = elf_ndxscn(section.scn);
    const auto* first = static_cast<const unsigned char*>(bytes->d_buf);
    section.code.assign(first, first + bytes->d_size);
    return section;
}

// One relocation section's entries that apply to the program's section: each 32-bit absolute
// reference to the section into references; an empty string, or the reason one is refused.
static std::string take_relocations(Elf* elf, Elf_Scn* scn, const GElf_Shdr& header, const Section& section,
                                    std::size_t section_names, std::vector<Reference>& references)
{
    // A relocation section's sh_link names the symbol table its entries index.
    Elf_Scn* symtab_scn = elf_getscn(elf, header.sh_link);
    GElf_Shdr symtab;
    Elf_Data* symbols = symtab_scn != nullptr ? elf_getdata(symtab_scn, nullptr) : nullptr;
    Elf_Data* entries = elf_getdata(scn, nullptr);
    // An entry size of zero is refused here because the count below divides by it.
    if (symbols == nullptr || entries == nullptr || gelf_getshdr(symtab_scn, &symtab) == nullptr ||
        header.sh_entsize == 0)
        return "its relocations cannot be read: " + std::string(elf_errmsg(-1));
    const std::size_t count = header.sh_size / header.sh_entsize;
    for (std::size_t k = 0; k < count; k++) {
        GElf_Rela rela;
        GElf_Sym symbol;
        if (gelf_getrela(entries, static_cast<int>(k), &rela) == nullptr ||
            gelf_getsym(symbols, static_cast<int>(GELF_R_SYM(rela.r_info)), &symbol) == nullptr)
            return "a relocation cannot be read: " + std::string(elf_errmsg(-1));
        const unsigned type = static_cast<unsigned>(GELF_R_TYPE(rela.r_info));
        // Built before the tests because several refusals use it; it reads like " at 0x12 (to
        // 'main')".
        const std::string at =
            " at " + hex(rela.r_offset) + " (to " + symbol_name(elf, symtab, symbol, section_names) + ")";
        if (type == R_68K_NONE)
            continue;
        const bool pc_relative = type == R_68K_PC8 || type == R_68K_PC16 || type == R_68K_PC32;
        if (type != R_68K_32 && !pc_relative)
            return "a relocation of type " + std::to_string(type) + at +
                   ": only 32-bit absolute and PC-relative references can be relocated";
        // SHN_UNDEF and SHN_ABS are reserved values, not indexes of real sections, so they are
        // told apart before the comparison with the program's own index.
        if (symbol.st_shndx == SHN_UNDEF)
            return "a reference" + at + " to a symbol that no object defines";
        if (symbol.st_shndx == SHN_ABS)
            continue;  // a fixed address, such as the screen's memory: the same wherever the program is
        if (symbol.st_shndx != section.index)
            return "a reference" + at + " into another section";
        if (pc_relative)
            continue;  // resolved by the linker, and the same wherever the program is
        // In a linked file a symbol's value is an address, and with the section at 0 that is also
        // its offset. A negative addend works by wrapping: 0x10 with -4 gives 0xC, while 2 with -4
        // gives a huge number that the test below refuses.
        const std::uint64_t target = symbol.st_value + static_cast<std::uint64_t>(rela.r_addend);
        // All four bytes must lie inside the section: in one of 10 bytes, place 6 is taken and
        // place 8 is refused.
        if (rela.r_offset % 2 != 0 || rela.r_offset + 4 > section.code.size())
            return "a 32-bit reference" + at + " stands at an odd place or past the section's end";
        if (target > 0xFFFF)
            return "a 32-bit reference" + at + " holds " + hex(target) + ", past what a table word holds";
        references.push_back({static_cast<std::uint32_t>(rela.r_offset), static_cast<std::uint32_t>(target)});
    }
    return "";
}

// Settles the file's kind first, then its one section, then the relocations to it, and last the
// size with the table. The first thing that does not fit ends the reading with its reason.
Program program_of_elf(const unsigned char* data, std::size_t length, bool without_relocations)
{
    // libelf wants its version agreed before any other call; elf_memory fails without it.
    if (elf_version(EV_CURRENT) == EV_NONE)
        return refused("libelf is out of date");
    ElfHandle handle;
    // The descriptor works on the caller's bytes, so data must last as long as handle does. The
    // cast is there because elf_memory takes a pointer to non-const.
    handle.elf = elf_memory(const_cast<char*>(reinterpret_cast<const char*>(data)), length);
    Elf* elf = handle.elf;
    GElf_Ehdr ehdr;
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF || gelf_getehdr(elf, &ehdr) == nullptr)
        return refused("not an ELF file");
    // The gelf calls give the same structures for 32-bit and 64-bit files, so the class has to be
    // tested explicitly.
    if (gelf_getclass(elf) != ELFCLASS32 || ehdr.e_ident[EI_DATA] != ELFDATA2MSB || ehdr.e_machine != EM_68K)
        return refused("not a 68000 ELF file (32-bit, big-endian, machine 68K)");
    // In an object file symbol values count from their own sections, so the targets computed from
    // them would not be offsets in the finished program.
    if (ehdr.e_type != ET_EXEC)
        return refused("an object file, not a linked program: link it with the kit's script (ld -q -T kit-program.ld)");
    std::size_t section_names = 0;
    if (elf_getshdrstrndx(elf, &section_names) != 0)
        return refused("the ELF file's section names cannot be read: " + std::string(elf_errmsg(-1)));
    const Section section = program_section(elf, ehdr, section_names);
    if (!section.refusal.empty())
        return refused(section.refusal);

    Program made;
    bool relocated = false;  // a relocation section applies to the program's
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr header;
        if (gelf_getshdr(scn, &header) == nullptr)
            return refused("a section header cannot be read: " + std::string(elf_errmsg(-1)));
        // sh_info is the index of the section the relocations apply to, so those for debugging
        // sections are passed over.
        if (header.sh_type == SHT_REL && header.sh_info == section.index)
            return refused("its relocations carry no addends (REL): not the 68000's ELF");
        if (header.sh_type != SHT_RELA || header.sh_info != section.index)
            continue;
        // Set even if no entry reaches the table: a program with only PC-relative references still
        // shows that its relocations were kept.
        relocated = true;
        const std::string refusal = take_relocations(elf, scn, header, section, section_names, made.references);
        if (!refusal.empty())
            return refused(refusal);
    }
    if (!relocated && !without_relocations)
        return refused("it has no relocations: link it with them kept (ld -q, as kit.mk's KIT_LINK does), or, for "
                       "a program with no absolute reference to itself, give --no-relocations");
    made.content = program_content(section.code, made.references);
    // The section's own size was tested without the table. A section of 65530 bytes with one
    // reference passed that test, but comes to 65530 + 2 + 4 + 1 = 65537 bytes and is refused
    // here.
    if (made.content.size() > max_program_content)
        return refused("the program comes to " + std::to_string(made.content.size()) +
                       " bytes with its table, more than the " + std::to_string(max_program_content) +
                       " its size word holds");
    return made;
}
