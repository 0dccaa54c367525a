// ZX0 packing: a forward parse that keeps, at each position, the few cheapest ways found to reach
// it (each with the offset a later match may repeat, and whether literals or a match ended there),
// over the matches that hash chains find; then the blocks of the cheapest way, written as bits.
// The input is parsed a segment at a time, so the parse's memory does not grow with the input; a
// match or a literal run may go on across a segment's edge, so that the edges cost next to
// nothing. A small input is parsed with every offset of the chain at each length it allows.
#include "zx0.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using u32 = std::uint32_t;

// A continuation is the match that ended the segment before, made longer: a block of its own only
// until the two are joined.
enum Kind : std::uint8_t { literals, last_offset_match, new_offset_match, continuation };

// One way to reach a position: the bits it costs, and the block that ends there.
struct Arrival {
    u32 cost = std::numeric_limits<u32>::max();
    u32 from = 0;                // where that block starts (for literals, the run's length is the rest)
    std::uint16_t offset = 0;    // the last offset after the block
    std::uint8_t from_slot = 0;  // which way to reach `from` the block follows
    std::uint8_t kind = literals;
};

struct Block {
    Kind kind;
    u32 start, length, offset;
};

// How hard the parse tries: the ways kept at each position, how far back along a hash chain the
// match finder looks, and how many offsets besides the nearest for each length it gives.
struct Effort {
    unsigned ways, chain_depth, other_offsets;
    bool chain_of_pairs;  // the chain links positions that start with the same two bytes, not three
};
// A thorough parse for an input up to thorough_length; past it, fewer offsets besides the nearest
// for each length, and the chain of three bytes, which repetitive data keeps short.
constexpr std::size_t thorough_length = 16384;
constexpr Effort thorough{16, 1024, 1024, true}, broad{24, 1024, 64, false};
constexpr unsigned deepest = thorough.chain_depth;
static_assert(broad.chain_depth <= deepest && broad.other_offsets <= thorough.other_offsets);

// At most this many positions are parsed at a time.
constexpr u32 segment_length = 1u << 15;
// A match this long is taken as it is, and the positions it covers are not parsed: the bits a
// shorter choice could save are nothing beside it, and a long run would cost its length squared.
constexpr u32 long_match = 4096;
// Past this, a match is tried at its longest lengths only.
constexpr u32 dense_lengths = 16;
constexpr u32 window = 1u << 15;  // a power of two past the farthest offset
static_assert(window >= zx0_max_offset);

constexpr u32 gamma_bits(u32 v)
{
    return 2 * static_cast<u32>(std::bit_width(v)) - 1;
}

// A new offset's bits: the high part's code and the seven bits beside the length's first bit.
constexpr u32 offset_bits(u32 offset)
{
    return gamma_bits(((offset - 1) >> 7) + 1) + 7;
}

// The state an arrival leaves: whether literals ended it, and the offset a match may repeat.
std::uint64_t state_of(const Arrival& way)
{
    return static_cast<std::uint64_t>(way.offset) << 1 |
           (way.kind == literals ? (std::uint64_t{way.from} << 17) | 1 : 0);
}

// Keeps the arrival among a position's ways (sorted by cost) if it is one of the cheapest; of two
// with the same state, the cheaper.
void offer(Arrival* slots, unsigned ways, const Arrival& way)
{
    if (way.cost >= slots[ways - 1].cost)
        return;  // no cheaper than any way kept, the one of the same state among them
    const std::uint64_t state = state_of(way);
    unsigned at = 0;
    for (; slots[at].cost <= way.cost; at++)
        if (state_of(slots[at]) == state)
            return;
    // The dearer ones move down one place, over the way of the same state or off the end.
    unsigned last = at;
    while (last < ways - 1 && state_of(slots[last]) != state)
        last++;
    for (unsigned k = last; k > at; k--)
        slots[k] = slots[k - 1];
    slots[at] = way;
}

// The matches found at a position: for each length, the nearest offset that gives it, and a few
// other offsets besides, each with its own longest length (a farther offset may be worth taking
// for a match with the last offset that it makes possible later). The nearest pair of bytes is
// looked up directly; longer matches along a chain of the positions whose next three bytes hash
// alike (or, for a thorough search, that start with the same two bytes).
struct MatchFinder {
    std::vector<std::int32_t> last_pair = std::vector<std::int32_t>(1 << 16, -1);
    std::vector<std::int32_t> head = std::vector<std::int32_t>(1 << 16, -1);
    std::vector<std::int32_t> chain = std::vector<std::int32_t>(window, -1);  // the position before
    u32 inserted = 0;  // the positions below this are in the tables
};

struct Match {
    u32 length, offset;
    bool longer;  // longer than every nearer match
};

u32 pair_key(const unsigned char* p)
{
    return static_cast<u32>(p[0]) << 8 | p[1];
}

u32 triple_key(const unsigned char* p)
{
    return ((static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2]) * 2654435761u) >> 16;
}

u32 match_length(const unsigned char* data, u32 at, u32 from, u32 limit)
{
    u32 n = 0;
    // Eight bytes at a compare while they are alike, then the last few one by one.
    while (n + 8 <= limit && std::memcmp(data + at + n, data + from + n, 8) == 0)
        n += 8;
    while (n < limit && data[at + n] == data[from + n])
        n++;
    return n;
}

// The matches at position at of data (length bytes), no longer than limit (at least 2), into
// found; how many.
unsigned find_matches(MatchFinder& finder, const Effort& effort, const unsigned char* data, std::size_t length, u32 at,
                      u32 limit, Match* found)
{
    for (; finder.inserted < at; finder.inserted++) {
        const u32 p = finder.inserted;
        finder.last_pair[pair_key(data + p)] = static_cast<std::int32_t>(p);
        if (p + 2 < length) {
            const u32 key = effort.chain_of_pairs ? pair_key(data + p) : triple_key(data + p);
            finder.chain[p & (window - 1)] = finder.head[key];
            finder.head[key] = static_cast<std::int32_t>(p);
        }
    }
    unsigned count = 0, others = 0;
    u32 best = 1;
    if (const std::int32_t pair = finder.last_pair[pair_key(data + at)];
        pair >= 0 && at - static_cast<u32>(pair) <= zx0_max_offset) {
        best = match_length(data, at, static_cast<u32>(pair), limit);
        found[count++] = {best, at - static_cast<u32>(pair), true};
    }
    if (limit < 3 || best == limit || best >= long_match)
        return count;
    std::int32_t p = finder.head[effort.chain_of_pairs ? pair_key(data + at) : triple_key(data + at)];
    for (unsigned depth = 0; depth < effort.chain_depth && p >= 0 && at - static_cast<u32>(p) <= zx0_max_offset;
         depth++) {
        const u32 from = static_cast<u32>(p);
        p = finder.chain[from & (window - 1)];
        if (count > 0 && at - from == found[0].offset)
            continue;  // the nearest pair's, found already
        if (data[from + best] == data[at + best]) {
            const u32 n = match_length(data, at, from, limit);
            if (n > best) {
                best = n;
                found[count++] = {n, at - from, true};
                if (n == limit || n >= long_match)
                    break;
            } else if (others < effort.other_offsets && n >= 2) {
                found[count++] = {n, at - from, false};
                others++;
            }
        } else if (others < effort.other_offsets) {
            if (const u32 n = match_length(data, at, from, best); n >= 2) {
                found[count++] = {n, at - from, false};
                others++;
            }
        }
    }
    return count;
}

// The lengths tried for a match of at most longest bytes: each up to dense_lengths, then the last
// few; one at its longest when it is long_match or longer.
u32 next_length(u32 n, u32 longest)
{
    if (longest >= long_match)
        return n < longest ? longest : n + 1;
    return n < dense_lengths || n + 8 >= longest ? n + 1 : longest - 8;
}

// Parses the positions from start to end (which is start's first way) and appends the blocks
// of the cheapest way to end; the first of them may go on a literal run from before start.
// carried: the length of the match that ended the segment before (0 if none), which a
// continuation makes longer.
void parse_segment(const unsigned char* data, std::size_t length, const Effort& effort, u32 start, u32 end, u32 carried,
                   std::vector<Arrival>& arrivals, MatchFinder& finder, std::vector<Block>& blocks)
{
    const unsigned ways = effort.ways;
    const u32 span = end - start;
    const Arrival seed = arrivals.front();  // put there by the caller
    std::fill(arrivals.begin(), arrivals.begin() + (span + 1) * std::size_t{ways}, Arrival{});
    arrivals.front() = seed;
    Arrival* const at_start = arrivals.data() - static_cast<std::size_t>(start) * ways;
    Match found[deepest + 1];
    u32 skip_to = start;
    for (u32 i = start; i < end; i++) {
        Arrival* const here = at_start + static_cast<std::size_t>(i) * ways;
        if (i < skip_to || here[0].cost == std::numeric_limits<u32>::max())
            continue;
        const u32 limit = end - i;
        u32 longest = 0;
        for (unsigned k = 0; k < ways && here[k].cost != std::numeric_limits<u32>::max(); k++) {
            const Arrival& a = here[k];
            const auto slot = static_cast<std::uint8_t>(k);
            if (a.kind != literals) {
                offer(here + ways, ways, {a.cost + 10, i, a.offset, slot, literals});
                continue;
            }
            const u32 run = i - a.from;
            offer(here + ways, ways,
                  {a.cost + 8 + gamma_bits(run + 1) - gamma_bits(run), a.from, a.offset, a.from_slot, literals});
            if (a.offset > i)
                continue;
            const u32 repeat = match_length(data, i, i - a.offset, limit);
            longest = std::max(longest, repeat);
            for (u32 n = 1; n <= repeat; n = next_length(n, repeat))
                offer(here + static_cast<std::size_t>(n) * ways, ways,
                      {a.cost + 1 + gamma_bits(n), i, a.offset, slot, last_offset_match});
        }
        // The match that ended the segment before goes on, for what its longer length code costs.
        if (i == start && carried != 0 && seed.kind != literals && seed.offset <= i) {
            const u32 repeat = match_length(data, i, i - seed.offset, limit);
            // A new offset's length is coded less one.
            const u32 coded = seed.kind == new_offset_match ? carried - 1 : carried;
            longest = std::max(longest, repeat);
            for (u32 n = 1; n <= repeat; n = next_length(n, repeat))
                offer(here + static_cast<std::size_t>(n) * ways, ways,
                      {seed.cost + gamma_bits(coded + n) - gamma_bits(coded), i, seed.offset, 0, continuation});
        }
        // The stream starts with literals; a new offset may follow anything after that.
        const unsigned matches = i == 0 || limit < 2 ? 0 : find_matches(finder, effort, data, length, i, limit, found);
        u32 shorter = 1;
        for (unsigned m = 0; m < matches; m++) {
            const Match& match = found[m];
            const u32 base = here[0].cost + 1 + offset_bits(match.offset);
            const auto offset = static_cast<std::uint16_t>(match.offset);
            longest = std::max(longest, match.length);
            // Each length from the nearest offset that gives it; another offset only at its longest.
            for (u32 n = match.longer ? shorter + 1 : match.length; n <= match.length; n = next_length(n, match.length))
                offer(here + static_cast<std::size_t>(n) * ways, ways,
                      {base + gamma_bits(n - 1), i, offset, 0, new_offset_match});
            if (match.longer)
                shorter = match.length;
        }
        if (longest >= long_match)
            skip_to = i + longest;
    }

    const std::size_t first = blocks.size();
    u32 pos = end;
    unsigned slot = 0;
    while (pos > start) {
        const Arrival& a = at_start[static_cast<std::size_t>(pos) * ways + slot];
        blocks.push_back({static_cast<Kind>(a.kind), a.from, pos - a.from, a.offset});
        if (a.from < start)
            break;
        pos = a.from;
        slot = a.from_slot;
    }
    std::reverse(blocks.begin() + static_cast<std::ptrdiff_t>(first), blocks.end());
    // The next segment's seed: the way chosen to reach end, its cost counted from there.
    Arrival next = at_start[static_cast<std::size_t>(end) * ways];
    next.cost = 0;
    if (next.kind == continuation)
        next.kind = seed.kind;  // what the joined block is
    arrivals.front() = next;
}

// Control bits go into bytes taken from the stream where the first of their eight is written, so
// that a decoder reading bits and bytes from one position meets each where it needs it.
struct BitWriter {
    std::vector<unsigned char>& out;
    std::size_t control = 0;
    unsigned mask = 0;  // the next bit of the control byte; 0: a new byte is needed

    void bit(unsigned value)
    {
        if (mask == 0) {
            control = out.size();
            out.push_back(0);
            mask = 0x80;
        }
        if (value != 0)
            out[control] = static_cast<unsigned char>(out[control] | mask);
        mask >>= 1;
    }

    // Interlaced Elias gamma: a 0 and each digit after the leading 1, then a 1; digits inverted
    // by invert; without its first control bit when the caller put that in an offset's byte.
    void number(u32 value, unsigned invert = 0, bool first_bit_written = false)
    {
        for (int k = std::bit_width(value) - 2; k >= 0; k--) {
            if (!first_bit_written)
                bit(0);
            first_bit_written = false;
            bit(((value >> k) & 1) ^ invert);
        }
        if (!first_bit_written)
            bit(1);
    }
};

void write_block(BitWriter& writer, const unsigned char* data, const Block& block, bool first)
{
    switch (block.kind) {
    case literals:
        if (!first)
            writer.bit(0);
        writer.number(block.length);
        writer.out.insert(writer.out.end(), data + block.start, data + block.start + block.length);
        break;
    case last_offset_match:
        writer.bit(0);
        writer.number(block.length);
        break;
    case new_offset_match:
        writer.bit(1);
        writer.number(((block.offset - 1) >> 7) + 1, 1);
        writer.out.push_back(
            static_cast<unsigned char>((127 - ((block.offset - 1) & 127)) << 1 | (block.length - 1 == 1 ? 1 : 0)));
        writer.number(block.length - 1, 0, true);
        break;
    case continuation:
        break;  // joined to the block before it once its segment is parsed
    }
}

}  // namespace

std::vector<unsigned char> pack_zx0(const unsigned char* data, std::size_t length)
{
    std::vector<unsigned char> out;
    out.reserve(length + length / 8 + 16);
    BitWriter writer{out};
    MatchFinder finder;
    const Effort& effort = length <= thorough_length ? thorough : broad;
    std::vector<Arrival> arrivals((std::min<std::size_t>(length, segment_length) + 1) * effort.ways);
    // Before the first byte: as after a match, so that literals come first, and the offset 1.
    arrivals.front() = {0, 0, 1, 0, new_offset_match};
    std::vector<Block> blocks;
    bool first = true;
    const auto n = static_cast<u32>(length);
    for (u32 start = 0; start < n;) {
        const u32 end = std::min<u32>(n, start + segment_length);
        const std::size_t held = blocks.size();  // the last block of the segment before, or none
        const u32 carried = held == 1 && blocks[0].kind != literals ? blocks[0].length : 0;
        parse_segment(data, length, effort, start, end, carried, arrivals, finder, blocks);
        // A run of literals across the segments' edge is one block, which the segment's first is;
        // a match made longer is one block, the one before.
        if (held == 1 && blocks[1].start < start)
            blocks.erase(blocks.begin());
        else if (held == 1 && blocks[1].kind == continuation) {
            blocks[0].length += blocks[1].length;
            blocks.erase(blocks.begin() + 1);
        }
        for (std::size_t k = 0; k + 1 < blocks.size(); k++, first = false)
            write_block(writer, data, blocks[k], first);
        blocks.erase(blocks.begin(), blocks.end() - 1);
        start = end;
    }
    write_block(writer, data, blocks.back(), first);
    writer.bit(1);
    writer.number(256, 1);
    return out;
}
