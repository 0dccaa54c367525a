// The emulated 68000: unicorn's M68K engine, its CPU model the 68000, with hooks that count the
// instructions and catch what a real 68000 would stop at.
#include "m68k.hpp"
#include "m68k_cycles.hpp"

#include <unicorn/unicorn.h>

#include <algorithm>

namespace {

// Where the routine returns to: an address the runner stops at, never run.
constexpr std::uint32_t return_address = 0x400;

// The run and the instruction before the one about to run: its cycles are counted once it is
// known where it went.
struct Counting {
    M68kRun* run;
    M68kStep last;
    // False until the first instruction has been recorded, and again once last has been charged,
    // so no instruction is charged twice.
    bool pending = false;
};

// Charges the recorded instruction now that its successor is known: m68k_cycles compares next_pc
// with the branch target, so a taken Bcc costs 10 and an untaken one 8 or 12.
void count_last(Counting& c, std::uint32_t next)
{
    if (!c.pending)
        return;
    c.last.next_pc = next;
    c.run->cycles += m68k_cycles(c.last);
    c.pending = false;
}

// Runs before each instruction, so the registers and status it saves are those the instruction
// starts with; the shift counts and multiply times depend on them.
void count_instruction(uc_engine* uc, std::uint64_t address, std::uint32_t, void* data)
{
    Counting& c = *static_cast<Counting*>(data);
    M68kRun& run = *c.run;
    run.instructions++;
    // Leaves the previous instruction pending; the last count_last in run_m68k charges it.
    if (address & 1) {
        run.fault = "an instruction at the odd address " + std::to_string(address);
        uc_emu_stop(uc);
        return;
    }
    count_last(c, static_cast<std::uint32_t>(address));
    unsigned char bytes[10] = {};
    // Ten bytes hold the longest 68000 instruction. Near the end of memory fewer are read and the
    // remaining words stay zero.
    uc_mem_read(uc, address, bytes, address + 10 <= m68k_memory_size ? 10 : m68k_memory_size - address);
    for (int k = 0; k < 5; k++)
        c.last.words[k] = static_cast<std::uint16_t>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    for (int i = 0; i < 8; i++) {
        uc_reg_read(uc, UC_M68K_REG_D0 + i, &c.last.d[i]);
        uc_reg_read(uc, UC_M68K_REG_A0 + i, &c.last.a[i]);
    }
    std::uint32_t sr = 0;
    uc_reg_read(uc, UC_M68K_REG_SR, &sr);
    c.last.sr = static_cast<std::uint16_t>(sr);
    c.last.pc = static_cast<std::uint32_t>(address);
    c.pending = true;
}

bool check_access(uc_engine* uc, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* data)
{
    M68kRun& run = *static_cast<M68kRun*>(data);
    if (size > 1 && (address & 1) != 0) {
        run.odd_accesses.push_back(static_cast<std::uint32_t>(address));
        // Keeps the first fault, while odd_accesses collects every odd access that reaches this
        // hook.
        if (run.fault.empty())
            run.fault = "a " + std::string(size == 2 ? "word" : "long") + " access at the odd address " +
                        std::to_string(address);
        uc_emu_stop(uc);
    }
    return true;
}

}  // namespace

Bytes program_content(const Bytes& link_file)
{
    if (link_file.size() < 90)
        return {};
    // The size is big-endian: bytes 0x01 0x2C give 300, so the file needs at least 388 bytes. A
    // shorter file gives empty content.
    const std::size_t size = static_cast<std::size_t>(link_file[86]) << 8 | link_file[87];
    if (link_file.size() < 88 + size)
        return {};
    return Bytes(link_file.begin() + 88, link_file.begin() + 88 + static_cast<std::ptrdiff_t>(size));
}

void load_program(Bytes& image, std::uint32_t address, const Bytes& content)
{
    put_bytes(image, address, content);
    const auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(content[at]) << 8 | content[at + 1]; };
    // Starts at the last byte and steps back four. With 21 bytes, the first place is at 18 and its
    // target at 16, the next pair at 14 and 12.
    for (std::size_t at = content.size() - 1; at >= 4 && word(at - 2) != 0; at -= 4) {
        const std::uint32_t place = word(at - 2), value = address + word(at - 4);
        // Overwrites the long, whatever it held: address 0x4000, place 0x10 and target 0x40 put
        // 0x4040 at 0x4010. The table is read from content, so these writes cannot disturb it.
        put_bytes(image, address + place,
                  {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                   static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
    }
}

void put_bytes(Bytes& image, std::uint32_t address, const Bytes& bytes)
{
    // Grows only, filling any gap with zeros; a larger image keeps its length.
    if (image.size() < address + bytes.size())
        image.resize(address + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + address);
}

M68kRun run_m68k(const Bytes& image, const M68kCall& call)
{
    M68kRun run;
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK) {
        run.fault = "unicorn has no 68000";
        return run;
    }
    // The model has to be chosen before uc_mem_map, which initialises the engine and fixes it.
    uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68000);
    uc_mem_map(uc, 0, m68k_memory_size, UC_PROT_ALL);
    Bytes memory = image;
    memory.resize(m68k_memory_size, 0);

    // The stack: the arguments, then the return address on top.
    std::uint32_t sp = m68k_memory_size - 16;
    const auto push = [&](std::uint32_t value) {
        sp -= 4;
        for (int i = 0; i < 4; i++)
            memory[sp + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    // Pushed last to first. With two arguments they land at 0xFFFE8 and 0xFFFEC, the return
    // address at 0xFFFE4, which becomes a7.
    for (auto it = call.stack_longs.rbegin(); it != call.stack_longs.rend(); ++it)
        push(*it);
    push(return_address);
    uc_mem_write(uc, 0, memory.data(), memory.size());
    for (int i = 0; i < 8; i++) {
        std::uint32_t d = call.d[i], a = i == 7 ? sp : call.a[i];
        uc_reg_write(uc, UC_M68K_REG_D0 + i, &d);
        uc_reg_write(uc, UC_M68K_REG_A0 + i, &a);
    }

    Counting counting{&run, {}, false};
    // Called after the instruction has run, which suits the multiplies that use it: they write
    // only a data register, so their memory operand is unchanged.
    counting.last.read_word = [uc](std::uint32_t address) {
        unsigned char word[2] = {};
        uc_mem_read(uc, address, word, 2);
        return static_cast<std::uint16_t>(word[0] << 8 | word[1]);
    };
    uc_hook code_hook, memory_hook;
    // A begin above the end makes unicorn apply the hook to all addresses.
    uc_hook_add(uc, &code_hook, UC_HOOK_CODE, reinterpret_cast<void*>(count_instruction), &counting, 1, 0);
    uc_hook_add(uc, &memory_hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(check_access), &run, 1,
                0);
    const uc_err error = uc_emu_start(uc, call.entry, return_address, 0, call.most_instructions);
    std::uint32_t pc = 0;
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    // No later hook call follows the final instruction, so the stopping pc settles it. This needs
    // the engine still open, as read_word uses it.
    count_last(counting, pc);
    // A fault set by a hook comes first: uc_emu_stop ends the run without an error, which would
    // otherwise look like a routine that ran out of instructions.
    if (run.fault.empty() && error != UC_ERR_OK)
        run.fault = std::string("unicorn: ") + uc_strerror(error);
    else if (run.fault.empty() && pc != return_address)
        run.fault = "the routine did not return within " + std::to_string(call.most_instructions) + " instructions";
    run.memory.resize(m68k_memory_size);
    uc_mem_read(uc, 0, run.memory.data(), run.memory.size());
    for (int i = 0; i < 8; i++) {
        uc_reg_read(uc, UC_M68K_REG_D0 + i, &run.d[i]);
        uc_reg_read(uc, UC_M68K_REG_A0 + i, &run.a[i]);
    }
    uc_close(uc);
    return run;
}
