// For the tests and the bench, written from the format's description and sharing nothing with the
// packer: a ZX0 decoder that checks every rule, and the exact fewest bits any stream of the input
// can have (a dynamic programme over every block the format allows, for inputs of a few KB).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "streams.hpp"

struct ZX0Unpacked {
    Bytes bytes;
    std::string error;  // empty when the stream is whole and ends exactly at its end marker
};

inline ZX0Unpacked reference_unzx0(const Bytes& stream, std::size_t most = std::size_t{64} << 20)
{
    ZX0Unpacked result;
    Bytes& out = result.bytes;
    std::size_t at = 0;
    unsigned control = 0, left = 0;
    struct Broken {
        const char* why;
    };
    const auto byte = [&]() -> unsigned {
        if (at == stream.size())
            throw Broken{"the stream ends inside a block"};
        return stream[at++];
    };
    const auto bit = [&]() -> unsigned {
        if (left == 0) {
            control = byte();
            left = 8;
        }
        left--;
        return (control >> left) & 1;
    };
    // first: the first control bit when the caller has it already (an offset's lowest bit), else -1.
    const auto number = [&](unsigned invert, int first = -1) -> std::uint64_t {
        std::uint64_t v = 1;
        while ((first >= 0 ? static_cast<unsigned>(first) : bit()) == 0) {
            first = -1;
            v = v << 1 | (bit() ^ invert);
            if (v > std::max<std::uint64_t>(most, 256))  // 256: an offset's high part, the end
                throw Broken{"a number larger than any length"};
        }
        return v;
    };
    const auto copy = [&](std::uint64_t length, std::size_t offset) {
        if (offset == 0 || offset > out.size())
            throw Broken{"a match from before the start"};
        if (out.size() + length > most)
            throw Broken{"more output than allowed"};
        for (std::uint64_t k = 0; k < length; k++)
            out.push_back(out[out.size() - offset]);
    };
    try {
        std::size_t last_offset = 1;
        enum { literals, last_offset_match, new_offset_match } next = literals;
        for (;;) {
            if (next == literals) {
                const std::uint64_t n = number(0);
                if (out.size() + n > most)
                    throw Broken{"more output than allowed"};
                for (std::uint64_t k = 0; k < n; k++)
                    out.push_back(static_cast<unsigned char>(byte()));
                next = bit() ? new_offset_match : last_offset_match;
                continue;
            }
            if (next == last_offset_match) {
                copy(number(0), last_offset);
            } else {
                const std::uint64_t high = number(1);
                if (high == 256)
                    break;
                if (high > 256)
                    throw Broken{"an offset past 32640"};
                const unsigned low = byte();
                last_offset = static_cast<std::size_t>(high * 128 - (low >> 1));
                copy(number(0, static_cast<int>(low & 1)) + 1, last_offset);
            }
            next = bit() ? new_offset_match : literals;
        }
        if (at != stream.size())
            result.error = "bytes after the end marker";
    } catch (const Broken& broken) {
        result.error = broken.why;
    }
    return result;
}

// The fewest bits of any ZX0 stream of data (at least one byte), end marker included.
//
// States: the position, the last offset, and whether literals or a match ended there. Each block's
// bits depend only on its length beyond its start state, so for each offset three lists of start
// points are kept: where literals may start (after a match), where a match with the last offset
// may start (after literals, while the bytes repeat at that offset), and where a match with a new
// offset may start (anywhere, while the bytes repeat). A start point is dropped only when another
// is never dearer for every end: it is newer and no dearer, or dearer by more than any difference
// of two length codes.
inline std::int64_t optimal_zx0_bits(const unsigned char* data, std::size_t n)
{
    using u64 = std::int64_t;  // a start's base may be below zero
    constexpr u64 none = std::numeric_limits<u64>::max() / 4;
    const auto gamma = [](std::size_t v) { return 2 * static_cast<u64>(std::bit_width(v)) - 1; };
    const u64 spread = 2 * static_cast<u64>(std::bit_width(n));  // more than any two codes differ by
    struct Start {
        std::size_t at;
        u64 base;  // the bits up to at, less what the block's length adds
    };
    using Starts = std::vector<Start>;
    const auto push = [&](Starts& s, std::size_t at, u64 base) {
        if (base >= none)
            return;
        while (!s.empty() && s.back().base >= base)
            s.pop_back();
        if (s.empty() || base < s.front().base + spread)
            s.push_back({at, base});
    };
    const std::size_t offsets = std::min<std::size_t>(n, 32640);
    std::vector<Starts> literal_starts(offsets + 1), repeat_starts(offsets + 1), new_starts(offsets + 1);
    std::vector<Start> pending(offsets + 1, {0, none});  // a new match's start, one byte too short yet
    std::vector<u64> after_literals(offsets + 1, none), after_match(offsets + 1, none);
    // Before the first byte: as after a match, with the offset 1; the first block has no bit before
    // it, so the one counted for it here is taken off at the end.
    push(literal_starts[1], 0, 0);
    u64 best = none;
    for (std::size_t p = 1; p <= n; p++) {
        best = none;
        const std::size_t reach = std::min(p, offsets);
        for (std::size_t o = 1; o <= reach; o++) {
            u64 lit = none, match = none;
            for (const Start& s : literal_starts[o])
                lit = std::min(lit, s.base + 1 + gamma(p - s.at) + 8 * static_cast<u64>(p));
            for (const Start& s : repeat_starts[o])
                match = std::min(match, s.base + 1 + gamma(p - s.at));
            const u64 offset_bits = gamma(((o - 1) >> 7) + 1) + 7;
            for (const Start& s : new_starts[o])
                match = std::min(match, s.base + 1 + offset_bits + gamma(p - s.at - 1));
            after_literals[o] = lit;
            after_match[o] = match;
            best = std::min({best, lit, match});
        }
        for (std::size_t o = 1; o <= reach; o++) {
            if (after_match[o] < none)
                push(literal_starts[o], p, after_match[o] - 8 * static_cast<u64>(p));
            // The blocks that copy from o back go on only while byte p repeats the one o before it.
            if (p < n && o <= p && data[p] == data[p - o]) {
                push(repeat_starts[o], p, after_literals[o]);
                if (pending[o].base < none)
                    push(new_starts[o], pending[o].at, pending[o].base);
                pending[o] = {p, best};
            } else {
                repeat_starts[o].clear();
                new_starts[o].clear();
                pending[o] = {0, none};
            }
        }
    }
    return best - 1 + 1 + 17;
}
