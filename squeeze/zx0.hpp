// The ZX0 stream (version 2) of a file: literals, matches with the last offset and with a new one,
// in interlaced Elias-gamma codes, parsed for the fewest bits. No header: the unpacked length is
// not in the stream.
#pragma once

#include <cstddef>
#include <vector>

#include "streams.hpp"

// The farthest back a match can copy from, and the longest input squeeze takes.
constexpr std::size_t zx0_max_offset = 32640;
constexpr std::size_t max_squeeze_input = std::size_t{16} << 20;

// The stream of length bytes of data (length at least 1: the empty input has no stream).
Bytes pack_zx0(const unsigned char* data, std::size_t length);
