// Decimal data directives, written straight into a caller's buffer. Most of the run's time goes
// into the decimal conversion, so every number takes the same path, whatever its digit count:
// three groups of up to four digits, each a fixed copy from a table that advances the output by
// the group's length. Data decides no branch but the all-zero record. Where the processor has
// AVX2 or AVX-512, the long words go by dc_text_avx2.cpp or dc_text_avx512.cpp instead.
#include "dc_text.hpp"

#if defined(KIT_SIMD_DIGITS)
#include "dc_text_simd.hpp"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Each group of four decimal digits, 0 to 9999, in two forms: entry 2i is i without leading
// zeros, left-aligned ("42"; nothing for 0), for the group that leads a number; entry 2i + 1 is
// i with them ("0042"), for a group that follows another. Beside each, its length. A number's
// last group has its own table, with the comma that follows it and with "0" for a zero that
// leads: that group always has a digit. The form is picked by adding a comparison to 2i, so the
// text and its length share one index.
struct DigitGroups {
    char text[20000][4];
    unsigned char length[20000];
};
struct LastGroups {
    char text[20000][8];
    unsigned char length[20000];
};

// The four digits of i, 0 to 9999, with leading zeros; and how many of them are significant.
static constexpr void four_digits(int i, char* digits)
{
    digits[0] = static_cast<char>('0' + i / 1000);
    digits[1] = static_cast<char>('0' + i / 100 % 10);
    digits[2] = static_cast<char>('0' + i / 10 % 10);
    digits[3] = static_cast<char>('0' + i % 10);
}

static constexpr int significant_digits(int i)
{
    return i >= 1000 ? 4 : i >= 100 ? 3 : i >= 10 ? 2 : i >= 1 ? 1 : 0;
}

static constexpr DigitGroups make_digit_groups()
{
    DigitGroups groups{};
    for (int i = 0; i < 10000; i++) {
        char digits[4]{};
        four_digits(i, digits);
        const int n = significant_digits(i);
        for (int k = 0; k < 4; k++) {
            groups.text[2 * i][k] = k < n ? digits[4 - n + k] : '0';
            groups.text[2 * i + 1][k] = digits[k];
        }
        groups.length[2 * i] = static_cast<unsigned char>(n);
        groups.length[2 * i + 1] = 4;
    }
    return groups;
}

static constexpr LastGroups make_last_groups()
{
    LastGroups groups{};
    for (int i = 0; i < 10000; i++) {
        char digits[4]{};
        four_digits(i, digits);
        const int n = i == 0 ? 1 : significant_digits(i);
        for (int k = 0; k < 8; k++) {
            groups.text[2 * i][k] = k < n ? digits[4 - n + k] : k == n ? ',' : '0';
            groups.text[2 * i + 1][k] = k < 4 ? digits[k] : k == 4 ? ',' : '0';
        }
        groups.length[2 * i] = static_cast<unsigned char>(n + 1);
        groups.length[2 * i + 1] = 5;
    }
    return groups;
}

static constexpr DigitGroups groups = make_digit_groups();
static constexpr LastGroups last_groups = make_last_groups();

// Writes v in decimal and a comma at `at`, and returns the end of them; up to 6 bytes after the
// end are scratch. v is three groups: up to 42, four digits, four digits. Each is one fixed
// copy, and the output advances by what the group contributes: nothing before the leading
// group, the leading group's own length, four for each group after it.
static char* put_decimal_and_comma(char* at, std::uint32_t v)
{
    const std::uint32_t top = v / 100000000, low = v % 100000000, middle = low / 10000, last = low % 10000;
    const std::size_t top_entry = 2 * std::size_t{top};
    const std::size_t middle_entry = 2 * std::size_t{middle} + (v >= 100000000);
    const std::size_t last_entry = 2 * std::size_t{last} + (v >= 10000);
    std::memcpy(at, groups.text[top_entry], 4);
    at += groups.length[top_entry];
    std::memcpy(at, groups.text[middle_entry], 4);
    at += groups.length[middle_entry];
    std::memcpy(at, last_groups.text[last_entry], 8);
    return at + last_groups.length[last_entry];
}

static std::uint32_t big_endian32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

static bool all_zero(const unsigned char* record)
{
    unsigned char any = 0;
    for (std::size_t i = 0; i < long_line_bytes; i++)
        any |= record[i];
    return any == 0;
}

static std::size_t long_word_lines(const unsigned char* data, std::size_t records, char* out)
{
    char* at = out;
    for (const unsigned char* const end = data + records * long_line_bytes; data != end; data += long_line_bytes) {
        // Sprites, maps and padding are full of zero records: one fixed line.
        if (all_zero(data)) {
            std::memcpy(at, zero_long_line, zero_long_line_length);
            at += zero_long_line_length;
            continue;
        }
        std::memcpy(at, " dc.l ", 6);
        at += 6;
        for (std::size_t word = 0; word < 8; word++)
            at = put_decimal_and_comma(at, big_endian32(data + 4 * word));
        at[-1] = '\r';  // the comma after the last word
        *at++ = '\n';
    }
    return static_cast<std::size_t>(at - out);
}

using LongWordLines = std::size_t (*)(const unsigned char* data, std::size_t records, char* out);

static bool every_machine()
{
    return true;
}

#if defined(KIT_SIMD_DIGITS)
static bool has_avx2()
{
    return __builtin_cpu_supports("avx2");
}

static bool has_avx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}
#endif

// The ways this build has, slowest first: how each writes the long words, and whether this
// machine runs it.
struct Way {
    DigitWay way;
    LongWordLines lines;
    bool (*runs)();
};

static const Way ways[] = {
    {DigitWay::portable, long_word_lines, every_machine},
#if defined(KIT_SIMD_DIGITS)
    {DigitWay::avx2, long_word_lines_avx2, has_avx2},
    {DigitWay::avx512, long_word_lines_avx512, has_avx512},
#endif
};

// The build's row for a way; the portable one for a way it lacks.
static const Way& row_of(DigitWay way)
{
    for (const Way& row : ways)
        if (row.way == way)
            return row;
    return ways[0];
}

bool machine_has(DigitWay way)
{
    const Way& row = row_of(way);
    return row.way == way && row.runs();
}

std::size_t dc_text_by(DigitWay way, const unsigned char* data, std::size_t n, char* out)
{
    const std::size_t records = n / long_line_bytes;
    char* at = out + row_of(way).lines(data, records, out);
    for (const unsigned char* byte = data + records * long_line_bytes; byte != data + n; byte++) {
        std::memcpy(at, " dc.b ", 6);
        at = put_decimal_and_comma(at + 6, *byte);
        at[-1] = '\r';
        *at++ = '\n';
    }
    return static_cast<std::size_t>(at - out);
}

std::size_t dc_text(const unsigned char* data, std::size_t n, char* out)
{
    static const DigitWay fastest = [] {
        DigitWay last = DigitWay::portable;
        for (const Way& row : ways)
            last = row.runs() ? row.way : last;
        return last;
    }();
    return dc_text_by(fastest, data, n, out);
}

std::size_t c_text(const unsigned char* data, std::size_t n, char* out)
{
    char* at = out;
    for (std::size_t done = 0; done < n;) {
        const std::size_t line_end = std::min(n, done + c_bytes_a_line);
        std::memcpy(at, "  ", 2);
        at += 2;
        // A byte and its comma: the last group's text of its value, as it stands alone.
        for (; done < line_end; done++) {
            std::memcpy(at, last_groups.text[2 * std::size_t{data[done]}], 4);
            at += last_groups.length[2 * std::size_t{data[done]}];
        }
        std::memcpy(at, "\r\n", 2);
        at += 2;
    }
    return static_cast<std::size_t>(at - out);
}

std::string labelled_head(const std::string& name, const char* input_path, long long length, bool global)
{
    // The comment runs to the end of its line: no control character may end it early.
    std::string text = "* ";
    if (length >= 0)
        text += std::to_string(length) + (length == 1 ? " byte of " : " bytes of ");
    for (const char* p = input_path; *p != '\0'; p++)
        text += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    text += "\r\n";
    // .globl, not the older xdef: the GNU assembler reads xdef as an instruction, and takes a label
    // just before it, the odd end of the data before, for a code label that may not be odd.
    if (global)
        text += " .globl " + name + "\r\n .globl " + name + "_size\r\n";
    // The label at an even address, whatever came before it: the 68000 reads words and longs there.
    return text + " .even\r\n" + name + ":\r\n";
}

std::size_t labelled_tail(const std::string& name, unsigned long long length, char* out)
{
    const int n = std::snprintf(out, max_tail, "%s_end:\r\n%s_size = %llu\r\n", name.c_str(), name.c_str(), length);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string c_head(const std::string& name, std::size_t records, std::size_t record_size)
{
    // A char array may start at an odd address (m68k gcc puts one right after an odd-length one
    // at -O0): the 68000 reads words and longs only at even ones.
    const std::string even = "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n";
    if (record_size == 0)
        return even + "const unsigned char " + name + "[] = {\r\n";
    return even + "const unsigned char " + name + "[" + std::to_string(records) + "][" + std::to_string(record_size) +
           "] = {\r\n";
}

std::string records_text(const unsigned char* data, std::size_t n, std::size_t record_size, const std::string& name,
                         bool c)
{
    std::string text;
    std::vector<char> lines(std::max(dc_text_bound(record_size), c_text_bound(record_size)) + dc_text_slack);
    for (std::size_t k = 0; k * record_size < n; k++) {
        const unsigned char* record = data + k * record_size;
        if (c) {
            text += "  {\r\n";
            text.append(lines.data(), c_text(record, record_size, lines.data()));
            text += "  },\r\n";
        } else {
            text += name + "_" + std::to_string(k) + ":\r\n";
            text.append(lines.data(), dc_text(record, record_size, lines.data()));
        }
    }
    return text;
}

std::string records_tail(const std::string& name, std::size_t records, std::size_t record_size, bool c)
{
    if (c)
        return "const unsigned long " + name + "_records = " + std::to_string(records) + ";\r\nconst unsigned long " +
               name + "_record_size = " + std::to_string(record_size) + ";\r\n";
    return name + "_records = " + std::to_string(records) + "\r\n" + name +
           "_record_size = " + std::to_string(record_size) + "\r\n";
}

std::size_t c_tail(const std::string& name, unsigned long long length, char* out)
{
    const int n = std::snprintf(out, max_tail, "%s};\r\nconst unsigned long %s_size = %llu;\r\n",
                                length == 0 ? "  0\r\n" : "", name.c_str(), length);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}
