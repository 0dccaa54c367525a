// Decimal data directives, written straight into a caller's buffer. Most of the run's time goes
// into the decimal conversion, so every number takes the same path, whatever its digit count:
// three groups of up to four digits, each a fixed 4-byte copy from a table that advances the
// output by the group's length. Data decides no branch but the all-zero record.
#include "dc_text.hpp"

#include <cstdint>
#include <cstring>

// Each group of four decimal digits, 0 to 9999, in two forms: [0] without leading zeros,
// left-aligned ("42"; nothing for 0), for the group that leads a number; [1] with them ("0042"),
// for a group that follows another. Each with its length. 100 KB, in the cache.
struct DigitGroups {
    char text[10000][2][4];
    unsigned char length[10000][2];
};

static constexpr DigitGroups make_digit_groups()
{
    DigitGroups groups{};
    for (int i = 0; i < 10000; i++) {
        const char full[4] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
                              static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
        const int length = i >= 1000 ? 4 : i >= 100 ? 3 : i >= 10 ? 2 : i >= 1 ? 1 : 0;
        for (int k = 0; k < 4; k++) {
            groups.text[i][0][k] = k < length ? full[4 - length + k] : '0';
            groups.text[i][1][k] = full[k];
        }
        groups.length[i][0] = static_cast<unsigned char>(length);
        groups.length[i][1] = 4;
    }
    return groups;
}

static constexpr DigitGroups groups = make_digit_groups();

// Writes v in decimal at `at` and returns the end of it; up to 4 bytes after the end are scratch.
// v is three groups: up to 42, four digits, four digits. Each is one fixed 4-byte copy, and the
// output advances by what the group contributes: nothing before the leading group, the leading
// group's own length, four for each group after it. Whether a group follows another picks its
// form by indexing, not by a branch; 0 alone is the digit "0".
static char* put_decimal(char* at, std::uint32_t v)
{
    const std::uint32_t top = v / 100000000, low = v % 100000000, middle = low / 10000, last = low % 10000;
    const unsigned after_top = v >= 100000000, after_middle = v >= 10000;
    std::memcpy(at, groups.text[top][0], 4);
    at += groups.length[top][0];
    std::memcpy(at, groups.text[middle][after_top], 4);
    at += groups.length[middle][after_top];
    std::memcpy(at, groups.text[last][after_middle], 4);
    return at + groups.length[last][after_middle] + (v == 0);
}

static std::uint32_t big_endian32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

static bool all_zero(const unsigned char* record)
{
    unsigned char any = 0;
    for (std::size_t i = 0; i < record_size; i++)
        any |= record[i];
    return any == 0;
}

std::size_t dc_text(const unsigned char* data, std::size_t n, char* out)
{
    static const char zero_line[] = " dc.l 0,0,0,0,0,0,0,0\r\n";
    char* at = out;
    const unsigned char* const records_end = data + n / record_size * record_size;
    for (; data != records_end; data += record_size) {
        // Sprites, maps and padding are full of zero records: one fixed line.
        if (all_zero(data)) {
            std::memcpy(at, zero_line, sizeof zero_line - 1);
            at += sizeof zero_line - 1;
            continue;
        }
        std::memcpy(at, " dc.l ", 6);
        at += 6;
        for (std::size_t word = 0; word < 8; word++) {
            at = put_decimal(at, big_endian32(data + 4 * word));
            *at++ = ',';
        }
        at[-1] = '\r';  // the comma after the last word
        *at++ = '\n';
    }
    for (const unsigned char* const end = data + n % record_size; data != end; data++) {
        std::memcpy(at, " dc.b ", 6);
        at = put_decimal(at + 6, *data);
        *at++ = '\r';
        *at++ = '\n';
    }
    return static_cast<std::size_t>(at - out);
}
