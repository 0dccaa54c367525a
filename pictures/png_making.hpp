// PNGs made byte by byte for the tests, with zlib: a chunk with its checksum, and a grey PNG of
// rows given as they stand, past what ImageMagick makes (16,000 pixels wide) or broken on purpose.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "streams.hpp"

inline void put_be32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A chunk: length, type, data, and the checksum of type and data.
inline Bytes chunk(const std::string& type, const Bytes& data)
{
    Bytes c(12 + data.size());
    put_be32(c.data(), static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), c.begin() + 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    put_be32(c.data() + 8 + data.size(),
             static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(4 + data.size()))));
    return c;
}

// A gray PNG made here, with zlib: no filter, the rows as given (each a filter byte, 0, then its
// levels, 8 bits each unless depth says fewer); with no rows, the header alone. ImageMagick makes
// nothing past 16,000 wide.
inline Bytes gray8_png_of_rows(std::uint32_t width, std::uint32_t height, const Bytes& rows, unsigned char depth = 8)
{
    Bytes ihdr(13, 0);
    put_be32(ihdr.data(), width);
    put_be32(ihdr.data() + 4, height);
    ihdr[8] = depth;  // gray, no interlace
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Bytes> chunks = {chunk("IHDR", ihdr)};
    if (!rows.empty()) {
        uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
        Bytes packed(packed_size);
        compress(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()));
        packed.resize(packed_size);
        chunks.push_back(chunk("IDAT", packed));
    }
    chunks.push_back(chunk("IEND", {}));
    for (const Bytes& c : chunks)
        png.insert(png.end(), c.begin(), c.end());
    return png;
}
