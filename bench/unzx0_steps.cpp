// Runs an unzx0 (its code as a flat binary: the kit's, or a peer's) on a stream in the emulated
// 68000 of the tests and prints the instructions it ran, its clock cycles by the 68000's timings
// and the bytes it wrote; exit 1 when the output is not the expected file.
//   unzx0_steps UNZX0.bin STREAM EXPECTED
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "m68k.hpp"

static std::vector<unsigned char> read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    const auto code = read_all(argv[1]), stream = read_all(argv[2]), expected = read_all(argv[3]);
    constexpr std::uint32_t code_at = 0x1000, stream_at = 0x8000, output_at = 0x40000;
    if (stream_at + stream.size() > output_at || output_at + expected.size() + 0x1000 > m68k_memory_size)
        return 1;
    std::vector<unsigned char> memory;
    put_bytes(memory, code_at, code);
    put_bytes(memory, stream_at, stream);
    M68kCall call;
    call.entry = code_at;
    call.a[0] = stream_at;
    call.a[1] = output_at;
    const M68kRun run = run_m68k(memory, call);
    const std::vector<unsigned char> output(
        run.memory.begin() + output_at, run.memory.begin() + output_at + static_cast<std::ptrdiff_t>(expected.size()));
    std::printf("%llu %llu %zu\n", static_cast<unsigned long long>(run.instructions),
                static_cast<unsigned long long>(run.cycles), expected.size());
    return run.fault.empty() && output == expected && run.a[1] == output_at + expected.size() ? 0 : 1;
}
