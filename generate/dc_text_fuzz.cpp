// Fuzzes the directive text: any bytes are written as text, and the text, read back the plain
// way, must give exactly those bytes, in lines of exactly the allowed forms; every way of writing
// digits that the machine has writes the same text as the portable one.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dc_text.hpp"
#include "fuzz_check.hpp"

// Reads a decimal number with no sign and no leading zero, of at most max_value; advances at.
static std::uint64_t read_decimal(const char*& at, const char* end, std::uint64_t max_value)
{
    FUZZ_CHECK(at < end && *at >= '0' && *at <= '9');
    FUZZ_CHECK(!(*at == '0' && at + 1 < end && at[1] >= '0' && at[1] <= '9'));
    std::uint64_t value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(*at++ - '0');
        FUZZ_CHECK(value <= max_value);
    }
    return value;
}

static void expect(const char*& at, const char* end, const char* text)
{
    const std::size_t length = std::strlen(text);
    FUZZ_CHECK(static_cast<std::size_t>(end - at) >= length && std::memcmp(at, text, length) == 0);
    at += length;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> text(dc_text_bound(size) + dc_text_slack);
    const std::size_t length = dc_text_by(DigitWay::portable, data, size, text.data());
    FUZZ_CHECK(length <= dc_text_bound(size));
    for (const DigitWay way : {DigitWay::avx2, DigitWay::avx512}) {
        if (!machine_has(way))
            continue;
        std::vector<char> other(text.size());
        FUZZ_CHECK(dc_text_by(way, data, size, other.data()) == length);
        FUZZ_CHECK(std::memcmp(other.data(), text.data(), length) == 0);
    }

    std::vector<std::uint8_t> decoded;
    const char* at = text.data();
    const char* const end = at + length;
    bool bytes_begun = false;
    std::size_t byte_lines = 0;
    while (at < end) {
        const char* line = at;
        if (end - at >= 6 && std::memcmp(at, " dc.l ", 6) == 0) {
            FUZZ_CHECK(!bytes_begun);
            at += 6;
            for (int word = 0; word < 8; word++) {
                const std::uint64_t value = read_decimal(at, end, 0xFFFFFFFFu);
                for (int shift = 24; shift >= 0; shift -= 8)
                    decoded.push_back(static_cast<std::uint8_t>(value >> shift));
                expect(at, end, word < 7 ? "," : "\r\n");
            }
            FUZZ_CHECK(at - line <= static_cast<std::ptrdiff_t>(max_long_line));
        } else {
            expect(at, end, " dc.b ");
            bytes_begun = true;
            byte_lines++;
            decoded.push_back(static_cast<std::uint8_t>(read_decimal(at, end, 255)));
            expect(at, end, "\r\n");
            FUZZ_CHECK(at - line <= static_cast<std::ptrdiff_t>(max_byte_line));
        }
    }
    FUZZ_CHECK(byte_lines == size % long_line_bytes);
    FUZZ_CHECK(decoded.size() == size && (size == 0 || std::memcmp(decoded.data(), data, size) == 0));
    return 0;
}
