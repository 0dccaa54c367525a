// The packer against the format's own rules: streams worked out by hand, byte for byte; every
// stream unpacked by the tests' own decoder; and that decoder and the exact optimum checked on
// cases of their own, the optimum against a plain search of every parse.
#include "kit_test.hpp"
#include "zx0.hpp"
#include "zx0_reference.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes pack(const Bytes& data)
{
    return pack_zx0(data.data(), data.size());
}

TEST(ZX0, StreamsWorkedOutByHand)
{
    // The gap to unpack in place: the most by which the bytes written run past the bytes read,
    // plus the stream's length less the input's, and at least that (the buffer holds the stream).
    struct Case {
        const char* input;
        Bytes stream;
        std::size_t gap;
    };
    // clang-format off
    const Case cases[] = {
        {"a", {
            0xD5,  // 1: literals, 1 of them; 1: a new offset follows; 0 1 0 1 0 1: the end's first three pairs
            0x61,  // 'a'
            0x55,  // 0 1 0 1 0 1 0 1: four more pairs of the end (256, its digits inverted)
            0x60,  // 0 1: the last pair; 1: the end's last control bit
        }, 3},  // 'a' written with 2 bytes read; the stream 3 bytes longer than the input

        {"aaaa", {
            0x9D,  // 1: 1 literal; 0: a match with the last offset (1 at the start); 0 1 1: 3 long;
                   // 1: a new offset; 0 1: the end's first pair
            0x61,  // 'a'
            0x55,  // four pairs of the end
            0x56,  // three pairs; 1
        }, 2},  // the match's last 'a' written with 2 bytes read: 4 - 2, and 0 more in the stream
        {"abab", {
            0x3D,  // 0 0 1: 2 literals; 1: a new offset; 1: its high part 1; then, after the offset's
                   // byte, 1: a new offset again; 0 1: the end's first pair
            0x61, 0x62,  // 'a' 'b'
            0xFD,  // (127 - 1) << 1: offset 2; 1: the length's first control bit: 1, so 1 + 1 bytes
            0x55,  // four pairs of the end
            0x56,  // three pairs; 1
        }, 2},  // 2 bytes more in the stream; the output never past what is read
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(pack(bytes_of(c.input)), c.stream) << c.input;
        EXPECT_EQ(reference_unzx0(c.stream).bytes, bytes_of(c.input)) << c.input;
        const UnpackedZx0 u = unpack_zx0(c.stream);
        EXPECT_EQ(u.bytes, bytes_of(c.input)) << c.input;
        EXPECT_TRUE(u.whole) << c.input;
        EXPECT_EQ(u.in_place_gap, c.gap) << c.input;
    }
}

// The decoder names what is wrong with a stream: a decoder that took any of these would not be
// checking the packer; nor does the kit's own unpacker take them as whole.
TEST(ZX0, TheTestsDecoderRefusesBrokenStreams)
{
    const Bytes a = {0xD5, 0x61, 0x55, 0x60};
    struct Case {
        const char* what;
        Bytes stream;
        std::string error;
    };
    const Case cases[] = {
        {"nothing", {}, "the stream ends inside a block"},
        {"cut before its end marker", Bytes(a.begin(), a.end() - 1), "the stream ends inside a block"},
        {"a byte after its end marker", {0xD5, 0x61, 0x55, 0x60, 0x00}, "bytes after the end marker"},
        // 1 literal 'a', then a new offset: high part 1, byte 0xFD: offset 2, with 1 byte out.
        {"an offset past the start", {0xF5, 0x61, 0xFD, 0x55, 0x58}, "a match from before the start"},
        // After 1 literal, a new offset whose high part is 257: seven pairs 0 1, then 0 0 and 1.
        {"a high part past 256", {0xD5, 0x61, 0x55, 0x20}, "an offset past 32640"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reference_unzx0(c.stream).error, c.error) << c.what;
        EXPECT_FALSE(unpack_zx0(c.stream).whole) << c.what << ": the kit's own unpacker";
    }
    EXPECT_EQ(reference_unzx0(a).error, "");
    EXPECT_TRUE(unpack_zx0(a).whole);
}

// A plain search over every parse the format allows, for a few dozen bytes: the fewest bits from
// each state (the position, the last offset, whether a match ended there) to the end.
std::int64_t fewest_bits_by_search(const Bytes& d)
{
    const auto gamma = [](std::size_t v) { return 2 * static_cast<std::int64_t>(std::bit_width(v)) - 1; };
    std::map<std::tuple<std::size_t, std::size_t, bool>, std::int64_t> known;
    std::function<std::int64_t(std::size_t, std::size_t, bool)> from = [&](std::size_t p, std::size_t o,
                                                                           bool after_match) -> std::int64_t {
        if (p == d.size())
            return 1 + 17;  // a new offset's bit, the end marker
        const auto key = std::make_tuple(p, o, after_match);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        std::int64_t best = std::int64_t{1} << 40;
        if (after_match)
            for (std::size_t n = 1; p + n <= d.size(); n++)
                best = std::min(best, 1 + gamma(n) + 8 * static_cast<std::int64_t>(n) + from(p + n, o, false));
        if (!after_match && o <= p)
            for (std::size_t n = 1; p + n <= d.size() && d[p + n - 1] == d[p + n - 1 - o]; n++)
                best = std::min(best, 1 + gamma(n) + from(p + n, o, true));
        for (std::size_t offset = 1; p > 0 && offset <= p; offset++)
            for (std::size_t n = 1; p + n <= d.size() && d[p + n - 1] == d[p + n - 1 - offset]; n++)
                if (n >= 2)
                    best = std::min(best,
                                    1 + gamma(((offset - 1) >> 7) + 1) + 7 + gamma(n - 1) + from(p + n, offset, true));
        return known[key] = best;
    };
    return from(0, 1, true) - 1;  // the first block has no bit before it
}

// On a few hundred short inputs of few letters, where repeats of every kind abound: the exact
// programme finds what the search finds, and the packer's stream is as short as the optimum.
TEST(ZX0, OnShortInputsTheOptimumIsThePlainSearchsAndThePackerReachesIt)
{
    std::mt19937 generator(26);
    std::size_t compared = 0;
    for (int k = 0; k < 400; k++) {
        Bytes d(1 + generator() % 36);
        const unsigned letters = 1 + generator() % 3;
        for (auto& byte : d)
            byte = static_cast<unsigned char>('a' + generator() % letters);
        const std::int64_t bits = optimal_zx0_bits(d.data(), d.size());
        ASSERT_EQ(bits, fewest_bits_by_search(d)) << std::string(d.begin(), d.end());
        const Bytes stream = pack(d);
        EXPECT_EQ(stream.size(), static_cast<std::size_t>((bits + 7) / 8)) << std::string(d.begin(), d.end());
        EXPECT_EQ(reference_unzx0(stream).bytes, d);
        compared++;
    }
    EXPECT_EQ(compared, 400u);
}

// Inputs of every kind, each packed and unpacked by the tests' decoder: every length up to 300,
// runs past the 16 bits a 68000 count holds, inputs across the packer's segments, random bytes.
TEST(ZX0, EveryInputComesBackExactly)
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    std::mt19937 generator(7);
    for (std::size_t n = 1; n <= 300; n++) {
        Bytes text(n);
        for (auto& byte : text)
            byte = static_cast<unsigned char>("zx0 "[generator() % 4]);
        inputs.emplace_back(std::to_string(n) + " letters", text);
        inputs.emplace_back(std::to_string(n) + " random", random_bytes(n, static_cast<std::uint32_t>(n)));
    }
    inputs.emplace_back("70,000 zeros", Bytes(70000, 0));
    inputs.emplace_back("70,000 random", random_bytes(70000, 1));
    Bytes pairs = {'a', 'b'};
    while (pairs.size() < 140000)
        pairs.insert(pairs.end(), {'a', 'b'});
    inputs.emplace_back("ab 70,000 times", pairs);
    // Across segments: tiles of 64 bytes drawn from a few, with noise, 600 KB.
    Bytes tiles;
    const Bytes set = random_bytes(64 * 8, 2);
    while (tiles.size() < 600000) {
        const std::size_t t = generator() % 8;
        tiles.insert(tiles.end(), set.begin() + 64 * t, set.begin() + 64 * t + 64);
        tiles[tiles.size() - 1 - generator() % 64] = static_cast<unsigned char>(generator());
    }
    inputs.emplace_back("600 KB of tiles", tiles);
    // Across the first segment's edge: a copy of what came 20,000 bytes before with a byte changed
    // every 500, so that literals and matches with the last offset go across it.
    Bytes copied = random_bytes(70000, 4);
    for (std::size_t k = 25000; k < 40000; k++)
        copied[k] = k % 500 == 0 ? static_cast<unsigned char>(~copied[k - 20000]) : copied[k - 20000];
    inputs.emplace_back("a copy with changes across the edge", copied);
    for (const char* name : {"face.bin", "room.bin", "hello.txt", "ship.png"})
        inputs.emplace_back(name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
    for (const auto& [what, data] : inputs) {
        const ZX0Unpacked unpacked = reference_unzx0(pack(data), data.size());
        ASSERT_EQ(unpacked.error, "") << what;
        ASSERT_EQ(unpacked.bytes, data) << what;
    }
    EXPECT_EQ(inputs.size(), 609u);
}

// A run is the fewest blocks the format allows, across the parse's segments and past 65,535
// bytes: 16 MiB of zeros is one literal, then a match with the offset 1 that the stream starts
// with, then the end: 1 + 8 bits, 1 + 47 (the length's code), 1 + 17 (the end marker's) = 75 bits.
// And a run broken by other bytes takes no shortcut: the exact optimum.
TEST(ZX0, RunsAreTheFewestBlocks)
{
    const Bytes zeros(std::size_t{16} << 20, 0);
    const Bytes stream = pack(zeros);
    EXPECT_EQ(stream.size(), 10u);
    EXPECT_EQ(reference_unzx0(stream, zeros.size()).bytes, zeros);

    Bytes broken(1000, 0);
    for (unsigned char b = 1; b <= 100; b++)
        broken.push_back(b);
    broken.resize(broken.size() + 2000, 0);
    const std::int64_t bits = optimal_zx0_bits(broken.data(), broken.size());
    EXPECT_EQ(pack(broken).size(), static_cast<std::size_t>((bits + 7) / 8));

    // 1 KiB of random bytes, then 200 times over: the literals, then one match across every edge.
    Bytes repeated = random_bytes(1024, 3);
    while (repeated.size() < 200 * 1024)
        repeated.insert(repeated.end(), repeated.begin(), repeated.begin() + 1024);
    const Bytes packed = pack(repeated);
    EXPECT_LT(packed.size(), 1024u + 1024 / 8 + 16);
    EXPECT_EQ(reference_unzx0(packed, repeated.size()).bytes, repeated);
}

// Past the thorough search's 16 KiB, the parse stays within 0.3% of the optimum: the scrolling
// level as one image, as a user imports it, across the parse's segments, against the exact programme.
TEST(ZX0, PastSixteenKibibytesTheParseStaysNearTheOptimum)
{
    TempDir dir;
    const RunResult imported =
        run_native(GRAYPNG_PATH, {"import", std::string(EXAMPLES_DIR) + "/scroll.png", dir / "scroll.bin"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const Bytes image = read_file(dir / "scroll.bin");
    ASSERT_EQ(image.size(), 30729u);
    const Bytes stream = pack(image);
    EXPECT_EQ(reference_unzx0(stream, image.size()).bytes, image);
    const std::int64_t fewest = (optimal_zx0_bits(image.data(), image.size()) + 7) / 8;
    std::printf("the scrolling level: %zu bytes, the optimum %lld\n", stream.size(), static_cast<long long>(fewest));
    EXPECT_LE(static_cast<double>(stream.size()), 1.003 * static_cast<double>(fewest));
}

// At the length where the thorough search gives way to the broader one (16,384 bytes), a byte
// either side, and past a repeat taken whole (4,096 bytes or more) that other repeats follow:
// each stream unpacks to its input and stays within 1% of the exact optimum. Words of mixed
// small numbers (the bench's kind of data past 16 KiB) and a/b text: on such data of short
// repeats the parse is 0.4-0.7% over it today, on either side of the edge.
TEST(ZX0, AtTheSearchsEdgeAndPastALongRepeatTheParseStaysNearTheOptimum)
{
    std::mt19937 generator(43);
    Bytes words, ab;
    while (words.size() < 16385) {
        const std::uint32_t v = generator() % 8 == 0 ? generator() % 4096 : generator() % 16;
        words.insert(words.end(), {0, 0, static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    }
    for (std::size_t k = 0; k < 16385; k++)
        ab.push_back(static_cast<unsigned char>("ab"[generator() % 2]));
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const std::size_t n : {16383u, 16384u, 16385u}) {
        inputs.emplace_back(std::to_string(n) + " bytes of words", Bytes(words.begin(), words.begin() + n));
        inputs.emplace_back(std::to_string(n) + " of a and b", Bytes(ab.begin(), ab.begin() + n));
    }
    // 5,000 random bytes twice (a match past 4,096, taken as it is), then text-like repeats.
    Bytes repeats = random_bytes(5000, 6);
    repeats.insert(repeats.end(), repeats.begin(), repeats.end());
    const Bytes words_of_text = bytes_of("move.l d0,(a0)+ dbra d1,loop lea 30(a1),a1 rts ");
    while (repeats.size() < 38900)
        repeats.push_back(words_of_text[generator() % 7 == 0 ? generator() % words_of_text.size()
                                                             : repeats.size() % words_of_text.size()]);
    inputs.emplace_back("38,900 bytes past a long repeat", repeats);
    for (const auto& [name, data] : inputs) {
        const Bytes stream = pack(data);
        ASSERT_EQ(reference_unzx0(stream, data.size()).bytes, data) << name;
        const std::int64_t fewest = (optimal_zx0_bits(data.data(), data.size()) + 7) / 8;
        std::printf("%-32s %6zu bytes, the optimum %lld\n", name.c_str(), stream.size(),
                    static_cast<long long>(fewest));
        EXPECT_LE(static_cast<double>(stream.size()), 1.01 * static_cast<double>(fewest)) << name;
    }
}

// Bytes that differ only in their top bit, where a key that dropped it would find a pair that is
// not there: short inputs for the thorough search, long ones for the broad one.
TEST(ZX0, NearlyAlikeBytesComeBackExactly)
{
    std::vector<Bytes> inputs = {{0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF},
                                 {0x7F, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF}};
    std::mt19937 generator(11);
    const unsigned char alike[] = {0x01, 0x81, 0x7F, 0xFF};
    for (const std::size_t n : {3u, 5u, 9u, 17u, 64u, 300u, 20000u, 70000u}) {
        for (unsigned pairs = 2; pairs <= 4; pairs += 2) {
            Bytes data(n);
            for (auto& byte : data)
                byte = alike[generator() % pairs];
            inputs.push_back(data);
        }
    }
    for (const Bytes& data : inputs) {
        const ZX0Unpacked unpacked = reference_unzx0(pack(data), data.size());
        ASSERT_EQ(unpacked.error, "") << data.size() << " bytes";
        ASSERT_EQ(unpacked.bytes, data) << data.size() << " bytes";
    }
}

// A copy of data whose last byte is the last before a page that cannot be read: a read past it
// ends the run, in every build.
struct AtPageEnd {
    unsigned char* data;
    void* pages;
    std::size_t size;
    explicit AtPageEnd(const Bytes& bytes)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t readable = (bytes.size() + page - 1) / page * page;
        size = readable + page;
        pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED || mprotect(static_cast<unsigned char*>(pages) + readable, page, PROT_NONE) != 0)
            throw std::runtime_error("no guard page");
        data = static_cast<unsigned char*>(pages) + readable - bytes.size();
        std::copy(bytes.begin(), bytes.end(), data);
    }
    ~AtPageEnd() { munmap(pages, size); }
    AtPageEnd(const AtPageEnd&) = delete;
    AtPageEnd& operator=(const AtPageEnd&) = delete;
};

// The packer reads its input and nothing past it: each input ends at a page that cannot be read
// (and, under the address sanitizer, in a heap buffer of exactly its size), in a repeat that a
// match runs up to.
TEST(ZX0, ReadsNothingPastTheInput)
{
    std::vector<Bytes> inputs = {bytes_of("aa"), bytes_of("abab"), Bytes(17, 'z'), Bytes(20000, 'q')};
    // A repeat that runs to the very end, its length every remainder of eight.
    for (std::size_t end = 16; end < 40; end++) {
        Bytes repeated;
        while (repeated.size() < end)
            repeated.push_back(static_cast<unsigned char>("abcdefgh"[repeated.size() % 8]));
        inputs.push_back(repeated);
    }
    Bytes tail = random_bytes(20000, 3);
    tail.insert(tail.end(), tail.end() - 40, tail.end());
    inputs.push_back(tail);
    for (const Bytes& data : inputs) {
        const AtPageEnd guarded(data);
        EXPECT_EQ(reference_unzx0(pack_zx0(guarded.data, data.size()), data.size()).bytes, data) << data.size();
        const std::unique_ptr<unsigned char[]> exact(new unsigned char[data.size()]);
        std::copy(data.begin(), data.end(), exact.get());
        EXPECT_EQ(reference_unzx0(pack_zx0(exact.get(), data.size()), data.size()).bytes, data) << data.size();
    }
}

}  // namespace
