// Assembler data directives for raw bytes: every 32-byte record becomes one " dc.l " line of
// eight big-endian long words in decimal, a final short record one " dc.b " line per byte.
// Every line ends with CR LF.
#pragma once

#include <cstddef>

constexpr std::size_t record_size = 32;
constexpr std::size_t max_long_line = 95;  // " dc.l ", 8 numbers of up to 10 digits, 7 commas, CR LF
constexpr std::size_t max_byte_line = 11;  // " dc.b ", up to 3 digits, CR LF

// The most text dc_text writes for n bytes.
constexpr std::size_t dc_text_bound(std::size_t n)
{
    return n / record_size * max_long_line + n % record_size * max_byte_line;
}

// A number's last digits are stored eight bytes at a time, so the buffer needs this many bytes
// after the text.
constexpr std::size_t dc_text_slack = 8;

// Writes the lines for n bytes into out, which has room for dc_text_bound(n) + dc_text_slack
// bytes: n / 32 long-word lines, then one byte line for each of the n % 32 bytes left. Returns
// the number of characters of text; the bytes after them are scratch.
std::size_t dc_text(const unsigned char* data, std::size_t n, char* out);
