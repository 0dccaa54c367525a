// ZX0 packing: a parse that follows, position by position, each offset the match finder has given
// lately, with the cheapest ways to be after literals or after a match with it (the offset a later
// match may repeat); then, from the end back, the blocks of the cheapest way, written as bits.
// The input is parsed a segment at a time, so the parse's memory does not grow with the input; the
// last block of a segment may go on into the next, so that the edges cost next to nothing.
#include "zx0.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using u32 = std::uint32_t;
using i64 = std::int64_t;

enum Kind : std::uint8_t { literals, last_offset_match, new_offset_match };

struct Block {
    Kind kind;
    u32 start, length, offset;
};

// How hard the match finder tries: how far back along the chain of positions that start with the
// same two bytes it looks, and how many offsets besides the nearest for each length it gives.
struct Effort {
    unsigned chain_depth, other_offsets;
};
// A thorough search for an input up to thorough_length; past it, fewer offsets besides the nearest
// for each length (each is followed for as long as it may be repeated), but farther back.
constexpr std::size_t thorough_length = 16384;
constexpr Effort thorough{1024, 1024}, broad{2048, 64};
constexpr unsigned deepest = std::max(thorough.chain_depth, broad.chain_depth);

// At most this many positions are parsed at a time.
constexpr u32 segment_length = 1u << 15;
// A match this long is taken as it is, and the positions it covers are not parsed: the bits a
// shorter choice could save are nothing beside it.
constexpr u32 long_match = 4096;
constexpr u32 window = 1u << 15;  // a power of two past the farthest offset
static_assert(window >= zx0_max_offset);

constexpr i64 unreached = std::numeric_limits<i64>::max() / 4;

constexpr i64 gamma_bits(u32 v)
{
    return 2 * static_cast<i64>(std::bit_width(v)) - 1;
}

// A new offset's bits: the high part's code and the seven bits beside the length's first bit.
constexpr i64 offset_bits(u32 offset)
{
    return gamma_bits(((offset - 1) >> 7) + 1) + 7;
}

// A state dearer than the cheapest at its position by more than its offset's new-offset bits and
// this slack is not followed: from the cheapest, a match with that offset as a new one costs no
// more than repeating it, but for a few bits the length codes and a literal's bit may differ by.
constexpr i64 slack = 8;

// The matches found at a position: for each length, the nearest offset that gives it, and a few
// other offsets besides (a farther offset may be worth taking for a match with the last offset
// that it makes possible later), along the chain of the positions that start with the same two
// bytes, nearest first.
struct MatchFinder {
    std::vector<std::int32_t> head = std::vector<std::int32_t>(1 << 16, -1);
    std::vector<std::int32_t> chain = std::vector<std::int32_t>(window, -1);  // the position before
    u32 inserted = 0;  // the positions below this are in the tables
};

struct Match {
    u32 length, offset;
};

u32 pair_key(const unsigned char* p)
{
    return static_cast<u32>(p[0]) << 8 | p[1];
}

u32 match_length(const unsigned char* data, u32 at, u32 from, u32 limit)
{
    u32 n = 0;
    // Eight bytes at a compare, the first that differs found from where their bits differ; then
    // the last few one by one.
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, data + at + n, 8);
        std::memcpy(&b, data + from + n, 8);
        if (const std::uint64_t differ = a ^ b; differ != 0)
            return n + static_cast<u32>(std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                                   : std::countl_zero(differ)) /
                           8;
    }
    while (n < limit && data[at + n] == data[from + n])
        n++;
    return n;
}

// The matches at position at of data, no longer than limit (at least 2), into found; how many.
unsigned find_matches(MatchFinder& finder, const Effort& effort, const unsigned char* data, u32 at, u32 limit,
                      Match* found)
{
    for (; finder.inserted < at; finder.inserted++) {
        const u32 p = finder.inserted;
        const u32 key = pair_key(data + p);
        finder.chain[p & (window - 1)] = finder.head[key];
        finder.head[key] = static_cast<std::int32_t>(p);
    }
    unsigned count = 0, others = 0;
    u32 best = 1;  // every position on the chain gives two bytes
    std::int32_t p = finder.head[pair_key(data + at)];
    for (unsigned depth = 0; depth < effort.chain_depth && p >= 0 && at - static_cast<u32>(p) <= zx0_max_offset;
         depth++) {
        const u32 from = static_cast<u32>(p);
        p = finder.chain[from & (window - 1)];
        if (data[from + best] == data[at + best]) {
            const u32 n = match_length(data, at, from, limit);
            if (n > best) {
                best = n;
                found[count++] = {n, at - from};
                if (n == limit || n >= long_match)
                    break;
            } else if (others < effort.other_offsets) {
                found[count++] = {n, at - from};
                others++;
            }
        } else if (others < effort.other_offsets) {
            found[count++] = {match_length(data, at, from, best), at - from};
            others++;
        }
    }
    return count;
}

// Where a block may start: its position, the bits up to there less what the block's length adds,
// and where the way to it took its offset (the start of the match with a new offset, or seeded).
struct Start {
    u32 at;
    u32 episode;
    i64 base;
};
constexpr u32 seeded = std::numeric_limits<u32>::max();  // the way goes on from the segment before

// The starts of one kind of block for one offset, oldest first. A start is dropped only when
// another is never dearer at any end: newer and no dearer, or dearer by more than any two length
// codes differ by.
template <unsigned room> struct Starts {
    std::array<Start, room> list;
    unsigned count = 0;

    void push(const Start& start)
    {
        constexpr i64 spread = 2 * 25;
        if (start.base >= unreached)
            return;
        while (count > 0 && list[count - 1].base >= start.base)
            count--;
        if (count < room && (count == 0 || start.base < list[0].base + spread))
            list[count++] = start;
    }

    // The cheapest end at p by cost(start, p), and the start it comes from.
    template <class Cost> i64 cheapest(u32 p, Cost cost, Start& from) const
    {
        i64 best = unreached;
        for (unsigned k = 0; k < count; k++)
            if (const i64 c = cost(list[k], p); c < best) {
                best = c;
                from = list[k];
            }
        return best;
    }
};

i64 literal_end(const Start& s, u32 p)
{
    return s.base + 1 + gamma_bits(p - s.at) + 8 * static_cast<i64>(p);
}

i64 repeat_end(const Start& s, u32 p)
{
    return s.base + 1 + gamma_bits(p - s.at);
}

// A new offset's length is coded less one.
i64 fresh_end(const Start& s, u32 p, u32 offset)
{
    return s.base + 1 + offset_bits(offset) + gamma_bits(p - s.at - 1);
}

// The last block of the segment before, which the next may make longer.
struct Seed {
    Kind kind;
    u32 start;
    u32 offset;
};

// Puts the seed's block among the starts, its cost at the segment's start none; the first
// segment's seed is the state before the first byte: as after a match, with the offset 1.
template <class Lists> void plant(Lists& lists, const Seed& seed, u32 start)
{
    const u32 run = start - seed.start;
    if (start == 0)
        lists.literal.push({0, seeded, 0});
    else if (seed.kind == literals)
        lists.literal.push({seed.start, seeded, -(1 + gamma_bits(run) + 8 * static_cast<i64>(start))});
    else if (seed.kind == last_offset_match)
        lists.repeat.push({seed.start, seeded, -(1 + gamma_bits(run))});
    else
        lists.fresh.push({seed.start, seeded, -(1 + offset_bits(seed.offset) + gamma_bits(run - 1))});
}

// An offset being followed: the starts of the blocks that may use it, and the new match that
// starts with it one byte before (which needs a second byte to be a match).
template <unsigned room> struct Track {
    Starts<room> literal, repeat, fresh;
    Start pending{0, 0, unreached};
    u32 offset = 0;
    i64 after_literals = unreached, after_match = unreached;
    Start literals_from{}, match_from{};
    bool match_is_fresh = false;

    void evaluate(u32 p)
    {
        after_literals = literal.cheapest(p, literal_end, literals_from);
        after_match = repeat.cheapest(p, repeat_end, match_from);
        Start f{};
        const i64 fresh_cost = fresh.cheapest(
            p, [this](const Start& s, u32 at) { return fresh_end(s, at, offset); }, f);
        match_is_fresh = fresh_cost < after_match;
        if (match_is_fresh) {
            after_match = fresh_cost;
            match_from = f;
        }
    }

    // After position p is reached (best: its cheapest way), the blocks that may start there.
    // Returns whether anything is left to follow.
    bool step(const unsigned char* data, u32 p, i64 best, i64 bound, u32 match_episode, u32 literals_episode)
    {
        if (after_literals < unreached && after_literals > best + bound) {
            literal.count = 0;
            after_literals = unreached;
        }
        if (after_match <= best + bound)
            literal.push({p, match_episode, after_match - 8 * static_cast<i64>(p)});
        if (offset <= p && data[p] == data[p - offset]) {
            repeat.push({p, literals_episode, after_literals});
            if (pending.base < unreached)
                fresh.push(pending);
        } else {
            repeat.count = 0;
            fresh.count = 0;
        }
        pending.base = unreached;
        return literal.count + repeat.count + fresh.count > 0;
    }
};

// The cheapest way found to each position: its cost, and the offset and state it leaves.
struct Reached {
    i64 cost = unreached;
    u32 episode = 0;
    std::uint16_t offset = 0;
    bool after_match = false;
};

// The offsets being followed, each at most once.
struct Tracks {
    std::vector<Track<8>> live;
    std::vector<std::int32_t> slot = std::vector<std::int32_t>(window + 1, -1);

    Track<8>& of(u32 offset)
    {
        if (slot[offset] < 0) {
            slot[offset] = static_cast<std::int32_t>(live.size());
            live.emplace_back().offset = offset;
        }
        return live[static_cast<std::size_t>(slot[offset])];
    }

    void remove(std::size_t k)
    {
        slot[live[k].offset] = -1;
        if (k + 1 != live.size()) {
            live[k] = live.back();
            slot[live[k].offset] = static_cast<std::int32_t>(k);
        }
        live.pop_back();
    }

    void keep_only(u32 offset)
    {
        for (std::size_t k = live.size(); k-- > 0;)
            if (live[k].offset != offset)
                remove(k);
    }

    void clear()
    {
        for (const auto& t : live)
            slot[t.offset] = -1;
        live.clear();
    }
};

// The first pass over a segment: the cheapest cost of each position, with the offset, state and
// start of the way there.
void reach(const unsigned char* data, const Effort& effort, u32 start, u32 end, const Seed& seed, MatchFinder& finder,
           Tracks& tracks, std::vector<Reached>& reached)
{
    reached.assign(end - start + 1, Reached{});
    tracks.clear();
    {
        auto& t = tracks.of(start == 0 ? 1 : seed.offset);
        plant(t, seed, start);
    }
    Match found[deepest + 1];
    for (u32 p = start; p <= end; p++) {
        Reached here;
        for (auto& t : tracks.live) {
            t.evaluate(p);
            if (t.after_literals < here.cost)
                here = {t.after_literals, t.literals_from.episode, static_cast<std::uint16_t>(t.offset), false};
            if (t.after_match < here.cost)
                here = {t.after_match, t.match_from.episode, static_cast<std::uint16_t>(t.offset), true};
        }
        if (p == 0)
            here = {0, seeded, 1, true};
        reached[p - start] = here;
        if (p == end)
            break;
        for (std::size_t k = 0; k < tracks.live.size();) {
            auto& t = tracks.live[k];
            if (t.step(data, p, here.cost, offset_bits(t.offset) + slack, t.match_from.episode,
                       t.literals_from.episode))
                k++;
            else
                tracks.remove(k);
        }
        // The stream starts with literals; a new offset may follow anything after that.
        const u32 limit = end - p;
        const unsigned matches = p == 0 || limit < 2 ? 0 : find_matches(finder, effort, data, p, limit, found);
        u32 longest = 0, longest_offset = 0;
        for (unsigned m = 0; m < matches; m++) {
            tracks.of(found[m].offset).pending = {p, p, here.cost};
            if (found[m].length > longest) {
                longest = found[m].length;
                longest_offset = found[m].offset;
            }
        }
        // The match made at most a little shorter by a new start or one going on from before.
        if (longest >= long_match) {
            tracks.keep_only(longest_offset);
            auto& t = tracks.of(longest_offset);
            t.fresh.push(t.pending);
            t.pending.base = unreached;
            p += longest - 1;
        }
    }
}

// Where the cheapest ways to be after literals and after a match with one offset come from, at
// each position of the stretch a replay goes over (kept from one replay to the next).
struct Replay {
    std::vector<Start> literals_from, match_from;
    std::vector<std::uint8_t> match_is_fresh;
};

// The blocks of the cheapest way, found again for one offset: from the start of the way's first
// match with it (or the segment's start, when the way goes on from the segment before) to the
// position to, with every start the format allows, appended last first. Returns where the first
// of them, a match with a new offset, starts, or seeded when the way reached the segment's start.
u32 replay(const unsigned char* data, u32 start, const Seed& seed, const std::vector<Reached>& reached, u32 to,
           Replay& r, std::vector<Block>& blocks)
{
    const Reached& goal = reached[to - start];
    const u32 offset = goal.offset;
    const u32 from = goal.episode == seeded ? start : goal.episode;
    const std::size_t span = to - from + 1;
    r.literals_from.resize(span);
    r.match_from.resize(span);
    r.match_is_fresh.assign(span, 0);
    Track<64> t;  // room for every start the rule keeps: the same way, or a cheaper one, is found
    t.offset = offset;
    if (goal.episode == seeded)
        plant(t, seed, start);
    for (u32 p = from;; p++) {
        t.evaluate(p);
        const std::size_t k = p - from;
        r.literals_from[k] = t.literals_from;
        r.match_from[k] = t.match_from;
        r.match_is_fresh[k] = t.match_is_fresh;
        if (p == to)
            break;
        t.step(data, p, 0, unreached, 0, 0);
        if (p > 0 && offset <= p && data[p] == data[p - offset])
            t.pending = {p, 0, reached[p - start].cost};
    }
    bool match = goal.after_match;
    for (u32 p = to;;) {
        const std::size_t k = p - from;
        const Start& s = match ? r.match_from[k] : r.literals_from[k];
        const Kind kind = !match ? literals : r.match_is_fresh[k] ? new_offset_match : last_offset_match;
        blocks.push_back({kind, s.at, p - s.at, offset});
        if (s.episode == seeded)
            return seeded;
        if (kind == new_offset_match)
            return s.at;
        p = s.at;
        match = !match;
    }
}

// Parses the positions from start to end, going on from the seed, and appends the blocks of the
// cheapest way to end; the first of them may make the seed's block longer.
void parse_segment(const unsigned char* data, const Effort& effort, u32 start, u32 end, const Seed& seed,
                   MatchFinder& finder, Tracks& tracks, std::vector<Reached>& reached, Replay& r,
                   std::vector<Block>& blocks)
{
    reach(data, effort, start, end, seed, finder, tracks, reached);
    const std::size_t first = blocks.size();
    for (u32 p = end; p > start;) {
        p = replay(data, start, seed, reached, p, r, blocks);
        if (p == seeded)
            break;
    }
    std::reverse(blocks.begin() + static_cast<std::ptrdiff_t>(first), blocks.end());
}

// Control bits go into bytes taken from the stream where the first of their eight is written, so
// that a decoder reading bits and bytes from one position meets each where it needs it.
struct BitWriter {
    Bytes& out;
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
    }
}

}  // namespace

Bytes pack_zx0(const unsigned char* data, std::size_t length, const PackProgress& progress)
{
    Bytes out;
    out.reserve(length + length / 8 + 16);
    BitWriter writer{out};
    MatchFinder finder;
    Tracks tracks;
    std::vector<Reached> reached;
    Replay replayed;
    const Effort& effort = length <= thorough_length ? thorough : broad;
    std::vector<Block> blocks;
    Seed seed{literals, 0, 1};
    bool first = true;
    const auto n = static_cast<u32>(length);
    for (u32 start = 0; start < n;) {
        const u32 end = std::min<u32>(n, start + segment_length);
        const std::size_t held = blocks.size();  // the last block of the segment before, or none
        parse_segment(data, effort, start, end, seed, finder, tracks, reached, replayed, blocks);
        // The seed's block made longer is one block, the segment's first.
        if (held == 1 && blocks[1].start < start)
            blocks.erase(blocks.begin());
        for (std::size_t k = 0; k + 1 < blocks.size(); k++, first = false)
            write_block(writer, data, blocks[k], first);
        blocks.erase(blocks.begin(), blocks.end() - 1);
        seed = {blocks.back().kind, blocks.back().start, blocks.back().offset};
        start = end;
        if (progress)
            progress(end, n);
    }
    write_block(writer, data, blocks.back(), first);
    writer.bit(1);
    writer.number(256, 1);
    return out;
}

namespace {

// The stream read as a decoder reads it, bits and bytes from one position: a control byte is
// taken when a bit is wanted and the last one's eight are used up.
struct BitReader {
    const Bytes& in;
    std::size_t at = 0;  // bytes taken so far
    unsigned bits = 0, left = 0;
    bool past_end = false;

    unsigned byte()
    {
        if (at == in.size()) {
            past_end = true;
            return 0;
        }
        return in[at++];
    }
    unsigned bit()
    {
        if (left == 0) {
            bits = byte();
            left = 8;
        }
        return (bits >> --left) & 1;
    }
    // An interlaced Elias-gamma number, its digits inverted by invert; first, when not 2, is its
    // first control bit, already read.
    u32 number(unsigned invert = 0, unsigned first = 2)
    {
        u32 value = 1;
        for (unsigned control = first == 2 ? bit() : first; control == 0 && !past_end; control = bit()) {
            if (value > (u32{1} << 30))
                past_end = true;  // no stream of 16 MiB counts this far
            value = value << 1 | (bit() ^ invert);
        }
        return value;
    }
};

}  // namespace

UnpackedZx0 unpack_zx0(const Bytes& stream, std::size_t most)
{
    UnpackedZx0 u;
    BitReader in{stream};
    // The most by which the bytes written ran past the bytes taken (below 0 while the stream's
    // head is ahead of the output).
    std::ptrdiff_t ahead = std::numeric_limits<std::ptrdiff_t>::min() / 2;
    const auto put = [&](unsigned char byte) {
        u.bytes.push_back(byte);
        ahead = std::max(ahead, static_cast<std::ptrdiff_t>(u.bytes.size()) - static_cast<std::ptrdiff_t>(in.at));
    };
    const auto copy = [&](u32 offset, u32 length) {
        if (offset > u.bytes.size() || length > most - u.bytes.size())
            return false;
        for (u32 k = 0; k < length; k++)
            put(u.bytes[u.bytes.size() - offset]);
        return true;
    };
    u32 offset = 1;
    enum { literals, last_offset, new_offset } next = literals;
    for (;;) {
        if (next == literals) {
            const u32 length = in.number();
            if (in.past_end || length > most - u.bytes.size())
                return u;
            for (u32 k = 0; k < length; k++)
                put(static_cast<unsigned char>(in.byte()));
            next = in.bit() ? new_offset : last_offset;
        } else if (next == last_offset) {
            if (!copy(offset, in.number()))
                return u;
            next = in.bit() ? new_offset : literals;
        } else {
            const u32 high = in.number(1);
            if (high == 256)
                break;
            const unsigned low = in.byte();
            offset = high * 128 - (low >> 1);
            if (high > 256 || !copy(offset, in.number(0, low & 1) + 1))
                return u;
            next = in.bit() ? new_offset : literals;
        }
        if (in.past_end)
            return u;
    }
    u.whole = !in.past_end && in.at == stream.size();
    // Unpacked over itself from the end of a buffer of length + gap bytes, the buffer holds the
    // stream (gap >= stream - length), and the stream's next byte lies past each byte written
    // (gap >= written - taken + stream - length, at every write).
    const auto over = static_cast<std::ptrdiff_t>(stream.size()) - static_cast<std::ptrdiff_t>(u.bytes.size());
    u.in_place_gap = static_cast<std::size_t>(std::max({std::ptrdiff_t{0}, over, ahead + over}));
    return u;
}
