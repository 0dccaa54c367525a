// Decimal data directives, written straight into a caller's buffer: most of the run's time goes
// into the decimal conversion, so it emits two digits at a time, from the right.
#include "dc_text.hpp"

#include <cstdint>
#include <cstring>

static const char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static char* put_pair(char* at, std::uint32_t v)
{
    std::memcpy(at, digit_pairs + 2 * v, 2);
    return at + 2;
}

// "0000" to "9999": one load gives four digits. 40 KB, mostly in the first-level cache.
struct FourDigits {
    char text[10000][4];
};

static constexpr FourDigits make_four_digits()
{
    FourDigits table{};
    for (int i = 0; i < 10000; i++) {
        table.text[i][0] = static_cast<char>('0' + i / 1000);
        table.text[i][1] = static_cast<char>('0' + i / 100 % 10);
        table.text[i][2] = static_cast<char>('0' + i / 10 % 10);
        table.text[i][3] = static_cast<char>('0' + i % 10);
    }
    return table;
}

static constexpr FourDigits four_digits = make_four_digits();

// Exactly eight digits, leading zeros included.
static char* put_eight_digits(char* at, std::uint32_t v)
{
    std::memcpy(at, four_digits.text[v / 10000], 4);
    std::memcpy(at + 4, four_digits.text[v % 10000], 4);
    return at + 8;
}

static char* put_decimal(char* at, std::uint32_t v)
{
    // Random data is mostly nine- and ten-digit long words, so they take the short path.
    if (v >= 100000000) {
        const std::uint32_t top = v / 100000000;  // 1 to 42
        // One digit or two without a branch: for a single digit, copy from the pair's second
        // character; the stray character after it is overwritten by the eight digits.
        const std::uint32_t single = top < 10;
        std::memcpy(at, digit_pairs + 2 * top + single, 2);
        return put_eight_digits(at + 2 - single, v % 100000000);
    }
    char digits[8];
    char* p = digits + sizeof digits;
    while (v >= 100) {
        p -= 2;
        put_pair(p, v % 100);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        put_pair(p, v);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(at, p, length);
    return at + length;
}

static std::uint32_t big_endian32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

std::size_t dc_text(const unsigned char* data, std::size_t n, char* out)
{
    char* at = out;
    const unsigned char* const records_end = data + n / record_size * record_size;
    for (; data != records_end; data += record_size) {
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
