// A Tiled layer's data, the layer-data codec: GIDs written out (a JSON array, XML tile elements),
// as CSV, or as base64 of little-endian words, raw or packed by zlib, gzip or zstd.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <zlib.h>
#include <zstd.h>

#include "tiled.hpp"

namespace {

// The six bits a base64 character stands for, or -1 for any other character. That includes '=' and
// white space, which from_base64 takes out before it asks.
int base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of base64 text (white space between them allowed), or false where it is not base64.
bool from_base64(const std::string& text, Bytes& bytes)
{
    // bits gathers the characters' values and held counts those not yet written out. "AQAA" has
    // the values 0, 16, 0, 0: after two characters 12 bits are held and the top 8 give the byte 1,
    // then each further character completes a byte 0.
    unsigned bits = 0, held = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u))
            continue;
        if (c == '=') {
            padding++;
            continue;
        }
        const int value = base64_value(u);
        // Once an '=' has been seen, only more of them or white space may follow.
        if (value < 0 || padding != 0)
            return false;
        bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> held));
        }
    }
    // Padding may be left out altogether, and bits short of a whole byte are dropped.
    return padding <= 2;
}

// Inflates zlib's or gzip's stream to at most most bytes (one more shows a longer stream).
std::string inflate_cells(const Bytes& packed, bool gzip, std::size_t most, Bytes& out)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its
    // own.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        return "zlib could not start";
    out.resize(most + 1);
    stream.next_in = const_cast<unsigned char*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole input and output are handed over at once, so one call either ends the stream or
    // stops for want of input or room.
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // A stream that fills the extra byte is not called broken: it passes here, and decode_cells
    // refuses it by its count of cells.
    if (status == Z_STREAM_END || (status == Z_BUF_ERROR && out.size() > most))
        return "";
    return std::string(gzip ? "gzip" : "zlib") + " data is broken or cut short";
}

// Like inflate_cells, stops at one byte over most and leaves an overlong stream to the caller's
// count. Bytes left over after the frame are a fault.
std::string unzstd_cells(const Bytes& packed, std::size_t most, Bytes& out)
{
    ZSTD_DStream* stream = ZSTD_createDStream();
    if (stream == nullptr)
        return "zstd could not start";
    out.resize(most + 1);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    // Not a size yet, only something other than 0, which is what the decoder returns once a frame
    // is complete.
    std::size_t left = 1;
    while (left != 0 && to.pos < to.size) {
        left = ZSTD_decompressStream(stream, &to, &in);
        // With the input used up, room left and the frame unfinished, the data was cut short;
        // without this the loop would never end.
        if (ZSTD_isError(left) || (left != 0 && in.pos == in.size && to.pos < to.size))
            break;
    }
    ZSTD_freeDStream(stream);
    out.resize(to.pos);
    if ((left == 0 && in.pos == in.size) || out.size() > most)
        return "";
    return "zstd data is broken or cut short";
}

// The refusal of data that holds other than count cells (more than had, with more).
std::string cells_refusal(std::size_t had, bool more, std::size_t count)
{
    return "the data holds " + std::string(more ? "more than " : "") + std::to_string(had) + " cells, not the " +
           std::to_string(count) + " of its width x height";
}

// Comma-separated GIDs, white space between them allowed.
std::string csv_cells(const std::string& text, std::size_t count, std::vector<std::uint32_t>& gids)
{
    gids.reserve(count);
    const char* p = text.c_str();
    while (true) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p == '\0')
            break;
        char* end = nullptr;
        errno = 0;
        // strtoull would take a sign and wrap "-1" round to a huge number, so a digit must come
        // first. Otherwise end stays null, which the next test refuses.
        const unsigned long long value = std::isdigit(static_cast<unsigned char>(*p)) ? std::strtoull(p, &end, 10) : 0;
        if (end == nullptr || errno != 0 || value > 0xFFFFFFFFu)
            return "the CSV data has '" + std::string(p, std::min<std::size_t>(std::strlen(p), 12)) +
                   "' where a GID (0 to 4294967295) belongs";
        // Tested before the push, so a long text stops at the first GID too many and gids never
        // outgrows count.
        if (gids.size() == count)
            return cells_refusal(count, true, count);
        gids.push_back(static_cast<std::uint32_t>(value));
        p = end;
        while (std::isspace(static_cast<unsigned char>(*p)))
            p++;
        // A comma after the last GID is accepted, but two in a row fail, as the second stands
        // where a digit must.
        if (*p == ',')
            p++;
    }
    return gids.size() == count ? "" : cells_refusal(gids.size(), false, count);
}

}  // namespace

// An empty encoding means the parser has already made numbers of the cells. On a refusal gids may
// hold part of the data, so it is to be used only when the result is empty.
std::string decode_cells(const CellsText& cells, std::size_t count, std::vector<std::uint32_t>& gids)
{
    const auto wrong_count = [&](std::size_t had, bool more) { return cells_refusal(had, more, count); };
    if (cells.encoding.empty()) {
        if (cells.gids.size() != count)
            return wrong_count(cells.gids.size(), false);
        gids = cells.gids;
        return "";
    }
    if (cells.encoding == "csv")
        return cells.compression.empty() ? csv_cells(cells.text, count, gids)
                                         : "CSV data is not compressed, not '" + cells.compression + "'";
    if (cells.encoding != "base64")
        return "the encoding '" + cells.encoding + "' is none of csv and base64";
    Bytes packed, bytes;
    if (!from_base64(cells.text, packed))
        return "the data is not base64";
    std::string fault;
    if (cells.compression.empty())
        bytes = std::move(packed);
    else if (cells.compression == "zlib" || cells.compression == "gzip")
        fault = inflate_cells(packed, cells.compression == "gzip", 4 * count, bytes);
    else if (cells.compression == "zstd")
        fault = unzstd_cells(packed, 4 * count, bytes);
    else
        return "the compression '" + cells.compression + "' is none of zlib, gzip and zstd";
    if (!fault.empty())
        return fault;
    // Unpacking stops one byte over, so for 100 cells a longer stream gives 401 bytes, reported as
    // more than 100.
    if (bytes.size() != 4 * count)
        return wrong_count(bytes.size() / 4, bytes.size() > 4 * count);
    gids.resize(count);
    for (std::size_t k = 0; k < count; k++) {
        const unsigned char* b = bytes.data() + 4 * k;
        // The lowest byte comes first: 01 00 00 80 is 0x80000001, tile 1 flipped horizontally.
        // Each byte is widened before its shift, as a top byte of 0x80 or more would overflow an
        // int.
        gids[k] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                  static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    return "";
}
