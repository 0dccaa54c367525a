// The ZX0 stream (version 2) of a file: literals, matches with the last offset and with a new one,
// in interlaced Elias-gamma codes, parsed for the fewest bits. No header: the unpacked length is
// not in the stream.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "streams.hpp"

// The farthest back a match can copy from, and the longest input squeeze takes.
constexpr std::size_t zx0_max_offset = 32640;
constexpr std::size_t max_squeeze_input = std::size_t{16} << 20;

// The stream of length bytes of data (length at least 1: the empty input has no stream);
// progress, when given, is told the bytes parsed so far and the length, now and then.
using PackProgress = std::function<void(std::size_t parsed, std::size_t length)>;
Bytes pack_zx0(const unsigned char* data, std::size_t length, const PackProgress& progress = {});

// What a stream unpacks to (at most `most` bytes), whether it was whole (every rule kept, its end
// marker its last bits), and the smallest gap by which it may sit at the end of its output's own
// buffer (of the unpacked length plus the gap) and be unpacked there, over itself, by a decoder
// that takes each byte where it needs it, as unzx0 does.
struct UnpackedZx0 {
    Bytes bytes;
    bool whole = false;
    std::size_t in_place_gap = 0;
};
UnpackedZx0 unpack_zx0(const Bytes& stream, std::size_t most = max_squeeze_input);
