// unzx0.s, built by the GNU assembler for the 68000, run in the emulated 68000 on the packer's
// streams: from even and odd addresses, every length the tests' inputs carry (past 65,535 too),
// with a1 just past the output at the end and every register it must keep kept.
#include "kit_test.hpp"
#include "m68k.hpp"
#include "zx0.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr std::uint32_t code_address = 0x1000, stream_address = 0x10000, output_address = 0x60000;

const Bytes& routine()
{
    static const Bytes code = [] {
        TempDir dir;
        const RunResult assembled =
            run_native(M68K_AS, {"--fatal-warnings", "-m68000", "-o", dir / "unzx0.o", UNZX0_SOURCE});
        EXPECT_EQ(assembled.status, 0) << assembled.err;
        EXPECT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "unzx0.o", dir / "unzx0.bin"}).status,
                  0);
        return read_file(dir / "unzx0.bin");
    }();
    return code;
}

struct Unpacked {
    M68kRun run;
    Bytes output;
};

// unzx0 on the stream at stream_address + stream_shift, into output_address + output_shift.
Unpacked unpack(const Bytes& stream, std::size_t length, unsigned stream_shift, unsigned output_shift)
{
    Bytes memory;
    put_bytes(memory, code_address, routine());
    put_bytes(memory, stream_address + stream_shift, stream);
    M68kCall call;
    call.entry = code_address;
    call.a[0] = stream_address + stream_shift;
    call.a[1] = output_address + output_shift;
    for (int r = 3; r < 8; r++)
        call.d[r] = 0x11111111u * static_cast<std::uint32_t>(r);
    for (int r = 2; r < 7; r++)
        call.a[r] = 0x01010100u * static_cast<std::uint32_t>(r);
    Unpacked u{run_m68k(memory, call), {}};
    const std::size_t at = output_address + output_shift;
    if (u.run.memory.size() >= at + length)
        u.output.assign(u.run.memory.begin() + static_cast<std::ptrdiff_t>(at),
                        u.run.memory.begin() + static_cast<std::ptrdiff_t>(at + length));
    return u;
}

TEST(Unzx0, FitsIn122Bytes)
{
    EXPECT_LE(routine().size(), 122u);
    std::printf("unzx0: %zu bytes of 68000 code\n", routine().size());
}

TEST(Unzx0, UnpacksEveryStreamFromAnyAddressAndKeepsItsRegisters)
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    std::mt19937 generator(68);
    for (std::size_t n = 1; n <= 300; n += n < 40 ? 1 : 13) {
        Bytes text(n);
        for (auto& byte : text)
            byte = static_cast<unsigned char>("ab c"[generator() % 4]);
        inputs.emplace_back(std::to_string(n) + " letters", text);
    }
    inputs.emplace_back("one byte", Bytes{0xFF});
    // Each block's count past 16 bits: a match with the last offset, literals, a new offset.
    inputs.emplace_back("70,000 zeros", Bytes(70000, 0));
    inputs.emplace_back("70,000 random", random_bytes(70000, 2));
    Bytes pairs = {1, 2};
    while (pairs.size() < 140000)
        pairs.insert(pairs.end(), {1, 2});
    inputs.emplace_back("a pair 70,000 times", pairs);
    // The packer's segment edges: one match made longer across each of them.
    Bytes repeated = random_bytes(1024, 4);
    while (repeated.size() < 100 * 1024)
        repeated.insert(repeated.end(), repeated.begin(), repeated.begin() + 1024);
    inputs.emplace_back("1 KiB 100 times", repeated);
    // The farthest offset: 32,640 random bytes, then the same again.
    Bytes far = random_bytes(32640, 5);
    far.insert(far.end(), far.begin(), far.end());
    inputs.emplace_back("32,640 bytes twice", far);
    for (const char* name : {"face.bin", "room.bin", "hello.txt"})
        inputs.emplace_back(name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
    std::size_t runs = 0;
    for (const auto& [what, data] : inputs) {
        const Bytes stream = pack_zx0(data.data(), data.size());
        for (const auto& [stream_shift, output_shift] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}}) {
            const std::string where =
                what + ", stream at +" + std::to_string(stream_shift) + ", output at +" + std::to_string(output_shift);
            const Unpacked u = unpack(stream, data.size(), stream_shift, output_shift);
            ASSERT_EQ(u.run.fault, "") << where;
            EXPECT_EQ(u.output, data) << where;
            EXPECT_EQ(u.run.a[1], output_address + output_shift + data.size()) << where;
            EXPECT_EQ(u.run.memory[output_address + output_shift + data.size()], 0) << where << ": a byte past the end";
            for (int r = 3; r < 8; r++)
                EXPECT_EQ(u.run.d[r], 0x11111111u * static_cast<std::uint32_t>(r)) << where << ": d" << r;
            for (int r = 2; r < 7; r++)
                EXPECT_EQ(u.run.a[r], 0x01010100u * static_cast<std::uint32_t>(r)) << where << ": a" << r;
            runs++;
        }
    }
    EXPECT_EQ(runs, 4 * inputs.size());
}

// The instructions it runs for each byte it writes, on the sample's kind of data.
// The examples packed as one stream and unpacked whole (the bench counts the instructions a byte).
TEST(Unzx0, UnpacksTheExamplesAsOneStream)
{
    Bytes data;
    for (const char* name : {"face.bin", "room.bin", "hello.txt"}) {
        const Bytes file = read_file(std::string(EXAMPLES_DIR) + "/" + name);
        data.insert(data.end(), file.begin(), file.end());
    }
    const Unpacked u = unpack(pack_zx0(data.data(), data.size()), data.size(), 0, 0);
    ASSERT_EQ(u.run.fault, "");
    EXPECT_EQ(u.output, data);
}

// Each stream unpacked in place: the stream at the end of a buffer longer than its input by the
// gap `squeeze --delta` prints, the output from the buffer's start, over it. Whole at that gap;
// one byte less (where the buffer still holds the stream), the output overtakes a byte of the
// stream before it is read: the output is not the input, or its end is not where the stream ends.
TEST(Unzx0, UnpacksInPlaceAtTheGapSqueezePrints)
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* name : {"face.bin", "room.bin", "hello.txt", "level.png", "scroll.png"})
        inputs.emplace_back(name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
    inputs.emplace_back("README.md", read_file(std::string(EXAMPLES_DIR) + "/../README.md"));
    inputs.emplace_back("68000 code", routine());
    inputs.emplace_back("70,000 zeros", Bytes(70000, 0));
    inputs.emplace_back("5,000 random", random_bytes(5000, 3));
    std::mt19937 generator(47);
    Bytes ab(20000);
    for (auto& byte : ab)
        byte = static_cast<unsigned char>("ab"[generator() % 2]);
    inputs.emplace_back("20,000 of a and b", ab);
    Bytes words;
    for (std::uint32_t k = 0; words.size() < 30000; k++)  // big-endian longs, mostly small
        words.insert(words.end(), {0, 0, static_cast<unsigned char>(k % 7 == 0 ? k >> 3 : 0),
                                   static_cast<unsigned char>(k * 37 >> 2)});
    inputs.emplace_back("30,000 bytes of words", words);
    std::size_t gaps_above_zero = 0;
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_file(dir / "in", data);
        const RunResult delta = run_native(SQUEEZE_PATH, {"--delta", dir / "in"});
        ASSERT_EQ(delta.status, 0) << delta.err;
        const std::size_t gap = std::stoul(delta.out);
        EXPECT_EQ(delta.out, std::to_string(gap) + "\n");
        ASSERT_EQ(run_native(SQUEEZE_PATH, {dir / "in", dir / "in.zx0"}).status, 0);
        const Bytes stream = read_file(dir / "in.zx0");
        std::printf("%-24s %7zu bytes, packed %6zu, gap %zu\n", name.c_str(), data.size(), stream.size(), gap);
        // The buffer holds the stream: a gap that the stream's length alone sets has no test one
        // byte below it.
        ASSERT_GE(data.size() + gap, stream.size());
        for (const std::size_t g : {gap, gap - 1}) {
            if (g > gap || data.size() + g < stream.size())
                continue;
            Bytes memory;
            put_bytes(memory, code_address, routine());
            put_bytes(memory, output_address + data.size() + g - stream.size(), stream);
            M68kCall call;
            call.entry = code_address;
            call.a[0] = static_cast<std::uint32_t>(output_address + data.size() + g - stream.size());
            call.a[1] = output_address;
            const M68kRun run = run_m68k(memory, call);
            const Bytes output(run.memory.begin() + output_address,
                               run.memory.begin() + static_cast<std::ptrdiff_t>(output_address + data.size()));
            // Whole: the input, and the stream's end where the output's is.
            const bool whole = run.fault.empty() && output == data && run.a[1] == output_address + data.size();
            if (g == gap) {
                EXPECT_TRUE(whole) << "unpacked in place at the gap: " << run.fault;
            } else {
                gaps_above_zero++;
                EXPECT_FALSE(whole) << "unpacked whole one byte short of the gap";
            }
        }
    }
    EXPECT_GT(gaps_above_zero, 5u) << "the corpus hardly needs a gap";
}

}  // namespace
