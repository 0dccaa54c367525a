// Fuzzes the reading of a program's ELF file through libelf: whatever the file holds, a program
// made of it is its section's bytes (evened), 00 00, a table of even places inside them, and the
// tag, within the size word; anything else is refused.
#include <cstdint>

#include "fuzz_check.hpp"
#include "program.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Taken as a program that may have no relocations, so that one without them is read through.
    const Program program = program_of_elf(data, size, true);
    if (!program.refusal.empty())
        return 0;
    const Bytes& content = program.content;
    FUZZ_CHECK(content.size() <= max_program_content && content.size() >= 3 && content.back() == asm_tag);
    const std::size_t table = content.size() - 1 - 4 * program.references.size();
    FUZZ_CHECK(table >= 2 && table % 2 == 0 && content[table - 2] == 0 && content[table - 1] == 0);
    for (const Reference& r : program.references)
        FUZZ_CHECK(r.place % 2 == 0 && r.place + 4 <= table - 2 && r.target <= 0xFFFF);
    return 0;
}
